// Audio buses: the per-bus effect slots and gain, the bus list and the mix-down into the output block.
#include "engine/audio/bus/audio_bus.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_records.h"
#include "engine/audio/bus/bus_script.h"
#include "engine/audio/effects/output_format.h"

namespace {

AudioBusManager* g_pManager = nullptr;

// Holds the manager's mixer lock when there is a manager.
class MixerScope {
 public:
  MixerScope() : m_(AudioBusManager::Get()) {
    if (m_) m_->LockMixer();
  }
  ~MixerScope() {
    if (m_) m_->UnlockMixer();
  }
  MixerScope(const MixerScope&) = delete;
  MixerScope& operator=(const MixerScope&) = delete;

 private:
  AudioBusManager* m_;
};

void AddInto(float* to, const float* from, size_t n) {
  for (size_t i = 0; i < n; ++i) to[i] += from[i];
}

}  // namespace

// Bus.

AudioBus::AudioBus() = default;

AudioBus::~AudioBus() {
  AudioBusScript_Detach(this);
  for (Slot& s : m_Slots)
    if (s.effect && s.instance) s.effect->DestroyInstance(s.instance);
}

void AudioBus::SetEffect(int32_t slot, AudioEffectStruct* effect) {
  if (slot < 0 || slot >= kBusEffectSlots) return;
  // Processors are made and deleted outside the lock: a reverb's buffers take a while to set up.
  AudioEffect* fresh = effect ? effect->CreateInstance() : nullptr;
  Slot old;
  {
    MixerScope lock;
    old = m_Slots[slot];
    m_Slots[slot] = Slot{fresh, effect};
  }
  if (old.effect && old.instance) old.effect->DestroyInstance(old.instance);
}

AudioEffectStruct* AudioBus::GetEffect(int32_t slot) const {
  return slot >= 0 && slot < kBusEffectSlots ? m_Slots[slot].effect : nullptr;
}

void AudioBus::SetGain(float gain) {
  if (!(gain >= 0.0f)) gain = 0.0f;  // negatives and NaN
  MixerScope lock;
  m_Gain.SetParam(1, gain);
}

void AudioBus::SetBypass(bool bypass) {
  MixerScope lock;
  m_bBypass = bypass;
}

void AudioBus::Process(int32_t channels, int32_t frames) {
  if (m_bBypass) return;
  float* data = m_Input.Data();
  for (Slot& s : m_Slots)
    if (s.instance) s.instance->Process(data, channels, frames);
  m_Gain.Process(data, channels, frames);
}

// Manager.

AudioBusManager::AudioBusManager() : m_pMain(std::make_unique<AudioBus>()) {
  Mutex_Init(&m_MixerLock, "Audio Mixer Mutex");
}

AudioBusManager::~AudioBusManager() {
  for (AudioBus* b : m_Buses) delete b;
  m_Buses.clear();
  m_pMain.reset();
  Mutex_Destroy(&m_MixerLock);
}

AudioBusManager* AudioBusManager::Create() {
  if (!g_pManager) g_pManager = new AudioBusManager();
  return g_pManager;
}

void AudioBusManager::Destroy() {
  AudioBusManager* m = g_pManager;
  if (!m) return;
  // Sources must not keep pointing at buses that are going away.
  if (ALCcontext* c = alcGetCurrentContext()) {
    ContextLock lock(c);
    for (ALsource* s = c->m_pSourceHead; s; s = s->m_pNext) s->m_pBus = nullptr;
  }
  g_pManager = nullptr;
  delete m;
}

AudioBusManager* AudioBusManager::Get() { return g_pManager; }

AudioBus* AudioBusManager::CreateBus() {
  MutexLock lock(&m_MixerLock);
  auto* bus = new AudioBus();
  auto empty = std::find(m_Buses.begin(), m_Buses.end(), nullptr);
  if (empty != m_Buses.end())
    *empty = bus;
  else
    m_Buses.push_back(bus);
  return bus;
}

void AudioBusManager::RemoveBus(AudioBus* bus) {
  if (!bus) return;
  MutexLock lock(&m_MixerLock);
  AudioBus* main = m_pMain.get();
  if (bus == main) {
    // The manager keeps no main bus afterwards and the mixer stops; its emitters have no bus.
    bus->m_Emitters.clear();
    if (ALCcontext* c = alcGetCurrentContext()) {
      ContextLock alc(c);
      for (ALsource* s = c->m_pSourceHead; s; s = s->m_pNext)
        if (s->m_pBus == bus) s->m_pBus = nullptr;
    }
    m_pMain.reset();
    return;
  }
  auto it = std::find(m_Buses.begin(), m_Buses.end(), bus);
  if (it == m_Buses.end()) return;
  *it = nullptr;
  if (main)
    for (CEmitter* e : bus->m_Emitters)
      if (std::find(main->m_Emitters.begin(), main->m_Emitters.end(), e) == main->m_Emitters.end())
        main->m_Emitters.push_back(e);
  // A source still routed here would be mixed into freed memory on the next block.
  if (ALCcontext* c = alcGetCurrentContext()) {
    ContextLock alc(c);
    for (ALsource* s = c->m_pSourceHead; s; s = s->m_pNext)
      if (s->m_pBus == bus) s->m_pBus = main;
  }
  bus->m_Emitters.clear();
  delete bus;
}

AudioBus* AudioBusManager::EmitterBus(const CEmitter* emitter) const {
  if (!emitter) return nullptr;
  auto holds = [emitter](const AudioBus* b) {
    return b && std::find(b->m_Emitters.begin(), b->m_Emitters.end(), emitter) != b->m_Emitters.end();
  };
  if (holds(m_pMain.get())) return m_pMain.get();
  for (AudioBus* b : m_Buses)
    if (holds(b)) return b;
  return nullptr;
}

void AudioBusManager::AttachEmitter(CEmitter* emitter, AudioBus* bus) {
  if (!emitter || !bus) return;
  MutexLock lock(&m_MixerLock);
  AudioBus* current = EmitterBus(emitter);
  if (current == bus) return;
  if (current) {
    auto& list = current->m_Emitters;
    list.erase(std::remove(list.begin(), list.end(), emitter), list.end());
  }
  bus->m_Emitters.push_back(emitter);
}

void AudioBusManager::AttachEmitterToMain(CEmitter* emitter) {
  if (m_pMain) AttachEmitter(emitter, m_pMain.get());
}

void AudioBusManager::DetachEffect(AudioEffectStruct* effect) {
  if (!effect) return;
  MutexLock lock(&m_MixerLock);
  auto detach = [effect](AudioBus* b) {
    if (!b) return;
    for (AudioBus::Slot& s : b->m_Slots)
      if (s.effect == effect) s = AudioBus::Slot{};
  };
  detach(m_pMain.get());
  for (AudioBus* b : m_Buses) detach(b);
}

void AudioBusManager::PrepareBuffers(int32_t sourceChannels, int32_t outputChannels, int32_t frames) {
  m_Scratch.Resize(sourceChannels, frames);
  if (m_pMain) m_pMain->m_Input.Resize(outputChannels, frames);
  for (AudioBus* b : m_Buses)
    if (b) b->m_Input.Resize(outputChannels, frames);
}

void AudioBusManager::MixDown(float* out, int32_t channels, int32_t frames) {
  AudioBus* main = m_pMain.get();
  if (!main) return;
  const size_t n = static_cast<size_t>(channels) * static_cast<size_t>(frames);
  for (AudioBus* b : m_Buses) {
    if (!b) continue;
    // A bus nobody plays into keeps its effects where they are.
    if (!b->m_Emitters.empty()) b->Process(channels, frames);
    AddInto(main->m_Input.Data(), b->m_Input.Data(), n);
  }
  main->Process(channels, frames);
  AddInto(out, main->m_Input.Data(), n);
}

// Effect structs.

AudioEffectStruct::AudioEffectStruct(int32_t type) : m_Type(type) {}

std::unique_ptr<AudioEffectStruct> AudioEffectStruct::Make(int32_t type, const float* options, const bool* given) {
  const int32_t count = AudioEffect_ParamCount(type);
  if (count == 0) return nullptr;
  std::unique_ptr<AudioEffectStruct> s(new AudioEffectStruct(type));
  s->m_Values.assign(static_cast<size_t>(count), 0.0f);
  const AudioEffectParam* params = AudioEffect_Params(type);
  for (int32_t i = 0; i < count; ++i)
    s->SetParam(i, options && given && given[i] ? options[i] : params[i].defaultValue);
  return s;
}

AudioEffectStruct::~AudioEffectStruct() {
  if (!m_Instances.empty())
    if (AudioBusManager* m = AudioBusManager::Get()) m->DetachEffect(this);
}

float AudioEffectStruct::GetParam(int32_t index) const {
  return index >= 0 && index < ParamCount() ? m_Values[static_cast<size_t>(index)] : 0.0f;
}

void AudioEffectStruct::SetParam(int32_t index, float value) {
  if (index < 0 || index >= ParamCount()) return;
  const AudioEffectParam& p = AudioEffect_Params(m_Type)[index];
  float hi = p.maximum;
  if ((m_Type == kEffectHPF2 || m_Type == kEffectLPF2) && index == 1)
    hi = std::min(hi, static_cast<float>(Audio_GetOutputRate()) / 2.0f);
  float v = value < p.minimum || std::isnan(value) ? p.minimum : std::min(value, hi);
  if (p.integer) v = std::floor(v);
  m_Values[static_cast<size_t>(index)] = v;
  if (m_Instances.empty()) return;
  MixerScope lock;
  for (auto& instance : m_Instances) instance->SetParam(index, v);
}

AudioEffect* AudioEffectStruct::CreateInstance() {
  std::unique_ptr<AudioEffect> e = CreateAudioEffect(m_Type, m_Values.data());
  if (!e) return nullptr;
  m_Instances.push_back(std::move(e));
  return m_Instances.back().get();
}

void AudioEffectStruct::DestroyInstance(AudioEffect* instance) {
  auto it = std::find_if(m_Instances.begin(), m_Instances.end(),
                         [instance](const std::unique_ptr<AudioEffect>& e) { return e.get() == instance; });
  if (it != m_Instances.end()) m_Instances.erase(it);
}
