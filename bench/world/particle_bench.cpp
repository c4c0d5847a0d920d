// Particles per frame, CPU side: one system of 10,000 particles stepped (motion with gravity and
// wiggles, a two-colour fade, alpha over life) and batched as shape quads on the recording back
// end, which drops the vertices. Reported against a budget of 2 ms a frame on one core.
#include <benchmark/benchmark.h>

#include "engine/core/random.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/device.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/sprites/particles/particle_internal.h"
#include "engine/sprites/particles/particles.h"

namespace {

constexpr int32_t kParticles = 10000;

class QuietBackend : public RecordingBackend {
 public:
  void WriteVertexBuffer(uint32_t, int32_t, const void*, int32_t, bool) override {}
  void DrawBuiltin(int32_t, int32_t, bool, uint32_t, int32_t, int32_t) override { ++drawCount; }
};

struct Scene {
  QuietBackend backend;
  int32_t system = 0;
  Scene() {
    g_GpuPipelineHooks = nullptr;
    Gpu_InstallServices(&backend);
    GR_D3D_Init(320, 240, 0);
    DrawState_ResetAll();
    GR_SetViewArea(0, 0, 320, 240, 0);
    Random_SetSeed(7);
    particles::g_Systems.push_back(new CParticleSystem());
    ParticleEmitter_Create(system);
    const int32_t t = ParticleType_Create();
    CParticleType* type = ParticleType_Get(t);
    type->lifeMin = type->lifeMax = 1000000000;  // the count stays put while measured
    type->speedMin = 0.5f;
    type->speedMax = 2.0f;
    type->dirMin = 0;
    type->dirMax = 360;
    type->dirWiggle = 5;
    type->gravity = 0.01f;
    type->sizeMin = 0.1f;
    type->sizeMax = 0.3f;
    type->angMin = 0;
    type->angMax = 90;
    type->colourMode = 1;
    type->colour[0] = 0x0000FF;
    type->colour[1] = 0xFF0000;
    type->alpha2 = 0.5f;
    ParticleEmitter_Region(system, 0, 0, 320, 0, 240, PART_REGION_ELLIPSE, PART_DIST_GAUSSIAN);
    ParticleEmitter_Burst(system, 0, t, kParticles);
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

// Arg 0: update only; 1: draw only; 2: both, as a frame does.
void TenThousandParticlesPerFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  const int64_t what = state.range(0);
  for (auto _ : state) {
    if (what != 1) ParticleSystem_Update(scene.system);
    if (what != 0) {
      ParticleSystem_Draw(scene.system, 0xFFFFFF, 1.0f);
      VertexBuilder_Flush();
      VertexBuilder_EndFrame();  // as the frame's end does: the buffer ring starts over
    }
  }
  if (ParticleSystem_CountParticles(scene.system) != kParticles) state.SkipWithError("particles were lost");
  state.counters["particles"] = kParticles;
  state.counters["budget_us"] = 2000;
}
BENCHMARK(TenThousandParticlesPerFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
