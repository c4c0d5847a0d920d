// The effect processors on blocks of known samples.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/audio/effects/effects.h"
#include "engine/audio/effects/output_format.h"

namespace {

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override { Audio_SetOutputFormat(48000, 2); }
  void TearDown() override { Audio_SetOutputFormat(48000, 2); }
};

std::vector<float> Impulse(int32_t frames, int32_t channels) {
  std::vector<float> v(static_cast<size_t>(frames) * channels, 0.0f);
  for (int32_t c = 0; c < channels; ++c) v[c] = 1.0f;
  return v;
}

TEST_F(EffectsTest, GainSetToZeroFadesOverFrames) {
  const float values[] = {0, 1};
  GainEffect gain(values);
  gain.SetParam(1, 0.0f);
  std::vector<float> dc(2 * 600, 1.0f);
  gain.Process(dc.data(), 2, 600);
  EXPECT_NEAR(dc[0], 0.974160f, 1e-5f);
  EXPECT_GT(dc[2 * 10], 0.5f);
  EXPECT_LT(dc[2 * 500], 1e-4f);
  EXPECT_EQ(dc[1], dc[0]);
}

TEST_F(EffectsTest, BitcrusherAtTwoBitsGivesOnlyFourLevels) {
  const float values[] = {0, 1, 1, 2, 1};  // factor 1, resolution 2, mix 1
  BitcrusherEffect crusher(values);
  std::vector<float> wave(2000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = 1.2f * std::sin(static_cast<float>(i) * 0.01f);
  crusher.Process(wave.data(), 1, 2000);
  std::set<float> levels(wave.begin(), wave.end());
  EXPECT_EQ(levels, (std::set<float>{-1.0f, -0.5f, 0.0f, 1.0f}));
}

TEST_F(EffectsTest, BitcrusherFactorHoldsEachCapture) {
  const float values[] = {0, 1, 3, 16, 1};  // factor 3
  BitcrusherEffect crusher(values);
  std::vector<float> ramp = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
  crusher.Process(ramp.data(), 1, 7);
  EXPECT_NEAR(ramp[0], 0.1f, 1e-4f);
  EXPECT_EQ(ramp[1], ramp[0]);
  EXPECT_EQ(ramp[2], ramp[0]);
  EXPECT_NEAR(ramp[3], 0.4f, 1e-4f);
  EXPECT_NEAR(ramp[6], 0.7f, 1e-4f);
}

TEST_F(EffectsTest, DelayOfTimeZeroDelaysOneFrame) {
  const float values[] = {0, 0, 0, 1};  // time 0, feedback 0, mix 1
  DelayEffect delay(values);
  std::vector<float> in = Impulse(4, 2);
  delay.Process(in.data(), 2, 4);
  EXPECT_EQ(in, (std::vector<float>{0, 0, 1, 1, 0, 0, 0, 0}));
}

TEST_F(EffectsTest, BypassedDelayKeepsItsTail) {
  const float values[] = {1, 0.01f, 0, 1};  // bypassed, 480 frames, no feedback, all wet
  DelayEffect delay(values);
  std::vector<float> block = Impulse(1000, 1);
  std::vector<float> dry = block;
  delay.Process(block.data(), 1, 100);
  EXPECT_EQ(std::vector<float>(block.begin(), block.begin() + 100), std::vector<float>(dry.begin(), dry.begin() + 100));
  delay.SetParam(0, 0);
  delay.Process(block.data() + 100, 1, 900);
  EXPECT_NEAR(block[481], 1.0f, 1e-6f);
  EXPECT_EQ(block[480], 0.0f);
  EXPECT_EQ(block[482], 0.0f);
}

TEST_F(EffectsTest, DelayMadeForSixChannelsPassesFurtherChannelsThrough) {
  Audio_SetOutputFormat(48000, 6);
  const float values[] = {0, 0, 0.5f, 1};
  DelayEffect delay(values);
  ASSERT_EQ(delay.LineChannels(), 6);
  std::vector<float> block(8 * 512);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i % 8) + 1.0f;
  const std::vector<float> in = block;
  delay.Process(block.data(), 8, 512);
  EXPECT_EQ(block[8 * 3 + 6], in[8 * 3 + 6]);
  EXPECT_EQ(block[8 * 3 + 7], in[8 * 3 + 7]);
  EXPECT_NE(block[8 * 3 + 5], in[8 * 3 + 5]);  // the line's own channels are delayed
}

TEST_F(EffectsTest, FiltersPassTheirBandAndStopTheOther) {
  const struct {
    bool high;
    bool alternating;
    bool passes;
  } cases[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    const float values[] = {0, 1000, 1};
    std::unique_ptr<AudioEffect> f = CreateAudioEffect(c.high ? kEffectHPF2 : kEffectLPF2, values);
    std::vector<float> block(4000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = c.alternating && (i & 1) ? -1.0f : 1.0f;
    f->Process(block.data(), 1, 4000);
    const float level = std::fabs(block[3999]);
    if (c.passes)
      EXPECT_NEAR(level, 1.0f, 0.01f) << c.high << c.alternating;
    else
      EXPECT_LT(level, 0.01f) << c.high << c.alternating;
  }
}

TEST_F(EffectsTest, ReverbTailStartsAtTheShortestComb) {
  const float values[] = {0, 0.7f, 0.1f, 1};  // all wet
  Reverb1Effect reverb(values);
  std::vector<float> block = Impulse(2000, 2);
  reverb.Process(block.data(), 2, 2000);
  auto first = [&](int32_t channel) {
    for (int32_t f = 0; f < 2000; ++f)
      if (block[static_cast<size_t>(f) * 2 + channel] != 0.0f) return f;
    return -1;
  };
  EXPECT_EQ(first(0), 1116);
  EXPECT_EQ(first(1), 1139);  // odd channels are spread by 23 frames
}

TEST_F(EffectsTest, TremoloIntensityZeroIsTheIdentity) {
  const float values[] = {0, 7, 0, 0.3f, 2};
  TremoloEffect tremolo(values);
  std::vector<float> block(2 * 4800);
  for (size_t i = 0; i < block.size(); ++i) block[i] = std::sin(static_cast<float>(i));
  const std::vector<float> in = block;
  tremolo.Process(block.data(), 2, 4800);
  EXPECT_EQ(block, in);
}

TEST_F(EffectsTest, SquareTremoloGatesAtItsRate) {
  const float values[] = {0, 10, 1, 0.5f, 3};  // 10 Hz square, odd channels half a cycle later
  TremoloEffect tremolo(values);
  std::vector<float> block(2 * 48000, 1.0f);
  tremolo.Process(block.data(), 2, 48000);
  int32_t rises = 0, between = 0, opposite = 0;
  for (int32_t f = 1; f < 48000; ++f) {
    const float v = block[static_cast<size_t>(f) * 2], prev = block[static_cast<size_t>(f - 1) * 2];
    if (v > 0.5f && prev <= 0.5f) ++rises;
    if (v != 0.0f && v != 1.0f) ++between;
    if ((v > 0.5f) != (block[static_cast<size_t>(f) * 2 + 1] > 0.5f)) ++opposite;
  }
  EXPECT_EQ(rises, 10);
  EXPECT_LE(between, 20 * 10);  // each edge blends across one table step: 1/512 of a 4800-frame cycle
  EXPECT_GT(opposite, 47900);
}

TEST_F(EffectsTest, UnknownTypeMakesNoProcessor) {
  const float values[8] = {};
  EXPECT_EQ(CreateAudioEffect(7, values), nullptr);
  EXPECT_EQ(CreateAudioEffect(-1, values), nullptr);
  EXPECT_EQ(AudioEffect_ParamCount(7), 0);
}

}  // namespace
