// CStream and zlib stream decompression.
#include "engine/io/stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/platform/console.h"

int64_t g_StreamInflateLimit = int64_t{256} << 20;

CStream::CStream(int64_t capacity) {
  if (capacity > 0) {
    data = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(capacity)));
    if (data) size = capacity;
  }
}

CStream::CStream(uint8_t* block, int64_t bytes) : external(true), size(bytes), data(block) {}

CStream::~CStream() { Free(); }

void CStream::Free() {
  if (!external) {
    VN_FREE(data);
    data = nullptr;
    size = 0;
  }
}

// Room for n bytes at the position: grows to the larger of twice the size and position + n.
// The gap a seek past the end left is zero-filled.
bool CStream::Reserve(int64_t n) {
  if (position < 0 || n < 0) return false;
  if (position > INT64_MAX - n) return false;
  int64_t need = position + n;
  if (need <= size) return true;
  if (external) return false;
  int64_t grown = std::max(size > INT64_MAX / 2 ? INT64_MAX : size * 2, need);
  auto* block = static_cast<uint8_t*>(VN_REALLOC(data, static_cast<size_t>(grown)));
  if (!block) return false;
  std::memset(block + size, 0, static_cast<size_t>(grown - size));
  data = block;
  size = grown;
  return true;
}

int64_t CStream::WriteBytes(const void* bytes, int64_t n) {
  if (n <= 0 || !bytes) return 0;
  if (!Reserve(n)) return 0;
  std::memcpy(data + position, bytes, static_cast<size_t>(n));
  position += n;
  return n;
}

void CStream::WriteInteger(int32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  WriteBytes(b, 4);
}

void CStream::WriteInt64(int64_t value) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  WriteBytes(b, 8);
}

void CStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  WriteInt64(static_cast<int64_t>(bits));
}

void CStream::WriteString(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > INT32_MAX) n = 0;
  WriteInteger(static_cast<int32_t>(n));
  WriteBytes(text, static_cast<int64_t>(n));
}

int64_t CStream::Readable() const {
  if (!data || position < 0 || position >= size) return 0;
  return size - position;
}

void CStream::ReadFixed(void* out, int64_t width) {
  std::memset(out, 0, static_cast<size_t>(width));
  int64_t n = std::min(Readable(), width);
  if (n <= 0) return;
  std::memcpy(out, data + position, static_cast<size_t>(n));
  position += n;
}

int32_t CStream::ReadInteger() {
  uint8_t b[4];
  ReadFixed(b, 4);
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
  return static_cast<int32_t>(v);
}

int64_t CStream::ReadInt64() {
  uint8_t b[8];
  ReadFixed(b, 8);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return static_cast<int64_t>(v);
}

double CStream::ReadDouble() {
  uint64_t bits = static_cast<uint64_t>(ReadInt64());
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

char* CStream::ReadString() {
  int32_t length = ReadInteger();
  if (length <= 0) return nullptr;  // a length word with the top bit set is no text either
  int64_t n = std::min<int64_t>(length, Readable());
  auto* text = static_cast<char*>(VN_ALLOC_CLEAR(static_cast<size_t>(n) + 1));
  if (!text) return nullptr;
  if (n > 0) std::memcpy(text, data + position, static_cast<size_t>(n));
  position += n;
  return text;
}

int64_t CStream::ReadBytes(void* destination, int64_t n) {
  if (n <= 0 || !destination) return 0;
  n = std::min(n, Readable());
  if (n <= 0) return 0;
  std::memcpy(destination, data + position, static_cast<size_t>(n));
  position += n;
  return n;
}

int64_t CStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case 0: position = offset; break;
    case 1: position += offset; break;
    case 2: position = size + offset; break;
    default: break;
  }
  return position;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

voidpf ZAlloc(voidpf, uInt items, uInt itemSize) {
  return VN_ALLOC(static_cast<size_t>(items) * itemSize);
}
void ZFree(voidpf, voidpf p) { VN_FREE(p); }

}  // namespace

void CStream::FromHex(const char* text) {
  Free();
  external = false;
  position = 0;
  if (!text) return;
  int64_t pairs = 0;
  while (HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
  if (pairs == 0) return;
  data = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(pairs)));
  if (!data) return;
  size = pairs;
  for (int64_t i = 0; i < pairs; ++i)
    data[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
}

char* CStream::ToHex() const {
  int64_t n = std::min(position, size);
  if (n <= 0 || !data) return nullptr;
  static const char kDigits[] = "0123456789ABCDEF";
  auto* text = static_cast<char*>(VN_ALLOC(static_cast<size_t>(n) * 2 + 1));
  if (!text) return nullptr;
  for (int64_t i = 0; i < n; ++i) {
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 15];
  }
  text[2 * n] = '\0';
  return text;
}

CStream* CStream::Inflate(const uint8_t* bytes, int64_t n, int64_t limit) {
  constexpr uInt kPiece = 0x4000;
  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  if (inflateInit(&z) != Z_OK) return nullptr;
  auto* out = new CStream(0);
  uint8_t window[kPiece];
  int status = Z_OK;
  int64_t fed = 0;
  bool ok = false;
  bool filled = false;  // the last run filled the window: output may still be pending
  while (status == Z_OK || status == Z_BUF_ERROR) {
    if (z.avail_in == 0 && !filled) {
      if (fed >= n) break;  // input ran out before the end of the stream
      z.next_in = const_cast<Bytef*>(bytes + fed);
      z.avail_in = static_cast<uInt>(std::min<int64_t>(kPiece, n - fed));
      fed += z.avail_in;
    }
    z.next_out = window;
    z.avail_out = kPiece;
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR ||
        status == Z_STREAM_ERROR)
      break;
    int64_t produced = kPiece - z.avail_out;
    filled = z.avail_out == 0;
    if (out->position + produced > limit) break;
    if (produced > 0 && out->WriteBytes(window, produced) != produced) break;
    if (status == Z_STREAM_END) {
      ok = true;
      break;
    }
  }
  inflateEnd(&z);
  if (!ok) {
    delete out;
    return nullptr;
  }
  out->size = out->position;  // from here on the stream is read: size is the data
  out->position = 0;
  return out;
}

CStream* ZDecompressStream(CStream* source) {
  if (!source) return nullptr;
  int32_t length = 0;
  if (source->position >= 0 && source->position < source->size) length = source->ReadInteger();
  const uint8_t* input;
  int64_t n;
  if (length != 0) {
    int64_t left = (source->position >= 0 && source->position < source->size)
                       ? source->size - source->position
                       : 0;
    n = std::min<int64_t>(static_cast<uint32_t>(length), left);
    input = n > 0 ? source->data + source->position : nullptr;
    source->position += n;
  } else {
    input = source->data;
    n = source->data ? source->size : 0;
    source->position = source->size;
  }
  g_DebugConsole->Output("ZDecompressStream %d\n", length);
  CStream* out = CStream::Inflate(input, n, g_StreamInflateLimit);
  if (out) g_DebugConsole->Output("Done ZDecompressStream\n");
  return out;
}
