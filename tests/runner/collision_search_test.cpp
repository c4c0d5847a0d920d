// Collision searches and the index behind them: placement against a plain walk over random
// scenes, lazy entry of objects, the refresh list, and searches over boxes left dirty.
#include "engine/runner/instances/collision_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/runner/collision_fixture.h"

namespace {

using colltest::CollisionTest;

class CollisionSearchTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    AddSprite(1, 0, 0, 15, 15);           // 16 x 16
    AddSprite(2, 0, 0, 7, 31, 4, 16);     // a tall bar around its origin
    AddSprite(3, 0, 0, 31, 7, 16, 4, false, true);  // a rotated-rectangle mask
  }

  // The same instance test over every instance of the target, boxes brought up to date first.
  bool PlainPlaceMeeting(CInstance* self, int32_t target, float x, float y) {
    const float ox = self->x, oy = self->y;
    self->SetPosition(x, y);
    Compute_BoundingBox(self, false);
    bool hit = false;
    for (CInstance* in : room) {
      if (in == self || (in->flags & INSTANCE_GONE_MASK)) continue;
      if (target >= 100000 ? in->id != target
                           : target != -3 && in->objectIndex != target && !Object_IsChildOf(in->objectDef, target))
        continue;
      if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);
      if (Collision_Instance(in, self, false)) hit = true;
    }
    self->SetPosition(ox, oy);
    Compute_BoundingBox(self, true);
    return hit;
  }
};

TEST_F(CollisionSearchTest, PlaceMeetingAgreesWithAPlainWalkOnRandomScenes) {
  std::mt19937 rng(116);
  int32_t parent = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  int32_t child = AddObject(OBJECT_FLAG_MAY_USE_TREE, 2, parent);
  int32_t rotated = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_COLLISION_EVENT, 3);
  int32_t walls = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_SOLID, 1);
  const int32_t objects[] = {parent, child, rotated, walls};
  auto coord = [&] { return float(rng() % 400) + ((rng() & 1) ? 0.5f : 0.0f) + ((rng() & 7) == 0 ? 0.3f : 0.0f); };
  for (int i = 0; i < 300; ++i) {
    CInstance* in = New(objects[rng() % 4], coord(), coord());
    if (rng() % 4 == 0) in->SetImageAngle(float(rng() % 360));
    if (rng() % 5 == 0) in->SetImageXScale(rng() % 2 ? -1.5f : 0.5f);
  }
  int hits = 0, queries = 0;
  for (int round = 0; round < 60; ++round) {
    for (CInstance* in : room)  // a tenth of them move
      if (rng() % 10 == 0) in->SetPosition(coord(), coord());
    if (round == 30) g_CollisionCompatibility = true;
    if (round % 7 == 3) room[rng() % room.size()]->flags |= INSTANCE_FLAG_DEACTIVATED;
    for (int q = 0; q < 20; ++q) {
      CInstance* self = room[rng() % room.size()];
      if (self->flags & INSTANCE_GONE_MASK) continue;
      int32_t pick = rng() % 6;
      int32_t target = pick < 4 ? objects[pick] : pick == 4 ? -3 : room[rng() % room.size()]->id;
      float x = coord(), y = coord();
      bool got = Instance_PlaceMeeting(self, target, x, y);
      ASSERT_EQ(got, PlainPlaceMeeting(self, target, x, y))
          << "round " << round << " target " << target << " at " << x << "," << y;
      hits += got;
      ++queries;
    }
  }
  EXPECT_GT(hits, queries / 10);  // the scenes are crowded enough to say something
  EXPECT_LT(hits, queries);
}

TEST_F(CollisionSearchTest, PlaceCollectsEveryInstanceAndPutsSelfBack) {
  int32_t obj = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  CInstance* self = New(obj, 0, 0);
  CInstance* a = New(obj, 100, 100);
  CInstance* b = New(obj, 110, 100);
  New(obj, 200, 200);
  CollisionList list;
  EXPECT_EQ(Instance_Place(self, 105, 100, obj, &list), nullptr);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE((list[0] == a && list[1] == b) || (list[0] == b && list[1] == a));
  EXPECT_EQ(self->x, 0);
  EXPECT_EQ(self->bboxRight, 16);
  EXPECT_TRUE(Instance_PlaceMeeting(self, obj, 95, 95));
  EXPECT_FALSE(Instance_PlaceMeeting(self, obj, 150, 150));
  EXPECT_FALSE(Instance_PlaceEmpty(self, 95, 95, obj));
  EXPECT_TRUE(Instance_PlaceEmpty(self, 150, 150, obj));
  EXPECT_FALSE(Instance_PlaceEmpty(self, 95, 95, -3));
  EXPECT_TRUE(Instance_PlaceMeeting(self, b->id, 120, 100));
  EXPECT_FALSE(Instance_PlaceMeeting(self, a->id, 120, 100 + 16));
  // The object was entered lazily, once.
  EXPECT_TRUE(Object_FindByIndex(obj)->flags & OBJECT_FLAG_IN_TREE);
  EXPECT_TRUE(a->flags & INSTANCE_FLAG_IN_TREE);
}

TEST_F(CollisionSearchTest, PlaceFreeSeesOnlySolidInstances) {
  int32_t solid = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_SOLID, 1);
  int32_t soft = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  int32_t mover = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  CInstance* self = New(mover, 0, 0);
  New(solid, 100, 0);
  New(soft, 0, 100);
  EXPECT_FALSE(Instance_PlaceFree(self, 90, 0));
  EXPECT_TRUE(Instance_PlaceFree(self, 0, 90));
  EXPECT_TRUE(Instance_PlaceFree(self, 84, 0));  // touching only
  g_CollisionRollbackMode = true;
  EXPECT_FALSE(Instance_PlaceFree(self, 90, 0));
  EXPECT_TRUE(Instance_PlaceFree(self, 0, 90));
  g_CollisionRollbackMode = false;
}

TEST_F(CollisionSearchTest, AnObjectWithoutSpritesEntersNothingAndFindsNothing) {
  int32_t bare = AddObject(OBJECT_FLAG_MAY_USE_TREE, -1);
  int32_t obj = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  CInstance* self = New(obj, 0, 0);
  for (int i = 0; i < 5; ++i) New(bare, 4.0f + i, 4.0f);
  EXPECT_FALSE(Instance_PlaceMeeting(self, -3, 0, 0));
  EXPECT_FALSE(Instance_PlaceMeeting(self, bare, 0, 0));
  EXPECT_EQ(Collision_Rectangle(self, 0, 0, 50, 50, -3, false, true, nullptr), nullptr);
  for (CInstance* in : room)
    if (in->objectIndex == bare) {
      EXPECT_FALSE(in->flags & INSTANCE_FLAG_IN_TREE);
    }
  EXPECT_TRUE(g_CollisionAllInTree);
}

TEST_F(CollisionSearchTest, FewInstancesForADeepIndexAreWalked) {
  int32_t many = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_COLLISION_EVENT, 1);
  int32_t few = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  for (int i = 0; i < 200; ++i) New(many, float(i * 20), 0);
  New(few, 50, 50);
  ASSERT_GT(g_CollisionTree->RootLevel(), 1);
  CObjectDef* def;
  EXPECT_EQ(CollisionIndex_PrepareTarget(few, &def), COLLISION_WALK);
  EXPECT_EQ(def, Object_FindByIndex(few));
  EXPECT_FALSE(Object_FindByIndex(few)->flags & OBJECT_FLAG_IN_TREE);
  EXPECT_EQ(CollisionIndex_PrepareTarget(many, nullptr), COLLISION_USE_INDEX);
  EXPECT_EQ(CollisionIndex_PrepareTarget(AddObject(OBJECT_FLAG_MAY_USE_TREE, 1), nullptr), COLLISION_NOTHING);
  EXPECT_EQ(CollisionIndex_PrepareTarget(100001, nullptr), COLLISION_WALK);
  EXPECT_EQ(CollisionIndex_PrepareTarget(-7, nullptr), COLLISION_NOTHING);
}

TEST_F(CollisionSearchTest, RefreshListBringsMovedEntriesUpToDate) {
  int32_t events = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_COLLISION_EVENT, 1);
  int32_t plain = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  CInstance* a = New(events, 0, 0);
  CInstance* b = New(plain, 0, 0);
  EXPECT_TRUE(a->flags & INSTANCE_FLAG_IN_TREE);
  EXPECT_FALSE(b->flags & INSTANCE_FLAG_IN_TREE);
  Collision_RefreshTree();
  EXPECT_EQ(CollisionRefreshList_Count(), 0);
  a->SetPosition(300, 300);
  b->SetPosition(300, 300);
  EXPECT_EQ(CollisionRefreshList_Count(), 1);  // only the object with collision events
  EXPECT_EQ(CollisionCheckList_First(), a);
  CollisionList found;
  Collision_RefreshTree();
  EXPECT_EQ(CollisionRefreshList_Count(), 0);
  g_CollisionTree->Search({305, 305, 306, 306},
                          [](CInstance* in, void* c) {
                            static_cast<CollisionList*>(c)->push_back(in);
                            return true;
                          },
                          &found);
  EXPECT_EQ(found, CollisionList{a});
  Instance_CollisionTreeRemove(a);
  EXPECT_FALSE(a->flags & INSTANCE_FLAG_IN_TREE);
  EXPECT_EQ(CollisionCheckList_First(), nullptr);
  EXPECT_EQ(g_CollisionTree->Root()->count, 0);
}

TEST_F(CollisionSearchTest, RebuildEntersTheRoomsInstancesAgain) {
  int32_t events = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_COLLISION_EVENT, 1);
  int32_t lazy = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  CInstance* a = New(events, 0, 0);
  CInstance* b = New(lazy, 0, 0);
  CInstance* off = New(events, 40, 0);
  off->flags |= INSTANCE_FLAG_DEACTIVATED;
  EXPECT_EQ(CollisionIndex_PrepareTarget(lazy, nullptr), COLLISION_USE_INDEX);
  EXPECT_TRUE(b->flags & INSTANCE_FLAG_IN_TREE);
  CollisionTree_Rebuild(true);
  EXPECT_FALSE(Object_FindByIndex(lazy)->flags & OBJECT_FLAG_IN_TREE);
  EXPECT_TRUE(a->flags & INSTANCE_FLAG_IN_TREE);
  EXPECT_FALSE(b->flags & INSTANCE_FLAG_IN_TREE);
  EXPECT_FALSE(off->flags & INSTANCE_FLAG_IN_TREE);
  EXPECT_EQ(g_CollisionTree->Root()->count, 1);
}

// A box can be dirty without its instance on the refresh list (here set by hand). The search
// must find the instance where it now stands, and testing it rewrites its tree entry: that
// happens after the walk, never inside it.
TEST_F(CollisionSearchTest, SearchesOverDirtyBoxesTestAfterTheWalk) {
  int32_t obj = AddObject(OBJECT_FLAG_MAY_USE_TREE | OBJECT_FLAG_COLLISION_EVENT, 1);
  CInstance* self = New(obj, 500, 500);
  std::vector<CInstance*> moved;
  for (int i = 0; i < 30; ++i) moved.push_back(New(obj, float(i * 4), 0));
  Collision_RefreshTree();
  for (CInstance* in : moved) {
    in->x += 2;  // still inside the old entries, so the walk gathers them
    in->flags |= INSTANCE_FLAG_BBOX_DIRTY;
  }
  CollisionList list;
  EXPECT_EQ(Collision_Rectangle(self, 0, 0, 1.4f, 8, obj, false, true, &list), nullptr);
  EXPECT_TRUE(list.empty());  // the first one now starts at x = 2
  EXPECT_EQ(Collision_Rectangle(self, 0, 0, 2.6f, 8, obj, false, true, nullptr), moved[0]);
  for (CInstance* in : moved) in->flags |= INSTANCE_FLAG_BBOX_DIRTY, in->x += 1;
  EXPECT_EQ(Collision_Line(self, 0, 4, 3.2f, 4, obj, false, true, nullptr), moved[0]);
  for (CInstance* in : moved) in->flags |= INSTANCE_FLAG_BBOX_DIRTY, in->x += 1;
  EXPECT_TRUE(Instance_PositionMeeting(self, nullptr, 4.5f, 4, obj));
  EXPECT_FALSE(Instance_PositionMeeting(self, nullptr, 3.5f, 4, obj));
  // The tested entry followed its box.
  EXPECT_FALSE(moved[0]->flags & INSTANCE_FLAG_BBOX_DIRTY);
  auto entriesAt = [](float x, float y) {
    CollisionList at;
    g_CollisionTree->Search({x, y, x, y},
                            [](CInstance* i, void* c) {
                              static_cast<CollisionList*>(c)->push_back(i);
                              return true;
                            },
                            &at);
    return at;
  };
  CollisionList now = entriesAt(19.5f, 8), before = entriesAt(0.5f, 8);
  EXPECT_NE(std::find(now.begin(), now.end(), moved[0]), now.end());
  EXPECT_EQ(std::find(before.begin(), before.end(), moved[0]), before.end());
}

TEST_F(CollisionSearchTest, ShapeSearchesWithAndWithoutTheIndex) {
  int32_t obj = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  CInstance* self = New(obj, 0, 0);
  CInstance* other = New(obj, 40, 0);
  EXPECT_EQ(Collision_Point(self, 5, 5, obj, false, false, nullptr), self);
  EXPECT_EQ(Collision_Point(self, 5, 5, obj, false, true, nullptr), nullptr);
  EXPECT_EQ(Collision_Point(self, 45, 5, self->id, false, true, nullptr), nullptr);
  EXPECT_EQ(Collision_Point(self, 45, 5, other->id, false, true, nullptr), other);
  EXPECT_EQ(Collision_Ellipse(self, 30, 0, 60, 20, -3, false, true, nullptr), other);
  EXPECT_EQ(Collision_Rectangle(self, 10, 0, 50, 10, obj, false, true, nullptr), other);
  EXPECT_EQ(Collision_Rectangle(self, 10, 0, 50, 10, self->id, false, true, nullptr), nullptr);
  EXPECT_EQ(Collision_Line(self, 70, 8, 10, 8, obj, false, true, nullptr), other);
  EXPECT_EQ(Collision_Line(self, 17, 8, 39.5f, 8, obj, false, true, nullptr), nullptr);
  CollisionList both;
  EXPECT_EQ(Collision_Line(self, 0, 8, 70, 8, -3, false, false, &both), nullptr);
  EXPECT_EQ(both.size(), 2u);
  EXPECT_EQ(Instance_Position(45, 5, -3, nullptr), other);
  EXPECT_TRUE(Instance_PositionOccupied(5, 5, obj));
  EXPECT_FALSE(Instance_PositionOccupied(25, 5, obj));
  EXPECT_TRUE(Instance_PositionMeeting(self, other, 45, 5, -2));
  EXPECT_FALSE(Instance_PositionMeeting(self, other, 45, 5, -1));
}

TEST_F(CollisionSearchTest, NearestFurthestAndBoxDistance) {
  int32_t obj = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  CInstance* a = New(obj, 10, 0);
  CInstance* b = New(obj, -10, 0);  // as far as a
  CInstance* c = New(AddObject(OBJECT_FLAG_MAY_USE_TREE, 1), 0, 30);
  EXPECT_EQ(Instance_Nearest(0, 0, obj), a);  // the first of equals
  EXPECT_EQ(Instance_Furthest(0, 0, -3), c);
  EXPECT_EQ(Instance_Furthest(0, 3, obj), a);  // a and b tie again
  EXPECT_EQ(Instance_Nearest(0, 0, a->id), nullptr);
  EXPECT_EQ(Instance_BoxDistance(a, a), 1000000.0f);
  EXPECT_EQ(Instance_BoxDistance(a, b), 4.0f);  // [-10, 6) against [10, 26)
  EXPECT_FLOAT_EQ(Instance_BoxDistance(b, c), std::sqrt(14.0f * 14.0f));
}

TEST_F(CollisionSearchTest, SelfThatIsNoInstanceIsRefused) {
  int32_t obj = AddObject(OBJECT_FLAG_MAY_USE_TREE, 1);
  New(obj, 0, 0);
  KXObjectBase* notInstance = Struct_GetObjectPrototype();
  g_ErrorsSuppressed = true;
  EXPECT_FALSE(Instance_PlaceMeeting(notInstance, obj, 0, 0));
  EXPECT_TRUE(g_ErrorOccurred);
  g_ErrorOccurred = false;
  EXPECT_EQ(Instance_Place(notInstance, 0, 0, obj, nullptr), nullptr);
  EXPECT_TRUE(g_ErrorOccurred);
  g_ErrorOccurred = false;
  EXPECT_TRUE(Instance_PlaceEmpty(notInstance, 0, 0, obj));
  EXPECT_TRUE(Instance_PlaceFree(notInstance, 0, 0));
  EXPECT_TRUE(g_ErrorOccurred);
}

}  // namespace
