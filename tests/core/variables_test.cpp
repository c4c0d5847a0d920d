// Variables by id: one object, targets through the instance seam's fake, values, the reports.
#include "engine/core/variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/global_variables.h"
#include "engine/core/property.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "tests/core/fake_instances.h"
#include "tests/core/script_values.h"
#include "tests/core/test_values.h"

namespace {

using fakeworld::FakeWorld;
using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::Str;
using objtest::StructOf;

constexpr int32_t kWhole = ARRAY_INDEX_WHOLE;

KXObjectBase* s_Getter = nullptr;
int s_SetterCalls = 0;
double s_Accessed = 0;

bool GetX(KXObjectBase* self, int32_t, RValue* out) {
  s_Getter = self;
  RValueFromReal(out, 7);
  return true;
}
bool SetX(KXObjectBase*, int32_t, const RValue* value) {
  ++s_SetterCalls;
  s_Accessed = value->val;
  return true;
}
RValue* AccessorSetter(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue** args) {
  s_Accessed = args[0]->val;
  return result;
}

KXObjectBase* s_AccessorSelf = nullptr;
RValue* AccessorGetter(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  s_AccessorSelf = self;
  RValueFromReal(result, 4);
  return result;
}

double NumberOf(KXObjectBase* o, int32_t id) {
  const RValue* v = o->FindHashedVariable(id);
  return v && RValueKindOf(v) == RVK_NUMBER ? v->val : -999;
}

class Variables : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    Variable_BuiltInRegistry_Init();
    Variable_RegisterBuiltIn("x", GetX, SetX);              // 0
    Variable_RegisterBuiltIn("object_index", GetX, nullptr);  // 1
    Variable_BuiltInRegistry_MarkBoundary();
    Variable_RegisterBuiltIn("room", GetX, nullptr);  // 2: global block
    VarName_InitTables(8, 8);
    hp = VarName_FindOrAdd("hp");
    list = VarName_FindOrAdd("list");
    world.AddObject(3, "obj_wall");
    world.AddObject(4, "obj_enemy");
    world.AddObject(5, "obj_boss", 4);
    world.AddObject(6, "obj_coin");
    sleeper = world.AddInstance(100001, 4, INSTANCE_FLAG_DEACTIVATED);
    enemy = world.AddInstance(100002, 4);
    boss = world.AddInstance(100003, 5);
    coin = world.AddInstance(100004, 6);
    s_Getter = nullptr;
    s_SetterCalls = 0;
    s_Accessed = 0;
  }
  void TearDown() override {
    g_GlobalObject = nullptr;
    world.Release();
    VarName_FreeTables();
    Variable_BuiltInRegistry_Free();
    ObjectsTest::TearDown();
  }
  void Set(KXObjectBase* o, int32_t id, double d) {
    RValue v = Num(d);
    Variable_SetSelf(o, id, kWhole, &v);
  }

  FakeWorld world;
  int32_t hp = 0;
  int32_t list = 0;
  KXObjectBase* sleeper = nullptr;
  KXObjectBase* enemy = nullptr;
  KXObjectBase* boss = nullptr;
  KXObjectBase* coin = nullptr;
};

// ---------------------------------------------------------------------------------------
// One object

TEST_F(Variables, SelfReadsItsOwnThenItsPrototypesVariable) {
  KXObjectBase* base = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  s->prototype = base;
  Set(base, hp, 5);
  RValue out = Num(0);
  EXPECT_TRUE(Variable_GetSelf(s, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 5);
  EXPECT_EQ(s->FindHashedVariable(hp), nullptr) << "a read makes no own variable";
  Set(s, hp, 6);
  EXPECT_TRUE(Variable_GetSelf(s, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 6);
  EXPECT_FALSE(Variable_GetSelf(s, list, kWhole, &out, false, false));
  EXPECT_EQ(RValueKindOf(&out), RVK_UNSET);
}

TEST_F(Variables, AWriteModeReadOfAMissingMemberMakesItAnArray) {
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  RValue out = Blank();
  ASSERT_TRUE(Variable_GetSelf(s, list, 3, &out, true, true));
  const RValue* member = s->FindHashedVariable(list);
  ASSERT_NE(member, nullptr);
  ASSERT_EQ(RValueKindOf(member), RVK_ARRAY);
  EXPECT_EQ(member->pArray->length, 4);
  EXPECT_EQ(RValueKindOf(&out), RVK_PTR) << "the element to store into";
  EXPECT_EQ(out.ptr, &member->pArray->items[3]);
}

TEST_F(Variables, BuiltinIdsGoToTheGetterOnlyThroughAnInstanceBelowTheBoundary) {
  RValue out = Blank();
  EXPECT_TRUE(Variable_GetSelf(enemy, 0, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 7);
  EXPECT_EQ(s_Getter, enemy);

  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  Set(s, 0, 3);  // a struct keeps an ordinary variable under the built-in's id
  s_Getter = nullptr;
  EXPECT_TRUE(Variable_GetSelf(s, 0, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 3);
  EXPECT_EQ(s_Getter, nullptr);
  EXPECT_EQ(s_SetterCalls, 0);

  Set(enemy, 2, 11);  // above the boundary an instance keeps its own too
  EXPECT_TRUE(Variable_GetSelf(enemy, 2, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 11);
}

TEST_F(Variables, SetSelfUsesSettersAndRefusesReadOnlyBuiltins) {
  Set(enemy, 0, 12.5);
  EXPECT_EQ(s_SetterCalls, 1);
  EXPECT_EQ(s_Accessed, 12.5);
  RValue v = Num(1);
  EXPECT_EQ(RaisedBy([&] { Variable_SetSelf(enemy, 1, kWhole, &v); }),
            "unable to set built in variable object_index\n");
  g_ErrorsSuppressed = true;
  EXPECT_FALSE(Variable_SetSelf(enemy, 1, kWhole, &v));
  EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(Variables, AMissingVariableServedByAnAccessorOfTheDirectPrototypeIsStoredThroughIt) {
  KXObjectBase* base = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  s->prototype = base;
  RValue accessor = StructOf(Property_Create(nullptr, nullptr, AccessorSetter));
  *base->GetVariableSlot(hp) = accessor;
  Set(s, hp, 21);
  EXPECT_EQ(s_Accessed, 21);
  EXPECT_EQ(s->FindHashedVariable(hp), nullptr);

  KXObjectBase* grandchild = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  grandchild->prototype = s;  // the accessor is not on its direct prototype
  Set(grandchild, hp, 22);
  EXPECT_EQ(s_Accessed, 21);
  EXPECT_EQ(NumberOf(grandchild, hp), 22);
}

TEST_F(Variables, AnAccessorOfAPrototypeReadsForTheObjectThatAsked) {
  KXObjectBase* base = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  s->prototype = base;
  *base->GetVariableSlot(hp) = StructOf(Property_Create(nullptr, AccessorGetter, nullptr));
  RValue out = Blank();
  EXPECT_TRUE(Variable_GetSelf(s, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 4);
  EXPECT_EQ(s_AccessorSelf, s);  // never the prototype, which holds none of the data
}

// ---------------------------------------------------------------------------------------
// Reads through targets

TEST_F(Variables, AnObjectWithoutInstancesLeavesGetByIdUntouchedWhileReadByIdRaises) {
  RValue out = Num(7);
  EXPECT_TRUE(Variable_GetById(3, hp, kWhole, &out, false, false));
  EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER);
  EXPECT_EQ(out.val, 7);
  EXPECT_EQ(RaisedBy([&] { Variable_ReadById(3, hp, kWhole, &out); }),
            "Unable to find any instance for object index '3' name 'obj_wall'");
  EXPECT_EQ(RaisedBy([&] { Variable_ReadById(99, hp, kWhole, &out); }),
            "Unable to find any instance for object index '99' name '<undefined>'");
  EXPECT_EQ(out.val, 7);
}

TEST_F(Variables, AnObjectIndexReadsItsFirstEligibleInstanceDescendantsIncluded) {
  Set(sleeper, hp, 1);
  Set(enemy, hp, 2);
  Set(boss, hp, 3);
  RValue out = Blank();
  EXPECT_TRUE(Variable_GetById(4, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 2) << "the deactivated instance is skipped";
  EXPECT_TRUE(Variable_ReadById(4, hp, kWhole, &out));
  EXPECT_EQ(out.val, 2);
  EXPECT_TRUE(Variable_GetById(5, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 3);
  world.SetFlags(enemy, INSTANCE_FLAG_DESTROY_PENDING);
  EXPECT_TRUE(Variable_GetById(4, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 3) << "the descendant is next";
}

TEST_F(Variables, InstanceIdsReadLiveInstancesDeactivatedOnesIncluded) {
  Set(sleeper, hp, 1);
  Set(enemy, hp, 2);
  RValue out = Num(-1);
  EXPECT_TRUE(Variable_GetById(100001, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 1);
  EXPECT_TRUE(Variable_ReadById(100001, hp, kWhole, &out));
  EXPECT_EQ(out.val, 1);

  world.SetFlags(enemy, INSTANCE_FLAG_DESTROYED);
  out = Num(-1);
  for (int32_t id : {100002, 100050}) {
    EXPECT_TRUE(Variable_GetById(id, hp, kWhole, &out, false, false)) << id;
    EXPECT_EQ(out.val, -1);
    EXPECT_EQ(RaisedBy([&] { Variable_ReadById(id, hp, kWhole, &out); }),
              "Unable to find any instance for object index '" + std::to_string(id) +
                  "' name '<undefined>'");
  }
}

TEST_F(Variables, AllReadsTheRoomsFirstEligibleInstance) {
  Set(enemy, hp, 2);
  RValue out = Blank();
  EXPECT_TRUE(Variable_GetById(TARGET_ALL, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 2);
  EXPECT_TRUE(Variable_ReadById(TARGET_ALL, hp, kWhole, &out));
  EXPECT_EQ(out.val, 2);

  for (KXObjectBase* o : {enemy, boss, coin}) world.SetFlags(o, INSTANCE_FLAG_DESTROYED);
  EXPECT_EQ(RaisedBy([&] { Variable_GetById(TARGET_ALL, hp, kWhole, &out, false, false); }),
            "Variable Get -3 (" + std::to_string(hp) + ", -2147483648)");
  EXPECT_EQ(RaisedBy([&] { Variable_ReadById(TARGET_ALL, hp, kWhole, &out); }),
            "Unable to find any instance for object index '-3' name '<undefined>'");

  world.hasRoom = false;
  EXPECT_EQ(RaisedBy([&] { EXPECT_FALSE(Variable_GetById(TARGET_ALL, hp, kWhole, &out, false, false)); }),
            "") << "no room: false, nothing reported";
}

TEST_F(Variables, NooneReadsUndefinedAndGlobalReadsTheGlobalObject) {
  RValue out = Str("released");
  EXPECT_TRUE(Variable_GetById(TARGET_NOONE, hp, kWhole, &out, false, false));
  EXPECT_EQ(RValueKindOf(&out), RVK_UNDEFINED);

  EXPECT_EQ(RaisedBy([&] { Variable_GetById(TARGET_GLOBAL, hp, kWhole, &out, false, false); }),
            "Unable to find any instance for object index '-5' name '<undefined>'")
      << "no global object yet";
  g_GlobalObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  Set(g_GlobalObject, hp, 40);
  EXPECT_TRUE(Variable_GetById(TARGET_GLOBAL, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 40);
  EXPECT_EQ(RaisedBy([&] { Variable_ReadById(TARGET_GLOBAL, hp, kWhole, &out); }),
            "Unable to find any instance for object index '-5' name '<undefined>'")
      << "the strict read takes no global";
}

TEST_F(Variables, FailedReadsSayWhy) {
  Set(enemy, list, 0);
  RValue one = Num(1);
  Variable_SetSelf(enemy, list, 1, &one);  // list is now an array of 2
  RValue out = Blank();
  const std::string id = std::to_string(list);
  struct Case {
    int32_t target;
    int32_t id;
    int32_t index;
    bool strict;
    std::string message;
  } cases[] = {
      {100002, list, 5, false, "Variable Index [5] out of range [2] - 100002." + id + "(" + id + ",5)"},
      {100002, list, -1, true, "Variable Index [-1] out of range [2] - 100002." + id + "(" + id + ",-1)"},
      {100002, hp, kWhole, false, "Variable Get 100002 (" + std::to_string(hp) + ", -2147483648)"},
      {4, hp, kWhole, true, "Variable Get 4 (" + std::to_string(hp) + ", -2147483648)"},
      {TARGET_SELF, hp, kWhole, false, "Unable to find any instance for object index '-1' name '<undefined>'"},
      {TARGET_OTHER, hp, kWhole, true, "Unable to find any instance for object index '-2' name '<undefined>'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RaisedBy([&] {
                if (c.strict) Variable_ReadById(c.target, c.id, c.index, &out);
                else Variable_GetById(c.target, c.id, c.index, &out, false, false);
              }),
              c.message);
  }
  EXPECT_TRUE(Variable_GetById(100002, list, 1, &out, false, false));
  EXPECT_EQ(out.val, 1);
  EXPECT_EQ(RaisedBy([&] { Variable_GetById(100002, hp, kWhole, &out, false, false); }),
            "Variable Get 100002 (" + std::to_string(hp) + ", -2147483648)")
      << "an earlier index error does not linger";
}

TEST_F(Variables, ABuiltinReadThroughATargetReachesItsGetter) {
  RValue out = Blank();
  EXPECT_TRUE(Variable_ReadById(100003, 0, kWhole, &out));
  EXPECT_EQ(out.val, 7);
  EXPECT_EQ(s_Getter, boss);
}

// ---------------------------------------------------------------------------------------
// Writes through targets

TEST_F(Variables, AnObjectIndexWriteReachesPendingChangesAndActivationsTheSlotWriteOnlyChanges) {
  KXObjectBase* changed = world.AddInstance(100010, 5, 0, false);  // became a boss this step
  KXObjectBase* activated = world.AddInstance(100011, 4, 0, false);
  world.MarkChanged(changed);
  world.MarkActivated(activated);
  world.MarkActivated(enemy);  // also listed: written once

  RValue v = Num(9);
  EXPECT_TRUE(Variable_SetById(4, hp, kWhole, &v));
  for (KXObjectBase* o : {enemy, boss, changed, activated}) EXPECT_EQ(NumberOf(o, hp), 9);
  EXPECT_EQ(NumberOf(sleeper, hp), -999) << "deactivated";
  EXPECT_EQ(NumberOf(coin, hp), -999);

  v = Num(10);
  EXPECT_TRUE(Variable_SetSlotById(4, hp, kWhole, &v));
  for (KXObjectBase* o : {enemy, boss, changed}) EXPECT_EQ(NumberOf(o, hp), 10);
  EXPECT_EQ(NumberOf(activated, hp), 9) << "the slot write skips pending activations";
}

TEST_F(Variables, ObjectIndexWritesWithNobodyToWriteRaise) {
  RValue v = Num(1);
  EXPECT_EQ(RaisedBy([&] { Variable_SetById(3, hp, kWhole, &v); }),
            "Unable to find any instance for object index '3' name 'obj_wall'");
  EXPECT_EQ(RaisedBy([&] { Variable_SetById(77, hp, kWhole, &v); }),
            "Unable to find any instance for object index '77' name '(null)'");
  KXObjectBase* gone = world.AddInstance(100020, 3, INSTANCE_FLAG_DESTROYED, false);
  world.MarkActivated(gone);  // belongs to the object, even though it is not written
  EXPECT_EQ(RaisedBy([&] { Variable_SetById(3, hp, kWhole, &v); }), "");
  EXPECT_EQ(NumberOf(gone, hp), -999);
  EXPECT_EQ(RaisedBy([&] { Variable_SetSlotById(77, hp, kWhole, &v); }), "");
}

TEST_F(Variables, AllAndInstanceIdWrites) {
  RValue v = Num(4);
  EXPECT_TRUE(Variable_SetById(TARGET_ALL, hp, kWhole, &v));
  for (KXObjectBase* o : {enemy, boss, coin}) EXPECT_EQ(NumberOf(o, hp), 4);
  EXPECT_EQ(NumberOf(sleeper, hp), -999);

  v = Num(5);
  EXPECT_TRUE(Variable_SetById(100001, hp, kWhole, &v));
  EXPECT_EQ(NumberOf(sleeper, hp), 5) << "deactivated instances are alive";
  world.SetFlags(coin, INSTANCE_FLAG_DESTROY_PENDING);
  EXPECT_EQ(RaisedBy([&] { Variable_SetById(100004, hp, kWhole, &v); }), "");
  EXPECT_EQ(NumberOf(coin, hp), 4);
  EXPECT_EQ(RaisedBy([&] { Variable_SetById(100099, hp, kWhole, &v); }),
            "Unable to find any instance for object index '100099'");
  EXPECT_FALSE(Variable_SetById(TARGET_SELF, hp, kWhole, &v));
  EXPECT_FALSE(Variable_SetById(TARGET_GLOBAL, hp, kWhole, &v));
  EXPECT_FALSE(Variable_SetSlotById(TARGET_NOONE, hp, kWhole, &v));

  for (KXObjectBase* o : {enemy, boss, coin}) world.SetFlags(o, INSTANCE_FLAG_DEACTIVATED);
  EXPECT_EQ(RaisedBy([&] { Variable_SetById(TARGET_ALL, hp, kWhole, &v); }),
            "Unable to find any instance for object index '-3'");
  world.hasRoom = false;
  EXPECT_EQ(RaisedBy([&] { EXPECT_FALSE(Variable_SetById(TARGET_ALL, hp, kWhole, &v)); }), "");
}

TEST_F(Variables, BuiltinWritesThroughTargetsUseTheSetterPerInstance) {
  RValue v = Num(3);
  Variable_SetById(4, 0, kWhole, &v);
  EXPECT_EQ(s_SetterCalls, 2);  // enemy and boss
  EXPECT_EQ(enemy->FindHashedVariable(0), nullptr);
  Variable_SetSlotById(100002, 0, kWhole, &v);  // the slot write goes around the setter
  EXPECT_EQ(s_SetterCalls, 2);
  EXPECT_EQ(NumberOf(enemy, 0), 3);
}

// ---------------------------------------------------------------------------------------
// Values and write owners

TEST_F(Variables, ValuesNameStructsOrTargets) {
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  Set(s, hp, 8);
  Set(enemy, hp, 2);
  RValue out = Blank();
  const RValue structValue = StructOf(s);
  EXPECT_TRUE(Variable_GetOnValue(&structValue, hp, kWhole, &out, false, false));
  EXPECT_EQ(out.val, 8);
  EXPECT_TRUE(Variable_ReadOnValue(&structValue, hp, kWhole, &out));
  EXPECT_EQ(out.val, 8);
  for (RValue target : {Num(100002), testvalues::I32(100002), testvalues::Ref(100002)}) {
    EXPECT_TRUE(Variable_GetOnValue(&target, hp, kWhole, &out, false, false));
    EXPECT_EQ(out.val, 2);
    EXPECT_TRUE(Variable_ReadOnValue(&target, hp, kWhole, &out));
    EXPECT_EQ(out.val, 2);
  }
  char pointer[32];
  snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(s));
  EXPECT_EQ(RaisedBy([&] { Variable_GetOnValue(&structValue, list, kWhole, &out, false, false); }),
            std::string("Unable to get variable list from object ") + pointer + "\n");
  EXPECT_FALSE(Variable_ReadOnValue(&structValue, list, kWhole, &out)) << "quietly";
  RValue text = Str("100002");
  out = Num(-1);
  EXPECT_FALSE(Variable_ReadOnValue(&text, hp, kWhole, &out)) << "other kinds are ignored";
  EXPECT_EQ(out.val, -1);
  RValueDestroy(&text);

  RValue v = Num(30);
  const RValue ref = testvalues::Ref(100003);
  EXPECT_TRUE(Variable_SetOnValue(&ref, hp, kWhole, &v));
  EXPECT_EQ(NumberOf(boss, hp), 30);
  EXPECT_TRUE(Variable_SetOnValue(&structValue, hp, kWhole, &v));
  EXPECT_EQ(NumberOf(s, hp), 30);
  const RValue objectIndex = Num(6);
  EXPECT_TRUE(Variable_SetSlotOnValue(&objectIndex, hp, kWhole, &v));
  EXPECT_EQ(NumberOf(coin, hp), 30);
  const RValue undefined = Blank();
  EXPECT_FALSE(Variable_SetOnValue(&undefined, hp, kWhole, &v));
}

TEST_F(Variables, TheFirstInstanceOfAnObjectPrefersPendingOnes) {
  EXPECT_EQ(Instance_FindFirstOfObject(4), enemy);
  KXObjectBase* changed = world.AddInstance(100010, 4, 0, false);
  world.MarkChanged(changed);
  EXPECT_EQ(Instance_FindFirstOfObject(4), changed);
  KXObjectBase* activated = world.AddInstance(100011, 4, 0, false);
  world.MarkActivated(activated);
  EXPECT_EQ(Instance_FindFirstOfObject(4), activated);
  EXPECT_EQ(Instance_FindFirstOfObject(100001), sleeper) << "an instance id names its instance";
  EXPECT_EQ(RaisedBy([&] { Instance_FindFirstOfObject(3); }),
            "Unable to find any instance for object index '3' name 'obj_wall'");
  g_ErrorsSuppressed = true;
  EXPECT_EQ(Instance_FindFirstOfObject(3), nullptr);
}

TEST_F(Variables, WritesKeepTheWriteOwnerStackBalanced) {
  KXObjectBase* top = GCRootStack_Top();
  RValue v = Num(1);
  Variable_SetById(4, hp, kWhole, &v);
  Variable_SetSlotById(TARGET_ALL, hp, kWhole, &v);
  RValue ro = Num(2);
  RaisedBy([&] { Variable_SetSelf(enemy, 1, kWhole, &ro); });
  EXPECT_EQ(GCRootStack_Top(), top);
}

}  // namespace

namespace {

TEST_F(Variables, TargetNamesForMessages) {
  auto structNamed = [](const char* className) {
    KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    o->className = className;
    return o;
  };
  KXObjectBase* method = new CScriptRef();
  KXObjectBase* accessor = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_ACCESSOR, false);
  KXObjectBase* plain = structNamed(nullptr);
  struct Case {
    KXObjectBase* self;
    KXObjectBase* other;
    int32_t target;
    const char* name;
  } cases[] = {
      {structNamed("tsl_Script_Point"), nullptr, TARGET_SELF, "Point"},
      {structNamed("___struct___17"), nullptr, TARGET_SELF, "struct"},
      {structNamed("Vector"), nullptr, TARGET_SELF, "Vector"},
      {plain, nullptr, TARGET_SELF, "<unknown_object>"},
      {method, nullptr, TARGET_SELF, "function"},
      {accessor, nullptr, TARGET_SELF, "accessor"},
      {plain, enemy, TARGET_OTHER, "obj_enemy"},
      {plain, nullptr, 5, "obj_boss"},
      {plain, nullptr, 6, "obj_coin"},
      {plain, nullptr, 100003, "obj_boss"},
      {plain, nullptr, 100001, "<unknown_object>"},  // deactivated
      {plain, nullptr, 100099, "<unknown_object>"},
      {plain, nullptr, 3, "<unknown_object>"},       // no instances
      {plain, nullptr, TARGET_NOONE, "<unknown_object>"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(Variable_TargetName(c.self, c.other, c.target), c.name) << c.target << " " << c.name;
}

}  // namespace
