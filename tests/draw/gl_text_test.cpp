// Text drawn by a writer-built game on the OpenGL back end and read back from the screen render
// target: which pixels the glyphs of a plain and of a scaled line cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/render_states.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

// An 8x8 page, transparent but for the white 2x2 block at (1, 1): glyph 'a'.
std::string Game() {
  std::string texels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (!texels.empty()) texels += ",";
      texels += (x == 1 || x == 2) && (y == 1 || y == 2) ? "4294967295" : "0";
    }
  return R"({
  "header": {"bytecode_version": 17, "name": "gltext", "display_name": "Text", "room_order": ["room0"],
             "window_width": 8, "window_height": 8},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "texture_pages": [{"raw": {"width": 8, "height": 8, "texels": [)" + texels + R"(]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 8, "h": 8, "page": 0}],
  "fonts": [{"name": "fnt_block", "face": "Block", "size": 2, "page_entry": 0,
             "glyphs": [{"char": 97, "x": 1, "y": 1, "w": 2, "h": 2, "shift": 3}]}],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 8, "height": 8, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";
}

std::string Picture(const std::vector<uint8_t>& screen, int32_t w, int32_t h) {
  std::string picture;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &screen[(static_cast<size_t>(y) * w + x) * 4];
      picture += p[0] == 255 && p[1] == 0 && p[2] == 0 ? 'R' : p[0] == 0 && p[1] == 0 && p[2] == 0 ? '.' : '?';
    }
    picture += '\n';
  }
  return picture;
}

TEST(GlText, GlyphsCoverTheirTexelsPlainAndScaled) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  h.gl = true;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);
    g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 0);
    Call("draw_clear", {Num(0x000000)});
    Call("draw_set_font", {Num(0)});
    Call("draw_set_colour", {Num(0x0000FF)});
    RValue text;
    RValueInitString(&text, "aa");
    Call("draw_text", {Num(1), Num(1), text});
    RValueFree(&text);
    RValueInitString(&text, "a");
    Call("draw_text_transformed", {Num(1), Num(4), text, Num(2), Num(1), Num(0)});
    RValueFree(&text);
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
            "........\n"
            ".RR.RR..\n"
            ".RR.RR..\n"
            "........\n"
            ".RRRR...\n"
            ".RRRR...\n"
            "........\n"
            "........\n");
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace
