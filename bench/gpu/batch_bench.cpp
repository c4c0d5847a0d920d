// The CPU cost of batching on the recording back end: tiny textured quads (six vertices each)
// with one texture, and with three textures taking turns, reporting sprites per second and the
// draw calls each frame of 1000 sprites makes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

// Vertex writes and draws are counted but not logged, so only the batch's own work is timed.
class QuietBackend : public RecordingBackend {
 public:
  void WriteVertexBuffer(uint32_t, int32_t, const void*, int32_t, bool) override {}
  void DrawBuiltin(int32_t, int32_t, bool, uint32_t, int32_t, int32_t) override { ++drawCount; }
};

struct Device {
  QuietBackend backend;
  CDeviceTexture* textures[3] = {};
  Device() {
    g_GpuPipelineHooks = nullptr;
    Gpu_InstallServices(&backend);
    GR_D3D_Init(320, 240, 0);
    for (auto*& t : textures) t = GR_D3D_CreateTexture(4, 4, 0, 0, 6);
  }
};

Device& Dev() {
  static Device d;
  return d;
}

void Sprites(benchmark::State& state, int32_t textures) {
  Device& d = Dev();
  constexpr int32_t kPerFrame = 1000;
  int64_t frames = 0;
  const int32_t drawsBefore = d.backend.drawCount;
  for (auto _ : state) {
    for (int32_t i = 0; i < kPerFrame; ++i) {
      auto* v = static_cast<float*>(
          VertexBuilder_AllocVerts(PR_TRIANGLELIST, d.textures[i % textures], VF_TEXTURED, 6));
      for (int32_t k = 0; k < 6; ++k) {
        float* p = v + k * 6;
        p[0] = static_cast<float>(k & 1);
        p[1] = static_cast<float>(k >> 1);
        std::memset(&p[2], 0xFF, 4);
        p[3] = static_cast<float>(i % 320);
        p[4] = static_cast<float>(i % 240);
        p[5] = 0;
      }
    }
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
    d.backend.log.clear();
    ++frames;
  }
  state.SetItemsProcessed(frames * kPerFrame);
  state.counters["draws_per_frame"] =
      frames ? static_cast<double>(d.backend.drawCount - drawsBefore) / static_cast<double>(frames) : 0.0;
}

void BM_BatchOneTexture(benchmark::State& state) { Sprites(state, 1); }
void BM_BatchThreeTextures(benchmark::State& state) { Sprites(state, 3); }
BENCHMARK(BM_BatchOneTexture);
BENCHMARK(BM_BatchThreeTextures);

}  // namespace
