// The graphics device, the presented image and display modes.
#include "engine/gpu/device.h"

#include <cstdio>
#include <cstring>

#include "engine/gpu/device_texture.h"
#include "engine/gpu/frame.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/platform/message_box.h"
#include "engine/platform/console.h"
#include "engine/platform/window_geometry.h"

GpuDisplayState g_GpuDisplay;
const GpuPipelineHooks* g_GpuPipelineHooks = nullptr;

namespace {

GpuBackend* s_Backend = nullptr;

void UnbindTargets() {
  if (!s_Backend || !s_Backend->HasDevice()) return;
  GpuTextureResources* none[4] = {};
  s_Backend->BindTargets(none, nullptr);
}

void LogOccluded() {
  g_DebugConsole->Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
}

// Everything made on the device, released; the objects themselves stay.
void ReleaseDeviceObjects() {
  GR_D3D_FreeBuiltIns();
  GPU_PIPELINE(releaseDeviceObjects);
  GR_D3D_ReleaseAllResources(false);
  GPU_PIPELINE(releaseStateObjects);
  g_GpuDisplay.deviceReady = false;
}

void MakeDeviceObjects() {
  GR_D3D_SetMaxTextureSize();
  GR_D3D_RemakeBuiltIns();
  GPU_PIPELINE(createDeviceObjects);
  GPU_PIPELINE(markStateDirty);
  g_GpuDisplay.deviceReady = true;
}

}  // namespace

void Gpu_SetBackend(GpuBackend* backend) { s_Backend = backend; }
GpuBackend* Gpu_Backend() { return s_Backend; }
bool GR_HasDevice() { return s_Backend && s_Backend->HasDevice(); }

void GR_D3D_CheckHResult(GpuResult hr, const char* call, const char* file, int32_t line) {
  if (hr >= 0 || g_GpuDisplay.deviceLost) return;
  const char* name = file ? file : "";
  const char* cut = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  if (back && (!cut || back > cut)) cut = back;
  if (cut) name = cut;
  char text[1024];
  int n = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                        static_cast<unsigned>(hr), call ? call : "", line, name);
  if (hr == GPU_ERROR_DEVICE_REMOVED) {
    g_GpuDisplay.deviceLost = true;
    const GpuResult reason = s_Backend ? s_Backend->DeviceRemovedReason() : GPU_ERROR_DEVICE_REMOVED;
    if (n > 0 && n < static_cast<int>(sizeof text))
      std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\nDevice lost - reason: 0x%x\n",
                    static_cast<unsigned>(reason));
    if (reason == GPU_ERROR_DEVICE_REMOVED) {
      g_DebugConsole->Output("%s", text);
      return;
    }
  }
  ShowMessageBox(text);
}

bool GR_D3D_CreateDevice() {
  g_GpuDisplay.deviceLost = false;
  if (!s_Backend) return false;
  const GpuResult hr = s_Backend->CreateDevice();
  GR_D3D_CheckHResult(hr, "", __FILE__, __LINE__);
  if (hr < 0 || !s_Backend->HasDevice()) return false;
  g_DebugConsole->Output("OpenGL: Using hardware device\n");
  return true;
}

void GR_D3D_CreateSwapChain(int32_t width, int32_t height, uint32_t flags) {
  GpuDisplayState& d = g_GpuDisplay;
  d.windowFlags = flags;
  d.displayBufferWidth = d.swapChainWidth = width;
  d.displayBufferHeight = d.swapChainHeight = height;
  if (!s_Backend || !s_Backend->HasDevice()) return;
  if (s_Backend->HasSwapChain()) {
    g_DebugConsole->Output("Resizing swap chain...\n");
    d.displayResizing = true;
    UnbindTargets();
    const GpuResult hr = s_Backend->ResizeSwapChain(width, height, d.fullscreenRequested);
    d.displayResizing = false;
    if (d.fullscreenRequested) {
      if (hr == GPU_ERROR_NOT_CURRENTLY_AVAILABLE) LogOccluded();
      d.fullscreenActive = hr != GPU_ERROR_NOT_CURRENTLY_AVAILABLE;
    } else {
      d.fullscreenActive = false;
    }
    if (hr == GPU_ERROR_DEVICE_REMOVED) {
      GR_D3D_RecoverDeviceLost();
      return;
    }
    if (hr != GPU_ERROR_NOT_CURRENTLY_AVAILABLE) GPU_CHECK(hr, "g_SwapChain->ResizeBuffers");
  } else {
    UnbindTargets();
    s_Backend->MonitorSize(&d.displayWidth, &d.displayHeight);
    const GpuResult hr = s_Backend->CreateSwapChain(width, height, d.fullscreenRequested);
    GPU_CHECK(hr, "pDXGIFactory->CreateSwapChain");
    if (d.fullscreenRequested) {
      if (hr == GPU_STATUS_OCCLUDED) LogOccluded();
      d.fullscreenActive = hr != GPU_STATUS_OCCLUDED;
    }
  }
  GpuTextureResources* none[4] = {};
  s_Backend->BindTargets(none, nullptr);
  s_Backend->SetViewportAndScissor(0, 0, width, height);
  s_Backend->Clear(GPU_CLEAR_COLOUR, 0xFF000000u, 1.0f, 0);
  d.pendingWindowWidth = d.pendingWindowHeight = -1;
}

bool GR_D3D_InitDisplay(int32_t width, int32_t height, uint32_t flags) {
  GpuDisplayState& d = g_GpuDisplay;
  if (flags & WINDOW_FLAG_FULLSCREEN) {
    d.startWindowedWidth = width;
    d.startWindowedHeight = height;
    GR_Display_GetMonitorSize(&width, &height);
    d.displayBufferWidth = d.windowWidth = width;
    d.displayBufferHeight = d.windowHeight = height;
  }
  d.fullscreenRequested = d.fullscreenActive = (flags & WINDOW_FLAG_FULLSCREEN) != 0;
  d.antialiasLevel = 0;
  d.vsync = (flags & WINDOW_FLAG_VSYNC) != 0;
  if (!GR_D3D_CreateDevice()) return false;  // no device: the runner reports and ends
  GR_D3D_CreateSwapChain(width, height, flags);
  MakeDeviceObjects();
  d.interpolate = (flags & WINDOW_FLAG_INTERPOLATE) != 0;
  d.keepAspectRatio = (flags & WINDOW_FLAG_KEEP_ASPECT) != 0;
  d.antialiasSupported = 0;
  for (int32_t count = 2; count <= 16; count *= 2) {
    if (s_Backend->SampleCountSupported(GPU_FORMAT_RGBA8, count) &&
        s_Backend->SampleCountSupported(GPU_FORMAT_DEPTH24_STENCIL8, count))
      d.antialiasSupported |= count;
  }
  return true;
}

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags) {
  GpuDisplayState& d = g_GpuDisplay;
  if (d.windowWidth <= 0) d.windowWidth = width;
  if (d.windowHeight <= 0) d.windowHeight = height;
  d.renderWidth = width < d.windowWidth ? width : d.windowWidth;
  d.renderHeight = height < d.windowHeight ? height : d.windowHeight;
  GR_Frame_Reset();
  const bool ok = GR_D3D_InitDisplay(d.renderWidth, d.renderHeight, flags);
  if (!ok) {
    g_ErrorConsole->Output("Graphics: no OpenGL 3.3 core context could be made; the game ends.\n");
    return false;
  }
  g_GpuFrame.lastMonitor = s_Backend->Monitor();  // the monitor at start is no change of monitor
  GPU_PIPELINE(setWorldIdentity);
  GPU_PIPELINE(applyDefaultStates);
  GR_D3D_Clear(GPU_CLEAR_COLOUR | GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0, 1.0f, 0);
  if (GR_HasDevice()) {
    GPU_PIPELINE(flushBatch);
    GR_D3D_SetViewportAndScissor(0, 0, d.displayBufferWidth, d.displayBufferHeight);
  }
  GPU_PIPELINE(setViewArea, 0, 0, d.displayBufferWidth, d.displayBufferHeight);
  GPU_PIPELINE(overlayInit);
  return ok;
}

void GR_D3D_RecoverDeviceLost() {
  GpuDisplayState& d = g_GpuDisplay;
  if (!s_Backend) return;
  s_Backend->ReleaseSwapChain();
  UnbindTargets();
  GPU_PIPELINE(freeAllSurfaces);
  ReleaseDeviceObjects();
  s_Backend->ReleaseDevice();
  if (!GR_D3D_CreateDevice()) return;
  GR_D3D_CreateSwapChain(d.swapChainWidth, d.swapChainHeight, d.windowFlags);
  MakeDeviceObjects();
}

void GR_D3D_ReleaseDevice() {
  if (!s_Backend) return;
  GR_D3D_FreeBuiltIns();
  GPU_PIPELINE(releaseDeviceObjects);
  GPU_PIPELINE(releaseStateObjects);
  s_Backend->ReleaseSwapChain();
  if (s_Backend->HasDevice()) {
    UnbindTargets();
    GPU_PIPELINE(freeAllSurfaces);
    GR_D3D_ReleaseAllResources(false);
    s_Backend->ReleaseDevice();
  }
  g_GpuDisplay.deviceReady = false;
}

void GR_D3D_Finish() {
  GPU_PIPELINE(freeAllSurfaces);
  GR_D3D_ReleaseDevice();
  GR_D3D_FreeAllTextures();
}

void GR_D3D_SetViewportAndScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  g_GpuDisplay.viewport[0] = x;
  g_GpuDisplay.viewport[1] = y;
  g_GpuDisplay.viewport[2] = width;
  g_GpuDisplay.viewport[3] = height;
  if (GR_HasDevice()) s_Backend->SetViewportAndScissor(x, y, width, height);
}

void GR_D3D_Clear(uint32_t what, uint32_t colour, float depth, uint32_t stencil) {
  if (!GR_HasDevice()) return;
  GPU_PIPELINE(flushBatch);
  s_Backend->Clear(what, colour, depth, stencil);
}

void GR_Display_GetMonitorSize(int32_t* width, int32_t* height) {
  *width = g_GpuDisplay.displayWidth;
  *height = g_GpuDisplay.displayHeight;
  if (s_Backend) s_Backend->MonitorSize(width, height);
}

void GR_Display_SetAntialias(int32_t samples) {
  g_GpuDisplay.antialiasLevel = samples != 0 && (g_GpuDisplay.antialiasSupported & samples) ? samples : 0;
}

void GR_Display_SetVsync(bool on) { g_GpuDisplay.vsync = on; }

void GR_Display_SetPendingSize(int32_t width, int32_t height) {
  g_GpuDisplay.pendingWindowWidth = width;
  g_GpuDisplay.pendingWindowHeight = height;
}

// The window takes the client size a script asked for while the display counts down to its reset.
void GR_ApplyWindowSize() { Window_ApplyRequestedSize(); }

bool GR_Display_ApplyMode() {
  GpuDisplayState& d = g_GpuDisplay;
  g_GpuFrame.sleepTiming = false;
  bool stays = false;
  if (!d.fullscreenRequested && d.startWindowedWidth >= 0) {
    if (d.pendingWindowWidth < 0) {
      d.pendingWindowWidth = d.startWindowedWidth;
      d.pendingWindowHeight = d.startWindowedHeight;
    }
    d.startWindowedWidth = d.startWindowedHeight = -1;
  } else {
    stays = d.fullscreenRequested && d.fullscreenActive;
  }
  const bool pending = d.pendingWindowWidth >= 0;
  int32_t w = pending && !stays ? d.pendingWindowWidth : d.displayBufferWidth;
  int32_t h = pending && !stays ? d.pendingWindowHeight : d.displayBufferHeight;
  if ((w == d.displayBufferWidth && h == d.displayBufferHeight) || stays) d.keepWindowPosition = true;
  if (!d.fullscreenRequested) {
    if (pending) {
      d.windowSavedWidth = d.pendingWindowWidth;
      d.windowSavedHeight = d.pendingWindowHeight;
      if (w != d.displayBufferWidth || h != d.displayBufferHeight) {
        d.windowWidth = d.displayBufferWidth = w;
        d.windowHeight = d.displayBufferHeight = h;
      }
    }
    GR_D3D_CreateSwapChain(d.displayBufferWidth, d.displayBufferHeight, d.windowFlags);
    if (!d.keepWindowPosition) g_DebugConsole->Output("Resizing window...");
  } else {
    if (!stays) {
      int32_t mw, mh;
      GR_Display_GetMonitorSize(&mw, &mh);
      d.displayBufferWidth = d.windowWidth = d.displayWidth = mw;
      d.displayBufferHeight = d.windowHeight = d.displayHeight = mh;
      if (pending) {
        d.windowSavedWidth = d.pendingWindowWidth;
        d.windowSavedHeight = d.pendingWindowHeight;
      }
    }
    if (!d.keepWindowPosition) g_DebugConsole->Output("Resizing fullscreen window...");
    GR_D3D_CreateSwapChain(d.displayBufferWidth, d.displayBufferHeight, d.windowFlags);
  }
  d.keepWindowPosition = false;
  GR_D3D_RemakeScreenTarget();
  GPU_PIPELINE(setRenderSize, d.displayBufferWidth, d.displayBufferHeight);
  GR_D3D_Clear(GPU_CLEAR_COLOUR | GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0, 1.0f, 0);
  if (!stays) d.pendingWindowWidth = d.pendingWindowHeight = -1;
  return true;
}

bool GR_Display_Reset() {
  GPU_PIPELINE(freeAllSurfaces);
  GR_Display_ApplyMode();
  if (!g_GpuDisplay.fullscreenRequested) Window_KeepOnScreen();  // a window on no display comes back
  GR_D3D_Clear(GPU_CLEAR_COLOUR | GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0, 1.0f, 0);
  GPU_PIPELINE(reapplyStates);
  return true;
}
