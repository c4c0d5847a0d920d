// Precise sprite tests at their worst: two 64 x 64 rings whose boxes overlap by half, their
// masks never meeting, so every test scans the whole overlap. Unscaled, scaled and rotated,
// pixel centres and pixel corners (cases 0-4 of kCases).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/sprites/sprite.h"

namespace {

constexpr int32_t kSize = 64;

// A ring two pixels thick whose stored mask the sprite reads.
struct Ring {
  CSprite s;
  std::vector<uint8_t> bits;
  Ring() {
    const int32_t stride = (kSize + 7) / 8;
    bits.assign(static_cast<size_t>(stride * kSize), 0);
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) {
        const bool edge = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
        if (edge) bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
      }
    s.width = s.height = kSize;
    s.frameCount = 1;
    s.fileMasks = bits.data();
    s.fileMaskCount = 1;
    s.bboxRight = s.bboxBottom = kSize - 1;
  }
  ~Ring() { s.fileMasks = nullptr; }
};

CollisionPose Pose(float x, float y, float scale, float angle) {
  CollisionPose p{};
  p.x = x;
  p.y = y;
  p.xscale = p.yscale = scale;
  p.angle = angle;
  const float reach = kSize * scale * (angle == 0.0f ? 1.0f : 1.5f);
  p.box = {x - (angle == 0.0f ? 0.0f : reach / 3), y - (angle == 0.0f ? 0.0f : reach / 3), x + reach, y + reach};
  return p;
}

// The cases: {scale, angle, compatibility variant}; one argument, so the runs pair with nothing.
struct Case {
  float scale, angle;
  bool compat;
};
constexpr Case kCases[] = {{1, 0, false}, {1, 0, true}, {3, 0, false}, {1, 30, false}, {1, 30, true}};

void BM_PreciseSprites(benchmark::State& state) {
  static Ring a, b;
  const Case& c = kCases[state.range(0)];
  // The second ring sits inside the first one's hole: their boxes overlap, their masks do not.
  const float shift = 8.0f * c.scale;
  const CollisionPose pa = Pose(0, 0, c.scale, c.angle), pb = Pose(shift, shift, c.scale * 0.5f, c.angle);
  int64_t hits = 0;
  for (auto _ : state) {
    const bool hit = c.compat ? a.s.CollideSpriteCompat(pa, &b.s, pb) : a.s.CollideSprite(pa, &b.s, pb);
    hits += hit;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_PreciseSprites)->DenseRange(0, 4);

}  // namespace
