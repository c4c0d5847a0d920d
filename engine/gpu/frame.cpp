// Frames, the present and frame pacing.
#include "engine/gpu/frame.h"

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/platform/timing.h"
#include "engine/platform/console.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/objects/profiler.h"

GpuFrameState g_GpuFrame;

namespace {

void ResetRing() {
  g_GpuFrame.vblankWrite = 0;
  g_GpuFrame.vblankOldest = 0;
  g_GpuFrame.vblankLong = 0;
}

// What the frame tick reads of the display.
void PublishDisplay() {
  g_FrameDisplay.refreshRate = g_GpuFrame.refreshRate;
  g_FrameDisplay.vsync = g_GpuDisplay.vsync;
  g_FrameDisplay.displayDisablesTest = g_GpuFrame.sleepTiming;  // pacing falls back to the tick's sleep
}

bool ResetPending() { return g_FrameDisplay.resetCountdown == 1; }

}  // namespace

void GR_Frame_Reset() {
  const int32_t method = g_GpuFrame.timingMethod;
  g_GpuFrame = GpuFrameState{};
  g_GpuFrame.timingMethod = method;
  PublishDisplay();
}

bool Start_Frame() {
  if (!GR_HasDevice()) return false;
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_START_FRAME);
  g_GpuFrame.presented = false;
  if (!g_GpuFrame.sceneBegun) {
    GR_D3D_ResetTextureStages();
    GR_D3D_SetTarget(0, GR_D3D_ScreenTarget());
    g_GpuFrame.sceneBegun = 1;
    GPU_PIPELINE(overlayStartFrame);
  }
  if (g_ProfilingActive) Profiler_EndRegion();
  return true;
}

bool End_Frame(bool present) {
  if (!GR_HasDevice()) return false;
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_END_FRAME);
  if (g_GpuFrame.sceneBegun) {
    GPU_PIPELINE(overlayDraw);
    GPU_PIPELINE(flushBatch);
    GPU_PIPELINE(batchEndFrame);
    g_GpuFrame.sceneBegun = 0;
  }
  if (present) {
    const int64_t start = FrameClock_Now();
    GR_D3D_Present();
    g_GpuFrame.lastPresentDuration = FrameClock_Now() - start - g_GpuFrame.lastWaitDuration;
  } else {
    GR_Display_TimingWait();
    g_GpuFrame.lastPresentDuration = 0;
  }
  if (g_ProfilingActive) Profiler_EndRegion();
  return true;
}

void GR_D3D_DrawScreenToBackBuffer() {
  GpuBackend* be = Gpu_Backend();
  CDeviceTexture* screen = GR_D3D_ScreenTarget();
  const GpuDisplayState& d = g_GpuDisplay;
  GR_D3D_PushTargets();
  for (int32_t slot = 0; slot < 4; ++slot) GR_D3D_SetTarget(slot, nullptr);
  GPU_PIPELINE(pushIdentityMatrices);
  be->SetCopyState(true);
  GR_D3D_SetViewportAndScissor(0, 0, d.swapChainWidth, d.swapChainHeight);
  if (screen) {
    GR_D3D_EnsureResources(screen, true, -1, nullptr, 0, 0);
    static const GpuQuadVertex kQuad[4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}};
    if (screen->resources) be->DrawQuad(screen->resources, kQuad);
  }
  GPU_PIPELINE(flushBatch);
  GPU_PIPELINE(popMatrices);
  be->SetCopyState(false);
  GR_D3D_SetViewportAndScissor(0, 0, d.displayBufferWidth, d.displayBufferHeight);
  GR_D3D_PopTargets();
}

bool GR_D3D_Present() {
  GpuBackend* be = Gpu_Backend();
  GpuFrameState& f = g_GpuFrame;
  f.presented = true;
  if (!f.firstPresentDone) {
    f.firstPresentDone = true;
    be->ShowWindow();
    const int rounds = (g_GpuDisplay.windowFlags & WINDOW_FLAG_SHOW_ONCE) ? 1 : 10;
    for (int i = 0; i < rounds; ++i)
      if (g_ProcessMessages) g_ProcessMessages();
  }
  GR_D3D_DrawScreenToBackBuffer();
  f.lastWaitDuration = 0;
  if (!ResetPending()) {
    int32_t interval;
    if (f.timingMethod == 0 || f.sleepTiming) {
      interval = g_GpuDisplay.vsync ? 1 : 0;
    } else {
      const int64_t start = FrameClock_Now();
      const bool noVBlank = GR_Display_TimingWait();
      f.lastWaitDuration = FrameClock_Now() - start;
      interval = !noVBlank ? 1 : (g_FrameTiming.swapInterval != 0 ? 1 : 0);
    }
    const GpuResult hr = be->Present(interval);
    if (hr == GPU_ERROR_DEVICE_REMOVED || hr == GPU_ERROR_DEVICE_RESET) {
      GR_D3D_RecoverDeviceLost();
    } else if (hr == GPU_STATUS_OCCLUDED) {
      if (be->WindowHasFocus()) {
        GR_D3D_CreateSwapChain(g_GpuDisplay.swapChainWidth, g_GpuDisplay.swapChainHeight, g_GpuDisplay.windowFlags);
        GR_D3D_RemakeScreenTarget();
        FrameClock_Sleep(1000000);
      }
    } else {
      GR_D3D_CheckHResult(hr, "", "", 0);
    }
  }
  if (!GR_HasDevice()) return true;  // recovery found no device
  const float rate = be->MonitorRefreshRate();
  if (rate > 0.0f) f.compositionRate = f.refreshRate = rate;
  const int32_t monitor = be->Monitor();
  if (monitor != f.lastMonitor) {
    f.lastMonitor = monitor;
    f.sleepTiming = false;
    ResetRing();
  }
  if (rate > 0.0f) {
    const float big = rate > f.refreshRate ? rate : f.refreshRate;
    const float small = rate > f.refreshRate ? f.refreshRate : rate;
    if (big / small > 1.01f) f.refreshRate = rate;
  }
  if (f.compositionRate <= f.refreshRate) f.refreshRate = f.compositionRate;
  PublishDisplay();
  return true;
}

bool GR_Display_TimingWait() {
  GpuFrameState& f = g_GpuFrame;
  int32_t speed = g_FrameTiming.targetFrameRate;
  if (speed < 1) speed = 1;
  const int64_t P = 1000000 / speed;
  const float R = 1000000.0f / f.refreshRate;
  f.prevFrameEnd = f.lastFrameEnd;
  const int64_t now = FrameClock_Now();
  if (f.lastFrameEnd == -1) f.lastFrameEnd = now;
  f.lastSleepBudget = -1;
  bool result;
  if (ResetPending()) {
    result = false;
  } else if (g_FrameTiming.swapInterval <= 0) {
    result = true;
  } else {
    const int64_t elapsed = now - f.lastFrameEnd;
    if (elapsed - f.frameSlack >= P) {
      result = true;  // late: neither sleep nor wait
    } else {
      int64_t budget = P - 1500 - elapsed + f.frameSlack;
      if (budget < 0) budget = 0;
      if (budget > 1000000) budget = 1000000;
      f.lastSleepBudget = budget;
      const int64_t left = FrameClock_AdjustWait(budget);
      if (left > 0) FrameClock_Sleep(left);
      GpuBackend* be = Gpu_Backend();
      if (f.sleepTiming) {
        result = true;  // vertical-blank timing was given up on this monitor: asked no more
      } else {
        const int64_t before = FrameClock_Now();
        if (!be || !be->WaitForVBlank()) {
          g_DebugConsole->Output(
              "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
          f.sleepTiming = true;
          ResetRing();
        } else {
          const int64_t d = FrameClock_Now() - before;
          const int32_t next = (f.vblankWrite + 1) % 60;
          if (next == f.vblankOldest) {
            if (static_cast<float>(f.vblankWaits[f.vblankOldest]) > 1.1f * R) --f.vblankLong;
            f.vblankOldest = (f.vblankOldest + 1) % 60;
          }
          f.vblankWaits[f.vblankWrite] = d;
          if (static_cast<float>(d) > 1.1f * R) ++f.vblankLong;
          f.vblankWrite = next;
          if (f.vblankLong >= 10) {
            g_DebugConsole->Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
            f.sleepTiming = true;
            ResetRing();
          }
        }
        result = false;
      }
    }
  }
  f.lastFrameEnd = FrameClock_Now();
  if (f.prevFrameEnd != -1) {
    const int64_t r = static_cast<int64_t>(R);
    int64_t slack = f.prevFrameEnd + P + f.frameSlack - f.lastFrameEnd;
    if (slack < -r) slack = -r;
    if (slack > r) slack = r;
    f.frameSlack = slack;
  }
  PublishDisplay();
  return result;
}
