// A particle system on a room layer drawn by the room draw pass on the OpenGL back end and read
// back: a red shape quad and an additive green one over it, each pixel within one unit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sprites/particles/particles.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "glparticles", "display_name": "Particles", "room_order": ["room0"],
             "window_width": 16, "window_height": 16},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "layers": [{"name": "Fx", "id": 5, "type": "assets", "depth": 0, "assets": {}}]}]
})";

TEST(GlParticles, TheRoomPassDrawsTheLayersSystemWithItsBlendModes) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      const int32_t sys = ParticleSystem_CreateEmpty(5, false);
      ASSERT_GE(sys, 0);
      ParticleSystem_SetAutoUpdate(sys, false);
      const int32_t red = ParticleType_Create(), green = ParticleType_Create();
      ParticleType_Get(red)->colour[0] = 0x0000FF;
      ParticleType_Get(red)->sizeMin = ParticleType_Get(red)->sizeMax = 0.125f;  // 8 x 8
      ParticleType_Get(green)->colour[0] = 0x00FF00;
      ParticleType_Get(green)->additive = true;
      ParticleType_Get(green)->sizeMin = ParticleType_Get(green)->sizeMax = 0.0625f;  // 4 x 4
      Particles_Create(sys, 6, 6, red, 1);
      Particles_Create(sys, 10, 10, green, 1);
    }
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(hgt, 16);
  int32_t off = 0;
  std::string picture;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inRed = x >= 2 && x < 10 && y >= 2 && y < 10, inGreen = x >= 8 && x < 12 && y >= 8 && y < 12;
      const int want[3] = {inRed ? 255 : 0, inGreen ? 255 : 0, 0};
      const uint8_t* p = &screen[(static_cast<size_t>(y) * 16 + x) * 4];
      bool ok = true;
      for (int c = 0; c < 3; ++c) ok = ok && std::abs(p[c] - want[c]) <= 1;
      off += !ok;
      picture += p[0] > 128 && p[1] > 128 ? 'Y' : p[0] > 128 ? 'R' : p[1] > 128 ? 'G' : '.';
    }
    picture += '\n';
  }
  EXPECT_EQ(off, 0) << picture;
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace
