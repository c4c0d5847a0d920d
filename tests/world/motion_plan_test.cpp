// Motion planning: straight steps against blocked goals, potential settings and paths, and the
// grid's cells, rectangles, wave search, back-walk and refusals.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/lib/ds_grid.h"
#include "engine/runner/paths/path.h"
#include "engine/world/motion_plan.h"
#include "tests/core/script_values.h"
#include "tests/runner/collision_fixture.h"

namespace {

std::vector<std::pair<float, float>> Points(int32_t path) {
  std::vector<std::pair<float, float>> out;
  const CPath* p = Path_Find(path);
  for (int32_t i = 0; p && i < p->GetCount(); ++i) out.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
  return out;
}

class MotionGridTest : public ::testing::Test {
 protected:
  void SetUp() override { path = Path_Add(); }
  void TearDown() override {
    MPGrid_FreeAll();
    Path_FreeAll();
  }
  int32_t path = -1;
};

TEST_F(MotionGridTest, PathsRunFromTheExactStartThroughCellCentresToTheExactGoal) {
  const int32_t g = MPGrid_Create(0, 0, 4, 4, 10, 10);
  ASSERT_EQ(g, 0);
  struct Case {
    int32_t xs, ys, xg, yg;
    bool diagonal;
    std::vector<std::pair<float, float>> points;
  } cases[] = {
      {2, 3, 7, 8, false, {{2, 3}, {7, 8}}},  // a cell to itself
      {1, 1, 28, 27, false, {{1, 1}, {5, 15}, {5, 25}, {15, 25}, {28, 27}}},
      {1, 1, 28, 27, true, {{1, 1}, {15, 15}, {28, 27}}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(MPGrid_Path(g, path, c.xs, c.ys, c.xg, c.yg, c.diagonal));
    EXPECT_EQ(Points(path), c.points) << c.xg << "," << c.yg << " diagonal " << c.diagonal;
  }
  // A diagonal never cuts a blocked corner.
  MPGrid_AddCell(g, 1, 0);
  EXPECT_TRUE(MPGrid_Path(g, path, 1, 1, 15, 15, true));
  EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{1, 1}, {5, 15}, {15, 15}}));
  for (int32_t h = 0; h < 4; ++h) {
    for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(MPGrid_GetCell(g, h, v), h == 1 && v == 0 ? -1 : 0);
  }
}

TEST_F(MotionGridTest, BlockedGoalsOutsideStartsAndWalledGoalsLeaveThePathAsItWas) {
  const int32_t g = MPGrid_Create(0, 0, 3, 3, 10, 10);
  Path_Find(path)->AddPoint(99, 99, 100);
  MPGrid_AddCell(g, 2, 2);
  EXPECT_FALSE(MPGrid_Path(g, path, 1, 1, 25, 25, true));  // blocked goal
  EXPECT_FALSE(MPGrid_Path(g, path, -1, 1, 5, 5, true));   // start outside
  EXPECT_FALSE(MPGrid_Path(g, path, 1, 1, 30, 5, true));   // goal on the far edge is outside
  MPGrid_ClearCell(g, 2, 2);
  MPGrid_AddRectangle(g, 10, 0, 19, 29);  // a wall down the middle column
  EXPECT_FALSE(MPGrid_Path(g, path, 1, 1, 25, 25, true));
  EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{99, 99}}));
  EXPECT_FALSE(MPGrid_Path(g, -5, 1, 1, 5, 5, true));  // no such path
  EXPECT_FALSE(MPGrid_Path(7, path, 1, 1, 5, 5, true));  // no such grid
}

TEST_F(MotionGridTest, RectanglesTruncateTowardZeroAndClampToTheGrid) {
  const int32_t g = MPGrid_Create(100, 100, 5, 5, 10, 10);
  MPGrid_AddRectangle(g, 92, 120, 95, 125);  // left of the grid by under a cell
  EXPECT_EQ(MPGrid_GetCell(g, 0, 2), -1);
  EXPECT_EQ(MPGrid_GetCell(g, 1, 2), 0);
  MPGrid_AddRectangle(g, -2000000000, -2000000000, 2000000000, 2000000000);
  for (int32_t h = 0; h < 5; ++h) EXPECT_EQ(MPGrid_GetCell(g, h, 4), -1);
  MPGrid_ClearRectangle(g, 130, 130, 100, 100);
  EXPECT_EQ(MPGrid_GetCell(g, 3, 3), 0);
  EXPECT_EQ(MPGrid_GetCell(g, 4, 4), -1);
  EXPECT_EQ(MPGrid_GetCell(g, 5, 0), -1);  // outside
  EXPECT_EQ(MPGrid_GetCell(g + 1, 0, 0), -1);
}

TEST_F(MotionGridTest, CreationRefusesEmptyOrOversizedGridsAndReusesTheLowestSlot) {
  struct Case {
    int32_t h, v, w, hh;
  } refused[] = {{0, 4, 10, 10}, {4, -1, 10, 10}, {4, 4, 0, 10}, {4, 4, 10, -3}, {65536, 65536, 1, 1},
                 {4, 4, 1000000000, 10}};
  for (const Case& c : refused) {
    const std::string raised = objtest::RaisedBy([&] { EXPECT_EQ(MPGrid_Create(0, 0, c.h, c.v, c.w, c.hh), -1); });
    EXPECT_FALSE(raised.empty()) << c.h << " " << c.v << " " << c.w << " " << c.hh;
  }
  EXPECT_EQ(MPGrid_Count(nullptr, nullptr), 0);
  const int32_t a = MPGrid_Create(0, 0, 2, 2, 8, 8), b = MPGrid_Create(0, 0, 2, 2, 8, 8);
  MPGrid_Destroy(a);
  EXPECT_EQ(MPGrid_Create(0, 0, 1, 1, 8, 8), a);
  int32_t highest = 0, length = 0;
  EXPECT_EQ(MPGrid_Count(&highest, &length), 2);
  EXPECT_EQ(highest, b);
  EXPECT_EQ(length, 2);
}

std::vector<std::vector<float>> s_Drawn;
void Record(float x1, float y1, float x2, float y2, uint32_t colour) {
  s_Drawn.push_back({x1, y1, x2, y2, static_cast<float>(colour)});
}

TEST_F(MotionGridTest, DrawingAndDsGridCopiesShowTheBlockedCells) {
  const int32_t g = MPGrid_Create(4, 6, 2, 1, 10, 5);
  MPGrid_AddCell(g, 1, 0);
  s_Drawn.clear();
  g_MPGridRectangle = Record;
  MPGrid_Draw(g);
  g_MPGridRectangle = nullptr;
  EXPECT_EQ(s_Drawn, (std::vector<std::vector<float>>{{4, 6, 14, 11, 0x008000}, {14, 6, 24, 11, 0x0000FF}}));

  const int32_t d = DsGrid_Create(2, 1);
  MPGrid_ToDsGrid(g, d);
  EXPECT_EQ(DsGrid_Find(d)->Cell(0, 0)->val, 0);
  EXPECT_EQ(DsGrid_Find(d)->Cell(1, 0)->val, -1);
  const int32_t wrong = DsGrid_Create(1, 2);
  EXPECT_EQ(objtest::RaisedBy([&] { MPGrid_ToDsGrid(g, wrong); }),
            "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  EXPECT_EQ(objtest::RaisedBy([&] { MPGrid_ToDsGrid(g + 3, d); }), "Invalid source or destination grid");
  EXPECT_EQ(objtest::RaisedBy([&] { MPGrid_ToDsGrid(g, -1); }), "Invalid source or destination grid");
}

class MotionPlanTest : public colltest::CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    AddSprite(1, 0, 0, 3, 3);  // 4 x 4
    wall = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_SOLID, 1);
    mover = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
    path = Path_Add();
  }
  void TearDown() override {
    MPGrid_FreeAll();
    Path_FreeAll();
    MotionPlan_PotentialSettings(30, 10, 3, true);
    CollisionTest::TearDown();
  }
  int32_t wall = -1, mover = -1, path = -1;
};

TEST_F(MotionPlanTest, AStepOntoABlockedGoalWithinReachIsTrueAndStaysPut) {
  CInstance* me = New(mover, 0, 0);
  New(wall, 3, 0);
  EXPECT_TRUE(MotionPlan_LinearStep(me, 3, 0, 5, -3, false));
  EXPECT_EQ(me->x, 0);
  EXPECT_FALSE(MotionPlan_LinearStep(me, 0, 20, 5, -3, false));  // open: moves a step down
  EXPECT_EQ(me->y, 5);
  EXPECT_EQ(me->direction, 270);
  // A straight path stops at the wall and leaves the instance where it was.
  CInstance* other = New(mover, 100, 100);
  New(wall, 100, 120);
  EXPECT_FALSE(MotionPlan_LinearPath(other, path, 100, 140, 4, -3, false));
  EXPECT_EQ(other->y, 100);
  const auto points = Points(path);
  ASSERT_GE(points.size(), 2u);
  EXPECT_LT(points.back().second, 120 - 3);
}

TEST_F(MotionPlanTest, PotentialSettingsAndPathsRefuseWhatCannotWork) {
  MotionPlan_PotentialSettings(0, 0, 0, false);
  const PotentialSettings s = MotionPlan_GetPotentialSettings();
  EXPECT_EQ(s.maxRotation, 1);
  EXPECT_EQ(s.rotateStep, 1);
  EXPECT_EQ(s.ahead, 1);
  EXPECT_FALSE(s.onSpot);
  MotionPlan_PotentialSettings(30, 10, 3, true);

  CInstance* me = New(mover, 0, 0);
  EXPECT_FALSE(MotionPlan_PotentialPath(me, path, 50, 0, 4, 0.5f, -3, false));
  EXPECT_EQ(Path_Find(path)->GetCount(), 0);
  // Around a wall: the path reaches the goal and the instance stays at its start.
  New(wall, 24, 0);
  EXPECT_TRUE(MotionPlan_PotentialPath(me, path, 50, 0, 4, 4, -3, false));
  EXPECT_EQ(me->x, 0);
  const auto points = Points(path);
  EXPECT_EQ(points.back(), (std::pair<float, float>{50, 0}));
}

}  // namespace
