// Base64: the standard alphabet with "=" padding, no line breaks.
#include "engine/lib/base64.h"

#include <array>

#include "engine/core/error.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for every byte outside the alphabet, "=" and the terminator included.
constexpr std::array<int8_t, 256> MakeValues() {
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[uint8_t(kAlphabet[i])] = int8_t(i);
  return v;
}

constexpr std::array<int8_t, 256> kValues = MakeValues();

}  // namespace

void base64_encode(const void* bytes, int32_t n, char* out, int32_t capacity) {
  if (n < 0) n = 0;
  if (capacity < 0 || !out) capacity = 0;
  const int64_t encoded = 4 * ((int64_t(n) + 2) / 3);
  if (capacity < encoded) {
    if (capacity > 0) out[0] = 0;  // an empty text if the error routine returns
    Error_Raise("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %lld, "
                "buffer size %d\n",
                (long long)encoded, capacity);
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  char* o = out;
  int32_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
    *o++ = kAlphabet[b0 >> 2];
    *o++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    *o++ = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
    *o++ = kAlphabet[b2 & 63];
  }
  if (n - i > 0) {
    uint32_t b0 = p[i];
    uint32_t b1 = n - i > 1 ? p[i + 1] : 0;
    *o++ = kAlphabet[b0 >> 2];
    *o++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    *o++ = n - i > 1 ? kAlphabet[(b1 & 15) << 2] : '=';
    *o++ = '=';
  }
  if (encoded < capacity) *o = 0;
}

int32_t base64_decoded_size(const char* text) {
  if (!text) text = "";
  int64_t length = 0;
  while (text[length]) ++length;
  const int64_t rounded = (length + 3) / 4 * 4;
  int64_t k = 0;
  // Only the last group can be short or padded; count its characters that carry data.
  for (int64_t i = rounded - 3; i >= 0 && i < length && kValues[uint8_t(text[i])] >= 0; ++i) ++k;
  int64_t size = 3 * ((rounded - 4) / 4) + k;
  return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

int32_t base64_decode(const char* text, int32_t capacity, void* out, bool terminate) {
  if (!text) text = "";
  if (capacity < 0 || !out) capacity = 0;
  uint8_t* o = static_cast<uint8_t*>(out);
  const int64_t room = terminate ? (capacity > 0 ? capacity - 1 : 0) : capacity;
  int64_t pos = 0;  // counts every decoded byte, written or not
  auto put = [&](uint32_t byte) {
    if (pos < room) o[pos] = uint8_t(byte);
    ++pos;
  };
  uint32_t group[4];
  int k = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);; ++p) {
    int v = kValues[*p];
    if (v < 0) break;  // "=", the terminator or a foreign character ends the data
    group[k++] = uint32_t(v);
    if (k == 4) {
      put((group[0] << 2) | (group[1] >> 4));
      put(((group[1] & 15) << 4) | (group[2] >> 2));
      put(((group[2] & 3) << 6) | group[3]);
      k = 0;
    }
  }
  if (k > 1) {
    for (int i = k; i < 4; ++i) group[i] = 0;
    put((group[0] << 2) | (group[1] >> 4));
    if (k > 2) put(((group[1] & 15) << 4) | (group[2] >> 2));
  }
  if (terminate && pos <= int64_t(capacity) - 2) o[pos] = 0;
  return int32_t(pos < room ? pos : room);
}
