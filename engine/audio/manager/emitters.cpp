// Emitters, the listener and the falloff model.
#include "engine/audio/manager/emitters.h"

#include <algorithm>
#include <memory>

#include "engine/audio/al/al.h"
#include "engine/audio/bus/audio_bus.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/core/error.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"

namespace {

constexpr int32_t kAlDistanceModels[9] = {AL_NONE,
                                          AL_INVERSE_DISTANCE,
                                          AL_INVERSE_DISTANCE_CLAMPED,
                                          AL_LINEAR_DISTANCE,
                                          AL_LINEAR_DISTANCE_CLAMPED,
                                          AL_EXPONENT_DISTANCE,
                                          AL_EXPONENT_DISTANCE_CLAMPED,
                                          AL_INVERSE_DISTANCE_FADED,
                                          AL_EXPONENT_DISTANCE_FADED};

std::vector<std::unique_ptr<CEmitter>> s_Emitters;
std::unique_ptr<AudioListener> s_Listener;
int32_t s_FalloffModel = 0;
uint32_t s_DefaultListenerMask = 1;

// The active emitter, or null after raising the script error.
CEmitter* Existing(int32_t index) {
  CEmitter* e = Audio_GetEmitter(index);
  if (!e) Error_Raise("Audio emitter with index %d does not exist!\n", index);
  return e;
}

// Calls f on every voice of the emitter that is active, not stopping and has a source.
template <typename F>
void ForLiveVoices(CEmitter* e, F f) {
  for (CNoise* v : e->voices)
    if (v && v->active && v->stopping == 0 && v->sourceSlot >= 0) f(v);
}

void ResetEmitter(CEmitter* e) {
  for (CNoise* v : e->voices)
    if (v && v->emitter == e) v->emitter = nullptr;
  *e = CEmitter{};
  e->listenerMask = s_DefaultListenerMask;
  if (AudioBusManager* m = AudioBusManager::Get()) m->AttachEmitterToMain(e);
}

void RouteVoices(CEmitter* e, AudioBus* bus) {
  for (CNoise* v : e->voices)
    if (v) alSourceBus(v->Source(), bus);
}

}  // namespace

void CEmitter::AddVoice(CNoise* voice) {
  for (CNoise*& slot : voices)
    if (!slot || !slot->active) {
      slot = voice;
      return;
    }
  voices.push_back(voice);
}

void CEmitter::RemoveVoice(CNoise* voice) {
  for (CNoise*& slot : voices)
    if (slot == voice) slot = nullptr;
  if (voice && voice->emitter == this) voice->emitter = nullptr;
}

AudioBus* CEmitter::Bus() const {
  AudioBusManager* m = AudioBusManager::Get();
  if (!m) return nullptr;
  AudioBus* bus = m->EmitterBus(this);
  return bus ? bus : m->GetMainBus();
}

// Emitters.

CEmitter* Audio_EmitterSlot(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_Emitters.size() ? s_Emitters[static_cast<size_t>(index)].get()
                                                                       : nullptr;
}

CEmitter* Audio_GetEmitter(int32_t index) {
  CEmitter* e = Audio_EmitterSlot(index);
  return e && e->active ? e : nullptr;
}

int32_t Audio_EmitterCreate() {
  if (!Audio_Enabled()) return -1;
  size_t at = s_Emitters.size();
  for (size_t i = 0; i < s_Emitters.size(); ++i)
    if (!s_Emitters[i] || !s_Emitters[i]->active) {
      at = i;
      break;
    }
  if (at == s_Emitters.size()) s_Emitters.resize(s_Emitters.size() + 8);
  if (!s_Emitters[at]) s_Emitters[at] = std::make_unique<CEmitter>();
  ResetEmitter(s_Emitters[at].get());
  s_Emitters[at]->active = true;
  return static_cast<int32_t>(at);
}

void Audio_EmitterFree(int32_t index) {
  if (!Audio_Enabled()) return;
  CEmitter* e = Existing(index);
  if (!e) return;
  std::vector<uint32_t> ids;
  ForLiveVoices(e, [&](CNoise* v) { ids.push_back(v->voiceId); });
  for (uint32_t id : ids) Audio_StopSound(static_cast<int32_t>(id));  // fades them out
  if (AudioBusManager* m = AudioBusManager::Get()) m->AttachEmitterToMain(e);
  e->active = false;
}

bool Audio_EmitterExists(int32_t index) { return Audio_Enabled() && Audio_GetEmitter(index) != nullptr; }

void Audio_EmitterPosition(int32_t index, float x, float y, float z) {
  if (!Audio_Enabled()) return;
  if (CEmitter* e = Existing(index)) {
    e->x = x;
    e->y = y;
    e->z = z;
  }
}

void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz) {
  if (!Audio_Enabled()) return;
  if (CEmitter* e = Existing(index)) {
    e->vx = vx;
    e->vy = vy;
    e->vz = vz;
  }
}

void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor) {
  if (!Audio_Enabled()) return;
  CEmitter* e = Existing(index);
  if (!e) return;
  e->falloffReference = reference;
  e->falloffMaximum = maximum;
  e->falloffFactor = factor;
  ForLiveVoices(e, [&](CNoise* v) {
    alSourcef(v->Source(), AL_REFERENCE_DISTANCE, reference);
    alSourcef(v->Source(), AL_MAX_DISTANCE, maximum);
    alSourcef(v->Source(), AL_ROLLOFF_FACTOR, factor);
  });
}

void Audio_EmitterGain(int32_t index, float gain) {
  if (!Audio_Enabled()) return;
  CEmitter* e = Existing(index);
  if (!e) return;
  e->gain = gain > 0.0f ? gain : 0.0f;
  ForLiveVoices(e, [](CNoise* v) { alSourcef(v->Source(), AL_GAIN, v->GetGain()); });
}

void Audio_EmitterPitch(int32_t index, float pitch) {
  if (!Audio_Enabled() || pitch < 0.0f) return;
  CEmitter* e = Existing(index);
  if (!e) return;
  e->pitch = pitch;
  ForLiveVoices(e, [](CNoise* v) { alSourcef(v->Source(), AL_PITCH, v->GetPitch()); });
}

void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask) {
  if (!Audio_Enabled()) return;
  CEmitter* e = Existing(index);
  if (!e) return;
  e->listenerMask = mask;
  ForLiveVoices(e, [mask](CNoise* v) {
    v->listenerMask = mask;
    alSourceListenerMask(v->Source(), mask);
  });
}

void Audio_EmitterSetBus(int32_t index, AudioBus* bus) {
  if (!Audio_Enabled()) return;
  CEmitter* e = Existing(index);
  AudioBusManager* m = AudioBusManager::Get();
  if (!e || !bus || !m) return;
  m->LockMixer();  // the mixer must see the emitter and its sources move together
  m->AttachEmitter(e, bus);
  RouteVoices(e, bus);
  m->UnlockMixer();
}

double Audio_EmitterGet(int32_t index, EmitterField field) {
  const double neutral = field == EMITTER_PITCH || field == EMITTER_LISTENER_MASK ? 1.0 : 0.0;
  if (!Audio_Enabled()) return neutral;
  const CEmitter* e = Existing(index);
  if (!e) return neutral;
  switch (field) {
    case EMITTER_X: return e->x;
    case EMITTER_Y: return e->y;
    case EMITTER_Z: return e->z;
    case EMITTER_VX: return e->vx;
    case EMITTER_VY: return e->vy;
    case EMITTER_VZ: return e->vz;
    case EMITTER_GAIN: return e->gain;
    case EMITTER_PITCH: return e->pitch;
    case EMITTER_LISTENER_MASK: return e->listenerMask;
  }
  return neutral;
}

AudioBus* Audio_EmitterGetBus(int32_t index) {
  if (!Audio_Enabled()) return nullptr;
  const CEmitter* e = Existing(index);
  return e ? e->Bus() : nullptr;
}

std::vector<int32_t> Audio_BusEmitters(AudioBus* bus) {
  std::vector<int32_t> out;
  if (!Audio_Enabled() || !bus) return out;
  for (size_t i = 0; i < s_Emitters.size(); ++i)
    if (s_Emitters[i] && s_Emitters[i]->active && s_Emitters[i]->Bus() == bus) out.push_back(static_cast<int32_t>(i));
  return out;
}

void Audio_BusClearEmitters(AudioBus* bus) {
  AudioBusManager* m = AudioBusManager::Get();
  if (!Audio_Enabled() || !bus || !m || bus == m->GetMainBus()) return;
  m->LockMixer();
  for (auto& e : s_Emitters)
    if (e && e->active && e->Bus() == bus) {
      m->AttachEmitterToMain(e.get());
      RouteVoices(e.get(), m->GetMainBus());
    }
  m->UnlockMixer();
}

void Audio_EmitterStatistics(int32_t* count, int32_t* maxIndex, int32_t* allocated) {
  int32_t n = 0, highest = -1;
  for (size_t i = 0; i < s_Emitters.size(); ++i)
    if (s_Emitters[i]) {
      ++n;
      highest = static_cast<int32_t>(i);
    }
  *count = n;
  *maxIndex = highest;
  *allocated = static_cast<int32_t>(s_Emitters.size());
}

void Audio_UpdateEmitters() {
  for (size_t i = 0; i < s_Emitters.size(); ++i) {
    CEmitter* e = s_Emitters[i].get();
    if (!e || !e->active) continue;
    for (CNoise*& slot : e->voices) {
      CNoise* v = slot;
      if (!v) continue;
      const cAudio_Sound* sound = Audio_GetSound(v->sound);
      bool alive = v->active && sound;
      if (alive && !sound->OggHandled()) {
        int32_t state = 0;
        alGetSourcei(v->Source(), AL_SOURCE_STATE, &state);
        alive = state == AL_PLAYING || state == AL_PAUSED;
      }
      if (!alive) {
        // Let go without touching its source: the allocator takes it from here.
        v->active = false;
        v->stopping = 0;
        v->stopRequested = false;
        v->emitter = nullptr;
        slot = nullptr;
        continue;
      }
      alSource3f(v->Source(), AL_POSITION, e->x, e->y, e->z);
      alSource3f(v->Source(), AL_VELOCITY, e->vx, e->vy, e->vz);
      if (const int32_t error = alGetError()) g_DebugConsole->Output("Error updating audio emitter %d\n", error);
    }
  }
}

void Audio_FreeEmitters() { s_Emitters.clear(); }

// Listener.

void Audio_CreateListener() {
  if (!s_Listener) s_Listener = std::make_unique<AudioListener>();
}

void Audio_DeleteListener() { s_Listener.reset(); }
AudioListener* Audio_GetListener() { return s_Listener.get(); }

void Audio_ListenerPosition(int32_t index, float x, float y, float z) {
  if (index != 0 || !s_Listener) return;
  s_Listener->x = x;
  s_Listener->y = y;
  s_Listener->z = z;
  s_Listener->changed = true;
}

void Audio_ListenerVelocity(int32_t index, float vx, float vy, float vz) {
  if (index != 0 || !s_Listener) return;
  s_Listener->vx = vx;
  s_Listener->vy = vy;
  s_Listener->vz = vz;
  s_Listener->changed = true;
}

void Audio_ListenerOrientation(int32_t index, float lx, float ly, float lz, float ux, float uy, float uz) {
  if (index != 0 || !s_Listener) return;
  const float values[6] = {lx, ly, lz, ux, uy, uz};
  std::copy(values, values + 3, s_Listener->lookAt);
  std::copy(values + 3, values + 6, s_Listener->up);
  s_Listener->changed = true;
}

int32_t Audio_ListenerGetData(int32_t index) {
  if (index != 0 || !s_Listener) return -1;
  const AudioListener& l = *s_Listener;
  const DsMapPair pairs[12] = {{"x", l.x, nullptr},           {"y", l.y, nullptr},           {"z", l.z, nullptr},
                               {"vx", l.vx, nullptr},         {"vy", l.vy, nullptr},         {"vz", l.vz, nullptr},
                               {"lookat_x", l.lookAt[0], nullptr}, {"lookat_y", l.lookAt[1], nullptr},
                               {"lookat_z", l.lookAt[2], nullptr}, {"up_x", l.up[0], nullptr},
                               {"up_y", l.up[1], nullptr},    {"up_z", l.up[2], nullptr}};
  return DsMap_CreateFromPairList(pairs, 12);
}

void Audio_SetMasterGain(int32_t index, float gain) {
  if (index != 0 || !s_Listener) return;
  s_Listener->gain = gain > 0.0f ? gain : 0.0f;
  if (Audio_Enabled()) alListenerf(AL_GAIN, s_Listener->gain);
}

float Audio_GetMasterGain(int32_t index) { return index == 0 && s_Listener ? s_Listener->gain : 0.0f; }

int32_t Audio_ListenerCount() { return 1; }

int32_t Audio_ListenerInfo(int32_t index) {
  if (index != 0) return -1;
  const DsMapPair pairs[3] = {{"name", 0.0, "default"}, {"mask", 1.0, nullptr}, {"index", 0.0, nullptr}};
  return DsMap_CreateFromPairList(pairs, 3);
}

void Audio_ApplyListener() {
  if (!s_Listener || !alcGetCurrentContext()) return;
  AudioListener& l = *s_Listener;
  alListener3f(AL_POSITION, l.x, l.y, l.z);
  if (const int32_t error = alGetError()) g_DebugConsole->Output("Error setting listener position %d\n", error);
  alListener3f(AL_VELOCITY, l.vx, l.vy, l.vz);
  if (const int32_t error = alGetError()) g_DebugConsole->Output("Error setting listener velocity %d\n", error);
  const float orientation[6] = {l.lookAt[0], l.lookAt[1], l.lookAt[2], l.up[0], l.up[1], l.up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
  if (const int32_t error = alGetError()) g_DebugConsole->Output("Error setting listener orientation %d\n", error);
  l.changed = false;
}

// Falloff and masks.

void Audio_SetFalloffModel(int32_t model) {
  s_FalloffModel = model;
  if (model >= 0 && model <= 8)
    alDistanceModel(kAlDistanceModels[model]);
  else
    g_DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffModel() { return s_FalloffModel; }

int32_t Audio_FalloffToAL() {
  if (s_FalloffModel >= 0 && s_FalloffModel <= 8) return kAlDistanceModels[s_FalloffModel];
  g_DebugConsole->Output("Audio falloff is an unknown model\n");
  return -1;
}

void Audio_SetDefaultListenerMask(uint32_t mask) { s_DefaultListenerMask = mask; }
uint32_t Audio_GetDefaultListenerMask() { return s_DefaultListenerMask; }
