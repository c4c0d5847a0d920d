// Skeleton sprites drawn on the OpenGL back end and read back: an instance's own skeleton posed by
// its image index, and draw_skeleton posing a fresh state at a frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/instances/instance.h"
#include "tests/sprites/builtin_calls.h"
#include "tests/sprites/skeleton_game.h"
#include "tools/harness/harness.h"

namespace {

using spritetest::Call;
using spritetest::Num;
using spritetest::Str;
using vnharness::Harness;

// One pixel of the captured target: R red, G green, B blue (the room), ? anything else.
char At(const std::vector<uint8_t>& s, int32_t w, int x, int y) {
  const uint8_t* p = &s[(static_cast<size_t>(y) * w + x) * 4];
  if (p[0] == 255 && p[1] == 0 && p[2] == 0) return 'R';
  if (p[0] == 0 && p[1] == 255 && p[2] == 0) return 'G';
  if (p[0] == 0 && p[1] == 0 && p[2] == 255) return 'B';
  return '?';
}

// The room's first 64 x 64 pixels after two frames; `draw` runs in the skeleton's draw begin.
std::vector<uint8_t> RunAndCapture(const std::function<void(Harness&, CInstance*)>& draw, float imageIndex) {
  Harness h;
  std::string error;
  EXPECT_TRUE(h.Build(skeletongame::Game(), &error)) << error;
  h.gl = true;
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    CInstance* in = static_cast<CInstance*>(self);
    if (code == 0) {
      in->x = 32;
      in->y = 32;
      in->imageSpeed = 0;
      in->imageIndex = imageIndex;
    }
    if (code == 4) in->flags &= ~INSTANCE_FLAG_VISIBLE;  // only the skeleton is drawn
    if (code == 3) {
      g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);
      g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 0);
      draw(h, in);
    }
  };
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_EQ(w, 64);
  return screen;
}

// The body covers (24, 24)-(40, 40) about the root at (32, 32); the red dot (8 x 8) sits on the arm,
// raised by 24 pixels a second: at frame 30, 12 pixels up, covering (28, 16)-(36, 24).
TEST(GlSkeletons, AnInstanceDrawsItsOwnSkeletonPosedByItsImageIndex) {
  struct Case {
    float frame;
    int dotTop;
    char middle;  // the body's middle: under the dot until the arm rises
  } cases[] = {{0, 28, 'R'}, {30, 16, 'G'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    std::vector<uint8_t> s = RunAndCapture([](Harness&, CInstance*) {}, c.frame);
    ASSERT_EQ(s.size(), 64u * 64 * 4);
    EXPECT_EQ(At(s, 64, 24, 24), 'G');
    EXPECT_EQ(At(s, 64, 39, 39), 'G');
    EXPECT_EQ(At(s, 64, 23, 32), 'B');
    EXPECT_EQ(At(s, 64, 40, 32), 'B');
    EXPECT_EQ(At(s, 64, 32, 40), 'B');
    EXPECT_EQ(At(s, 64, 32, 32), c.middle);
    EXPECT_EQ(At(s, 64, 28, c.dotTop), 'R');
    EXPECT_EQ(At(s, 64, 35, c.dotTop + 7), 'R');
    EXPECT_NE(At(s, 64, 27, c.dotTop + 3), 'R');
    EXPECT_NE(At(s, 64, 36, c.dotTop + 3), 'R');
    EXPECT_NE(At(s, 64, 32, c.dotTop - 1), 'R');
    EXPECT_NE(At(s, 64, 32, c.dotTop + 8), 'R');
  }
}

// draw_skeleton poses a state of its own (the instance is moved out of sight first) and a
// twice-size draw doubles every offset: the body covers (16, 24)-(48, 56) about (32, 40), the
// 16 x 16 dot, raised by 24, (24, 8)-(40, 24).
TEST(GlSkeletons, DrawSkeletonPosesAtTheFrameAndScale) {
  std::vector<uint8_t> s = RunAndCapture(
      [](Harness&, CInstance* in) {
        in->x = -100;
        RValue r = Call("draw_skeleton", {Num(0), Str("lift"), Str("default"), Num(30), Num(32), Num(40), Num(2),
                                          Num(2), Num(0), Num(0xFFFFFF), Num(1)});
        RValueDestroy(&r);
      },
      0);
  ASSERT_EQ(s.size(), 64u * 64 * 4);
  EXPECT_EQ(At(s, 64, 16, 55), 'G');
  EXPECT_EQ(At(s, 64, 47, 24), 'G');
  EXPECT_EQ(At(s, 64, 32, 40), 'G');
  EXPECT_EQ(At(s, 64, 15, 40), 'B');
  EXPECT_EQ(At(s, 64, 48, 40), 'B');
  EXPECT_EQ(At(s, 64, 24, 8), 'R');
  EXPECT_EQ(At(s, 64, 39, 23), 'R');
  EXPECT_EQ(At(s, 64, 23, 16), 'B');
  EXPECT_EQ(At(s, 64, 40, 16), 'B');
  EXPECT_EQ(At(s, 64, 32, 7), 'B');
}

}  // namespace
