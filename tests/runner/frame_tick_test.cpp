// Frame pacing and the game speed: the wait and swap interval a tick computes, checked through
// a clock that records waits instead of sleeping.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/runner_state.h"
#include "engine/core/rvalue.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/runner_services.h"

namespace {

struct PacingCase {
  const char* name;
  int32_t rate;
  bool paced;
  float refresh;
  bool vsync;
  int64_t elapsed;
  int64_t wait;
  int32_t swap;
};

TEST(FramePacing, TableOfRatesAndDisplays) {
  const PacingCase cases[] = {
      {"60 on 60 Hz", 60, true, 60.0f, false, 0, 0, 1},
      {"60 on 60 Hz with vsync", 60, true, 60.0f, true, 0, 0, 1},
      {"60 on 144 Hz", 60, true, 144.0f, false, 0, 16666, 0},
      {"60 on 144 Hz with vsync", 60, true, 144.0f, true, 0, 16666, 1},
      {"60 on 144 Hz, 5 ms gone", 60, true, 144.0f, false, 5000, 11666, 0},
      {"30 on 144 Hz", 30, true, 144.0f, false, 0, 33333, 0},
      {"30 on 150 Hz", 30, true, 150.0f, false, 0, 33333, 0},
      {"1000 on 60 Hz", 1000, true, 60.0f, false, 0, 0, 0},
      {"1000 on 60 Hz with vsync", 1000, true, 60.0f, true, 0, 0, 1},
      {"30 on 60 Hz", 30, true, 60.0f, false, 0, 0, 2},
      {"frame longer than the period", 60, true, 144.0f, false, 40000, 0, 0},
      {"room speed 1", 1, true, 60.0f, false, 0, 1000000, 0},
      {"no rate set", 60, false, 144.0f, false, 0, 0, 0},
  };
  for (const PacingCase& c : cases) {
    FrameDisplay display;
    display.refreshRate = c.refresh;
    display.vsync = c.vsync;
    const FramePacing p = FramePacing_Compute(c.rate, c.paced, c.elapsed, display, 7);
    EXPECT_EQ(p.waitUs, c.wait) << c.name;
    EXPECT_EQ(p.swapInterval, c.swap) << c.name;
  }
}

TEST(FramePacing, DisabledTestKeepsTheSwapIntervalAndWaits) {
  FrameDisplay display;
  display.timingMethod = 1;
  FramePacing p = FramePacing_Compute(60, true, 0, display, 3);
  EXPECT_EQ(p.waitUs, 16666);
  EXPECT_EQ(p.swapInterval, 3);
  display = FrameDisplay();
  display.timingWait = false;  // a debugger switched waiting off
  p = FramePacing_Compute(60, true, 0, display, 2);
  EXPECT_EQ(p.waitUs, 0);
  EXPECT_EQ(p.swapInterval, 2);
}

// A clock that only moves when the tick waits.
struct FakeClock {
  int64_t now = 5000000;
  std::vector<int64_t> sleeps;
  int64_t lent = 0;  // what the "workers" take of each wait
  int64_t perRead = 0;  // time that passes at every reading of the clock
  FrameClock clock{Now, Sleep, Adjust, this};
  static int64_t Now(void* u) {
    auto* c = static_cast<FakeClock*>(u);
    const int64_t t = c->now;
    c->now += c->perRead;
    return t;
  }
  static void Sleep(void* u, int64_t us) {
    auto* c = static_cast<FakeClock*>(u);
    c->sleeps.push_back(us);
    c->now += us;
  }
  static int64_t Adjust(void* u, int64_t us) { return us - static_cast<FakeClock*>(u)->lent; }
};

class FrameTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameTick_SetClock(&clock.clock);
    g_RunnerRunning = false;  // the tick paces and returns without a frame step
    g_FrameTiming = FrameTiming();
    g_FrameTiming.frameStart = clock.now;
    g_FrameTiming.previousTick = clock.now;
    g_FrameDisplay = FrameDisplay();
    GameSpeed = GameSpeedRecord();
  }
  void TearDown() override {
    FrameTick_SetClock(nullptr);
    g_RunnerOptions = RunnerOptions();
    g_CurrentRoomSpeed = nullptr;
    g_FrameTiming = FrameTiming();
    g_FrameDisplay = FrameDisplay();
    GameSpeed = GameSpeedRecord();
  }
  FakeClock clock;
};

TEST_F(FrameTickTest, GameSpeed60On144HzSleepsThePeriodLessTheWorkersShare) {
  g_RunnerOptions.newFormat = true;
  g_FrameDisplay.refreshRate = 144.0f;
  GameSpeed_Set(60.0);
  clock.lent = 666;
  EXPECT_EQ(FrameTick(), 60);
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], 16000);
  EXPECT_EQ(g_FrameTiming.targetFrameRate, 60);
  EXPECT_EQ(g_FrameTiming.swapInterval, 0);
}

void Present(bool, int32_t) {}

TEST_F(FrameTickTest, GameSpeed60On60HzLetsThePresentationWait) {
  RunnerServices services{};
  services.endFrame = Present;
  g_RunnerServices = &services;
  g_RunnerOptions.newFormat = true;
  GameSpeed_Set(60.0);
  FrameTick();
  FrameTick();
  g_RunnerServices = nullptr;
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(g_FrameTiming.swapInterval, 1);
}

TEST_F(FrameTickTest, WithoutAPresentingDisplayTheTickSleepsThePeriodItself) {
  g_RunnerOptions.newFormat = true;
  GameSpeed_Set(60.0);
  FrameTick();
  EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{16666}));
  EXPECT_EQ(g_FrameTiming.swapInterval, 0);
}

TEST_F(FrameTickTest, GameSpeedZeroNeverWaits) {
  g_RunnerOptions.newFormat = true;
  GameSpeed_Set(0.0);
  EXPECT_EQ(GameSpeed_GetFPS(), 30.0);  // no period measured yet
  clock.now += 25000;
  FrameTick();
  EXPECT_TRUE(clock.sleeps.empty());
  clock.now += 20000;
  FrameTick();
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(GameSpeed.lastPeriod, 20000);
  EXPECT_DOUBLE_EQ(GameSpeed_GetFPS(), 50.0);
}

TEST_F(FrameTickTest, RoomSpeedZeroBecomesOneAndWaitsASecond) {
  static int32_t speed = 0;
  speed = 0;
  g_CurrentRoomSpeed = [] { return &speed; };
  FrameTick();
  EXPECT_EQ(speed, 1);
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], 1000000);
}

TEST_F(FrameTickTest, WithoutARoomAnOldFormatGameRunsAt60) {
  g_FrameDisplay.refreshRate = 144.0f;
  FrameTick();
  EXPECT_EQ(g_FrameTiming.targetFrameRate, 60);
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], 16666);
}

// Frees count structs onto the recycle list.
void Recycle(int32_t count) {
  std::vector<KXObjectBase*> made;
  for (int32_t i = 0; i < count; ++i) made.push_back(KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false));
  for (KXObjectBase* o : made) GC_FreeObject(o, false);
}

TEST_F(FrameTickTest, TheWaitDeletesRecycledObjectsEightAtATimeUntilItIsSpent) {
  KXObjectBase_DeleteRecycled();
  g_FrameDisplay.refreshRate = 144.0f;
  static int32_t speed = 1000;  // a 1,000 microsecond period
  g_CurrentRoomSpeed = [] { return &speed; };
  Recycle(40);
  ASSERT_EQ(KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT), 40);
  clock.perRead = 300;  // each look at the clock costs 300 microseconds
  FrameTick();
  const int32_t left = KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT);
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 40);
  EXPECT_EQ((40 - left) % 8, 0);
  // With time to spare every one goes, and the sleep gets what the deletions left.
  clock.perRead = 0;
  clock.sleeps.clear();
  speed = 30;
  g_FrameTiming.frameStart = clock.now;
  FrameTick();
  EXPECT_EQ(KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT), 0);
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], 33333);
}

TEST(GameSpeed, AdvanceStepsByThePeriodAndPauseStopsTheAccumulation) {
  FakeClock clock;
  FrameTick_SetClock(&clock.clock);
  GameSpeed_Set(50.0);
  EXPECT_EQ(GameSpeed.lastStep, clock.now);
  GameSpeed_Advance();
  GameSpeed_Advance();
  EXPECT_EQ(GameSpeed.lastPeriod, 20000);
  EXPECT_EQ(GameSpeed.accumulated, 40000);
  GameSpeed.paused = true;
  GameSpeed_Advance();
  EXPECT_EQ(GameSpeed.accumulated, 40000);
  EXPECT_EQ(GameSpeed.lastStep, clock.now + 60000);
  EXPECT_DOUBLE_EQ(GameSpeed_GetFPS(), 50.0);
  GameSpeed_Set(-1.0);  // no rate: the step time is now
  EXPECT_EQ(GameSpeed.lastStep, 0);
  EXPECT_EQ(GameSpeed.accumulated, 0);
  EXPECT_FALSE(GameSpeed.paused);
  FrameTick_SetClock(nullptr);
  GameSpeed = GameSpeedRecord();
}

}  // namespace
