// Container tables: slot reuse per kind, table growth, ds_exists, the precision, live counts
// and the release of everything at shutdown.
#include "engine/lib/ds_table.h"

#include <gtest/gtest.h>

#include "engine/lib/ds_list.h"
#include "tests/lib/ds_call.h"

namespace {

using namespace dstest;

struct KindRow {
  const char* create;
  const char* destroy;
  int32_t kind;
};

const KindRow kKinds[] = {
    {"ds_list_create", "ds_list_destroy", DS_KIND_LIST},
    {"ds_stack_create", "ds_stack_destroy", DS_KIND_STACK},
    {"ds_queue_create", "ds_queue_destroy", DS_KIND_QUEUE},
    {"ds_priority_create", "ds_priority_destroy", DS_KIND_PRIORITY},
};

class DsTableKinds : public DsFixture, public ::testing::WithParamInterface<KindRow> {};

TEST_P(DsTableKinds, DestroyedSlotsAreHandedOutAgainLowestFirst) {
  const KindRow& k = GetParam();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Real(k.create, {}), i);
  RValue r = Call(k.destroy, {Num(5)});
  RValueDestroy(&r);
  r = Call(k.destroy, {Num(0)});
  RValueDestroy(&r);
  EXPECT_EQ(Real("ds_exists", {Num(5), Num(k.kind)}), 0.0);
  EXPECT_EQ(Real(k.create, {}), 0.0) << "the lowest empty slot comes first, even below higher live ones";
  EXPECT_EQ(Real(k.create, {}), 5.0);
  EXPECT_EQ(Real(k.create, {}), 10.0);
}

TEST_P(DsTableKinds, IndicesOfOtherKindsAreUnrelated) {
  const KindRow& k = GetParam();
  ASSERT_EQ(Real(k.create, {}), 0.0);
  for (const KindRow& other : kKinds) {
    if (other.kind == k.kind) continue;
    EXPECT_EQ(Real("ds_exists", {Num(0), Num(other.kind)}), 0.0) << other.create;
    ASSERT_EQ(Real(other.create, {}), 0.0) << other.create;
    RValue r = Call(other.destroy, {Num(0)});
    RValueDestroy(&r);
  }
  EXPECT_EQ(Real("ds_exists", {Num(0), Num(k.kind)}), 1.0);
}

TEST_P(DsTableKinds, MissingIndicesRaise) {
  const KindRow& k = GetParam();
  ASSERT_EQ(Real(k.create, {}), 0.0);
  const double length = Ds_GetTable(k.kind)->length;
  EXPECT_EQ(RaisedBy(k.destroy, {Num(-1)}), kMissing);
  EXPECT_EQ(RaisedBy(k.destroy, {Num(length)}), kMissing) << "at the table length";
  EXPECT_EQ(RaisedBy(k.destroy, {Num(1e6)}), kMissing);
  // Only a list may be destroyed twice: its empty slot is quietly nothing.
  EXPECT_EQ(RaisedBy(k.destroy, {Num(0)}), "");
  EXPECT_EQ(RaisedBy(k.destroy, {Num(0)}), k.kind == DS_KIND_LIST ? "" : kMissing);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DsTableKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) {
                           const std::string create = info.param.create;  // ds_<kind>_create
                           return create.substr(3, create.size() - 10);
                         });

using DsTable_ = DsFixture;

TEST_F(DsTable_, GrowsBySixteenEntries) {
  const DsTable* t = Ds_GetTable(DS_KIND_STACK);
  const int32_t before = t->capacity;
  for (int i = 0; i < before + 1; ++i) Real("ds_stack_create", {});
  EXPECT_EQ(t->capacity, before + 16);
  EXPECT_EQ(t->length, before + 1);
  for (int32_t i = t->length; i < t->capacity; ++i) EXPECT_EQ(t->items[i], nullptr);
}

TEST_F(DsTable_, ExistsAnswersZeroForKindsOutsideTheTablesWithoutAnError) {
  ASSERT_EQ(Real("ds_list_create", {}), 0.0);
  for (double kind : {0.0, 7.0, -1.0, 1e9})
    EXPECT_EQ(Real("ds_exists", {Num(0), Num(kind)}), 0.0) << kind;
  EXPECT_EQ(Real("ds_exists", {Num(-1), Num(DS_KIND_LIST)}), 0.0);
  EXPECT_EQ(Real("ds_exists", {Num(0), Num(DS_KIND_LIST)}), 1.0);
  EXPECT_EQ(Real("ds_exists", {Num(0), Num(DS_KIND_MAP)}), 0.0) << "no map was ever made";
}

TEST_F(DsTable_, PrecisionDecidesContainerEquality) {
  const double list = Real("ds_list_create", {});
  RValue r = Call("ds_list_add", {Num(list), Num(1)});
  RValueDestroy(&r);
  EXPECT_EQ(Real("ds_list_find_index", {Num(list), Num(1.000000001)}), 0.0);
  EXPECT_EQ(Real("ds_list_find_index", {Num(list), Num(1.0001)}), -1.0);

  r = Call("ds_set_precision", {Num(-0.01)});
  EXPECT_EQ(r.kind, RVK_UNDEFINED);
  EXPECT_EQ(g_DsPrecision, 0.01);
  EXPECT_EQ(Real("ds_list_find_index", {Num(list), Num(1.0001)}), 0.0);
  EXPECT_EQ(Real("ds_list_find_index", {Num(list), Num(1.02)}), -1.0);
  EXPECT_EQ(Ds_SetPrecision(-3), 3.0);
}

TEST_F(DsTable_, CountLiveGivesTheHighestIndexAndTheLength) {
  int32_t highest = 7, length = 7;
  EXPECT_EQ(Ds_CountLive(DS_KIND_QUEUE, &highest, &length), 0);
  EXPECT_EQ(highest, -1);
  for (int i = 0; i < 4; ++i) Real("ds_queue_create", {});
  RValue r = Call("ds_queue_destroy", {Num(3)});
  RValueDestroy(&r);
  r = Call("ds_queue_destroy", {Num(1)});
  RValueDestroy(&r);
  EXPECT_EQ(Ds_CountLive(DS_KIND_QUEUE, &highest, &length), 2);
  EXPECT_EQ(highest, 2);
  EXPECT_GE(length, 4);
  EXPECT_EQ(Ds_CountLive(0, &highest, &length), 0);
  EXPECT_EQ(length, 0);
}

TEST_F(DsTable_, DestroyAllEmptiesEverySlotAndKeepsTheLengths) {
  for (const KindRow& k : kKinds)
    for (int i = 0; i < 3; ++i) Real(k.create, {});
  RValue r = Call("ds_list_add", {Num(0), values.Str("kept by the list"), Num(1)});
  RValueDestroy(&r);
  r = Call("ds_list_mark_as_list", {Num(0), Num(1)});  // list 0 owns list 1
  RValueDestroy(&r);
  DsTables_DestroyAll();
  for (const KindRow& k : kKinds) {
    int32_t highest = 0, length = 0;
    EXPECT_EQ(Ds_CountLive(k.kind, &highest, &length), 0) << k.create;
    EXPECT_EQ(highest, -1);
    EXPECT_GE(length, 3);
  }
}

TEST_F(DsTable_, TheLockIsReentrant) {
  DsMutexLock outer;
  DsMutexLock inner;
  EXPECT_EQ(DsList_Create(), 0) << "creation takes the lock again";
  EXPECT_TRUE(Ds_Exists(0, DS_KIND_LIST));
}

}  // namespace
