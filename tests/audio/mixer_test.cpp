// The software mixer pumped block by block on a 48 kHz device: resampling, routing, ramps and the end of play.
#include <cmath>

#include "tests/audio/mixer_fixture.h"

namespace {

std::vector<float> Ramp(int32_t frames, float scale) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i) v[i] = static_cast<float>(i) * scale;
  return v;
}

TEST_F(MixerTest, TwoMonoSourcesSumIntoEverySampleOfBothChannels) {
  const uint32_t dc = Buffer16(std::vector<int16_t>(4096, 16384));  // 0.5
  Play(dc, 0.5f);
  Play(dc, 0.25f);
  const std::vector<int16_t> out = Block();
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 12288) << "sample " << i;
}

TEST_F(MixerTest, SixteenBitOutputIsLimitedAndTruncated) {
  const struct {
    float in;
    int16_t out;
  } cases[] = {{1.0f, 32767}, {-1.0f, -32768}, {1.5f, 32767}, {-1.5f, -32768}, {0.25f, 8192}, {-0.00002f, 0}};
  for (const auto& c : cases) {
    const uint32_t s = Play(Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(2048, c.in)));
    const std::vector<int16_t> out = Block(256);
    EXPECT_EQ(out[0], c.out) << c.in;
    EXPECT_EQ(out[511], c.out) << c.in;
    alSourceStop(s);
  }
}

TEST_F(MixerTest, HalfRateBufferAdvancesHalfAFramePerOutputFrame) {
  const uint32_t s = Play(Buffer(AL_FORMAT_MONO_FLOAT32, Ramp(4096, 1.0f / 4096), 24000));
  const ALsource* r = Record(s);
  EXPECT_EQ(r->m_Position_Samples, 0u);
  const std::vector<int16_t> out = Block();
  EXPECT_EQ(r->m_Position_Samples, 512u);
  EXPECT_EQ(r->m_Position_Fraction, 0u);
  // Odd output frames fall half way between two source frames.
  const float mid = (3.0f + 4.0f) / 2.0f / 4096.0f * 32768.0f;
  EXPECT_EQ(out[7 * 2], static_cast<int16_t>(mid));
}

TEST_F(MixerTest, FetchInterpolatesEveryFrameAtAnyStep) {
  std::vector<int16_t> samples(4000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
  for (const float pitch : {0.37f, 1.0f, 1.5f, 2.9f}) {
    const uint32_t s = Play(Buffer16(samples, 44100));
    alSourcef(s, AL_PITCH, pitch);
    ALsource* r = Record(s);
    r->m_Position_Samples = 3;
    r->m_Position_Fraction = 5000;
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(pitch * 44100.0f / 48000.0f * 16384.0f));
    std::vector<float> out(1000);
    ASSERT_EQ(Mixer_FetchFor(1, 2)(out.data(), 1000, r->m_pCurrentBuffer, r, &device_), 1000);
    uint64_t at = (3u << 14) + 5000;
    for (int t = 0; t < 1000; ++t, at += step) {
      const size_t p = at >> 14;
      const float f = static_cast<float>(at & 16383);
      const float want = samples[p] / 32768.0f * (1.0f - f / 16384.0f) + samples[p + 1] / 32768.0f * (f / 16384.0f);
      ASSERT_FLOAT_EQ(out[t], want) << "pitch " << pitch << " frame " << t;
    }
    alSourceStop(s);
  }
}

TEST_F(MixerTest, SourceStartedAfterTheLastMixBeginsInsideTheBlock) {
  const uint32_t dc = Buffer16(std::vector<int16_t>(4096, 16384));
  Mixer_SetLastMixTime(5'000'000);
  Audio_SetTickTime(5'010'000);  // 10 ms later: 480 frames at 48 kHz
  const uint32_t late = Play(dc);
  const std::vector<int16_t> out = Block();
  EXPECT_EQ(out[479 * 2], 0);
  EXPECT_EQ(out[480 * 2], 16384);
  EXPECT_EQ(out[1023 * 2 + 1], 16384);
  EXPECT_EQ(Record(late)->m_Position_Samples, 1024u - 480u);

  // A source already under way starts at the block's first frame.
  alSourceStop(late);
  const uint32_t moved = Play(dc);
  Record(moved)->m_Position_Samples = 100;
  Mixer_SetLastMixTime(5'000'000);
  EXPECT_EQ(Block()[0], 16384);
  EXPECT_EQ(Record(moved)->m_Position_Samples, 1124u);
}

TEST_F(MixerTest, NonLoopingBufferEndsOneFrameShortAndStops) {
  const uint32_t b = Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(1000, 0.5f));
  const uint32_t s = Play(b);
  std::vector<float> scratch(1024);
  const ALsource* r = Record(s);
  EXPECT_EQ(Mixer_FetchFor(1, 4)(scratch.data(), 1024, r->m_pCurrentBuffer, r, &device_), 999);

  const std::vector<int16_t> out = Block();
  EXPECT_EQ(out[998 * 2], 16384);
  EXPECT_EQ(out[999 * 2], 0);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(r->m_Position_Samples, 0u);
}

TEST_F(MixerTest, LoopCrossingContinuesFromTheLoopStart) {
  const uint32_t b = Buffer(AL_FORMAT_MONO_FLOAT32, Ramp(400, 1.0f / 512));
  const uint32_t s = Play(b);
  alSourcei(s, AL_LOOPING, 1);
  alSourced(s, AL_LOOP_START, 100.0 / 48000.0);
  alSourced(s, AL_LOOP_END, 200.0 / 48000.0);
  const ALsource* r = Record(s);
  ASSERT_EQ(r->m_pCurrentBuffer->m_LoopStart, 100u);
  ASSERT_EQ(r->m_pCurrentBuffer->m_LoopEnd, 200u);

  const std::vector<int16_t> out = Block(210);
  EXPECT_EQ(r->m_Position_Samples, 110u);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_PLAYING);
  // Frame 199 blends toward the loop start, frame 200 plays the loop start itself.
  EXPECT_EQ(out[199 * 2], static_cast<int16_t>(199.0f / 512 * 32768));
  EXPECT_EQ(out[200 * 2], static_cast<int16_t>(100.0f / 512 * 32768));
  EXPECT_EQ(out[209 * 2], static_cast<int16_t>(109.0f / 512 * 32768));
}

TEST_F(MixerTest, LoopOfNoLengthPlaysThroughInsteadOfDividingByZero) {
  const uint32_t s = Play(Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(300, 0.5f)));
  alSourcei(s, AL_LOOPING, 1);
  ALbuffer* b = Record(s)->m_pCurrentBuffer;
  b->m_LoopStart = b->m_LoopEnd = 50;  // what a zero-length loop leaves behind
  const std::vector<int16_t> out = Block(512);
  EXPECT_EQ(out[298 * 2], 16384);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(MixerTest, QueueRunsBufferToBufferAndStopsWhenTheLastEnds) {
  const uint32_t a = Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(300, 0.25f));
  const uint32_t b = Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(300, 0.5f));
  uint32_t s = 0;
  alGenSources(1, &s);
  alSourcei(s, AL_SOURCE_2D, 1);
  const uint32_t ids[] = {a, b};
  alSourceQueueBuffers(s, 2, ids);
  alSourcePlay(s);

  const std::vector<int16_t> out = Block();
  EXPECT_EQ(out[299 * 2], 8192);
  EXPECT_EQ(out[300 * 2], 16384);  // the second buffer follows without a gap
  EXPECT_EQ(out[598 * 2], 16384);
  EXPECT_EQ(out[700 * 2], 0);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Geti(s, AL_BUFFER), 0);
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 2);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 2);
}

TEST_F(MixerTest, SourceOutsideTheDevicesListenerMaskAdvancesUnheard) {
  const uint32_t dc = Buffer16(std::vector<int16_t>(4096, 16384));
  const uint32_t heard = Play(dc, 0.5f);
  const uint32_t unheard = Play(dc, 0.25f);
  alSourceListenerMask(unheard, 2);
  const std::vector<int16_t> out = Block();
  EXPECT_EQ(out[0], 8192);
  EXPECT_EQ(out[2047], 8192);
  EXPECT_EQ(Record(heard)->m_Position_Samples, 1024u);
  EXPECT_EQ(Record(unheard)->m_Position_Samples, 1024u);
}

TEST_F(MixerTest, GainChangesRampAcrossTheNextBlock) {
  const uint32_t dc = Buffer16(std::vector<int16_t>(48000, 16384));
  const struct {
    float to;
    bool silentAfter;
  } cases[] = {{0.0f, true}, {0.001f, true}, {0.0005f, true}, {0.002f, false}};
  for (const auto& c : cases) {
    const uint32_t s = Play(dc, 1.0f);
    Block();
    alSourcef(s, AL_GAIN, c.to);
    const std::vector<int16_t> ramp = Block();
    for (int t = 0; t < 1024; t += 128) {
      const float expected = 16384.0f * (1.0f + (c.to - 1.0f) * static_cast<float>(t) / 1024.0f);
      EXPECT_NEAR(ramp[t * 2], expected, 2.0f) << "to " << c.to << " frame " << t;
    }
    const std::vector<int16_t> after = Block();
    if (c.silentAfter)
      EXPECT_EQ(after[512 * 2], 0) << c.to;
    else
      EXPECT_GT(after[512 * 2], 0) << c.to;
    alSourceStop(s);
  }
}

TEST_F(MixerTest, StereoSourceIsRoutedToEveryDeviceLayout) {
  std::vector<float> lr;
  for (int i = 0; i < 1024; ++i) {
    lr.push_back(0.5f);
    lr.push_back(0.25f);
  }
  const struct {
    int32_t format;
    std::vector<int16_t> frame;
  } cases[] = {
      {AL_FORMAT_MONO16, {12288}},  // both sides at half gain
      {AL_FORMAT_STEREO16, {16384, 8192}},
      {AL_FORMAT_QUAD16, {16384, 8192, 16384, 8192}},
      {AL_FORMAT_51CHN16, {16384, 8192, 12288, 12288, 16384, 8192}},
      {AL_FORMAT_61CHN16, {16384, 8192, 0, 0, 16384, 8192, 0}},  // front and side pairs
      {AL_FORMAT_71CHN16, {16384, 8192, 17375, 0, 8192, 4096, 16384, 8192}},
  };
  for (const auto& c : cases) {
    Reopen(c.format);
    Play(Buffer(AL_FORMAT_STEREO_FLOAT32, lr));
    const std::vector<int16_t> out = Block(256);
    ASSERT_EQ(static_cast<int32_t>(c.frame.size()), Channels());
    for (int32_t k = 0; k < Channels(); ++k)
      EXPECT_EQ(out[static_cast<size_t>(100 * Channels() + k)], c.frame[k]) << "format " << c.format << " ch " << k;
  }
}

TEST_F(MixerTest, FloatDeviceGetsTheMixUnconverted) {
  Reopen(AL_FORMAT_STEREO_FLOAT32);
  Play(Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(512, 1.75f)));
  std::vector<float> out(512, 0.0f);
  Mixer_RenderBlock(&device_, out.data(), 256);
  EXPECT_FLOAT_EQ(out[0], 1.75f);
  EXPECT_FLOAT_EQ(out[511], 1.75f);
}

TEST_F(MixerTest, UnmixableFormatIsSkippedButAdvances) {
  std::vector<double> samples(2048, 0.5);
  uint32_t b = 0;
  alGenBuffers(1, &b);
  alBufferData(b, AL_FORMAT_MONO_DOUBLE_EXT, samples.data(), static_cast<int32_t>(samples.size() * 8), 48000);
  if (!alIsBuffer(b) || alGetError() != AL_NO_ERROR) GTEST_SKIP() << "double buffers are refused earlier";
  const uint32_t s = Play(b);
  EXPECT_EQ(Block(256)[0], 0);
  EXPECT_EQ(Record(s)->m_Position_Samples, 256u);
}

TEST_F(MixerTest, NoMainBusLeavesTheOutputUntouched) {
  AudioBusManager::Destroy();
  Play(Buffer(AL_FORMAT_MONO_FLOAT32, std::vector<float>(512, 0.5f)));
  std::vector<int16_t> out(512, 7);
  MixDevice(&device_, out.data(), 256);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[511], 7);
}

}  // namespace
