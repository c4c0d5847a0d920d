// The frame tick: pacing to the frame rate, lending the wait to background work, choosing
// vertical-sync pacing, measuring fps, and one frame under the buffer lock; the game speed.
#pragma once
#include <cstdint>

// The game speed record: the clock behind the frame rate in new-format games.
struct GameSpeedRecord {
  int64_t accumulated = 0;  // microseconds
  int64_t lastStep = 0;
  bool paused = false;
  double fps = 0.0;  // 0 or less: no rate set
  int64_t lastPeriod = 0;
};
extern GameSpeedRecord GameSpeed;

double GameSpeed_GetFPS();
void GameSpeed_Set(double fps);
void GameSpeed_Init();
void GameSpeed_Advance();

// Where the tick reads time, waits and lends its wait; tests install a fake and never sleep.
struct FrameClock {
  int64_t (*now)(void* user);
  void (*sleep)(void* user, int64_t us);          // precise wait
  int64_t (*adjustWait)(void* user, int64_t us);  // what is left after background work
  void* user;
};
// Null: the runtime clock, Timing_Sleep and the job workers.
void FrameTick_SetClock(const FrameClock* clock);
int64_t FrameClock_Now();

// Display values the display layer keeps; the tick reads them.
struct FrameDisplay {
  float refreshRate = 60.0f;
  bool timingWait = true;
  bool vsync = false;
  int32_t timingMethod = 0;      // non-zero: no refresh-rate test
  bool displayDisablesTest = false;
  int32_t resetCountdown = 0;
};
extern FrameDisplay g_FrameDisplay;

struct FrameTiming {
  int64_t previousTick = 0;
  int64_t frameStart = 0;
  int64_t lastSecondStart = 0;
  int32_t framesInSecond = 0;
  int32_t fps = 0;             // frames of the last whole second
  int64_t stepInterval = 0;    // between the starts of the last two frame steps
  int64_t lastStepTime = 0;
  int64_t frameCounter = 0;
  int32_t targetFrameRate = 60;
  int32_t swapInterval = 0;
  int64_t lastWait = 0;        // what the last tick slept, after the workers' share
};
extern FrameTiming g_FrameTiming;

// One tick's pacing decision.
struct FramePacing {
  int64_t waitUs;
  int32_t swapInterval;
};
// frameRate d (at least 1 when paced), elapsed time since the frame started, the display
// values and the swap interval in effect before the tick.
FramePacing FramePacing_Compute(int32_t frameRate, bool paced, int64_t elapsedUs, const FrameDisplay& display,
                                int32_t swapInterval);

// The current room's speed, raised to 1 when below; null without a room. The room layer sets it.
using RoomSpeedFn = int32_t* (*)();
extern RoomSpeedFn g_CurrentRoomSpeed;

// One tick; the frame rate in effect.
int32_t FrameTick();
// The frame rate in effect outside a tick.
int32_t FrameTick_FrameRate();
