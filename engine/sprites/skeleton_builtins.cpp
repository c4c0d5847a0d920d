// The skeleton built-ins: animations and tracks, skins, slot attachments and colours, bounds,
// the lists of a skeleton sprite and skeleton drawing. Most act on the caller's skeleton state.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/array_support.h"
#include "engine/lib/ds_list.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/instance.h"
#include "engine/sprites/skeleton_sprite.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_builtins.h"
#include "engine/sprites/sprite_table.h"

namespace {

using array_support::NewResultArray;
using array_support::StoreAt;

#define SKEL_FN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase* self, KXObjectBase*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

CInstance* InstanceOf(KXObjectBase* self) {
  return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

CSkeletonInstance* StateOf(KXObjectBase* self) {
  CInstance* in = InstanceOf(self);
  return in ? in->GetSkeletonState() : nullptr;
}

float F(const RValue* a, int argc, int n) { return n < argc ? Arg_GetFloat(a, n) : 0.0f; }
int32_t I(const RValue* a, int argc, int n) { return n < argc ? Arg_GetInt32(a, n) : 0; }
const char* S(const RValue* a, int argc, int n) { return n < argc ? Arg_GetString(a, n) : nullptr; }
bool IsText(const RValue* a, int argc, int n) { return n < argc && RValueKindOf(&a[n]) == RVK_STRING; }

void Number(RValue& r, double v) { RValueFromReal(&r, v); }
void Text(RValue& r, const std::string& s) { RValueInitString(&r, s.c_str()); }

// A result array of n elements, ready to be stored into.
RefDynamicArrayOfRValue* ResultArray(RValue& r, size_t n) {
  RefDynamicArrayOfRValue* a = NewResultArray(r);
  Array_SetLength(a, static_cast<int32_t>(n));
  return a;
}

void Floats(RValue& r, const std::vector<double>& v) {
  RefDynamicArrayOfRValue* a = ResultArray(r, v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    RValue x;
    RValueFromReal(&x, v[i]);
    StoreAt(a, static_cast<int32_t>(i), &x);
  }
}

// The list argument: a missing list raises the data-structure message.
bool ListArg(const RValue* a, int argc, int n, int32_t* list) {
  *list = I(a, argc, n);
  if (!DsList_Find(*list)) {
    Error_Raise("Data structure with index does not exist.");
    return false;
  }
  return true;
}

CSprite* SkeletonSprite(int32_t index) {
  CSprite* s = Sprite_Get(index);
  return s && s->kind == SPRITE_KIND_SKELETON && s->skeleton ? s : nullptr;
}

// Animations and tracks.

SKEL_FN(F_AnimationSet) {
  Number(result, 0);
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  const bool loop = argc > 1 ? Arg_GetBool(args, 1) : true;
  if (!k->SetAnimation(S(args, argc, 0), loop, InstanceOf(self))) {
    InstanceOf(self)->imageIndex = 0;
    k->SetTrackFrame(0, 0);
  }
  Number(result, 1);
}

SKEL_FN(F_AnimationSetExt) {
  Number(result, -1);
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  const int32_t track = I(args, argc, 1);
  const bool loop = argc > 2 ? Arg_GetBool(args, 2) : true;
  if (!k->SetAnimationExt(S(args, argc, 0), track, loop, InstanceOf(self)) && track == 0) {
    InstanceOf(self)->imageIndex = 0;
    k->SetTrackFrame(0, 0);
  }
  Number(result, 1);
}

SKEL_FN(F_AnimationGet) {
  CSkeletonInstance* k = StateOf(self);
  Text(result, k ? k->GetTrackAnimationName(argc == 1 ? I(args, argc, 0) : 0) : "");
}

SKEL_FN(F_AnimationMix) {
  Number(result, -1);
  if (CSkeletonInstance* k = StateOf(self)) {
    k->SetMix(S(args, argc, 0), S(args, argc, 1), F(args, argc, 2));
    Number(result, 1);
  }
}

SKEL_FN(F_AnimationClear) {
  Number(result, 0);
  if (CSkeletonInstance* k = StateOf(self)) k->ClearTrack(I(args, argc, 0));
}

SKEL_FN(F_AnimationGetDuration) {
  CSkeletonInstance* k = StateOf(self);
  Number(result, k ? k->GetAnimationDuration(S(args, argc, 0)) : 0);
}

SKEL_FN(F_AnimationGetFrames) {
  CSkeletonInstance* k = StateOf(self);
  Number(result, k ? k->GetAnimationFrames(S(args, argc, 0)) : 0);
}

SKEL_FN(F_AnimationGetFrame) {
  CSkeletonInstance* k = StateOf(self);
  Number(result, k ? k->GetTrackFrame(I(args, argc, 0)) : -1);
}

SKEL_FN(F_AnimationSetFrame) {
  Number(result, 0);
  if (CSkeletonInstance* k = StateOf(self)) k->SetTrackFrame(I(args, argc, 0), F(args, argc, 1));
}

SKEL_FN(F_AnimationGetPosition) {
  Number(result, -1);
  CSkeletonInstance* k = StateOf(self);
  CInstance* in = InstanceOf(self);
  if (!k) return;
  const int32_t track = I(args, argc, 0);
  const auto n = static_cast<int32_t>(k->GetTrackFrameCount(Sprite_Get(in->spriteIndex), track));
  if (n == 0) return;
  const double p = std::trunc(k->GetTrackFrame(track)) / n;
  Number(result, std::clamp(p, 0.0, 1.0));
}

SKEL_FN(F_AnimationSetPosition) {
  Number(result, 0);
  CSkeletonInstance* k = StateOf(self);
  CInstance* in = InstanceOf(self);
  if (!k) return;
  const int32_t track = I(args, argc, 0);
  const auto n = static_cast<int32_t>(k->GetTrackFrameCount(Sprite_Get(in->spriteIndex), track));
  if (n == 0) return;
  double p = n > 0 && argc > 1 ? Arg_GetReal(args, 1) : 0.0;
  if (!std::isfinite(p)) p = 0;
  p -= std::trunc(p);
  if (p < 0) p += 1;
  const auto frame = std::clamp(static_cast<int32_t>(n * p), 0, n - 1);
  k->SetTrackFrame(track, static_cast<float>(frame));
}

SKEL_FN(F_AnimationIsLooping) {
  CSkeletonInstance* k = StateOf(self);
  RValueFromBool(&result, k && k->IsTrackLooping(I(args, argc, 0)));
}

SKEL_FN(F_AnimationIsFinished) {
  CSkeletonInstance* k = StateOf(self);
  RValueFromBool(&result, k && k->IsTrackFinished(I(args, argc, 0)));
}

SKEL_FN(F_AnimationGetEventFrames) {
  CSkeletonInstance* k = StateOf(self);
  std::vector<float> frames = k ? k->GetEventFrames(S(args, argc, 0), S(args, argc, 1)) : std::vector<float>{};
  if (frames.empty()) {
    Floats(result, {-1});
    return;
  }
  Floats(result, std::vector<double>(frames.begin(), frames.end()));
}

// Skins, attachments and slots.

SKEL_FN(F_SkinSet) {
  Number(result, -1);
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  KXObjectBase* o = argc > 0 && RValueKindOf(&args[0]) == RVK_STRUCT ? args[0].pObj : nullptr;
  if (o && o->objectKind == OBJECT_KIND_SKELETON_SKIN) k->SetSkin(static_cast<CSkeletonSkin*>(o));
  else k->SetSkinByName(S(args, argc, 0));
  Number(result, 1);
}

SKEL_FN(F_SkinGet) {
  CSkeletonInstance* k = StateOf(self);
  Text(result, k ? k->GetSkinName() : "");
}

// A skin struct joining the named skins; every element is checked before anything is made.
SKEL_FN(F_SkinCreate) {
  const RValue* names = argc > 1 ? &args[1] : nullptr;
  if (!names || RValueKindOf(names) != RVK_ARRAY || !names->pArray) {
    Error_Raise("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array",
                names ? RValueKindName(names) : "undefined");
    return;
  }
  std::vector<std::string> skins;
  const RefDynamicArrayOfRValue* a = names->pArray;
  for (int32_t i = 0; i < a->length; ++i) {
    const RValue* e = &a->items[i];
    if (RValueKindOf(e) != RVK_STRING) {
      Error_Raise("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                  RValueKindName(e));
      return;
    }
    skins.emplace_back(e->pRefString && e->pRefString->text ? e->pRefString->text : "");
  }
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  CSkeletonSkin* skin = k->CreateSkin(S(args, argc, 0), skins);
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.pObj = skin;
  result.kind = RVK_STRUCT;
}

SKEL_FN(F_AttachmentGet) {
  CSkeletonInstance* k = StateOf(self);
  Text(result, k ? k->GetSlotAttachmentName(S(args, argc, 0)) : "");
}

SKEL_FN(F_AttachmentSet) {
  Number(result, -1);
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  const char* slot = S(args, argc, 0);
  if (IsText(args, argc, 1)) {
    k->SetSlotAttachment(slot, S(args, argc, 1), false);
  } else if (CSprite* s = Sprite_Get(I(args, argc, 1))) {
    if (!k->FindAttachment(slot, s->name, false))
      k->CreateAttachmentFromSprite(s->name, s, 0, static_cast<float>(s->originX), static_cast<float>(s->originY), 1,
                                    1, 0, 0xFFFFFF, 1, false);
    k->SetSlotAttachment(slot, s->name, false);
  } else {
    k->SetSlotAttachment(slot, nullptr, false);
  }
  Number(result, 1);
}

SKEL_FN(F_SlotColourSet) {
  Number(result, -1);
  if (CSkeletonInstance* k = StateOf(self)) {
    k->SetSlotColour(S(args, argc, 0), static_cast<uint32_t>(I(args, argc, 1)));
    k->SetSlotAlpha(S(args, argc, 0), F(args, argc, 2));
    Number(result, 1);
  }
}

SKEL_FN(F_SlotColourGet) {
  CSkeletonInstance* k = StateOf(self);
  Number(result, k ? static_cast<double>(k->GetSlotColour(S(args, argc, 0))) : -1);
}

SKEL_FN(F_SlotAlphaGet) {
  CSkeletonInstance* k = StateOf(self);
  Number(result, k ? k->GetSlotAlpha(S(args, argc, 0)) : -1);
}

SKEL_FN(F_CollisionDrawSet) {
  Number(result, -1);
  if (CSkeletonInstance* k = StateOf(self)) {
    k->drawCollision = argc > 0 && Arg_GetBool(args, 0);
    Number(result, 1);
  }
}

void AttachmentCreate(RValue& result, KXObjectBase* self, int argc, RValue* args, bool coloured, bool replace) {
  Number(result, -1);
  CSkeletonInstance* k = StateOf(self);
  CSprite* s = Sprite_Get(I(args, argc, 1));
  const int32_t frame = I(args, argc, 2);
  if (!k || !s || frame < 0) return;
  if (s->kind != SPRITE_KIND_BITMAP) {
    g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n", s->name);
    return;
  }
  const uint32_t colour = coloured ? static_cast<uint32_t>(I(args, argc, 8)) : 0xFFFFFFu;
  const float alpha = coloured ? F(args, argc, 9) : 1.0f;
  k->CreateAttachmentFromSprite(S(args, argc, 0), s, frame, F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                                F(args, argc, 6), F(args, argc, 7), colour, alpha, replace);
  Number(result, 1);
}

SKEL_FN(F_AttachmentCreate) { AttachmentCreate(result, self, argc, args, false, false); }
SKEL_FN(F_AttachmentCreateColour) { AttachmentCreate(result, self, argc, args, true, false); }
SKEL_FN(F_AttachmentReplace) { AttachmentCreate(result, self, argc, args, false, true); }
SKEL_FN(F_AttachmentReplaceColour) { AttachmentCreate(result, self, argc, args, true, true); }

SKEL_FN(F_AttachmentDestroy) {
  CSkeletonInstance* k = StateOf(self);
  if (k && !k->DestroyAttachment(S(args, argc, 0)))
    g_DebugConsole->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                           S(args, argc, 0) ? S(args, argc, 0) : "");
}

SKEL_FN(F_AttachmentExists) {
  if (CSkeletonInstance* k = StateOf(self)) RValueFromBool(&result, k->FindAttachment(nullptr, S(args, argc, 0), true));
}

template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
void BoneOp(RValue& result, KXObjectBase* self, int argc, RValue* args) {
  Number(result, -1);
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  Number(result, (k->*Op)(S(args, argc, 0), I(args, argc, 1)) ? 1 : 0);
}

template <bool (CSkeletonInstance::*Op)(const char*, int32_t) const>
void BoneQuery(RValue& result, KXObjectBase* self, int argc, RValue* args) {
  Number(result, -1);
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  Number(result, (k->*Op)(S(args, argc, 0), I(args, argc, 1)) ? 1 : 0);
}

SKEL_FN(F_BoneDataGet) { BoneQuery<&CSkeletonInstance::GetBoneData>(result, self, argc, args); }
SKEL_FN(F_BoneStateGet) { BoneQuery<&CSkeletonInstance::GetBoneState>(result, self, argc, args); }
SKEL_FN(F_BoneDataSet) { BoneOp<&CSkeletonInstance::SetBoneData>(result, self, argc, args); }
SKEL_FN(F_BoneStateSet) { BoneOp<&CSkeletonInstance::SetBoneState>(result, self, argc, args); }

SKEL_FN(F_SlotDataInstance) {
  Number(result, -1);
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  int32_t list;
  if (!ListArg(args, argc, 0, &list)) return;
  k->ListSlotData(list);
  Number(result, 1);
}

// Bounds.

SKEL_FN(F_GetMinMax) {
  (void)argc;
  (void)args;
  float a = 0, b = 0, c = 0, d = 0;
  CSkeletonInstance* k = StateOf(self);
  if (!k || !k->GetMinMax(&a, &b, &c, &d)) a = b = c = d = 0;
  Floats(result, {a, b, c, d});
}

SKEL_FN(F_GetNumBounds) {
  (void)argc;
  (void)args;
  CSkeletonInstance* k = StateOf(self);
  Number(result, k ? k->GetBoundsCount() : 0);
}

SKEL_FN(F_GetBounds) {
  CSkeletonInstance* k = StateOf(self);
  std::string name;
  std::vector<float> points;
  const bool found = k && k->GetBounds(I(args, argc, 0), &name, &points);
  RefDynamicArrayOfRValue* a = ResultArray(result, found ? points.size() + 2 : 2);
  RValue v;
  if (!found) {
    RValueFromReal(&v, 0);
    StoreAt(a, 0, &v);
    RValueInitString(&v, "");
    StoreAt(a, 1, &v);
    RValueFree(&v);
    return;
  }
  RValueFromReal(&v, static_cast<double>(points.size() / 2));
  StoreAt(a, 0, &v);
  RValueInitString(&v, name.c_str());
  StoreAt(a, 1, &v);
  RValueFree(&v);
  for (size_t i = 0; i < points.size(); ++i) {
    RValueFromReal(&v, points[i]);
    StoreAt(a, static_cast<int32_t>(i + 2), &v);
  }
}

SKEL_FN(F_FindSlot) {
  (void)result;
  CInstance* in = InstanceOf(self);
  CSkeletonInstance* k = StateOf(self);
  if (!k) return;
  int32_t list;
  if (!ListArg(args, argc, 2, &list)) return;
  CSprite* s = SkeletonSprite(in->spriteIndex);
  if (!s) return;
  const float n = k->GetTrackFrameCount(s, 0);
  float frame = in->imageIndex;
  if (n > 0) frame = std::fmod(std::fmod(frame, n) + n, n);
  s->skeleton->FindSlotsAtPoint(s, in, nullptr, nullptr, frame, in->x, in->y, in->xscale, in->yscale, in->angle,
                                F(args, argc, 0), F(args, argc, 1), list);
}

// Lists of a skeleton sprite.

template <void (CSkeletonSprite::*List)(int32_t) const>
void SpriteList(RValue& result, int argc, RValue* args, const char* error) {
  Number(result, -1);
  CSprite* s = SkeletonSprite(I(args, argc, 0));
  if (!s) {
    Error_Raise("%s", error);
    return;
  }
  int32_t list;
  if (!ListArg(args, argc, 1, &list)) return;
  (s->skeleton->*List)(list);
}

SKEL_FN(F_AnimationList) {
  (void)self;
  SpriteList<&CSkeletonSprite::ListAnimations>(result, argc, args, "skeleton_animation_list: Sprite is not a Skeleton");
}
SKEL_FN(F_SkinList) {
  (void)self;
  SpriteList<&CSkeletonSprite::ListSkins>(result, argc, args, "skeleton_skin_list: Sprite is not a Skeleton");
}
SKEL_FN(F_BoneList) {
  (void)self;
  SpriteList<&CSkeletonSprite::ListBones>(result, argc, args, "skeleton_bone_list: Sprite is not a Skeleton");
}
SKEL_FN(F_SlotList) {
  (void)self;
  SpriteList<&CSkeletonSprite::ListSlots>(result, argc, args, "skeleton_slot_list: Sprite is not a Skeleton");
}
SKEL_FN(F_SlotData) {
  (void)self;
  SpriteList<&CSkeletonSprite::ListSlotData>(result, argc, args, "skeleton_slot_map: Sprite is not a Skeleton");
  if (RValueKindOf(&result) == RVK_NUMBER && result.val == -1 && SkeletonSprite(I(args, argc, 0)) &&
      DsList_Find(I(args, argc, 1)))
    Number(result, 1);
}

// Drawing.

SKEL_FN(F_DrawSkeleton) {
  Number(result, -1);
  CSprite* s = SkeletonSprite(I(args, argc, 0));
  if (!s) return;
  CInstance* in = InstanceOf(self);
  if (in && in->spriteIndex != s->index) in = nullptr;
  s->skeleton->DrawAnimation(s, S(args, argc, 1), S(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                             F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), F(args, argc, 8),
                             static_cast<uint32_t>(I(args, argc, 9)), F(args, argc, 10), in);
}

SKEL_FN(F_DrawSkeletonTime) {
  (void)self;
  Number(result, -1);
  CSprite* s = SkeletonSprite(I(args, argc, 0));
  if (!s) return;
  s->skeleton->DrawAtTime(s, S(args, argc, 1), S(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                          F(args, argc, 6), F(args, argc, 7), F(args, argc, 8),
                          static_cast<uint32_t>(I(args, argc, 9)), F(args, argc, 10));
}

SKEL_FN(F_DrawSkeletonCollision) {
  (void)self;
  Number(result, -1);
  CSprite* s = SkeletonSprite(I(args, argc, 0));
  if (!s) return;
  s->skeleton->DrawCollision(s, S(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                             F(args, argc, 5), F(args, argc, 6), F(args, argc, 7));
}

SKEL_FN(F_DrawSkeletonInstance) {
  (void)self;
  Number(result, -1);
  const int32_t id = I(args, argc, 0);
  CInstance* in = id >= 0 ? InstanceIdTable_Find(id) : nullptr;
  if (!in) {
    g_DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  CSkeletonInstance* k = in->GetSkeletonState();
  CSprite* s = SkeletonSprite(in->spriteIndex);
  if (!k || !s) {
    g_DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  s->skeleton->DrawInstanceCopy(s, k, S(args, argc, 1), S(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                                F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), F(args, argc, 8),
                                static_cast<uint32_t>(I(args, argc, 9)), F(args, argc, 10));
}

}  // namespace

void SkeletonBuiltins_Register() {
  Function_Add("skeleton_animation_set", F_AnimationSet, 1);
  Function_Add("skeleton_animation_set_ext", F_AnimationSetExt, 2);
  Function_Add("skeleton_animation_get", F_AnimationGet, 0);
  Function_Add("skeleton_animation_get_ext", F_AnimationGet, 1);
  Function_Add("skeleton_animation_mix", F_AnimationMix, 3);
  Function_Add("skeleton_animation_clear", F_AnimationClear, 1);
  Function_Add("skeleton_animation_get_duration", F_AnimationGetDuration, 1);
  Function_Add("skeleton_animation_get_frames", F_AnimationGetFrames, 1);
  Function_Add("skeleton_animation_get_frame", F_AnimationGetFrame, 1);
  Function_Add("skeleton_animation_set_frame", F_AnimationSetFrame, 2);
  Function_Add("skeleton_animation_get_position", F_AnimationGetPosition, 1);
  Function_Add("skeleton_animation_set_position", F_AnimationSetPosition, 2);
  Function_Add("skeleton_animation_is_looping", F_AnimationIsLooping, 1);
  Function_Add("skeleton_animation_is_finished", F_AnimationIsFinished, 1);
  Function_Add("skeleton_animation_get_event_frames", F_AnimationGetEventFrames, 2);
  Function_Add("skeleton_skin_set", F_SkinSet, 2);
  Function_Add("skeleton_skin_get", F_SkinGet, 2);
  Function_Add("skeleton_skin_create", F_SkinCreate, 2);
  Function_Add("skeleton_attachment_set", F_AttachmentSet, 2);
  Function_Add("skeleton_attachment_get", F_AttachmentGet, 2);
  Function_Add("skeleton_attachment_create", F_AttachmentCreate, 8);
  Function_Add("skeleton_attachment_create_colour", F_AttachmentCreateColour, 10);
  Function_Add("skeleton_attachment_create_color", F_AttachmentCreateColour, 10);
  Function_Add("skeleton_attachment_replace", F_AttachmentReplace, 8);
  Function_Add("skeleton_attachment_replace_colour", F_AttachmentReplaceColour, 10);
  Function_Add("skeleton_attachment_replace_color", F_AttachmentReplaceColour, 10);
  Function_Add("skeleton_attachment_destroy", F_AttachmentDestroy, 1);
  Function_Add("skeleton_attachment_exists", F_AttachmentExists, 1);
  Function_Add("skeleton_bone_data_get", F_BoneDataGet, 2);
  Function_Add("skeleton_bone_data_set", F_BoneDataSet, 2);
  Function_Add("skeleton_bone_state_get", F_BoneStateGet, 2);
  Function_Add("skeleton_bone_state_set", F_BoneStateSet, 2);
  Function_Add("skeleton_slot_data_instance", F_SlotDataInstance, 1);
  Function_Add("skeleton_slot_colour_set", F_SlotColourSet, 3);
  Function_Add("skeleton_slot_color_set", F_SlotColourSet, 3);
  Function_Add("skeleton_slot_colour_get", F_SlotColourGet, 1);
  Function_Add("skeleton_slot_color_get", F_SlotColourGet, 1);
  Function_Add("skeleton_slot_alpha_get", F_SlotAlphaGet, 1);
  Function_Add("skeleton_collision_draw_set", F_CollisionDrawSet, 1);
  Function_Add("skeleton_get_minmax", F_GetMinMax, 0);
  Function_Add("skeleton_get_num_bounds", F_GetNumBounds, 0);
  Function_Add("skeleton_get_bounds", F_GetBounds, 1);
  Function_Add("skeleton_find_slot", F_FindSlot, 3);
  Function_Add("skeleton_animation_list", F_AnimationList, 2);
  Function_Add("skeleton_skin_list", F_SkinList, 2);
  Function_Add("skeleton_bone_list", F_BoneList, 2);
  Function_Add("skeleton_slot_list", F_SlotList, 2);
  Function_Add("skeleton_slot_data", F_SlotData, 2);
  Function_Add("draw_skeleton", F_DrawSkeleton, 11);
  Function_Add("draw_skeleton_time", F_DrawSkeletonTime, 11);
  Function_Add("draw_skeleton_instance", F_DrawSkeletonInstance, 11);
  Function_Add("draw_skeleton_collision", F_DrawSkeletonCollision, 9);
}
