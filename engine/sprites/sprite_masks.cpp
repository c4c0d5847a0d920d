// Collision masks: one bit a pixel, rows of (width + 7) / 8 bytes, the leftmost pixel in the
// most significant bit; stored in the data file, decoded from run lengths or built from frames.
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/sprites/sprite.h"

int32_t CSprite::MaskByteSize() const {
  if (width <= 0 || height <= 0) return 0;
  const int64_t size = (static_cast<int64_t>(width) + 7) / 8 * height;
  return size > INT32_MAX ? 0 : static_cast<int32_t>(size);
}

const uint8_t* CSprite::GetMask(int32_t frame) const {
  if (masks) {
    if (maskCount <= 0) return nullptr;
    const int64_t i = maskPerFrame ? ((int64_t{frame} % maskCount) + maskCount) % maskCount : 0;
    return masks[i].bits;
  }
  if (!fileMasks || fileMaskCount <= 0) return nullptr;
  if (!maskPerFrame) return fileMasks;
  const int64_t i = ((int64_t{frame} % fileMaskCount) + fileMaskCount) % fileMaskCount;
  return fileMasks + i * height * ((static_cast<int64_t>(width) + 7) / 8);
}

bool CSprite::MaskBitSet(int32_t w, int32_t x, int32_t y, const uint8_t* bits) {
  if (!bits) return true;
  const int64_t row = (static_cast<int64_t>(w) + 7) / 8;
  return (bits[x / 8 + y * row] >> (7 - (x % 8))) & 1;
}

void CSprite::FreeMasks() {
  if (!masksOwned) return;
  for (int32_t i = 0; i < maskCount; ++i) {
    VN_FREE(masks[i].bits);
    masks[i].bits = nullptr;
    masks[i].byteSize = 0;
  }
  VN_FREE(masks);
  masks = nullptr;
  maskCount = 0;
  masksOwned = 0;
}

namespace {

MaskBits* AllocMasks(int32_t count, int32_t byteSize) {
  auto* m = static_cast<MaskBits*>(VN_ALLOC_CLEAR(sizeof(MaskBits) * static_cast<size_t>(count)));
  for (int32_t i = 0; i < count; ++i) {
    m[i].byteSize = byteSize;
    m[i].bits = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(byteSize)));
  }
  return m;
}

void SetBit(uint8_t* bits, int64_t row, int32_t x, int32_t y) {
  bits[x / 8 + y * row] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

}  // namespace

void CSprite::BuildPreciseMasks() {
  FreeMasks();
  if (!precise || !transparent || frameCount <= 0 || kind != SPRITE_KIND_BITMAP || UsesFilePages()) return;
  const int32_t size = MaskByteSize();
  if (size <= 0) return;
  masks = AllocMasks(frameCount, size);
  maskCount = frameCount;
  masksOwned = 1;
  const int64_t row = (static_cast<int64_t>(width) + 7) / 8;
  for (int32_t f = 0; f < frameCount && f < bitmapCount; ++f) {
    const CBitmap32* b = bitmaps[f];
    if (!b || !b->IsValid()) continue;
    const uint32_t* px = b->GetData(nullptr);
    if (!px) continue;
    // Frames of a run-time sprite have the sprite's size; a smaller one leaves its rest clear.
    const int32_t w = b->GetWidth() < width ? b->GetWidth() : width;
    const int32_t h = b->GetHeight() < height ? b->GetHeight() : height;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (px[static_cast<int64_t>(y) * b->GetWidth() + x] >> 24) SetBit(masks[f].bits, row, x, y);
  }
}

bool CSprite::DecodeRunLengthMasks(const uint8_t* const* streams, const uint32_t* lengths, int32_t count) {
  FreeMasks();
  if (!precise || count <= 0) return true;
  const int32_t size = MaskByteSize();
  if (size <= 0) return false;
  masks = AllocMasks(count, size);
  maskCount = count;
  masksOwned = 1;
  const int64_t row = (static_cast<int64_t>(width) + 7) / 8;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  bool complete = true;
  for (int32_t m = 0; m < count; ++m) {
    int64_t p = 0;
    // Each byte covers (byte & 0x7F) + 1 pixels of bit (byte >> 7); decoding stops at the
    // frame's last pixel, whatever the stream still holds.
    for (uint32_t i = 0; i < lengths[m] && p < pixels; ++i) {
      const uint8_t b = streams[m][i];
      int64_t run = (b & 0x7F) + 1;
      if (run > pixels - p) run = pixels - p;
      if (b & 0x80) {
        for (int64_t k = 0; k < run; ++k) {
          const int64_t at = p + k;
          SetBit(masks[m].bits, row, static_cast<int32_t>(at % width), static_cast<int32_t>(at / width));
        }
      }
      p += run;
    }
    if (p < pixels) complete = false;
  }
  return complete;
}
