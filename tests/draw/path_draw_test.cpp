// Paths as strips: the vertex count follows the length, and a path too long for the batch is
// cut to the strip limit instead of asking for an impossible reservation.
#include <gtest/gtest.h>

#include "engine/draw/draw_state.h"
#include "engine/draw/path_draw.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/paths/path.h"

namespace {

struct V16 {
  float x, y, z;
  uint32_t colour;
};

class PathDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    DrawState_ResetAll();
    VertexBuilder_Flush();
  }
  void TearDown() override {
    VertexBuilder_Flush();
    DrawState_ResetAll();
  }
};

TEST_F(PathDraw, OneVertexEveryFourPixelsAtTheCurrentDepth) {
  CPath path;
  path.SetClosed(false);
  path.AddPoint(0, 0, 100);
  path.AddPoint(0, 18, 100);  // 18 / 4 = 4.5 rounds to 4 (half to even)
  GR_SetDrawDepth(9);
  GR_Draw_SetColour(0x00FF00);
  Path_Draw(&path, 3, 0, false);
  ASSERT_EQ(g_VertexBatch.kind, PR_LINESTRIP);
  ASSERT_EQ(g_VertexBatch.count, 4);
  const auto* v = reinterpret_cast<const V16*>(g_VertexBatch.staging);
  EXPECT_EQ(v[0].x, 3);
  EXPECT_EQ(v[0].y, 0);
  EXPECT_FLOAT_EQ(v[3].y, 13.5f);  // three steps of 18 / 4
  EXPECT_EQ(v[3].z, 9);
  EXPECT_EQ(v[3].colour, 0xFF00FF00u);
  VertexBuilder_Flush();
  // Shorter than two pixels, or without points: nothing.
  CPath tiny;
  tiny.AddPoint(0, 0, 100);
  tiny.AddPoint(1, 0, 100);
  tiny.SetClosed(false);
  Path_Draw(&tiny, 0, 0, true);
  CPath none;
  Path_Draw(&none, 0, 0, true);
  Path_Draw(nullptr, 0, 0, true);
  EXPECT_EQ(g_VertexBatch.count, 0);
}

TEST_F(PathDraw, AnEnormousPathIsCutToTheStripLimit) {
  for (float far : {4.0e9f, 1.0e38f}) {
    CPath path;
    path.SetClosed(true);
    path.AddPoint(0, 0, 100);
    path.AddPoint(far, 0, 100);
    Path_Draw(&path, 0, 0, true);
    EXPECT_EQ(g_VertexBatch.count, PATH_DRAW_MAX_VERTICES) << far;
    VertexBuilder_Flush();
  }
}

}  // namespace
