// Instances: defaults and object binding, the motion maths, image state through the sprite
// seam, alarms, activation, the id table and the pending-change arrays.
#include "engine/runner/instances/instance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/runner/instance_fixture.h"

namespace {

using insttest::InstanceTest;

class Instances : public InstanceTest {};

TEST_F(Instances, StartWithTheirDefaults) {
  CInstance* in = New(-1, 12.0f, 34.0f, 100007);
  EXPECT_EQ(in->objectKind, OBJECT_KIND_INSTANCE);
  EXPECT_STREQ(in->className, "[[Instance]]");
  EXPECT_EQ(in->prototype, Instance_GetPrototype());
  EXPECT_STREQ(in->prototype->className, "[[Instance]]");
  EXPECT_GE(in->gcSlot, 0);
  EXPECT_EQ(in->objectIndex, 0) << "-1 is stored as 0";
  EXPECT_EQ(in->objectDef, nullptr);
  EXPECT_EQ(in->flags, INSTANCE_FLAG_DRAWN_BY_SEQUENCE);
  EXPECT_EQ(in->id, 100007);
  EXPECT_EQ(in->x, 12.0f);
  EXPECT_EQ(in->xstart, 12.0f);
  EXPECT_EQ(in->xprevious, 12.0f);
  EXPECT_EQ(in->ystart, 34.0f);
  EXPECT_EQ(in->yprevious, 34.0f);
  EXPECT_EQ(in->gravityDirection, 270.0f);
  EXPECT_EQ(in->spriteIndex, -1);
  EXPECT_EQ(in->blend, 0xFFFFFFu);
  EXPECT_EQ(in->layerId, -1);
  EXPECT_EQ(in->mouseState, 2);
  EXPECT_EQ(in->frameCountSeen, -1.0f);
  EXPECT_EQ(in->deferredDestroyFrame, -1);
  EXPECT_EQ(in->pathTimeline, nullptr);
  EXPECT_TRUE(in->collisionLink.Empty());
  EXPECT_TRUE(in->refreshLink.Empty());
  EXPECT_TRUE(in->iterationLink.Empty());
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(in->GetAlarm(i), -1);
}

TEST_F(Instances, RecordThePassStampOfTheirCreation) {
  g_EventPassStamp = 41;
  CInstance* a = New();
  g_EventPassStamp = 42;
  CInstance* b = New();
  EXPECT_EQ(a->passStamp, 41);
  EXPECT_EQ(b->passStamp, 42);
  g_EventPassStamp = 0;
}

TEST_F(Instances, TakeSolidVisiblePersistentManagedSpriteDepthAndMaskFromTheirObject) {
  sprites[3] = {4, false};
  struct Case {
    uint32_t objectFlags;
    uint32_t expected;  // of visible, solid, persistent and managed
  };
  constexpr uint32_t kWatched =
      INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_SOLID | INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_MANAGED;
  for (const Case& c : {Case{0, 0}, Case{OBJECT_FLAG_SOLID, INSTANCE_FLAG_SOLID},
                        Case{OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT, INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_PERSISTENT},
                        Case{OBJECT_FLAG_MANAGED, INSTANCE_FLAG_MANAGED}}) {
    SCOPED_TRACE(c.objectFlags);
    const int32_t object = AddObject(c.objectFlags, 3, 7, 2);
    CInstance* in = New(object);
    EXPECT_EQ(in->flags & kWatched, c.expected);
    EXPECT_TRUE(in->flags & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_EQ(in->objectDef, Object_FindByIndex(object));
    EXPECT_EQ(in->spriteIndex, 3);
    EXPECT_EQ(in->depth, 7.0f);
    EXPECT_EQ(in->maskIndex, 2);
    EXPECT_EQ(Object_FindByIndex(object)->instances.count, 1);
  }
}

// Solid instances are refreshed in the collision index; others leave it unless something
// still tests them there.
TEST_F(Instances, ObjectBindingKeepsTheCollisionIndexInStep) {
  struct Case {
    uint32_t objectFlags;
    bool holdsAll;
    bool removed;
  };
  for (const Case& c : {Case{0, false, true}, Case{0, true, false}, Case{OBJECT_FLAG_SOLID, false, false},
                        Case{OBJECT_FLAG_COLLISION_EVENT, false, false}, Case{OBJECT_FLAG_IN_TREE, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.objectFlags << (c.holdsAll ? " with the index holding all" : ""));
    treeHoldsAll = c.holdsAll;
    const int32_t object = AddObject(c.objectFlags);
    CInstance* in = New();
    const int32_t removals = treeRemovals, refreshes = queued;
    in->SetObjectIndex(object, false);
    EXPECT_EQ(treeRemovals - removals, c.removed ? 1 : 0);
    EXPECT_GE(queued - refreshes, 1);
    EXPECT_EQ(Object_FindByIndex(object)->instances.count, 0) << "not asked to join the lists";
  }
}

TEST_F(Instances, PendingObjectChangeMovesTheInstanceBetweenLists) {
  const int32_t a = AddObject(0), b = AddObject(0);
  CInstance* in = New(a);
  in->previousObject = Object_FindByIndex(a);
  in->SetObjectIndex(b, false);
  Object_AddInstance(Object_FindByIndex(a), in);  // still listed under the old object
  in->ApplyObjectChange();
  EXPECT_EQ(in->previousObject, nullptr);
  EXPECT_EQ(Object_FindByIndex(a)->instances.count, 0);
  EXPECT_EQ(Object_FindByIndex(b)->instances.count, 1);
  InstancePending_Add(INSTANCE_PENDING_OBJECT_CHANGES, in);
  in->Unlink();
  EXPECT_EQ(in->objectDef, nullptr);
  EXPECT_EQ(Object_FindByIndex(b)->instances.count, 0);
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_OBJECT_CHANGES), 0);
}

TEST_F(Instances, ChangingObjectLeavesTheOldObjectsLists) {
  const int32_t a = AddObject(OBJECT_FLAG_VISIBLE), b = AddObject(0);
  CInstance* in = New(a);
  in->SetObjectIndex(b, true);
  EXPECT_EQ(Object_FindByIndex(a)->instances.count, 0);
  EXPECT_EQ(Object_FindByIndex(b)->instances.count, 1);
  EXPECT_FALSE(in->flags & INSTANCE_FLAG_VISIBLE);
  in->SetObjectIndex(999, true);
  EXPECT_EQ(in->objectDef, nullptr);
  EXPECT_EQ(in->objectIndex, 999);
  EXPECT_EQ(Object_FindByIndex(b)->instances.count, 0);
}

// hspeed and vspeed give direction and speed.
TEST_F(Instances, DirectionAndSpeedFollowHSpeedAndVSpeed) {
  struct Case {
    float h, v, direction, speed;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{0, 3, 270, 3}, Case{0, -3, 90, 3}, Case{3, 0, 0, 3},
                        Case{-3, 0, 180, 3}, Case{3, -3, 45, 4.2426405f}, Case{3, 4, 306.8699f, 5},
                        Case{-1, -1, 135, 1.4142135f}}) {
    SCOPED_TRACE(testing::Message() << c.h << ", " << c.v);
    CInstance* in = New();
    in->direction = 123.0f;  // recomputed, not kept
    in->hspeed = c.h;
    in->vspeed = c.v;
    Instance_UpdateSpeedDirection(in);
    EXPECT_NEAR(in->direction, c.direction, 0.0005f);
    EXPECT_FLOAT_EQ(in->speed, c.speed);
    EXPECT_TRUE(in->flags & INSTANCE_FLAG_BBOX_DIRTY);
  }
}

// Direction and speed give hspeed and vspeed, exact where the motion is exact.
TEST_F(Instances, HSpeedAndVSpeedFollowDirectionAndSpeed) {
  struct Case {
    float direction, speed, h, v, stored;
  };
  for (const Case& c : {Case{90, 2, 0, -2, 90}, Case{0, 2, 2, 0, 0}, Case{180, 2, -2, 0, 180},
                        Case{270, 1, 0, 1, 270}, Case{-90, 1, 0, 1, 270}, Case{360, 5, 5, 0, 0},
                        Case{45, 1.4142135f, 1, -1, 45}, Case{725, 0, 0, 0, 5}}) {
    SCOPED_TRACE(testing::Message() << c.direction << ", " << c.speed);
    CInstance* in = New();
    in->SetSpeed(c.speed);
    in->SetDirection(c.direction);
    EXPECT_EQ(in->direction, c.stored);
    EXPECT_EQ(in->hspeed, c.h) << "snapped, not merely close";
    EXPECT_EQ(in->vspeed, c.v);
    EXPECT_FALSE(std::signbit(in->hspeed) && in->hspeed == 0.0f) << "no negative zero";
  }
}

TEST_F(Instances, FrictionSlowsAndStopsButNeverReverses) {
  struct Case {
    float speed, friction, after;
  };
  for (const Case& c : {Case{2, 3, 0}, Case{0, 1, 0}, Case{5, 1, 4}, Case{-2, 3, 0}, Case{-5, 1, -4},
                        Case{2, -1, 3}, Case{1, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.speed << " with friction " << c.friction);
    CInstance* in = New();
    in->SetDirection(0);
    in->SetSpeed(c.speed);
    in->friction = c.friction;
    in->ApplyFrictionAndGravity();
    EXPECT_EQ(in->speed, c.after);
    EXPECT_EQ(in->hspeed, c.after);
    EXPECT_EQ(in->vspeed, 0.0f);
  }
}

TEST_F(Instances, GravityAddsToTheMotion) {
  CInstance* in = New();
  in->gravity = 0.5f;
  in->ApplyFrictionAndGravity();
  in->ApplyFrictionAndGravity();
  EXPECT_NEAR(in->hspeed, 0.0f, 1e-6f) << "only direction and speed are snapped";
  EXPECT_EQ(in->vspeed, 1.0f);
  EXPECT_EQ(in->direction, 270.0f);
  EXPECT_EQ(in->speed, 1.0f);
  in->gravityDirection = 0.0f;
  in->ApplyFrictionAndGravity();
  EXPECT_FLOAT_EQ(in->hspeed, 0.5f);
  EXPECT_NEAR(in->direction, 296.565f, 0.001f);
}

TEST_F(Instances, MotionAddAddsAVector) {
  CInstance* in = New();
  in->AddMotion(0, 3);
  in->AddMotion(90, 4);
  EXPECT_FLOAT_EQ(in->hspeed, 3.0f);
  EXPECT_FLOAT_EQ(in->vspeed, -4.0f);
  EXPECT_EQ(in->speed, 5.0f);
}

TEST_F(Instances, UnchangedSettersChangeNothing) {
  CInstance* in = New();
  in->SetHSpeed(2.0f);
  in->direction = 77.0f;  // out of step on purpose: an unchanged hspeed must not recompute
  const int32_t before = queued;
  in->flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  in->SetHSpeed(2.0f);
  in->SetSpeed(in->speed);
  in->SetPosition(in->x, in->y);
  in->SetImageXScale(1.0f);
  in->SetImageAngle(0.0f);
  EXPECT_EQ(in->direction, 77.0f);
  EXPECT_EQ(queued, before);
  EXPECT_FALSE(in->flags & INSTANCE_FLAG_BBOX_DIRTY);
  in->SetPosition(1.0f, 0.0f);
  EXPECT_EQ(queued, before + 1);
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_BBOX_DIRTY);
}

TEST_F(Instances, SimpleDrawFlagTracksScaleAngleBlendAndAlpha) {
  CInstance* in = New();
  in->UpdateSimpleDrawFlag();
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_SIMPLE_DRAW);
  in->SetImageXScale(2.0f);
  EXPECT_FALSE(in->flags & INSTANCE_FLAG_SIMPLE_DRAW);
  in->SetImageXScale(1.0f);
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_SIMPLE_DRAW);
  in->alpha = 0.5f;
  in->SetImageAngle(10.0f);
  in->SetImageAngle(0.0f);
  EXPECT_FALSE(in->flags & INSTANCE_FLAG_SIMPLE_DRAW);
}

TEST_F(Instances, AlarmsOutsideTwelveReadMinusOneAndIgnoreWrites) {
  CInstance* in = New();
  in->SetAlarm(11, 30);
  in->SetAlarm(12, 5);
  in->SetAlarm(-1, 5);
  EXPECT_EQ(in->GetAlarm(11), 30);
  EXPECT_EQ(in->GetAlarm(12), -1);
  EXPECT_EQ(in->GetAlarm(-1), -1);
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(in->GetAlarm(i), -1);
}

TEST_F(Instances, SpriteChangeResetsAnIndexPastItsFrames) {
  sprites[1] = {8, false};
  sprites[2] = {3, false};
  CInstance* in = New();
  in->SetSpriteIndex(1);
  in->imageIndex = 5.5f;
  EXPECT_EQ(in->GetImageNumber(), 8.0f);
  in->SetSpriteIndex(2);
  EXPECT_EQ(in->imageIndex, 0.0f) << "5 frames past a 3-frame sprite";
  in->imageIndex = 2.5f;
  in->SetSpriteIndex(1);
  EXPECT_EQ(in->imageIndex, 2.5f);
  in->SetSpriteIndex(99);
  EXPECT_EQ(in->imageIndex, 0.0f) << "a missing sprite has no frames";
  EXPECT_EQ(in->GetImageNumber(), 0.0f);
}

TEST_F(Instances, SpriteAnimatedByASequenceRestartsItsPlayhead) {
  sprites[1] = {8, false};
  sprites[2] = {2, false};
  sequenceStarts[2] = 3.5f;
  CInstance* in = New();
  in->SetSpriteIndex(1);
  in->imageIndex = 1.0f;
  in->sequencePosition = 9.0f;
  in->SetSpriteIndex(2);
  EXPECT_EQ(in->sequencePosition, 9.0f) << "frame 1 still fits";
  in->SetSpriteIndex(1);
  in->imageIndex = 6.0f;
  in->SetSpriteIndex(2);
  EXPECT_EQ(in->sequencePosition, 3.5f);
  EXPECT_EQ(in->imageIndex, 0.0f);
}

TEST_F(Instances, SkeletalSpritesMakeTheirStateOnDemandAndAlwaysDirtyTheBox) {
  sprites[4] = {10, true};
  CInstance* in = New();
  in->spriteIndex = 4;  // set behind the setter's back: the state comes on first ask
  EXPECT_EQ(in->skeleton, nullptr);
  EXPECT_NE(in->GetSkeletonState(), nullptr);
  EXPECT_EQ(skeletonsMade, 1);
  EXPECT_NE(in->GetSkeletonState(), nullptr);
  EXPECT_EQ(skeletonsMade, 1);
  in->flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  const int32_t before = queued;
  in->SetPosition(in->x, in->y);
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_BBOX_DIRTY) << "skeletal sprites move without moving";
  EXPECT_EQ(queued, before + 1);
}

TEST_F(Instances, SkeletalImageIndexFollowsAnAnimationThatGrows) {
  sprites[4] = {10, true};
  CInstance* in = New();
  in->SetSpriteIndex(4);
  EXPECT_EQ(skeletonsMade, 1);
  ASSERT_NE(in->skeleton, nullptr);
  in->imageIndex = 5.0f;
  EXPECT_EQ(in->GetImageIndex(), 5.0f);
  sprites[4].frames = 20;
  EXPECT_EQ(in->GetImageIndex(), 10.0f);
  EXPECT_EQ(lastSkeletonFactor, 2.0f);
  EXPECT_EQ(in->GetImageIndex(), 10.0f);
}

TEST_F(Instances, DeactivationQueuesOnceAndDirtiesTheCachedLists) {
  CInstance* in = New();
  g_ActiveListDirty = g_DeactiveListDirty = false;
  in->Deactivate();
  in->Deactivate();
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_DEACTIVATED);
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_ACTIVATIONS), 1);
  EXPECT_TRUE(g_ActiveListDirty && g_DeactiveListDirty);

  InstancePending_Clear(INSTANCE_PENDING_ACTIVATIONS);
  in->flags |= INSTANCE_FLAG_ON_INACTIVE_LIST;
  g_ActiveListDirty = g_DeactiveListDirty = false;
  const int32_t before = queued;
  in->Activate();
  EXPECT_FALSE(in->flags & INSTANCE_FLAG_DEACTIVATED);
  EXPECT_EQ(InstancePending_At(INSTANCE_PENDING_ACTIVATIONS, 0), in);
  EXPECT_EQ(queued, before + 1);
  EXPECT_TRUE(g_ActiveListDirty);

  g_ActiveListDirty = false;
  in->SetDeactivated(false);  // already clear: nothing changes
  EXPECT_FALSE(g_ActiveListDirty);
  in->SetDeactivated(true);
  EXPECT_TRUE(g_ActiveListDirty);
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_ACTIVATIONS), 1) << "SetDeactivated leaves the array alone";
}

TEST_F(Instances, PendingArraysHoldEachInstanceOnceUntilRemoved) {
  std::vector<CInstance*> all;
  for (int32_t i = 0; i < 40; ++i) all.push_back(New(-1, 0, 0, 100001 + i));
  for (CInstance* in : all)
    for (int32_t w = 0; w < 3; ++w) {
      InstancePending_Add(static_cast<InstancePendingArray>(w), in);
      InstancePending_Add(static_cast<InstancePendingArray>(w), in);
    }
  for (int32_t w = 0; w < 3; ++w) EXPECT_EQ(InstancePending_Count(static_cast<InstancePendingArray>(w)), 40);
  Instance_RemoveFromGlobalLists(all[7]);
  for (int32_t w = 0; w < 3; ++w) {
    const auto which = static_cast<InstancePendingArray>(w);
    EXPECT_EQ(InstancePending_Count(which), 39);
    EXPECT_EQ(InstancePending_At(which, 7), all[8]) << "order kept";
  }
  EXPECT_EQ(InstancePending_At(INSTANCE_PENDING_DEPTH_CHANGES, 39), nullptr);
}

TEST_F(Instances, IdTableFindsByIdAcrossSharedBuckets) {
  CInstance* a = New(-1, 0, 0, 100000);
  CInstance* b = New(-1, 0, 0, 100512);  // same bucket as a
  CInstance* c = New(-1, 0, 0, 100001);
  for (CInstance* in : {a, b, c}) InstanceIdTable_Add(in);
  EXPECT_EQ(InstanceIdTable_Find(100000), a);
  EXPECT_EQ(InstanceIdTable_Find(100512), b);
  EXPECT_EQ(InstanceIdTable_Find(100001), c);
  EXPECT_EQ(InstanceIdTable_Find(101024), nullptr);
  EXPECT_EQ(InstanceIdTable_Find(-100000), nullptr);
  InstanceIdTable_Remove(a);
  EXPECT_EQ(InstanceIdTable_Find(100000), nullptr);
  EXPECT_EQ(InstanceIdTable_Find(100512), b);
  c->id = 100002;
  InstanceIdTable_Add(c);  // listed once, under its new id
  EXPECT_EQ(InstanceIdTable_Find(100001), nullptr);
  EXPECT_EQ(InstanceIdTable_Find(100002), c);
  c->id = 100003;
  InstanceIdTable_Remove(c);  // found through its node whatever its id has become
  EXPECT_EQ(InstanceIdTable_Find(100002), nullptr);
  c->id = 100001;
  InstanceIdTable_Add(c);
  EXPECT_EQ(Instance_SeamFindById(100001), c);
  EXPECT_EQ(Instance_SeamObjectIndex(c), -1);
  EXPECT_EQ(Instance_SeamFlags(c), c->flags);
}

TEST_F(Instances, NewIdsFollowTheLastOne) {
  g_LastInstanceId = 100050;
  EXPECT_EQ(Instance_NextId(), 100051);
  EXPECT_EQ(Instance_NextId(), 100052);
  EXPECT_EQ(g_LastInstanceId, 100052);
}

TEST_F(Instances, PathAndTimelineSettersMakeTheRecordAndClampPositions) {
  CInstance* in = New();
  in->SetTimelineSpeed(3.0f);
  ASSERT_NE(in->pathTimeline, nullptr);
  EXPECT_EQ(in->pathTimeline->pathIndex, -1);
  EXPECT_EQ(in->pathTimeline->timelineIndex, -1);
  EXPECT_EQ(in->pathTimeline->timelineSpeed, 3.0f);
  in->SetPathPosition(1.5f);
  in->SetPathPositionPrevious(-2.0f);
  in->SetTimelinePosition(-2.0f);
  EXPECT_EQ(in->pathTimeline->pathPosition, 1.0f);
  EXPECT_EQ(in->pathTimeline->pathPositionPrevious, 0.0f);
  EXPECT_EQ(in->pathTimeline->timelinePosition, -2.0f) << "stored unchanged";
}

TEST_F(Instances, FreeingLeavesNoTraceInTheTablesAndLists) {
  const int32_t object = AddObject(0);
  CInstance* in = New(object, 0, 0, 100003);
  InstanceIdTable_Add(in);
  InstancePending_Add(INSTANCE_PENDING_OBJECT_CHANGES, in);
  const int32_t removals = treeRemovals;
  GC_FreeObject(in, false);
  EXPECT_EQ(InstanceIdTable_Find(100003), nullptr);
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_OBJECT_CHANGES), 0);
  EXPECT_EQ(Object_FindByIndex(object)->instances.count, 0);
  EXPECT_GE(treeRemovals, removals + 2);
}

}  // namespace
