#include <gtest/gtest.h>

#include "engine/platform/timing.h"

namespace {
int g_pumps;
void CountPump() { ++g_pumps; }

struct TimingTest : ::testing::Test {
  void SetUp() override {
    Timing_Init();
    g_pumps = 0;
    g_ProcessMessages = CountPump;
    g_SleepMargin = 10;
  }
  void TearDown() override { g_ProcessMessages = [] {}; }
};
}  // namespace

TEST_F(TimingTest, ClockNeverDecreases) {
  int64_t last = Timing_GetTimeUs();
  EXPECT_GE(last, 0);
  for (int i = 0; i < 100000; ++i) {
    int64_t now = Timing_GetTimeUs();
    ASSERT_GE(now, last);
    last = now;
  }
}

int64_t g_movedBy;
int64_t MovedCounter() { return Timing_StartCount() + g_movedBy; }

TEST_F(TimingTest, ReadsRightLongAfterTheStart) {
  constexpr int64_t kHourNs = 3600LL * 1000000000;
  struct Case { int64_t ns; int64_t us; } cases[] = {
      {3 * kHourNs, 3 * 3600LL * 1000000},
      {3 * kHourNs + 987654321, 3 * 3600LL * 1000000 + 987654},
      {40 * 24 * kHourNs + 1999, 40 * 24 * 3600LL * 1000000 + 1},
      {2000LL * 24 * kHourNs, 2000LL * 24 * 3600 * 1000000},
  };
  g_TimingCounter = MovedCounter;
  for (const Case& c : cases) {
    g_movedBy = c.ns;
    EXPECT_EQ(Timing_GetTimeUs(), c.us) << c.ns;
  }
  g_TimingCounter = Timing_SystemCounter;
}

TEST_F(TimingTest, NonPositiveSleepReturnsWithoutPumping) {
  for (bool precise : {false, true}) {
    Timing_SleepUs(0, precise);
    Timing_SleepUs(-5, precise);
  }
  EXPECT_EQ(g_pumps, 0);
}

// Lower bounds only: a sleep may overrun on a loaded machine, it may never return early.
TEST_F(TimingTest, SleepsLastAtLeastTheirTime) {
  struct Case { int64_t us; bool precise; int64_t atLeast; };
  const Case cases[] = {
      {2000, false, 2000},
      {8000, true, 8000},     // below the margin: spins the whole time
      {25000, true, 25000},   // 15 ms on the timer, then spins to the end
  };
  for (const Case& c : cases) {
    g_pumps = 0;
    int64_t t0 = Timing_GetTimeUs();
    Timing_SleepUs(c.us, c.precise);
    EXPECT_GE(Timing_GetTimeUs() - t0, c.atLeast) << c.us;
    if (c.precise) EXPECT_GE(g_pumps, 1) << c.us;
    else EXPECT_EQ(g_pumps, 0) << c.us;
  }
}

TEST_F(TimingTest, LongSleepIsClampedToThreeSeconds) {
  int64_t t0 = Timing_GetTimeUs();
  Timing_Sleep(5000000, false);
  int64_t took = Timing_GetTimeUs() - t0;
  EXPECT_GE(took, 3000000);
  EXPECT_LT(took, 5000000);
}
