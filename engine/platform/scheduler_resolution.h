// The timer resolution the process asked for, in milliseconds. Nothing here changes the
// system's timer: the value is kept, reported and lowers the frame timer's spinning margin.
#pragma once
#include <cstdint>

constexpr int32_t SCHEDULER_RESOLUTION_MIN = 1;
constexpr int32_t SCHEDULER_RESOLUTION_MAX = 1000000;

// Unsets a resolution that is set (the sleep margin comes back), then sets ms clamped to the
// timer's range when it is above 0.
void Timer_SetSchedulerResolution(int32_t ms);
// The resolution set, or -1.
int32_t Timer_GetSchedulerResolution();
