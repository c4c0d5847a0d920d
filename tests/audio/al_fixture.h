// A current audio context over a plain stereo device, made fresh for every test.
#pragma once
#include <gtest/gtest.h>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_records.h"

class AlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = CreateAudioContext(&device_);
    alcMakeContextCurrent(context_);
    alGetError();
  }
  void TearDown() override {
    alcMakeContextCurrent(nullptr);
    DestroyAudioContext(context_);
    alGetError();
  }

  uint32_t Source() {
    uint32_t id = 0;
    alGenSources(1, &id);
    return id;
  }
  // A buffer over the fixture's own silent 16-bit mono samples.
  uint32_t Buffer(int32_t frames = 100, int32_t rate = 44100) {
    uint32_t id = 0;
    alGenBuffers(1, &id);
    alBufferData(id, AL_FORMAT_MONO16, samples_, frames * 2, rate);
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
  float Getf(uint32_t id, int32_t param) {
    float v = -12345.0f;
    alGetSourcef(id, param, &v);
    return v;
  }

  ALCdevice_struct device_;
  ALCcontext* context_ = nullptr;
  int16_t samples_[100000] = {};
};
