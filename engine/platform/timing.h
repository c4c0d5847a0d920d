// Timing: the runtime's one clock in microseconds and its sleeps.
#pragma once
#include <cstdint>

void Timing_Init();
int64_t Timing_GetTimeUs();
// The raw counter reading taken when the clock started.
int64_t Timing_StartCount();
void Timing_SleepUs(int64_t us, bool precise);
void Timing_Sleep(int64_t us, bool precise);

// Milliseconds that the precise sleep spins instead of waiting (default 10).
extern int32_t g_SleepMargin;

// The counter the clock reads, in ticks of one nanosecond; the monotonic system clock unless
// a test moves it.
using TimingCounterFn = int64_t (*)();
extern TimingCounterFn g_TimingCounter;
int64_t Timing_SystemCounter();

// Pumps the window messages once; does nothing until the window exists.
using ProcessMessagesFn = void (*)();
extern ProcessMessagesFn g_ProcessMessages;
