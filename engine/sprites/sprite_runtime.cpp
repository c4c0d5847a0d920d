// Sprites built at run time: frames from image files, pixels and other sprites, the CPU copies
// read back from texture pages, and the textures, page entries, box and masks made from them.
#include <cstring>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/file_access.h"
#include "engine/platform/console.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/vector_sprite.h"

namespace {

const char* FormatName(int32_t format) {
  switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "unknown";
  }
}

CBitmap32** NewBitmapArray(int32_t count) {
  return static_cast<CBitmap32**>(VN_ALLOC_CLEAR(sizeof(CBitmap32*) * static_cast<size_t>(count > 0 ? count : 1)));
}

TPageEntry ReadEntry(const TPageEntry* e) {
  TPageEntry v;
  std::memcpy(&v, e, sizeof v);  // entries in the file need not be aligned
  return v;
}

}  // namespace

void CSprite::FreeFrameTextures() {
  for (int32_t i = 0; i < textureCount; ++i) {
    if (textures[i] >= 0) GR_Texture_Free(textures[i]);
    textures[i] = -1;
  }
}

void CSprite::CreateFrameTextures() {
  NineSlice_SpriteChanged(this);  // a cached mesh of the old frames must not be drawn again
  FreeFrameTextures();
  if (UsesFilePages()) return;
  VN_FREE(textures);
  textures = nullptr;
  textureCount = 0;
  if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
  textures = static_cast<int32_t*>(VN_ALLOC(sizeof(int32_t) * static_cast<size_t>(frameCount)));
  for (int32_t i = 0; i < frameCount; ++i) {
    textures[i] = i < bitmapCount ? GR_Texture_CreateFromBitmap(bitmaps[i]) : -1;
    if (preload && textures[i] >= 0) GR_Texture_Preload(textures[i]);
  }
  textureCount = frameCount;
}

void CSprite::CreateFramePageEntries() {
  if (UsesFilePages()) return;
  FreeOwnedPageEntries();
  if (bitmapCount <= 0) return;
  pageEntries = static_cast<TPageEntry**>(VN_ALLOC_CLEAR(sizeof(TPageEntry*) * static_cast<size_t>(bitmapCount)));
  pageEntryArrayCount = bitmapCount;
  for (int32_t i = 0; i < bitmapCount; ++i) {
    auto* e = static_cast<TPageEntry*>(VN_ALLOC_CLEAR(sizeof(TPageEntry)));
    const int32_t w = bitmaps[i] ? bitmaps[i]->GetWidth() : 0;
    const int32_t h = bitmaps[i] ? bitmaps[i]->GetHeight() : 0;
    e->w = e->cropWidth = e->originalWidth = static_cast<int16_t>(w);
    e->h = e->cropHeight = e->originalHeight = static_cast<int16_t>(h);
    e->tp = static_cast<int16_t>((i < textureCount ? textures[i] : -1) & 0xFFFF);
    pageEntries[i] = e;
  }
  pageEntriesOwned = 1;
  ownedPageEntryCount = bitmapCount;
}

bool CSprite::GenerateBitmapData() {
  if (kind != SPRITE_KIND_BITMAP) return false;
  FreeBitmaps();
  if (frameCount <= 0 || !pageEntries) return false;
  bitmaps = NewBitmapArray(frameCount);
  for (int32_t f = 0; f < frameCount; ++f) {
    const TPageEntry* entry = f < pageEntryArrayCount ? pageEntries[f] : nullptr;
    if (!entry) return false;
    const TPageEntry e = ReadEntry(entry);
    CTexture* texture = GR_Texture_Get(e.tp);
    if (!texture || !texture->device) return false;
    // Entries in the file name their page's texture only once the pages were read.
    if (UsesFilePages() && texture->dataFileIndex < 0) return false;
    if (texture->device->format != GPU_FORMAT_RGBA8) {
      Error_Raise("GenerateBitmapData() - can't use texture with format %s, must be %s",
                  FormatName(texture->device->format), FormatName(GPU_FORMAT_RGBA8));
      return false;
    }
    if (e.w <= 0 || e.h <= 0) return false;
    uint32_t* texels = GR_D3D_GetTextureRectData(texture->device, e.x, e.y, e.w, e.h);
    if (!texels) return false;
    int32_t k = e.cropWidth / e.w;
    if (k <= 0) k = 1;
    const int32_t bw = e.originalWidth / k, bh = e.originalHeight / k;
    if (bw <= 0 || bh <= 0) {
      VN_FREE(texels);
      return false;
    }
    TBitmap* t = TBitmap_New();
    t->SetFormat(7);
    t->SetWidth(bw);
    t->SetHeight(bh);
    uint8_t* rows = t->Lock(0, nullptr, nullptr);
    if (rows) {
      // The read rectangle lands at the trim offset, cut to the frame: a broken entry must not
      // write past the bitmap.
      const int32_t dx = e.xOffset / k, dy = e.yOffset / k;
      for (int32_t y = 0; y < e.h; ++y) {
        const int64_t ty = static_cast<int64_t>(dy) + y;
        if (ty < 0 || ty >= bh) continue;
        int32_t from = 0, to = e.w;
        if (dx < 0) from = -dx;
        if (static_cast<int64_t>(dx) + to > bw) to = bw - dx;
        if (to <= from) continue;
        std::memcpy(rows + (ty * bw + dx + from) * 4, texels + static_cast<int64_t>(y) * e.w + from,
                    static_cast<size_t>(to - from) * 4);
      }
    }
    t->Unlock();
    VN_FREE(texels);
    bitmaps[f] = CBitmap32::FromBitmap32(t, false, false);
    delete t;
    bitmapCount = f + 1;
  }
  return true;
}

void CSprite::RecomputeBBox() {
  ComputeCullRadius();
  if (bboxMode == 2) return;
  if (!transparent || bboxMode == 1) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = static_cast<float>(width - 1);
    bboxBottom = static_cast<float>(height - 1);
  }
  if (frameCount <= 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  }
  if (kind == SPRITE_KIND_VECTOR) {
    if (frameCount > 0 && vectorTimeline) {
      bboxLeft = vectorTimeline->left;
      bboxTop = vectorTimeline->top;
      bboxRight = vectorTimeline->right;
      bboxBottom = vectorTimeline->bottom;
    }
    return;
  }
  if (bboxMode != 0 || frameCount <= 0) return;
  const bool made = bitmapCount == 0 && GenerateBitmapData();
  if (bitmapCount > 0) {
    float l = static_cast<float>(width - 1), t = static_cast<float>(height - 1), r = 0, b = 0;
    for (int32_t f = 0; f < bitmapCount; ++f) {
      if (!bitmaps[f]) continue;
      OpaqueBounds* o = bitmaps[f]->GetOpaqueBounds();
      if (o->left < l) l = o->left;
      if (o->top < t) t = o->top;
      if (o->right > r) r = o->right;
      if (o->bottom > b) b = o->bottom;
      delete o;
    }
    bboxLeft = l;
    bboxTop = t;
    bboxRight = r;
    bboxBottom = b;
  }
  if (made) FreeBitmaps();  // made only to measure
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (!source || source->frameCount <= 0) return;
  if (UsesFilePages()) {
    Error_Raise("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (source->UsesFilePages()) {
    Error_Raise("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  for (int32_t i = 0; i < bitmapCount; ++i) {
    const int32_t from = i % source->frameCount;
    if (bitmaps[i] && from < source->bitmapCount) bitmaps[i]->SetAlphaFromBitmap(source->bitmaps[from]);
  }
  CreateFrameTextures();
  CreateFramePageEntries();
}

void CSprite::SetBBox(float left, float top, float right, float bottom) {
  if (bboxMode != 2) return;
  bboxLeft = left;
  bboxTop = top;
  bboxRight = right;
  bboxBottom = bottom;
}

void CSprite::SetBBoxMode(int32_t mode) {
  if (mode < 0 || mode > 2 || mode == bboxMode) return;
  bboxMode = mode;
  RecomputeBBox();
}

bool CSprite::CreateFromBitmap(CBitmap32* bitmap, bool precise_, bool transparent_, bool smooth_, bool preload_,
                               int32_t x, int32_t y) {
  const char* keptName = name;
  const int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  if (!bitmap) return false;
  frameCount = 1;
  width = bitmap->GetWidth();
  height = bitmap->GetHeight();
  bboxMode = 0;
  transparent = transparent_;
  smooth = smooth_;
  preload = preload_;
  precise = precise_;
  originX = x;
  originY = y;
  bitmaps = NewBitmapArray(1);
  bitmaps[0] = CBitmap32::CopyOf(bitmap);
  bitmapCount = 1;
  CreateFrameTextures();
  CreateFramePageEntries();
  RecomputeBBox();
  BuildPreciseMasks();
  return true;
}

void CSprite::CopyFrom(const CSprite* source) {
  if (!source || source == this || source->kind != SPRITE_KIND_BITMAP) return;
  const char* keptName = name;
  const int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  width = source->width;
  height = source->height;
  bboxLeft = source->bboxLeft;
  bboxTop = source->bboxTop;
  bboxRight = source->bboxRight;
  bboxBottom = source->bboxBottom;
  transparent = source->transparent;
  smooth = source->smooth;
  preload = source->preload;
  bboxMode = source->bboxMode;
  precise = source->precise;
  originX = source->originX;
  originY = source->originY;
  frameCount = source->frameCount;
  cullRadius = source->cullRadius;
  const bool sharedPages = source->UsesFilePages();
  if (sharedPages) {
    // The entries lie in the data file for the whole run; the pointer array is this sprite's
    // own, so deleting the source leaves nothing dangling. The stored masks fit these frames.
    pageEntries = static_cast<TPageEntry**>(
        VN_ALLOC(sizeof(TPageEntry*) * static_cast<size_t>(source->pageEntryArrayCount)));
    std::memcpy(pageEntries, source->pageEntries, sizeof(TPageEntry*) * static_cast<size_t>(source->pageEntryArrayCount));
    pageEntryArrayCount = source->pageEntryArrayCount;
    pageEntriesOwned = 0;
    fileMasks = source->fileMasks;
    fileMaskCount = source->fileMaskCount;
    maskPerFrame = source->maskPerFrame;
  }
  if (source->bitmapCount > 0) {
    bitmaps = NewBitmapArray(source->bitmapCount);
    for (int32_t i = 0; i < source->bitmapCount; ++i)
      bitmaps[i] = source->bitmaps[i] ? CBitmap32::CopyOf(source->bitmaps[i]) : nullptr;
    bitmapCount = source->bitmapCount;
  }
  CreateFrameTextures();
  if (!sharedPages) CreateFramePageEntries();
  BuildPreciseMasks();
  if (const CNineSliceData* settings = NineSlice_Of(source)) {
    auto* copy = new CNineSliceData();
    copy->left = settings->left;
    copy->top = settings->top;
    copy->right = settings->right;
    copy->bottom = settings->bottom;
    copy->enabled = settings->enabled;
    std::memcpy(copy->tileMode, settings->tileMode, sizeof copy->tileMode);
    SetNineSlice(copy);
  }
}

namespace {

// Grows the bitmap array to count entries, the added ones empty.
void GrowBitmaps(CBitmap32*** bitmaps, int32_t count) {
  MemoryManager_ReallocInPlace(reinterpret_cast<void**>(bitmaps), sizeof(CBitmap32*) * static_cast<size_t>(count),
                               __FILE__, __LINE__);
}

}  // namespace

bool CSprite::AddFrameFromBitmap(TBitmap* picture, bool transparent_, bool smooth_, bool keepAlpha) {
  if (!picture || kind != SPRITE_KIND_BITMAP || bitmapCount != frameCount || UsesFilePages()) return false;
  if (frameCount == 0) {
    width = picture->GetWidth();
    height = picture->GetHeight();
  }
  CBitmap32* frame = keepAlpha ? CBitmap32::FromBitmap32(picture, transparent_, smooth_)
                               : CBitmap32::FromBitmapConverted(picture, transparent_, smooth_);
  GrowBitmaps(&bitmaps, frameCount + 1);
  bitmaps[frameCount] = frame;
  ++frameCount;
  FreeOwnedPageEntries();
  bitmapCount = frameCount;
  frame->Resize(width, height);
  CreateFrameTextures();
  CreateFramePageEntries();
  RecomputeBBox();
  BuildPreciseMasks();
  return true;
}

bool CSprite::AppendFrames(const CSprite* source) {
  if (!source) return false;
  if (frameCount == 0) {
    width = source->width;
    height = source->height;
  }
  if ((bitmapCount == 0 && frameCount > 0) || UsesFilePages()) {
    Error_Raise("sprite_merge() requires the destination sprite to have been duplicated");
    return false;
  }
  if (source->bitmapCount == 0) {
    Error_Raise("sprite_merge() requires the source sprite to have been duplicated");
    return false;
  }
  // Copies first: a sprite merged with itself reads its own array, which growing may move.
  const int32_t added = source->bitmapCount;
  std::vector<CBitmap32*> copies(static_cast<size_t>(added));
  for (int32_t i = 0; i < added; ++i) {
    copies[static_cast<size_t>(i)] = CBitmap32::CopyOf(source->bitmaps[i]);
    copies[static_cast<size_t>(i)]->Resize(width, height);
  }
  GrowBitmaps(&bitmaps, bitmapCount + added);
  for (int32_t i = 0; i < added; ++i) bitmaps[bitmapCount + i] = copies[static_cast<size_t>(i)];
  bitmapCount += added;
  frameCount = bitmapCount;
  CreateFrameTextures();
  CreateFramePageEntries();
  RecomputeBBox();
  BuildPreciseMasks();
  return true;
}

void CSprite::LoadStrip(TBitmap* picture, bool removeBackground, bool smooth_, int32_t frames, bool keepAlpha) {
  FreeBitmaps();
  transparent = removeBackground;
  smooth = smooth_;
  frameCount = frames;
  if (!picture) {
    g_DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    frameCount = 0;
    return;
  }
  // The count comes from scripts: a strip has at most one frame per column, so a huge count
  // cannot make it allocate a bitmap per requested frame.
  if (frames <= 0) frames = 1;
  if (frames > picture->GetWidth()) frames = picture->GetWidth() > 0 ? picture->GetWidth() : 1;
  frameCount = frames;
  const int32_t fw = picture->GetWidth() / frames;
  const int32_t fh = picture->GetHeight();
  width = fw;
  height = fh;
  CBitmap32* whole = keepAlpha ? CBitmap32::FromBitmap32(picture, false, false)
                               : CBitmap32::FromBitmapConverted(picture, removeBackground, smooth_);
  bitmaps = NewBitmapArray(frames);
  for (int32_t i = 0; i < frames; ++i) bitmaps[i] = CBitmap32::FromRegion(whole, i * fw, 0, fw, fh);
  bitmapCount = frames;
  delete whole;
}

bool CSprite::LoadFromPixels(const uint8_t* pixels, int32_t w, int32_t h, int32_t imageCount, bool precise_,
                             bool transparent_, bool smooth_, int32_t x, int32_t y, bool keepAlpha) {
  // The frame count comes from scripts: a strip cut into more frames than it has columns
  // would only allocate empty frames. Refused before anything of the sprite is touched.
  if (imageCount > w) return false;
  const char* keptName = name;
  const int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  BitmapLoader* loader = BitmapLoader_FromPixels(pixels, w, h);
  TBitmap* picture = loader ? loader->GetBitmap(0) : nullptr;
  LoadStrip(picture, transparent_, smooth_, imageCount, keepAlpha);
  delete picture;
  delete loader;
  bboxMode = 0;
  preload = 1;
  precise = precise_;
  originX = x;
  originY = y;
  CreateFrameTextures();
  CreateFramePageEntries();
  RecomputeBBox();
  BuildPreciseMasks();
  return true;
}

bool CSprite::LoadFromFile(const char* fileName, int32_t imageCount, bool precise_, bool transparent_, bool smooth_,
                           int32_t x, int32_t y, bool keepAlpha) {
  if (!fileName) return false;
  // Skeleton descriptions need the skeleton runtime; without it a ".json" file is tried as an
  // image, as an invalid description is.
  int64_t size = 0;
  void* data = nullptr;
  if (LoadSave_SaveFileExists(fileName)) data = LoadSave_ReadSaveFile(fileName, &size);
  else if (LoadSave_BundleFileExists(fileName)) data = LoadSave_ReadBundleFile(fileName, &size);
  if (!data) return false;
  const bool made = LoadFromBytes(static_cast<const uint8_t*>(data), static_cast<size_t>(size), imageCount, precise_,
                                  transparent_, smooth_, x, y, keepAlpha);
  VN_FREE(data);
  return made;
}

bool CSprite::LoadFromBytes(const uint8_t* b, size_t n, int32_t imageCount, bool precise_, bool transparent_,
                            bool smooth_, int32_t x, int32_t y, bool keepAlpha) {
  if (!b) return false;
  int32_t w = 0, h = 0;
  uint8_t* pixels = nullptr;
  bool heldPng = false;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    pixels = ReadJPEG(b, n, &w, &h);
  } else if (n >= 4 && std::memcmp(b, "GIF8", 4) == 0) {
    pixels = ReadGIF(b, n, &w, &h);
  } else if (n >= 4 && b[0] == 0x89 && std::memcmp(b + 1, "PNG", 3) == 0) {
    pixels = ReadPNG_Downscaled(b, n, &w, &h, false);
    heldPng = true;
  }
  bool made = false;
  if (pixels && w > 0 && h > 0) made = LoadFromPixels(pixels, w, h, imageCount, precise_, transparent_, smooth_, x, y, keepAlpha);
  if (heldPng) ReadPNG_FreeDecoder();
  else VN_FREE(pixels);
  return made;
}
