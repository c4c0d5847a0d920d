// DS_GCProxy: containers keep the arrays they hold alive through the collector, drop their
// proxy when cleared or destroyed, and make a new one for the next array.
#include "engine/lib/ds_gc_proxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "tests/core/gc_world.h"
#include "tests/lib/ds_call.h"

namespace {

using dstest::Call;
using dstest::Num;
using dstest::Real;
using Tags = std::set<int32_t>;

class DsProxy : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    DsTables_DestroyAll();
  }
  void TearDown() override {
    DsTables_DestroyAll();  // before the world's last collection, which must free everything
    World::TearDown();
  }
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  // A tagged array as a script value; the container's copy is its only counted reference.
  RValue TaggedArray(int32_t tag) {
    RefDynamicArrayOfRValue* a = MakeArray(tag, {Num(tag)});
    RValue v{};
    v.pArray = a;
    v.kind = RVK_ARRAY;
    return v;
  }
  static void Forget(const RValue& v) { --v.pArray->referenceCount; }
};

struct KindRow {
  const char* name;
  const char* create;
  int32_t kind;
  const char* store;  // the built-in that stores (container, value[, priority])
  const char* clear;
};

const KindRow kKinds[] = {
    {"list", "ds_list_create", DS_KIND_LIST, "ds_list_add", "ds_list_clear"},
    {"stack", "ds_stack_create", DS_KIND_STACK, "ds_stack_push", "ds_stack_clear"},
    {"queue", "ds_queue_create", DS_KIND_QUEUE, "ds_queue_enqueue", "ds_queue_clear"},
    {"priority", "ds_priority_create", DS_KIND_PRIORITY, "ds_priority_add", "ds_priority_clear"},
    {"map", "ds_map_create", DS_KIND_MAP, "ds_map_add", "ds_map_clear"},  // the key, then the value
};

DS_GCProxy* ProxyOf(int32_t kind, double index) {
  void* c = DsTable_Get(Ds_GetTable(kind), static_cast<int32_t>(index));
  switch (kind) {
    case DS_KIND_LIST: return static_cast<CDS_List*>(c)->proxy;
    case DS_KIND_STACK: return static_cast<CDS_Stack*>(c)->proxy;
    case DS_KIND_QUEUE: return static_cast<CDS_Queue*>(c)->proxy;
    case DS_KIND_MAP: return static_cast<CDS_Map*>(c)->proxy;
    default: return static_cast<CDS_Priority*>(c)->proxy;
  }
}

class DsProxyKinds : public DsProxy, public ::testing::WithParamInterface<KindRow> {};

TEST_P(DsProxyKinds, StoredArraysLiveUntilTheContainerIsCleared) {
  const KindRow& k = GetParam();
  const double c = Real(k.create, {});
  EXPECT_EQ(ProxyOf(k.kind, c), nullptr) << "no proxy before an array is stored";
  Do(k.store, {Num(c), Num(0), Num(0)});
  EXPECT_EQ(ProxyOf(k.kind, c), nullptr) << "numbers need none";

  RValue a1 = TaggedArray(1), a2 = TaggedArray(2);
  Do(k.store, {Num(c), a1, a2});  // priority queues: a1 with the priority a2
  Forget(a1);
  Forget(a2);
  DS_GCProxy* proxy = ProxyOf(k.kind, c);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->objectKind, OBJECT_KIND_CONTAINER);
  EXPECT_EQ(proxy->kind, k.kind);
  EXPECT_TRUE(GC_IsRootObject(proxy));

  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), (Tags{1, 2}));

  Do(k.clear, {Num(c)});
  EXPECT_EQ(ProxyOf(k.kind, c), nullptr);
  EXPECT_EQ(proxy->kind, -1);
  EXPECT_FALSE(GC_IsRootObject(proxy));
  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), Tags{}) << "the dropped proxy and the arrays are collected";

  RValue a3 = TaggedArray(3);
  Do(k.store, {Num(c), a3, Num(1)});
  Forget(a3);
  ASSERT_NE(ProxyOf(k.kind, c), nullptr) << "the next array makes a new proxy";
  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), Tags{3});
}

TEST_P(DsProxyKinds, ACopyOfAContainerWithAProxyGetsOne) {
  const KindRow& k = GetParam();
  const double src = Real(k.create, {});
  const double dst = Real(k.create, {});
  RValue a = TaggedArray(4);
  Do(k.store, {Num(src), a, Num(1)});
  Forget(a);
  const std::string copy = std::string(k.create).replace(std::string(k.create).size() - 6, 6, "copy");
  Do(copy.c_str(), {Num(dst), Num(src)});
  ASSERT_NE(ProxyOf(k.kind, dst), nullptr);
  Do(k.clear, {Num(src)});
  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), Tags{4}) << "the copy keeps the array alive";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DsProxyKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Only what the container still holds is marked: a taken value lives or dies with the
// script's own references.
TEST_F(DsProxy, TakenValuesAreNoLongerKeptAlive) {
  const double q = Real("ds_queue_create", {});
  const double s = Real("ds_stack_create", {});
  RValue a5 = TaggedArray(5), a6 = TaggedArray(6), a7 = TaggedArray(7), a8 = TaggedArray(8);
  Do("ds_queue_enqueue", {Num(q), a5, a6});
  Do("ds_stack_push", {Num(s), a7, a8});
  for (RValue* v : {&a5, &a6, &a7, &a8}) Forget(*v);
  Do("ds_queue_dequeue", {Num(q)});
  Do("ds_stack_pop", {Num(s)});
  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), (Tags{6, 7}));
}

TEST_F(DsProxy, DestroyingAListDropsItsProxy) {
  const double l = Real("ds_list_create", {});
  RValue a = TaggedArray(9);
  Do("ds_list_add", {Num(l), a});
  Forget(a);
  DS_GCProxy* proxy = ProxyOf(DS_KIND_LIST, l);
  Do("ds_list_destroy", {Num(l)});
  EXPECT_FALSE(GC_IsRootObject(proxy));
  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), Tags{});
}

}  // namespace
