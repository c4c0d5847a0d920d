// Collision masks: one bit a pixel, rows of (width + 7) / 8 bytes, the leftmost pixel in the
// most significant bit; stored in the data file, decoded from run lengths or built from frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/texture_table.h"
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

void CSprite::BuildMaskShape(const uint8_t* merge, uint8_t* target, const CBitmap32* frame, int32_t shape) const {
  const int32_t size = MaskByteSize();
  if (!target || size <= 0) return;
  std::memset(target, 0, static_cast<size_t>(size));
  const int64_t row = (static_cast<int64_t>(width) + 7) / 8;
  if (shape == 0 && frame && frame->IsValid()) {
    const uint32_t* px = frame->GetData(nullptr);
    const int32_t w = frame->GetWidth() < width ? frame->GetWidth() : width;
    const int32_t h = frame->GetHeight() < height ? frame->GetHeight() : height;
    for (int32_t y = 0; px && y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (px[static_cast<int64_t>(y) * frame->GetWidth() + x] >> 24) SetBit(target, row, x, y);
  } else if (shape == 2 || shape == 3) {
    const float cx = (bboxRight + bboxLeft) * 0.5f, hx = cx - bboxLeft + 0.5f;
    const float cy = (bboxTop + bboxBottom) * 0.5f, hy = cy - bboxTop + 0.5f;
    if (hx > 0 && hy > 0) {
      // Rows and columns of the box that lie inside the frame: every edge is held to the frame
      // before it becomes a whole number, since a script may set a box far outside it.
      const double top = std::clamp<double>(bboxTop, 0, height), left = std::clamp<double>(bboxLeft, 0, width);
      const double bottom = std::clamp<double>(bboxBottom, -1, height - 1);
      const double right = std::clamp<double>(bboxRight, -1, width - 1);
      for (auto r = static_cast<int32_t>(top); r <= bottom; ++r)
        for (auto c = static_cast<int32_t>(left); c <= right; ++c) {
          const float dx = (static_cast<float>(c) - cx) / hx, dy = (static_cast<float>(r) - cy) / hy;
          const bool in = shape == 2 ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
          if (in) SetBit(target, row, c, r);
        }
    }
  }
  if (merge)
    for (int32_t i = 0; i < size; ++i) target[i] |= merge[i];
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, const float rect[4], int32_t shape, uint32_t tolerance) {
  if (kind != SPRITE_KIND_BITMAP) return;
  FreeMasks();
  if (UsesFilePages()) return;  // the file's frames keep the file's masks
  bboxMode = mode;
  const float maxX = static_cast<float>(width - 1), maxY = static_cast<float>(height - 1);
  if (mode == 1) {
    bboxLeft = bboxTop = 0;
    bboxRight = maxX;
    bboxBottom = maxY;
  } else if (mode == 2) {
    auto clamp = [](float v, float hi) { return v < 0 ? 0.0f : (v > hi ? hi : v); };
    bboxLeft = clamp(rect[0], maxX);
    bboxTop = clamp(rect[1], maxY);
    bboxRight = clamp(rect[2], maxX);
    bboxBottom = clamp(rect[3], maxY);
  } else if (mode == 0) {
    constexpr float kBig = 3.4028235e38f;
    float l = kBig, t = kBig, r = -kBig, b = -kBig;
    for (int32_t f = 0; f < bitmapCount; ++f) {
      const CBitmap32* bm = bitmaps[f];
      const uint32_t* px = bm && bm->IsValid() ? bm->GetData(nullptr) : nullptr;
      if (!px) continue;
      for (int32_t y = 0; y < bm->GetHeight(); ++y)
        for (int32_t x = 0; x < bm->GetWidth(); ++x) {
          if ((px[static_cast<int64_t>(y) * bm->GetWidth() + x] & 0xFF000000u) <= tolerance) continue;
          if (x < l) l = static_cast<float>(x);
          if (x > r) r = static_cast<float>(x);
          if (y < t) t = static_cast<float>(y);
          if (y > b) b = static_cast<float>(y);
        }
    }
    if (l == kBig) l = t = r = b = 0;
    bboxLeft = l;
    bboxTop = t;
    bboxRight = r;
    bboxBottom = b;
    if (pageEntriesOwned) {
      // Each owned entry keeps only the frame's visible pixels.
      for (int32_t f = 0; f < bitmapCount && f < pageEntryArrayCount; ++f) {
        TPageEntry* e = pageEntries[f];
        if (!e || !bitmaps[f]) continue;
        const CBitmap32* bm = bitmaps[f];
        const uint32_t* px = bm->IsValid() ? bm->GetData(nullptr) : nullptr;
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
        for (int32_t y = 0; px && y < bm->GetHeight(); ++y)
          for (int32_t x = 0; x < bm->GetWidth(); ++x) {
            if (!(px[static_cast<int64_t>(y) * bm->GetWidth() + x] >> 24)) continue;
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
          }
        if (maxX >= 0) {
          e->x = static_cast<int16_t>(e->x + minX);
          e->xOffset = static_cast<int16_t>(minX);
          e->w = e->cropWidth = static_cast<int16_t>(maxX - minX + 1);
          e->y = static_cast<int16_t>(e->y + minY);
          e->yOffset = static_cast<int16_t>(minY);
          e->h = e->cropHeight = static_cast<int16_t>(maxY - minY + 1);
        } else {
          e->xOffset = e->yOffset = 0;
          e->cropWidth = e->cropHeight = 1;
        }
      }
    }
  }
  if (shape == 1 || frameCount <= 0) return;
  const int32_t size = MaskByteSize();
  if (size <= 0) return;
  masks = AllocMasks(frameCount, size);
  maskCount = frameCount;
  masksOwned = 1;
  auto frame = [this](int32_t f) { return f < bitmapCount ? bitmaps[f] : nullptr; };
  for (int32_t f = 0; f < frameCount; ++f)
    BuildMaskShape(separate || f == 0 ? nullptr : masks[0].bits, masks[f].bits, frame(f), shape);
}
