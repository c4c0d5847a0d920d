// The audio manager started on a null output device that the test pumps itself, on a clock
// the test moves, with sound assets over WAVE images the fixture keeps.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_internal.h"
#include "engine/audio/al/panning.h"
#include "engine/audio/device/audio_device.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/emitters.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/null/null_device.h"
#include "engine/platform/console_capture.h"
#include "engine/platform/timing.h"

class ManagerTest : public ::testing::Test {
 public:
  struct Asset {
    int32_t frames = 4800;  // 0: no data block
    bool ogg = false;       // compressed: played through the Ogg manager
  };

 protected:
  void SetUp() override {
    Timing_Init();
    s_Ns = 1000000000;
    g_TimingCounter = Counter;
    AudioLayer_SetOpener(OpenNull);
    Audio_SetNoAudio(false);
    Audio_SetEnabled(true);
    Audio_Init();
    Mixer_SetLastMixTime(0);
  }
  void TearDown() override {
    Audio_Shutdown();
    Audio_SetOggManager(nullptr);
    Audio_SetEnabled(false);
    AudioLayer_SetOpener(nullptr);
    g_TimingCounter = Timing_SystemCounter;
  }

  static int64_t Counter() { return Timing_StartCount() + s_Ns; }
  static AudioDevice* OpenNull() {
    auto* device = new ALCdevice_null();
    device->Open(nullptr);
    InitPanning(device);
    return device;  // no thread: the test pumps
  }
  static void AdvanceMs(int64_t ms) { s_Ns += ms * 1000000; }

  // Sound assets 0 .. n-1: 16-bit mono WAVE images at 48000 Hz.
  void MakeAssets(const std::vector<Asset>& assets) {
    Audio_ResizeAssets(static_cast<int32_t>(assets.size()));
    images_.clear();
    for (size_t i = 0; i < assets.size(); ++i) {
      auto sound = std::make_unique<cAudio_Sound>();
      sound->name = "snd" + std::to_string(i) + ".wav";
      sound->compressed = assets[i].ogg;
      if (assets[i].frames > 0) {
        images_.push_back(Entry(assets[i].frames));
        sound->dataBlock = images_.back().data();
        sound->dataSize = static_cast<uint32_t>(images_.back().size() - 4);
      }
      Audio_SetAsset(static_cast<int32_t>(i), std::move(sound), ("snd" + std::to_string(i)).c_str());
    }
    Audio_LoadAllSoundData();
  }

  // An AUDO entry: the size word, then a WAVE image of frames samples of 0.25.
  static std::vector<uint8_t> Entry(int32_t frames) {
    std::vector<uint8_t> e;
    auto u32 = [&e](uint32_t v) {
      for (int i = 0; i < 4; ++i) e.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&e](uint16_t v) {
      e.push_back(static_cast<uint8_t>(v));
      e.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t bytes = static_cast<uint32_t>(frames) * 2;
    u32(44 + bytes);
    e.insert(e.end(), {'R', 'I', 'F', 'F'});
    u32(36 + bytes);
    e.insert(e.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    e.insert(e.end(), {'d', 'a', 't', 'a'});
    u32(bytes);
    for (int32_t i = 0; i < frames; ++i) u16(8192);
    return e;
  }

  static int32_t Play(int32_t sound, float priority = 1.0f, bool loop = false) {
    SoundPlayRequest r;
    r.soundId = sound;
    r.priority = priority;
    r.loop = loop;
    return r.Play();
  }
  static int32_t PlayOn(int32_t sound, int32_t emitter) {
    SoundPlayRequest r;
    r.kind = SoundPlayRequest::ON_EMITTER;
    r.soundId = sound;
    r.emitterIndex = emitter;
    return r.Play();
  }
  static int32_t PlayAt(int32_t sound, float x, float y, float z) {
    SoundPlayRequest r;
    r.kind = SoundPlayRequest::AT_POSITION;
    r.soundId = sound;
    r.x = x;
    r.y = y;
    r.z = z;
    return r.Play();
  }

  static void Pump(int blocks = 1) {
    auto* device = static_cast<ALCdevice_null*>(AudioLayer_Device());
    for (int i = 0; i < blocks; ++i) device->Pump();
  }
  static ALsource* SourceOf(const CNoise* v) { return AL_FindSource(AL_CurrentContext(), v->Source()); }
  static ALsource* SourceOfId(int32_t voiceId) {
    for (auto& v : Audio_Voices())
      if (v->voiceId == static_cast<uint32_t>(voiceId)) return SourceOf(v.get());
    return nullptr;
  }
  static CNoise* VoiceOfId(int32_t voiceId) {
    for (auto& v : Audio_Voices())
      if (v->voiceId == static_cast<uint32_t>(voiceId)) return v.get();
    return nullptr;
  }

  static inline int64_t s_Ns = 0;
  std::vector<std::vector<uint8_t>> images_;
};
