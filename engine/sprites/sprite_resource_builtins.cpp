// The sprite family of the resource built-ins: queries, origin and box changes, collision masks,
// sprites made from files, surfaces and other sprites, PNG saving and texture residency.
#include "engine/sprites/sprite_resource_builtins.h"

#include <cmath>
#include <cstring>

#include "engine/anim/sequence.h"
#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/draw/surface.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_groups.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"

namespace {

#define SPRITE_FN(name) \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self, [[maybe_unused]] KXObjectBase* other, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

int32_t I(const RValue* args, int argc, int n) { return n < argc ? Arg_GetInt32(args, n) : 0; }
float F(const RValue* args, int argc, int n) { return n < argc ? Arg_GetFloat(args, n) : 0.0f; }
double R(const RValue* args, int argc, int n) { return n < argc ? Arg_GetReal(args, n) : 0.0; }
// The flags these built-ins take are true when the argument is greater than 0.
bool Flag(const RValue* args, int argc, int n) { return R(args, argc, n) > 0.0; }
const char* S(const RValue* args, int argc, int n) { return n < argc ? Arg_GetString(args, n) : nullptr; }

void SetNumber(RValue& result, double v) {
  RValueDestroy(&result);
  RValueFromReal(&result, v);
}

void SetText(RValue& result, const char* text) {
  RValueDestroy(&result);
  RValueSetString(&result, text);
}

CSprite* Arg_Sprite(const RValue* args, int argc, int n) { return Sprite_Get(I(args, argc, n)); }

// ---- Getters ----

using Field = double (*)(const CSprite*);

template <Field field>
SPRITE_FN(F_Get) {
  const CSprite* s = Arg_Sprite(args, argc, 0);
  SetNumber(result, s ? field(s) : -1.0);
}

double Number(const CSprite* s) { return s->frameCount; }
double Width(const CSprite* s) { return s->width; }
double Height(const CSprite* s) { return s->height; }
double XOffset(const CSprite* s) { return s->originX; }
double YOffset(const CSprite* s) { return s->originY; }
double BBoxMode(const CSprite* s) { return s->bboxMode; }
double BBoxLeft(const CSprite* s) { return s->bboxLeft; }
double BBoxRight(const CSprite* s) { return s->bboxRight; }
double BBoxTop(const CSprite* s) { return s->bboxTop; }
double BBoxBottom(const CSprite* s) { return s->bboxBottom; }

SPRITE_FN(F_SpriteExists) { SetNumber(result, Arg_Sprite(args, argc, 0) ? 1 : 0); }

SPRITE_FN(F_SpriteGetName) { SetText(result, Sprite_GetName(I(args, argc, 0))); }

CSprite* SpriteOrMessage(const RValue* args, int argc) {
  const int32_t index = I(args, argc, 0);
  CSprite* s = Sprite_Get(index);
  if (!s) g_DebugConsole->Output("Sprite id %d not found\n", index);
  return s;
}

SPRITE_FN(F_SpriteGetSpeed) {
  SetNumber(result, -1);
  const CSprite* s = SpriteOrMessage(args, argc);
  if (s) SetNumber(result, s->sequence ? s->sequence->playbackSpeed : s->playbackSpeed);
}

SPRITE_FN(F_SpriteGetSpeedType) {
  SetNumber(result, -1);
  const CSprite* s = SpriteOrMessage(args, argc);
  if (s) SetNumber(result, s->sequence ? s->sequence->playbackSpeedType : s->playbackSpeedType);
}

SPRITE_FN(F_SpriteSetSpeed) {
  CSprite* s = SpriteOrMessage(args, argc);
  if (!s) return;
  s->playbackSpeed = F(args, argc, 1);
  s->playbackSpeedType = I(args, argc, 2);
  if (s->sequence) {
    s->sequence->playbackSpeed = s->playbackSpeed;
    s->sequence->playbackSpeedType = s->playbackSpeedType;
  }
}

// ---- Origin, box and masks ----

SPRITE_FN(F_SpriteSetOffset) {
  const int32_t index = I(args, argc, 0);
  CSprite* s = Sprite_Get(index);
  if (!s) return;
  s->originX = I(args, argc, 1);
  s->originY = I(args, argc, 2);
  s->ComputeCullRadius();
  Room_InvalidateSpriteBBoxes(index);
}

SPRITE_FN(F_SpriteSetBBoxMode) {
  const int32_t index = I(args, argc, 0);
  CSprite* s = Sprite_Get(index);
  if (!s) return;
  const auto mode = static_cast<uint32_t>(I(args, argc, 1));
  if (mode <= 2) s->SetBBoxMode(static_cast<int32_t>(mode));
  Room_InvalidateSpriteBBoxes(index);
}

SPRITE_FN(F_SpriteSetBBox) {
  const int32_t index = I(args, argc, 0);
  CSprite* s = Sprite_Get(index);
  if (!s) return;
  s->SetBBox(F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4));
  Room_InvalidateSpriteBBoxes(index);
}

SPRITE_FN(F_SpriteCollisionMask) {
  CSprite* s = Arg_Sprite(args, argc, 0);
  if (!s || s->frameCount <= 0) return;
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("sprite_collision_mask: not supported for vector sprites");
    return;
  }
  const bool separate = R(args, argc, 1) > 0.0;
  const int32_t mode = I(args, argc, 2);
  const float rect[4] = {F(args, argc, 3), F(args, argc, 4), F(args, argc, 5), F(args, argc, 6)};
  const int32_t kind = I(args, argc, 7);
  const int32_t tolerance = I(args, argc, 8);
  s->precise = kind != 1;
  s->SetCollisionMask(separate, mode, rect, kind, static_cast<uint32_t>(tolerance) << 24);
}

// ---- Creation ----

SPRITE_FN(F_SpriteAdd) {
  SetNumber(result, -1);
  const char* file = S(args, argc, 0);
  const int32_t index = Sprite_Add(file, I(args, argc, 1), false, Flag(args, argc, 2), Flag(args, argc, 3),
                                   I(args, argc, 4), I(args, argc, 5));
  SetNumber(result, index);
}

SPRITE_FN(F_SpriteReplace) {
  const int32_t index = I(args, argc, 0);
  if (!Sprite_Exists(index)) {
    SetNumber(result, -1);
    return;
  }
  const bool ok = Sprite_Replace(index, S(args, argc, 1), I(args, argc, 2), false, Flag(args, argc, 3),
                                 Flag(args, argc, 4), I(args, argc, 5), I(args, argc, 6));
  SetNumber(result, ok ? 1 : 0);
}

SPRITE_FN(F_SpriteCreateFromSurface) {
  const int32_t index = Sprite_CreateNew();
  SetNumber(result, index);
  TBitmap* copy = GR_Surface_Screenshot_Part(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2), I(args, argc, 3),
                                             I(args, argc, 4));
  if (!copy) return;  // the new sprite stays empty
  const bool removeBack = Flag(args, argc, 5);
  CBitmap32* frame = removeBack ? CBitmap32::FromBitmapConverted(copy, true, Flag(args, argc, 6))
                                : CBitmap32::FromBitmap32(copy, false, false);
  delete copy;
  if (CSprite* s = Sprite_Get(index))
    s->CreateFromBitmap(frame, true, removeBack, Flag(args, argc, 6), true, I(args, argc, 7), I(args, argc, 8));
  delete frame;
}

SPRITE_FN(F_SpriteAddFromSurface) {
  const int32_t index = I(args, argc, 0);
  CSprite* s = Sprite_Get(index);
  if (!s) return;
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("sprite_add_from_surface: not supported with vector sprites");
    return;
  }
  if (s->UsesFilePages() || (s->frameCount > 0 && s->bitmapCount != s->frameCount)) {
    Error_Raise("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    return;
  }
  TBitmap* copy = GR_Surface_Screenshot_Part(I(args, argc, 1), I(args, argc, 2), I(args, argc, 3), I(args, argc, 4),
                                             I(args, argc, 5));
  if (!copy) return;
  const bool removeBack = Flag(args, argc, 6);
  s->AddFrameFromBitmap(copy, removeBack, Flag(args, argc, 7), !removeBack);
  delete copy;
  Room_InvalidateSpriteBBoxes(index);
}

SPRITE_FN(F_SpriteDelete) { SetNumber(result, Sprite_Delete(I(args, argc, 0)) ? 1 : -1); }

SPRITE_FN(F_SpriteDuplicate) {
  SetNumber(result, -1);
  const CSprite* s = Arg_Sprite(args, argc, 0);
  if (!s) return;
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("sprite_duplicate: not supported for vector sprites");
    return;
  }
  if (s->kind == SPRITE_KIND_SKELETON) {
    Error_Raise("sprite_duplicate: not supported for skeleton based sprites");
    return;
  }
  SetNumber(result, Sprite_Duplicate(I(args, argc, 0)));
}

// The kind checks shared by assign and merge, in their fixed order; false after a report.
bool KindsAllowed(const char* fn, const CSprite* dst, const CSprite* src) {
  if (dst->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("%s: not supported for vector sprites - destination sprite is a vector sprite", fn);
    return false;
  }
  if (src->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("%s: not supported for vector sprites - source sprite is a vector sprite", fn);
    return false;
  }
  if (dst->kind == SPRITE_KIND_SKELETON) {
    Error_Raise("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", fn);
    return false;
  }
  if (src->kind == SPRITE_KIND_SKELETON) {
    Error_Raise("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", fn);
    return false;
  }
  return true;
}

SPRITE_FN(F_SpriteAssign) {
  const int32_t dst = I(args, argc, 0), src = I(args, argc, 1);
  const CSprite* d = Sprite_Get(dst);
  const CSprite* s = Sprite_Get(src);
  if (!d || !s) {
    Error_Raise("Cannot assign to or from non-existing sprite");
    return;
  }
  if (!KindsAllowed("sprite_assign", d, s)) return;
  if (!Sprite_Assign(dst, src)) {
    Error_Raise("Error assigning a sprite.");
    return;
  }
  Room_InvalidateSpriteBBoxes(dst);
}

SPRITE_FN(F_SpriteMerge) {
  const int32_t dst = I(args, argc, 0), src = I(args, argc, 1);
  CSprite* d = Sprite_Get(dst);
  const CSprite* s = Sprite_Get(src);
  if (!d || !s) {
    Error_Raise("Cannot merge to or from non-existing sprite");
    return;
  }
  if (!KindsAllowed("sprite_merge", d, s)) return;
  if (d->AppendFrames(s)) Room_InvalidateSpriteBBoxes(dst);
}

SPRITE_FN(F_SpriteSetAlphaFromSprite) {
  CSprite* d = Arg_Sprite(args, argc, 0);
  const CSprite* s = Arg_Sprite(args, argc, 1);
  if (!d || !s) return;
  if (d->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    return;
  }
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_Raise(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite");
    return;
  }
  if (s->frameCount > 0 && d->bitmapCount == 0 && d->frameCount > 0) {
    Error_Raise("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (s->frameCount > 0 && s->bitmapCount == 0) {
    Error_Raise("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  d->SetAlphaFromSprite(s);
}

// ---- Saving ----

SPRITE_FN(F_SpriteSave) {
  const CSprite* s = Arg_Sprite(args, argc, 0);
  if (!s) return;
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("sprite_save: not supported for vector sprites");
    return;
  }
  const int32_t frame = I(args, argc, 1);
  const char* file = S(args, argc, 2);
  const CBitmap32* b = frame >= 0 && frame < s->frameCount && frame < s->bitmapCount ? s->bitmaps[frame] : nullptr;
  int32_t bytes = 0;
  const uint32_t* pixels = b ? b->GetData(&bytes) : nullptr;
  if (!pixels || b->GetWidth() != s->width || b->GetHeight() != s->height) {
    g_DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  if (file && *file) write_png_file(file, reinterpret_cast<const uint8_t*>(pixels), s->width, s->height);
}

SPRITE_FN(F_SpriteSaveStrip) {
  const CSprite* s = Arg_Sprite(args, argc, 0);
  const char* file = S(args, argc, 1);
  if (!s || !file || !*file || s->frameCount <= 0) return;
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("sprite_save_strip: not supported for vector sprites");
    return;
  }
  // The strip's size comes from the sprite, which scripts size: check it before allocating.
  const int64_t stripWidth = static_cast<int64_t>(s->width) * s->frameCount;
  const int64_t bytes = stripWidth * s->height * 4;
  if (s->width <= 0 || s->height <= 0 || stripWidth > INT32_MAX || bytes > kSpriteStripMaxBytes) {
    g_DebugConsole->Output("sprite_save_strip() failed - the strip of %d frames of %d x %d is too large\n",
                           s->frameCount, s->width, s->height);
    return;
  }
  bool complete = s->bitmapCount >= s->frameCount;
  for (int32_t i = 0; complete && i < s->frameCount; ++i) {
    const CBitmap32* b = s->bitmaps[i];
    int32_t size = 0;
    complete = b && b->GetData(&size) && b->GetWidth() == s->width && b->GetHeight() == s->height;
  }
  if (!complete) {
    g_DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
    return;
  }
  auto* strip = static_cast<uint32_t*>(VN_ALLOC(static_cast<size_t>(bytes)));
  if (!strip) return;
  const auto w = static_cast<size_t>(s->width);
  const auto sw = static_cast<size_t>(stripWidth);
  for (size_t p = 0, n = sw * static_cast<size_t>(s->height); p < n; ++p) {
    const uint8_t black[4] = {0, 0, 0, 255};
    std::memcpy(strip + p, black, 4);
  }
  for (int32_t i = 0; i < s->frameCount; ++i) {
    int32_t size = 0;
    const uint32_t* frame = s->bitmaps[i]->GetData(&size);
    for (int32_t y = 0; y < s->height; ++y)
      std::memcpy(strip + static_cast<size_t>(y) * sw + static_cast<size_t>(i) * w, frame + static_cast<size_t>(y) * w,
                  w * 4);
  }
  write_png_file(file, reinterpret_cast<const uint8_t*>(strip), static_cast<int32_t>(stripWidth), s->height);
  VN_FREE(strip);
}

// ---- Texture residency ----

// The texture id of a frame: its page entry's page, else the frame's own texture; -1 for none.
int32_t FrameTexture(const CSprite* s, int32_t frame) {
  if (s->pageEntries) {
    const TPageEntry* e = frame < s->pageEntryArrayCount ? s->pageEntries[frame] : nullptr;
    if (!e) return -1;
    int16_t tp;
    std::memcpy(&tp, &e->tp, sizeof tp);
    return tp;
  }
  return s->GetFrameTextureId(frame);
}

bool Usable(const CTexture* t) { return t && t->device && !t->loadFailed; }

// A bitmap sprite's frames made ready and resident; the status of the last group touched is
// recomputed.
void PrefetchFrames(const CSprite* s) {
  int32_t group = -1;
  for (int32_t f = 0; f < s->frameCount; ++f) {
    const int32_t id = FrameTexture(s, f);
    if (id < 0) continue;
    CTexture* t = GR_Texture_Get(id);
    if (!Usable(t)) continue;
    group = t->group;
    GR_D3D_PrefetchTexture(t->device);
  }
  TextureGroup_UpdateStatus(group);
}

void FlushFrames(const CSprite* s) {
  for (int32_t f = 0; f < s->frameCount; ++f) {
    const int32_t id = FrameTexture(s, f);
    CTexture* t = id >= 0 ? GR_Texture_GetRecord(id) : nullptr;
    if (Usable(t)) GR_D3D_ReleaseTexture(t->device);
  }
}

enum class Residency { kPrefetch, kFlush };

// One sprite of a prefetch or flush: false when the call must end there (vector and skeleton
// sprites; skeletons have no atlas pages without their runtime).
bool Handle(const char* fn, int32_t index, Residency what, bool* missing) {
  const CSprite* s = Sprite_Get(index);
  *missing = s == nullptr;
  if (!s) {
    g_DebugConsole->Output("%s: Sprite id %d not found\n", fn, index);
    return true;
  }
  if (s->kind == SPRITE_KIND_VECTOR) {
    g_DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", fn, index);
    return false;
  }
  if (s->kind == SPRITE_KIND_SKELETON) {
    g_DebugConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", fn, index);
    return false;
  }
  if (what == Residency::kPrefetch) PrefetchFrames(s);
  else FlushFrames(s);
  return true;
}

void One(RValue& result, const RValue* args, int argc, const char* fn, Residency what) {
  SetNumber(result, -1);
  if (what == Residency::kFlush) VertexBuilder_Flush();
  bool missing = false;
  if (Handle(fn, I(args, argc, 0), what, &missing) || missing) SetNumber(result, 0);
}

void Multi(RValue& result, const RValue* args, int argc, const char* fn, Residency what) {
  SetNumber(result, -1);
  if (argc < 1 || RValueKindOf(&args[0]) != RVK_ARRAY) {
    g_DebugConsole->Output("%s: parameter should be array of sprite indices\n", fn);
    return;
  }
  const RefDynamicArrayOfRValue* a = args[0].pArray;
  if (!a || !a->items) {
    g_DebugConsole->Output("%s: array parameter invalid\n", fn);
    return;
  }
  if (what == Residency::kFlush) VertexBuilder_Flush();
  for (int32_t i = 0; i < a->length; ++i) {
    bool missing = false;
    if (!Handle(fn, RValueToInt32(&a->items[i]), what, &missing)) return;
  }
  SetNumber(result, 0);
}

SPRITE_FN(F_SpritePrefetch) { One(result, args, argc, "sprite_prefetch", Residency::kPrefetch); }
SPRITE_FN(F_SpritePrefetchMulti) { Multi(result, args, argc, "sprite_prefetch_multi", Residency::kPrefetch); }
SPRITE_FN(F_SpriteFlush) { One(result, args, argc, "sprite_flush", Residency::kFlush); }
SPRITE_FN(F_SpriteFlushMulti) { Multi(result, args, argc, "sprite_flush_multi", Residency::kFlush); }

}  // namespace

void SpriteResource_ReplaceEntries() {
  struct Body {
    const char* name;
    TSLBuiltinFn fn;
  };
  const Body bodies[] = {
      {"sprite_exists", F_SpriteExists},
      {"sprite_get_name", F_SpriteGetName},
      {"sprite_get_number", F_Get<Number>},
      {"sprite_get_width", F_Get<Width>},
      {"sprite_get_height", F_Get<Height>},
      {"sprite_get_xoffset", F_Get<XOffset>},
      {"sprite_get_yoffset", F_Get<YOffset>},
      {"sprite_get_bbox_mode", F_Get<BBoxMode>},
      {"sprite_get_bbox_left", F_Get<BBoxLeft>},
      {"sprite_get_bbox_right", F_Get<BBoxRight>},
      {"sprite_get_bbox_top", F_Get<BBoxTop>},
      {"sprite_get_bbox_bottom", F_Get<BBoxBottom>},
      {"sprite_collision_mask", F_SpriteCollisionMask},
      {"sprite_set_offset", F_SpriteSetOffset},
      {"sprite_set_bbox_mode", F_SpriteSetBBoxMode},
      {"sprite_set_bbox", F_SpriteSetBBox},
      {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite},
      {"sprite_add", F_SpriteAdd},
      {"sprite_create_from_surface", F_SpriteCreateFromSurface},
      {"sprite_add_from_surface", F_SpriteAddFromSurface},
      {"sprite_replace", F_SpriteReplace},
      {"sprite_save_strip", F_SpriteSaveStrip},
      {"sprite_delete", F_SpriteDelete},
      {"sprite_duplicate", F_SpriteDuplicate},
      {"sprite_assign", F_SpriteAssign},
      {"sprite_merge", F_SpriteMerge},
      {"sprite_save", F_SpriteSave},
      {"sprite_prefetch", F_SpritePrefetch},
      {"sprite_prefetch_multi", F_SpritePrefetchMulti},
      {"sprite_flush", F_SpriteFlush},
      {"sprite_flush_multi", F_SpriteFlushMulti},
      {"sprite_set_speed", F_SpriteSetSpeed},
      {"sprite_get_speed_type", F_SpriteGetSpeedType},
      {"sprite_get_speed", F_SpriteGetSpeed},
  };
  // Names the older format leaves out are not in the table: replacing them is a no-op.
  for (const Body& b : bodies)
    if (Function_FindBuiltIn(b.name) >= 0) Function_ReplaceByName(b.name, b.fn);
}
