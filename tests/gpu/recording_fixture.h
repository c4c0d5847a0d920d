// A device on the recording back end, with pipeline hooks that write into the same log, so a
// test sees device calls and batch, matrix and overlay calls in one order.
#pragma once
#include <string>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/frame.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/runner/rooms/frame_tick.h"

namespace gputest {

inline RecordingBackend*& Active() {
  static RecordingBackend* active = nullptr;
  return active;
}

inline void Note(const char* what) {
  if (Active()) Active()->log.emplace_back(what);
}

inline const GpuPipelineHooks kRecordingHooks = {
    [] { Note("batch flush"); },
    [] { Note("batch end frame"); },
    [](CDeviceTexture*) {},
    [] { Note("device objects made"); },
    [] { Note("device objects released"); },
    [] { Note("state dirty"); },
    [] { Note("state objects released"); },
    [] { Note("default states"); },
    [] { Note("states reapplied"); },
    [] { Note("world identity"); },
    [] { Note("matrices identity"); },
    [] { Note("matrices restored"); },
    [](int, int, int, int) {},
    [](int, int) {},
    [] { Note("surfaces freed"); },
    [] {},
    [] { Note("overlay frame"); },
    [] { Note("overlay draw"); },
    [](int) {},
    [](int) { return 0; },
};

class RecordingDevice {
 public:
  explicit RecordingDevice(uint32_t flags = 0, int32_t width = 320, int32_t height = 240) {
    Active() = &backend;
    g_GpuPipelineHooks = &kRecordingHooks;
    g_GpuDisplay = GpuDisplayState{};
    g_FrameDisplay = FrameDisplay{};
    g_FrameTiming = FrameTiming{};
    Gpu_InstallServices(&backend);
    ok = GR_D3D_Init(width, height, flags);
  }
  ~RecordingDevice() {
    GR_D3D_Finish();
    Gpu_Uninstall();
    g_GpuPipelineHooks = nullptr;
    Active() = nullptr;
    g_GpuDisplay = GpuDisplayState{};
  }
  RecordingDevice(const RecordingDevice&) = delete;
  RecordingDevice& operator=(const RecordingDevice&) = delete;

  // The log from here on.
  void Mark() { backend.log.clear(); }

  RecordingBackend backend;
  bool ok = false;
};

}  // namespace gputest
