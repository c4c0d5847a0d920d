// Nine-slice sprites drawn on the OpenGL back end and read back, and the sprite and texture
// queries on a real page.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "engine/core/var_names.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

// spr_panel: the 16 x 16 page with a 4-pixel red border around a green centre, borders 4;
// spr_parts: three 8 x 8 frames cut from it, the last the page's middle.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "glsprites", "display_name": "Sprites", "room_order": ["room0"],
             "window_width": 64, "window_height": 64},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 64, "height": 64, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}],
  "texture_pages": [{"raw": {"width": 16, "height": 16, "texels": [
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278255360, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335,
      4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335, 4278190335]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 16, "h": 16, "page": 0}, {"x": 0, "y": 0, "w": 8, "h": 8, "page": 0},
                   {"x": 8, "y": 0, "w": 8, "h": 8, "page": 0}, {"x": 4, "y": 4, "w": 8, "h": 8, "page": 0}],
  "sprites": [{"name": "spr_panel", "width": 16, "height": 16, "origin": [8, 8], "frames": [0],
               "nine_slice": {"left": 4, "top": 4, "right": 4, "bottom": 4, "enabled": true, "modes": [0, 0, 0, 0, 0]}},
              {"name": "spr_parts", "width": 8, "height": 8, "frames": [1, 2, 3]}]
})";

// One pixel of the captured target as R, G or ? .
char At(const std::vector<uint8_t>& s, int32_t w, int x, int y) {
  const uint8_t* p = &s[(static_cast<size_t>(y) * w + x) * 4];
  if (p[0] == 255 && p[1] == 0 && p[2] == 0) return 'R';
  if (p[0] == 0 && p[1] == 255 && p[2] == 0) return 'G';
  return '?';
}

void RunDraw(Harness& h, const std::function<void()>& draw, std::vector<uint8_t>* screen, int32_t* w, int32_t* hgt) {
  h.gl = true;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);
    g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 0);
    Call("draw_clear", {Num(0x000000)});
    draw();
    VertexBuilder_Flush();
  };
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(screen, w, hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
}

TEST(GlSprites, NineSliceAt64KeepsItsBordersAndStretchesItsCentre) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  RunDraw(h, [] { Call("draw_sprite_stretched", {Num(0), Num(0), Num(0), Num(0), Num(64), Num(64)}); }, &screen, &w,
      &hgt);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(hgt, 64);
  // The border stays 4 pixels wide on every side; the centre fills the 56 x 56 inside.
  for (int i : {0, 3, 60, 63}) {
    EXPECT_EQ(At(screen, w, i, 32), 'R') << i;
    EXPECT_EQ(At(screen, w, 32, i), 'R') << i;
    EXPECT_EQ(At(screen, w, i, i), 'R') << i;
  }
  for (int i : {4, 20, 32, 59}) {
    EXPECT_EQ(At(screen, w, i, 32), 'G') << i;
    EXPECT_EQ(At(screen, w, 32, i), 'G') << i;
  }
}

TEST(GlSprites, ScaledDrawSpriteExtStretchesTheMiddleAboutTheOrigin) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  // Scale 4 about the origin (8, 8) drawn at (32, 32): the frame covers 0..64 both ways.
  RunDraw(h,
      [] {
        Call("draw_sprite_ext",
             {Num(0), Num(0), Num(32), Num(32), Num(4), Num(4), Num(0), Num(0xFFFFFF), Num(1)});
      },
      &screen, &w, &hgt);
  ASSERT_EQ(w, 64);
  EXPECT_EQ(At(screen, w, 2, 32), 'R');
  EXPECT_EQ(At(screen, w, 5, 32), 'G');
  EXPECT_EQ(At(screen, w, 61, 32), 'R');
}

TEST(GlSprites, UvQueriesDescribeThePageEntry) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<double> uvs, textureUvs, plain;
  double width = 0;
  std::string scaleError;
  h.gl = true;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    RValue a = Call("sprite_get_uvs", {Num(1), Num(5)});
    if (RValueKindOf(&a) == RVK_ARRAY)
      for (int32_t i = 0; i < a.pArray->length; ++i) uvs.push_back(a.pArray->items[i].val);
    RValueDestroy(&a);
    RValue t = Call("sprite_get_texture", {Num(1), Num(-4)});
    EXPECT_EQ(RValueKindOf(&t), RVK_PTR);
    RValue tv = Call("texture_get_uvs", {t});
    if (RValueKindOf(&tv) == RVK_ARRAY)
      for (int32_t i = 0; i < tv.pArray->length; ++i) textureUvs.push_back(tv.pArray->items[i].val);
    RValueDestroy(&tv);
    width = drawtest::CallNumber("texture_get_width", {t});
    RValue pv = Call("texture_get_uvs", {Num(0)});
    if (RValueKindOf(&pv) == RVK_ARRAY)
      for (int32_t i = 0; i < pv.pArray->length; ++i) plain.push_back(pv.pArray->items[i].val);
    RValueDestroy(&pv);
    scaleError = drawtest::Raised("texture_global_scale", {Num(3)});
  };
  EXPECT_EQ(h.RunGame(1), 0);
  const std::vector<double> whole{0, 0, 1, 1, 0, 0, 1, 1};
  // Subimage 5 of three frames is frame 2, the middle of the page; -4 wraps to frame 2 too.
  EXPECT_EQ(uvs, (std::vector<double>{0.25, 0.25, 0.75, 0.75, 0, 0, 1, 1}));
  EXPECT_EQ(textureUvs, uvs);
  EXPECT_EQ(plain, whole);  // a texture id has no entry
  EXPECT_EQ(width, 0.5);
  EXPECT_EQ(scaleError, "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
}

}  // namespace
