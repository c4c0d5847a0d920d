// The frame tick and the game speed.
#include "engine/runner/rooms/frame_tick.h"

#include <cmath>

#include "engine/runner/debug/debugger.h"
#include "engine/core/job_workers.h"
#include "engine/core/object.h"
#include "engine/core/runner_state.h"
#include "engine/core/scratch.h"
#include "engine/platform/timing.h"
#include "engine/lib/buffer_table.h"
#include "engine/platform/mutex.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/objects/profiler.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/runner_services.h"

GameSpeedRecord GameSpeed;
FrameDisplay g_FrameDisplay;
FrameTiming g_FrameTiming;
RoomSpeedFn g_CurrentRoomSpeed = nullptr;

namespace {

int64_t RealNow(void*) { return Timing_GetTimeUs(); }
void RealSleep(void*, int64_t us) { Timing_Sleep(us, true); }
int64_t RealAdjust(void*, int64_t us) {
  if (g_JobWorkerPool.count <= 0) return us;
  const int64_t left = JobWorkers_AdjustWait(&g_JobWorkerPool, us);
  return left < 0 ? 0 : left;
}
const FrameClock kRealClock = {RealNow, RealSleep, RealAdjust, nullptr};
const FrameClock* s_Clock = &kRealClock;

// Releases the buffer lock on every way out of the locked section.
class BufferLock {
 public:
  BufferLock() : m_(Buffer_GetMutex()) { Mutex_Lock(m_); }
  ~BufferLock() { Mutex_Unlock(m_); }
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;

 private:
  Mutex* m_;
};

// The frame rate of this tick, and whether the tick waits for it.
int32_t FrameRate(bool advance, bool* paced) {
  if (g_RunnerOptions.newFormat) {
    if (advance) GameSpeed_Advance();
    if (GameSpeed.fps > 0.0) {
      *paced = true;
      const double fps = std::trunc(GameSpeed_GetFPS());
      return fps < 1.0 ? 1 : (fps > 2147483647.0 ? 2147483647 : static_cast<int32_t>(fps));
    }
    *paced = false;
    return 60;
  }
  *paced = true;
  int32_t* speed = g_CurrentRoomSpeed ? g_CurrentRoomSpeed() : nullptr;
  if (!speed) return 60;
  if (*speed < 1) *speed = 1;
  return *speed;
}

}  // namespace

void FrameTick_SetClock(const FrameClock* clock) { s_Clock = clock ? clock : &kRealClock; }
int64_t FrameClock_Now() { return s_Clock->now(s_Clock->user); }
void FrameClock_Sleep(int64_t us) { s_Clock->sleep(s_Clock->user, us); }
int64_t FrameClock_AdjustWait(int64_t us) { return s_Clock->adjustWait(s_Clock->user, us); }

double GameSpeed_GetFPS() {
  if (GameSpeed.fps > 0.0) return GameSpeed.fps;
  if (GameSpeed.lastPeriod > 0) return 1000000.0 / static_cast<double>(GameSpeed.lastPeriod);
  return 30.0;
}

void GameSpeed_Init() {
  GameSpeed.accumulated = 0;
  GameSpeed.lastPeriod = 0;
  GameSpeed.paused = false;
  GameSpeed.lastStep = GameSpeed.fps > 0.0 ? FrameClock_Now() : 0;
}

void GameSpeed_Set(double fps) {
  GameSpeed.fps = fps;
  GameSpeed_Init();
}

void GameSpeed_Advance() {
  int64_t next;
  if (GameSpeed.fps > 0.0) {
    next = GameSpeed.lastStep + static_cast<int64_t>(std::trunc(1000000.0 / GameSpeed.fps));
  } else {
    next = FrameClock_Now();
  }
  GameSpeed.lastPeriod = next - GameSpeed.lastStep;
  GameSpeed.lastStep = next;
  if (!GameSpeed.paused) GameSpeed.accumulated += GameSpeed.lastPeriod;
}

FramePacing FramePacing_Compute(int32_t frameRate, bool paced, int64_t elapsedUs, const FrameDisplay& display,
                                int32_t swapInterval) {
  FramePacing out{0, swapInterval};
  const int32_t d = frameRate < 1 ? 1 : frameRate;
  if (paced) {
    // Single precision, as the presentation's own timing is.
    float w = 1000000.0f / static_cast<float>(d) - static_cast<float>(elapsedUs);
    if (w < 0.0f) w = 0.0f;
    out.waitUs = w >= 1000000.0f ? 1000000 : static_cast<int64_t>(w);
  }
  if (!display.timingWait) {
    out.waitUs = 0;  // no waiting at all while a debugger switched it off
    return out;
  }
  if (display.timingMethod == 0 && !display.displayDisablesTest) {
    out.swapInterval = display.vsync ? 1 : 0;
    if (paced) {
      const float m = display.refreshRate / static_cast<float>(d);
      float t = std::floor(m);
      float f = m - t;
      if (f > 1.0f - f) {
        t = std::ceil(m);
        f = 1.0f - f;
      }
      if (f < 0.1f && t < 5.0f) {
        // The presentation waits for the display instead.
        if (static_cast<int32_t>(t) > out.swapInterval) out.swapInterval = static_cast<int32_t>(t);
        out.waitUs = 0;
      }
    }
  }
  return out;
}

int32_t FrameTick_FrameRate() {
  if (!g_RunnerRunning) return 60;
  bool paced;
  return FrameRate(false, &paced);
}

int32_t FrameTick() {
  ScratchArena_Reset();
  Profiler_FrameStart();

  FrameTiming& t = g_FrameTiming;
  int64_t now = FrameClock_Now();
  const int64_t delta = now - t.previousTick;
  t.previousTick = now;
  if (t.frameStart > now) t.frameStart = now;
  RUNNER_SERVICE(advanceRootTimeSources, delta);

  bool paced = false;
  const int32_t d = FrameRate(true, &paced);
  t.targetFrameRate = d;

  int64_t elapsed = now - t.frameStart;
  if (g_ProfilingActive) elapsed -= g_ProfilerLastOverhead;
  // Only a display that presents can wait for the refresh; without one the tick sleeps itself.
  FrameDisplay display = g_FrameDisplay;
  if (!g_RunnerServices || !g_RunnerServices->endFrame) display.displayDisablesTest = true;
  const FramePacing pacing = FramePacing_Compute(d, paced, elapsed, display, t.swapInterval);
  t.swapInterval = pacing.swapInterval;
  t.lastWait = 0;
  if (g_FrameDisplay.timingWait) {
    int64_t w = pacing.waitUs;
    w = s_Clock->adjustWait(s_Clock->user, w);
    if (w < 0) w = 0;
    if (w > 0) {
      // Recycled objects are deleted while waiting, eight between looks at the clock; the
      // sleep gets what they left and the rest wait for the next frame.
      const int64_t before = FrameClock_Now();
      int64_t spent = 0;
      while (spent <= w && KXObjectBase_DeleteRecycledSome(8) > 0) spent = FrameClock_Now() - before;
      w -= spent;
      if (w < 0) w = 0;
    }
    t.lastWait = w;
    if (w > 0) s_Clock->sleep(s_Clock->user, w);
  }

  if (!g_RunnerRunning) {
    Profiler_FrameEnd();
    return 60;
  }

  now = FrameClock_Now();
  t.frameStart = now;
  if (t.lastSecondStart > now) t.lastSecondStart = now;
  if (now / 1000000 > t.lastSecondStart / 1000000) {
    t.fps = t.framesInSecond;
    t.framesInSecond = 0;
    t.lastSecondStart = now;
  }
  ++t.framesInSecond;

  {
    BufferLock lock;
    RUNNER_SERVICE(updateAudio);
    if (!g_WaitingForDebugger && !Debug_IsPaused()) {
      if (g_FrameDisplay.resetCountdown > 1) {
        RUNNER_SERVICE(applyWindowSize);
        --g_FrameDisplay.resetCountdown;
      } else if (g_FrameDisplay.resetCountdown == 1) {
        RUNNER_SERVICE(resetDisplay);
        g_FrameDisplay.resetCountdown = 0;
      }
      RUNNER_SERVICE(startFrame);
      if (g_ProfilingActive) Profiler_BeginStep();
      DoFrameStep();
      if (g_ProfilingActive) Profiler_EndStep();
      RUNNER_SERVICE(endFrameInput);
      RUNNER_SERVICE(endFrame, g_NewRoomCode == ROOM_CODE_NONE && g_RunValues.drawEnabled, t.swapInterval);
      if (HandleNewRoomCode()) return 60;
    }
    Profiler_FrameEnd();
    Debug_Tick();
  }
  ++t.frameCounter;
  bool unusedPaced;
  return g_RunnerRunning ? FrameRate(false, &unusedPaced) : 60;
}
