// Scripts create, destroy, read and change sequences, tracks, keyframes, keys and animation
// curves through these built-ins.
#include "engine/anim/sequence_builtins.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/anim_curve.h"
#include "engine/anim/script_support.h"
#include "engine/anim/sequence_instance.h"
#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/ds_map.h"
#include "engine/runner/builtins/builtins_resource.h"

using seqscript::IsNumeric;
using seqscript::ObjectOrMinusOne;
using seqscript::StructOfKind;

namespace {

#define SB(fn)                                                                                           \
  void fn([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                         \
          [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// A wrong count is reported. Where the built-in goes on after the report (errors collected),
// it does so only with the arguments it needs actually there.
bool CountOk(int argc, int wanted, const char* message) {
  if (argc == wanted) return true;
  Error_Raise("%s", message);
  return false;
}
bool CountOkThenGoOn(int argc, int wanted, const char* message) {
  if (argc == wanted) return true;
  Error_Raise("%s", message);
  return argc >= wanted;
}

void SetObject(RValue& result, KXObjectBase* o) { ObjectOrMinusOne(&result, o); }

void NumberArray(RValue& result, const std::vector<double>& numbers) {
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(&result);
  result.v64 = 0;
  result.pArray = a;
  result.flags = 0;
  result.kind = RVK_ARRAY;
  if (!Array_SetLength(a, static_cast<int32_t>(numbers.size()))) return;
  for (size_t i = 0; i < numbers.size(); ++i) RValueFromReal(&a->items[i], numbers[i]);
}

CSequence* SequenceArg(const RValue* args, int n) {
  const RValue& v = args[n];
  switch (RValueKindOf(&v)) {
    case RVK_STRUCT: return static_cast<CSequence*>(StructOfKind(&v, OBJECT_KIND_SEQUENCE));
    case RVK_STRING: return SequenceManager_FindSequence(Arg_GetString(args, n));
    default: return SequenceManager_GetSequence(Arg_GetInt32(args, n));
  }
}

CSequenceBaseTrack* TrackArg(const RValue* args, int n) {
  if (RValueKindOf(&args[n]) == RVK_STRUCT)
    return static_cast<CSequenceBaseTrack*>(StructOfKind(&args[n], OBJECT_KIND_SEQUENCE_TRACK));
  return SequenceTrack_FromIndex(Arg_GetInt32(args, n));
}

CAnimCurve* CurveArg(const RValue* args, int n) {
  if (RValueKindOf(&args[n]) == RVK_STRUCT) return static_cast<CAnimCurve*>(StructOfKind(&args[n], OBJECT_KIND_ANIMCURVE));
  return AnimCurveTable_Get(Arg_GetInt32(args, n));
}

// ---- Sequences -------------------------------------------------------------------------------

SB(F_SequenceCreate) {
  RValueAssignReal(&result, -1);
  CSequence* s = SequenceManager_CreateSequence();
  if (!s) {
    Error_Raise("sequence_create() - could not create new sequence");
    return;
  }
  SetObject(result, s);
}

SB(F_SequenceDestroy) {
  RValueAssignReal(&result, -1);
  if (!CountOkThenGoOn(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
  CSequence* s = SequenceArg(args, 0);
  if (!s || !SequenceManager_ContainsSequence(s)) {
    Error_Raise("sequence_destroy() - specified sequence not valid");
    return;
  }
  if (s->fromDataFile) {
    Error_Raise("sequence_destroy() - can't delete a sequence created in the IDE");
    return;
  }
  SequenceManager_DestroySequence(s);
}

SB(F_SequenceGet) {
  RValueAssignReal(&result, -1);
  if (!CountOkThenGoOn(argc, 1, "sequence_get() - requires a sequence ID")) return;
  CSequence* s = SequenceArg(args, 0);
  if (!s) {
    Error_Raise("sequence_get() - specified sequence not valid");
    return;
  }
  SetObject(result, s);
}

SB(F_SequenceExists) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
  bool exists;
  if (RValueKindOf(&args[0]) == RVK_STRUCT) {
    KXObjectBase* o = StructOfKind(&args[0], OBJECT_KIND_SEQUENCE);
    exists = o && SequenceManager_ContainsSequence(o);
  } else {
    exists = SequenceManager_SequenceExists(Arg_GetInt32(args, 0));
  }
  RValueAssignReal(&result, exists ? 1 : 0);
}

SB(F_SequenceLength) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 2, "sequence_length() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) {
    const int32_t frames = Arg_GetInt32(args, 1);
    s->length = static_cast<float>(frames > 0 ? frames : 0);
  }
}

SB(F_SequenceFps) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 2, "sequence_fps() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) {
    const float speed = Arg_GetFloat(args, 1);
    s->playbackSpeed = speed > 0 ? speed : 0;
  }
}

SB(F_SequenceLoopMode) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 2, "sequence_loopmode() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) s->loopmode = Arg_GetInt32(args, 1);
}

SB(F_SequenceName) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 2, "sequence_name() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) s->name = Arg_GetString(args, 1);
}

SB(F_SequenceGetLength) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_get_length() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) RValueAssignReal(&result, s->length);
}

SB(F_SequenceGetFps) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_get_fps() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) RValueAssignReal(&result, s->playbackSpeed);
}

SB(F_SequenceGetLoopMode) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_get_loopmode() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) RValueAssignReal(&result, s->loopmode);
}

SB(F_SequenceGetName) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_get_name() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) {
    RValueDestroy(&result);
    RValueSetString(&result, s->name.c_str());
  }
}

std::vector<double> TrackIds(const TrackList& list) {
  std::vector<double> ids;
  for (const CSequenceBaseTrack* t = list.front; t; t = t->next) ids.push_back(t->trackIndex);
  return ids;
}

SB(F_SequenceGetTracks) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_get_tracks() - wrong number of arguments")) return;
  if (CSequence* s = SequenceArg(args, 0)) NumberArray(result, TrackIds(s->tracks));
}

SB(F_SequenceGetObjects) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_get_objects() - wrong number of arguments")) return;
  CSequence* s = SequenceArg(args, 0);
  if (!s) return;
  std::vector<double> objects;
  for (int32_t o : Sequence_GetObjects(s)) objects.push_back(o);
  NumberArray(result, objects);
}

SB(F_SequenceInstanceOverrideObject) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 3, "sequence_instance_override_object() - wrong number of arguments")) return;
  auto* si = static_cast<CSequenceInstance*>(StructOfKind(&args[0], OBJECT_KIND_SEQUENCE_INSTANCE));
  CSequence* s = si ? SequenceManager_GetSequence(si->sequenceIndex) : nullptr;
  if (!s) {
    Error_Raise("sequence_instance_override_object() - specified sequence instance is not valid");
    return;
  }
  const int32_t object = Arg_GetInt32(args, 1);
  const int32_t replacement = Arg_GetInt32(args, 2);
  struct Pushed {  // popped however the creation ends
    explicit Pushed(CSequence* s) { SequenceStack_Push(s); }
    ~Pushed() { SequenceStack_Pop(); }
  } pushed(s);
  SequenceInstance_CreateInstances(si, s->tracks.front, object, replacement, -1);
}

// ---- Tracks ----------------------------------------------------------------------------------

SB(F_TrackGetName) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_track_get_name() - wrong number of arguments")) return;
  if (CSequenceBaseTrack* t = TrackArg(args, 0)) {
    RValueDestroy(&result);
    RValueSetString(&result, t->name.c_str());
  }
}

SB(F_TrackGetType) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_track_get_type() - wrong number of arguments")) return;
  if (CSequenceBaseTrack* t = TrackArg(args, 0)) RValueAssignReal(&result, t->type);
}

SB(F_TrackGetNumKeyframes) {
  RValueAssignReal(&result, 0);
  if (!CountOk(argc, 1, "sequence_track_get_numkeyframes() - wrong number of arguments")) return;
  CSequenceBaseTrack* t = TrackArg(args, 0);
  if (IKeyframeStore* store = t ? SequenceTrack_GetKeyframeStore(t) : nullptr)
    RValueAssignReal(&result, store->GetKeyframeCount());
}

SB(F_TrackGetTracks) {
  RValueAssignReal(&result, 0);
  if (!CountOk(argc, 1, "sequence_track_get_tracks() - wrong number of arguments")) return;
  if (CSequenceBaseTrack* t = TrackArg(args, 0)) NumberArray(result, TrackIds(t->children));
}

SB(F_TrackGetAnimCurves) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "sequence_track_get_animcurves() - wrong number of arguments")) return;
  CSequenceBaseTrack* t = TrackArg(args, 0);
  if (!t) return;
  std::vector<double> ids;
  for (const CAnimCurve* c : t->ownedCurves) ids.push_back(c ? c->index : -1);
  NumberArray(result, ids);
}

// The id of a real key's curve: among the track's own curves when embedded, else the table's.
double CurveIndexOf(const CSequenceBaseTrack* track, const CRealTrackKey* key) {
  if (key->embedded) {
    if (key->embeddedCurve) return key->embeddedCurve->index;
    const CAnimCurve* own = SequenceTrack_FindOwnedCurve(track, key->curveIndex);
    return own ? own->index : -1;
  }
  return AnimCurveTable_Exists(key->curveIndex) ? key->curveIndex : -1;
}

SB(F_TrackGetKeyframe) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 2, "sequence_track_get_keyframe() - wrong number of arguments")) return;
  const int32_t index = Arg_GetInt32(args, 1);
  CSequenceBaseTrack* t = TrackArg(args, 0);
  IKeyframeStore* store = t ? SequenceTrack_GetKeyframeStore(t) : nullptr;
  if (index < 0 || !store || index >= store->GetKeyframeCount()) return;
  const KeyframeBase* k = store->KeyframeAt(index);
  if (!k) return;
  const std::vector<CTrackKeyBase*> keys = k->Keys();
  CTrackKeyBase* key = keys.empty() ? nullptr : keys.front();
  std::vector<DsMapPair> pairs = {{"key", k->frame, nullptr},
                                  {"length", k->length, nullptr},
                                  {"stretch", k->stretch ? 1.0 : 0.0, nullptr},
                                  {"disabled", k->disabled ? 1.0 : 0.0, nullptr}};
  // The store may be a linked track's: each key is read only as the class it is.
  switch (t->type) {
    case TRACK_GRAPHIC:
      if (auto* g = dynamic_cast<CGraphicTrackKey*>(key)) pairs.push_back({"sprite_index", double(g->spriteIndex), nullptr});
      break;
    case TRACK_AUDIO:
      if (auto* a = dynamic_cast<CAudioTrackKey*>(key)) {
        pairs.push_back({"sound_index", double(a->soundIndex), nullptr});
        pairs.push_back({"emitter_index", double(a->emitterIndex), nullptr});
        pairs.push_back({"mode", double(a->playbackMode), nullptr});
      }
      break;
    case TRACK_REAL:
      if (auto* r = dynamic_cast<CRealTrackKey*>(key)) {
        pairs.push_back({"value", r->value, nullptr});
        pairs.push_back({"curve_index", CurveIndexOf(t, r), nullptr});
      }
      break;
    case TRACK_COLOUR:
      if (auto* c = dynamic_cast<CColorTrackKey*>(key))
        pairs.push_back({"value", double(static_cast<uint32_t>(c->colour)), nullptr});
      break;
    case TRACK_BOOL:
      if (auto* b = dynamic_cast<CBoolTrackKey*>(key)) pairs.push_back({"value", b->value ? 1.0 : 0.0, nullptr});
      break;
    case TRACK_STRING:
      if (auto* s = dynamic_cast<CStringTrackKey*>(key)) pairs.push_back({"value", 0, s->value.c_str()});
      break;
    case TRACK_SEQUENCE:
      if (auto* s = dynamic_cast<CSequenceTrackKey*>(key))
        pairs.push_back({"sequence_index", double(s->sequenceIndex), nullptr});
      break;
    case TRACK_INSTANCE:
      if (auto* i = dynamic_cast<CInstanceTrackKey*>(key)) pairs.push_back({"object_index", double(i->objectIndex), nullptr});
      break;
    case TRACK_TEXT:
      if (auto* x = dynamic_cast<CTextTrackKey*>(key)) {
        pairs.push_back({"text", 0, x->text.c_str()});
        pairs.push_back({"wrap", x->wrap ? 1.0 : 0.0, nullptr});
        pairs.push_back({"alignmentV", double((x->alignment >> 8) & 0xFF), nullptr});
        pairs.push_back({"alignmentH", double(x->alignment & 0xFF), nullptr});
        pairs.push_back({"font_index", double(x->fontIndex), nullptr});
      }
      break;
    case TRACK_PARTICLE:
      if (auto* p = dynamic_cast<CParticleTrackKey*>(key))
        pairs.push_back({"particle_index", double(p->particleSystemIndex), nullptr});
      break;
    default: return;  // no map for the other kinds
  }
  RValueAssignReal(&result, DsMap_CreateFromPairList(pairs.data(), static_cast<int32_t>(pairs.size())));
}

SB(F_TrackNew) {
  RValueAssignReal(&result, -1);
  if (!CountOkThenGoOn(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
  CSequenceBaseTrack* t = SequenceTrack_Create(Arg_GetInt32(args, 0));
  if (!t) {
    Error_Raise("Unsupported track type");
    return;
  }
  SetObject(result, t);
}

template <class T>
KXObjectBase* NewKeyframeOrKey(bool keyframe) {
  if (keyframe) return new Keyframe<T>();
  return new T();
}

KXObjectBase* NewForType(int32_t type, bool keyframe) {
  switch (type) {
    case TRACK_GRAPHIC: return NewKeyframeOrKey<CGraphicTrackKey>(keyframe);
    case TRACK_AUDIO: return NewKeyframeOrKey<CAudioTrackKey>(keyframe);
    case TRACK_REAL: return NewKeyframeOrKey<CRealTrackKey>(keyframe);
    case TRACK_COLOUR: return NewKeyframeOrKey<CColorTrackKey>(keyframe);
    case TRACK_BOOL: return NewKeyframeOrKey<CBoolTrackKey>(keyframe);
    case TRACK_STRING: return NewKeyframeOrKey<CStringTrackKey>(keyframe);
    case TRACK_SEQUENCE: return NewKeyframeOrKey<CSequenceTrackKey>(keyframe);
    case TRACK_SPRITE_FRAMES: return NewKeyframeOrKey<CSpriteFramesTrackKey>(keyframe);
    case TRACK_INSTANCE: return NewKeyframeOrKey<CInstanceTrackKey>(keyframe);
    case 15: return NewKeyframeOrKey<CMessageEventKey>(keyframe);
    case 16: return NewKeyframeOrKey<CMomentEventKey>(keyframe);
    case TRACK_TEXT: return NewKeyframeOrKey<CTextTrackKey>(keyframe);
    case TRACK_PARTICLE: return NewKeyframeOrKey<CParticleTrackKey>(keyframe);
    default: return nullptr;
  }
}

SB(F_KeyframeNew) {
  RValueAssignReal(&result, -1);
  if (!CountOkThenGoOn(argc, 1, "sequencekeyframe_new() - requires a type parameter")) return;
  KXObjectBase* k = NewForType(Arg_GetInt32(args, 0), true);
  if (!k) {
    Error_Raise("Unsupported keyframe type");
    return;
  }
  SetObject(result, k);
}

SB(F_KeyframeDataNew) {
  RValueAssignReal(&result, -1);
  if (!CountOkThenGoOn(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) return;
  KXObjectBase* k = NewForType(Arg_GetInt32(args, 0), false);
  if (!k) {
    Error_Raise("Unsupported keyframe type");
    return;
  }
  SetObject(result, k);
}

// ---- Curves ----------------------------------------------------------------------------------

SB(F_CurveCreate) {
  RValueAssignReal(&result, -1);
  CAnimCurve* c = AnimCurveTable_Create();
  if (!c) {
    Error_Raise("animcurve_create() - could not create new curve");
    return;
  }
  SetObject(result, c);
}

SB(F_CurveDestroy) {
  RValueAssignReal(&result, -1);
  if (!CountOkThenGoOn(argc, 1, "animcurve_destroy() - requires a curve ID or object")) return;
  CAnimCurve* c = CurveArg(args, 0);
  if (!c || !AnimCurveTable_Contains(c)) {
    Error_Raise("animcurve_destroy() - specified curve not valid");
    return;
  }
  if (c->fromDataFile) {
    Error_Raise("animcurve_destroy() - can't delete a curve created in the IDE");
    return;
  }
  AnimCurveTable_Destroy(c);
}

SB(F_CurveExists) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "animcurve_exists() - requires an animcurve ID or struct")) return;
  bool exists;
  if (RValueKindOf(&args[0]) == RVK_STRUCT) {
    KXObjectBase* o = StructOfKind(&args[0], OBJECT_KIND_ANIMCURVE);
    exists = o && AnimCurveTable_Contains(o);
  } else {
    exists = AnimCurveTable_Exists(Arg_GetInt32(args, 0));
  }
  RValueAssignReal(&result, exists ? 1 : 0);
}

SB(F_CurveGet) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 1, "animcurve_get() - requires a curve ID")) return;
  CAnimCurve* c = CurveArg(args, 0);
  if (!c) {
    Error_Raise("animcurve_get() - specified curve not valid");
    return;
  }
  SetObject(result, c);
}

SB(F_CurveGetChannel) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 2, "animcurve_get_channel() - wrong number of arguments")) return;
  CAnimCurve* c = nullptr;
  if (RValueKindOf(&args[0]) == RVK_STRUCT) {
    c = static_cast<CAnimCurve*>(StructOfKind(&args[0], OBJECT_KIND_ANIMCURVE));
    if (!c) {
      Error_Raise("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
      return;
    }
  } else {
    c = AnimCurveTable_Get(Arg_GetInt32(args, 0));
    if (!c) return;
  }
  if (RValueKindOf(&args[1]) == RVK_STRING) {
    const char* name = Arg_GetString(args, 1);
    for (CAnimCurveChannel* ch : c->channels) {
      if (ch && ch->name == name) {
        SetObject(result, ch);
        return;
      }
    }
    return;
  }
  const int32_t at = Arg_GetInt32(args, 1);
  if (at < 0 || static_cast<size_t>(at) >= c->channels.size()) {
    Error_Raise("animcurve_get_channel() - specified channel index out of range");
    return;
  }
  CAnimCurveChannel* ch = c->channels[static_cast<size_t>(at)];
  if (!ch) {
    Error_Raise("animcurve_get_channel() - specified channel is invalid");
    return;
  }
  SetObject(result, ch);
}

SB(F_CurveGetChannelIndex) {
  RValueAssignReal(&result, -1);
  if (!CountOk(argc, 2, "animcurve_get_channel_index() - wrong number of arguments")) return;
  CAnimCurve* c = CurveArg(args, 0);
  if (!c) {
    Error_Raise("animcurve_get_channel_index() - specified curve not valid");
    return;
  }
  if (RValueKindOf(&args[1]) != RVK_STRING) {
    Error_Raise("animcurve_get_channel_index() - second parameter must be channel name");
    return;
  }
  const char* name = Arg_GetString(args, 1);
  for (size_t i = 0; i < c->channels.size(); ++i) {
    if (c->channels[i] && c->channels[i]->name == name) {
      RValueAssignReal(&result, static_cast<double>(i));
      return;
    }
  }
}

SB(F_CurveChannelNew) { SetObject(result, new CAnimCurveChannel()); }
SB(F_CurvePointNew) { SetObject(result, new CCurvePoint()); }

SB(F_CurveChannelEvaluate) {
  RValueAssignReal(&result, 0);
  if (!CountOk(argc, 2, "animcurvechannel_evaluate() - wrong number of arguments")) return;
  auto* ch = static_cast<CAnimCurveChannel*>(StructOfKind(&args[0], OBJECT_KIND_ANIMCURVE_CHANNEL));
  if (!ch) {
    Error_Raise("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
    return;
  }
  RValueAssignReal(&result, AnimCurveChannel_Evaluate(ch, Arg_GetFloat(args, 1)));
}

struct Named {
  const char* name;
  TSLBuiltinFn fn;
};

const Named kBuiltins[] = {
    {"sequence_length", F_SequenceLength},
    {"sequence_fps", F_SequenceFps},
    {"sequence_loopmode", F_SequenceLoopMode},
    {"sequence_name", F_SequenceName},
    {"sequence_get_length", F_SequenceGetLength},
    {"sequence_get_fps", F_SequenceGetFps},
    {"sequence_get_loopmode", F_SequenceGetLoopMode},
    {"sequence_get_name", F_SequenceGetName},
    {"sequence_get_tracks", F_SequenceGetTracks},
    {"sequence_track_get_name", F_TrackGetName},
    {"sequence_track_get_type", F_TrackGetType},
    {"sequence_track_get_animcurves", F_TrackGetAnimCurves},
    {"sequence_track_get_numkeyframes", F_TrackGetNumKeyframes},
    {"sequence_track_get_keyframe", F_TrackGetKeyframe},
    {"sequence_track_get_tracks", F_TrackGetTracks},
    {"animcurve_get", F_CurveGet},
    {"animcurve_get_channel", F_CurveGetChannel},
    {"animcurve_get_channel_index", F_CurveGetChannelIndex},
    {"animcurve_channel_evaluate", F_CurveChannelEvaluate},
    {"sequence_create", F_SequenceCreate},
    {"sequence_destroy", F_SequenceDestroy},
    {"sequence_get", F_SequenceGet},
    {"sequence_exists", F_SequenceExists},
    {"animcurve_create", F_CurveCreate},
    {"animcurve_destroy", F_CurveDestroy},
    {"animcurve_exists", F_CurveExists},
    {"animcurve_channel_new", F_CurveChannelNew},
    {"animcurve_point_new", F_CurvePointNew},
    {"sequence_keyframe_new", F_KeyframeNew},
    {"sequence_keyframedata_new", F_KeyframeDataNew},
    {"sequence_track_new", F_TrackNew},
    {"sequence_get_objects", F_SequenceGetObjects},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject},
};

}  // namespace

TSLBuiltinFn SequenceBuiltins_Find(const char* name) {
  for (const Named& b : kBuiltins)
    if (std::strcmp(b.name, name) == 0) return b.fn;
  return nullptr;
}

int32_t SequenceBuiltins_Count() { return static_cast<int32_t>(sizeof kBuiltins / sizeof kBuiltins[0]); }

void SequenceBuiltins_ReplaceResourceEntries() {
  for (const Named& b : kBuiltins)
    if (Function_FindBuiltIn(b.name) >= 0) Function_ReplaceByName(b.name, b.fn);
}

void SequenceBuiltins_Install() {
  g_AssetNameSeams[ASSET_SEQUENCE] = AssetNameSeam{SequenceManager_FindSequenceIndex, SequenceManager_GetSequenceName};
  g_AssetNameSeams[ASSET_ANIMCURVE] = AssetNameSeam{AnimCurveTable_FindIndex, AnimCurveTable_GetName};
  g_ResourceSequenceFunctions = SequenceBuiltins_ReplaceResourceEntries;
}

void SequenceBuiltins_Uninstall() {
  if (g_AssetNameSeams[ASSET_SEQUENCE].find == SequenceManager_FindSequenceIndex)
    g_AssetNameSeams[ASSET_SEQUENCE] = AssetNameSeam{};
  if (g_AssetNameSeams[ASSET_ANIMCURVE].find == AnimCurveTable_FindIndex) g_AssetNameSeams[ASSET_ANIMCURVE] = AssetNameSeam{};
  if (g_ResourceSequenceFunctions == SequenceBuiltins_ReplaceResourceEntries) g_ResourceSequenceFunctions = nullptr;
}
