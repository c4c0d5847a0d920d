// A recording device with the real batch, state and matrix layers behind it, for drawing tests.
#pragma once
#include "engine/gpu/device.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/rooms/frame_tick.h"

namespace drawtest {

class DrawDevice {
 public:
  DrawDevice() {
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
    g_FrameTiming = FrameTiming{};
    Gpu_InstallServices(&backend);
    ok = GR_D3D_Init(320, 240, 0);
    VertexBuilder_Flush();
  }
  ~DrawDevice() {
    VertexBuilder_Flush();  // nothing may stay pending on this device's textures
    GR_D3D_Finish();
    Gpu_Uninstall();
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
  }
  DrawDevice(const DrawDevice&) = delete;
  DrawDevice& operator=(const DrawDevice&) = delete;

  void Mark() { backend.log.clear(); }

  RecordingBackend backend;
  bool ok = false;
};

}  // namespace drawtest
