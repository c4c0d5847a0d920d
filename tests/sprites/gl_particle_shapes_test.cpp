// The fourteen particle shapes drawn by the room pass on the OpenGL back end and read back,
// each pixel within one unit of the checked-in reference image. A program of its own: the
// window keeps the first size a process gives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sprites/particles/particles.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kShapesGame = R"({
  "header": {"bytecode_version": 17, "name": "glshapes", "display_name": "Shapes", "room_order": ["room0"],
             "window_width": 896, "window_height": 64},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [],
  "rooms": [{"name": "room0", "width": 896, "height": 64, "speed": 60,
             "layers": [{"name": "Fx", "id": 5, "type": "assets", "depth": 0, "assets": {}}]}]
})";

// The fourteen shapes side by side, white at size 1 over black: each pixel's grey is the shape's
// alpha. VN_WRITE_SHAPES_REFERENCE=1 rewrites the reference from the shape images.
TEST(GlParticles, EveryShapeMatchesItsReferenceImage) {
  constexpr int W = 64 * PARTICLE_SHAPE_COUNT, H = 64;
  if (std::getenv("VN_WRITE_SHAPES_REFERENCE")) {
    std::vector<uint32_t> pixels(64 * 64);
    std::string grey(static_cast<size_t>(W) * H, '\0');
    for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) {
      ASSERT_TRUE(ParticleShape_Pixels(shape, pixels.data()));
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          grey[static_cast<size_t>(y) * W + static_cast<size_t>(shape * 64 + x)] =
              static_cast<char>(pixels[static_cast<size_t>(y * 64 + x)] >> 24);
    }
    std::ofstream out(VN_SHAPES_REFERENCE, std::ios::binary);
    out << "P5\n" << W << " " << H << "\n255\n" << grey;
  }
  std::ifstream in(VN_SHAPES_REFERENCE, std::ios::binary);
  ASSERT_TRUE(in) << VN_SHAPES_REFERENCE;
  std::string magic;
  int w0 = 0, h0 = 0, max = 0;
  in >> magic >> w0 >> h0 >> max;
  in.get();
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(w0, W);
  ASSERT_EQ(h0, H);
  std::string reference(static_cast<size_t>(W) * H, '\0');
  in.read(reference.data(), static_cast<std::streamsize>(reference.size()));
  ASSERT_TRUE(in);

  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kShapesGame, &error)) << error;
  h.gl = true;
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      const int32_t sys = ParticleSystem_CreateEmpty(5, false);
      ASSERT_GE(sys, 0);
      ParticleSystem_SetAutoUpdate(sys, false);
      for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) {
        const int32_t t = ParticleType_Create();
        ParticleType_Get(t)->shape = shape;
        Particles_Create(sys, static_cast<float>(32 + 64 * shape), 32, t, 1);
      }
    }
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, W);
  ASSERT_EQ(hgt, H);
  for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) {
    int32_t off = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = shape * 64; x < shape * 64 + 64; ++x) {
        const uint8_t* p = &screen[(static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 4];
        const int want = static_cast<uint8_t>(reference[static_cast<size_t>(y) * W + static_cast<size_t>(x)]);
        for (int c = 0; c < 3; ++c) off += std::abs(p[c] - want) > 1;
      }
    }
    EXPECT_EQ(off, 0) << "shape " << shape;
  }
  // Not every shape is the same image.
  EXPECT_NE(reference.substr(0, 64), reference.substr(64 * 4, 64));
}

}  // namespace
