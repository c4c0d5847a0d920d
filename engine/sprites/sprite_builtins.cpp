// The sprite-drawing built-ins, the sprite and texture queries and the nine-slice built-ins.
#include "engine/sprites/sprite_builtins.h"

#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/compare.h"
#include "engine/core/error.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm_call.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/font_resource_builtins.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/gpu/texture_table.h"
#include "engine/lib/array_support.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite_resource_builtins.h"
#include "engine/sprites/sprite_table.h"

namespace {

#define SPRITE_FN(name) void name(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args)

constexpr char kNoSprite[] = "Trying to draw non-existing sprite.";

float F(const RValue* args, int argc, int n) { return n < argc ? Arg_GetFloat(args, n) : 0.0f; }
int32_t I(const RValue* args, int argc, int n) { return n < argc ? Arg_GetInt32(args, n) : 0; }
uint32_t C(const RValue* args, int argc, int n) { return static_cast<uint32_t>(I(args, argc, n)); }

// A frame number from a real, limited to int32 (NaN reads as 0).
int32_t FrameInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

CInstance* InstanceOf(KXObjectBase* self) {
  return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// -1 (within the epsilon) stands for the caller's own frame.
float RealSubimage(KXObjectBase* self, const RValue* args, int argc, int n) {
  const double sub = n < argc ? Arg_GetReal(args, n) : 0.0;
  CInstance* in = InstanceOf(self);
  if (in && std::fabs(sub + 1.0) < g_CompareEpsilon) return in->GetImageIndex();
  return static_cast<float>(sub);
}

int32_t IntSubimage(KXObjectBase* self, const RValue* args, int argc, int n) {
  const int32_t sub = I(args, argc, n);
  CInstance* in = InstanceOf(self);
  if (in && sub == -1) return FrameInt(std::floor(in->GetImageIndex()));
  return sub;
}

// The sprite of argument 0 for the draw built-ins; null once the message is raised.
CSprite* DrawnSprite(const RValue* args, int argc) {
  const int32_t index = I(args, argc, 0);
  if (!Sprite_Exists(index)) {
    Error_Raise(kNoSprite);
    return nullptr;
  }
  CSprite* s = Sprite_Get(index);
  if (!s) Error_Raise("Unable to render sprite %d", index);
  return s;
}

// Refuses vector and skeleton sprites with the built-in's own words; true when refused.
bool RefusesKind(const CSprite* s, const char* fn, bool vector) {
  if (vector && s->kind == SPRITE_KIND_VECTOR) {
    Error_Raise("%s: not supported for vector sprites", fn);
    return true;
  }
  if (s->kind == SPRITE_KIND_SKELETON) {
    Error_Raise("%s: not supported for skeleton based sprites", fn);
    return true;
  }
  return false;
}

float DrawAlpha() { return GR_Draw_GetAlpha(); }

// Restores the current drawing instance however the draw ends.
struct DrawInstanceScope {
  explicit DrawInstanceScope(CInstance* in) : previous(Sprite_CurrentDrawInstance) { Sprite_CurrentDrawInstance = in; }
  ~DrawInstanceScope() { Sprite_CurrentDrawInstance = previous; }
  CInstance* previous;
};

SPRITE_FN(F_DrawSelf) {
  (void)result;
  (void)argc;
  (void)args;
  if (CInstance* in = InstanceOf(self)) GR_Draw_Self(in);
}

SPRITE_FN(F_DrawSprite) {
  (void)result;
  CSprite* s = DrawnSprite(args, argc);
  if (!s) return;
  SpriteDrawSimple(s, RealSubimage(self, args, argc, 1), F(args, argc, 2), F(args, argc, 3));
}

SPRITE_FN(F_DrawSpriteExt) {
  (void)result;
  CSprite* s = DrawnSprite(args, argc);
  if (!s) return;
  const float sub = RealSubimage(self, args, argc, 1);
  DrawInstanceScope scope(InstanceOf(self));
  SpriteDraw(s, sub, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5), F(args, argc, 6),
             C(args, argc, 7) & 0xFFFFFF, F(args, argc, 8));
}

// The sprite for the built-ins that refuse vector and skeleton sprites.
CSprite* BitmapSprite(const RValue* args, int argc, const char* fn) {
  CSprite* s = Sprite_Get(I(args, argc, 0));
  if (!s) {
    Error_Raise(kNoSprite);
    return nullptr;
  }
  return RefusesKind(s, fn, true) ? nullptr : s;
}

SPRITE_FN(F_DrawSpritePart) {
  (void)result;
  CSprite* s = BitmapSprite(args, argc, "draw_sprite_part");
  if (!s) return;
  s->DrawPart(IntSubimage(self, args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
              F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), 1, 1, 0xFFFFFF, DrawAlpha());
}

SPRITE_FN(F_DrawSpritePartExt) {
  (void)result;
  CSprite* s = BitmapSprite(args, argc, "draw_sprite_part_ext");
  if (!s) return;
  s->DrawPart(IntSubimage(self, args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
              F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9),
              C(args, argc, 10), F(args, argc, 11));
}

SPRITE_FN(F_DrawSpriteGeneral) {
  (void)result;
  CSprite* s = BitmapSprite(args, argc, "draw_sprite_general");
  if (!s) return;
  s->DrawGeneral(IntSubimage(self, args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                 F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9),
                 F(args, argc, 10), C(args, argc, 11), C(args, argc, 12), C(args, argc, 13), C(args, argc, 14),
                 F(args, argc, 15));
}

SPRITE_FN(F_DrawSpritePos) {
  (void)result;
  (void)self;
  CSprite* s = BitmapSprite(args, argc, "draw_sprite_pos");
  if (!s) return;
  s->DrawPos(I(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
             F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9), 0xFFFFFFFFu, F(args, argc, 10));
}

// Stretched and tiled draws: a skeleton sprite is refused, but drawn on when errors return.
CSprite* StretchSprite(const RValue* args, int argc, const char* fn) {
  CSprite* s = DrawnSprite(args, argc);
  if (s && s->kind == SPRITE_KIND_SKELETON) Error_Raise("%s: not supported for skeleton based sprites", fn);
  return s;
}

SPRITE_FN(F_DrawSpriteStretched) {
  (void)result;
  CSprite* s = StretchSprite(args, argc, "draw_sprite_stretched");
  if (!s) return;
  s->DrawStretched(IntSubimage(self, args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                   F(args, argc, 5), 0xFFFFFF, DrawAlpha());
}

SPRITE_FN(F_DrawSpriteStretchedExt) {
  (void)result;
  CSprite* s = StretchSprite(args, argc, "draw_sprite_stretched_ext");
  if (!s) return;
  s->DrawStretched(IntSubimage(self, args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                   F(args, argc, 5), C(args, argc, 6), F(args, argc, 7));
}

void Tiled(KXObjectBase* self, int argc, RValue* args, const char* fn, bool ext) {
  CRoom* room = Room_Current();
  if (!room) return;
  const int32_t sub = IntSubimage(self, args, argc, 1);
  CSprite* s = StretchSprite(args, argc, fn);
  if (!s) return;
  const float xs = ext ? F(args, argc, 4) : 1, ys = ext ? F(args, argc, 5) : 1;
  const uint32_t colour = ext ? C(args, argc, 6) : 0xFFFFFF;
  const float alpha = ext ? F(args, argc, 7) : DrawAlpha();
  s->DrawTiled(sub, F(args, argc, 2), F(args, argc, 3), xs, ys, true, true, 0, 0, static_cast<float>(room->width),
               static_cast<float>(room->height), colour, alpha);
}

SPRITE_FN(F_DrawSpriteTiled) {
  (void)result;
  Tiled(self, argc, args, "draw_sprite_tiled", false);
}

SPRITE_FN(F_DrawSpriteTiledExt) {
  (void)result;
  Tiled(self, argc, args, "draw_sprite_tiled_ext", true);
}

// --- Queries ----------------------------------------------------------------------------------

void SetNumber(RValue& result, double v) {
  RValueDestroy(&result);
  RValueFromReal(&result, v);
}

void SetPointer(RValue& result, int64_t value) {
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_PTR;
  result.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

// A texture value: an id below the slot count or -1, else an entry handle.
TPageEntry* EntryOf(int64_t value) {
  if (value == -1 || (value >= 0 && value < GR_Texture_Count())) return nullptr;
  return TextureHandle_ToEntry(value);
}

void UvArray(RValue& result, const TPageEntry* entry) {
  double uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  if (entry) {
    TPageEntry e = *entry;
    const CTexture* t = GR_Texture_Get(e.tp);
    if (t && t->physicalWidth > 0 && t->physicalHeight > 0) {
      const float pw = t->physicalWidth, ph = t->physicalHeight;
      uv[0] = static_cast<float>(e.x) / pw;
      uv[1] = static_cast<float>(e.y) / ph;
      uv[2] = static_cast<float>(e.x + e.cropWidth) / pw;
      uv[3] = static_cast<float>(e.y + e.cropHeight) / ph;
      uv[4] = e.xOffset;
      uv[5] = e.yOffset;
      uv[6] = e.originalWidth ? static_cast<double>(e.w) / e.originalWidth : 1;
      uv[7] = e.originalHeight ? static_cast<double>(e.h) / e.originalHeight : 1;
    }
  }
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!Array_SetLength(a, 8)) return;
  for (int32_t i = 0; i < 8; ++i) RValueFromReal(&a->items[i], uv[i]);
}

int32_t WrapFrame(int32_t sub, int32_t n) { return n > 0 ? ((sub % n) + n) % n : 0; }

// The sprite of a query: a negative subimage is the caller's frame.
CSprite* QuerySprite(KXObjectBase* self, const RValue* args, int argc, int32_t* frame) {
  CSprite* s = Sprite_Get(I(args, argc, 0));
  if (!s) {
    Error_Raise("Trying to get texture from non-existing sprite.");
    return nullptr;
  }
  int32_t sub = I(args, argc, 1);
  CInstance* in = InstanceOf(self);
  if (sub < 0 && in) sub = FrameInt(std::floor(in->GetImageIndex()));
  *frame = WrapFrame(sub, s->frameCount);
  return s;
}

SPRITE_FN(F_SpriteGetUvs) {
  int32_t frame = 0;
  CSprite* s = QuerySprite(self, args, argc, &frame);
  if (!s) return;
  if (s->kind != SPRITE_KIND_BITMAP) {
    Error_Raise("sprite_get_uvs: not supported for vector sprites");
    return;
  }
  UvArray(result, s->GetFramePageEntry(frame));
}

SPRITE_FN(F_SpriteGetTexture) {
  int32_t frame = 0;
  CSprite* s = QuerySprite(self, args, argc, &frame);
  if (!s) return;
  if (s->kind != SPRITE_KIND_BITMAP) {
    SetNumber(result, -1);
    Error_Raise(s->kind == SPRITE_KIND_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                              : "sprite_get_texture: not supported for skeleton based sprites");
    return;
  }
  if (TPageEntry* e = s->GetFramePageEntry(frame)) SetPointer(result, TextureHandle_FromEntry(e));
  else SetPointer(result, s->GetFrameTextureId(frame));
}

SPRITE_FN(F_TextureGetUvs) {
  (void)self;
  UvArray(result, argc > 0 ? EntryOf(Arg_GetPtrOrNumber(args, 0)) : nullptr);
}

double UvShare(const RValue* args, int argc, bool across) {
  if (argc < 1) return 1.0;
  const int64_t value = Arg_GetPtrOrNumber(args, 0);
  if (TPageEntry* entry = EntryOf(value)) {
    TPageEntry e = *entry;
    const CTexture* t = GR_Texture_Get(e.tp);
    if (!t) return 1.0;
    return across ? e.w * t->texelWidth : e.h * t->texelHeight;
  }
  const CTexture* t = value >= 0 && value < GR_Texture_Count() ? GR_Texture_Get(static_cast<int32_t>(value)) : nullptr;
  if (!t) return 1.0;
  return across ? t->width * t->texelWidth : t->height * t->texelHeight;
}

SPRITE_FN(F_TextureGetWidth) {
  (void)self;
  SetNumber(result, UvShare(args, argc, true));
}

SPRITE_FN(F_TextureGetHeight) {
  (void)self;
  SetNumber(result, UvShare(args, argc, false));
}

SPRITE_FN(F_TexturePreload) {
  (void)self;
  (void)result;
  if (argc < 1) return;
  const int64_t value = Arg_GetPtrOrNumber(args, 0);
  if (TPageEntry* entry = EntryOf(value)) {
    TPageEntry e = *entry;
    GR_Texture_Preload(e.tp);
  } else if (value >= 0 && value < GR_Texture_Count()) {
    GR_Texture_Preload(static_cast<int32_t>(value));
  }
}

SPRITE_FN(F_TextureSetPriority) {
  (void)self;
  (void)result;
  (void)argc;
  (void)args;  // priorities are taken and not used
}

SPRITE_FN(F_TextureGlobalScale) {
  (void)self;
  (void)result;
  const int32_t scale = I(args, argc, 0);
  if (scale <= 0 || (scale & (scale - 1)) != 0) {
    Error_Raise("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  g_TextureGlobalScale = scale;
}

SPRITE_FN(F_SpriteGetInfo) {
  (void)self;
  CSprite* s = Sprite_Get(I(args, argc, 0));
  if (!s) return;
  RValue info;
  RValueNewStruct(&info);
  KXObjectBase* o = info.pObj;
  o->AddInt("width", s->width, 0);
  o->AddInt("height", s->height, 0);
  o->AddInt("xoffset", s->originX, 0);
  o->AddInt("yoffset", s->originY, 0);
  o->AddBool("transparent", s->transparent != 0, 0);
  o->AddBool("smooth", s->smooth != 0, 0);
  o->AddBool("preload", s->preload != 0, 0);
  o->AddInt("type", s->kind, 0);
  o->AddReal("bbox_left", s->bboxLeft, 0);
  o->AddReal("bbox_top", s->bboxTop, 0);
  o->AddReal("bbox_right", s->bboxRight, 0);
  o->AddReal("bbox_bottom", s->bboxBottom, 0);
  o->AddString("name", s->name ? s->name : "", 0);
  o->AddInt("num_subimages", s->frameCount, 0);
  // Sequences attached to sprites are not read yet: no sprite has one.
  o->AddReal("frame_speed", 1.0, 0);
  o->AddInt("frame_type", -1, 0);
  o->AddBool("use_mask", s->precise != 0, 0);
  o->AddInt("num_masks", s->maskCount, 0);
  if (s->kind == SPRITE_KIND_BITMAP) {
    RValue frames;
    frames.v64 = 0;
    frames.flags = 0;
    frames.kind = RVK_UNDEFINED;
    RefDynamicArrayOfRValue* a = array_support::NewResultArray(frames);
    if (Array_SetLength(a, s->frameCount > 0 ? s->frameCount : 0)) {
      for (int32_t f = s->frameCount - 1; f >= 0; --f) {
        RValue entry;
        RValueNewStruct(&entry);
        KXObjectBase* fo = entry.pObj;
        TPageEntry e{};
        if (const TPageEntry* pe = s->GetFramePageEntry(f)) e = *pe;
        const int32_t texture = s->pageEntries ? e.tp : s->GetFrameTextureId(f);
        fo->AddInt("x", e.x, 0);
        fo->AddInt("y", e.y, 0);
        fo->AddInt("w", e.w, 0);
        fo->AddInt("h", e.h, 0);
        fo->AddInt("x_offset", e.xOffset, 0);
        fo->AddInt("y_offset", e.yOffset, 0);
        fo->AddInt("crop_width", e.cropWidth, 0);
        fo->AddInt("crop_height", e.cropHeight, 0);
        fo->AddInt("original_width", e.originalWidth, 0);
        fo->AddInt("original_height", e.originalHeight, 0);
        fo->AddInt("texture", texture, 0);
        RValueAssign(&a->items[f], &entry);
        RValueDestroy(&entry);
      }
    }
    o->AddRValue("frames", &frames, 0);
    RValueDestroy(&frames);
  }
  RValue undefined;
  undefined.v64 = 0;
  undefined.flags = 0;
  undefined.kind = RVK_UNDEFINED;
  if (CNineSliceData* d = NineSlice_Of(s)) o->AddObject("nineslice", d, 0);
  else o->AddRValue("nineslice", &undefined, 0);
  o->AddRValue("messages", &undefined, 0);
  o->AddRValue("frame_info", &undefined, 0);
  RValueDestroy(&result);
  result = info;
}

// --- Nine-slice built-ins ---------------------------------------------------------------------

void SetObject(RValue& result, KXObjectBase* o) {
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.pObj = o;
  result.kind = RVK_STRUCT;
}

SPRITE_FN(F_SpriteGetNineSlice) {
  (void)self;
  if (argc != 1) {
    Error_Raise("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    return;
  }
  SetNumber(result, -1);
  const int32_t index = Arg_GetInt32(args, 0);
  CSprite* s = Sprite_Get(index);
  if (!s) {
    g_DebugConsole->Output("Sprite id %d not found\n", index);
    return;
  }
  if (!NineSlice_Of(s)) s->SetNineSlice(new CNineSliceData());
  SetObject(result, s->nineSlice);
}

SPRITE_FN(F_SpriteSetNineSlice) {
  (void)self;
  if (argc != 2) {
    Error_Raise("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    return;
  }
  SetNumber(result, -1);
  const int32_t index = Arg_GetInt32(args, 0);
  CSprite* s = Sprite_Get(index);
  if (!s) {
    g_DebugConsole->Output("Sprite id %d not found\n", index);
    return;
  }
  const RValue* v = &args[1];
  if (RValueKindOf(v) == RVK_STRUCT && v->pObj && v->pObj->objectKind == OBJECT_KIND_NINESLICE) {
    s->SetNineSlice(v->pObj);
    NineSlice_SpriteChanged(s);
    Room_InvalidateSpriteBBoxes(index);
  } else if (RValueKindOf(v) == RVK_NUMBER && v->val == -1.0) {
    s->SetNineSlice(nullptr);
    Room_InvalidateSpriteBBoxes(index);
  } else {
    g_DebugConsole->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
  }
}

SPRITE_FN(F_SpriteNineSliceCreate) {
  (void)self;
  (void)argc;
  (void)args;
  SetObject(result, new CNineSliceData());
}

// The cores' frame rule: any negative subimage is the instance's frame, truncated.
float CoreSubimage(CInstance* in, float subimage) {
  return subimage < 0 && in ? std::trunc(in->GetImageIndex()) : subimage;
}

CSprite* CoreSprite(int32_t index) {
  CSprite* s = Sprite_Get(index);
  if (!s) Error_Raise("Unable to render sprite %d", index);
  return s;
}

}  // namespace

void GR_Draw_Self(CInstance* in) {
  if (!in) return;
  CSprite* s = Sprite_Get(in->spriteIndex);
  if (!s) {
    Error_Raise(kNoSprite);
    return;
  }
  Sprite_CurrentDrawInstance = in;
  struct Clear {  // none afterwards, whatever was set before
    ~Clear() { Sprite_CurrentDrawInstance = nullptr; }
  } clear;
  SpriteDraw(s, in->GetImageIndex(), in->x, in->y, in->xscale, in->yscale, in->angle, in->blend, in->alpha);
}

void GR_Draw_Sprite(CInstance* in, int32_t sprite, float subimage, float x, float y) {
  const float sub = CoreSubimage(in, subimage);
  if (CSprite* s = CoreSprite(sprite)) SpriteDrawSimple(s, sub, x, y);
}

void GR_Draw_SpriteExt(CInstance* in, int32_t sprite, float subimage, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, float alpha) {
  const float sub = CoreSubimage(in, subimage);
  CSprite* s = CoreSprite(sprite);
  if (!s) return;
  DrawInstanceScope scope(in);
  SpriteDraw(s, sub, x, y, xscale, yscale, angle, colour & 0xFFFFFF, alpha);
}

void GR_Draw_SpritePart(CInstance* in, int32_t sprite, int32_t subimage, float left, float top, float width,
                        float height, float x, float y) {
  const int32_t sub = FrameInt(CoreSubimage(in, static_cast<float>(subimage)));
  if (CSprite* s = CoreSprite(sprite)) s->DrawPart(sub, left, top, width, height, x, y, 1, 1, 0xFFFFFF, DrawAlpha());
}

void SpriteBuiltins_Register() {
  SkeletonBuiltins_Register();
  Function_Add("draw_self", F_DrawSelf, 0);
  Function_Add("draw_sprite", F_DrawSprite, 4);
  Function_Add("draw_sprite_ext", F_DrawSpriteExt, 9);
  Function_Add("draw_sprite_part", F_DrawSpritePart, 8);
  Function_Add("draw_sprite_part_ext", F_DrawSpritePartExt, 12);
  Function_Add("draw_sprite_general", F_DrawSpriteGeneral, 16);
  Function_Add("draw_sprite_pos", F_DrawSpritePos, 11);
  Function_Add("draw_sprite_stretched", F_DrawSpriteStretched, 6);
  Function_Add("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8);
  Function_Add("draw_sprite_tiled", F_DrawSpriteTiled, 4);
  Function_Add("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8);
  Function_Add("sprite_get_info", F_SpriteGetInfo, 1);
  Function_Add("sprite_get_uvs", F_SpriteGetUvs, 2);
  Function_Add("sprite_get_texture", F_SpriteGetTexture, 2);
  Function_Add("texture_get_uvs", F_TextureGetUvs, 1);
  Function_Add("texture_get_width", F_TextureGetWidth, 1);
  Function_Add("texture_get_height", F_TextureGetHeight, 1);
  Function_Add("texture_preload", F_TexturePreload, 1);
  Function_Add("texture_set_priority", F_TextureSetPriority, 2);
  Function_Add("texture_global_scale", F_TextureGlobalScale, 1);
}

void SpriteBuiltins_ReplaceResourceEntries() {
  SpriteResource_ReplaceEntries();
  FontResource_ReplaceEntries();
  TextureResource_ReplaceEntries();
  EffectResource_ReplaceEntries();
  Function_ReplaceByName("sprite_get_nineslice", F_SpriteGetNineSlice);
  Function_ReplaceByName("sprite_set_nineslice", F_SpriteSetNineSlice);
  Function_ReplaceByName("sprite_nineslice_create", F_SpriteNineSliceCreate);
}
