// Shapes drawn by a writer-built game on the OpenGL back end and read back from the screen
// render target: which pixels a filled rectangle covers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "glshapes", "display_name": "Shapes", "room_order": ["room0"],
             "window_width": 8, "window_height": 8},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 8, "height": 8, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

TEST(GlShapes, FilledRectangleCoversExactlyItsPixels) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    Call("draw_clear", {Num(0x000000)});
    Call("draw_set_colour", {Num(0x0000FF)});
    Call("draw_rectangle", {Num(0), Num(0), Num(3), Num(3), Num(0)});
    VertexBuilder_Flush();
  };
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, 8);
  ASSERT_EQ(hgt, 8);
  std::string picture;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = &screen[(static_cast<size_t>(y) * 8 + x) * 4];
      picture += p[0] == 255 && p[1] == 0 && p[2] == 0 ? 'R' : (p[0] == 0 && p[1] == 0 && p[2] == 0 ? '.' : '?');
    }
    picture += '\n';
  }
  EXPECT_EQ(picture,
            "RRRR....\n"
            "RRRR....\n"
            "RRRR....\n"
            "RRRR....\n"
            "........\n"
            "........\n"
            "........\n"
            "........\n");
}

}  // namespace
