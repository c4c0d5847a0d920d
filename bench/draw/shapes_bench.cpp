// The CPU cost of shapes on the recording back end: 1000 shapes a frame of one kind, reporting
// shapes per second and the draw calls a frame makes. Lines and filled circles are lists that
// merge into one batch; filled rectangles are fans, which never merge.
#include <benchmark/benchmark.h>

#include "engine/draw/draw_state.h"
#include "engine/draw/shapes.h"
#include "engine/gpu/device.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/vertex_batch.h"

namespace {

// Vertex writes and draws are counted but not logged, so only the drawing's own work is timed.
class QuietBackend : public RecordingBackend {
 public:
  void WriteVertexBuffer(uint32_t, int32_t, const void*, int32_t, bool) override {}
  void DrawBuiltin(int32_t, int32_t, bool, uint32_t, int32_t, int32_t) override { ++drawCount; }
};

struct Device {
  QuietBackend backend;
  Device() {
    g_GpuPipelineHooks = nullptr;
    Gpu_InstallServices(&backend);
    GR_D3D_Init(320, 240, 0);
    DrawState_ResetAll();
  }
};

Device& Dev() {
  static Device d;
  return d;
}

template <typename DrawOne>
void Shapes(benchmark::State& state, DrawOne draw) {
  Device& d = Dev();
  constexpr int32_t kPerFrame = 1000;
  int64_t frames = 0;
  const int32_t drawsBefore = d.backend.drawCount;
  for (auto _ : state) {
    for (int32_t i = 0; i < kPerFrame; ++i) draw(static_cast<float>(i % 320), static_cast<float>(i % 240));
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
    d.backend.log.clear();
    ++frames;
  }
  state.SetItemsProcessed(frames * kPerFrame);
  state.counters["draws_per_frame"] =
      frames ? static_cast<double>(d.backend.drawCount - drawsBefore) / static_cast<double>(frames) : 0.0;
}

void BM_Lines(benchmark::State& state) {
  Shapes(state, [](float x, float y) { GR_Draw_Line(x, y, x + 10, y + 5); });
}
void BM_FilledCircles(benchmark::State& state) {
  Shapes(state, [](float x, float y) { GR_Draw_Circle(x, y, 8, false); });
}
void BM_FilledRectangles(benchmark::State& state) {
  Shapes(state, [](float x, float y) { GR_Draw_Rectangle(x, y, x + 10, y + 10, false); });
}
BENCHMARK(BM_Lines);
BENCHMARK(BM_FilledCircles);
BENCHMARK(BM_FilledRectangles);

}  // namespace
