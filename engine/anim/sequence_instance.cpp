// Sequence instances: the manager's table, the head advance and loop modes, the instances their
// instance tracks drive, pause, resume and destruction.
#include "engine/anim/sequence_instance.h"

#include <cmath>
#include <cstring>

#include "engine/anim/sequence_events.h"
#include "engine/anim/sequence_properties.h"
#include "engine/anim/track_eval.h"
#include "engine/core/gc.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"

SequenceServices g_SequenceServices{};

namespace {

std::vector<CSequenceInstance*> g_Instances;  // slots; null = empty
int32_t g_InstanceCount = 0;

// In the sequence, and controlled by it.
constexpr uint32_t kBoundFlags = INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_TAKEN;

CInstance* LiveInstance(int32_t id) { return id < 0 ? nullptr : InstanceIdTable_Find(id); }

void Release(CInstance* in) {
  in->flags &= ~kBoundFlags;
  in->sequenceInstance = nullptr;
}

SequencePath CurrentPath() { return SequencePath{SequenceStack_Get()}; }

float FModWrap(float x, float length) {
  if (length <= 0) return x;
  float r = std::fmod(x, length);
  if (r < 0) r += length;
  if (r >= length) r = 0;  // a tiny negative remainder rounds up to the length itself
  return r;
}

void Multiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

void Identity(float m[16]) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1;
}

void Translation(float m[16], float x, float y) {
  Identity(m);
  m[12] = x;
  m[13] = y;
}

using KeyVisit = void (*)(CSequenceInstance* si, CSequenceBaseTrack* track, CTrackKeyBase* key, void* context);

// The tracks of a list in evaluation order with every keyframe and key of the given track type
// pushed on the path around the visit; sequence tracks descend into their sequences.
void WalkKeys(CSequenceInstance* si, CSequenceBaseTrack* first, int32_t type, KeyVisit visit, void* context,
              int32_t depth) {
  if (depth > kSequenceMaxNesting) return;  // a sequence that holds itself
  for (CSequenceBaseTrack* t = first; t; t = t->next) {
    SequenceStack_Push(t);
    if (t->type == type || t->type == TRACK_SEQUENCE) {
      IKeyframeStore* store = SequenceTrack_GetKeyframeStore(t);
      for (int32_t i = 0; store && i < store->GetKeyframeCount(); ++i) {
        KeyframeBase* kf = store->KeyframeAt(i);
        SequenceStack_Push(kf);
        if (t->type == TRACK_SEQUENCE) {
          auto* typed = dynamic_cast<Keyframe<CSequenceTrackKey>*>(kf);  // a link may lead to another kind
          for (auto& [ch, key] : typed ? typed->channels : KeyChannelMap<CSequenceTrackKey>()) {
            CSequence* sub = key ? SequenceManager_GetSequence(key->sequenceIndex) : nullptr;
            if (!sub) continue;
            SequenceStack_Push(key);
            SequenceStack_Push(sub);
            WalkKeys(si, sub->tracks.front, type, visit, context, depth + 1);
            SequenceStack_Pop();
            SequenceStack_Pop();
          }
        } else if (type == TRACK_INSTANCE) {
          auto* typed = dynamic_cast<Keyframe<CInstanceTrackKey>*>(kf);  // a link may lead to another kind
          for (auto& [ch, key] : typed ? typed->channels : KeyChannelMap<CInstanceTrackKey>()) {
            if (!key || key->objectIndex == -1) continue;
            SequenceStack_Push(key);
            visit(si, t, key, context);
            SequenceStack_Pop();
          }
        } else if (type == TRACK_AUDIO) {
          auto* typed = dynamic_cast<Keyframe<CAudioTrackKey>*>(kf);  // a link may lead to another kind
          for (auto& [ch, key] : typed ? typed->channels : KeyChannelMap<CAudioTrackKey>()) {
            if (!key || key->soundIndex == -1) continue;
            SequenceStack_Push(key);
            visit(si, t, key, context);
            SequenceStack_Pop();
          }
        }
        SequenceStack_Pop();
      }
    }
    WalkKeys(si, t->children.front, type, visit, context, depth + 1);
    SequenceStack_Pop();
  }
}

struct CreateRequest {
  int32_t overrideObject;
  int32_t replacement;
  int32_t layerId;
};

int32_t MakeInstance(CSequenceInstance* si, int32_t object, int32_t layerId) {
  CInstance* in = layerId == -1 ? Instance_CreateDepth(object, 0, 0, 0, si, nullptr)
                                : Instance_CreateOnLayer(object, 0, 0, layerId, si, nullptr);
  return in ? in->id : -1;
}

void CreateForKey(CSequenceInstance* si, CSequenceBaseTrack*, CTrackKeyBase* base, void* context) {
  const auto& req = *static_cast<CreateRequest*>(context);
  auto* key = static_cast<CInstanceTrackKey*>(base);
  SequencePath path = CurrentPath();
  auto it = si->instanceMap.find(path);
  if (req.overrideObject == -3 || req.overrideObject == key->objectIndex) {
    if (it != si->instanceMap.end()) {
      if (it->second.createdBySequence)
        if (CInstance* old = LiveInstance(it->second.instanceId)) Instance_DestroyWithEvents(old);
      si->instanceMap.erase(it);
    }
    SequenceInstanceEntry e;
    e.key = key;
    if (req.replacement > 9999) {
      e.instanceId = req.replacement;
    } else {
      e.objectIndex = req.replacement;
      e.createdBySequence = true;
    }
    si->instanceMap[path] = e;
  } else if (it != si->instanceMap.end()) {
    if (it->second.objectIndex != -1 && it->second.instanceId == -1)
      it->second.instanceId = MakeInstance(si, it->second.objectIndex, req.layerId);
  } else {
    const int32_t id = MakeInstance(si, key->objectIndex, req.layerId);
    if (id != -1) si->instanceMap[path] = SequenceInstanceEntry{key, -1, id, true};
  }
}

void CreateEmitterForKey(CSequenceInstance* si, CSequenceBaseTrack*, CTrackKeyBase*, void*) {
  SequencePath path = CurrentPath();
  if (si->audioMap.count(path) || !g_SequenceServices.createEmitter) return;
  const int32_t emitter = g_SequenceServices.createEmitter();
  if (emitter >= 0) si->audioMap[path] = SequenceAudioEntry{-1, 1, emitter};
}

void StopVoices(CSequenceInstance* si) {
  for (auto& [path, e] : si->audioMap) {
    if (e.voice < 0) continue;
    if (g_SequenceServices.stopVoice) g_SequenceServices.stopVoice(e.voice);
    e.voice = -1;
  }
}

}  // namespace

uint32_t SequencePath_Hash(const SequencePath& path) {
  uint32_t h = 0;
  for (size_t k = 0; k < path.objects.size(); ++k) {
    const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path.objects[k]));
    const uint32_t r = static_cast<uint32_t>((k + 7) % 32);
    h ^= (v << (31 - r)) | (v >> r);
  }
  return h & 0x7FFFFFFFu;
}

CSequenceInstance::CSequenceInstance() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_INSTANCE, "SequenceInstance") {
  SequenceInstance_InitScriptProperties(this);
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  Sequence_QueueMark(SequenceManager_GetSequence(sequenceIndex));
  Sequence_QueueMark(rootNode);
  for (auto& [path, e] : instanceMap)
    if (CInstance* in = LiveInstance(e.instanceId)) Sequence_QueueMark(in);
  return true;
}

void CSequenceInstance::PreFree() {
  for (auto& [path, e] : audioMap) {
    if (e.voice >= 0 && g_SequenceServices.stopVoice) g_SequenceServices.stopVoice(e.voice);
    if (e.emitter >= 0 && g_SequenceServices.emitterExists && g_SequenceServices.emitterExists(e.emitter) &&
        g_SequenceServices.freeEmitter)
      g_SequenceServices.freeEmitter(e.emitter);
  }
  audioMap.clear();
  CSequenceBaseClass::PreFree();
}

CSequenceInstance* SequenceManager_CreateInstance() {
  auto* si = new CSequenceInstance();
  size_t slot = 0;
  while (slot < g_Instances.size() && g_Instances[slot]) ++slot;
  if (slot == g_Instances.size()) g_Instances.resize(g_Instances.empty() ? 1 : g_Instances.size() * 2, nullptr);
  g_Instances[slot] = si;
  si->instanceIndex = static_cast<int32_t>(slot);
  ++g_InstanceCount;
  GC_AddRootObject(si);
  return si;
}

CSequenceInstance* SequenceManager_GetInstance(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_Instances.size()) return nullptr;
  return g_Instances[static_cast<size_t>(index)];
}

int32_t SequenceManager_InstanceCount() { return g_InstanceCount; }

void SequenceManager_DestroyInstance(CSequenceInstance* si) {
  if (!si) return;
  for (auto& [path, e] : si->instanceMap) {
    CInstance* in = LiveInstance(e.instanceId);
    if (!in) continue;
    Release(in);
    if (e.createdBySequence) Instance_DestroyWithEvents(in);
    e.instanceId = -1;
  }
  for (auto& [path, e] : si->audioMap) {
    if (e.emitter < 0 || !g_SequenceServices.emitterExists || !g_SequenceServices.emitterExists(e.emitter)) continue;
    if (e.voice >= 0 && g_SequenceServices.stopVoice) g_SequenceServices.stopVoice(e.voice);
    if (g_SequenceServices.freeEmitter) g_SequenceServices.freeEmitter(e.emitter);
    e.voice = e.emitter = -1;
  }
  for (auto& [track, system] : si->particleMap)
    if (system != -1 && g_SequenceServices.destroyParticleSystem) g_SequenceServices.destroyParticleSystem(system);
  si->particleMap.clear();
  si->particleAssetMap.clear();
  for (CSequenceInstance*& slot : g_Instances) {
    if (slot != si) continue;
    slot = nullptr;
    --g_InstanceCount;
    GC_RemoveRootObject(si);
    return;
  }
}

void SequenceManager_ClearInstances() {
  for (CSequenceInstance*& slot : g_Instances) {
    if (!slot) continue;
    GC_RemoveRootObject(slot);
    slot = nullptr;
  }
  g_Instances.clear();
  g_InstanceCount = 0;
}

void SequenceInstance_Pause(CSequenceInstance* si) {
  if (!si || si->paused) return;
  si->paused = true;
  for (auto& [path, e] : si->audioMap) {
    if (e.voice < 0) continue;
    const bool already = g_SequenceServices.voiceIsPaused && g_SequenceServices.voiceIsPaused(e.voice);
    if (!already && g_SequenceServices.pauseVoice) g_SequenceServices.pauseVoice(e.voice);
  }
  SequenceInstance_BindInstances(si, false);
}

void SequenceInstance_Resume(CSequenceInstance* si) {
  if (!si || !si->paused) return;
  si->paused = false;
  for (auto& [path, e] : si->audioMap) {
    if (e.voice < 0) continue;
    if (g_SequenceServices.voiceIsPaused && g_SequenceServices.voiceIsPaused(e.voice) && g_SequenceServices.resumeVoice)
      g_SequenceServices.resumeVoice(e.voice);
  }
}

void SequenceInstance_BindInstances(CSequenceInstance* si, bool bind) {
  if (!si) return;
  for (auto& [path, e] : si->instanceMap) {
    CInstance* in = LiveInstance(e.instanceId);
    if (!in) continue;
    if (bind) {
      in->flags |= kBoundFlags;
      in->sequenceInstance = si;
      GC_WriteBarrier(in, si);
    } else {
      Release(in);
    }
  }
}

void SequenceInstance_WrapHead(const CSequence* seq, float* head, float* direction, bool* finished, bool* wrapped) {
  *finished = false;
  *wrapped = false;
  if (!seq) return;
  const float length = seq->length;
  switch (seq->loopmode) {
    case PLAYBACK_ONCE:
      if (*head <= 0) {
        *head = 0;
        *finished = *wrapped = *direction < 0;
      } else if (*head >= length) {
        *head = length;
        *finished = *wrapped = *direction > 0;
      }
      return;
    case PLAYBACK_LOOP:
      if (*head < 0 || *head >= length) {
        *head = FModWrap(*head, length);
        *wrapped = true;
      }
      return;
    case PLAYBACK_PINGPONG:
      if (*head < 0 || *head >= length) {
        const float h = std::fabs(*head);
        const double turns = length > 0 ? std::trunc(static_cast<double>(h) / length) : 0;
        const bool odd = std::fmod(turns, 2.0) == 1.0;
        float wrappedHead = FModWrap(h, length);
        if (odd) wrappedHead = length - wrappedHead;
        *head = wrappedHead;
        *direction = odd ? -1.0f : 1.0f;
        *wrapped = true;
      }
      return;
    default:
      return;
  }
}

void SequenceInstance_CreateInstances(CSequenceInstance* si, CSequenceBaseTrack* first, int32_t overrideObject,
                                      int32_t replacement, int32_t layerId) {
  if (!si) return;
  CreateRequest req{overrideObject, replacement, layerId};
  WalkKeys(si, first, TRACK_INSTANCE, CreateForKey, &req, 0);
}

void SequenceInstance_CreateAudioEmitters(CSequenceInstance* si, CSequenceBaseTrack* first) {
  if (!si) return;
  WalkKeys(si, first, TRACK_AUDIO, CreateEmitterForKey, nullptr, 0);
}

void Transform_Compose(float m[16], float x, float y, float xScale, float yScale, float angle, float xOrigin,
                       float yOrigin) {
  float r[16], t[16];
  Translation(r, -xOrigin, -yOrigin);
  Identity(t);
  t[0] = xScale;
  t[5] = yScale;
  Multiply(r, t, r);
  const double a = angle * 3.14159265358979323846 / 180.0;
  const auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  Identity(t);
  t[0] = c;
  t[1] = -s;
  t[4] = s;
  t[5] = c;
  Multiply(r, t, r);
  Translation(t, x, y);
  Multiply(r, t, r);
  Multiply(r, m, m);
}

void SequenceInstance_Update(CSequenceInstance* si, SequenceElementView& element, bool noAdvance, double fps) {
  if (!si) return;
  const int32_t changed = element.changedFlags ? *element.changedFlags : 0;
  if (changed == 0 && (noAdvance || (si->paused && si->started) || si->finished)) return;
  si->wrapped = false;
  CSequence* seq = SequenceManager_GetSequence(si->sequenceIndex);
  if (!si->started) {
    if (seq) {
      SequenceStack_Push(seq);
      SequenceInstance_CreateInstances(si, seq->tracks.front, -1, -1, element.layerId);
      SequenceInstance_CreateAudioEmitters(si, seq->tracks.front);
      SequenceStack_Pop();
    }
    si->started = true;
  }
  // The first update of a paused instance only sets it up; it evaluates when its element changes.
  if (!seq || (si->paused && changed == 0)) return;
  SequenceStack_Push(seq);
  si->lastHeadPosition = si->headPosition;
  const bool wasFinished = si->finished;
  const bool moving = !noAdvance && !si->paused && !si->finished;
  if (moving) {
    float step = seq->playbackSpeed;
    if (seq->playbackSpeedType != 1) step = static_cast<float>(static_cast<double>(seq->playbackSpeed) / fps);
    si->headPosition = si->headPosition + si->speedScale * si->headDirection * step;
  }
  bool finished, wrapped;
  SequenceInstance_WrapHead(seq, &si->headPosition, &si->headDirection, &finished, &wrapped);
  si->wrapped = wrapped;

  float matrix[16];
  Identity(matrix);
  const float px = element.layerX + element.x, py = element.layerY + element.y;
  if (seq->xorigin != 0 || seq->yorigin != 0 || px != 0 || py != 0 || element.angle != 0 || element.xScale != 1 ||
      element.yScale != 1 || element.layerX != 0 || element.layerY != 0 || element.x != 0 || element.y != 0)
    Transform_Compose(matrix, px, py, element.xScale, element.yScale, element.angle, seq->xorigin, seq->yorigin);
  if (g_SequenceServices.evaluateTracks)
    g_SequenceServices.evaluateTracks(si, seq->tracks.front, matrix, si->headPosition, si->lastHeadPosition,
                                      si->headDirection, false);
  else
    SequenceInstance_EvaluateTracks(si, element, seq, matrix, si->headPosition, si->lastHeadPosition,
                                    si->headDirection, false);
  if (!noAdvance && !si->paused && !wasFinished) {
    if (g_SequenceServices.queueCrossedEvents) {
      g_SequenceServices.queueCrossedEvents(si, element.id, fps);
    } else {
      Sequence_QueueMessageEvents(si, seq, element.id, fps);
      Sequence_QueueMomentEvents(si, seq, element.id, fps);
    }
  }
  if (finished) {
    SequenceInstance_BindInstances(si, false);
    StopVoices(si);
  }
  si->finished = finished;
  if (element.changedFlags) *element.changedFlags = 0;
  SequenceStack_Pop();
}
