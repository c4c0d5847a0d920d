// The scheduler resolution and the sleep margin it replaces.
#include "engine/platform/scheduler_resolution.h"

#include <algorithm>

#include "engine/platform/timing.h"
#include "engine/platform/console.h"

namespace {

bool s_Set = false;
int32_t s_Period = 0;
int32_t s_SavedMargin = 0;

}  // namespace

void Timer_SetSchedulerResolution(int32_t ms) {
  if (s_Set) {
    g_DebugConsole->Output("Unsetting previous scheduler resolution of %d\n", s_Period);
    s_Set = false;
    g_SleepMargin = s_SavedMargin;
  }
  if (ms <= 0) return;
  const int32_t period = std::max(std::min(ms, SCHEDULER_RESOLUTION_MAX), SCHEDULER_RESOLUTION_MIN);
  s_Period = period;
  s_Set = true;
  g_DebugConsole->Output("Setting scheduler resolution to %d\n", period);
  s_SavedMargin = g_SleepMargin;
  if (period < g_SleepMargin) g_SleepMargin = period;
}

int32_t Timer_GetSchedulerResolution() { return s_Set ? s_Period : -1; }
