// Text drawing on the recording back end with the built-in font: glyphs per second for plain
// and for scaled, rotated text, each frame 40 lines of 60 characters. Next to it, SDL2_ttf
// rendering the same strings from the same DejaVu Sans Mono Bold face at 11 points into
// surfaces (its own glyph cache warm), as a reference for the cost of text on the CPU.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/draw/draw_state.h"
#include "engine/draw/font.h"
#include "engine/draw/text.h"
#include "engine/gpu/device.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/vertex_batch.h"

namespace {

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
    GR_D3D_Init(640, 480, 0);
    DrawState_ResetAll();
    Font_GetDefault();
  }
};

Device& Dev() {
  static Device d;
  return d;
}

constexpr int32_t kLines = 40;

const std::vector<std::string>& Strings() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    const std::string base = "The quick brown fox jumps over the lazy dog 0123456789 +-*/()";
    for (int32_t i = 0; i < kLines; ++i) out.push_back(base.substr(static_cast<size_t>(i) % 7) + base.substr(0, i % 7));
    return out;
  }();
  return lines;
}

int64_t GlyphsPerFrame() {
  int64_t n = 0;
  for (const std::string& s : Strings()) n += static_cast<int64_t>(s.size());
  return n;
}

template <typename DrawLine>
void Text(benchmark::State& state, DrawLine draw) {
  Device& d = Dev();
  const int32_t drawsBefore = d.backend.drawCount;
  int64_t frames = 0;
  for (auto _ : state) {
    float y = 0;
    for (const std::string& s : Strings()) {
      draw(4.0f, y, s.c_str());
      y += 12;
    }
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
    d.backend.log.clear();
    ++frames;
  }
  state.SetItemsProcessed(frames * GlyphsPerFrame());
  state.counters["glyphs_per_second"] =
      benchmark::Counter(static_cast<double>(frames * GlyphsPerFrame()), benchmark::Counter::kIsRate);
  state.counters["draws_per_frame"] =
      frames ? static_cast<double>(d.backend.drawCount - drawsBefore) / static_cast<double>(frames) : 0.0;
}

void BM_TextPlain(benchmark::State& state) {
  Text(state, [](float x, float y, const char* s) { GR_Text_Draw(x, y, s, -1, -1); });
}
void BM_TextTransformed(benchmark::State& state) {
  Text(state, [](float x, float y, const char* s) { GR_Text_DrawTransformed(x, y, s, -1, -1, 1.5f, 1.25f, 30.0f); });
}

void BM_Sdl2TtfBlended(benchmark::State& state) {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    state.SkipWithError("TTF_Init failed");
    return;
  }
  TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", 11);
  if (!font) {
    state.SkipWithError("DejaVu Sans Mono Bold not installed");
    return;
  }
  const SDL_Color white{255, 255, 255, 255};
  int64_t frames = 0;
  for (auto _ : state) {
    for (const std::string& s : Strings()) {
      SDL_Surface* surface = TTF_RenderUTF8_Blended(font, s.c_str(), white);
      benchmark::DoNotOptimize(surface);
      SDL_FreeSurface(surface);
    }
    ++frames;
  }
  TTF_CloseFont(font);
  state.SetItemsProcessed(frames * GlyphsPerFrame());
  state.counters["glyphs_per_second"] =
      benchmark::Counter(static_cast<double>(frames * GlyphsPerFrame()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TextPlain);
BENCHMARK(BM_TextTransformed);
BENCHMARK(BM_Sdl2TtfBlended);

}  // namespace
