// Instances under the collector: what an instance keeps alive, and the clean-up of one that
// nothing holds.
#include <gtest/gtest.h>

#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "tests/core/gc_world.h"

namespace {

class InstancesCollected : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    Object_InitTable();
    object = Object_CreateInternal();
  }
  void TearDown() override {
    World::TearDown();  // frees the instances while their object still exists
    InstanceIdTable_Clear();
    for (int32_t w = 0; w < 3; ++w) InstancePending_Clear(static_cast<InstancePendingArray>(w));
    Object_FreeAll();
  }
  int32_t object = -1;
};

TEST_F(InstancesCollected, HeldInstancesKeepTheirSequenceInstanceAndLooseOnesLeaveEveryList) {
  auto* kept = new CInstance(0, 0, 100001, object, true);
  auto* loose = new CInstance(0, 0, 100002, object, true);
  kept->AddInt("tag", 1, 0);
  loose->AddInt("tag", 2, 0);
  KXObjectBase* sequence = Make(3);  // reached only through the held instance
  kept->sequenceInstance = sequence;
  GC_WriteBarrier(kept, sequence);
  Link(global, "keep", kept);
  InstanceIdTable_Add(kept);
  InstanceIdTable_Add(loose);
  InstancePending_Add(INSTANCE_PENDING_DEPTH_CHANGES, loose);
  ASSERT_EQ(Object_FindByIndex(object)->instances.count, 2);

  GC_Collect(GC_GENERATION_COUNT - 1);
  EXPECT_EQ(gctest::LiveTags(), (std::set<int32_t>{1, 3}));
  EXPECT_EQ(InstanceIdTable_Find(100001), kept);
  EXPECT_EQ(InstanceIdTable_Find(100002), nullptr);
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_DEPTH_CHANGES), 0);
  EXPECT_EQ(Object_FindByIndex(object)->instances.count, 1);
  EXPECT_EQ(Object_FindByIndex(object)->instances.first->instance, kept);
}

}  // namespace
