// The device interface shared between a game thread that makes and deletes records and a mixing
// thread that walks the sources under "ALC".
#include <atomic>
#include <thread>

#include "engine/audio/al/panning.h"
#include "engine/audio/al/wave.h"
#include "tests/audio/al_fixture.h"

namespace {

using ThreadsTest = AlTest;

TEST_F(ThreadsTest, GenerateAndDeleteWhileTheMixerWalksTheSources) {
  InitPanning(&device_);
  std::atomic<bool> done{false};
  std::atomic<int64_t> checksum{0};
  std::atomic<int> walks{0};
  // Walks the playing sources as a mixer block does: gains, then the samples of the current buffer.
  std::thread mixer([&] {
    while (!done.load()) {
      ContextLock lock(context_);
      for (ALsource* s = context_->m_pSourceHead; s; s = s->m_pNext) {
        if (s->m_State != AL_PLAYING || !s->m_pCurrentBuffer) continue;
        SourceGains g;
        ComputeSourceGains(s, context_, &device_, s->m_TargetGain, &g);
        s->m_Gain = s->m_TargetGain;
        const ALbuffer* b = s->m_pCurrentBuffer;
        const auto* data = static_cast<const int16_t*>(b->m_pData);
        int64_t sum = 0;
        for (uint32_t i = 0; i < b->m_Length; ++i) sum += data[i];
        checksum += sum;
        if (++s->m_Position_Samples >= b->m_Length) s->m_Position_Samples = 0;
      }
      ++walks;
    }
  });

  // Enough rounds that the two threads surely overlap, however they are scheduled.
  for (int round = 0; round < 300 || (walks.load() < 300 && round < 200000); ++round) {
    uint32_t sources[4], buffers[4];
    alGenSources(4, sources);
    alGenBuffers(4, buffers);
    for (int i = 0; i < 4; ++i) {
      alBufferData(buffers[i], AL_FORMAT_MONO16, samples_, 64, 22050);
      alSourcei(sources[i], AL_BUFFER, static_cast<int32_t>(buffers[i]));
      alSource3f(sources[i], AL_POSITION, static_cast<float>(i), 0, -1);
      alSourcef(sources[i], AL_GAIN, 0.5f);
      alSourcePlay(sources[i]);
    }
    alDeleteBuffers(4, buffers);  // refused: the sources still play them
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    for (int i = 0; i < 4; ++i) {
      alSourceStop(sources[i]);
      alSourcei(sources[i], AL_BUFFER, 0);
    }
    alDeleteSources(4, sources);
    alDeleteBuffers(4, buffers);
  }
  done = true;
  mixer.join();
  EXPECT_EQ(context_->m_pSourceHead, nullptr);
  EXPECT_EQ(context_->m_pBufferHead, nullptr);
  EXPECT_EQ(context_->m_NextSourceId, 5u);  // every round reused the same four records
  EXPECT_EQ(checksum.load(), 0);  // only ever the fixture's silence, never freed memory
}

TEST_F(ThreadsTest, WaveLoadsOnTwoThreadsGetDistinctBuffers) {
  uint8_t image[48] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                       1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0,
                       128, 128, 128, 128};
  std::atomic<int> made{0};
  auto load = [&] {
    for (int i = 0; i < 200; ++i)
      if (LoadWaveBuffer(image, sizeof image) != 0) ++made;
  };
  std::thread other(load);
  load();
  other.join();
  EXPECT_EQ(made.load(), 400);
  int count = 0;
  for (const ALbuffer* b = context_->m_pBufferHead; b; b = b->m_pNext) ++count;
  EXPECT_EQ(count, 400);
}

}  // namespace
