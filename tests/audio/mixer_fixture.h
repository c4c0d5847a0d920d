// A current context over a device of a chosen format, a bus manager, and the mixer pumped block by block.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_records.h"
#include "engine/audio/al/panning.h"
#include "engine/audio/bus/audio_bus.h"
#include "engine/audio/effects/output_format.h"
#include "engine/audio/mixer/mixer.h"

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(AL_FORMAT_STEREO16); }
  void TearDown() override { Close(); }

  void Open(int32_t format, int32_t rate = 48000) {
    device_.m_Format = format;
    device_.m_Frequency = rate;
    InitPanning(&device_);
    context_ = CreateAudioContext(&device_);
    alcMakeContextCurrent(context_);
    AudioBusManager::Create();
    Mixer_SetLastMixTime(0);
    Audio_SetTickTime(0);
    alGetError();
  }
  void Close() {
    AudioBusManager::Destroy();
    alcMakeContextCurrent(nullptr);
    DestroyAudioContext(context_);
    context_ = nullptr;
    alGetError();
  }
  void Reopen(int32_t format) {
    Close();
    Open(format);
  }

  int32_t Channels() const { return FormatChannels(device_.m_Format); }

  // A buffer over samples the fixture keeps alive.
  uint32_t Buffer(int32_t format, std::vector<float> values, int32_t rate = 48000) {
    uint32_t id = 0;
    alGenBuffers(1, &id);
    keep_.push_back(std::move(values));
    const auto& v = keep_.back();
    alBufferData(id, format, v.data(), static_cast<int32_t>(v.size() * sizeof(float)), rate);
    return id;
  }
  uint32_t Buffer16(std::vector<int16_t> values, int32_t rate = 48000, int32_t format = AL_FORMAT_MONO16) {
    uint32_t id = 0;
    alGenBuffers(1, &id);
    keep16_.push_back(std::move(values));
    const auto& v = keep16_.back();
    alBufferData(id, format, v.data(), static_cast<int32_t>(v.size() * sizeof(int16_t)), rate);
    return id;
  }
  // A 2D source on a buffer at a gain, playing.
  uint32_t Play(uint32_t buffer, float gain = 1.0f) {
    uint32_t id = 0;
    alGenSources(1, &id);
    alSourcei(id, AL_SOURCE_2D, 1);
    alSourcei(id, AL_BUFFER, static_cast<int32_t>(buffer));
    alSourcef(id, AL_GAIN, gain);
    alSourcePlay(id);
    return id;
  }
  ALsource* Record(uint32_t id) {
    for (ALsource* s = context_->m_pSourceHead; s; s = s->m_pNext)
      if (s->m_Id == id) return s;
    return nullptr;
  }
  int32_t Geti(uint32_t id, int32_t param) {
    int32_t v = -12345;
    alGetSourcei(id, param, &v);
    return v;
  }
  // One 16-bit block through the mixer and the position update.
  std::vector<int16_t> Block(int32_t frames = 1024) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * Channels(), 0);
    Mixer_RenderBlock(&device_, out.data(), frames);
    return out;
  }

  ALCdevice_struct device_;
  ALCcontext* context_ = nullptr;
  std::vector<std::vector<float>> keep_;
  std::vector<std::vector<int16_t>> keep16_;
};
