// The runtime globals: made in their fixed order by the explicit initialisation, in their
// starting state, refused while objects exist, and made again after being destroyed.
#include "engine/core/runtime_globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/gc_internal.h"
#include "engine/core/hash_map.h"
#include "engine/core/object.h"
#include "engine/core/rollback_settings.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/core/random.h"

namespace {

void ExpectStartingState() {
  // The collector's object table: 128 empty slots.
  EXPECT_EQ(GCObjectSlots_Capacity(), 128);
  EXPECT_EQ(GCObjectSlots_LiveCount(), 0);
  for (int32_t i = 0; i < 128; ++i) EXPECT_EQ(GCObjectSlots_Get(i), nullptr);
  // The five generations: an empty 16-slot set each, empty ranges, never collected.
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    const GCGeneration& G = g_GC.gens[g];
    ASSERT_NE(G.set, nullptr);
    EXPECT_EQ(G.set->capacity, 16);
    EXPECT_EQ(G.set->count, 0);
    EXPECT_EQ(G.rootCount, 0);
    EXPECT_EQ(G.minSlot, 0x7FFFFFFF);
    EXPECT_EQ(G.maxSlot, -1);
    EXPECT_EQ(G.lastFrame, -1);
    EXPECT_EQ(G.ratio, 4096.0f);
  }
  // The name tables: empty.
  EXPECT_EQ(VarName_LocalCount(), 0);
  EXPECT_EQ(VarName_InstanceTableLength(), 0);
  EXPECT_EQ(VarName_Find("anything"), -1);
  // The generator: 16 words of the 16-bit recurrence from 0, index 0.
  uint32_t x = 0;
  for (int i = 0; i < 16; ++i) {
    x = (x * 214013u + 2531011u) >> 16;
    EXPECT_EQ(g_RandomState.words[i], x) << i;
  }
  EXPECT_EQ(g_RandomState.index, 0u);
  EXPECT_EQ(g_RandomState.seed, 0u);
  // Rollback: no host built in, the field widths for 500, 250 and 16,000, the event names.
  for (int32_t h = 0; h < ROLLBACK_HOST_COUNT; ++h)
    EXPECT_STREQ(RollbackSettings_Host(static_cast<RollbackHost>(h)), "") << h;
  EXPECT_EQ(RollbackSettings_BitWidths().players, 9);
  EXPECT_EQ(RollbackSettings_BitWidths().delay, 8);
  EXPECT_EQ(RollbackSettings_BitWidths().history, 14);
  EXPECT_STREQ(RollbackSettings_EventName(0), "DISCONNECTED");
  EXPECT_STREQ(RollbackSettings_EventName(1), "INTERRUPTED");
  EXPECT_STREQ(RollbackSettings_EventName(2), "RESUMED");
  EXPECT_EQ(RollbackSettings_EventName(3), nullptr);
}

TEST(RuntimeGlobals, RowsAreMadeInTheirFixedOrder) {
  int32_t count = 0;
  const RuntimeGlobalRow* rows = RuntimeGlobals_Rows(&count);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) names.push_back(rows[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"collector object table", "collector generations", "variable names",
                                             "random generator", "rollback service endpoints",
                                             "rollback bit widths", "rollback event names"}));
}

TEST(RuntimeGlobals, ExplicitInitialisationGivesTheStartingState) {
  ASSERT_FALSE(RuntimeGlobals_IsInitialised());
  ASSERT_TRUE(RuntimeGlobals_Init());
  EXPECT_TRUE(RuntimeGlobals_IsInitialised());
  ExpectStartingState();

  // Use them: an object takes slot 0 first, a name gets an id, the generator moves on, a
  // host is configured.
  EXPECT_TRUE(RollbackSettings_SetHost(ROLLBACK_HOST_DEVELOPMENT_SERVICE, "dev.example.test"));
  KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  EXPECT_EQ(o->gcSlot, 0);
  EXPECT_GE(VarName_FindOrAdd("anything"), VARIABLE_ID_NAMED_BASE);
  Random_Next();

  // While an object is registered the tables are not made again, nor touched.
  const char* failed = nullptr;
  EXPECT_FALSE(RuntimeGlobals_Init(&failed));
  ASSERT_NE(failed, nullptr);
  EXPECT_STREQ(failed, "collector object table");
  EXPECT_TRUE(RuntimeGlobals_IsInitialised());
  EXPECT_EQ(GCObjectSlots_Get(0), o);
  EXPECT_GE(VarName_Find("anything"), VARIABLE_ID_NAMED_BASE);

  GCObjectSlots_Free(o->gcSlot);
  o->gcSlot = -1;
  delete o;

  // Destroyed and made again: the same starting state.
  RuntimeGlobals_Free();
  EXPECT_EQ(GCObjectSlots_Capacity(), 0);
  ASSERT_TRUE(RuntimeGlobals_Init());
  ExpectStartingState();
  RuntimeGlobals_Free();
  EXPECT_FALSE(RuntimeGlobals_IsInitialised());
}

TEST(RollbackSettings, HostsInUseFollowTheChosenServiceAndOverlongNamesAreRefused) {
  ASSERT_TRUE(RollbackSettings_InitHosts());
  EXPECT_TRUE(RollbackSettings_SetHost(ROLLBACK_HOST_DEVELOPMENT_SERVICE, "dev.example.test"));
  EXPECT_TRUE(RollbackSettings_SetHost(ROLLBACK_HOST_DEVELOPMENT_RELAY, "relay.dev.example.test"));
  EXPECT_TRUE(RollbackSettings_SetHost(ROLLBACK_HOST_TEST_SERVICE, "qa.example.test"));
  EXPECT_STREQ(RollbackSettings_Host(ROLLBACK_HOST_SERVICE), "dev.example.test");
  EXPECT_STREQ(RollbackSettings_Host(ROLLBACK_HOST_RELAY), "relay.dev.example.test");
  RollbackSettings_UseTestService(true);
  EXPECT_STREQ(RollbackSettings_Host(ROLLBACK_HOST_SERVICE), "qa.example.test");
  EXPECT_STREQ(RollbackSettings_Host(ROLLBACK_HOST_RELAY), "") << "the test relay is not set";

  const std::string overlong(ROLLBACK_HOST_MAX + 1, 'h');
  const std::string longest(ROLLBACK_HOST_MAX, 'h');
  EXPECT_FALSE(RollbackSettings_SetHost(ROLLBACK_HOST_TEST_SERVICE, overlong.c_str()));
  EXPECT_STREQ(RollbackSettings_Host(ROLLBACK_HOST_TEST_SERVICE), "qa.example.test");
  EXPECT_TRUE(RollbackSettings_SetHost(ROLLBACK_HOST_TEST_SERVICE, longest.c_str()));
  EXPECT_EQ(RollbackSettings_Host(ROLLBACK_HOST_SERVICE), longest);
  EXPECT_FALSE(RollbackSettings_SetHost(ROLLBACK_HOST_SERVICE, "x")) << "the hosts in use are built";
  EXPECT_FALSE(RollbackSettings_SetHost(ROLLBACK_HOST_DEVELOPMENT_SERVICE, nullptr));
  EXPECT_STREQ(RollbackSettings_Host(static_cast<RollbackHost>(99)), "");
  RollbackSettings_FreeHosts();
  EXPECT_STREQ(RollbackSettings_Host(ROLLBACK_HOST_SERVICE), "");

  const std::pair<uint32_t, int32_t> bits[] = {{0, 1}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {0xFFFFFFFFu, 32}};
  for (const auto& [n, b] : bits) EXPECT_EQ(RollbackSettings_BitsFor(n), b) << n;
}

}  // namespace
