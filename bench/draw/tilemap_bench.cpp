// Tilemap drawing on the recording back end: a 1920 x 1080 view over a map of 16 x 16 tiles,
// every cell filled with mirrored, flipped and rotated tiles; reports tile cells per second and
// the draw calls a frame makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/draw/background.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/tilemap.h"
#include "engine/gpu/device.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"

namespace {

// Vertex writes and draws are counted but not logged, so only the drawing's own work is timed.
class QuietBackend : public RecordingBackend {
 public:
  void WriteVertexBuffer(uint32_t, int32_t, const void*, int32_t, bool) override {}
  void DrawBuiltin(int32_t, int32_t, bool, uint32_t, int32_t, int32_t) override { ++drawCount; }
};

struct Scene {
  QuietBackend backend;
  std::vector<uint32_t> table;
  std::vector<uint32_t> cells;
  TilemapElementData map;
  Scene() {
    g_GpuPipelineHooks = nullptr;
    Gpu_InstallServices(&backend);
    GR_D3D_Init(1920, 1080, 0);
    DrawState_ResetAll();
    // A 256 x 256 tileset image of 16 x 16 tiles, one frame each.
    auto* b = new CBackground();
    b->texture = GR_Texture_CreateBlank(256, 256, GPU_FORMAT_RGBA8);
    b->width = b->height = 256;
    b->tile_width = b->tile_height = 16;
    b->tile_columns = 16;
    b->frame_count = 1;
    b->tile_count = 256;
    for (uint32_t t = 0; t < 256; ++t) table.push_back(t);
    b->frameTable = reinterpret_cast<const uint8_t*>(table.data());
    map.tileset = Background_Add(b, "bench");
    map.width = 256;
    map.height = 128;
    uint32_t seed = 12345;
    for (int32_t i = 0; i < map.width * map.height; ++i) {
      seed = seed * 1103515245u + 12345u;
      cells.push_back((1 + (seed >> 8) % 255) | (seed & 0x70000000u));
    }
    map.cells = cells.data();
  }
};

void BM_TilemapView1080p(benchmark::State& state) {
  static Scene scene;
  const TileCullRect view{100, 50, 100 + 1920, 50 + 1080};
  int64_t cells = 0;
  int64_t frames = 0;
  const int32_t drawsBefore = scene.backend.drawCount;
  for (auto _ : state) {
    DrawTilemap(view, nullptr, scene.map, 0, 0, 0);
    cells += Tilemap_LastVisitedCells();
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
    scene.backend.log.clear();
    ++frames;
  }
  state.SetItemsProcessed(cells);
  state.counters["cells_per_frame"] = frames ? static_cast<double>(cells) / static_cast<double>(frames) : 0.0;
  state.counters["draws_per_frame"] =
      frames ? static_cast<double>(scene.backend.drawCount - drawsBefore) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_TilemapView1080p);

}  // namespace
