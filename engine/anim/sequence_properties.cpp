// Accessors of "Sequence", "SequenceInstance" and "SequenceEvalNode".
#include "engine/anim/sequence_properties.h"

#include <cmath>
#include <cstring>

#include "engine/anim/script_support.h"
#include "engine/anim/track_eval.h"
#include "engine/anim/track_properties.h"
#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/platform/console.h"
#include "engine/runner/builtins/builtin_vars_runner.h"

using namespace seqscript;

namespace {

KXObjectBase* g_SequencePrototype = nullptr;
KXObjectBase* g_InstancePrototype = nullptr;
KXObjectBase* g_NodePrototype = nullptr;

CSequence* Seq(KXObjectBase* o) { return static_cast<CSequence*>(o); }
CSequenceInstance* Inst(KXObjectBase* o) { return static_cast<CSequenceInstance*>(o); }
TrackEvalNode* Node(KXObjectBase* o) { return static_cast<TrackEvalNode*>(o); }

// A whole-only number property: read through get, written through set (null: read-only).
#define NUMBER_PROPERTY(Name, Class, expr)                                   \
  SEQ_GETTER(Get##Name) {                                                    \
    if (NotIndexed(GetterIndex(argc, args))) RValueAssignReal(result, static_cast<double>(Class(self)->expr)); \
    return result;                                                           \
  }

// ---- Sequence ------------------------------------------------------------------------------

SEQ_GETTER(GetName) {
  if (NotIndexed(GetterIndex(argc, args))) RValueSetString(result, Seq(self)->name.c_str());
  return result;
}
SEQ_SETTER(SetName) {
  if (NotIndexed(SetterIndex(args))) Seq(self)->name = TextOf(args[0]);
  return result;
}

NUMBER_PROPERTY(LoopMode, Seq, loopmode)
SEQ_SETTER(SetLoopMode) {
  int32_t mode;
  if (NotIndexed(SetterIndex(args)) && ToInt32InRange(args[0], 0, 2, "loopmode", "sequence", &mode))
    Seq(self)->loopmode = mode;
  return result;
}

NUMBER_PROPERTY(PlaybackSpeed, Seq, playbackSpeed)
SEQ_SETTER(SetPlaybackSpeed) {
  if (NotIndexed(SetterIndex(args))) Seq(self)->playbackSpeed = ToFloat(args[0]);
  return result;
}

NUMBER_PROPERTY(PlaybackSpeedType, Seq, playbackSpeedType)
SEQ_SETTER(SetPlaybackSpeedType) {
  int32_t type;
  if (NotIndexed(SetterIndex(args)) && ToInt32InRange(args[0], 0, 1, "playbackSpeedType", "sequence", &type))
    Seq(self)->playbackSpeedType = type;
  return result;
}

NUMBER_PROPERTY(Length, Seq, length)
SEQ_SETTER(SetLength) {
  if (!NotIndexed(SetterIndex(args))) return result;
  const float v = ToFloat(args[0]);
  Seq(self)->length = v < 0 ? 0 : v;
  return result;
}

NUMBER_PROPERTY(XOrigin, Seq, xorigin)
SEQ_SETTER(SetXOrigin) {
  if (NotIndexed(SetterIndex(args))) Seq(self)->xorigin = ToFloat(args[0]);
  return result;
}
NUMBER_PROPERTY(YOrigin, Seq, yorigin)
SEQ_SETTER(SetYOrigin) {
  if (NotIndexed(SetterIndex(args))) Seq(self)->yorigin = ToFloat(args[0]);
  return result;
}

NUMBER_PROPERTY(Volume, Seq, volume)
SEQ_SETTER(SetVolume) {
  if (!NotIndexed(SetterIndex(args))) return result;
  const float v = ToFloat(args[0]);
  Seq(self)->volume = v > 0 ? v : 0;
  return result;
}

SEQ_GETTER(GetMessageKeyframes) {
  KeyframeList_Get(result, Seq(self)->messageEventKeyframes, GetterIndex(argc, args));
  return result;
}
SEQ_SETTER(SetMessageKeyframes) {
  KeyframeList_Set(Seq(self)->messageEventKeyframes, args[0], SetterIndex(args), "Sequence data is corrupted");
  return result;
}
SEQ_GETTER(GetMomentKeyframes) {
  KeyframeList_Get(result, Seq(self)->momentKeyframes, GetterIndex(argc, args));
  return result;
}
SEQ_SETTER(SetMomentKeyframes) {
  KeyframeList_Set(Seq(self)->momentKeyframes, args[0], SetterIndex(args), "Sequence data is corrupted");
  return result;
}

SEQ_GETTER(GetTracks) {
  TrackList_Get(result, Seq(self)->tracks, GetterIndex(argc, args));
  return result;
}
SEQ_SETTER(SetTracks) {
  TrackList_Set(Seq(self), &Seq(self)->tracks, nullptr, args[0], SetterIndex(args));
  return result;
}

const KXAccessorEntry kSequence[] = {
    {"name", GetName, SetName},
    {"loopmode", GetLoopMode, SetLoopMode},
    {"playbackSpeed", GetPlaybackSpeed, SetPlaybackSpeed},
    {"playbackSpeedType", GetPlaybackSpeedType, SetPlaybackSpeedType},
    {"length", GetLength, SetLength},
    {"xorigin", GetXOrigin, SetXOrigin},
    {"yorigin", GetYOrigin, SetYOrigin},
    {"volume", GetVolume, SetVolume},
    {"messageEventKeyframes", GetMessageKeyframes, SetMessageKeyframes},
    {"momentKeyframes", GetMomentKeyframes, SetMomentKeyframes},
    {"tracks", GetTracks, SetTracks},
};

// ---- Sequence instance -----------------------------------------------------------------------

SEQ_GETTER(GetInstanceSequence) {
  if (!NotIndexed(GetterIndex(argc, args))) return result;
  CSequenceInstance* si = Inst(self);
  if (CSequence* s = SequenceManager_GetSequence(si->sequenceIndex)) ObjectOrMinusOne(result, s);
  else RValueAssignInt(result, si->sequenceIndex);
  return result;
}
SEQ_SETTER(SetInstanceSequence) {
  if (!NotIndexed(SetterIndex(args))) return result;
  CSequenceInstance* si = Inst(self);
  const RValue* v = args[0];
  int32_t index = -1;
  if (RValueKindOf(v) == RVK_STRUCT) {
    if (!v->pObj) {
      g_DebugConsole->Output("sequence property - invalid sequence specified\n");
      return result;
    }
    if (v->pObj->objectKind != OBJECT_KIND_SEQUENCE) {
      g_DebugConsole->Output("sequence property - specified object is not a sequence\n");
      return result;
    }
    index = Seq(v->pObj)->index;
  } else {
    index = ToInt32(v);
    if (!SequenceManager_SequenceExists(index)) {
      g_DebugConsole->Output("sequence property - specified sequence does not exist\n");
      return result;
    }
  }
  si->sequenceIndex = index;
  g_DebugConsole->Output("setting sequence ID %d!!!\n", index);
  return result;
}

NUMBER_PROPERTY(HeadPosition, Inst, headPosition)
SEQ_SETTER(SetHeadPosition) {
  if (!NotIndexed(SetterIndex(args))) return result;
  CSequenceInstance* si = Inst(self);
  float p = ToFloat(args[0]);
  if (!(p > 0)) p = 0;  // NaN too
  if (CSequence* s = SequenceManager_GetSequence(si->sequenceIndex); s && p > s->length) p = s->length;
  si->headPosition = si->lastHeadPosition = p;
  return result;
}

NUMBER_PROPERTY(HeadDirection, Inst, headDirection)
SEQ_SETTER(SetHeadDirection) {
  if (!NotIndexed(SetterIndex(args))) return result;
  const double d = RValueToReal(args[0]);
  if (d > 0) Inst(self)->headDirection = 1;
  else if (d < 0) Inst(self)->headDirection = -1;
  return result;
}

NUMBER_PROPERTY(SpeedScale, Inst, speedScale)
SEQ_SETTER(SetSpeedScale) {
  if (NotIndexed(SetterIndex(args))) Inst(self)->speedScale = ToFloat(args[0]);
  return result;
}

NUMBER_PROPERTY(InstanceVolume, Inst, volume)
SEQ_SETTER(SetInstanceVolume) {
  if (!NotIndexed(SetterIndex(args))) return result;
  const float v = ToFloat(args[0]);
  Inst(self)->volume = v > 0 ? v : 0;
  return result;
}

SEQ_GETTER(GetPaused) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, Inst(self)->paused);
  return result;
}
SEQ_GETTER(GetFinished) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, Inst(self)->finished);
  return result;
}

// The nodes of a chain from its first, in order.
std::vector<KXObjectBase*> Chain(TrackEvalNode* first) {
  std::vector<KXObjectBase*> out;
  for (TrackEvalNode* n = first; n; n = n->next) out.push_back(n);
  return out;
}

void NodeList(RValue* result, TrackEvalNode* first, int64_t index) {
  const std::vector<KXObjectBase*> nodes = Chain(first);
  if (Whole(index)) {
    ObjectArray(result, nodes);
    return;
  }
  if (IndexInside(index, static_cast<int32_t>(nodes.size()))) ObjectOrMinusOne(result, nodes[static_cast<size_t>(index)]);
}

SEQ_GETTER(GetInstanceActiveTracks) {
  NodeList(result, static_cast<TrackEvalNode*>(Inst(self)->rootNode), GetterIndex(argc, args));
  return result;
}

SEQ_GETTER(GetElementId) {
  if (!NotIndexed(GetterIndex(argc, args))) return result;
  CSequenceInstance* si = Inst(self);
  int32_t id = -1;
  if (g_SequenceServices.elementOfInstance) id = g_SequenceServices.elementOfInstance(si->instanceIndex, &si->elementIdCache);
  RValueAssignInt(result, id);
  return result;
}

SEQ_GETTER(GetAsyncLoad) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, g_AsyncLoad);
  return result;
}
SEQ_GETTER(GetEventData) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignInt(result, g_EventData);
  return result;
}

const KXAccessorEntry kInstance[] = {
    {"sequence", GetInstanceSequence, SetInstanceSequence},
    {"headPosition", GetHeadPosition, SetHeadPosition},
    {"headDirection", GetHeadDirection, SetHeadDirection},
    {"speedScale", GetSpeedScale, SetSpeedScale},
    {"volume", GetInstanceVolume, SetInstanceVolume},
    {"paused", GetPaused, nullptr},
    {"finished", GetFinished, nullptr},
    {"activeTracks", GetInstanceActiveTracks, nullptr},
    {"elementID", GetElementId, nullptr},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
};

// ---- Evaluation node -------------------------------------------------------------------------

constexpr int32_t kMatrixFlags = 0xC100;  // rotation, position and scale
constexpr int32_t kMultiplyFlag = 0x400;
constexpr int32_t kAddFlag = 0x200;

void RebuildLocalMatrix(TrackEvalNode* n) {
  std::memset(n->matrix, 0, sizeof n->matrix);
  n->matrix[0] = n->matrix[5] = n->matrix[10] = n->matrix[15] = 1;
  Transform_Compose(n->matrix, n->posx, n->posy, n->scalex, n->scaley, n->rotation, n->xorigin, n->yorigin);
}

// Floats of the node: a plain write, or one that rebuilds the matrix and sets a script flag.
template <float TrackEvalNode::*field, bool matrix, uint8_t scriptFlag>
SEQ_GETTER(GetNodeFloat) {
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignReal(result, static_cast<double>(Node(self)->*field));
  return result;
}
template <float TrackEvalNode::*field, bool matrix, uint8_t scriptFlag>
SEQ_SETTER(SetNodeFloat) {
  if (!NotIndexed(SetterIndex(args))) return result;
  TrackEvalNode* n = Node(self);
  n->*field = ToFloat(args[0]);
  n->scriptFlags = static_cast<uint8_t>(n->scriptFlags | scriptFlag);
  if (matrix) RebuildLocalMatrix(n);
  return result;
}
#define NODE_FLOAT(field, matrix, flag) \
  GetNodeFloat<&TrackEvalNode::field, matrix, flag>, SetNodeFloat<&TrackEvalNode::field, matrix, flag>

SEQ_GETTER(GetMatrix) {
  const int64_t index = GetterIndex(argc, args);
  TrackEvalNode* n = Node(self);
  if (!Whole(index)) {
    if (IndexInside(index, 16)) RValueAssignReal(result, n->matrix[index]);
    return result;
  }
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(result);
  result->v64 = 0;
  result->pArray = a;
  result->flags = 0;
  result->kind = RVK_ARRAY;
  if (Array_SetLength(a, 16))
    for (int i = 0; i < 16; ++i) RValueFromReal(&a->items[i], n->matrix[i]);
  return result;
}
SEQ_SETTER(SetMatrix) {
  const int64_t index = SetterIndex(args);
  TrackEvalNode* n = Node(self);
  if (!Whole(index)) {
    if (index < 0 || index >= 16) {
      Error_Raise("Trying to access index %d from an array with 16 elements", static_cast<int32_t>(index));
      return result;
    }
    n->matrix[index] = ToFloat(args[0]);
    n->valueFlags |= kMatrixFlags;
    return result;
  }
  const RValue* v = args[0];
  const RefDynamicArrayOfRValue* a = RValueKindOf(v) == RVK_ARRAY ? v->pArray : nullptr;
  bool numbers = a && a->length == 16 && a->items;
  for (int i = 0; numbers && i < 16; ++i) numbers = RValueKindOf(&a->items[i]) == RVK_NUMBER;
  if (!numbers) {
    Error_Raise("Invalid array passed to matrix property");
    return result;
  }
  for (int i = 0; i < 16; ++i) n->matrix[i] = static_cast<float>(a->items[i].val);
  n->valueFlags |= kMatrixFlags;
  return result;
}

// Script order [alpha, red, green, blue] over the node's [red, green, blue, alpha].
constexpr int kComponent[4] = {3, 0, 1, 2};

void ColourGet(RValue* result, const float colour[4], int64_t index) {
  if (!Whole(index)) {
    if (IndexInside(index, 4)) RValueAssignReal(result, colour[kComponent[index]]);
    return;
  }
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(result);
  result->v64 = 0;
  result->pArray = a;
  result->flags = 0;
  result->kind = RVK_ARRAY;
  if (Array_SetLength(a, 4))
    for (int i = 0; i < 4; ++i) RValueFromReal(&a->items[i], colour[kComponent[i]]);
}

void ColourSet(TrackEvalNode* n, float colour[4], int32_t flag, const RValue* v, int64_t index, const char* invalid) {
  if (!Whole(index)) {
    if (index < 0 || index >= 4) {
      Error_Raise("Trying to access index %d from an array with 4 elements", static_cast<int32_t>(index));
      return;
    }
    colour[kComponent[index]] = ToFloat(v);
    return;
  }
  if (RValueKindOf(v) == RVK_ARRAY) {
    const RefDynamicArrayOfRValue* a = v->pArray;
    if (!a || a->length != 4 || !a->items) {
      Error_Raise("%s", invalid);
      return;
    }
    float parts[4];
    for (int i = 0; i < 4; ++i) parts[i] = ToFloat(&a->items[i]);
    for (int i = 0; i < 4; ++i) colour[kComponent[i]] = parts[i];
  } else {
    const auto packed = static_cast<uint32_t>(RValueToInt64(v));  // 0xAARRGGBB
    colour[3] = static_cast<float>((packed >> 24) & 0xFF) / 255.0f;
    colour[0] = static_cast<float>((packed >> 16) & 0xFF) / 255.0f;
    colour[1] = static_cast<float>((packed >> 8) & 0xFF) / 255.0f;
    colour[2] = static_cast<float>(packed & 0xFF) / 255.0f;
  }
  n->valueFlags |= flag;
}

SEQ_GETTER(GetMultiply) {
  ColourGet(result, Node(self)->colourMultiply, GetterIndex(argc, args));
  return result;
}
SEQ_SETTER(SetMultiply) {
  ColourSet(Node(self), Node(self)->colourMultiply, kMultiplyFlag, args[0], SetterIndex(args),
            "Invalid array passed to colorMultiply property");
  return result;
}
SEQ_GETTER(GetAdd) {
  ColourGet(result, Node(self)->colourAdd, GetterIndex(argc, args));
  return result;
}
SEQ_SETTER(SetAdd) {
  ColourSet(Node(self), Node(self)->colourAdd, kAddFlag, args[0], SetterIndex(args),
            "Invalid array passed to colorAdd property");
  return result;
}

int32_t TrackType(const TrackEvalNode* n) { return n->track ? n->track->type : -1; }

// A number of the node shown only for one kind of track; -1 (or `other`) otherwise.
template <int32_t Type, int32_t other>
void KindNumber(RValue* result, const TrackEvalNode* n, int64_t index, double value) {
  if (NotIndexed(index)) RValueAssignReal(result, TrackType(n) == Type ? value : other);
}

SEQ_GETTER(GetSpriteIndex) {
  KindNumber<TRACK_GRAPHIC, -1>(result, Node(self), GetterIndex(argc, args), Node(self)->spriteIndex);
  return result;
}
SEQ_GETTER(GetEmitterIndex) {
  KindNumber<TRACK_AUDIO, -1>(result, Node(self), GetterIndex(argc, args), Node(self)->emitterIndex);
  return result;
}
SEQ_GETTER(GetSoundIndex) {
  KindNumber<TRACK_AUDIO, -1>(result, Node(self), GetterIndex(argc, args), Node(self)->voiceId);
  return result;
}
SEQ_GETTER(GetInstanceId) {
  KindNumber<TRACK_INSTANCE, -4>(result, Node(self), GetterIndex(argc, args), Node(self)->instanceId);
  return result;
}
SEQ_GETTER(GetSequenceId) {
  KindNumber<TRACK_SEQUENCE, -1>(result, Node(self), GetterIndex(argc, args), Node(self)->sequenceIndex);
  return result;
}
SEQ_GETTER(GetNodeSequence) {
  if (!NotIndexed(GetterIndex(argc, args))) return result;
  TrackEvalNode* n = Node(self);
  ObjectOrMinusOne(result, TrackType(n) == TRACK_SEQUENCE ? n->sequence : nullptr);
  return result;
}

// Text-track floats: shown and written only on a text track's node.
template <float TrackEvalNode::*field, int32_t flag>
SEQ_GETTER(GetTextFloat) {
  KindNumber<TRACK_TEXT, -1>(result, Node(self), GetterIndex(argc, args), Node(self)->*field);
  return result;
}
template <float TrackEvalNode::*field, int32_t flag>
SEQ_SETTER(SetTextFloat) {
  if (!NotIndexed(SetterIndex(args))) return result;
  TrackEvalNode* n = Node(self);
  if (TrackType(n) != TRACK_TEXT) return result;
  n->*field = ToFloat(args[0]);
  n->valueFlags |= flag;
  return result;
}
#define TEXT_FLOAT(field, flag) GetTextFloat<&TrackEvalNode::field, flag>, SetTextFloat<&TrackEvalNode::field, flag>

SEQ_GETTER(GetNodeTrack) {
  if (NotIndexed(GetterIndex(argc, args))) ObjectOrMinusOne(result, Node(self)->track);
  return result;
}
SEQ_GETTER(GetNodeParent) {
  if (NotIndexed(GetterIndex(argc, args))) ObjectOrMinusOne(result, Node(self)->parent);
  return result;
}
SEQ_GETTER(GetNodeActiveTracks) {
  NodeList(result, Node(self)->firstChild, GetterIndex(argc, args));
  return result;
}

const KXAccessorEntry kNode[] = {
    {"posx", NODE_FLOAT(posx, true, 0)},
    {"posy", NODE_FLOAT(posy, true, 0)},
    {"rotation", NODE_FLOAT(rotation, true, 0)},
    {"scalex", NODE_FLOAT(scalex, true, 0)},
    {"scaley", NODE_FLOAT(scaley, true, 0)},
    {"xorigin", NODE_FLOAT(xorigin, true, 1)},
    {"yorigin", NODE_FLOAT(yorigin, true, 2)},
    {"gain", NODE_FLOAT(gain, false, 0)},
    {"pitch", NODE_FLOAT(pitch, false, 0)},
    {"falloff", NODE_FLOAT(falloff, false, 0)},
    {"imageindex", NODE_FLOAT(imageindex, false, 8)},
    {"imagespeed", NODE_FLOAT(imagespeed, false, 4)},
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetMultiply, SetMultiply},
    {"colourmultiply", GetMultiply, SetMultiply},
    {"coloradd", GetAdd, SetAdd},
    {"colouradd", GetAdd, SetAdd},
    {"spriteIndex", GetSpriteIndex, nullptr},
    {"emitterIndex", GetEmitterIndex, nullptr},
    {"soundIndex", GetSoundIndex, nullptr},
    {"instanceID", GetInstanceId, nullptr},
    {"sequenceID", GetSequenceId, nullptr},
    {"sequence", GetNodeSequence, nullptr},
    {"frameSizeX", TEXT_FLOAT(frameSizeX, 0x100000)},
    {"frameSizeY", TEXT_FLOAT(frameSizeY, 0x100000)},
    {"characterSpacing", TEXT_FLOAT(characterSpacing, 0x200000)},
    {"lineSpacing", TEXT_FLOAT(lineSpacing, 0x400000)},
    {"paragraphSpacing", TEXT_FLOAT(paragraphSpacing, 0x800000)},
    {"track", GetNodeTrack, nullptr},
    {"parent", GetNodeParent, nullptr},
    {"activeTracks", GetNodeActiveTracks, nullptr},
};

template <size_t N>
constexpr int Count(const KXAccessorEntry (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

void Sequence_InitScriptProperties(CSequence* sequence) {
  InitPrototype(sequence, &g_SequencePrototype, "Sequence", "SequencePrototype", kSequence, Count(kSequence));
}

void SequenceInstance_InitScriptProperties(CSequenceInstance* instance) {
  InitPrototype(instance, &g_InstancePrototype, "SequenceInstance", "SequenceInstancePrototype", kInstance,
                Count(kInstance));
}

void TrackEvalNode_InitScriptProperties(TrackEvalNode* node) {
  InitPrototype(node, &g_NodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype", kNode, Count(kNode));
}
