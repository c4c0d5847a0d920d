// The frame's timing markers and the frame-rate statistics: opened and closed around work in a
// frame, closed off at the frame's end, where the rate fps_real reads is worked out.
#pragma once
#include <cstdint>

constexpr int32_t DEBUG_TIMING_MARKERS = 1024;
constexpr double DEBUG_TIMING_BUDGET_US = 66666.664;  // the bars' width: four frames at 60 a second
constexpr uint32_t DEBUG_TIMING_TOTAL_COLOUR = 0xFF000080u;

void DebugTiming_Reset();  // the frame's start: markers cleared, "Total" opened
// Opens a marker now (starting the frame's timing first when it has not started); past the
// 1,024th marker of a frame nothing is kept.
void DebugTiming_Begin(uint32_t colour, const char* name);
void DebugTiming_End();  // closes the latest open marker; nothing when none is open
int32_t DebugTiming_Count();
bool DebugTiming_Started();
void DebugTiming_MarkNotStarted();

struct DebugTimingMarker {
  int64_t start, end;  // microseconds on the frame clock
  uint32_t colour;
  const char* name;
};
const DebugTimingMarker* DebugTiming_Marker(int32_t i);
int64_t DebugTiming_FrameStart();

// One marker's bar across a window width: x from left to right, in the marker's colour.
struct DebugTimingBar {
  float left, right;
  uint32_t colour;
};
int32_t DebugTiming_Bars(float width, DebugTimingBar* out, int32_t max);

// The frame's end: "Total" closed and the statistics updated with the previous frame's wait
// for the present. A frame of no measurable time keeps the rate it had.
void DebugTiming_FinishFrame(int64_t presentWaitUs);
double DebugTiming_FrameRate();  // fps_real
int32_t DebugTiming_MinRate();
int32_t DebugTiming_MaxRate();
int32_t DebugTiming_AverageRate();
int64_t DebugTiming_RenderFrame();
void DebugTiming_ResetStatistics();

// The runner's frame step brackets its phases through this.
void DebugTiming_InstallRunnerSeam();
