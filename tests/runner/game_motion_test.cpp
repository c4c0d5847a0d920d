// The placement and motion built-ins over scenes of instances with rectangle masks: place_meeting
// against a walk over every instance, sliding collision, contact moves with unbounded maxima,
// ordered lists, and the pure geometry predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "engine/core/array.h"
#include "engine/core/vm_call.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/maths.h"
#include "engine/runner/instances/collision_search.h"
#include "engine/runner/builtins/game_builtins.h"
#include "tests/runner/collision_fixture.h"

namespace {

using colltest::CollisionTest;
using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;

// Calls a built-in with numeric arguments; the result is returned.
RValue Call(TSLBuiltinFn fn, KXObjectBase* self, KXObjectBase* other, std::vector<RValue> args) {
  RValue result = Blank();
  fn(result, self, other, static_cast<int>(args.size()), args.data());
  return result;
}
RValue Call(TSLBuiltinFn fn, KXObjectBase* self, std::initializer_list<double> numbers) {
  std::vector<RValue> args;
  for (double d : numbers) args.push_back(Num(d));
  return Call(fn, self, nullptr, args);
}
int32_t RefId(const RValue& v) { return RValueKindOf(&v) == RVK_REF ? v.v32 : -999999; }

class GameMotionTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    AddSprite(1, 0, 0, 15, 15);        // 16 x 16
    AddSprite(2, 0, 0, 7, 23, 4, 12);  // 8 x 24 around its origin
    AddSprite(3, 0, 0, 3, 3);          // 4 x 4
    wall = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_SOLID, 1);
    bar = AddObject(OBJECT_FLAG_MAY_USE_TREE, 2);
    mover = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  }

  // What place_meeting should answer: every instance of the target, not self, tested directly.
  bool Brute(CInstance* self, float x, float y, int32_t target) {
    const float ox = self->x, oy = self->y;
    self->SetPosition(x, y);
    Compute_BoundingBox(self, false);
    bool hit = false;
    for (CInstance* in : room) {
      if (in == self || (in->flags & INSTANCE_GONE_MASK)) continue;
      const bool named = target == -3 || (target >= 100000 ? in->id == target : in->objectIndex == target);
      if (!named) continue;
      if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);
      if (Collision_Instance(in, self, false)) hit = true;
    }
    self->SetPosition(ox, oy);
    Compute_BoundingBox(self, true);
    return hit;
  }

  int32_t wall = -1, bar = -1, mover = -1;
};

TEST_F(GameMotionTest, PlaceMeetingAgreesWithEveryInstanceTested) {
  std::mt19937 rng(26);
  for (int scene = 0; scene < 6; ++scene) {
    for (CInstance* in : room) {  // the last scene's instances leave
      in->flags |= INSTANCE_FLAG_DESTROYED;
      Instance_CollisionTreeRemove(in);
    }
    room.clear();
    std::uniform_int_distribution<int> pos(0, 200);
    for (int i = 0; i < 30; ++i) New(i % 3 == 0 ? wall : (i % 3 == 1 ? bar : mover), pos(rng), pos(rng));
    CInstance* self = New(mover, 100, 100);
    CInstance* other = room[static_cast<size_t>(scene)];
    for (int q = 0; q < 150; ++q) {
      const float x = static_cast<float>(pos(rng)), y = static_cast<float>(pos(rng));
      const int32_t choices[] = {wall, bar, mover, -3, room[static_cast<size_t>(q % 30)]->id, -2};
      const int32_t target = choices[q % 6];
      const int32_t resolved = target == -2 ? other->id : target;
      const RValue r = Call(F_PlaceMeeting, self, other, {Num(x), Num(y), Num(target)});
      ASSERT_EQ(r.val != 0.0, Brute(self, x, y, resolved))
          << "scene " << scene << " query " << q << " at " << x << "," << y << " target " << target;
    }
  }
}

TEST_F(GameMotionTest, PlaceMeetingWithNoInstanceAnswersZeroWithoutSearching) {
  CInstance* self = New(mover, 0, 0);
  New(wall, 0, 0);
  EXPECT_EQ(Call(F_PlaceMeeting, self, {0, 0, -4}).val, 0.0);
  EXPECT_EQ(Call(F_PlaceMeeting, self, {0, 0, static_cast<double>(wall)}).val, 1.0);
}

TEST_F(GameMotionTest, MoveAndCollideSlidesAndListsEachInstanceOnce) {
  CInstance* self = New(mover, 0, 0);
  CInstance* block = New(wall, 40, -10);  // covers the upper half of the way ahead
  const RValue r = Call(F_MoveAndCollide, self, {40, 0, static_cast<double>(wall)});
  ASSERT_EQ(RValueKindOf(&r), static_cast<uint32_t>(RVK_ARRAY));
  // Blocked ahead and on the upper diagonal by the same block: it is listed once.
  ASSERT_EQ(r.pArray->length, 1);
  EXPECT_EQ(RefId(r.pArray->items[0]), block->id);
  EXPECT_GT(self->y, 0.0f);  // slid down past the block
  EXPECT_GT(self->x, 20.0f);
  EXPECT_EQ(Call(F_PlaceMeeting, self, {self->x, self->y, static_cast<double>(wall)}).val, 0.0);
}

TEST_F(GameMotionTest, MoveAndCollideBelowEpsilonStaysAndAnswersEmpty) {
  CInstance* self = New(mover, 5, 5);
  New(wall, 100, 100);
  const double tiny = Math_GetEpsilon() / 2;
  const RValue r = Call(F_MoveAndCollide, self, {tiny, -tiny, static_cast<double>(wall)});
  ASSERT_EQ(RValueKindOf(&r), static_cast<uint32_t>(RVK_ARRAY));
  EXPECT_EQ(r.pArray->length, 0);
  EXPECT_EQ(self->x, 5.0f);
  EXPECT_EQ(self->y, 5.0f);
}

TEST_F(GameMotionTest, MoveAndCollideRefusesNaNAndInfiniteMoves) {
  CInstance* self = New(mover, 5, 5);
  const double inf = std::numeric_limits<double>::infinity();
  for (double d : {std::nan(""), inf, -inf}) {
    const RValue r = Call(F_MoveAndCollide, self, {d, 1, static_cast<double>(wall)});
    EXPECT_EQ(r.pArray->length, 0);
    EXPECT_EQ(self->x, 5.0f) << d;
    EXPECT_EQ(self->y, 5.0f) << d;
  }
}

TEST_F(GameMotionTest, MoveAndCollideWithinLimits) {
  CInstance* self = New(mover, 0, 0);
  // Free way ahead: the x limit of 7 holds the move to 7 pixels.
  Call(F_MoveAndCollide, self, {30, 0, static_cast<double>(wall), 4, 0, 0, 7, -1});
  EXPECT_FLOAT_EQ(self->x, 7.0f);
  EXPECT_FLOAT_EQ(self->y, 0.0f);
}

TEST_F(GameMotionTest, ContactMovesStopAtTheWallWhateverTheMaximum) {
  New(wall, 60, 0);
  const double inf = std::numeric_limits<double>::infinity();
  for (double maximum : {0.0, 1000.0, inf, 1e300, std::nan("")}) {
    CInstance* self = New(mover, 0, 0);
    Call(F_MoveContactSolid, self, {0, maximum});
    EXPECT_EQ(Call(F_PlaceFree, self, {self->x + 1, self->y}).val, 0.0) << maximum;
    EXPECT_EQ(Call(F_PlaceFree, self, {self->x, self->y}).val, 1.0) << maximum;
    EXPECT_GT(self->x, 40.0f) << maximum;
  }
}

TEST_F(GameMotionTest, OutsideMovesLeaveAnOverlapAndStayWhenFree) {
  New(wall, 0, 0);
  CInstance* self = New(mover, 4, 0);
  Call(F_MoveOutsideAll, self, {0, std::numeric_limits<double>::infinity()});
  EXPECT_EQ(Call(F_PlaceEmpty, self, {self->x, self->y}).val, 1.0);
  const float x = self->x;
  Call(F_MoveOutsideAll, self, {0, 100});
  EXPECT_EQ(self->x, x);
}

TEST_F(GameMotionTest, MoveSnapAndBounceNeedAnInstance) {
  RValue structValue = Blank();
  RValueNewStruct(&structValue);
  std::vector<RValue> args = {Num(16), Num(16)};
  EXPECT_EQ(RaisedBy([&] { Call(F_MoveSnap, structValue.pObj, nullptr, args); }), "current self is not an instance");
  EXPECT_EQ(RaisedBy([&] { Call(F_MoveAndCollide, structValue.pObj, nullptr, {Num(1), Num(1), Num(0)}); }),
            "Error:: move_and_collide::current self is not an instance");
}

TEST_F(GameMotionTest, BounceAgainstAVerticalWallReversesOnlyHSpeed) {
  for (int i = 0; i < 6; ++i) New(wall, 40, -48 + 16 * i);  // a wall from y -48 to 48
  CInstance* self = New(mover, 20, 0);
  self->SetHSpeed(8);
  self->SetVSpeed(2);
  Call(F_MoveBounceSolid, self, {0});
  EXPECT_FLOAT_EQ(self->hspeed, -8.0f);
  EXPECT_FLOAT_EQ(self->vspeed, 2.0f);
}

// Ordered lists sort by distance; a rectangle reaching infinity has a NaN centre, so every
// distance is NaN: the sort stays sound and lists every instance once.
TEST_F(GameMotionTest, OrderedListsSortByDistanceAndSurviveNaN) {
  CInstance* far = New(wall, 100, 0);
  CInstance* near = New(wall, 10, 0);
  CInstance* mid = New(wall, 50, 0);
  const int32_t list = DsList_Create();
  CDS_List* l = DsList_Find(list);
  const RValue n = Call(F_CollisionRectangleList, nullptr,
                        {-1, -1, 130, 20, static_cast<double>(wall), 0, 0, static_cast<double>(list), 1});
  ASSERT_EQ(n.val, 3.0);
  ASSERT_EQ(l->Count(), 3);
  // Ordered from the rectangle's centre (64.5, 9.5).
  EXPECT_EQ(RefId(*l->GetItem(0)), mid->id);
  EXPECT_EQ(RefId(*l->GetItem(1)), far->id);
  EXPECT_EQ(RefId(*l->GetItem(2)), near->id);
  const double inf = std::numeric_limits<double>::infinity();
  const RValue all = Call(F_CollisionRectangleList, nullptr,
                          {-inf, -inf, inf, inf, static_cast<double>(wall), 0, 0, static_cast<double>(list), 1});
  ASSERT_EQ(all.val, 3.0);
  ASSERT_EQ(l->Count(), 6);  // appended after what the list held
  std::set<int32_t> ids;
  for (int32_t i = 3; i < 6; ++i) ids.insert(RefId(*l->GetItem(i)));
  EXPECT_EQ(ids, (std::set<int32_t>{far->id, near->id, mid->id}));
  DsList_DestroyAt(list);
}

TEST_F(GameMotionTest, ListVariantsRefuseAMissingList) {
  New(wall, 0, 0);
  EXPECT_EQ(RaisedBy([&] { Call(F_CollisionPointList, nullptr, {1, 1, static_cast<double>(wall), 0, 0, 777, 0}); }),
            "Data structure with index does not exist.");
}

TEST_F(GameMotionTest, PlaceEmptyTakesItsTargetOnlyFromAThirdArgument) {
  CInstance* self = New(mover, 0, 0);
  New(bar, 100, 100);
  EXPECT_EQ(Call(F_PlaceEmpty, self, {100, 100}).val, 0.0);  // every instance
  EXPECT_EQ(Call(F_PlaceEmpty, self, {100, 100, static_cast<double>(wall)}).val, 1.0);
  EXPECT_EQ(Call(F_PlaceEmpty, self, {100, 100, static_cast<double>(bar)}).val, 0.0);
}

TEST_F(GameMotionTest, MotionSetAndMoveTowardsPoint) {
  CInstance* self = New(mover, 10, 10);
  Call(F_MotionSet, self, {90, 3});
  EXPECT_NEAR(self->hspeed, 0.0f, 1e-5f);
  EXPECT_NEAR(self->vspeed, -3.0f, 1e-5f);
  // Towards its own position while moving: direction 0 at the given speed.
  Call(F_MoveTowardsPoint, self, {10, 10, 2});
  EXPECT_NEAR(self->direction, 0.0f, 1e-5f);
  EXPECT_NEAR(self->hspeed, 2.0f, 1e-5f);
  // At rest it keeps its direction.
  CInstance* still = New(mover, 0, 0);
  still->SetDirection(45);
  Call(F_MoveTowardsPoint, still, {0, 0, 1});
  EXPECT_NEAR(still->direction, 45.0f, 1e-4f);
  EXPECT_NEAR(still->speed, 1.0f, 1e-5f);
}

TEST_F(GameMotionTest, MoveSnapRoundsToTheGrid) {
  CInstance* self = New(mover, 23, 9);
  Call(F_MoveSnap, self, {16, 0});
  EXPECT_EQ(self->x, 16.0f);
  EXPECT_EQ(self->y, 9.0f);
  EXPECT_EQ(Call(F_PlaceSnapped, self, {16, 0}).val, 1.0);
  EXPECT_EQ(Call(F_PlaceSnapped, self, {16, 16}).val, 0.0);
}

TEST(Geometry, Predicates) {
  // Triangle (0,0) (10,0) (0,10): vertex 1 inside, the edge from vertex 2 to 3 outside.
  EXPECT_TRUE(Point_InTriangle(0, 0, 0, 0, 10, 0, 0, 10));
  EXPECT_FALSE(Point_InTriangle(5, 5, 0, 0, 10, 0, 0, 10));
  EXPECT_TRUE(Point_InTriangle(5, 0, 0, 0, 10, 0, 0, 10));
  EXPECT_FALSE(Point_InTriangle(11, 1, 0, 0, 10, 0, 0, 10));

  struct RectCase {
    float s[4], d[4];
    int32_t expected;
  } rects[] = {
      {{2, 2, 4, 4}, {0, 0, 10, 10}, 1},
      {{4, 4, 2, 2}, {10, 10, 0, 0}, 1},  // normalised
      {{8, 8, 12, 12}, {0, 0, 10, 10}, 2},
      {{10, 10, 12, 12}, {0, 0, 10, 10}, 2},  // touching edges
      {{11, 11, 12, 12}, {0, 0, 10, 10}, 0},
      {{-5, 4, 15, 6}, {0, 0, 10, 10}, 2},  // crossing without a corner inside
  };
  for (const RectCase& c : rects)
    EXPECT_EQ(Rectangle_InRectangle(c.s[0], c.s[1], c.s[2], c.s[3], c.d[0], c.d[1], c.d[2], c.d[3]), c.expected);

  EXPECT_EQ(Rectangle_InCircle(-1, -1, 1, 1, 0, 0, 5), 1);
  EXPECT_EQ(Rectangle_InCircle(5, -1, 7, 1, 0, 0, 5), 2);  // touches at (5, 0)
  EXPECT_EQ(Rectangle_InCircle(6, 6, 7, 7, 0, 0, 5), 0);

  EXPECT_EQ(Rectangle_InTriangle(1, 1, 2, 2, 0, 0, 10, 0, 0, 10), 1);
  EXPECT_EQ(Rectangle_InTriangle(-1, -1, 1, 1, 0, 0, 10, 0, 0, 10), 2);
  EXPECT_EQ(Rectangle_InTriangle(20, 20, 30, 30, 0, 0, 10, 0, 0, 10), 0);
  EXPECT_EQ(Rectangle_InTriangle(-5, 2, 20, 3, 0, 0, 10, 0, 0, 10), 2);  // crosses with no corner inside

  RValue r = Call(F_PointInRectangle, nullptr, {5, 5, 10, 0, 0, 10});  // x1 > x2
  EXPECT_EQ(r.val, 0.0);
  r = Call(F_PointInCircle, nullptr, {3, 4, 0, 0, 5});
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(Call(F_TransitionDefine, nullptr, {1, 2}).val, -1.0);
}

}  // namespace
