// The sprite layer's entries in the runner's seams.
#include "engine/sprites/sprite_install.h"

#include <cstring>

#include "engine/core/rvalue.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/extensions/runner_interface.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/draw/background.h"
#include "engine/draw/font_seams.h"
#include "engine/draw/graphics_builtins.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/effects.h"
#include "engine/gpu/texture_table.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/physics_particle_draw.h"
#include "engine/sprites/skeleton_sprite.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite_builtins.h"
#include "engine/sprites/layers/layer_sequences.h"
#include "engine/sprites/sprite_table.h"

namespace {

bool LoadSprites(uint8_t* image, uint32_t imageSize, uint32_t sprtOffset, uint32_t sprtSize, uint32_t tpagOffset,
                 uint32_t tpagSize) {
  Sprite_Init();
  if (!Sprite_LoadChunk(image, imageSize, sprtOffset, sprtSize, tpagOffset, tpagSize, Data_NewFormat())) return false;
  Sprite_InitTextures();
  return true;
}

const CollisionSpriteInfo* CollisionSprite(int32_t index) {
  CSprite* s = Sprite_Get(index);
  return s ? s->CollisionInfo() : nullptr;
}

bool Exists(int32_t index) { return Sprite_Exists(index); }

// A skeleton sprite's frames are its first animation's, which need the skeleton runtime.
int32_t FrameCount(int32_t index) { return Sprite_GetFrameCount(index); }

bool IsSkeletal(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  return s && s->kind == SPRITE_KIND_SKELETON;
}

bool Playback(int32_t index, float* speed, int32_t* type) {
  const CSprite* s = Sprite_Get(index);
  if (!s) return false;
  *speed = s->playbackSpeed;
  *type = s->playbackSpeedType;
  return true;
}

bool ReadVariable(const char* name, KXObjectBase* self, int32_t index, RValue* out) {
  double value = 0.0;
  if (Background_ReadSlotVariable(name, index, &value)) {
    RValueFromReal(out, value);
    return true;
  }
  if (std::strncmp(name, "sprite_", 7) == 0 && self) {
    const auto* in = static_cast<const CInstance*>(self);
    if (const CSprite* s = Sprite_Get(in->spriteIndex)) {
      const char* what = name + 7;
      if (std::strcmp(what, "width") == 0) value = static_cast<double>(s->width) * in->xscale;
      else if (std::strcmp(what, "height") == 0) value = static_cast<double>(s->height) * in->yscale;
      else if (std::strcmp(what, "xoffset") == 0) value = static_cast<double>(s->originX) * in->xscale;
      else if (std::strcmp(what, "yoffset") == 0) value = static_cast<double>(s->originY) * in->yscale;
    }
  }
  RValueFromReal(out, value);
  return true;
}

// Asset lookups: null, not "<undefined>", for an index without a sprite.
const char* AssetName(int32_t index) { return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr; }

CollisionBox NineSliceBox(int32_t index, float xscale, float yscale) {
  return NineSlice_BoundingBox(Sprite_Get(index), xscale, yscale);
}

bool DescribeForFont(int32_t index, FontSpriteInfo* out) {
  const CSprite* s = Sprite_Get(index);
  if (!s) return false;
  *out = FontSpriteInfo{s->name, s->width, s->height, s->frameCount, static_cast<double>(s->originX),
                        static_cast<double>(s->originY), s->UsesFilePages()};
  return true;
}

// Sprite fonts draw their glyphs as frames of their sprite.
void FontDrawFrame(int32_t index, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha) {
  if (CSprite* s = Sprite_Get(index)) SpriteDraw(s, static_cast<float>(frame), x, y, xscale, yscale, angle, colour, alpha);
}

void FontDrawFrameGeneral(int32_t index, int32_t frame, float left, float top, float width, float height, float x,
                          float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha) {
  if (CSprite* s = Sprite_Get(index))
    s->DrawGeneral(frame, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

// A frame's page-entry span for bitmap sprites with entries, else its opaque bounds.
bool FrameSpan(int32_t index, int32_t frame, double* left, double* right) {
  const CSprite* s = Sprite_Get(index);
  if (!s || frame < 0 || frame >= s->frameCount) return false;
  if (s->kind == SPRITE_KIND_BITMAP && s->pageEntries) {
    const TPageEntry* entry = s->GetFramePageEntry(frame);
    if (!entry) return false;
    TPageEntry e;
    std::memcpy(&e, entry, sizeof e);
    *left = e.xOffset;
    *right = e.xOffset + e.cropWidth;
    return true;
  }
  OpaqueBounds* b = s->GetFrameBounds(frame);
  if (!b) return false;
  *left = b->left;
  *right = b->right;
  delete b;
  return true;
}

// The texture a page still loading borrows from the default sprite: its first frame's page.
int32_t FirstFrameTexture(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  if (!s || s->frameCount <= 0) return -1;
  if (const TPageEntry* entry = s->GetFramePageEntry(0)) {
    int16_t tp;
    std::memcpy(&tp, &entry->tp, sizeof tp);
    return tp;
  }
  return s->GetFrameTextureId(0);
}

// Skeleton sprites are tested through their own seam; the runner never hands them here.
bool MaskPoint(const CollisionPose& p, float px, float py) {
  const CSprite* s = Sprite_Get(p.sprite);
  return s && s->CollidePoint(p, px, py);
}

bool MaskRect(const CollisionPose& p, float x1, float y1, float x2, float y2) {
  const CSprite* s = Sprite_Get(p.sprite);
  return s && s->CollideRectangle(p, x1, y1, x2, y2);
}

bool MaskEllipse(const CollisionPose& p, float x1, float y1, float x2, float y2) {
  const CSprite* s = Sprite_Get(p.sprite);
  return s && s->CollideEllipse(p, x1, y1, x2, y2);
}

bool MaskLine(const CollisionPose& p, float x1, float y1, float x2, float y2) {
  const CSprite* s = Sprite_Get(p.sprite);
  return s && s->CollideLine(p, x1, y1, x2, y2);
}

bool MaskMasks(const CollisionPose& a, const CollisionPose& b, bool wholePixel) {
  const CSprite* sa = Sprite_Get(a.sprite);
  const CSprite* sb = Sprite_Get(b.sprite);
  if (!sa || !sb) return false;
  return wholePixel ? sa->CollideSpriteCompat(a, sb, b) : sa->CollideSprite(a, sb, b);
}

const CollisionMaskSeam kMasks{CollisionSprite, NineSliceBox, MaskPoint, MaskRect, MaskEllipse, MaskLine, MaskMasks};
const InstanceSpriteSeam kInstanceSprites{Exists,           FrameCount,       IsSkeletal,
                                          Skeleton_Make,    Skeleton_Copy,    Skeleton_Destroy,
                                          Skeleton_RescaleFrame, nullptr};
const VariableServiceCores kVariables{ReadVariable, nullptr};

}  // namespace

namespace {

// Sprites native extensions fetch over HTTP; slot 38 packs the four integers in the
// creator's order (origin x, origin y, frames, flags).
void* ExtensionSpriteBegin(int32_t* index, int32_t originX, int32_t originY, int32_t frames, int32_t flags) {
  return Sprite_CreateForAsyncLoad(index, originX, originY, frames, flags);
}
const ExtensionSpriteSeam kExtensionSprites = {ExtensionSpriteBegin, Sprite_AsyncLoadComplete, Sprite_AsyncRequestFree};

}  // namespace

void Sprites_Install() {
  g_ExtensionSpriteSeam = &kExtensionSprites;
  g_DataLoadSprites = LoadSprites;
  g_DataFreeSprites = Sprite_FreeAll;
  g_CollisionMaskSeam = &kMasks;
  g_InstanceSpriteSeam = &kInstanceSprites;
  g_SpritePlayback = Playback;
  g_VariableServices[VARIABLE_SERVICE_SPRITES] = &kVariables;
  g_AssetNameSeams[ASSET_SPRITE] = AssetNameSeam{Sprite_FindByName, AssetName};
  g_FontSpriteSeam = FontSpriteSeam{DescribeForFont, FrameSpan};
  g_FontSpriteDrawSeam = FontSpriteDrawSeam{FontDrawFrame, FontDrawFrameGeneral};
  g_GraphicsSpriteFunctions = SpriteBuiltins_Register;
  g_ResourceSpriteFunctions = SpriteBuiltins_ReplaceResourceEntries;
  g_EffectSpriteByName = Sprite_FindByName;
  g_TextureLoadSeam.spriteFirstTexture = FirstFrameTexture;
  LayerSequences_Install();
  PhysicsParticleDraw_Install();
  Skeleton_Install();
}

void Sprites_Uninstall() {
  if (g_ExtensionSpriteSeam == &kExtensionSprites) g_ExtensionSpriteSeam = nullptr;
  if (g_DataLoadSprites == LoadSprites) g_DataLoadSprites = nullptr;
  if (g_DataFreeSprites == Sprite_FreeAll) g_DataFreeSprites = nullptr;
  if (g_CollisionMaskSeam == &kMasks) g_CollisionMaskSeam = nullptr;
  if (g_InstanceSpriteSeam == &kInstanceSprites) g_InstanceSpriteSeam = nullptr;
  if (g_SpritePlayback == Playback) g_SpritePlayback = nullptr;
  if (g_VariableServices[VARIABLE_SERVICE_SPRITES] == &kVariables) g_VariableServices[VARIABLE_SERVICE_SPRITES] = nullptr;
  if (g_AssetNameSeams[ASSET_SPRITE].name == AssetName) g_AssetNameSeams[ASSET_SPRITE] = AssetNameSeam{nullptr, nullptr};
  if (g_FontSpriteSeam.describe == DescribeForFont) g_FontSpriteSeam = FontSpriteSeam{};
  if (g_FontSpriteDrawSeam.drawFrame == FontDrawFrame) g_FontSpriteDrawSeam = FontSpriteDrawSeam{};
  if (g_TextureLoadSeam.spriteFirstTexture == FirstFrameTexture) g_TextureLoadSeam.spriteFirstTexture = nullptr;
  if (g_GraphicsSpriteFunctions == SpriteBuiltins_Register) g_GraphicsSpriteFunctions = nullptr;
  if (g_ResourceSpriteFunctions == SpriteBuiltins_ReplaceResourceEntries) g_ResourceSpriteFunctions = nullptr;
  if (g_EffectSpriteByName == Sprite_FindByName) g_EffectSpriteByName = nullptr;
  LayerSequences_Uninstall();
  PhysicsParticleDraw_Uninstall();
  Skeleton_Uninstall();
}
