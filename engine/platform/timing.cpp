// Timing: the monotonic microsecond clock and the coarse and precise sleeps.
#include "engine/platform/timing.h"

#include <errno.h>
#include <time.h>

#include <mutex>

int32_t g_SleepMargin = 10;
static void ProcessMessagesNone() {}
ProcessMessagesFn g_ProcessMessages = ProcessMessagesNone;

static int64_t s_Frequency;  // ticks per second; the monotonic clock counts nanoseconds
static int64_t s_Origin;
static std::once_flag s_Started;  // the clock may first be read by any thread

int64_t Timing_SystemCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
TimingCounterFn g_TimingCounter = Timing_SystemCounter;

static int64_t ReadCounter() { return g_TimingCounter(); }

static void Start() {
  s_Origin = ReadCounter();
  s_Frequency = 1000000000;
}

// Start-up calls it first; a reading taken before that starts the clock there and then.
void Timing_Init() { std::call_once(s_Started, Start); }

int64_t Timing_GetTimeUs() {
  Timing_Init();
  // Whole seconds and the rest apart: the product of all the ticks by a million would
  // overflow after a few hours.
  const int64_t ticks = ReadCounter() - s_Origin;
  return ticks / s_Frequency * 1000000 + ticks % s_Frequency * 1000000 / s_Frequency;
}

int64_t Timing_StartCount() {
  Timing_Init();
  return s_Origin;
}

// One kernel wait; the remaining time is resumed after a signal.
static void WaitUs(int64_t us) {
  timespec ts{time_t(us / 1000000), long(us % 1000000) * 1000};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

void Timing_SleepUs(int64_t us, bool precise) {
  if (us <= 0) return;
  if (us > 3000000) us = 3000000;
  if (!precise) {
    WaitUs(us);
    return;
  }
  int64_t start = Timing_GetTimeUs();
  int64_t w = (us - int64_t(g_SleepMargin) * 1000) / 1000;
  if (w > 0) WaitUs(w * 1000);
  int64_t now;
  do {
    g_ProcessMessages();
    now = Timing_GetTimeUs();
  } while (now >= start && now < start + us);
}

void Timing_Sleep(int64_t us, bool precise) { Timing_SleepUs(us, precise); }
