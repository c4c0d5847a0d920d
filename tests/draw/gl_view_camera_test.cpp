// The room draw pass with the real cameras, window geometry and layers on the OpenGL back end:
// a view draws through its camera (moved by camera_set_view_pos), mouse_x maps through the
// camera of the view drawn last frame with the port scale of the application surface, and a
// tilemap layer draws its tiles under an instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/device.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

char At(const std::vector<uint8_t>& s, int32_t w, int x, int y) {
  const uint8_t* p = &s[(static_cast<size_t>(y) * w + x) * 4];
  if (p[0] == 255 && p[1] == 0 && p[2] == 0) return 'R';
  if (p[0] == 0 && p[1] == 255 && p[2] == 0) return 'G';
  if (p[0] == 0 && p[1] == 0 && p[2] == 255) return 'B';
  if (p[0] == 255 && p[1] == 255 && p[2] == 255) return 'W';
  return '.';
}

// Page 0: a 4 x 4 red sprite. Page 1, 4 x 2: a tileset of 2 x 2 tiles, image tile 0 black and
// image tile 1 red, green over blue, white. Codes: 0 obj_drawer's step, 1 its draw event.
// WINDOW, ROOM, VIEWS and INSTANCES are filled per test.
std::string Game(const std::string& window, const std::string& room, const std::string& views,
                 const std::string& instances) {
  std::string s = R"({
  "header": {"bytecode_version": 17, "name": "glviews", "room_order": ["room0"], WINDOW},
  "code": [{"name": "step"}, {"name": "draw"}],
  "variables": {"list": []}, "functions": [],
  "texture_pages": [{"raw": {"width": 4, "height": 4, "texels": [
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335]}},
    {"raw": {"width": 4, "height": 2, "texels": [
      4278190080, 4278190080, 4278190335, 4278255360,
      4278190080, 4278190080, 4294901760, 4294967295]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 4, "h": 4, "page": 0}, {"x": 0, "y": 0, "w": 4, "h": 2, "page": 1}],
  "sprites": [{"name": "spr_red", "width": 4, "height": 4, "origin": [0, 0], "frames": [0]}],
  "backgrounds": [{"name": "ts", "page_entry": 1, "tile_width": 2, "tile_height": 2, "tile_columns": 2,
                   "tile_count": 2}],
  "objects": [{"name": "obj_drawer", "events": [{"type": "step", "subtype": 0, "code": "step"},
                                                {"type": "draw", "subtype": 0, "code": "draw"}]},
              {"name": "obj_box", "sprite": 0}],
  "rooms": [{"name": "room0", ROOM, "speed": 60, VIEWS
             "instances": [INSTANCES]}]
})";
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"WINDOW", window}, {"ROOM", room},
                                   {"VIEWS", views}, {"INSTANCES", instances}})
    s.replace(s.find(key), key.size(), value);
  return s;
}

const char* kDrawer = R"({"object": "obj_drawer", "x": 0, "y": 0, "id": 100001})";

TEST(GlViewCamera, AViewDrawsTheRoomThroughItsMovedCamera) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"("window_width": 16, "window_height": 16)", R"("width": 64, "height": 64)",
                           R"("views_enabled": true, "views": [{"x": 0, "y": 0, "width": 16, "height": 16,
                               "port_x": 0, "port_y": 0, "port_width": 16, "port_height": 16}],)",
                           kDrawer),
                      &error))
      << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 0 && h.frame == 2) {
      RValue camera = Call("view_get_camera", {Num(0)});
      Call("camera_set_view_pos", {camera, Num(2), Num(1)});
    }
    if (code == 1) {  // a red square at room (4, 4)-(7, 7)
      Call("draw_clear", {Num(0)});
      Call("draw_set_colour", {Num(0x0000FF)});
      Call("draw_rectangle", {Num(4), Num(4), Num(7), Num(7), Num(0)});
    }
  };
  std::vector<uint8_t> before, after;
  int32_t w = 0, hgt = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&before, &w, &hgt));
    }
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&after, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(hgt, 16);
  // Unmoved, the square sits at its room position; moved by (2, 1) it shifts up and left.
  EXPECT_EQ(At(before, w, 4, 4), 'R');
  EXPECT_EQ(At(before, w, 6, 6), 'R');
  EXPECT_EQ(At(before, w, 2, 3), '.');
  EXPECT_EQ(At(after, w, 2, 3), 'R');
  EXPECT_EQ(At(after, w, 4, 5), 'R');
  EXPECT_EQ(At(after, w, 6, 6), '.');
  EXPECT_EQ(At(after, w, 1, 3), '.');
  EXPECT_TRUE(h.error.lines.empty());
}

TEST(GlViewCamera, MouseXMapsThroughTheCameraOfTheViewDrawnWithThePortScaleAndLetterbox) {
  // The 200 x 200 port fills the application surface in a 640 x 480 window: 640 x 480 (a port
  // scale of 3.2 x 2.4), or 640 x 360 kept to its aspect (3.2 x 1.8, bars of 60 rows above and
  // below). The camera shows (300, 400, 200, 200) of the room; the window point is port (100, 50)
  // either way, the middle of the camera's width a quarter down.
  const struct {
    int32_t appHeight;
    int32_t windowY;
  } cases[] = {{480, 120}, {360, 60 + 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appHeight);
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(Game(R"("window_width": 640, "window_height": 480)", R"("width": 1000, "height": 1000)",
                             R"("views_enabled": true, "views": [{"x": 0, "y": 0, "width": 200, "height": 200,
                                 "port_x": 0, "port_y": 0, "port_width": 200, "port_height": 200}],)",
                             kDrawer),
                        &error))
        << error;
    h.gl = true;
    g_GpuDisplay = GpuDisplayState{};
    double x = -1, y = -1;
    int32_t appHeight = -1;
    h.QueueInput(2, vnharness::InputEvent::MOUSE_MOVE, 0, 320, c.windowY);
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      g_GpuDisplay.keepAspectRatio = true;
      if (code != 0) return;
      if (h.frame == 1) {
        RValue camera = Call("view_get_camera", {Num(0)});
        Call("camera_set_view_pos", {camera, Num(300), Num(400)});
        Call("surface_resize", {Num(g_RunValues.appSurfaceId), Num(640), Num(c.appHeight)});
      }
      if (h.frame == 2) {
        appHeight = g_RunValues.appSurfaceHeight;
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        v.kind = RVK_UNDEFINED;
        ASSERT_TRUE(Variable_GetBuiltIn(nullptr, Variable_FindBuiltIn("mouse_x"), ARRAY_INDEX_WHOLE, &v));
        x = v.val;
        ASSERT_TRUE(Variable_GetBuiltIn(nullptr, Variable_FindBuiltIn("mouse_y"), ARRAY_INDEX_WHOLE, &v));
        y = v.val;
      }
    };
    EXPECT_EQ(h.RunGame(2), 0);
    EXPECT_EQ(appHeight, c.appHeight);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 450);
  }
}

TEST(GlViewCamera, ATilemapLayerDrawsItsTilesUnderAnInstance) {
  Harness h;
  std::string error;
  const std::string instances = std::string(kDrawer) + R"(, {"object": "obj_box", "x": 2, "y": 0, "id": 100002})";
  ASSERT_TRUE(h.Build(Game(R"("window_width": 16, "window_height": 16)", R"("width": 16, "height": 16)", "",
                           instances),
                      &error))
      << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    // Two cells of image tile 1 at (0, 0) on a layer behind the instances.
    CRoom* room = Room_Current();
    auto* t = static_cast<CLayerTilemapElement*>(ElementPool_Take(LAYER_ELEMENT_TILEMAP));
    t->tileset = 0;
    Tilemap_Resize(t, 2, 1);
    t->cells[0] = t->cells[1] = 1;
    Layer_AddElement(room, Layer_Create(room, 100, "tiles"), t, false);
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
  // Tiles where the instance is not; the instance's red over the tiles where it is.
  EXPECT_EQ(At(screen, w, 0, 0), 'R');
  EXPECT_EQ(At(screen, w, 1, 0), 'G');
  EXPECT_EQ(At(screen, w, 0, 1), 'B');
  EXPECT_EQ(At(screen, w, 1, 1), 'W');
  EXPECT_EQ(At(screen, w, 3, 0), 'R');  // tile green under it
  EXPECT_EQ(At(screen, w, 3, 1), 'R');  // tile white under it
  EXPECT_EQ(At(screen, w, 5, 3), 'R');
  EXPECT_EQ(At(screen, w, 6, 0), '.');
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace
