// Bounds-checked reads of one chunk's records: words inside the chunk, texts inside the image.
#pragma once
#include <cstdint>
#include <cstring>

struct ChunkView {
  const uint8_t* image;
  uint32_t imageSize;
  uint32_t begin;  // payload offset in the image
  uint32_t end;    // one past the payload

  // A view of [payloadOffset, payloadOffset + payloadSize), cut to the image.
  static ChunkView Of(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize) {
    ChunkView v{image, image ? imageSize : 0, 0, 0};
    if (payloadOffset <= v.imageSize) {
      v.begin = payloadOffset;
      v.end = payloadSize <= v.imageSize - payloadOffset ? payloadOffset + payloadSize : v.imageSize;
    }
    return v;
  }

  // count records of size bytes at offset lie inside the chunk.
  bool Fits(uint64_t offset, uint64_t count, uint64_t size) const {
    if (offset < begin || offset > end) return false;
    return size == 0 || count <= (end - offset) / size;
  }
  bool U32(uint64_t offset, uint32_t* out) const {
    *out = 0;  // a failed read leaves 0
    if (!Fits(offset, 1, 4)) return false;
    std::memcpy(out, image + offset, 4);
    return true;
  }
  bool I32(uint64_t offset, int32_t* out) const {
    *out = 0;
    uint32_t v;
    if (!U32(offset, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool F32(uint64_t offset, float* out) const {
    *out = 0;  // a failed read leaves 0
    if (!Fits(offset, 1, 4)) return false;
    std::memcpy(out, image + offset, 4);
    return true;
  }
  // A pointer list at offset: its count, with the count's offsets inside the chunk.
  bool PointerList(uint64_t offset, uint32_t* count) const {
    return U32(offset, count) && Fits(offset + 4, *count, 4);
  }
  // A text of the image: 0 is none (*out null); otherwise it must end inside the image.
  bool Text(uint32_t offset, const char** out) const {
    *out = nullptr;
    if (offset == 0) return true;
    if (offset >= imageSize || !std::memchr(image + offset, 0, imageSize - offset)) return false;
    *out = reinterpret_cast<const char*>(image + offset);
    return true;
  }
};
