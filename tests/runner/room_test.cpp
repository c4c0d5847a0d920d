// Rooms without a data file: the order by bytecode version, the list update and the purge of
// destroyed instances, and rooms added at run time.
#include "engine/runner/rooms/room.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/variables.h"
#include "engine/lib/method_builtins.h"
#include "engine/runner/rooms/room_list.h"
#include "tests/core/script_table.h"
#include "tests/runner/data_bytes.h"
#include "tests/runner/room_fixture.h"

namespace {

using namespace roomtest;

// A GEN8 payload of that version whose order {7, 3, 5} sits where the version puts it.
std::vector<uint8_t> Header(uint8_t version, uint32_t orderAt) {
  databytes::Bytes b;
  b.U8(0);
  b.U8(version);
  b.Zeros(orderAt - 2);
  b.U32(3);
  for (uint32_t r : {7u, 3u, 5u}) b.U32(r);
  return b.b;
}

TEST(RoomOrder, SitsWhereTheBytecodeVersionPutsIt) {
  struct Case {
    uint8_t version;
    uint32_t at;
  };
  for (const Case& c : {Case{7, 44}, Case{8, 100}, Case{9, 100}, Case{10, 104}, Case{11, 112}, Case{12, 120},
                        Case{13, 124}, Case{14, 128}, Case{17, 128}}) {
    const std::vector<uint8_t> h = Header(c.version, c.at);
    ASSERT_TRUE(RoomOrder_Load(h.data(), static_cast<uint32_t>(h.size()))) << int{c.version};
    EXPECT_EQ(RoomOrder_Count(), 3) << int{c.version};
    EXPECT_EQ(RoomOrder_First(), 7);
    EXPECT_EQ(RoomOrder_Last(), 5);
    EXPECT_EQ(RoomOrder_Next(7), 3);
    EXPECT_EQ(RoomOrder_Next(3), 5);
    EXPECT_EQ(RoomOrder_Previous(5), 3);
    EXPECT_EQ(RoomOrder_Next(4), -1) << "not in the order";
    EXPECT_EQ(RoomOrder_Previous(4), -1) << "not in the order";
  }
  // An order that runs past the header is refused and left empty.
  std::vector<uint8_t> cut = Header(13, 124);
  cut.resize(cut.size() - 2);
  EXPECT_FALSE(RoomOrder_Load(cut.data(), static_cast<uint32_t>(cut.size())));
  EXPECT_EQ(RoomOrder_Count(), 0);
  EXPECT_EQ(RoomOrder_Next(7), -1);
  const std::vector<uint8_t> one = {0, 17};
  EXPECT_FALSE(RoomOrder_Load(one.data(), 2));
  RoomList_FreeAll();
}

class Rooms : public RoomTest {};

TEST_F(Rooms, ListUpdateMovesDeactivatedInstancesAndBack) {
  CInstance* a = Make(kA);
  CInstance* b = Make(kB);
  CInstance* c = Make(kPlain);
  a->Deactivate();
  room->UpdateInstanceLists();
  EXPECT_EQ(List(room->active), (std::vector<CInstance*>{b, c}));
  EXPECT_EQ(List(room->inactive), std::vector<CInstance*>{a});
  EXPECT_TRUE(a->flags & INSTANCE_FLAG_ON_INACTIVE_LIST);
  EXPECT_TRUE(Listed(kA).empty());
  a->Activate();
  room->UpdateInstanceLists();
  EXPECT_EQ(List(room->active), (std::vector<CInstance*>{b, c, a}));
  EXPECT_EQ(room->inactive.count, 0);
  EXPECT_EQ(Listed(kA), std::vector<KXObjectBase*>{a});
}

TEST_F(Rooms, PurgeRemovesDestroyedInstancesFromBothListsAndTheIdTable) {
  CInstance* a = Make(kA);
  CInstance* b = Make(kB);
  CInstance* c = Make(kPlain);
  b->Deactivate();
  room->UpdateInstanceLists();
  // A destroyed deactivated instance (the room ending while it waits) leaves too.
  b->flags |= INSTANCE_FLAG_DESTROYED;
  ++g_DestroyedInstanceCount;
  Instance_Destroy(a, a, TARGET_SELF, true, false);
  room->RemoveDestroyedInstances();
  EXPECT_EQ(List(room->active), std::vector<CInstance*>{c});
  EXPECT_EQ(room->inactive.count, 0);
  EXPECT_EQ(InstanceIdTable_Find(a->id), nullptr);
  EXPECT_EQ(InstanceIdTable_Find(b->id), nullptr);
  EXPECT_EQ(InstanceIdTable_Find(c->id), c);
  EXPECT_EQ(g_DestroyedInstanceCount, 0);
}

TEST_F(Rooms, ClearingEmptiesBothListsAndForgetsTheRecords) {
  CInstance* a = Make(kA);
  Make(kB)->Deactivate();
  room->UpdateInstanceLists();
  room->AddInstanceRecord(1.0f, 2.0f, kA);
  room->Clear();
  EXPECT_EQ(room->active.count, 0);
  EXPECT_EQ(room->inactive.count, 0);
  EXPECT_EQ(room->InstanceRecordCount(), 0);
  EXPECT_EQ(InstanceIdTable_Find(a->id), nullptr);
  EXPECT_TRUE(Listed(kA).empty());
  EXPECT_EQ(room->width, 640);
  EXPECT_EQ(room->colour, 0xC0C0C0u);
}

}  // namespace

namespace {

RValue* ScriptBody(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }
const CompiledFunctionEntry kNamedLikeObjects[] = {{"obj_a", {ScriptBody}, nullptr}, {"obj_b", {ScriptBody}, nullptr}};

// Objects A and B under names a script can also have.
class MethodsOnInstances : public RoomTest {
 protected:
  std::vector<objtbytes::ObjectFixture> Objects() override {
    std::vector<objtbytes::ObjectFixture> o = RoomTest::Objects();
    o[kA].name = "obj_a";
    o[kB].name = "obj_b";
    return o;
  }
  static RValue Run(TSLBuiltinFn fn, std::vector<RValue> args) {
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = RVK_UNDEFINED;
    fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
};

// The runner tells the method built-ins what an instance's id and object are once a room is current.
TEST_F(MethodsOnInstances, BoundInstanceReadsBackAsItsIdAndMatchesItsObject) {
  scripttest::LoadedScripts scripts(kNamedLikeObjects, 2, {{"obj_a", 0}, {"obj_b", 1}});
  CInstance* a = Make(kA);
  RValue id;
  RValueAssignReal(&id, a->id);
  RValue method = Run(F_Method, {id, objtest::Num(100000)});
  ASSERT_EQ(RValueKindOf(&method), RVK_STRUCT);
  const RValue self = Run(F_MethodGetSelf, {method});
  ASSERT_EQ(RValueKindOf(&self), RVK_NUMBER) << "the id, not the instance";
  EXPECT_EQ(self.val, a->id);

  RValue instance;
  instance.pObj = a;
  instance.flags = 0;
  instance.kind = RVK_STRUCT;
  EXPECT_TRUE(Run(F_IsInstanceof, {instance, objtest::Num(100000)}).val) << "obj_a";
  EXPECT_FALSE(Run(F_IsInstanceof, {instance, objtest::Num(100001)}).val) << "obj_b";
}

}  // namespace
