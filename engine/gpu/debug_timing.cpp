// The frame's timing markers in a fixed array (nothing allocated per frame), the stack of open
// ones, and the frame-rate statistics.
#include "engine/gpu/debug_timing.h"

#include <climits>

#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

DebugTimingMarker s_Markers[DEBUG_TIMING_MARKERS];
int32_t s_Count = 0;
int32_t s_Open[DEBUG_TIMING_MARKERS];  // indexes of open markers, innermost last
int32_t s_OpenTop = 0;
int64_t s_FrameStart = 0;
bool s_Started = false;

double s_Rate = 0.0;
int32_t s_Min = INT_MAX;
int32_t s_Max = INT_MIN;
int32_t s_Average = 30;
int64_t s_RenderFrame = 0;

const FrameStepTimingSeam kSeam = {DebugTiming_Begin, DebugTiming_End};

}  // namespace

void DebugTiming_Reset() {
  s_FrameStart = FrameClock_Now();
  s_Count = 0;
  s_OpenTop = 0;
  s_Started = true;
  DebugTiming_Begin(DEBUG_TIMING_TOTAL_COLOUR, "Total");
}

void DebugTiming_Begin(uint32_t colour, const char* name) {
  if (!s_Started) DebugTiming_Reset();
  if (s_Count >= DEBUG_TIMING_MARKERS) return;
  const int64_t now = FrameClock_Now();
  s_Markers[s_Count] = DebugTimingMarker{now, now, colour, name};
  s_Open[s_OpenTop++] = s_Count++;
}

void DebugTiming_End() {
  if (s_OpenTop <= 0) return;
  s_Markers[s_Open[--s_OpenTop]].end = FrameClock_Now();
}

int32_t DebugTiming_Count() { return s_Count; }
bool DebugTiming_Started() { return s_Started; }
void DebugTiming_MarkNotStarted() { s_Started = false; }
const DebugTimingMarker* DebugTiming_Marker(int32_t i) { return i >= 0 && i < s_Count ? &s_Markers[i] : nullptr; }
int64_t DebugTiming_FrameStart() { return s_FrameStart; }

int32_t DebugTiming_Bars(float width, DebugTimingBar* out, int32_t max) {
  int32_t n = 0;
  for (int32_t i = 0; i < s_Count && n < max; ++i) {
    const DebugTimingMarker& m = s_Markers[i];
    out[n++] = DebugTimingBar{static_cast<float>((m.start - s_FrameStart) / DEBUG_TIMING_BUDGET_US * width),
                              static_cast<float>((m.end - s_FrameStart) / DEBUG_TIMING_BUDGET_US * width), m.colour};
  }
  return n;
}

void DebugTiming_FinishFrame(int64_t presentWaitUs) {
  if (!s_Started) DebugTiming_Reset();
  // "Total" is the first marker; markers opened inside it and left open close with it.
  while (s_OpenTop > 0) DebugTiming_End();
  const int64_t d = s_Count > 0 ? s_Markers[0].end - s_Markers[0].start : 0;
  int32_t whole = static_cast<int32_t>(s_Rate);
  if (d > 0) {  // a frame of no measurable time tells nothing of the rate
    s_Rate = 1000000.0 / static_cast<double>(d);
    const int64_t withWait = d + (presentWaitUs > 0 ? presentWaitUs : 0);
    whole = static_cast<int32_t>(1000000 / withWait);
  }
  if (s_RenderFrame > 100) {
    if (whole < s_Min) s_Min = whole;
    if (whole > s_Max) s_Max = whole;
    s_Average = static_cast<int32_t>((static_cast<int64_t>(s_Average) + whole) / 2);
  }
  ++s_RenderFrame;
}

double DebugTiming_FrameRate() { return s_Rate; }
int32_t DebugTiming_MinRate() { return s_Min; }
int32_t DebugTiming_MaxRate() { return s_Max; }
int32_t DebugTiming_AverageRate() { return s_Average; }
int64_t DebugTiming_RenderFrame() { return s_RenderFrame; }

void DebugTiming_ResetStatistics() {
  s_Rate = 0.0;
  s_Min = INT_MAX;
  s_Max = INT_MIN;
  s_Average = 30;
  s_RenderFrame = 0;
  s_Count = 0;
  s_OpenTop = 0;
  s_Started = false;
}

void DebugTiming_InstallRunnerSeam() { g_FrameStepTimingSeam = &kSeam; }
