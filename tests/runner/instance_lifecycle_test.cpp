// Instance life cycle in the current room: event order of creation, destruction and object
// change, counts while changes are pending, activation, and the seams over the real room.
#include "engine/runner/instances/instance_lifecycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/variables.h"
#include "engine/core/with_iter.h"
#include "tests/runner/room_fixture.h"

namespace {

using namespace roomtest;
using Codes = std::vector<int32_t>;

class Lifecycle : public RoomTest {};

TEST_F(Lifecycle, CreationRunsPreCreateThenCreateWithTheInstanceAlreadyListed) {
  int32_t countedInCreate = -1;
  eventlog::g_Hook = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == kCreateA) countedInCreate = Instance_Number(kA);
  };
  CInstance* in = Make(kA, 5.0f, 6.0f);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(eventlog::Codes(), (Codes{kPreCreateA, kCreateA}));
  EXPECT_EQ(eventlog::g_Calls[1].self, in);
  EXPECT_EQ(eventlog::g_Calls[1].other, in);
  EXPECT_EQ(countedInCreate, 1);
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_CREATED);
  EXPECT_EQ(in->id, 100001);
  EXPECT_EQ(List(room->active), std::vector<CInstance*>{in});
  EXPECT_EQ(InstanceIdTable_Find(100001), in);
  // A child of A is counted under A.
  Make(kChildOfA);
  EXPECT_EQ(Instance_Number(kA), 2);
  EXPECT_EQ(Instance_Number(kChildOfA), 1);
  EXPECT_EQ(Instance_Number(TARGET_ALL), 2);
}

TEST_F(Lifecycle, CreatingAMissingObjectRaisesAndMakesNothing) {
  try {
    Make(99);
    FAIL() << "no error raised";
  } catch (const KXTSLException& e) {
    EXPECT_STREQ(e.Message(), "Creating instance for non-existing object: 99");
  }
  EXPECT_EQ(room->active.count, 0);
  Room_SetCurrent(nullptr);
  EXPECT_EQ(Make(kA), nullptr) << "no room, no instance";
  EXPECT_EQ(Instance_Number(TARGET_ALL), 0);
  Room_SetCurrent(room);
}

TEST_F(Lifecycle, ACreationStructIsAppliedBetweenPreCreateAndCreateAndRebindsItsMethods) {
  constexpr int32_t kWhole = static_cast<int32_t>(0x80000000u);
  constexpr int32_t kValueVar = 100004, kMethodVar = 100005;
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, 7.0);
  ASSERT_TRUE(Variable_SetSelf(s, kValueVar, kWhole, &v));
  auto* method = new CScriptRef();
  RValue sv;
  sv.flags = 0;
  sv.kind = RVK_STRUCT;
  sv.pObj = s;
  GC_PushWriteOwner(method);
  RValueAssign(&method->boundSelf, &sv);
  GC_PopWriteOwner();
  RValue mv;
  mv.flags = 0;
  mv.kind = RVK_STRUCT;
  mv.pObj = method;
  ASSERT_TRUE(Variable_SetSelf(s, kMethodVar, kWhole, &mv));

  std::vector<bool> held;  // whether the value was there in Pre-Create and in Create
  eventlog::g_Hook = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != kPreCreateA && code != kCreateA) return;
    const RValue* slot = self->GetVariable(kValueVar);
    held.push_back(slot && RValueKindOf(slot) == RVK_NUMBER && slot->val == 7.0);
  };
  CInstance* in = Instance_CreateDepth(kA, 0.0f, 0.0f, 0.0f, nullptr, s);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(held, (std::vector<bool>{false, true}));
  const RValue* copied = in->GetVariable(kMethodVar);
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(RValueKindOf(copied), static_cast<uint32_t>(RVK_STRUCT));
  auto* rebound = static_cast<CScriptRef*>(copied->pObj);
  EXPECT_NE(rebound, method) << "the instance holds a copy";
  EXPECT_EQ(rebound->objectKind, OBJECT_KIND_METHOD);
  EXPECT_EQ(rebound->boundSelf.pObj, in);
  EXPECT_EQ(method->boundSelf.pObj, in) << "the struct's own method is bound to the instance too";
}

TEST_F(Lifecycle, DestroyRunsDestroyThenCleanUpOnceEvenFromInsideItself) {
  CInstance* in = Make(kA);
  eventlog::g_Calls.clear();
  eventlog::g_Hook = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == kDestroyA || code == kCleanUpA) Instance_Destroy(self, self, TARGET_SELF, true, false);
  };
  Instance_Destroy(in, in, TARGET_SELF, true, false);
  EXPECT_EQ(eventlog::Codes(), (Codes{kDestroyA, kCleanUpA}));
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_DESTROYED);
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_EVENTS_DONE);
  EXPECT_EQ(g_DestroyedInstanceCount, 1);
  EXPECT_EQ(Instance_Number(kA), 0);
  EXPECT_EQ(Instance_Exists(nullptr, nullptr, in->id), 0);
  // Still listed until the room removes it.
  EXPECT_EQ(room->active.count, 1);
  room->RemoveDestroyedInstances();
  EXPECT_EQ(room->active.count, 0);
  EXPECT_EQ(InstanceIdTable_Find(in->id), nullptr);
  EXPECT_TRUE(Listed(kA).empty());
  EXPECT_EQ(g_DestroyedInstanceCount, 0);
}

TEST_F(Lifecycle, DestroyWithoutTheEventRunsOnlyCleanUpAndASecondDestroySkipsIt) {
  CInstance* in = Make(kA);
  eventlog::g_Calls.clear();
  Instance_Destroy(in, in, kA, false, false);
  Instance_Destroy(in, in, kA, false, false);
  Instance_Destroy(in, in, TARGET_SELF, true, false);
  EXPECT_EQ(eventlog::Codes(), (Codes{kCleanUpA}));
  EXPECT_EQ(g_DestroyedInstanceCount, 1);
}

TEST_F(Lifecycle, ChangeWithEventsRunsTheOldEndsAndTheNewBeginnings) {
  CInstance* in = Make(kA);
  eventlog::g_Calls.clear();
  Instance_Change(in, kB, true);
  EXPECT_EQ(eventlog::Codes(), (Codes{kDestroyA, kCleanUpA, kPreCreateB, kCreateB}));
  // Counted under its new object at once, listed under it only after the pending pass.
  EXPECT_EQ(Instance_Number(kB), 1);
  EXPECT_EQ(Instance_Number(kA), 0);
  EXPECT_EQ(Listed(kA), std::vector<KXObjectBase*>{in});
  EXPECT_TRUE(in->flags & INSTANCE_FLAG_CHANGE_PENDING);
  Instance_ApplyPendingChanges();
  EXPECT_TRUE(Listed(kA).empty());
  EXPECT_EQ(Listed(kB), std::vector<KXObjectBase*>{in});
  EXPECT_FALSE(in->flags & INSTANCE_FLAG_CHANGE_PENDING);
  EXPECT_EQ(Instance_Number(kB), 1);

  // Into the same object: nothing; without events: no events at all.
  eventlog::g_Calls.clear();
  Instance_Change(in, kB, true);
  Instance_Change(in, kPlain, false);
  EXPECT_TRUE(eventlog::g_Calls.empty());
}

TEST_F(Lifecycle, ChangeAfterDestroyEventsSkipsThemAndTwoChangesListUnderTheLast) {
  CInstance* in = Make(kA);
  in->flags |= INSTANCE_FLAG_EVENTS_DONE;
  eventlog::g_Calls.clear();
  Instance_Change(in, kB, true);
  EXPECT_EQ(eventlog::Codes(), (Codes{kPreCreateB, kCreateB}));
  Instance_Change(in, kPlain, false);
  EXPECT_EQ(in->previousObject, Object_FindByIndex(kA)) << "the first old object is kept";
  EXPECT_EQ(Instance_Number(kPlain), 1);
  EXPECT_EQ(Instance_Number(kB), 0);
  Instance_ApplyPendingChanges();
  EXPECT_TRUE(Listed(kA).empty());
  EXPECT_TRUE(Listed(kB).empty());
  EXPECT_EQ(Listed(kPlain), std::vector<KXObjectBase*>{in});
}

TEST_F(Lifecycle, ChangingIntoAMissingObjectRaisesAndChangesNothing) {
  CInstance* in = Make(kA);
  EXPECT_THROW(Instance_Change(in, 77, true), KXTSLException);
  EXPECT_EQ(in->objectIndex, kA);
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_OBJECT_CHANGES), 0);
}

TEST_F(Lifecycle, DeactivatedInstancesVanishFromCountsAtOnceAndMoveListsAtThePendingPass) {
  CInstance* me = Make(kA);
  CInstance* a = Make(kA);
  CInstance* b = Make(kB);
  Instance_DeactivateAll(me, true);
  EXPECT_FALSE(me->flags & INSTANCE_FLAG_DEACTIVATED);
  EXPECT_EQ(Instance_Number(kA), 1);
  EXPECT_EQ(Instance_Number(kB), 0);
  EXPECT_EQ(Instance_Exists(nullptr, nullptr, b->id), 0);
  EXPECT_EQ(room->active.count, 3) << "lists move at the pending pass";
  Instance_ApplyPendingChanges();
  EXPECT_EQ(List(room->active), std::vector<CInstance*>{me});
  EXPECT_EQ(List(room->inactive), (std::vector<CInstance*>{a, b}));
  EXPECT_TRUE(b->flags & INSTANCE_FLAG_ON_INACTIVE_LIST);
  EXPECT_TRUE(Listed(kB).empty());

  // Activated and counted in the same step; back at the tail after the pass.
  Instance_ActivateObject(me, me, kB);
  EXPECT_EQ(Instance_Number(kB), 1);
  EXPECT_EQ(Instance_Number(kA), 1);
  Instance_ApplyPendingChanges();
  EXPECT_EQ(List(room->active), (std::vector<CInstance*>{me, b}));
  EXPECT_EQ(Listed(kB), std::vector<KXObjectBase*>{b});
  EXPECT_FALSE(b->flags & INSTANCE_FLAG_ON_INACTIVE_LIST);

  Instance_ActivateAll();
  EXPECT_EQ(Instance_Number(TARGET_ALL), 2) << "a is still on the inactive list until the pass";
  EXPECT_EQ(Instance_Number(kA), 2);
  Instance_ApplyPendingChanges();
  EXPECT_EQ(room->inactive.count, 0);
  EXPECT_EQ(Instance_Number(TARGET_ALL), 3);
}

TEST_F(Lifecycle, RegionDeactivationCountsTouchingEdgesAsInside) {
  struct Case {
    float x;
    bool inside;
    bool deactivated;
  };
  // Boxes are 16 wide around the position: x = 108 touches the region's right edge at 100.
  for (const Case& c : {Case{108.0f, true, true}, Case{109.0f, true, false}, Case{108.0f, false, false},
                        Case{150.0f, false, true}, Case{50.0f, false, false}}) {
    CInstance* in = Make(kPlain, c.x, 50.0f);
    Instance_DeactivateRegion(nullptr, 0.0f, 0.0f, 100.0f, 100.0f, c.inside, false);
    EXPECT_EQ((in->flags & INSTANCE_FLAG_DEACTIVATED) != 0, c.deactivated) << c.x << " " << c.inside;
    in->SetDeactivated(false);
    Instance_Destroy(in, in, TARGET_SELF, false, false);
    room->RemoveDestroyedInstances();
    Instance_ApplyPendingChanges();
  }
  // A region that deactivates nothing leaves deactivate-all its whole job.
  CInstance* a = Make(kPlain, 500.0f, 500.0f);
  Instance_DeactivateRegion(nullptr, 0.0f, 0.0f, 10.0f, 10.0f, true, false);
  Instance_DeactivateAll(nullptr, false);
  EXPECT_TRUE(a->flags & INSTANCE_FLAG_DEACTIVATED);
}

TEST_F(Lifecycle, PositionDestroyAndChangeReachOnlyInstancesHoldingThePoint) {
  CInstance* near = Make(kA, 10.0f, 10.0f);
  CInstance* far = Make(kA, 100.0f, 100.0f);
  CInstance* plain = Make(kPlain, 12.0f, 12.0f);
  eventlog::g_Calls.clear();
  Instance_ChangeAtPosition(15.0f, 15.0f, kB, true);
  EXPECT_EQ(near->objectIndex, kB);
  EXPECT_EQ(plain->objectIndex, kB);
  EXPECT_EQ(far->objectIndex, kA);
  EXPECT_EQ(eventlog::Codes(), (Codes{kDestroyA, kCleanUpA, kPreCreateB, kCreateB, kPreCreateB, kCreateB}));
  eventlog::g_Calls.clear();
  Instance_DestroyAtPosition(3.0f, 3.0f);  // inside near's box only
  EXPECT_TRUE(near->flags & INSTANCE_FLAG_DESTROYED);
  EXPECT_FALSE(plain->flags & INSTANCE_FLAG_DESTROYED);
  EXPECT_EQ(eventlog::Codes(), (Codes{kDestroyB, kCleanUpB}));
  Instance_DestroyAtPosition(3.0f, 3.0f);
  EXPECT_EQ(eventlog::g_Calls.size(), 2u) << "a destroyed instance holds no point";
}

TEST_F(Lifecycle, CopiesTakeANewIdAndKeepTheFlags) {
  CInstance* in = Make(kA, 3.0f, 4.0f);
  in->SetAlarm(2, 9);
  eventlog::g_Calls.clear();
  CInstance* quiet = Instance_Copy(in, false);
  ASSERT_NE(quiet, nullptr);
  EXPECT_TRUE(eventlog::g_Calls.empty());
  EXPECT_NE(quiet->id, in->id);
  EXPECT_EQ(InstanceIdTable_Find(quiet->id), quiet);
  EXPECT_EQ(quiet->GetAlarm(2), 9);
  EXPECT_EQ(quiet->flags, in->flags);
  CInstance* loud = Instance_Copy(in, true);
  EXPECT_EQ(eventlog::Codes(), (Codes{kPreCreateA, kCreateA}));
  EXPECT_EQ(Instance_Number(kA), 3);
  EXPECT_EQ(List(room->active).back(), loud);
}

TEST_F(Lifecycle, FindCountsOnlyLiveInstances) {
  CInstance* a = Make(kA);
  CInstance* b = Make(kChildOfA);
  CInstance* c = Make(kA);
  b->Deactivate();
  EXPECT_EQ(Instance_Find(nullptr, nullptr, kA, 0), a);
  EXPECT_EQ(Instance_Find(nullptr, nullptr, kA, 1), c);
  EXPECT_EQ(Instance_Find(nullptr, nullptr, kA, 2), nullptr);
}

// The seams over the real room: `with` over an object and reads by object index reach the
// instances, including those changed into the object this step.
TEST_F(Lifecycle, WithAndReadsByObjectIndexSeeTheRoomsInstances) {
  CInstance* a = Make(kA);
  CInstance* child = Make(kChildOfA);
  CInstance* b = Make(kB);
  CInstance* gone = Make(kA);
  Instance_Destroy(gone, gone, TARGET_SELF, false, false);
  Instance_Change(b, kA, false);  // pending: listed under B, counted under A

  RValue target;
  target.flags = 0;
  RValueFromReal(&target, kA);
  WithIterator it;
  KXObjectBase* self = nullptr;
  KXObjectBase* other = nullptr;
  std::vector<KXObjectBase*> visited;
  const int32_t n = VM_WithBegin(&it, &self, &other, &target);
  if (n > 0) {
    do visited.push_back(self);
    while (VM_WithNext(&it, &self, &other));
  }
  VM_WithEnd(&it, &self, &other);
  EXPECT_EQ(n, 3);
  std::sort(visited.begin(), visited.end());
  std::vector<KXObjectBase*> expected{a, child, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(visited, expected);

  // A variable written on one instance reads back through its object's index.
  constexpr int32_t kVar = 100003;
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, 42.0);
  ASSERT_TRUE(Variable_SetSelf(a, kVar, static_cast<int32_t>(0x80000000u), &v));
  RValue out;
  out.flags = 0;
  RValueInitUnset(&out);
  ASSERT_TRUE(Variable_ReadById(kA, kVar, static_cast<int32_t>(0x80000000u), &out));
  EXPECT_EQ(RValueKindOf(&out), static_cast<uint32_t>(RVK_NUMBER));
  EXPECT_EQ(out.val, 42.0);
  RValueDestroy(&out);
  // By id, and all instances.
  EXPECT_EQ(Instance_FindById(child->id), child);
  EXPECT_EQ(Instance_Exists(nullptr, nullptr, TARGET_ALL), 3);
}

}  // namespace
