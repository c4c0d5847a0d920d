// The graphics device and its presented image: start-up, display modes, recovery after a lost
// device, shutdown, viewport and scissor, and the one report of failed device calls.
#pragma once
#include <cstdint>

#include "engine/gpu/gpu_backend.h"
#include "engine/platform/window_flags.h"

// The back end in force; null: no graphics at all.
void Gpu_SetBackend(GpuBackend* backend);
GpuBackend* Gpu_Backend();


struct GpuDisplayState {
  uint32_t windowFlags = 0;
  int32_t displayBufferWidth = 0, displayBufferHeight = 0;
  int32_t swapChainWidth = 0, swapChainHeight = 0;
  int32_t windowWidth = 0, windowHeight = 0;
  int32_t renderWidth = 0, renderHeight = 0;
  int32_t windowSavedWidth = 640, windowSavedHeight = 480;
  int32_t startWindowedWidth = -1, startWindowedHeight = -1;
  int32_t pendingWindowWidth = -1, pendingWindowHeight = -1;
  int32_t displayWidth = 640, displayHeight = 480;
  bool fullscreenRequested = false;
  bool fullscreenActive = false;
  bool vsync = false;
  int32_t antialiasLevel = 0;
  int32_t antialiasSupported = 0;  // bit = sample count
  bool interpolate = false;
  bool keepAspectRatio = false;
  bool displayResizing = false;
  bool keepWindowPosition = false;
  bool deviceLost = false;
  bool deviceReady = false;
  int32_t viewport[4] = {0, 0, 0, 0};
};
extern GpuDisplayState g_GpuDisplay;

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags);
void GR_D3D_Finish();
bool GR_D3D_CreateDevice();
void GR_D3D_CreateSwapChain(int32_t width, int32_t height, uint32_t flags);
bool GR_D3D_InitDisplay(int32_t width, int32_t height, uint32_t flags);
void GR_D3D_RecoverDeviceLost();
void GR_D3D_ReleaseDevice();
bool GR_Display_Reset();
bool GR_Display_ApplyMode();
void GR_ApplyWindowSize();
void GR_D3D_SetViewportAndScissor(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_Clear(uint32_t what, uint32_t colour, float depth, uint32_t stencil);
void GR_D3D_CheckHResult(GpuResult hr, const char* call, const char* file, int32_t line);
void GR_Display_GetMonitorSize(int32_t* width, int32_t* height);
void GR_Display_SetAntialias(int32_t samples);
void GR_Display_SetVsync(bool on);
// A window size asked for by the window code, applied at the next display reset.
void GR_Display_SetPendingSize(int32_t width, int32_t height);
bool GR_HasDevice();

#define GPU_CHECK(hr, call) GR_D3D_CheckHResult((hr), (call), __FILE__, __LINE__)
