// Writer-built vector sprites drawn on the OpenGL back end and read back: a solid shape where its
// triangles are, a clip in the stencil masking a shape to its own area, and a linear gradient.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

// spr_tri: a right triangle (0, 0), (32, 0), (0, 32) in red. spr_clip: a blue 32 x 32 square
// clipped by a 16 x 32 shape over its left half. spr_ramp: 32 x 8 with a red-to-blue gradient
// from left to right. Coordinates are twips (20 a pixel).
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "glvector", "room_order": ["room0"],
             "window_width": 64, "window_height": 64},
  "code": [{"name": "draw"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "draw"}]}],
  "rooms": [{"name": "room0", "width": 64, "height": 64, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}],
  "sprites": [
    {"name": "spr_tri", "kind": 1, "vector": {"items": [
       {"type": "shape", "id": 1, "subshapes": [{"fills": [{"solid": 4278190335}], "meshes": [
         {"fill": 0, "fill_vertices": [0, 0, 640, 0, 0, 640], "fill_triangles": [0, 1, 2]}]}]}],
       "timeline": {"bounds": [0, 640, 0, 640], "frames": [{"bounds": [0, 640, 0, 640],
         "objects": [{"item": 0, "depth": 1}]}]}}},
    {"name": "spr_clip", "kind": 1, "vector": {"items": [
       {"type": "shape", "id": 1, "subshapes": [{"fills": [{"solid": 4278190080}], "meshes": [
         {"fill": 0, "fill_vertices": [0, 0, 320, 0, 320, 640, 0, 640], "fill_triangles": [0, 1, 2, 0, 2, 3]}]}]},
       {"type": "shape", "id": 2, "subshapes": [{"fills": [{"solid": 4294901760}], "meshes": [
         {"fill": 0, "fill_vertices": [0, 0, 640, 0, 640, 640, 0, 640], "fill_triangles": [0, 1, 2, 0, 2, 3]}]}]}],
       "timeline": {"bounds": [0, 640, 0, 640], "frames": [{"bounds": [0, 640, 0, 640],
         "objects": [{"item": 0, "depth": 1, "clip_depth": 2}, {"item": 1, "depth": 2}]}]}}},
    {"name": "spr_ramp", "kind": 1, "vector": {"items": [
       {"type": "shape", "id": 1, "subshapes": [{"fills": [{"gradient": {"kind": 0,
          "matrix": [51.2, 0, -16384, 0, 51.2, -16384], "stops": [[0, 4278190335], [255, 4294901760]]}}], "meshes": [
         {"fill": 0, "fill_vertices": [0, 0, 640, 0, 640, 160, 0, 160], "fill_triangles": [0, 1, 2, 0, 2, 3]}]}]}],
       "timeline": {"bounds": [0, 640, 0, 160], "frames": [{"bounds": [0, 640, 0, 160],
         "objects": [{"item": 0, "depth": 1}]}]}}}]
})";

struct Pixel {
  int r, g, b;
};

Pixel At(const std::vector<uint8_t>& s, int32_t w, int x, int y) {
  const uint8_t* p = &s[(static_cast<size_t>(y) * w + x) * 4];
  return {p[0], p[1], p[2]};
}

void RunDraw(const std::function<void()>& draw, std::vector<uint8_t>* screen, int32_t* w, int32_t* h) {
  Harness harness;
  std::string error;
  ASSERT_TRUE(harness.Build(kGame, &error)) << error;
  harness.gl = true;
  harness.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    Call("draw_clear", {Num(0x000000)});
    draw();
    VertexBuilder_Flush();
  };
  harness.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(screen, w, h));
    }
  };
  EXPECT_EQ(harness.RunGame(2), 0);
}

TEST(GlVectorSprites, ASolidTriangleCoversItsOwnPixelsOnly) {
  std::vector<uint8_t> screen;
  int32_t w = 0, h = 0;
  RunDraw([] { Call("draw_sprite", {Num(0), Num(0), Num(16), Num(16)}); }, &screen, &w, &h);
  ASSERT_EQ(w, 64);
  // Inside the triangle: its red (254 at alpha 254, the colour transform's rounding down).
  // Past its long edge, or outside its box: the clear colour.
  for (auto [x, y] : {std::pair{18, 18}, {40, 18}, {18, 40}, {28, 20}}) {
    const Pixel p = At(screen, w, x, y);
    EXPECT_GE(p.r, 252) << x << "," << y;
    EXPECT_EQ(p.g + p.b, 0) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{44, 44}, {36, 36}, {10, 10}, {50, 20}}) {
    const Pixel p = At(screen, w, x, y);
    EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
  }
}

TEST(GlVectorSprites, AClipShapeMasksTheShapesWithinItsDepth) {
  std::vector<uint8_t> screen;
  int32_t w = 0, h = 0;
  RunDraw([] { Call("draw_sprite", {Num(1), Num(0), Num(16), Num(16)}); }, &screen, &w, &h);
  ASSERT_EQ(w, 64);
  // The blue square shows only over the clip's left half; the clip itself draws nothing.
  EXPECT_GE(At(screen, w, 20, 30).b, 252);
  EXPECT_EQ(At(screen, w, 20, 30).g, 0);
  EXPECT_EQ(At(screen, w, 40, 30).b, 0);
  EXPECT_EQ(At(screen, w, 40, 30).g, 0);
  EXPECT_EQ(At(screen, w, 50, 30).b, 0);
  // Drawn a second time the stencil was left as found: the right half stays clear.
  std::vector<uint8_t> twice;
  RunDraw(
      [] {
        Call("draw_sprite", {Num(1), Num(0), Num(16), Num(16)});
        Call("draw_sprite", {Num(1), Num(0), Num(16), Num(16)});
      },
      &twice, &w, &h);
  EXPECT_GE(At(twice, w, 20, 30).b, 252);
  EXPECT_EQ(At(twice, w, 40, 30).b, 0);
}

TEST(GlVectorSprites, ALinearGradientRunsAcrossTheShape) {
  std::vector<uint8_t> screen;
  int32_t w = 0, h = 0;
  RunDraw([] { Call("draw_sprite", {Num(2), Num(0), Num(16), Num(16)}); }, &screen, &w, &h);
  ASSERT_EQ(w, 64);
  const Pixel left = At(screen, w, 17, 20), middle = At(screen, w, 32, 20), right = At(screen, w, 46, 20);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(left.b, 60);
  EXPECT_GT(right.b, 200);
  EXPECT_LT(right.r, 60);
  EXPECT_GT(middle.r, 80);
  EXPECT_GT(middle.b, 80);
  EXPECT_EQ(At(screen, w, 32, 30).r + At(screen, w, 32, 30).b, 0);  // below the 8-pixel ramp
}

}  // namespace
