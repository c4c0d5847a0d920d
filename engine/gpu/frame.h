// Frames: beginning and ending them, the copy of the screen render target onto the presented
// image, the present and the pacing wait against the display's refresh.
#pragma once
#include <cstdint>

struct GpuFrameState {
  float refreshRate = 60.0f;
  float compositionRate = 60.0f;
  int64_t lastFrameEnd = -1;
  int64_t prevFrameEnd = -1;
  int64_t frameSlack = 0;
  int64_t vblankWaits[60] = {};
  int32_t vblankWrite = 0;
  int32_t vblankOldest = 0;
  int32_t vblankLong = 0;
  bool sleepTiming = false;
  int32_t lastMonitor = -1;
  int64_t lastWaitDuration = 0;
  int64_t lastPresentDuration = 0;
  int32_t sceneBegun = 0;
  bool presented = false;
  bool firstPresentDone = false;
  int32_t timingMethod = 1;  // display_set_timing_method: 1 lets the vertical blank pace presents
  int64_t lastSleepBudget = -1;  // the last pacing wait's sleep budget, -1 when it did not sleep
};
extern GpuFrameState g_GpuFrame;

bool Start_Frame();
bool End_Frame(bool present);
bool GR_D3D_Present();
bool GR_Display_TimingWait();
void GR_D3D_DrawScreenToBackBuffer();
// Back to the state before the first frame (a new device, a new run).
void GR_Frame_Reset();
