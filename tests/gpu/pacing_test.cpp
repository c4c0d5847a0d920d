// Frame pacing against a fake clock: the sleep budget, late frames, the slack carried between
// frames, and the fall-back to sleeping when vertical-blank timing is unavailable or unreliable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/console.h"
#include "tests/gpu/recording_fixture.h"

namespace {

using gputest::RecordingDevice;

struct FakeClock {
  int64_t now = 1000000;
  std::vector<int64_t> sleeps;
  int64_t lentToJobs = 0;  // what background work takes out of each wait
};

int64_t Now(void* u) { return static_cast<FakeClock*>(u)->now; }
void Sleep(void* u, int64_t us) {
  auto* c = static_cast<FakeClock*>(u);
  c->sleeps.push_back(us);
  c->now += us;
}
int64_t Adjust(void* u, int64_t us) {
  auto* c = static_cast<FakeClock*>(u);
  const int64_t jobs = us < c->lentToJobs ? us : c->lentToJobs;
  c->now += jobs;
  return us - jobs;
}

class Capture : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    char line[512];
    vsnprintf(line, sizeof line, format, args);
    lines.emplace_back(line);
    return nullptr;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines) n += l == text ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

const char* kReverting =
    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";

class GpuPacing : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_DebugConsole;
    g_DebugConsole = &console;
    const FrameClock fc{Now, Sleep, Adjust, &clock};
    fake_ = fc;
    FrameTick_SetClock(&fake_);
    g_FrameTiming.targetFrameRate = 60;
    g_FrameTiming.swapInterval = 1;
  }
  void TearDown() override {
    FrameTick_SetClock(nullptr);
    g_DebugConsole = saved_;
  }
  FakeClock clock;
  Capture console;
  RecordingDevice dev;

 private:
  FrameClock fake_{};
  tagIConsole* saved_ = nullptr;
};

TEST_F(GpuPacing, SleepBudgetFollowsThePeriodElapsedTimeAndSlack) {
  // P = 16666 us at speed 60; the wait sleeps until 1.5 ms before it, then waits for the blank.
  EXPECT_FALSE(GR_Display_TimingWait());
  EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{16666 - 1500}));
  const int64_t firstEnd = clock.now;
  EXPECT_EQ(g_GpuFrame.lastFrameEnd, firstEnd);
  EXPECT_EQ(g_GpuFrame.frameSlack, 0);

  clock.now += 5000;  // the frame's own work
  EXPECT_FALSE(GR_Display_TimingWait());
  EXPECT_EQ(clock.sleeps.back(), 16666 - 1500 - 5000);
  // The frame ended 1.5 ms early against the wanted period: that is carried as slack.
  EXPECT_EQ(g_GpuFrame.frameSlack, firstEnd + 16666 - clock.now);
  EXPECT_EQ(g_GpuFrame.frameSlack, 1500);

  clock.now += 3000;
  EXPECT_FALSE(GR_Display_TimingWait());
  EXPECT_EQ(clock.sleeps.back(), 16666 - 1500 - 3000 + 1500);
  EXPECT_EQ(dev.backend.Matching("WaitForVBlank").size(), 3u);
}

TEST_F(GpuPacing, BackgroundWorkTakesItsShareOfTheBudget) {
  clock.lentToJobs = 4000;
  GR_Display_TimingWait();
  EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{16666 - 1500 - 4000}));
}

TEST_F(GpuPacing, LateFrameNeitherSleepsNorWaits) {
  GR_Display_TimingWait();
  const size_t sleeps = clock.sleeps.size();
  dev.Mark();
  clock.now += 17000;  // longer than the period
  EXPECT_TRUE(GR_Display_TimingWait());
  EXPECT_EQ(clock.sleeps.size(), sleeps);
  EXPECT_TRUE(dev.backend.Matching("WaitForVBlank").empty());
  // The slack is held within one refresh period.
  EXPECT_GE(g_GpuFrame.frameSlack, -16666);
}

TEST_F(GpuPacing, NoVerticalSyncIntervalOrAPendingResetSkipsTheWait) {
  g_FrameTiming.swapInterval = 0;
  EXPECT_TRUE(GR_Display_TimingWait());
  g_FrameTiming.swapInterval = 1;
  g_FrameDisplay.resetCountdown = 1;
  EXPECT_FALSE(GR_Display_TimingWait());
  g_FrameDisplay.resetCountdown = 0;
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(GpuPacing, UnsupportedVBlankRevertsToSleepingOncePerMonitor) {
  dev.backend.vblank = false;
  for (int i = 0; i < 5; ++i) {
    Start_Frame();
    End_Frame(true);
    Start_Frame();
    End_Frame(false);
  }
  EXPECT_EQ(console.Count(kReverting), 1);
  EXPECT_TRUE(g_GpuFrame.sleepTiming);
  EXPECT_TRUE(g_FrameDisplay.displayDisablesTest);  // the frame tick paces by sleeping now
  EXPECT_EQ(dev.backend.Matching("WaitForVBlank").size(), 1u);
  // Presents after the fall-back use the vertical-sync setting alone.
  EXPECT_EQ(dev.backend.Matching("Present").back(), "Present 0");

  dev.backend.monitor = 1;  // the window moved: vertical-blank timing is tried again
  Start_Frame();
  End_Frame(true);
  EXPECT_FALSE(g_GpuFrame.sleepTiming);
  Start_Frame();
  End_Frame(true);
  EXPECT_EQ(console.Count(kReverting), 2);
}

TEST_F(GpuPacing, TenLongVBlankWaitsRevertToSleeping) {
  dev.backend.onVBlank = [this] { clock.now += 20000; };  // 1.2 refresh periods
  for (int i = 0; i < 9; ++i) {
    GR_Display_TimingWait();
    g_GpuFrame.frameSlack = 0;  // each next frame starts at once and is not late
  }
  EXPECT_FALSE(g_GpuFrame.sleepTiming);
  EXPECT_EQ(g_GpuFrame.vblankLong, 9);
  GR_Display_TimingWait();
  EXPECT_TRUE(g_GpuFrame.sleepTiming);
  EXPECT_EQ(console.Count("Vsync wait times out of bounds - reverting to sleep based timing\n"), 1);
  EXPECT_EQ(g_GpuFrame.vblankLong, 0);
}

TEST_F(GpuPacing, PresentUsesTheVBlankIntervalAndTimesTheWait) {
  Start_Frame();
  End_Frame(true);
  EXPECT_EQ(dev.backend.Matching("Present").back(), "Present 1");
  EXPECT_EQ(g_GpuFrame.lastWaitDuration, 16666 - 1500);
  g_GpuFrame.timingMethod = 0;
  Start_Frame();
  End_Frame(true);
  EXPECT_EQ(dev.backend.Matching("Present").back(), "Present 0");  // vertical sync is off
  EXPECT_EQ(dev.backend.Matching("WaitForVBlank").size(), 1u);
  g_GpuFrame.timingMethod = 1;
}

}  // namespace
