// Shapes drawn by a writer-built game on the OpenGL back end and read back from the screen
// render target: which pixels a filled rectangle covers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_calls.h"
#include "tests/draw/gl_picture.h"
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
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 8, "height": 8, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

using drawtest::Picture;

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
  EXPECT_EQ(Picture(screen, w, hgt),
            "RRRR....\n"
            "RRRR....\n"
            "RRRR....\n"
            "RRRR....\n"
            "........\n"
            "........\n"
            "........\n"
            "........\n");
}

// A 4x4 page; the entry is its 2x2 block at (2, 0): blue, white over white, red.
const char* kTexturedGame = R"({
  "header": {"bytecode_version": 17, "name": "glprim", "display_name": "Primitive", "room_order": ["room0"],
             "window_width": 8, "window_height": 8},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 8, "height": 8, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}],
  "texture_pages": [{"raw": {"width": 4, "height": 4, "texels": [
      4278190335, 4278255360, 4294901760, 4294967295,
      4278255360, 4294901760, 4294967295, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335]}}],
  "page_entries": [{"x": 2, "y": 0, "w": 2, "h": 2, "page": 0}]
})";

// A primitive textured by an entry handle: its 0..1 coordinates cover the entry's region only.
TEST(GlShapes, PrimitiveTexturedByAnEntryHandleShowsTheEntry) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kTexturedGame, &error)) << error;
  h.gl = true;
  std::string raised;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);
    g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 0);
    Call("draw_clear", {Num(0x000000)});
    const double handle = static_cast<double>(TextureHandle_FromEntry(TexturePages_Entry(0)));
    Call("draw_primitive_begin_texture", {Num(PR_TRIANGLESTRIP), Num(handle)});
    Call("draw_vertex_texture", {Num(0), Num(0), Num(0), Num(0)});
    Call("draw_vertex_texture", {Num(4), Num(0), Num(1), Num(0)});
    Call("draw_vertex_texture", {Num(0), Num(4), Num(0), Num(1)});
    Call("draw_vertex_texture", {Num(4), Num(4), Num(1), Num(1)});
    Call("draw_primitive_end");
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
  EXPECT_EQ(Picture(screen, w, hgt),
            "BBWW....\n"
            "BBWW....\n"
            "WWRR....\n"
            "WWRR....\n"
            "........\n"
            "........\n"
            "........\n"
            "........\n");
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace
