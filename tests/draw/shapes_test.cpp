// Shapes on the recording back end: the vertices each one puts into the batch, their kinds,
// formats, colours and the primitive offset, read from the pending batch and from draws.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/draw/colour.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/graphics_builtins.h"
#include "engine/draw/shapes.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_calls.h"
#include "tests/draw/draw_device.h"

namespace {

using drawtest::Call;
using drawtest::Num;

// One vertex of either built-in format.
struct Vert {
  float x, y, z;
  uint32_t colour;
};

std::vector<Vert> Decode(const uint8_t* bytes, int32_t count, uint32_t format) {
  std::vector<Vert> out;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes + static_cast<size_t>(i) * format;
    Vert v{};
    if (format == VF_TEXTURED) {
      std::memcpy(&v.colour, p + 8, 4);
      std::memcpy(&v.x, p + 12, 12);
    } else {
      std::memcpy(&v.x, p, 12);
      std::memcpy(&v.colour, p + 12, 4);
    }
    out.push_back(v);
  }
  return out;
}

class Shapes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    if (Function_FindBuiltIn("draw_rectangle") < 0) RegisterGraphicsFunctions();
    VertexBuilder_Flush();
  }
  void TearDown() override {
    VertexBuilder_Flush();  // nothing may stay pending on this device's white texture
    DrawState_ResetAll();
  }

  // The vertices waiting in the batch; they must sit on the white texture.
  std::vector<Vert> Pending(int32_t kind, uint32_t format) {
    EXPECT_EQ(g_VertexBatch.kind, kind);
    EXPECT_EQ(g_VertexBatch.format, format);
    EXPECT_EQ(g_VertexBatch.texture, GR_D3D_WhiteTexture());
    if (g_VertexBatch.kind != kind || g_VertexBatch.format != format) return {};
    return Decode(g_VertexBatch.staging, g_VertexBatch.count, format);
  }
  void Drop() { VertexBuilder_Flush(); }

  drawtest::DrawDevice device_;
};

TEST_F(Shapes, RectanglesOffsetTheSecondCornerAndGrowWholeEdges) {
  GR_Draw_SetColour(0x0000FF);
  GR_Draw_Rectangle(0, 0, 10, 10, false);
  std::vector<Vert> v = Pending(PR_TRIANGLEFAN, VF_TEXTURED);
  ASSERT_EQ(v.size(), 5u);
  const float xs[5] = {0, 11.01f, 11.01f, 0, 0}, ys[5] = {0, 0, 11.01f, 11.01f, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
    EXPECT_EQ(v[i].colour, 0xFF0000FFu);
  }
  Drop();
  // Swapped corners: the offset goes to the second corner before they are ordered.
  GR_Draw_Rectangle(10, 10, 0, 0, false);
  v = Pending(PR_TRIANGLEFAN, VF_TEXTURED);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_FLOAT_EQ(v[0].x, 1);
  EXPECT_FLOAT_EQ(v[0].y, 1);
  EXPECT_FLOAT_EQ(v[2].x, 10.01f);
  EXPECT_FLOAT_EQ(v[2].y, 10.01f);
  Drop();
  // A fractional edge is kept as it is.
  GR_Draw_Rectangle(0, 0, 2.5f, 3, false);
  v = Pending(PR_TRIANGLEFAN, VF_TEXTURED);
  EXPECT_FLOAT_EQ(v[2].x, 3.5f);
  EXPECT_FLOAT_EQ(v[2].y, 4.01f);
}

TEST_F(Shapes, OutlinedRectangleIsAStripThenItsCornerPoints) {
  GR_Draw_SetAlpha(0.5f);
  GR_Draw_RectangleColour(0, 0, 4, 4, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, true);
  std::vector<Vert> points = Pending(PR_POINTLIST, VF_TEXTURED);
  ASSERT_EQ(points.size(), 4u);
  const uint32_t words[4] = {0x7F0000FFu, 0x7F00FF00u, 0x7FFF0000u, 0x7FFFFFFFu};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(points[i].colour, words[i]) << i;
  EXPECT_FLOAT_EQ(points[2].x, 5.01f);
  // The strip went out first: five vertices closing on the first corner.
  ASSERT_FALSE(device_.backend.Matching("draw kind 3 layout 24 count 5").empty());
  ASSERT_EQ(device_.backend.lastDrawBytes.size(), 5u * 24u);
  const std::vector<Vert> strip = Decode(device_.backend.lastDrawBytes.data(), 5, VF_TEXTURED);
  EXPECT_EQ(strip[4].colour, words[0]);
  EXPECT_FLOAT_EQ(strip[4].x, strip[0].x);
}

TEST_F(Shapes, OutlineArgumentsAreBooleansExceptForTrianglesAndRoundRectExt) {
  // 0.4 is false as a boolean but above 0 as a number.
  Call("draw_rectangle", {Num(0), Num(0), Num(5), Num(5), Num(0.4)});
  Pending(PR_TRIANGLEFAN, VF_TEXTURED);
  Drop();
  Call("draw_triangle", {Num(0), Num(0), Num(5), Num(0), Num(0), Num(5), Num(0.4)});
  EXPECT_EQ(Pending(PR_LINESTRIP, VF_TEXTURED).size(), 4u);
  Drop();
  Call("draw_roundrect_ext", {Num(0), Num(0), Num(20), Num(20), Num(4), Num(4), Num(0.4)});
  Pending(PR_LINESTRIP, VF_TEXTURED);
  Drop();
  Call("draw_ellipse", {Num(0), Num(0), Num(20), Num(20), Num(0.4)});
  Pending(PR_TRIANGLELIST, VF_POSITION_COLOUR);
}

TEST_F(Shapes, PointsAndLinesTakeTheOffset) {
  GR_Draw_SetColour(0x00FF00);
  GR_Draw_SetAlpha(0.5f);
  Call("draw_point", {Num(3), Num(4)});
  std::vector<Vert> v = Pending(PR_POINTLIST, VF_POSITION_COLOUR);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].x, 4);
  EXPECT_EQ(v[0].y, 5);
  EXPECT_EQ(v[0].colour, 0x7F00FF00u);
  Drop();
  GR_SetDrawDepth(7);
  Call("draw_line_colour", {Num(0), Num(0), Num(10), Num(5), Num(0x0000FF), Num(0xFF0000)});
  v = Pending(PR_LINELIST, VF_POSITION_COLOUR);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].x, 11);
  EXPECT_EQ(v[1].y, 6);
  EXPECT_EQ(v[0].z, 7);
  EXPECT_EQ(v[0].colour, 0x7F0000FFu);
  EXPECT_EQ(v[1].colour, 0x7FFF0000u);
  Drop();
  // Two lines in a row share one batch.
  GR_Draw_Line(0, 0, 1, 1);
  GR_Draw_Line(2, 2, 3, 3);
  EXPECT_EQ(Pending(PR_LINELIST, VF_POSITION_COLOUR).size(), 4u);
  Drop();
  GR_Draw_LineWidth(0, 0, 10, 0, 2);
  v = Pending(PR_TRIANGLEFAN, VF_POSITION_COLOUR);
  ASSERT_EQ(v.size(), 4u);
  const float xs[4] = {1, 11, 11, 1}, ys[4] = {2, 2, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
  }
  Drop();
  GR_Draw_LineWidth(5, 5, 5, 5, 3);  // no length: nothing
  GR_Draw_Arrow(5, 5, 5, 5, 3);
  EXPECT_EQ(g_VertexBatch.count, 0);
}

TEST_F(Shapes, CirclesAndEllipsesFollowThePrecision) {
  GR_Draw_SetCirclePrecision(8);
  GR_Draw_CircleColour(10, 10, 5, 0x0000FF, 0x00FF00, false);
  std::vector<Vert> v = Pending(PR_TRIANGLELIST, VF_POSITION_COLOUR);
  ASSERT_EQ(v.size(), 24u);
  EXPECT_FLOAT_EQ(v[0].x, 11);  // the centre, offset
  EXPECT_EQ(v[0].colour, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(v[1].x, 16);  // point 0 at the right
  EXPECT_EQ(v[1].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(v[23].x, v[1].x);  // the last triangle closes on point 0
  Drop();
  GR_Draw_Ellipse(0, 0, 20, 10, true);
  v = Pending(PR_LINESTRIP, VF_POSITION_COLOUR);
  ASSERT_EQ(v.size(), 9u);
  EXPECT_FLOAT_EQ(v[2].x, 11);  // a quarter turn: straight below the centre
  EXPECT_FLOAT_EQ(v[2].y, 11);
}

TEST_F(Shapes, RoundRectOnANarrowBoxUsesTheBoxWidthForItsCorners) {
  GR_Draw_SetCirclePrecision(8);
  Call("draw_roundrect", {Num(0), Num(0), Num(5), Num(20), Num(0)});
  std::vector<Vert> v = Pending(PR_TRIANGLEFAN, VF_TEXTURED);
  ASSERT_EQ(v.size(), 14u);  // precision + 6
  const float cx = (1 + 6.01f) / 2;
  EXPECT_FLOAT_EQ(v[0].x, cx);
  float left = 1e9f, right = -1e9f;
  for (size_t i = 1; i < v.size(); ++i) {
    left = std::min(left, v[i].x);
    right = std::max(right, v[i].x);
  }
  EXPECT_NEAR(left, 1, 1e-4);
  EXPECT_NEAR(right, 6.01f, 1e-4);
  EXPECT_FLOAT_EQ(v[13].x, v[1].x);  // closes on the first edge vertex
  Drop();
  // As an outline the strip starts on the edge too.
  GR_Draw_RoundRect(0, 0, 40, 40, 10, 10, true);
  v = Pending(PR_LINESTRIP, VF_TEXTURED);
  EXPECT_FLOAT_EQ(v[0].x, v[1].x);
  EXPECT_FLOAT_EQ(v[0].y, v[1].y);
}

TEST_F(Shapes, ArrowHeadIsNoLongerThanTheArrow) {
  GR_Draw_Arrow(0, 0, 5, 0, 20);
  std::vector<Vert> head = Pending(PR_TRIANGLELIST, VF_TEXTURED);
  ASSERT_EQ(head.size(), 3u);
  EXPECT_FLOAT_EQ(head[0].x, 1);  // the head's base lies at the shaft's start
  EXPECT_FLOAT_EQ(head[1].x, 6);
  EXPECT_FLOAT_EQ(head[0].y, 1 + 5.0f / 3);
  EXPECT_FLOAT_EQ(head[2].y, 1 - 5.0f / 3);
  EXPECT_FALSE(device_.backend.Matching("draw kind 2 layout 16 count 2").empty());  // the shaft
}

TEST_F(Shapes, HealthbarFromTheRightInTheColourBetweenMidAndMax) {
  Call("draw_healthbar", {Num(0), Num(0), Num(100), Num(10), Num(75), Num(0), Num(0x0000FF), Num(0x00FF00), Num(1),
                          Num(0), Num(0)});
  std::vector<Vert> v = Pending(PR_TRIANGLEFAN, VF_TEXTURED);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_FLOAT_EQ(v[0].x, 25);
  EXPECT_FLOAT_EQ(v[1].x, 101.01f);
  // mid = merge(red, green, .5) = 0x008080; halfway on to green: 0x00C040.
  EXPECT_EQ(v[0].colour, 0xFF00C040u);
  Drop();
  // An amount of 0 draws only the back; directions 2 and 3 shrink the height.
  GR_Draw_Healthbar(0, 0, 100, 10, 0, 0x111111, 0, 0, 0, 0, true, false);
  v = Pending(PR_TRIANGLEFAN, VF_TEXTURED);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0].colour, 0xFF111111u);
  Drop();
  GR_Draw_Healthbar(0, 0, 10, 100, 50, 0, 0x0000FF, 0x0000FF, 0x0000FF, 3, false, false);
  v = Pending(PR_TRIANGLEFAN, VF_TEXTURED);
  EXPECT_FLOAT_EQ(v[0].y, 50);
  EXPECT_FLOAT_EQ(v[2].y, 101.01f);
}

TEST_F(Shapes, ButtonAndClears) {
  GR_Draw_Button(0, 0, 10, 10, true);
  EXPECT_EQ(Pending(PR_TRIANGLEFAN, VF_TEXTURED).size(), 5u);  // the face, last
  Drop();
  device_.Mark();
  Call("draw_clear_alpha", {Num(0x00FF00), Num(0.5)});
  Call("draw_clear", {Num(0x0000FF)});
  const std::vector<std::string> clears = device_.backend.Matching("Clear");
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_NE(clears[0].find("7f00ff00"), std::string::npos) << clears[0];
  EXPECT_NE(clears[1].find("ff0000ff"), std::string::npos) << clears[1];
}

}  // namespace
