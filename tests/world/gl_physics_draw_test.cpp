// The world's debug drawing on the OpenGL back end, read back from the screen render target:
// a static box fills its own pixels in Box2D's static-body colour, full intensity as 255.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/vertex_batch.h"
#include "engine/world/physics/physics_draw.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "glphysics", "room_order": ["room0"],
             "window_width": 16, "window_height": 16},
  "code": [{"name": "create"}, {"name": "draw"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "create", "code": "create"},
                                          {"type": "draw", "subtype": 0, "code": "draw"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "physics": {"enabled": true, "gravity_x": 0, "gravity_y": 10, "pixels_to_metres": 0.1},
             "instances": [{"object": "obj", "x": 8, "y": 8, "id": 100001}]}]
})";

TEST(GlPhysicsDraw, AStaticBoxFillsItsPixelsInTheStaticColour) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == 0) {
      // A static box of 8 by 8 pixels around the instance at (8, 8).
      RValue f = Call("physics_fixture_create");
      RValue result;
      RValueFromReal(&result, 0);
      RValue args[2];
      RValueFromReal(&args[0], f.val);
      RValueFromReal(&args[1], 4);
      RValue box[3] = {args[0], args[1], args[1]};
      Function_CallByIndex(Function_FindBuiltIn("physics_fixture_set_box_shape"), result, self, self, 3, box);
      RValueFromReal(&args[1], -1);
      Function_CallByIndex(Function_FindBuiltIn("physics_fixture_bind"), result, self, self, 2, args);
      Function_CallByIndex(Function_FindBuiltIn("physics_fixture_delete"), result, self, self, 1, args);
    }
    if (code == 1) {
      Call("draw_clear", {Num(0x000000)});
      Call("physics_world_draw_debug", {Num(1)});
      VertexBuilder_Flush();
    }
  };
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(hgt, 16);
  auto at = [&](int x, int y) {
    const uint8_t* p = &screen[(static_cast<size_t>(y) * w + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // Box2D's static colour (0.5, 0.9, 0.5).
  const std::vector<int> fill = {PhysicsDraw_ColourByte(0.5f), PhysicsDraw_ColourByte(0.9f), PhysicsDraw_ColourByte(0.5f)};
  EXPECT_EQ(fill, (std::vector<int>{128, 230, 128}));
  for (int y = 5; y < 11; ++y)
    for (int x = 5; x < 11; ++x) EXPECT_EQ(at(x, y), fill) << x << "," << y;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(at(i, 0), (std::vector<int>{0, 0, 0})) << i;
    EXPECT_EQ(at(0, i), (std::vector<int>{0, 0, 0})) << i;
    EXPECT_EQ(at(i, 15), (std::vector<int>{0, 0, 0})) << i;
  }
}

}  // namespace
