// Script properties of curves, channels and points: accessors on one shared prototype per class.
#include "engine/anim/curve_properties.h"

#include <cmath>

#include "engine/anim/anim_curve.h"
#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/double_convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/property.h"
#include "engine/core/ref_string.h"

namespace {

KXObjectBase* g_CurvePrototype = nullptr;
KXObjectBase* g_ChannelPrototype = nullptr;
KXObjectBase* g_PointPrototype = nullptr;

bool Whole(int64_t index) { return index == ARRAY_INDEX_WHOLE; }
int64_t GetterIndex(int argc, RValue** args) { return argc >= 1 && args[0] ? args[0]->v64 : ARRAY_INDEX_WHOLE; }
int64_t SetterIndex(RValue** args) { return args[1] ? args[1]->v64 : ARRAY_INDEX_WHOLE; }

// False (after raising) when a property that is not an array is read or written by index.
bool NotIndexed(int64_t index) {
  if (Whole(index)) return true;
  Error_Raise("trying to index a property which is not an array");
  return false;
}

void ObjectValue(RValue* r, KXObjectBase* o) {
  RValueDestroy(r);
  r->pObj = o;
  r->flags = 0;
  r->kind = RVK_STRUCT;
}

template <class T>
void ListGet(RValue* result, const std::vector<T*>& list, int64_t index) {
  const auto n = static_cast<int32_t>(list.size());
  if (!Whole(index)) {
    if (index < 0 || index >= n) {
      Error_Raise("Trying to access entry %d in an array with %d elements", static_cast<int32_t>(index), n);
      return;
    }
    ObjectValue(result, list[static_cast<size_t>(index)]);
    return;
  }
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(result);
  result->pArray = a;
  result->flags = 0;
  result->kind = RVK_ARRAY;
  if (!Array_SetLength(a, n)) return;
  for (int32_t i = 0; i < n; ++i) {
    a->items[i].pObj = list[static_cast<size_t>(i)];
    a->items[i].flags = 0;
    a->items[i].kind = RVK_STRUCT;
    GC_WriteBarrier(a, list[static_cast<size_t>(i)]);
  }
}

// The objects of an array value, every entry tested before anything is taken; false leaves
// the list as it was.
template <class T>
bool ListSet(const RValue* v, int64_t index, int32_t kind, const char* property, const char* entryMessage,
             std::vector<T*>* out) {
  if (!Whole(index)) {
    Error_Raise("Can't currently set an individual element of the %s property", property);
    return false;
  }
  if (RValueKindOf(v) != RVK_ARRAY || !v->pArray) return false;  // ignored
  const RefDynamicArrayOfRValue* a = v->pArray;
  if (a->length > 0 && !a->items) {
    Error_Raise("Invalid array passed to %s property", property);
    return false;
  }
  std::vector<T*> taken;
  for (int32_t i = 0; i < a->length; ++i) {
    const RValue& item = a->items[i];
    if (RValueKindOf(&item) != RVK_STRUCT || !item.pObj || item.pObj->objectKind != kind) {
      Error_Raise(entryMessage, i);
      return false;
    }
    taken.push_back(static_cast<T*>(item.pObj));
  }
  *out = std::move(taken);
  return true;
}

bool TextOf(const RValue* v, std::string* out) {
  if (RValueKindOf(v) != RVK_STRING || !v->pRefString || !v->pRefString->text) return false;
  *out = v->pRefString->text;
  return true;
}

RValue* CurveName(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (NotIndexed(GetterIndex(argc, args))) RValueSetString(result, static_cast<CAnimCurve*>(self)->name.c_str());
  return result;
}

RValue* SetCurveName(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  auto* c = static_cast<CAnimCurve*>(self);
  if (NotIndexed(SetterIndex(args)) && TextOf(args[0], &c->name)) {
    c->IsChangedSince(c->changeStamp);
    c->MarkChanged();
  }
  return result;
}

RValue* CurveChannels(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  ListGet(result, static_cast<CAnimCurve*>(self)->channels, GetterIndex(argc, args));
  return result;
}

RValue* SetCurveChannels(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  auto* c = static_cast<CAnimCurve*>(self);
  if (ListSet(args[0], SetterIndex(args), OBJECT_KIND_ANIMCURVE_CHANNEL, "channels",
              "Entry %d in array passed to channels property is not an animation curve channel", &c->channels)) {
    for (CAnimCurveChannel* ch : c->channels) GC_WriteBarrier(c, ch);
    c->IsChangedSince(c->changeStamp);
    c->MarkChanged();
  }
  return result;
}

RValue* ChannelName(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (NotIndexed(GetterIndex(argc, args)))
    RValueSetString(result, static_cast<CAnimCurveChannel*>(self)->name.c_str());
  return result;
}

RValue* SetChannelName(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  auto* c = static_cast<CAnimCurveChannel*>(self);
  if (NotIndexed(SetterIndex(args)) && TextOf(args[0], &c->name)) {
    if (AnimCurveChannel_NeedsRebuild(c)) AnimCurveChannel_Rebuild(c);
    c->MarkChanged();
  }
  return result;
}

RValue* ChannelType(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, static_cast<CAnimCurveChannel*>(self)->type);
  return result;
}

// A script number as int32: out-of-range and NaN values become 0 rather than undefined behaviour.
int32_t ToInt32(const RValue* v) {
  const double d = RValueToReal(v);
  return std::isfinite(d) && d >= INT32_MIN && d <= INT32_MAX ? static_cast<int32_t>(d) : 0;
}

RValue* SetChannelType(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  if (NotIndexed(SetterIndex(args))) static_cast<CAnimCurveChannel*>(self)->SetType(ToInt32(args[0]));
  return result;
}

RValue* ChannelIterations(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (NotIndexed(GetterIndex(argc, args)))
    RValueAssignInt(result, static_cast<CAnimCurveChannel*>(self)->iterations);
  return result;
}

RValue* SetChannelIterations(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  // A huge count saturates; building the samples then holds it to the cache's limit.
  if (NotIndexed(SetterIndex(args)))
    static_cast<CAnimCurveChannel*>(self)->SetIterations(Double_TruncateToInt32Saturating(RValueToReal(args[0])));
  return result;
}

RValue* ChannelPoints(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  ListGet(result, static_cast<CAnimCurveChannel*>(self)->points, GetterIndex(argc, args));
  return result;
}

RValue* SetChannelPoints(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  auto* c = static_cast<CAnimCurveChannel*>(self);
  std::vector<CCurvePoint*> points;
  if (ListSet(args[0], SetterIndex(args), OBJECT_KIND_CURVE_POINT, "points",
              "Entry %d in array passed to points property is not a point", &points))
    c->SetPoints(std::move(points));
  return result;
}

RValue* PointX(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignFloat(result, static_cast<CCurvePoint*>(self)->posx);
  return result;
}

RValue* SetPointX(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  auto* p = static_cast<CCurvePoint*>(self);
  if (NotIndexed(SetterIndex(args))) {
    p->posx = static_cast<float>(RValueToReal(args[0]));
    p->MarkChanged();
  }
  return result;
}

RValue* PointValue(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignFloat(result, static_cast<CCurvePoint*>(self)->value);
  return result;
}

RValue* SetPointValue(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  auto* p = static_cast<CCurvePoint*>(self);
  if (NotIndexed(SetterIndex(args))) {
    p->value = static_cast<float>(RValueToReal(args[0]));
    p->MarkChanged();
  }
  return result;
}

const KXAccessorEntry kCurve[] = {{"name", CurveName, SetCurveName}, {"channels", CurveChannels, SetCurveChannels}};
const KXAccessorEntry kChannel[] = {{"name", ChannelName, SetChannelName},
                                    {"type", ChannelType, SetChannelType},
                                    {"iterations", ChannelIterations, SetChannelIterations},
                                    {"points", ChannelPoints, SetChannelPoints}};
const KXAccessorEntry kPoint[] = {{"posx", PointX, SetPointX}, {"value", PointValue, SetPointValue}};

}  // namespace

void AnimCurve_InitScriptProperties(CAnimCurve* curve) {
  KXObjectBase::InitAccessorPrototype(curve, &g_CurvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurve, 2);
}

void AnimCurveChannel_InitScriptProperties(CAnimCurveChannel* channel) {
  KXObjectBase::InitAccessorPrototype(channel, &g_ChannelPrototype, "AnimationCurveChannel",
                                      "AnimationCurveChannelPrototype", kChannel, 4);
}

void CurvePoint_InitScriptProperties(CCurvePoint* point) {
  KXObjectBase::InitAccessorPrototype(point, &g_PointPrototype, "CurvePoint", "CurvePointPrototype", kPoint, 2);
}

void CurveProperties_Forget() {
  g_CurvePrototype = g_ChannelPrototype = g_PointPrototype = nullptr;
}
