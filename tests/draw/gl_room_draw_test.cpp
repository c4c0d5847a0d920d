// The room draw pass on the OpenGL back end, read back from the screen target: layers drawn by
// depth (a colour background behind or in front of a sprite element), the application surface
// kept to its aspect in a taller window, and a surface left set at the end of the draw.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/draw/surface.h"
#include "engine/gpu/device.h"
#include "engine/platform/error_dialog.h"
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
  return '?';
}

// A 4 x 4 red sprite; the object's step event is code 0.
const char* kLayers = R"({
  "header": {"bytecode_version": 17, "name": "gllayers", "room_order": ["room0"], "window_width": 16, "window_height": 16},
  "code": [{"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "texture_pages": [{"raw": {"width": 4, "height": 4, "texels": [
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 4, "h": 4, "page": 0}],
  "sprites": [{"name": "spr_red", "width": 4, "height": 4, "frames": [0]}],
  "objects": [{"name": "obj", "visible": false, "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

TEST(GlRoomDraw, AColourBackgroundAndASpriteElementDrawByTheirLayersDepths) {
  const struct {
    int32_t backgroundDepth;
    char atSprite;
  } cases[] = {{100, 'R'}, {-100, 'B'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backgroundDepth);
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(kLayers, &error)) << error;
    h.gl = true;
    g_GpuDisplay = GpuDisplayState{};  // the window size of an earlier game in this process goes
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (code != 0 || h.frame != 1) return;
      CRoom* room = Room_Current();
      auto* bg = static_cast<CLayerBackgroundElement*>(ElementPool_Take(LAYER_ELEMENT_BACKGROUND));
      bg->data = static_cast<LayerBackgroundData*>(VN_ALLOC(sizeof(LayerBackgroundData)));
      *bg->data = LayerBackgroundData{true, false, -1, true, true, 1, 1, false, 0xFF0000, 1.0f, 0, 0, 0};
      Layer_AddElement(room, Layer_Create(room, c.backgroundDepth, "colour"), bg, false);
      auto* sp = static_cast<CLayerSpriteElement*>(ElementPool_Take(LAYER_ELEMENT_SPRITE));
      sp->sprite = 0;
      sp->x = 4;
      sp->y = 4;
      Layer_AddElement(room, Layer_Create(room, 0, "sprite"), sp, false);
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
    EXPECT_EQ(At(screen, w, 5, 5), c.atSprite);
    EXPECT_EQ(At(screen, w, 7, 7), c.atSprite);
    EXPECT_EQ(At(screen, w, 0, 0), 'B');
    EXPECT_EQ(At(screen, w, 8, 8), 'B');
    EXPECT_EQ(At(screen, w, 15, 3), 'B');
  }
}

TEST(GlRoomDraw, TheCursorSpriteIsDrawnAtTheMouseOverTheFrame) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kLayers, &error)) << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 0 && h.frame == 2) g_RunValues.cursorSprite = 0;
  };
  h.QueueInput(2, vnharness::InputEvent::MOUSE_MOVE, 0, 9, 10);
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
  EXPECT_EQ(At(before, w, 10, 11), '?');  // the room's black
  EXPECT_EQ(At(after, w, 9, 10), 'R');
  EXPECT_EQ(At(after, w, 12, 13), 'R');
  EXPECT_EQ(At(after, w, 8, 10), '?');
  EXPECT_EQ(At(after, w, 13, 13), '?');
}

// The view looks far from the window's corner; the GUI event draws in window space all the same.
TEST(GlRoomDraw, TheGuiEventDrawsInWindowSpaceWhateverTheRoomsView) {
  std::string game = kLayers;
  game.replace(game.find(R"({"type": "step", "subtype": 0, "code": "step"})"),
               std::strlen(R"({"type": "step", "subtype": 0, "code": "step"})"),
               R"({"type": "draw", "subtype": 64, "code": "step"})");
  game.replace(game.find(R"("visible": false)"), std::strlen(R"("visible": false)"), R"("visible": true)");
  game.replace(game.find(R"("width": 16, "height": 16, "speed": 60,)"),
               std::strlen(R"("width": 16, "height": 16, "speed": 60,)"),
               R"("width": 2000, "height": 2000, "speed": 60, "views_enabled": true,
               "views": [{"x": 1000, "y": 1000, "width": 16, "height": 16}],)");
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 0) Call("draw_sprite", {Num(0), Num(0), Num(2), Num(2)});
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
  EXPECT_EQ(At(screen, w, 2, 2), 'R');
  EXPECT_EQ(At(screen, w, 5, 5), 'R');
  EXPECT_EQ(At(screen, w, 6, 6), '?');
}

// Codes: 0 the step, 1 the pre-draw event (window space, before the application surface).
const char* kAspect = R"({
  "header": {"bytecode_version": 17, "name": "glaspect", "room_order": ["room0"], "window_width": 640, "window_height": 480},
  "code": [{"name": "step"}, {"name": "pre"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"},
                                         {"type": "draw", "subtype": 76, "code": "pre"}]}],
  "rooms": [{"name": "room0", "width": 640, "height": 480, "speed": 60, "colour": 65280,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

TEST(GlRoomDraw, AWideApplicationSurfaceInATallerWindowKeepsItsAspect) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kAspect, &error)) << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    g_GpuDisplay.keepAspectRatio = true;
    if (code == 0 && h.frame == 2) {
      Call("surface_resize", {Num(g_RunValues.appSurfaceId), Num(640), Num(360)});
    }
    if (code == 1) Call("draw_clear", {Num(0x0000FF)});  // red, straight into the window
  };
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  int32_t appWidth = 0, appHeight = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 2) return;
    ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    appWidth = g_RunValues.appSurfaceWidth;
    appHeight = g_RunValues.appSurfaceHeight;
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(hgt, 480);
  EXPECT_EQ(appWidth, 640);
  EXPECT_EQ(appHeight, 360);
  for (int y : {0, 30, 59, 420, 479}) EXPECT_EQ(At(screen, w, 320, y), 'R') << y;
  for (int y : {60, 240, 419}) EXPECT_EQ(At(screen, w, 320, y), 'G') << y;
  for (int x : {0, 639}) EXPECT_EQ(At(screen, w, x, 200), 'G') << x;
}

// Without a pre-draw event the window is cleared with the window colour after the views, unless
// the room keeps the display buffer: the bars around the picture then keep the last frame's copy.
TEST(GlRoomDraw, TheWindowColourFillsAroundThePictureUnlessTheRoomKeepsTheDisplay) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "cleared");
    std::string game = kAspect;
    game.replace(game.find(R"(,
                                         {"type": "draw", "subtype": 76, "code": "pre"})"),
                 std::strlen(R"(,
                                         {"type": "draw", "subtype": 76, "code": "pre"})"),
                 "");
    game.replace(game.find(R"("colour": 65280,)"), std::strlen(R"("colour": 65280,)"),
                 std::string(R"("colour": 65280, "keep_display_buffer": )") + (keep ? "true," : "false,"));
    game.replace(game.find(R"("functions": [],)"), std::strlen(R"("functions": [],)"),
                 R"("functions": [], "options": {"window_colour": 16711680},)");
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(game, &error)) << error;
    h.gl = true;
    g_GpuDisplay = GpuDisplayState{};
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      g_GpuDisplay.keepAspectRatio = true;
      if (code == 0 && h.frame == 2) Call("surface_resize", {Num(g_RunValues.appSurfaceId), Num(640), Num(360)});
    };
    std::vector<uint8_t> screen;
    int32_t w = 0, hgt = 0;
    h.afterFrame = [&](int64_t frame) {
      if (frame == 2) {
        ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
      }
    };
    EXPECT_EQ(h.RunGame(2), 0);
    ASSERT_EQ(hgt, 480);
    EXPECT_EQ(At(screen, w, 320, 30), keep ? 'G' : 'B');
    EXPECT_EQ(At(screen, w, 320, 450), keep ? 'G' : 'B');
    EXPECT_EQ(At(screen, w, 320, 240), 'G');
  }
}

// Codes: 0 the draw event, 1 the GUI event.
const char* kUnbalanced = R"({
  "header": {"bytecode_version": 17, "name": "glunbalanced", "room_order": ["room0"], "window_width": 8, "window_height": 8},
  "code": [{"name": "draw"}, {"name": "gui"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "draw"},
                                         {"type": "draw", "subtype": 64, "code": "gui"}]}],
  "rooms": [{"name": "room0", "width": 8, "height": 8, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

std::string s_GuiFrames;

// The error nobody catches ends the process: the child tells which frames ran their GUI event
// before the report.
void RunUnbalanced() {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kUnbalanced, &error)) << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 1) s_GuiFrames += std::to_string(h.frame) + ";";
    if (code != 0 || h.frame != 2) return;
    const double s = drawtest::CallNumber("surface_create", {Num(4), Num(4)});
    drawtest::CallNumber("surface_set_target", {Num(s)});
  };
  g_ErrorDialogProvider = [](ErrorForm* form) {
    std::fprintf(stderr, "gui=%s\n%s\n", s_GuiFrames.c_str(), form && form->text ? form->text : "");
    return ERROR_DIALOG_ABORT;
  };
  h.RunGame(3);
}

TEST(GlRoomDraw, ASurfaceLeftSetAtTheEndOfTheDrawIsAnErrorAndTheFrameHasNoGui) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunUnbalanced(), [](int) { return true; },
              "gui=1;\n.*Unbalanced surface stack\\. You MUST use surface_reset_target\\(\\) for each set\\.");
}

}  // namespace
