// Sequence elements on room layers and their built-ins.
#include "engine/sprites/layers/layer_sequences.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/anim/anim_curve.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/emitters.h"
#include "engine/audio/manager/sound_controls.h"
#include "engine/anim/seqn_load.h"
#include "engine/anim/sequence_builtins.h"
#include "engine/anim/sequence_events.h"
#include "engine/anim/sequence_instance.h"
#include "engine/core/args.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/io/chunk_view.h"
#include "engine/lib/ds_map.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/room_seam.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/particles/particles.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"

namespace {

constexpr int32_t kChangedAngle = 0x100;
constexpr int32_t kChangedPosition = 0x4000;
constexpr int32_t kChangedScale = 0x8000;
constexpr int32_t kChangedHead = 0x4000000;

// --- Instances for elements -------------------------------------------------------------------

int32_t NewInstance(int32_t sequence, float head, float speedScale) {
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->sequenceIndex = sequence;
  if (CSequence* s = SequenceManager_GetSequence(sequence)) GC_WriteBarrier(si, s);
  si->headPosition = head;
  si->lastHeadPosition = head;
  si->speedScale = speedScale;
  return si->instanceIndex;
}

void InstanceEvent(int32_t index, int32_t event) {
  SequenceInstance_CallEventMethod(SequenceManager_GetInstance(index), event);
}

void FreeInstance(int32_t index) { SequenceManager_DestroyInstance(SequenceManager_GetInstance(index)); }

LayerRuntimeSeam s_Seam{};
const LayerRuntimeSeam* s_Previous = nullptr;

bool LoadChunks() {
  SequenceManager_ClearInstances();
  SequenceManager_ClearAll();
  const uint8_t* image = Data_Image();
  const size_t size = Data_ImageSize();
  bool ok = true;
  // Curves first: real and colour keys name them by index.
  if (const DataChunk* c = Data_FindChunk(Data_Tag("ACRV")))
    ok = ACRV_Load(image + c->offset, c->size, image, size) && ok;
  if (const DataChunk* c = Data_FindChunk(Data_Tag("SEQN")))
    ok = SEQN_Load(image + c->offset, c->size, image, size) && ok;
  return ok;
}

void UpdateRoom(CRoom* room) { SequenceManager_UpdateRoom(room); }
void RoomEvent(CRoom* room, int32_t type, int32_t subtype) { Sequence_PerformEventInRoom(room, type, subtype); }

// --- Built-ins --------------------------------------------------------------------------------

#define SEQ_FN(name)                                                                                   \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                     \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void SetObject(RValue& result, KXObjectBase* o) {
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.pObj = o;
  result.kind = RVK_STRUCT;
}

bool CountOk(const char* fn, int argc, int wanted) {
  if (argc == wanted) return true;
  Error_Raise("%s() - wrong number of arguments", fn);
  return false;
}

CLayerSequenceElement* FindElement(const RValue* args) {
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return nullptr;
  CLayerElement* e = Layer_FindElement(room, Arg_GetInt32(args, 0));
  return e && e->type == LAYER_ELEMENT_SEQUENCE ? static_cast<CLayerSequenceElement*>(e) : nullptr;
}

CSequenceInstance* FindInstance(const RValue* args, CLayerSequenceElement** element = nullptr) {
  CLayerSequenceElement* e = FindElement(args);
  if (element) *element = e;
  return e ? SequenceManager_GetInstance(e->instanceId) : nullptr;
}

// A sequence struct, a sequence name or an index: the sequence, or null.
CSequence* SequenceFromValue(const RValue* args, int n) {
  const RValue& v = args[n];
  switch (RValueKindOf(&v)) {
    case RVK_STRUCT:
      return v.pObj && v.pObj->objectKind == OBJECT_KIND_SEQUENCE && SequenceManager_ContainsSequence(v.pObj)
                 ? static_cast<CSequence*>(v.pObj)
                 : nullptr;
    case RVK_STRING: return SequenceManager_FindSequence(Arg_GetString(args, n));
    default: return SequenceManager_GetSequence(Arg_GetInt32(args, n));
  }
}

// The element built-ins share their first steps: the preset, the count, the element.
#define ELEMENT_FN(fn, name, preset, count)          \
  SEQ_FN(fn) {                                       \
    RValueAssignReal(&result, preset);               \
    if (!CountOk(name, argc, count)) return;         \
    CLayerSequenceElement* e = nullptr;              \
    CSequenceInstance* si = FindInstance(args, &e);  \
    (void)si;                                        \
    if (!e) return;                                  \
    Body_##fn(result, e, si, args);                  \
  }

#define BODY(fn) \
  void Body_##fn([[maybe_unused]] RValue& result, [[maybe_unused]] CLayerSequenceElement* e, [[maybe_unused]] CSequenceInstance* si, \
                 [[maybe_unused]] RValue* args)

BODY(SetX) { e->x = Arg_GetFloat(args, 1), e->changedFlags |= kChangedPosition; }
BODY(SetY) { e->y = Arg_GetFloat(args, 1), e->changedFlags |= kChangedPosition; }
BODY(SetXScale) { e->xScale = Arg_GetFloat(args, 1), e->changedFlags |= kChangedScale; }
BODY(SetYScale) { e->yScale = Arg_GetFloat(args, 1), e->changedFlags |= kChangedScale; }
BODY(SetAngle) { e->angle = Arg_GetFloat(args, 1), e->changedFlags |= kChangedAngle; }
BODY(GetX) { RValueAssignReal(&result, e->x); }
BODY(GetY) { RValueAssignReal(&result, e->y); }
BODY(GetXScale) { RValueAssignReal(&result, e->xScale); }
BODY(GetYScale) { RValueAssignReal(&result, e->yScale); }
BODY(GetAngle) { RValueAssignReal(&result, e->angle); }
BODY(HeadPos) {
  if (!si) return;
  CSequence* seq = SequenceManager_GetSequence(si->sequenceIndex);
  float p = Arg_GetFloat(args, 1);
  if (!(p > 0)) p = 0;
  if (seq && !(seq->length > p)) p = seq->length;
  if (p == si->headPosition && p == si->lastHeadPosition) return;
  si->headPosition = si->lastHeadPosition = p;
  e->changedFlags |= kChangedHead;
}
BODY(GetHeadPos) {
  if (si) RValueAssignReal(&result, si->headPosition);
}
BODY(HeadDir) {
  if (!si) return;
  const float d = Arg_GetFloat(args, 1);
  if (d > 0) si->headDirection = 1;
  else if (d < 0) si->headDirection = -1;
}
BODY(GetHeadDir) {
  if (si) RValueAssignReal(&result, si->headDirection);
}
BODY(SpeedScale) {
  if (si) si->speedScale = Arg_GetFloat(args, 1);
}
BODY(GetSpeedScale) {
  if (si) RValueAssignReal(&result, si->speedScale);
}
BODY(GetLength) {
  CSequence* seq = si ? SequenceManager_GetSequence(si->sequenceIndex) : nullptr;
  if (seq) RValueAssignReal(&result, seq->length);
}
BODY(GetInstance) {
  if (si) SetObject(result, si);
}
BODY(GetSequence) {
  CSequence* seq = si ? SequenceManager_GetSequence(si->sequenceIndex) : nullptr;
  if (seq) SetObject(result, seq);
}
BODY(Pause) { SequenceInstance_Pause(si); }
BODY(Play) {
  if (!si) return;
  SequenceInstance_Resume(si);
  if (!si->finished) return;
  CSequence* seq = SequenceManager_GetSequence(si->sequenceIndex);
  if (si->headDirection < 0) {
    if (seq) si->headPosition = si->lastHeadPosition = seq->length - 1;
  } else {
    si->headPosition = si->lastHeadPosition = 0;
  }
  si->finished = false;
}
BODY(IsPaused) {
  if (si) RValueAssignReal(&result, si->paused ? 1 : 0);
}
BODY(IsFinished) {
  if (si) RValueAssignReal(&result, si->finished ? 1 : 0);
}

ELEMENT_FN(SetX, "layer_sequence_x", -1, 2)
ELEMENT_FN(SetY, "layer_sequence_y", -1, 2)
ELEMENT_FN(SetXScale, "layer_sequence_xscale", -1, 2)
ELEMENT_FN(SetYScale, "layer_sequence_yscale", -1, 2)
ELEMENT_FN(SetAngle, "layer_sequence_angle", -1, 2)
ELEMENT_FN(GetX, "layer_sequence_get_x", -1, 1)
ELEMENT_FN(GetY, "layer_sequence_get_y", -1, 1)
ELEMENT_FN(GetXScale, "layer_sequence_get_xscale", -1, 1)
ELEMENT_FN(GetYScale, "layer_sequence_get_yscale", -1, 1)
ELEMENT_FN(GetAngle, "layer_sequence_get_angle", -1, 1)
ELEMENT_FN(HeadPos, "layer_sequence_headpos", -1, 2)
ELEMENT_FN(GetHeadPos, "layer_sequence_get_headpos", -1, 1)
ELEMENT_FN(HeadDir, "layer_sequence_headdir", -1, 2)
ELEMENT_FN(GetHeadDir, "layer_sequence_get_headdir", 1, 1)
ELEMENT_FN(SpeedScale, "layer_sequence_speedscale", -1, 2)
ELEMENT_FN(GetSpeedScale, "layer_sequence_get_speedscale", -1, 1)
ELEMENT_FN(GetLength, "layer_sequence_get_length", -1, 1)
ELEMENT_FN(GetInstance, "layer_sequence_get_instance", -1, 1)
ELEMENT_FN(GetSequence, "layer_sequence_get_sequence", -1, 1)
ELEMENT_FN(Pause, "layer_sequence_pause", -1, 1)
ELEMENT_FN(Play, "layer_sequence_play", -1, 1)
ELEMENT_FN(IsPaused, "layer_sequence_is_paused", -1, 1)
ELEMENT_FN(IsFinished, "layer_sequence_is_finished", -1, 1)

SEQ_FN(Create) {
  RValueAssignReal(&result, -1);
  if (!CountOk("layer_sequence_create", argc, 4)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = room ? Layer_ArgToLayer(room, &args[0]) : nullptr;
  if (!layer) {
    Error_Raise("layer_sequence_create() - could not find specified layer in current room");
    return;
  }
  CSequence* seq = SequenceFromValue(args, 3);
  if (!seq) {
    Error_Raise("layer_sequence_create() - couldn't find specified sequence\n");
    return;
  }
  CLayerSequenceElement* e = Layer_NewSequenceElement();
  if (!e) return;
  e->x = static_cast<float>(Arg_GetReal(args, 1));
  e->y = static_cast<float>(Arg_GetReal(args, 2));
  e->sequence = seq->index;
  RValueAssignReal(&result, Layer_AddElement(room, layer, e, true));
}

SEQ_FN(Destroy) {
  RValueAssignReal(&result, -1);
  if (!CountOk("layer_sequence_destroy", argc, 1)) return;
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  const int32_t id = Arg_GetInt32(args, 0);
  CLayerElement* e = Layer_FindElement(room, id);
  if (e && e->type == LAYER_ELEMENT_SEQUENCE) {
    const int32_t instance = static_cast<CLayerSequenceElement*>(e)->instanceId;
    if (SequenceManager_GetInstance(instance)) InstanceEvent(instance, 1);
  }
  Layer_DestroyElement(room, id, true, false);
}

SEQ_FN(Exists) {
  RValueAssignReal(&result, 0);
  if (!CountOk("layer_sequence_exists", argc, 2)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = room ? Layer_ArgToLayer(room, &args[0]) : nullptr;
  if (!layer) return;
  const int32_t id = Arg_GetInt32(args, 1);
  for (CLayerElement* e = layer->head; e; e = e->next)
    if (e->id == id) {
      RValueAssignReal(&result, e->type == LAYER_ELEMENT_SEQUENCE ? 1 : 0);
      return;
    }
}

SEQ_FN(InstanceExists) {
  RValueAssignBool(&result, false);
  if (!CountOk("sequence_instance_exists", argc, 1)) return;
  const int32_t instance = Arg_GetInt32(args, 0);
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  for (int32_t id : room->sequenceElementIds) {
    CLayerElement* e = Layer_FindElement(room, id);
    if (e && e->type == LAYER_ELEMENT_SEQUENCE && static_cast<CLayerSequenceElement*>(e)->instanceId == instance) {
      RValueAssignBool(&result, true);
      return;
    }
  }
}

struct Named {
  const char* name;
  TSLBuiltinFn fn;
};

const Named kBuiltins[] = {
    {"layer_sequence_create", Create},
    {"layer_sequence_destroy", Destroy},
    {"layer_sequence_exists", Exists},
    {"layer_sequence_x", SetX},
    {"layer_sequence_y", SetY},
    {"layer_sequence_angle", SetAngle},
    {"layer_sequence_xscale", SetXScale},
    {"layer_sequence_yscale", SetYScale},
    {"layer_sequence_headpos", HeadPos},
    {"layer_sequence_headdir", HeadDir},
    {"layer_sequence_pause", Pause},
    {"layer_sequence_play", Play},
    {"layer_sequence_speedscale", SpeedScale},
    {"layer_sequence_get_x", GetX},
    {"layer_sequence_get_y", GetY},
    {"layer_sequence_get_angle", GetAngle},
    {"layer_sequence_get_xscale", GetXScale},
    {"layer_sequence_get_yscale", GetYScale},
    {"layer_sequence_get_headpos", GetHeadPos},
    {"layer_sequence_get_headdir", GetHeadDir},
    {"layer_sequence_get_sequence", GetSequence},
    {"layer_sequence_get_instance", GetInstance},
    {"layer_sequence_is_paused", IsPaused},
    {"layer_sequence_is_finished", IsFinished},
    {"layer_sequence_get_speedscale", GetSpeedScale},
    {"layer_sequence_get_length", GetLength},
    {"sequence_instance_exists", InstanceExists},
};

}  // namespace

TSLBuiltinFn LayerSequence_Builtin(const char* name) {
  for (const Named& b : kBuiltins)
    if (std::strcmp(b.name, name) == 0) return b.fn;
  return nullptr;
}

namespace {

SequenceElementView ElementView(const CLayerSequenceElement* e, int32_t* changed) {
  SequenceElementView view;
  view.id = e->id;
  view.layerId = e->layer ? e->layer->id : -1;
  view.layerX = e->layer ? e->layer->xOffset : 0;
  view.layerY = e->layer ? e->layer->yOffset : 0;
  view.x = e->x;
  view.y = e->y;
  view.xScale = e->xScale;
  view.yScale = e->yScale;
  view.angle = e->angle;
  view.blend = static_cast<uint32_t>(e->blend);
  view.alpha = e->alpha;
  view.changedFlags = changed;
  return view;
}

}  // namespace

void LayerSequence_EvaluateForDraw(CLayerSequenceElement* e) {
  CSequenceInstance* si = e ? SequenceManager_GetInstance(e->instanceId) : nullptr;
  if (!si) return;
  int32_t changed = e->changedFlags;
  SequenceElementView view = ElementView(e, &changed);
  const int32_t id = e->id;
  CRoom* room = Room_Current();
  SequenceInstance_Update(si, view, true, GameSpeed_GetFPS());
  // Read again through its id: the evaluation may have run scripts that freed it.
  CLayerElement* found = room ? Layer_FindElement(room, id) : nullptr;
  if (found == e) e->changedFlags = changed;
}

void SequenceManager_UpdateRoom(CRoom* room) {
  if (!room) return;
  const double fps = GameSpeed_GetFPS();
  Sequence_PendingMessages().clear();
  Sequence_PendingMoments().clear();
  // A copy: the events of instances a sequence creates may add or destroy elements.
  const std::vector<int32_t> ids = room->sequenceElementIds;
  for (int32_t id : ids) {
    CLayerElement* found = Layer_FindElement(room, id);
    if (!found || found->type != LAYER_ELEMENT_SEQUENCE) continue;
    auto* e = static_cast<CLayerSequenceElement*>(found);
    CSequenceInstance* si = SequenceManager_GetInstance(e->instanceId);
    if (!si) continue;
    int32_t changed = e->changedFlags;
    SequenceElementView view = ElementView(e, &changed);
    SequenceInstance_Update(si, view, false, fps);
    // Read again through its id: the update may have run scripts that freed it.
    found = Layer_FindElement(room, id);
    if (found && found->type == LAYER_ELEMENT_SEQUENCE) static_cast<CLayerSequenceElement*>(found)->changedFlags = changed;
  }
  Sequence_DispatchMessageEvents(room, Sequence_PendingMessages(), "sequence event");
  Sequence_DispatchMomentEvents();
}

void Sequence_DispatchMessageEvents(CRoom* room, const std::vector<SequencePendingMessage>& pending,
                                    const char* eventType) {
  // A copy: handlers may start sequences whose updates queue more.
  const std::vector<SequencePendingMessage> entries = pending;
  for (const SequencePendingMessage& entry : entries) {
    const std::vector<std::string>* messages = Sequence_MessagesOf(entry.keyframe);
    if (!messages) continue;
    const std::vector<std::string> texts = *messages;
    for (const std::string& text : texts) {
      const DsMapPair pairs[] = {{"event_type", 0, eventType},
                                 {"element_id", static_cast<double>(entry.elementId), nullptr},
                                 {"message", 0, text.c_str()}};
      const int32_t map = DsMap_CreateFromPairList(pairs, 3);
      g_EventData = map;
      Sequence_PerformEventInRoom(room, 7, 76);
      // Who hears it is fixed before delivery: instances made by a handler do not.
      std::vector<int32_t> listeners;
      if (g_RoomSeam)
        for (KXObjectBase* o = g_RoomSeam->listFirst(ROOM_LIST_ACTIVE); o; o = g_RoomSeam->listNext(ROOM_LIST_ACTIVE, o))
          listeners.push_back(static_cast<CInstance*>(o)->id);
      for (int32_t id : listeners) {
        CInstance* in = InstanceIdTable_Find(id);
        if (!in || (in->flags & INSTANCE_GONE_MASK)) continue;
        Event_Perform(in, in, 7, 76);
      }
      if (map >= 0 && DsMap_Get(map)) DsMap_DestroyIndex(map);
      g_EventData = -1;
    }
  }
}

void Sequence_PerformEventInRoom(CRoom* room, int32_t type, int32_t subtype) {
  const char* member = Sequence_RoomEventMember(type, subtype);
  if (!room || !member) return;
  const std::vector<int32_t> ids = room->sequenceElementIds;  // the methods may change the list
  for (int32_t id : ids) {
    CLayerElement* e = Layer_FindElement(room, id);
    if (!e || e->type != LAYER_ELEMENT_SEQUENCE) continue;
    CSequenceInstance* si = SequenceManager_GetInstance(static_cast<CLayerSequenceElement*>(e)->instanceId);
    if (!si || si->paused || si->finished) continue;
    SequenceInstance_CallMember(si, member);
  }
}

bool Sequence_PlaceRoomSequences(CRoom* room, const ChunkView& chunk, uint32_t listOffset) {
  if (!room || listOffset == 0) return true;
  uint32_t word = 0;
  if (!chunk.U32(listOffset, &word)) return false;
  const auto count = static_cast<int32_t>(word);
  if (count <= 0) return true;
  if (!chunk.Fits(uint64_t{listOffset} + 4, static_cast<uint64_t>(count), 4)) return false;
  CLayer* layer = Layer_Create(room, 0, "Sequence");
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = -1;
    chunk.I32(uint64_t{listOffset} + 4 + 4 * static_cast<uint64_t>(i), &index);
    if (!SequenceManager_SequenceExists(index)) continue;
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    if (!e) continue;
    e->sequence = index;
    e->instanceId = -1;
    e->x = e->y = 0;
    Layer_AddElement(room, layer, e, false);
  }
  return true;
}

namespace {

int32_t PlayOnEmitter(int32_t emitter, int32_t sound, bool loop) {
  SoundPlayRequest r;
  r.kind = SoundPlayRequest::ON_EMITTER;
  r.emitterIndex = emitter;
  r.soundId = sound;
  r.loop = loop;
  const CEmitter* e = Audio_EmitterSlot(emitter);
  r.listenerMask = e ? e->listenerMask : Audio_GetDefaultListenerMask();
  return r.Play();
}

void PlaceEmitter(int32_t emitter, float gain, float pitch, float x, float y) {
  Audio_EmitterGain(emitter, gain);
  Audio_EmitterPitch(emitter, pitch);
  Audio_EmitterPosition(emitter, x, y, 0);
}

CSequence* SpriteSequence(int32_t index, int32_t* frames) {
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
  if (!sprite) return nullptr;
  *frames = sprite->frameCount;
  return sprite->sequence;
}

void StepParticleSystem(int32_t system, bool refire) {
  CParticleSystem* ps = ParticleSystem_Get(system);
  if (!ps) return;
  if (refire) {
    // Index loop: a burst may not add emitters, but the vector is read afresh each time.
    for (size_t k = 0; k < ps->emitters.size(); ++k) {
      const CParticleEmitter* e = ps->emitters[k];
      if (e && e->exists && e->mode == 1 && e->number != 0)
        ParticleEmitter_Burst(system, static_cast<int32_t>(k), e->streamType, e->number);
    }
  }
  ParticleSystem_Update(system);
}

double MeasuredFps() { return g_FrameTiming.fps; }

void DispatchSpriteMessages(CRoom* room) {
  const std::vector<SequencePendingMessage> pending = Sprite_PendingMessages();
  Sprite_ClearMessageEvents();
  Sequence_DispatchMessageEvents(room, pending, "sprite event");
}

bool SpriteOrigin(int32_t index, float* x, float* y) {
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
  if (!sprite) return false;
  *x = static_cast<float>(sprite->originX);
  *y = static_cast<float>(sprite->originY);
  return true;
}

// The cached element when it still plays the instance, else the first one that does in layer
// and element order (then cached).
int32_t ElementOfInstance(int32_t instanceIndex, int32_t* cache) {
  CRoom* room = Room_Current();
  if (!room) return -1;
  auto plays = [&](const CLayerElement* e) {
    return e && e->type == LAYER_ELEMENT_SEQUENCE &&
           static_cast<const CLayerSequenceElement*>(e)->instanceId == instanceIndex;
  };
  if (*cache >= 0 && plays(Layer_FindElement(room, *cache))) return *cache;
  int32_t found = -1;
  const RoomLayerState* state = Layer_RoomStateIfAny(room);
  for (const CLayer* l = state ? state->head : nullptr; l && found < 0; l = l->next)
    for (const CLayerElement* e = l->head; e; e = e->next)
      if (plays(e)) {
        found = e->id;
        break;
      }
  *cache = found;
  return found;
}

}  // namespace

void LayerSequences_Install() {
  if (g_LayerRuntimeSeam != &s_Seam) {
    s_Previous = g_LayerRuntimeSeam;
    s_Seam = s_Previous ? *s_Previous : LayerRuntimeSeam{};  // keep what other subsystems filled
  }
  s_Seam.newSequenceInstance = NewInstance;
  s_Seam.sequenceEvent = InstanceEvent;
  s_Seam.freeSequenceInstance = FreeInstance;
  g_LayerRuntimeSeam = &s_Seam;
  g_SequenceRoomUpdate = UpdateRoom;
  g_SequenceRoomEvent = RoomEvent;
  g_DataLoadSequences = LoadChunks;
  g_PrepareSequences = Sequence_ResolveEventMethods;
  // The voices and emitters of audio keys belong to the audio manager.
  g_SequenceServices.voiceIsPaused = Audio_IsPaused;
  g_SequenceServices.pauseVoice = Audio_PauseSound;
  g_SequenceServices.resumeVoice = Audio_ResumeSound;
  g_SequenceServices.stopVoice = Audio_StopSound;
  g_SequenceServices.emitterExists = Audio_EmitterExists;
  g_SequenceServices.createEmitter = Audio_EmitterCreate;
  g_SequenceServices.freeEmitter = Audio_EmitterFree;
  g_SequenceServices.spriteOrigin = SpriteOrigin;
  g_SequenceServices.spriteSequence = SpriteSequence;
  g_SequenceServices.framesPerSecond = GameSpeed_GetFPS;
  g_SequenceServices.measuredFps = MeasuredFps;
  g_SequenceServices.destroyParticleSystem = ParticleSystem_Destroy;
  g_SequenceServices.stepParticleSystem = StepParticleSystem;
  g_SpriteMessageDispatch = DispatchSpriteMessages;
  g_SequenceServices.playOnEmitter = PlayOnEmitter;
  g_SequenceServices.setVoicePosition = Audio_SoundSetTrackPosition;
  g_SequenceServices.placeEmitter = PlaceEmitter;
  g_SequenceServices.elementOfInstance = ElementOfInstance;
  SequenceBuiltins_Install();
}

void LayerSequences_Uninstall() {
  if (g_LayerRuntimeSeam == &s_Seam) g_LayerRuntimeSeam = s_Previous;
  if (g_SequenceRoomUpdate == UpdateRoom) g_SequenceRoomUpdate = nullptr;
  if (g_SequenceRoomEvent == RoomEvent) g_SequenceRoomEvent = nullptr;
  if (g_DataLoadSequences == LoadChunks) g_DataLoadSequences = nullptr;
  if (g_PrepareSequences == Sequence_ResolveEventMethods) g_PrepareSequences = nullptr;
  if (g_SequenceServices.stopVoice == Audio_StopSound) {
    g_SequenceServices.voiceIsPaused = nullptr;
    g_SequenceServices.pauseVoice = g_SequenceServices.resumeVoice = g_SequenceServices.stopVoice = nullptr;
    g_SequenceServices.emitterExists = nullptr;
    g_SequenceServices.createEmitter = nullptr;
    g_SequenceServices.freeEmitter = nullptr;
  }
  if (g_SpriteMessageDispatch == DispatchSpriteMessages) g_SpriteMessageDispatch = nullptr;
  Sprite_ClearMessageEvents();
  if (g_SequenceServices.spriteOrigin == SpriteOrigin) {
    g_SequenceServices.spriteOrigin = nullptr;
    g_SequenceServices.spriteSequence = nullptr;
    g_SequenceServices.framesPerSecond = nullptr;
    g_SequenceServices.measuredFps = nullptr;
    g_SequenceServices.destroyParticleSystem = nullptr;
    g_SequenceServices.stepParticleSystem = nullptr;
    g_SequenceServices.playOnEmitter = nullptr;
    g_SequenceServices.setVoicePosition = nullptr;
    g_SequenceServices.placeEmitter = nullptr;
  }
  if (g_SequenceServices.elementOfInstance == ElementOfInstance) g_SequenceServices.elementOfInstance = nullptr;
  SequenceBuiltins_Uninstall();
  SequenceManager_ClearInstances();
}
