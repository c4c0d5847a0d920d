// Audio buses: the per-bus effect slots and gain, the bus list and the mix-down into the output block.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/bus/audio_buffer.h"
#include "engine/audio/effects/effects.h"
#include "engine/platform/mutex.h"

struct CEmitter;
struct ALCcontext;
class KXObjectBase;
class AudioEffectStruct;

constexpr int32_t kBusEffectSlots = 8;

struct AudioBus {
  struct Slot {
    AudioEffect* instance = nullptr;  // owned by the struct's instance list
    AudioEffectStruct* effect = nullptr;
  };

  AudioBus();
  ~AudioBus();
  AudioBus(const AudioBus&) = delete;
  AudioBus& operator=(const AudioBus&) = delete;

  // Slots 0..7; null empties the slot. Takes the mixer lock.
  void SetEffect(int32_t slot, AudioEffectStruct* effect);
  AudioEffectStruct* GetEffect(int32_t slot) const;
  AudioBuffer* GetInputBuffer() { return &m_Input; }
  float GetGain() const { return m_Gain.TargetGain(); }
  void SetGain(float gain);  // below 0 reads 0
  void SetBypass(bool bypass);  // under the mixer lock: the mixer reads it mid-block
  // Effects in slot order, then the gain stage; nothing when bypassed.
  void Process(int32_t channels, int32_t frames);

  bool m_bBypass = false;
  GainEffect m_Gain{1.0f};
  Slot m_Slots[kBusEffectSlots];
  AudioBuffer m_Input;
  std::vector<CEmitter*> m_Emitters;  // in order of attachment, no duplicates
  KXObjectBase* m_pScript = nullptr;   // the script object (bus_script.h) standing for the bus
  bool m_bScriptRooted = false;        // m_pScript was made a collector root (the main bus)
};

class AudioBusManager {
 public:
  // Audio start-up and shutdown: the one manager and its main bus.
  static AudioBusManager* Create();
  static void Destroy();
  static AudioBusManager* Get();

  AudioBus* GetMainBus() { return m_pMain.get(); }
  AudioBus* CreateBus();
  // A created bus is deleted; its emitters and the sources routed to it move to the main bus.
  // The main bus leaves the manager with no main bus.
  void RemoveBus(AudioBus* bus);
  void AttachEmitter(CEmitter* emitter, AudioBus* bus);
  void AttachEmitterToMain(CEmitter* emitter);
  AudioBus* EmitterBus(const CEmitter* emitter) const;
  void DetachEffect(AudioEffectStruct* effect);
  const std::vector<AudioBus*>& Buses() const { return m_Buses; }

  void LockMixer() { Mutex_Lock(&m_MixerLock); }
  void UnlockMixer() { Mutex_Unlock(&m_MixerLock); }
  Mutex* MixerLock() { return &m_MixerLock; }

  void PrepareBuffers(int32_t sourceChannels, int32_t outputChannels, int32_t frames);
  AudioBuffer* GetScratchBuffer() { return &m_Scratch; }
  // Runs every bus, sums them into the main bus, runs that and adds it into out.
  void MixDown(float* out, int32_t channels, int32_t frames);

  ~AudioBusManager();

 private:
  AudioBusManager();
  std::unique_ptr<AudioBus> m_pMain;
  std::vector<AudioBus*> m_Buses;  // owned; empty slots are reused first
  AudioBuffer m_Scratch;
  Mutex m_MixerLock;  // "Audio Mixer Mutex"
};

// The parameter values of one effect and the processors made from them, one per bus slot.
class AudioEffectStruct {
 public:
  // Types 0..6; values are read from options (by parameter name) or take the defaults.
  static std::unique_ptr<AudioEffectStruct> Make(int32_t type, const float* options = nullptr,
                                                 const bool* given = nullptr);
  ~AudioEffectStruct();  // empties every slot that holds it, then deletes its processors

  int32_t Type() const { return m_Type; }
  int32_t ParamCount() const { return static_cast<int32_t>(m_Values.size()); }
  float GetParam(int32_t index) const;
  // Clamps to the descriptor (integers floored), stores, and hands the value to every processor
  // under the mixer lock, so a block never runs with half a change.
  void SetParam(int32_t index, float value);
  AudioEffect* CreateInstance();
  void DestroyInstance(AudioEffect* instance);
  int32_t InstanceCount() const { return static_cast<int32_t>(m_Instances.size()); }

  KXObjectBase* m_pScript = nullptr;  // the script object that owns this struct, if any

 private:
  explicit AudioEffectStruct(int32_t type);
  int32_t m_Type;
  std::vector<float> m_Values;
  std::vector<std::unique_ptr<AudioEffect>> m_Instances;
};
