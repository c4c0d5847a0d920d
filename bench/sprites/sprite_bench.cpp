// draw_sprite_ext's core on the recording back end: 10,000 sprites a frame, scaled and turned,
// every second one outside the view (culled), reporting sprites per second; next to it SDL2's
// software renderer given the same quads (the visible half, as culling leaves them) through
// SDL_RenderGeometry, which also rasterises them.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"

namespace {

constexpr int32_t kSprites = 10000;

class QuietBackend : public RecordingBackend {
 public:
  void WriteVertexBuffer(uint32_t, int32_t, const void*, int32_t, bool) override {}
  void DrawBuiltin(int32_t, int32_t, bool, uint32_t, int32_t, int32_t) override { ++drawCount; }
};

struct Scene {
  QuietBackend backend;
  CSprite sprite;
  Scene() {
    g_GpuPipelineHooks = nullptr;
    Gpu_InstallServices(&backend);
    GR_D3D_Init(320, 240, 0);
    DrawState_ResetAll();
    GR_SetViewArea(0, 0, 320, 240, 0);
    sprite.width = sprite.height = 16;
    sprite.originX = sprite.originY = 8;
    sprite.frameCount = sprite.textureCount = 1;
    sprite.textures = static_cast<int32_t*>(VN_ALLOC(sizeof(int32_t)));
    sprite.textures[0] = GR_Texture_CreateBlank(16, 16, GPU_FORMAT_RGBA8);
    sprite.ComputeCullRadius();
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

// Sprite i: even ones inside the 320 x 240 view, odd ones far to its right.
void Place(int32_t i, float* x, float* y) {
  *x = static_cast<float>((i * 7) % 320) + (i % 2 ? 2000.0f : 0.0f);
  *y = static_cast<float>((i * 13) % 240);
}

void BM_DrawSpriteExt(benchmark::State& state) {
  Scene& s = TheScene();
  int64_t frames = 0;
  const int32_t drawsBefore = s.backend.drawCount;
  for (auto _ : state) {
    for (int32_t i = 0; i < kSprites; ++i) {
      float x, y;
      Place(i, &x, &y);
      SpriteDraw(&s.sprite, static_cast<float>(i), x, y, 1.5f, 1.5f, static_cast<float>(i % 360), 0xFFFFFF, 1.0f);
    }
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
    s.backend.log.clear();
    ++frames;
  }
  state.SetItemsProcessed(frames * kSprites);
  state.counters["draws_per_frame"] =
      frames ? static_cast<double>(s.backend.drawCount - drawsBefore) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_DrawSpriteExt);

// The quads SpriteDraw leaves after culling, built the same way, handed to SDL.
void BM_SdlRenderGeometry(benchmark::State& state) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 16, 16) : nullptr;
  if (!texture) {
    state.SkipWithError("no SDL software renderer");
    if (renderer) SDL_DestroyRenderer(renderer);
    if (target) SDL_FreeSurface(target);
    return;
  }
  std::vector<SDL_Vertex> v;
  v.reserve(kSprites * 6 / 2);
  for (auto _ : state) {
    v.clear();
    for (int32_t i = 0; i < kSprites; ++i) {
      float x, y;
      Place(i, &x, &y);
      if (x > 320 + 20) continue;  // what culling removes
      const float a = static_cast<float>(i % 360) * 3.1415927f / 180.0f, c = std::cos(a), s = std::sin(a);
      const float l[4][2] = {{-12, -12}, {12, -12}, {12, 12}, {-12, 12}};
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      SDL_Vertex q[4];
      for (int k = 0; k < 4; ++k)
        q[k] = SDL_Vertex{{x + l[k][0] * c + l[k][1] * s, y - l[k][0] * s + l[k][1] * c},
                          {255, 255, 255, 255},
                          {uv[k][0], uv[k][1]}};
      const int order[6] = {0, 1, 2, 2, 3, 0};
      for (int k : order) v.push_back(q[k]);
    }
    SDL_RenderGeometry(renderer, texture, v.data(), static_cast<int>(v.size()), nullptr, 0);
    SDL_RenderFlush(renderer);
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}
BENCHMARK(BM_SdlRenderGeometry);

}  // namespace
