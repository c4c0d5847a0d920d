// Bounding boxes in both modes, the oriented-box tests and the single-instance shape tests.
#include "engine/runner/instances/bounding_box.h"

#include <gtest/gtest.h>

#include "tests/runner/collision_fixture.h"

namespace {

using colltest::CollisionTest;

class BoundingBoxTest : public CollisionTest {
 protected:
  CInstance* Make(int32_t sprite, float x, float y) {
    int32_t obj = AddObject(OBJECT_FLAG_MAY_USE_TREE, sprite);
    return New(obj, x, y);
  }
  static void Place(CInstance* in, float x, float y) {
    in->SetPosition(x, y);
    Compute_BoundingBox(in, true);
  }
};

TEST_F(BoundingBoxTest, BoxesInBothModes) {
  struct Case {
    bool compat;
    int32_t l, t, r, b, ox, oy;
    float x, y, xs, ys, angle;
    float left, top, right, bottom;
  } cases[] = {
      // 0..15 with origin 0 at x = 10: the right edge is exclusive in one mode, inclusive in the other.
      {false, 0, 0, 15, 15, 0, 0, 10, 20, 1, 1, 0, 10, 20, 26, 36},
      {true, 0, 0, 15, 15, 0, 0, 10, 20, 1, 1, 0, 10, 20, 25, 35},
      // Fractional positions stay fractional, or round to even before the inclusive edge.
      {false, 0, 0, 15, 15, 0, 0, 10.3f, 20.5f, 1, 1, 0, 10.3f, 20.5f, 26.3f, 36.5f},
      {true, 0, 0, 15, 15, 0, 0, 10.3f, 20.5f, 1, 1, 0, 10, 20, 25, 35},
      {true, 0, 0, 15, 15, 0, 0, 11.5f, 21.5f, 1, 1, 0, 12, 22, 27, 37},
      // Origin and scale.
      {false, 2, 4, 9, 11, 8, 8, 100, 100, 2, 0.5f, 0, 88, 98, 104, 102},
      // A negative scale swaps the edges.
      {false, 0, 0, 15, 15, 0, 0, 10, 20, -1, 1, 0, -6, 20, 10, 36},
      {true, 0, 0, 15, 15, 0, 0, 10, 20, -1, 1, 0, -6, 20, 9, 35},
      // A quarter turn counter-clockwise: the box stands above the position.
      {false, 0, 0, 15, 7, 0, 0, 10, 20, 1, 1, 90, 10, 4, 18, 20},
      {true, 0, 0, 15, 7, 0, 0, 10, 20, 1, 1, 90, 10, 4, 17, 19},
      // Half a turn.
      {false, 0, 0, 15, 7, 0, 0, 10, 20, 1, 1, 180, -6, 12, 10, 20},
  };
  for (const Case& c : cases) {
    g_CollisionCompatibility = c.compat;
    AddSprite(1, c.l, c.t, c.r, c.b, c.ox, c.oy, true);
    CInstance* in = Make(1, c.x, c.y);
    in->xscale = c.xs;
    in->yscale = c.ys;
    in->angle = c.angle;
    Compute_BoundingBox(in, false);
    SCOPED_TRACE(testing::Message() << "compat " << c.compat << " x " << c.x << " angle " << c.angle);
    EXPECT_NEAR(in->bboxLeft, c.left, 1e-4);
    EXPECT_NEAR(in->bboxTop, c.top, 1e-4);
    EXPECT_NEAR(in->bboxRight, c.right, 1e-4);
    EXPECT_NEAR(in->bboxBottom, c.bottom, 1e-4);
    EXPECT_TRUE(in->flags & INSTANCE_FLAG_PRECISE);
    EXPECT_FALSE(in->flags & INSTANCE_FLAG_BBOX_DIRTY);
  }
}

TEST_F(BoundingBoxTest, WithoutASpriteTheBoxIsThePositionAndMeetsNothing) {
  AddSprite(0, 0, 0, 15, 15);
  CInstance* bare = Make(-1, 5, 6);
  bare->flags |= INSTANCE_FLAG_PRECISE | INSTANCE_FLAG_BBOX_DIRTY;
  Compute_BoundingBox(bare, true);
  EXPECT_EQ(bare->bboxLeft, 5);
  EXPECT_EQ(bare->bboxRight, 5);
  EXPECT_EQ(bare->bboxTop, 6);
  EXPECT_EQ(bare->bboxBottom, 6);
  EXPECT_FALSE(bare->flags & (INSTANCE_FLAG_PRECISE | INSTANCE_FLAG_BBOX_DIRTY));
  CInstance* solid = Make(0, 0, 0);
  EXPECT_FALSE(Collision_Instance(solid, bare, true));
  EXPECT_FALSE(Instance_CollidePoint(bare, 5, 6, false));
  EXPECT_FALSE(Instance_CollideRect(bare, 0, 0, 10, 10, false));
}

TEST_F(BoundingBoxTest, MaskIndexZeroNamesSpriteZero) {
  AddSprite(0, 0, 0, 31, 31);
  AddSprite(1, 0, 0, 3, 3);
  CInstance* in = Make(1, 0, 0);
  in->maskIndex = 0;
  Compute_BoundingBox(in, false);
  EXPECT_EQ(in->bboxRight, 32);
  in->maskIndex = -1;
  Compute_BoundingBox(in, false);
  EXPECT_EQ(in->bboxRight, 4);
}

TEST_F(BoundingBoxTest, PointEdges) {
  struct Case {
    bool compat;
    float px;
    bool inside;
  } cases[] = {
      {false, 26, false}, {false, 25.9f, true}, {false, 10, true}, {false, 9.99f, false},
      {true, 25, true},   {true, 25.9f, true},  {true, 26, false}, {true, 10, true},
  };
  AddSprite(1, 0, 0, 15, 15);
  for (const Case& c : cases) {
    g_CollisionCompatibility = c.compat;
    CInstance* in = Make(1, 10, 0);
    EXPECT_EQ(Instance_CollidePoint(in, c.px, 5, false), c.inside) << c.compat << " " << c.px;
  }
}

TEST_F(BoundingBoxTest, PairsMeetOnlyOverAWholePixel) {
  struct Case {
    bool compat;
    float bx;
    bool meet;
  } cases[] = {
      {false, 16, false},     // touching edges
      {false, 15.6f, false},  // overlap of 0.4 pixel rounds away
      {false, 15.4f, true},   // 0.6 pixel rounds to one
      {false, 15, true},
      {true, 16, false},  // right + 1 = left
      {true, 15, true},   // right = left
  };
  AddSprite(1, 0, 0, 15, 15);
  for (const Case& c : cases) {
    g_CollisionCompatibility = c.compat;
    CInstance* a = Make(1, 0, 0);
    CInstance* b = Make(1, c.bx, 0);
    EXPECT_EQ(Collision_Instance(a, b, true), c.meet) << c.compat << " " << c.bx;
    EXPECT_EQ(Collision_Instance(b, a, true), c.meet) << c.compat << " " << c.bx;
  }
}

TEST_F(BoundingBoxTest, GoneInstancesAndSelfNeverMeet) {
  AddSprite(1, 0, 0, 15, 15);
  CInstance* a = Make(1, 0, 0);
  CInstance* b = Make(1, 4, 4);
  EXPECT_TRUE(Collision_Instance(a, b, true));
  EXPECT_FALSE(Collision_Instance(a, a, true));
  b->flags |= INSTANCE_FLAG_DESTROY_PENDING;
  EXPECT_FALSE(Collision_Instance(a, b, true));
  EXPECT_FALSE(Instance_CollidePoint(b, 5, 5, false));
  b->flags &= ~INSTANCE_FLAG_DESTROY_PENDING;
  b->flags |= INSTANCE_FLAG_DESTROYED;
  EXPECT_FALSE(Collision_Instance(b, a, true));
}

TEST_F(BoundingBoxTest, RotatedPreciseInstanceIsTestedByRectanglesThenPixels) {
  AddSprite(1, 0, 0, 39, 3, 20, 2, true);  // a thin bar around its centre
  AddSprite(2, 0, 0, 3, 3, 2, 2);
  CInstance* bar = Make(1, 50, 50);
  bar->angle = 45;
  Compute_BoundingBox(bar, true);
  CInstance* dot = Make(2, 62, 62);  // inside the bar's box, away from the bar itself
  pixelCalls = 0;
  EXPECT_FALSE(Collision_Instance(bar, dot, true));
  EXPECT_EQ(pixelCalls, 0);
  Place(dot, 58, 42);  // on the bar: up and to the right of its centre
  pixelAnswer = false;
  EXPECT_FALSE(Collision_Instance(bar, dot, true));
  EXPECT_EQ(pixelCalls, 1);
  pixelAnswer = true;
  EXPECT_TRUE(Collision_Instance(bar, dot, true));
  EXPECT_EQ(lastPose.sprite, 1);
  EXPECT_EQ(lastPose.angle, 45);
  EXPECT_EQ(lastOther.x, 58);
  EXPECT_FALSE(lastWholePixel);
  g_CollisionCompatibility = true;
  EXPECT_TRUE(Collision_Instance(bar, dot, false));
  EXPECT_TRUE(lastWholePixel);
}

TEST_F(BoundingBoxTest, RotatedRectangleMaskIsTestedWithoutPixels) {
  AddSprite(1, 0, 0, 39, 3, 20, 2, false, true);
  AddSprite(2, 0, 0, 3, 3, 2, 2);
  CInstance* bar = Make(1, 50, 50);
  bar->angle = 45;
  Compute_BoundingBox(bar, true);
  CInstance* dot = Make(2, 62, 62);
  pixelCalls = 0;
  EXPECT_FALSE(Collision_Instance(bar, dot, true));
  EXPECT_FALSE(Instance_CollidePoint(bar, 62, 62, true));
  EXPECT_TRUE(Instance_CollidePoint(bar, 58, 42, true));
  EXPECT_FALSE(Instance_CollideRect(bar, 60, 60, 64, 64, true));
  EXPECT_TRUE(Instance_CollideRect(bar, 56, 40, 60, 44, true));
  EXPECT_FALSE(Instance_CollideLine(bar, 55, 65, 65, 55, true));  // parallel to the bar, beside it
  EXPECT_TRUE(Instance_CollideLine(bar, 40, 40, 60, 60, true));   // across it
  Place(dot, 58, 42);
  EXPECT_TRUE(Collision_Instance(bar, dot, true));
  EXPECT_EQ(pixelCalls, 0);
}

TEST_F(BoundingBoxTest, OrientedBoxTests) {
  const OrientedBox unit{{0, 10, 10, 0}, {0, 0, 10, 10}};
  const OrientedBox touching{{10, 20, 20, 10}, {0, 0, 10, 10}};
  const OrientedBox diamond{{15, 20, 15, 10}, {0, 5, 10, 5}};  // corner at (10, 5)
  const OrientedBox deeper{{14, 19, 14, 9}, {0, 5, 10, 5}};
  EXPECT_FALSE(OrientedBox_Overlaps(unit, touching));
  EXPECT_FALSE(OrientedBox_Overlaps(unit, diamond));
  EXPECT_TRUE(OrientedBox_Overlaps(unit, deeper));
  EXPECT_TRUE(OrientedBox_ContainsPoint(unit, 5, 5));
  EXPECT_FALSE(OrientedBox_ContainsPoint(unit, 10, 5));  // on an edge
  EXPECT_FALSE(OrientedBox_ContainsPoint(diamond, 11, 1));
  EXPECT_TRUE(OrientedBox_ContainsPoint(diamond, 15, 5));
  EXPECT_TRUE(OrientedBox_OverlapsSegment(unit, -5, 5, 15, 5));
  EXPECT_FALSE(OrientedBox_OverlapsSegment(unit, -5, 10, 15, 10));  // along an edge
  EXPECT_FALSE(OrientedBox_OverlapsSegment(diamond, 10, 0, 12, 2));
  EXPECT_TRUE(OrientedBox_OverlapsSegment(diamond, 10, 0, 14, 4));
  EXPECT_TRUE(OrientedBox_OverlapsEllipse(unit, 25, 5, 16, 2));   // a wide ellipse reaching in
  EXPECT_FALSE(OrientedBox_OverlapsEllipse(unit, 26, 5, 16, 2));  // reaching the edge only
  EXPECT_FALSE(OrientedBox_OverlapsEllipse(unit, 5, 20, 30, 10));
}

TEST_F(BoundingBoxTest, RectangleEdgesAndSubPixelOverlap) {
  struct Case {
    bool compat;
    float x1, x2;
    bool hit;
  } cases[] = {
      {false, 26, 40, false},     // starts at the exclusive right edge
      {false, 25.6f, 40, false},  // 0.4 pixel in
      {false, 25.4f, 40, true},
      {false, 0, 10, false},      // reaches the left edge only: the overlap covers no pixel
      {false, 0, 10.6f, true},
      {true, 25, 40, true},
      {true, 26, 40, false},
      {true, 0, 9.9f, false},
  };
  AddSprite(1, 0, 0, 15, 15);
  for (const Case& c : cases) {
    g_CollisionCompatibility = c.compat;
    CInstance* in = Make(1, 10, 0);
    EXPECT_EQ(Instance_CollideRect(in, c.x1, 2, c.x2, 8, false), c.hit) << c.compat << " " << c.x1 << ".." << c.x2;
  }
}

TEST_F(BoundingBoxTest, EllipseCornersFlatEllipsesAndPixelRectangles) {
  AddSprite(1, 0, 0, 9, 9, 0, 0, true);
  CInstance* in = Make(1, 0, 0);  // box [0, 10) x [0, 10)
  // The ellipse's box reaches the instance's corner, the ellipse does not.
  EXPECT_TRUE(Instance_CollideRect(in, 8, 8, 28, 28, false));
  EXPECT_FALSE(Instance_CollideEllipse(in, 8, 8, 28, 28, false));
  EXPECT_TRUE(Instance_CollideEllipse(in, 4, 4, 24, 24, false));
  // Across the box's middle no corner needs to be inside.
  EXPECT_TRUE(Instance_CollideEllipse(in, 8, -20, 40, 30, false));
  // A flat one is a rectangle: the rectangle's pixel test gets the same arguments.
  pixelCalls = 0;
  EXPECT_TRUE(Instance_CollideEllipse(in, 2, 5.2f, 8, 5.4f, true));
  EXPECT_EQ(pixelCalls, 1);
  EXPECT_EQ(lastShape[1], 5.2f);
  // A round one hands over its rounded rectangle.
  EXPECT_TRUE(Instance_CollideEllipse(in, 2.4f, 2.6f, 8.6f, 7.4f, true));
  EXPECT_EQ(pixelCalls, 2);
  EXPECT_EQ(lastShape[0], 2);
  EXPECT_EQ(lastShape[1], 3);
  EXPECT_EQ(lastShape[2], 9);
  EXPECT_EQ(lastShape[3], 7);
  // The pixel test decides and receives the rounded position.
  in->SetPosition(0.4f, 0.6f);
  Compute_BoundingBox(in, true);
  pixelAnswer = false;
  EXPECT_FALSE(Instance_CollidePoint(in, 5.2f, 5.7f, true));
  EXPECT_EQ(lastPose.x, 0);
  EXPECT_EQ(lastPose.y, 1);
  EXPECT_EQ(lastShape[0], 5);
  EXPECT_EQ(lastShape[1], 6);
  EXPECT_TRUE(Instance_CollidePoint(in, 5.2f, 5.7f, false));
}

TEST_F(BoundingBoxTest, LinesAreClippedToTheBox) {
  AddSprite(1, 0, 0, 9, 9);
  CInstance* in = Make(1, 10, 10);  // box [10, 20) x [10, 20)
  struct Case {
    float x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {0, 15, 30, 15, true},    // straight through
      {0, 0, 30, 30, true},     // the diagonal
      {0, 8, 30, 9.9f, false},  // above the whole way
      {0, 20, 30, 25, false},   // at or below the exclusive bottom
      {0, 0, 30, 10, false},    // reaches y = 10 only beyond the right edge
      {30, 10, 0, 0, false},    // the same, given from the right
      {0, 30, 30, 0, true},     // the other diagonal
      {15, 0, 15, 30, true},    // vertical
      {20, 0, 20, 30, false},   // vertical on the exclusive right edge
  };
  for (const Case& c : cases)
    EXPECT_EQ(Instance_CollideLine(in, c.x1, c.y1, c.x2, c.y2, false), c.hit)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST_F(BoundingBoxTest, SkeletonsPoseTheirBoxAndTestWithTheirOwnTolerance) {
  AddSprite(5, 0, 0, 0, 0, 0, 0, true);  // the skeletal sprite's own box is not used
  skeletal.insert(5);
  AddSprite(1, 0, 0, 15, 15);
  skeletonBounds = {0, 0, 10, 10};
  CInstance* skel = Make(5, 100, 100);
  ASSERT_NE(skel->GetSkeletonState(), nullptr);
  skel->flags |= INSTANCE_FLAG_BBOX_DIRTY;
  skel->flags &= ~INSTANCE_FLAG_PRECISE;
  // The refresh poses the skeleton: its bounds become the box, clean and precise.
  skeletonCalls = 0;
  pixelAnswer = false;
  EXPECT_FALSE(Instance_CollidePoint(skel, 105, 105, true));
  EXPECT_EQ(skel->bboxRight, 110);
  EXPECT_FALSE(skel->flags & INSTANCE_FLAG_BBOX_DIRTY);
  EXPECT_TRUE(skel->flags & INSTANCE_FLAG_PRECISE);
  EXPECT_EQ(skeletonCalls, 1);
  EXPECT_EQ(lastPose.x, 100);  // posed where it stands, not rounded
  EXPECT_TRUE(Instance_CollidePoint(skel, 105, 105, false));
  EXPECT_EQ(Skeleton_CurrentInstance, nullptr);
  // Pairs: the skeleton's side takes the point tolerance, the other side one whole pixel.
  struct Case {
    float bx;
    bool meet;
  } cases[] = {
      {110, false},    // B.left = A.right
      {109.5f, true},
      {84, true},      // B.right = A.left: still within B.right + 1
      {83, false},
  };
  pixelAnswer = true;
  for (const Case& c : cases) {
    CInstance* b = Make(1, c.bx, 100);
    skeletonCalls = 0;
    EXPECT_EQ(Collision_Instance(skel, b, false), c.meet) << c.bx;
    EXPECT_EQ(Collision_Instance(b, skel, false), c.meet) << c.bx;
    EXPECT_EQ(skeletonCalls, c.meet ? 2 : 0);  // the skeleton's mask is precise
    if (c.meet) {
      EXPECT_EQ(lastOther.x, c.bx);
    }
  }
  // Without bounds the ordinary box is computed.
  skeletonHasBounds = false;
  skel->flags |= INSTANCE_FLAG_BBOX_DIRTY;
  EXPECT_FALSE(Instance_CollidePoint(skel, 105, 105, false));
  EXPECT_EQ(skel->bboxRight, 101);
}

}  // namespace
