// The sprite resource: defaults, emptying, frame queries and the cull radius.
#include "engine/sprites/sprite.h"
#include "engine/sprites/skeleton_sprite.h"

#include <cmath>
#include <cstring>

#include "engine/anim/sequence.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/texture_table.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/vector_sprite.h"

uint32_t Sprite_ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

namespace {

// Into 0 .. n - 1, counting negative frames from the end (n may be the skeletons' int32 maximum).
int32_t Wrap(int32_t frame, int32_t n) { return static_cast<int32_t>(((int64_t{frame} % n) + n) % n); }

// A box edge as whole pixels, kept where differences of two edges still fit an int32; scripts
// may store edges far outside any frame.
int32_t Pixel(float v) {
  constexpr float kLimit = 1073741824.0f;
  if (v != v) return 0;
  if (v <= -kLimit) return -1073741824;
  if (v >= kLimit) return 1073741824;
  return static_cast<int32_t>(v);
}

}  // namespace

CSprite::CSprite() = default;

CSprite::~CSprite() { Clear(); }

void CSprite::FreeOwnedPageEntries() {
  if (pageEntries && pageEntriesOwned) {
    for (int32_t i = 0; i < ownedPageEntryCount && i < pageEntryArrayCount; ++i) VN_FREE(pageEntries[i]);
  }
  VN_FREE(pageEntries);
  pageEntries = nullptr;
  pageEntryArrayCount = 0;
  pageEntriesOwned = 0;
  ownedPageEntryCount = 0;
}

void CSprite::FreeBitmaps() {
  for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
  VN_FREE(bitmaps);
  bitmaps = nullptr;
  bitmapCount = 0;
}

void CSprite::Clear() {
  // Skeletons, sequences and nine-slice settings come with their own readers; a sprite only
  // drops its references to the collected ones.
  FreeVectorData();
  FreeOwnedPageEntries();
  FreeBitmaps();
  delete skeleton;
  skeleton = nullptr;
  if (sequence) GC_RemoveRootObject(sequence);  // the collector frees it
  sequence = nullptr;
  SetNineSlice(nullptr);
  FreeFrameTextures();
  VN_FREE(textures);
  textures = nullptr;
  textureCount = 0;
  frameCount = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  width = height = 1;
  originX = originY = 0;
  transparent = 1;
  smooth = 0;
  preload = 1;
  bboxMode = 0;
  precise = 1;
  FreeMasks();
  // Stored masks have the size of the frames they came with: a refilled sprite must not read them.
  fileMasks = nullptr;
  fileMaskCount = 0;
  maskPerFrame = 1;  // masks built at run time are one per frame
  sequenceOffset = nineSliceOffset = 0;
  name = nullptr;
  index = 0;
  kind = SPRITE_KIND_BITMAP;
}

TPageEntry* CSprite::GetFramePageEntry(int32_t frame) const {
  if (kind == SPRITE_KIND_VECTOR || frameCount <= 0 || !pageEntries) return nullptr;
  const int32_t f = Wrap(frame, frameCount);
  return f < pageEntryArrayCount ? pageEntries[f] : nullptr;
}

int32_t CSprite::GetFrameTextureId(int32_t frame) const {
  if (kind == SPRITE_KIND_VECTOR || frameCount <= 0 || pageEntries || !textures) return -1;
  const int32_t f = Wrap(frame, frameCount);
  return f < textureCount ? textures[f] : -1;
}

OpaqueBounds* CSprite::GetFrameBounds(int32_t frame) const {
  auto* r = new OpaqueBounds{0, 0, 0, 0};
  if (frame < 0 || frame >= frameCount) return r;
  if (kind == SPRITE_KIND_VECTOR) {
    if (vectorTimeline && static_cast<size_t>(frame) < vectorTimeline->frames.size()) {
      const VectorFrame& f = vectorTimeline->frames[static_cast<size_t>(frame)];
      *r = {f.left, f.top, f.right, f.bottom};
    }
    return r;
  }
  if (pageEntries) {
    const TPageEntry* e = frame < pageEntryArrayCount ? pageEntries[frame] : nullptr;
    if (e) {
      TPageEntry v;
      std::memcpy(&v, e, sizeof v);  // entries in the file need not be aligned
      *r = {float(v.xOffset), float(v.yOffset), float(v.xOffset + v.w), float(v.yOffset + v.h)};
    }
    return r;
  }
  if (frame < bitmapCount && bitmaps[frame]) {
    OpaqueBounds* b = bitmaps[frame]->GetOpaqueBounds();
    *r = *b;
    delete b;
  }
  return r;
}

TBitmap* CSprite::GetFrameBitmap(int32_t frame) const {
  if (kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= frameCount || frame >= bitmapCount || !bitmaps[frame])
    return nullptr;
  return bitmaps[frame]->ToTBitmap();
}

void CSprite::ComputeCullRadius() {
  const int64_t cx[4] = {0, width, 0, width};
  const int64_t cy[4] = {0, 0, height, height};
  int32_t best = 0;
  for (int i = 0; i < 4; ++i) {
    const int64_t dx = cx[i] - originX, dy = cy[i] - originY;
    // Whole for any real frame; a double holds the squares of edges no int64 product holds.
    const double squares = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    const float d = std::ceil(std::sqrt(static_cast<float>(squares)));
    const int32_t r = d >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(d);  // frames past any texture
    if (r > best) best = r;
  }
  cullRadius = best;
}

const CollisionSpriteInfo* CSprite::CollisionInfo() {
  info_.frameCount = frameCount;
  info_.bboxLeft = Pixel(bboxLeft);
  info_.bboxTop = Pixel(bboxTop);
  info_.bboxRight = Pixel(bboxRight);
  info_.bboxBottom = Pixel(bboxBottom);
  info_.originX = originX;
  info_.originY = originY;
  info_.precise = precise != 0;
  info_.rotatedRect = rotatedRectMask != 0;
  info_.nineSlice = NineSlice_Enabled(this);
  return &info_;
}
