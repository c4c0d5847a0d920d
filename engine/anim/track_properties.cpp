// Accessors of tracks, keyframes, keyframe stores and keys.
#include "engine/anim/track_properties.h"

#include <algorithm>
#include <cstring>

#include "engine/anim/script_support.h"
#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/double_convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/platform/console.h"

using namespace seqscript;

namespace {

template <size_t N>
constexpr int Count(const KXAccessorEntry (&)[N]) {
  return static_cast<int>(N);
}

std::vector<KXObjectBase*> TracksOf(const TrackList& list) {
  std::vector<KXObjectBase*> out;
  for (CSequenceBaseTrack* t = list.front; t; t = t->next) out.push_back(t);
  return out;
}

void ListGet(RValue* result, const std::vector<KXObjectBase*>& objects, int64_t index) {
  if (Whole(index)) {
    ObjectArray(result, objects);
    return;
  }
  if (IndexInside(index, static_cast<int32_t>(objects.size())))
    ObjectOrMinusOne(result, objects[static_cast<size_t>(index)]);
}

}  // namespace

// ---- Lists shared with sequences -----------------------------------------------------------

void KeyframeList_Get(RValue* result, IKeyframeStore* store, int64_t index) {
  if (!store) {
    RValueAssignReal(result, -1);
    return;
  }
  std::vector<KXObjectBase*> keyframes;
  for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) keyframes.push_back(store->KeyframeAt(i));
  ListGet(result, keyframes, index);
}

void KeyframeList_Set(IKeyframeStore* store, const RValue* value, int64_t index, const char* corrupted) {
  if (!Whole(index)) {
    Error_Raise("Can't currently set an individual element of the keyframes property");
    return;
  }
  if (!store) {
    Error_Raise("%s", corrupted);
    return;
  }
  static const char kInvalid[] = "Invalid value found in keyframe array passed to keyframes property";
  std::vector<KXObjectBase*> objects;
  if (!TakeObjects(value, index, OBJECT_KIND_KEYFRAME, "", kInvalid, kInvalid, &objects)) return;
  std::vector<KeyframeBase*> keyframes;
  for (KXObjectBase* o : objects) {
    auto* k = static_cast<KeyframeBase*>(o);
    // A keyframe of another key class would be read as this store's class.
    if (!store->AcceptsKeyframe(k)) {
      Error_Raise(kInvalid);
      return;
    }
    keyframes.push_back(k);
  }
  store->ReplaceKeyframes(keyframes);
}

void TrackList_Get(RValue* result, const TrackList& list, int64_t index) { ListGet(result, TracksOf(list), index); }

void TrackList_Set(KXObjectBase* owner, TrackList* list, CSequenceBaseTrack* parent, const RValue* value,
                   int64_t index) {
  std::vector<KXObjectBase*> objects;
  if (!TakeObjects(value, index, OBJECT_KIND_SEQUENCE_TRACK,
                   "Can't currently set an individual element of the tracks property",
                   "Invalid array passed to tracks property", "Entry %d in array passed to tracks property is not a track",
                   &objects))
    return;
  std::vector<CSequenceBaseTrack*> tracks;
  for (size_t i = 0; i < objects.size(); ++i) {
    auto* t = static_cast<CSequenceBaseTrack*>(objects[i]);
    const int32_t entry = static_cast<int32_t>(i);
    if (std::find(tracks.begin(), tracks.end(), t) != tracks.end()) {
      Error_Raise("Entry %d in array passed to tracks property appears more than once", entry);
      return;
    }
    for (const CSequenceBaseTrack* p = parent; p; p = p->parent) {
      if (p == t) {
        Error_Raise("Entry %d in array passed to tracks property is the track itself or one that holds it", entry);
        return;
      }
    }
    if (t->inList && !list->Contains(t)) {
      Error_Raise("Entry %d in array passed to tracks property already stands in another track list", entry);
      return;
    }
    tracks.push_back(t);
  }
  for (CSequenceBaseTrack* t = list->front; t; t = t->next)
    if (parent && t->parent == parent) t->parent = nullptr;
  list->Clear();
  if (parent) {
    // Pushed from the back, so the first element ends at the front.
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) parent->AddChild(*it);
  } else {
    for (CSequenceBaseTrack* t : tracks) {
      list->PushFront(t);
      t->parent = nullptr;
      GC_WriteBarrier(owner, t);
    }
  }
}

namespace {

// ---- Tracks ----------------------------------------------------------------------------------

KXObjectBase* g_TrackPrototype = nullptr;
KXObjectBase* g_RealTrackPrototype = nullptr;
KXObjectBase* g_ColourTrackPrototype = nullptr;
KXObjectBase* g_ClipMaskPrototype = nullptr;

CSequenceBaseTrack* Track(KXObjectBase* o) { return static_cast<CSequenceBaseTrack*>(o); }

SEQ_GETTER(GetType) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, Track(self)->type);
  return result;
}

SEQ_GETTER(GetName) {
  if (NotIndexed(GetterIndex(argc, args))) RValueSetString(result, Track(self)->name.c_str());
  return result;
}
SEQ_SETTER(SetName) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Track(self)->name = TextOf(args[0]);
  SequenceTrack_SetSubTypeFromName(Track(self));
  return result;
}

SEQ_GETTER(GetSubType) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, Track(self)->subType);
  return result;
}

SEQ_GETTER(GetTraits) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, Track(self)->traits);
  return result;
}
SEQ_SETTER(SetTraits) {
  if (NotIndexed(SetterIndex(args))) Track(self)->traits = ToInt32(args[0]);
  return result;
}

SEQ_GETTER(GetSubTracks) {
  TrackList_Get(result, Track(self)->children, GetterIndex(argc, args));
  return result;
}
SEQ_SETTER(SetSubTracks) {
  TrackList_Set(self, &Track(self)->children, Track(self), args[0], SetterIndex(args));
  return result;
}

// A tag switched on or off; nothing when it already is as asked.
void SetTag(CSequenceBaseTrack* t, int32_t kind, bool present) {
  if ((t->FindTag(kind) != nullptr) == present) return;
  if (present) t->AddTag(std::make_unique<TrackTag>(kind));
  else t->tags->erase(kind);
  t->MarkChanged();
}

SEQ_GETTER(GetVisible) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, SequenceTrack_IsVisible(Track(self)));
  return result;
}
SEQ_SETTER(SetVisible) {
  if (NotIndexed(SetterIndex(args))) SetTag(Track(self), TAG_INVISIBLE, !ToBool(args[0]));
  return result;
}
SEQ_GETTER(GetEnabled) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, SequenceTrack_IsEnabled(Track(self)));
  return result;
}
SEQ_SETTER(SetEnabled) {
  if (NotIndexed(SetterIndex(args))) SetTag(Track(self), TAG_DISABLE, !ToBool(args[0]));
  return result;
}

SEQ_GETTER(GetLinked) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, SequenceTrack_GetLinkedTrack(Track(self)) != nullptr);
  return result;
}
SEQ_GETTER(GetLinkedTrack) {
  if (NotIndexed(GetterIndex(argc, args))) ObjectOrMinusOne(result, SequenceTrack_GetLinkedTrack(Track(self)));
  return result;
}

SEQ_GETTER(GetTrackKeyframes) {
  KeyframeList_Get(result, SequenceTrack_GetKeyframeStore(Track(self)), GetterIndex(argc, args));
  return result;
}
SEQ_SETTER(SetTrackKeyframes) {
  KeyframeList_Set(SequenceTrack_GetKeyframeStore(Track(self)), args[0], SetterIndex(args), "Track data is corrupted");
  return result;
}

// A clip mask's part: a track of the wanted type that does not hold the clip mask itself.
void SetClipPart(CSequenceClipMaskTrack* clip, CSequenceBaseTrack** part, int32_t type, const RValue* v,
                 int64_t index, const char* invalid) {
  if (!NotIndexed(index)) return;
  auto* t = static_cast<CSequenceBaseTrack*>(StructOfKind(v, OBJECT_KIND_SEQUENCE_TRACK));
  bool ok = t && t->type == type;
  for (const CSequenceBaseTrack* p = clip; ok && p; p = p->parent) ok = p != t;  // walks would come back
  if (!ok) {
    Error_Raise("%s", invalid);
    return;
  }
  *part = t;
  GC_WriteBarrier(clip, t);
}

CSequenceClipMaskTrack* Clip(KXObjectBase* o) { return static_cast<CSequenceClipMaskTrack*>(o); }

SEQ_GETTER(GetMask) {
  if (NotIndexed(GetterIndex(argc, args))) ObjectOrMinusOne(result, Clip(self)->mask);
  return result;
}
SEQ_SETTER(SetMask) {
  SetClipPart(Clip(self), &Clip(self)->mask, TRACK_CLIPMASK_MASK, args[0], SetterIndex(args),
              "Attempting to set mask track to an invalid value");
  return result;
}
SEQ_GETTER(GetSubject) {
  if (NotIndexed(GetterIndex(argc, args))) ObjectOrMinusOne(result, Clip(self)->subject);
  return result;
}
SEQ_SETTER(SetSubject) {
  SetClipPart(Clip(self), &Clip(self)->subject, TRACK_CLIPMASK_SUBJECT, args[0], SetterIndex(args),
              "Attempting to set subject track to an invalid value");
  return result;
}

SEQ_GETTER(GetInterpolation) {
  if (NotIndexed(GetterIndex(argc, args)))
    RValueAssignInt(result, static_cast<CSequenceParameterTrack*>(self)->interpolation);
  return result;
}
SEQ_SETTER(SetInterpolation) {
  int32_t v;
  if (NotIndexed(SetterIndex(args)) && ToInt32InRange(args[0], 0, 1, "interpolation", "track", &v))
    static_cast<CSequenceParameterTrack*>(self)->interpolation = v;
  return result;
}

#define TRACK_COMMON                                                                              \
  {"type", GetType, nullptr}, {"name", GetName, SetName}, {"subType", GetSubType, nullptr},       \
      {"traits", GetTraits, SetTraits}, {"tracks", GetSubTracks, SetSubTracks},                   \
      {"visible", GetVisible, SetVisible}, {"enabled", GetEnabled, SetEnabled},                   \
      {"linked", GetLinked, nullptr}, {"linkedTrack", GetLinkedTrack, nullptr},                   \
      {"keyframes", GetTrackKeyframes, SetTrackKeyframes}

const KXAccessorEntry kTrack[] = {TRACK_COMMON};
const KXAccessorEntry kParameterTrack[] = {TRACK_COMMON, {"interpolation", GetInterpolation, SetInterpolation}};
const KXAccessorEntry kClipMaskTrack[] = {TRACK_COMMON, {"mask", GetMask, SetMask}, {"subject", GetSubject, SetSubject}};

}  // namespace

namespace {

// ---- Keyframes and stores --------------------------------------------------------------------

KXObjectBase* g_KeyframePrototype = nullptr;

KeyframeBase* Frame(KXObjectBase* o) { return static_cast<KeyframeBase*>(o); }

template <float KeyframeBase::*field>
SEQ_GETTER(GetFrameFloat) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignReal(result, Frame(self)->*field);
  return result;
}
template <float KeyframeBase::*field>
SEQ_SETTER(SetFrameFloat) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Frame(self)->*field = ToFloat(args[0]);
  Frame(self)->MarkChanged();
  return result;
}
template <bool KeyframeBase::*field>
SEQ_GETTER(GetFrameBool) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, Frame(self)->*field);
  return result;
}
template <bool KeyframeBase::*field>
SEQ_SETTER(SetFrameBool) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Frame(self)->*field = ToBool(args[0]);
  Frame(self)->MarkChanged();
  return result;
}

SEQ_GETTER(GetChannels) {
  const int64_t index = GetterIndex(argc, args);
  std::vector<KXObjectBase*> keys;
  for (CTrackKeyBase* k : Frame(self)->Keys()) keys.push_back(k);
  ListGet(result, keys, index);
  return result;
}
SEQ_SETTER(SetChannels) {
  static const char kEntry[] = "Entry %d in array passed to channels property is not an keyframe channel";
  std::vector<KXObjectBase*> objects;
  if (!TakeObjects(args[0], SetterIndex(args), OBJECT_KIND_TRACK_KEY,
                   "Can't currently set an individual element of the channels property",
                   "Invalid array passed to channels property", kEntry, &objects))
    return result;
  std::vector<CTrackKeyBase*> keys;
  for (size_t i = 0; i < objects.size(); ++i) {
    auto* key = static_cast<CTrackKeyBase*>(objects[i]);
    // A key of another kind would be read as this keyframe's kind.
    if (!Frame(self)->AcceptsKey(key)) {
      Error_Raise(kEntry, static_cast<int32_t>(i));
      return result;
    }
    keys.push_back(key);
  }
  Frame(self)->ReplaceKeys(keys);
  return result;
}

const KXAccessorEntry kKeyframe[] = {
    {"frame", GetFrameFloat<&KeyframeBase::frame>, SetFrameFloat<&KeyframeBase::frame>},
    {"length", GetFrameFloat<&KeyframeBase::length>, SetFrameFloat<&KeyframeBase::length>},
    {"stretch", GetFrameBool<&KeyframeBase::stretch>, SetFrameBool<&KeyframeBase::stretch>},
    {"disabled", GetFrameBool<&KeyframeBase::disabled>, SetFrameBool<&KeyframeBase::disabled>},
    {"channels", GetChannels, SetChannels},
};

SEQ_GETTER(GetStoreKeyframes) {
  KeyframeList_Get(result, static_cast<IKeyframeStore*>(self), GetterIndex(argc, args));
  return result;
}
SEQ_SETTER(SetStoreKeyframes) {
  KeyframeList_Set(static_cast<IKeyframeStore*>(self), args[0], SetterIndex(args), "Track data is corrupted");
  return result;
}

// ---- Keys ------------------------------------------------------------------------------------

template <class K>
K* Key(KXObjectBase* o) {
  return static_cast<K*>(o);
}

template <class K, int32_t K::*field>
SEQ_GETTER(GetKeyInt) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, Key<K>(self)->*field);
  return result;
}
template <class K, int32_t K::*field>
SEQ_SETTER(SetKeyInt) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Key<K>(self)->*field = ToInt32(args[0]);
  Key<K>(self)->MarkChanged();
  return result;
}
#define KEY_INT(K, field) GetKeyInt<K, &K::field>, SetKeyInt<K, &K::field>

SEQ_GETTER(GetChannel) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, Key<CTrackKeyBase>(self)->channel);
  return result;
}
SEQ_SETTER(SetChannel) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Key<CTrackKeyBase>(self)->channel = ToInt32(args[0]);
  Key<CTrackKeyBase>(self)->MarkChanged();
  return result;
}
#define CHANNEL {"channel", GetChannel, SetChannel}

void DropCurve(CCurveKey* key) {
  key->embedded = 0;
  key->curveIndex = -1;
  key->embeddedCurve = nullptr;
}

SEQ_GETTER(GetCurve) {
  if (NotIndexed(GetterIndex(argc, args))) ObjectOrMinusOne(result, Key<CCurveKey>(self)->Curve());
  return result;
}
SEQ_SETTER(SetCurve) {
  if (!NotIndexed(SetterIndex(args))) return result;
  auto* key = Key<CCurveKey>(self);
  const RValue* v = args[0];
  if (RValueKindOf(v) == RVK_STRUCT) {
    auto* curve = static_cast<CAnimCurve*>(StructOfKind(v, OBJECT_KIND_ANIMCURVE));
    if (!curve) {
      Error_Raise("Invalid curve passed to curve property of keyframe channel");
      return result;
    }
    const int32_t at = curve->index;
    if (AnimCurveTable_Get(at) == curve) {
      DropCurve(key);
      key->curveIndex = at;
    } else {
      // Not in the table: the key keeps the curve itself.
      DropCurve(key);
      key->embedded = 1;
      key->embeddedCurve = curve;
      GC_WriteBarrier(key, curve);
    }
    key->MarkChanged();
    return result;
  }
  const int32_t at = IsNumeric(v) ? ToInt32(v) : -1;
  if (!IsNumeric(v) || !AnimCurveTable_Exists(at)) {
    Error_Raise("Invalid curve passed to curve property of keyframe channel");
    return result;
  }
  DropCurve(key);
  key->curveIndex = at;
  key->MarkChanged();
  return result;
}

SEQ_GETTER(GetRealValue) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignReal(result, Key<CRealTrackKey>(self)->value);
  return result;
}
SEQ_SETTER(SetRealValue) {
  if (!NotIndexed(SetterIndex(args))) return result;
  auto* key = Key<CRealTrackKey>(self);
  key->value = ToFloat(args[0]);
  DropCurve(key);
  key->MarkChanged();
  return result;
}

// Packed colours: red in the low byte, then green, blue, alpha; scripts see [a, r, g, b].
constexpr int kShift[4] = {24, 0, 8, 16};

SEQ_GETTER(GetColour) {
  const int64_t index = GetterIndex(argc, args);
  const auto packed = static_cast<uint32_t>(Key<CColorTrackKey>(self)->colour);
  auto part = [&](int i) { return static_cast<double>((packed >> kShift[i]) & 0xFF) / 255.0; };
  if (!Whole(index)) {
    if (IndexInside(index, 4)) RValueAssignReal(result, part(static_cast<int>(index)));
    return result;
  }
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(result);
  result->v64 = 0;
  result->pArray = a;
  result->flags = 0;
  result->kind = RVK_ARRAY;
  if (Array_SetLength(a, 4))
    for (int i = 0; i < 4; ++i) RValueFromReal(&a->items[i], part(i));
  return result;
}
SEQ_SETTER(SetColour) {
  if (!NotIndexed(SetterIndex(args))) return result;
  auto* key = Key<CColorTrackKey>(self);
  const RValue* v = args[0];
  uint32_t packed = 0;
  if (RValueKindOf(v) == RVK_ARRAY) {
    const RefDynamicArrayOfRValue* a = v->pArray;
    if (!a || a->length != 4 || !a->items) {
      Error_Raise("Invalid array passed to color property");
      return result;
    }
    for (int i = 0; i < 4; ++i) {
      const int32_t byte = Double_TruncateToInt32(RValueToReal(&a->items[i]) * 255.0) & 0xFF;
      packed |= static_cast<uint32_t>(byte) << kShift[i];
    }
  } else {
    packed = static_cast<uint32_t>(RValueToInt64(v));
  }
  key->colour = static_cast<int32_t>(packed);
  DropCurve(key);
  key->MarkChanged();
  return result;
}

SEQ_GETTER(GetBoolValue) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, Key<CBoolTrackKey>(self)->value != 0);
  return result;
}
SEQ_SETTER(SetBoolValue) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Key<CBoolTrackKey>(self)->value = ToBool(args[0]) ? 1 : 0;
  Key<CBoolTrackKey>(self)->MarkChanged();
  return result;
}

SEQ_GETTER(GetStringValue) {
  if (NotIndexed(GetterIndex(argc, args))) RValueSetString(result, Key<CStringTrackKey>(self)->value.c_str());
  return result;
}
SEQ_SETTER(SetStringValue) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Key<CStringTrackKey>(self)->value = TextOf(args[0]);
  Key<CStringTrackKey>(self)->MarkChanged();
  return result;
}

SEQ_GETTER(GetKeySequence) {
  if (NotIndexed(GetterIndex(argc, args)))
    ObjectOrMinusOne(result, SequenceManager_GetSequence(Key<CSequenceTrackKey>(self)->sequenceIndex));
  return result;
}
SEQ_SETTER(SetKeySequence) {
  if (!NotIndexed(SetterIndex(args))) return result;
  const RValue* v = args[0];
  int32_t index = -1;
  if (KXObjectBase* o = StructOfKind(v, OBJECT_KIND_SEQUENCE); o && SequenceManager_ContainsSequence(o))
    index = static_cast<CSequence*>(o)->index;
  else if (IsNumeric(v) && SequenceManager_SequenceExists(ToInt32(v)))
    index = ToInt32(v);
  if (index < 0) {
    Error_Raise("Invalid sequence passed to sequence property of keyframe channel");
    return result;
  }
  Key<CSequenceTrackKey>(self)->sequenceIndex = index;
  Key<CSequenceTrackKey>(self)->MarkChanged();
  return result;
}

SEQ_GETTER(GetEvents) {
  const int64_t index = GetterIndex(argc, args);
  const std::vector<std::string>& messages = Key<CMessageEventKey>(self)->messages;
  const auto n = static_cast<int32_t>(messages.size());
  if (!Whole(index)) {
    if (index < 0 || index >= n) {
      Error_Raise("Trying to access entry %d in an array with %d elements", static_cast<int32_t>(index), n);
      return result;
    }
    RValueDestroy(result);
    RValueSetString(result, messages[static_cast<size_t>(index)].c_str());
    return result;
  }
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(result);
  result->v64 = 0;
  result->pArray = a;
  result->flags = 0;
  result->kind = RVK_ARRAY;
  if (Array_SetLength(a, n))
    for (int32_t i = 0; i < n; ++i) RValueSetString(&a->items[i], messages[static_cast<size_t>(i)].c_str());
  return result;
}
SEQ_SETTER(SetEvents) {
  if (!Whole(SetterIndex(args))) {
    Error_Raise("Can't currently set an individual element of the events property");
    return result;
  }
  const RValue* v = args[0];
  if (RValueKindOf(v) != RVK_ARRAY || !v->pArray) return result;
  const RefDynamicArrayOfRValue* a = v->pArray;
  if (a->length > 0 && !a->items) {
    Error_Raise("Invalid array passed to events property");
    return result;
  }
  std::vector<std::string> texts;
  for (int32_t i = 0; i < a->length; ++i) {
    std::string text;
    if (!StringOf(&a->items[i], &text)) {
      Error_Raise("Entry %d in array passed to events property is not a string", i);
      return result;
    }
    texts.push_back(std::move(text));
  }
  Key<CMessageEventKey>(self)->messages = std::move(texts);
  Key<CMessageEventKey>(self)->MarkChanged();
  return result;
}

SEQ_GETTER(GetText) {
  if (NotIndexed(GetterIndex(argc, args))) RValueSetString(result, Key<CTextTrackKey>(self)->text.c_str());
  return result;
}
SEQ_SETTER(SetText) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Key<CTextTrackKey>(self)->text = TextOf(args[0]);
  Key<CTextTrackKey>(self)->MarkChanged();
  return result;
}
SEQ_GETTER(GetWrap) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, Key<CTextTrackKey>(self)->wrap);
  return result;
}
SEQ_SETTER(SetWrap) {
  if (!NotIndexed(SetterIndex(args))) return result;
  Key<CTextTrackKey>(self)->wrap = ToBool(args[0]);
  Key<CTextTrackKey>(self)->MarkChanged();
  return result;
}
// One byte of the alignment word: horizontal at shift 0, vertical at shift 8.
template <int shift>
SEQ_GETTER(GetAlignment) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, (Key<CTextTrackKey>(self)->alignment >> shift) & 0xFF);
  return result;
}
template <int shift>
SEQ_SETTER(SetAlignment) {
  if (!NotIndexed(SetterIndex(args))) return result;
  auto* key = Key<CTextTrackKey>(self);
  const auto word = static_cast<uint32_t>(key->alignment);
  const auto byte = static_cast<uint32_t>(ToInt32(args[0])) & 0xFFu;
  key->alignment = static_cast<int32_t>((word & ~(0xFFu << shift)) | (byte << shift));
  key->MarkChanged();
  return result;
}

const KXAccessorEntry kBaseKey[] = {CHANNEL};
const KXAccessorEntry kAudioKey[] = {CHANNEL,
                                     {"soundIndex", KEY_INT(CAudioTrackKey, soundIndex)},
                                     {"emitterIndex", KEY_INT(CAudioTrackKey, emitterIndex)},
                                     {"playbackMode", KEY_INT(CAudioTrackKey, playbackMode)}};
const KXAccessorEntry kBoolKey[] = {CHANNEL, {"value", GetBoolValue, SetBoolValue}};
const KXAccessorEntry kColourKey[] = {
    CHANNEL, {"color", GetColour, SetColour}, {"colour", GetColour, SetColour}, {"curve", GetCurve, SetCurve}};
const KXAccessorEntry kGraphicKey[] = {CHANNEL, {"spriteIndex", KEY_INT(CGraphicTrackKey, spriteIndex)}};
const KXAccessorEntry kInstanceKey[] = {CHANNEL, {"objectIndex", KEY_INT(CInstanceTrackKey, objectIndex)}};
const KXAccessorEntry kMessageKey[] = {CHANNEL, {"events", GetEvents, SetEvents}};
const KXAccessorEntry kParticleKey[] = {CHANNEL,
                                        {"particleSystemIndex", KEY_INT(CParticleTrackKey, particleSystemIndex)}};
const KXAccessorEntry kRealKey[] = {CHANNEL, {"value", GetRealValue, SetRealValue}, {"curve", GetCurve, SetCurve}};
const KXAccessorEntry kSequenceKey[] = {CHANNEL, {"sequence", GetKeySequence, SetKeySequence}};
const KXAccessorEntry kFramesKey[] = {CHANNEL, {"imageIndex", KEY_INT(CSpriteFramesTrackKey, imageIndex)}};
const KXAccessorEntry kStringKey[] = {CHANNEL, {"value", GetStringValue, SetStringValue}};
const KXAccessorEntry kTextKey[] = {CHANNEL,
                                    {"text", GetText, SetText},
                                    {"wrap", GetWrap, SetWrap},
                                    {"alignmentV", GetAlignment<8>, SetAlignment<8>},
                                    {"alignmentH", GetAlignment<0>, SetAlignment<0>},
                                    {"fontIndex", KEY_INT(CTextTrackKey, fontIndex)}};

struct KeyClass {
  const char* className;
  const char* prototypeName;
  const KXAccessorEntry* table;
  int count;
  KXObjectBase* prototype;
};

#define KEY_CLASS(name, table) {name, name "Prototype", table, Count(table), nullptr}
KeyClass g_KeyClasses[] = {
    KEY_CLASS("SequenceKeyframeData", kBaseKey),
    KEY_CLASS("SequenceAudioKeyframeData", kAudioKey),
    KEY_CLASS("SequenceBoolKeyframeData", kBoolKey),
    KEY_CLASS("SequenceColourKeyframeData", kColourKey),
    KEY_CLASS("SequenceGraphicKeyframeData", kGraphicKey),
    KEY_CLASS("SequenceInstanceKeyframeData", kInstanceKey),
    KEY_CLASS("SequenceMessageEventKeyframeData", kMessageKey),
    KEY_CLASS("SequenceParticleKeyframeData", kParticleKey),
    KEY_CLASS("SequenceRealKeyframeData", kRealKey),
    KEY_CLASS("SequenceSequenceKeyframeData", kSequenceKey),
    KEY_CLASS("SequenceSpriteFramesKeyframeData", kFramesKey),
    KEY_CLASS("SequenceStringKeyframeData", kStringKey),
    KEY_CLASS("SequenceTextKeyframeData", kTextKey),
};

}  // namespace

void SequenceTrack_InitScriptProperties(CSequenceBaseTrack* track) {
  switch (track->type) {
    case TRACK_REAL:
      InitPrototype(track, &g_RealTrackPrototype, "SequenceRealTrack", "SequenceRealTrackPrototype", kParameterTrack,
                    Count(kParameterTrack));
      break;
    case TRACK_COLOUR:
      InitPrototype(track, &g_ColourTrackPrototype, "SequenceColourTrack", "SequenceColourPrototype", kParameterTrack,
                    Count(kParameterTrack));
      break;
    case TRACK_CLIPMASK:
      InitPrototype(track, &g_ClipMaskPrototype, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
                    kClipMaskTrack, Count(kClipMaskTrack));
      break;
    default:
      InitPrototype(track, &g_TrackPrototype, "SequenceTrack", "SequenceTrackPrototype", kTrack, Count(kTrack));
      break;
  }
}

void Keyframe_InitScriptProperties(KeyframeBase* keyframe) {
  InitPrototype(keyframe, &g_KeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype", kKeyframe,
                Count(kKeyframe));
}

void KeyframeStore_InitScriptProperties(IKeyframeStore* store) {
  store->AddObject("keyframes", Property_Create(nullptr, GetStoreKeyframes, SetStoreKeyframes), 0);
}

void TrackKey_InitScriptProperties(CTrackKeyBase* key) {
  const char* name = key->className ? key->className : "";
  for (KeyClass& k : g_KeyClasses) {
    if (std::strcmp(k.className, name) != 0) continue;
    InitPrototype(key, &k.prototype, k.className, k.prototypeName, k.table, k.count);
    return;
  }
}
