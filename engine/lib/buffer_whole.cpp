// Whole-range buffer operations: files, base64, digests, CRC-32, zlib and surfaces.
#include <zlib.h>

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/lib/base64.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_file_seam.h"
#include "engine/lib/buffer_graphics_seam.h"
#include "engine/core/crc32.h"
#include "engine/lib/digest.h"
#include "engine/platform/console.h"

namespace {

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t Mod(int64_t x, int64_t m) { return ((x % m) + m) % m; }

struct Range {
  int64_t at;
  int64_t count;
};

// The used part: offset clamped into it, a negative count meaning the rest of it.
Range UsedRange(const IBuffer& b, int32_t offset, int32_t count) {
  const int64_t used = b.usedSize;
  if (used <= 0) return {0, 0};
  const int64_t at = Min(Max(offset, 0), used - 1);
  const int64_t rest = used - at;
  return {at, count < 0 ? rest : Min(count, rest)};
}

// The whole size; in a wrap buffer the count may run past the end (size > 0).
Range WholeRange(const IBuffer& b, int32_t offset, int32_t count) {
  const int64_t size = b.size;
  const int64_t n = count < 0 ? size : count;
  if (b.type == buffer_wrap) return {Mod(offset, size), n};
  const int64_t at = Min(Max(offset, 0), size - 1);
  return {at, Min(n, size - at)};
}

// Hands the range to fn in pieces, each up to the end of the buffer, then on from 0.
template <typename Fn>
void EachPiece(const IBuffer& b, Range r, Fn fn) {
  int64_t at = r.at, n = r.count;
  while (n > 0) {
    const int64_t piece = Min(n, b.size - at);
    fn(b.data + at, piece);
    n -= piece;
    at = 0;
  }
}

}  // namespace

int32_t Surface_FormatPixelSize(int32_t format) {
  switch (format) {
    case 6: case 10: return 4;            // rgba8unorm, r32float
    case 9: case 11: case 13: return 2;   // r16float, rgba4unorm, rg8unorm
    case 14: return 8;                    // rgba16float
    case 15: return 16;                   // rgba32float
    default: return 1;
  }
}

const BufferFileSeam* g_BufferFileSeam = nullptr;

int IBuffer::Save(const char* name, int32_t offset, int32_t count) {
  const BufferFileSeam* files = g_BufferFileSeam;
  if (!files) return 0;
  const Range r = UsedRange(*this, offset, count);
  // The copy keeps the bytes as they are now, whatever the file layer does with its block.
  uint8_t* copy = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(r.count) + 1));
  if (!copy) return 0;
  if (r.count > 0) std::memcpy(copy, data + r.at, static_cast<size_t>(r.count));
  const bool written = files->writeSaveFile(name, copy, static_cast<size_t>(r.count));
  VN_FREE(copy);
  return written ? 1 : 0;
}

int IBuffer::Load(const char* name, int32_t srcOffset, int32_t count, int32_t destOffset) {
  const BufferFileSeam* files = g_BufferFileSeam;
  if (!name || !files) return 0;
  if (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return 0;
  int64_t length = 0;
  void* file = nullptr;
  if (files->saveFileExists(name))
    file = files->readSaveFile(name, &length);
  else if (files->bundleFileExists(name))
    file = files->readBundleFile(name, &length);
  if (!file) return 0;
  // A file a buffer cannot hold is refused whole rather than cut at 2 GB.
  if (length > 0 && length <= INT32_MAX) {
    const int32_t L = static_cast<int32_t>(length);
    const int64_t at = Min(Max(srcOffset, 0), L - 1);
    const int64_t n = count < 0 ? L - at : Min(count, L - at);
    if (n > 0) {
      if (type == buffer_grow) {
        Buffer_CopyBytesIn(this, static_cast<const uint8_t*>(file), L, static_cast<int32_t>(at),
                           static_cast<int32_t>(n), destOffset, true, false, false);
      } else if (size > 0) {
        Buffer_CopyBytesIn(this, static_cast<const uint8_t*>(file), L, static_cast<int32_t>(at),
                           static_cast<int32_t>(n), destOffset, false, type == buffer_wrap, false);
      }
    }
  }
  VN_FREE(file);
  return 1;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t count) {
  if (!out) return;
  const Range r = UsedRange(*this, offset, count);
  const int64_t capacity = 4 * r.count / 3 + 4;
  if (capacity > INT32_MAX) return;  // no text can hold it
  char* text = static_cast<char*>(VN_ALLOC(static_cast<size_t>(capacity)));
  if (!text) return;
  base64_encode(data + r.at, static_cast<int32_t>(r.count), text, static_cast<int32_t>(capacity));
  RValueSetString(out, text);
  VN_FREE(text);
}

int IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t count) {
  if (!text) return 0;
  const int32_t L = base64_decoded_size(text);
  if (L <= 0) return 0;
  uint8_t* block = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(L)));
  if (!block) return 0;
  base64_decode(text, L, block, false);
  Buffer_CopyBytesIn(this, block, L, 0, count, destOffset, type == buffer_grow || size == 0,
                     type == buffer_wrap, false);
  VN_FREE(block);
  return 1;
}

void IBuffer::Md5(RValue* out, int32_t offset, int32_t count) {
  if (!out || size <= 0 || !data) return;
  Md5Context ctx;
  Md5_Init(&ctx);
  EachPiece(*this, WholeRange(*this, offset, count),
            [&](const uint8_t* p, int64_t n) { Md5_Update(&ctx, p, static_cast<size_t>(n)); });
  Md5_Final(&ctx);
  char hex[33];
  Md5_DigestText(ctx.digest, hex);
  RValueSetString(out, hex);
}

void IBuffer::Sha1(RValue* out, int32_t offset, int32_t count) {
  if (!out || size <= 0 || !data) return;
  Sha1Context ctx;
  Sha1_Init(&ctx);
  EachPiece(*this, WholeRange(*this, offset, count),
            [&](const uint8_t* p, int64_t n) { Sha1_Update(&ctx, p, static_cast<size_t>(n)); });
  Sha1_Final(&ctx);
  char hex[41];
  Sha1_DigestText(ctx.hash, hex);
  RValueSetString(out, hex);
}

void IBuffer::Crc32(RValue* out, int32_t offset, int32_t count) {
  if (!out) return;
  uint32_t crc = 0xFFFFFFFFu;  // the register of no bytes
  if (size > 0 && data)
    EachPiece(*this, WholeRange(*this, offset, count),
              [&](const uint8_t* p, int64_t n) { crc = Crc32_Update(crc, p, n); });
  RValueAssignReal(out, static_cast<double>(crc));
}

namespace {

// The texture of an existing surface with its size and the bytes of one row; false for none.
struct SurfaceTexture {
  int32_t width = 0, height = 0, format = 0;
  int64_t rowBytes = 0;
};
bool SurfaceTextureOf(int32_t surface, SurfaceTexture* t) {
  const BufferGraphicsSeam* seam = g_BufferGraphicsSeam;
  if (!seam || !seam->surfaceExists || !seam->surfaceTexture || !seam->surfaceExists(surface))
    return false;
  if (!seam->surfaceTexture(surface, &t->width, &t->height, &t->format)) return false;
  if (t->width < 0 || t->height < 0) return false;
  t->rowBytes = static_cast<int64_t>(t->width) * Surface_FormatPixelSize(t->format);
  return true;
}

}  // namespace

// Row by row at the position: a row that does not fit a buffer that cannot grow is skipped.
void IBuffer::GetSurface(int32_t surface) {
  SurfaceTexture t;
  if (!SurfaceTextureOf(surface, &t) || !g_BufferGraphicsSeam->readTexture) return;
  if (t.rowBytes > INT32_MAX) return;  // no buffer holds one row
  uint8_t* pixels = g_BufferGraphicsSeam->readTexture(surface, t.width, t.height);
  if (!pixels) return;
  for (int32_t row = 0; row < t.height; ++row)
    WriteArray(buffer_u8, pixels + row * t.rowBytes, static_cast<int32_t>(t.rowBytes));
  VN_FREE(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset) {
  SurfaceTexture t;
  if (offset < 0 || !SurfaceTextureOf(surface, &t) || !g_BufferGraphicsSeam->writeTexture) return;
  if (static_cast<int64_t>(size) < offset + t.rowBytes * t.height) return;  // too few bytes
  g_BufferGraphicsSeam->writeTexture(surface, data + offset, t.width, t.height);
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* outLength) {
  if (outLength) *outLength = 0;
  const Range r = UsedRange(*this, offset, count);
  if (r.count <= 0) return nullptr;
  uLongf length = static_cast<uLongf>(compressBound(static_cast<uLong>(r.count)));
  uint8_t* block = static_cast<uint8_t*>(VN_ALLOC(length));
  if (!block) return nullptr;
  if (compress(block, &length, data + r.at, static_cast<uLong>(r.count)) != Z_OK ||
      length > static_cast<uLongf>(INT32_MAX)) {
    VN_FREE(block);
    return nullptr;
  }
  if (void* shrunk = VN_REALLOC(block, length)) block = static_cast<uint8_t*>(shrunk);
  if (outLength) *outLength = static_cast<int32_t>(length);
  return block;
}

uint8_t* IBuffer::Decompress(int32_t* outLength) {
  if (outLength) *outLength = 0;
  if (!data || usedSize <= 0) return nullptr;
  return Buffer_Inflate(data, usedSize, MaxSize(), outLength);
}

uint8_t* Buffer_Inflate(const uint8_t* bytes, int32_t n, int64_t limit, int32_t* outLength) {
  if (outLength) *outLength = 0;
  if (!bytes || n <= 0 || limit <= 0) return nullptr;
  z_stream z;
  std::memset(&z, 0, sizeof z);
  z.next_in = const_cast<Bytef*>(bytes);
  z.avail_in = static_cast<uInt>(n);
  int rc = inflateInit(&z);
  if (rc != Z_OK) {
    g_DebugConsole->Output("inflateInit failed with error:%d\n", rc);
    return nullptr;
  }
  // The block doubles rather than growing by a fixed step, so a stream that inflates far is
  // not copied over and over; it never passes the limit.
  int64_t capacity = Min(Max(2 * static_cast<int64_t>(n), 8192), limit);
  uint8_t* block = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(capacity)));
  const char* failure = nullptr;
  if (!block) {
    rc = Z_MEM_ERROR;
    failure = "out of memory";
  }
  while (block) {
    z.next_out = block + z.total_out;
    z.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(z.total_out));
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK && z.avail_out == 0) {
      if (capacity >= limit) {  // more output than any buffer can hold
        rc = Z_BUF_ERROR;
        failure = "output larger than the largest buffer";
        break;
      }
      const int64_t grown = Min(capacity * 2, limit);
      void* bigger = VN_REALLOC(block, static_cast<size_t>(grown));
      if (!bigger) {
        rc = Z_MEM_ERROR;
        failure = "out of memory";
        break;
      }
      block = static_cast<uint8_t*>(bigger);
      capacity = grown;
      continue;
    }
    if (rc == Z_OK) rc = Z_BUF_ERROR;  // the input ended before the stream did
    break;
  }
  if (rc == Z_STREAM_END) {
    const int64_t total = static_cast<int64_t>(z.total_out);
    inflateEnd(&z);
    if (outLength) *outLength = static_cast<int32_t>(total);
    return block;
  }
  g_DebugConsole->Output("inflate failed with error:%d %s\n", rc,
                         failure ? failure : (z.msg ? z.msg : ""));
  inflateEnd(&z);
  VN_FREE(block);
  return nullptr;
}
