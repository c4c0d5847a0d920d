// The gain fader on a clock the test moves.
#include <gtest/gtest.h>

#include "engine/audio/manager/gain_fader.h"
#include "engine/platform/timing.h"

namespace {

int64_t s_Ns = 0;
int64_t Counter() { return Timing_StartCount() + s_Ns; }

class FaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Timing_Init();
    s_Ns = 5000000000;
    g_TimingCounter = Counter;
  }
  void TearDown() override { g_TimingCounter = Timing_SystemCounter; }
  static void AdvanceMs(int64_t ms) { s_Ns += ms * 1000000; }
};

TEST_F(FaderTest, ImmediateSetsNeedNoUpdate) {
  for (int64_t ms : {0, -5}) {
    GainFader f;
    f.Init(1.0f);
    f.Set(0.5f, ms);
    EXPECT_EQ(f.Get(), 0.5f) << ms;
    AdvanceMs(10);
    f.Update();
    EXPECT_EQ(f.Get(), 0.5f) << ms;
  }
}

TEST_F(FaderTest, RampsLinearlyAndLandsExactly) {
  GainFader f;
  f.Init(0.0f);
  f.Set(1.0f, 1000);
  EXPECT_EQ(f.Get(), 0.0f);  // nothing moves before an update
  struct Step {
    int64_t advance;
    float expected;
  };
  const Step steps[] = {{250, 0.25f}, {250, 0.5f}, {499, 0.999f}, {1, 1.0f}, {500, 1.0f}};
  for (const Step& s : steps) {
    AdvanceMs(s.advance);
    EXPECT_EQ(f.Get(), f.current);
    f.Update();
    if (s.expected == 1.0f)
      EXPECT_EQ(f.Get(), 1.0f);
    else
      EXPECT_NEAR(f.Get(), s.expected, 1e-5f);
  }
}

TEST_F(FaderTest, ASecondRampStartsWhereTheFirstStands) {
  GainFader f;
  f.Init(0.0f);
  f.Set(1.0f, 1000);
  AdvanceMs(500);
  f.Update();
  f.Set(0.0f, 500);
  EXPECT_NEAR(f.Get(), 0.5f, 1e-5f);
  AdvanceMs(250);
  f.Update();
  EXPECT_NEAR(f.Get(), 0.25f, 1e-5f);
  AdvanceMs(250);
  f.Update();
  EXPECT_EQ(f.Get(), 0.0f);
}

}  // namespace
