// Fuzz target: base64 decoding of arbitrary text never writes past its room and round-trips.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/lib/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  // The first byte picks the room and the terminate flag; the rest is the text.
  const int32_t capacity = data[0] >> 1;
  const bool terminate = data[0] & 1;
  std::vector<char> text(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);
  text.push_back(0);

  // Exactly the room given, so that any write past it is caught.
  std::vector<uint8_t> small(static_cast<size_t>(capacity));
  int32_t written = base64_decode(text.data(), capacity, small.data(), terminate);
  if (written < 0 || written > capacity) std::abort();

  // With room to spare, decode everything, then encode and decode again.
  std::vector<uint8_t> full(size + 4);
  int32_t n = base64_decode(text.data(), int32_t(full.size()), full.data(), false);
  if (n < written || (written > 0 && std::memcmp(full.data(), small.data(), size_t(written)) != 0)) std::abort();
  if (base64_decoded_size(text.data()) < -3) std::abort();
  std::vector<char> encoded(4 * ((size_t(n) + 2) / 3) + 1);
  base64_encode(full.data(), n, encoded.data(), int32_t(encoded.size()));
  std::vector<uint8_t> again(size_t(n) + 4);
  if (base64_decode(encoded.data(), int32_t(again.size()), again.data(), false) != n) std::abort();
  if (n > 0 && std::memcmp(again.data(), full.data(), size_t(n)) != 0) std::abort();
  return 0;
}
