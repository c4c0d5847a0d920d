// Following paths: starting, stepping, each end action, reported ends, and scales that would
// divide by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/runner/instance_fixture.h"

namespace {

using insttest::InstanceTest;

class PathFollowing : public InstanceTest {
 protected:
  // An open straight path from (0, 0) to (10, 0).
  int32_t Line() {
    const int32_t p = Path_Add();
    CPath* path = Path_Find(p);
    path->SetClosed(false);
    path->AddPoint(0, 0, 100);
    path->AddPoint(10, 0, 100);
    return p;
  }
};

TEST_F(PathFollowing, NegativeSpeedStartsAtTheEnd) {
  CInstance* in = New(-1, 50, 50);
  in->StartPath(Line(), -1.0f, 1.0f, 0.0f, false, PATH_END_STOP);
  EXPECT_EQ(in->pathTimeline->pathPosition, 1.0f);
  EXPECT_EQ(in->pathTimeline->pathPositionPrevious, 1.0f);
  EXPECT_EQ(in->x, 10.0f) << "absolute: placed on the path's point at 1";
  EXPECT_EQ(in->pathTimeline->pathXStart, 0.0f);
}

TEST_F(PathFollowing, RelativeStartKeepsThePosition) {
  CInstance* in = New(-1, 50, 60);
  in->StartPath(Line(), 2.0f, 1.0f, 0.0f, true, PATH_END_STOP);
  EXPECT_EQ(in->x, 50.0f);
  EXPECT_EQ(in->pathTimeline->pathXStart, 50.0f);
  EXPECT_EQ(in->pathTimeline->pathYStart, 60.0f);
  EXPECT_FALSE(in->AdvanceOnPath());
  EXPECT_EQ(in->x, 52.0f);
  EXPECT_EQ(in->y, 60.0f);
}

TEST_F(PathFollowing, UnusablePathsLeaveTheIndexAtMinusOne) {
  const int32_t empty = Path_Add();
  struct Case {
    int32_t path;
    float scale;
  };
  for (const Case& c : {Case{empty, 1}, Case{77, 1}, Case{Line(), -1}}) {
    CInstance* in = New();
    in->StartPath(c.path, 3.0f, c.scale, 0.0f, false, PATH_END_STOP);
    EXPECT_EQ(in->pathTimeline->pathIndex, -1);
    EXPECT_FALSE(in->AdvanceOnPath());
  }
  CInstance* in = New();
  in->StartPath(Line(), 3.0f, -2.0f, 0.0f, false, PATH_END_STOP);
  EXPECT_EQ(in->pathTimeline->pathSpeed, 3.0f) << "what was written before the scale was refused stays";
  EXPECT_EQ(in->pathTimeline->pathScale, -2.0f);
}

TEST_F(PathFollowing, ReversePingPongsAndReportsEachEnd) {
  CInstance* in = New();
  in->StartPath(Line(), -2.5f, 1.0f, 0.0f, false, PATH_END_REVERSE);
  std::vector<bool> ends;
  std::vector<float> speeds;
  for (int step = 0; step < 12; ++step) {
    ends.push_back(in->AdvanceOnPath());
    speeds.push_back(in->pathTimeline->pathSpeed);
    EXPECT_FLOAT_EQ(in->x, 10.0f * in->pathTimeline->pathPosition);
  }
  const std::vector<bool> expected = {false, false, false, true, false, false, false, true,
                                      false, false, false, true};
  EXPECT_EQ(ends, expected);
  EXPECT_EQ(speeds[2], -2.5f);
  EXPECT_EQ(speeds[3], 2.5f);
  EXPECT_EQ(speeds[7], -2.5f);
  EXPECT_EQ(speeds[11], 2.5f);
}

TEST_F(PathFollowing, DirectionFollowsTheMovementWhileSpeedsReadZero) {
  CInstance* in = New();
  in->StartPath(Line(), -2.0f, 1.0f, 0.0f, false, PATH_END_STOP);
  in->AdvanceOnPath();
  EXPECT_EQ(in->x, 8.0f);
  EXPECT_EQ(in->direction, 180.0f);
  EXPECT_EQ(in->speed, 0.0f);
  EXPECT_EQ(in->hspeed, 0.0f);
  EXPECT_EQ(in->vspeed, 0.0f);
}

TEST_F(PathFollowing, EndActions) {
  struct Case {
    int32_t action;
    int32_t indexAfter;  // -1 or the path
    float positionAfter;
    float xStartAfter;
  };
  // Speed 4 on a path of 10: 0.4, 0.8, then 1.2 runs past the end.
  for (const Case& c : {Case{PATH_END_STOP, -1, 1.0f, 0.0f}, Case{PATH_END_RESTART, 0, 0.2f, 0.0f},
                        Case{PATH_END_CONTINUE, 0, 0.2f, 10.0f}, Case{PATH_END_REVERSE, 0, 0.8f, 0.0f},
                        Case{9, -1, 1.0f, 0.0f}}) {
    SCOPED_TRACE(c.action);
    Path_FreeAll();
    const int32_t p = Line();
    CInstance* in = New();
    in->StartPath(p, 4.0f, 1.0f, 0.0f, false, c.action);
    EXPECT_FALSE(in->AdvanceOnPath());
    EXPECT_FALSE(in->AdvanceOnPath());
    EXPECT_TRUE(in->AdvanceOnPath());
    EXPECT_EQ(in->pathTimeline->pathIndex, c.indexAfter == -1 ? -1 : p);
    EXPECT_NEAR(in->pathTimeline->pathPosition, c.positionAfter, 1e-5f);
    EXPECT_EQ(in->pathTimeline->pathXStart, c.xStartAfter);
    EXPECT_NEAR(in->x, c.xStartAfter + 10.0f * c.positionAfter, 1e-4f);
  }
}

TEST_F(PathFollowing, AnEndReachedWithSpeedZeroIsNotReported) {
  CInstance* in = New();
  in->StartPath(Line(), 0.0f, 1.0f, 0.0f, false, PATH_END_STOP);
  EXPECT_FALSE(in->AdvanceOnPath()) << "at 0 with speed 0";
  in->SetPathPosition(1.0f);
  EXPECT_FALSE(in->AdvanceOnPath());
  EXPECT_EQ(in->x, 10.0f);
}

TEST_F(PathFollowing, ScaleAndOrientationShapeTheMovement) {
  CInstance* in = New();
  in->StartPath(Line(), 10.0f, 2.0f, 90.0f, true, PATH_END_STOP);
  in->AdvanceOnPath();  // half of the path at scale 2: 10 units, turned to point up
  EXPECT_NEAR(in->pathTimeline->pathPosition, 0.5f, 1e-6f);
  EXPECT_NEAR(in->x, 0.0f, 1e-4f);
  EXPECT_NEAR(in->y, -10.0f, 1e-4f);
}

// A script or a save may set the scale to 0: the step would divide by it.
TEST_F(PathFollowing, ZeroScaleNeverDividesByZero) {
  for (int32_t action : {PATH_END_STOP, PATH_END_RESTART, PATH_END_CONTINUE, PATH_END_REVERSE}) {
    SCOPED_TRACE(action);
    CInstance* in = New(-1, 5, 5);
    in->StartPath(Line(), 3.0f, 1.0f, 0.0f, true, action);
    in->AdvanceOnPath();
    in->SetPathScale(0.0f);
    for (int step = 0; step < 3; ++step) in->AdvanceOnPath();
    EXPECT_TRUE(std::isfinite(in->pathTimeline->pathPosition));
    EXPECT_TRUE(std::isfinite(in->x));
    EXPECT_TRUE(std::isfinite(in->y));
    EXPECT_TRUE(std::isfinite(in->direction));
    EXPECT_EQ(in->x, 5.0f) << "a path of no size sits at its start";
  }
}

}  // namespace
