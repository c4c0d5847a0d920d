// Object model: variables along the prototype chain, native members, freeing and recycling.
#include "engine/core/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/gc_object_container.h"
#include "engine/core/hash_map.h"
#include "engine/core/property.h"
#include "engine/core/runner_state.h"
#include "engine/core/scratch.h"
#include "engine/core/var_names.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::Str;

class Objects : public objtest::ObjectsTest {
 protected:
  KXObjectBase* NewStruct(int32_t newVariableKind = RVK_UNSET) {
    return KXObjectBase_Alloc(0, newVariableKind, OBJECT_KIND_STRUCT, false);
  }
  void TearDown() override {
    g_RunnerRunning = false;
    ObjectsTest::TearDown();
  }
};

int32_t Id(const char* name) { return VarName_FindOrAdd(name); }

TEST_F(Objects, AllocRegistersWithTheCollector) {
  KXObjectBase* o = NewStruct();
  ASSERT_GE(o->gcSlot, 0);
  EXPECT_EQ(GCObjectSlots_Get(o->gcSlot), o);
  EXPECT_EQ(o->generation, GC_GetAllocGeneration());
  EXPECT_EQ(o->birthEpoch, GC_GetEpoch());
  EXPECT_EQ(o->objFlags, OBJFLAG_ACCEPTS_MEMBERS);
  EXPECT_EQ(o->objectKind, OBJECT_KIND_STRUCT);
  EXPECT_EQ(o->variables, nullptr) << "the map is made on first need";
}

TEST_F(Objects, APrototypeVariableIsReadButAnOwnOneIsMadeForWriting) {
  KXObjectBase* base = NewStruct();
  KXObjectBase* middle = NewStruct();
  KXObjectBase* object = NewStruct(RVK_UNDEFINED);
  middle->prototype = base;
  object->prototype = middle;
  const int32_t id = Id("speed");
  RValueFromReal(base->GetVariableSlot(id), 3);

  RValue* read = object->GetVariable(id);
  EXPECT_EQ(read, base->FindHashedVariable(id)) << "the prototype's own cell";
  EXPECT_EQ(object->FindHashedVariable(id), nullptr);

  RValue* own = object->GetOwnVariable(id);
  ASSERT_NE(own, read);
  EXPECT_EQ(RValueKindOf(own), RVK_UNDEFINED) << "made with the object's new-variable kind";
  EXPECT_EQ(object->GetVariable(id), own) << "the own cell now hides the prototype's";

  RValue* fresh = object->GetVariable(Id("never_set"));
  EXPECT_EQ(fresh, object->FindHashedVariable(Id("never_set")));
  EXPECT_EQ(base->FindHashedVariable(Id("never_set")), nullptr);
}

TEST_F(Objects, DirectSlotsAreHonoured) {
  KXObjectBase* o = KXObjectBase_Alloc(4, RVK_UNSET, OBJECT_KIND_STRUCT, true);
  ASSERT_NE(o->slots, nullptr);
  EXPECT_EQ(o->GetVariableSlot(2), &o->slots[2]);
  EXPECT_EQ(RValueKindOf(&o->slots[3]), RVK_UNSET);
  EXPECT_EQ(o->variables, nullptr);
}

RValue* SpeedGetter(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  RValueAssignReal(result, self->objectKind + (args[0]->v64 == static_cast<int32_t>(0x80000000u) ? 10 : 0));
  return result;
}

TEST_F(Objects, AVariableHoldingAPropertyReadsAsTheGettersResult) {
  KXObjectBase* o = NewStruct();
  o->AddObject("speed", Property_Create(nullptr, SpeedGetter, nullptr), 0);
  RValue* read = o->GetVariable(Id("speed"));
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read, o->FindHashedVariable(Id("speed"))) << "a temporary, not the accessor";
  EXPECT_EQ(RValueKindOf(read), RVK_NUMBER);
  EXPECT_EQ(read->val, 10) << "read as a whole value for the object itself";
  ScratchArena_Reset();
}

TEST_F(Objects, NativeMembersCarryTheirFlags) {
  KXObjectBase* o = NewStruct();
  KXObjectBase* other = NewStruct();
  RValue text = Str("copied");
  o->AddString("s", "text", 7);
  o->AddRValue("r", &text, 6);
  o->AddInt("i", 4, 1);
  o->AddReal("d", 2.5, 0);
  o->AddObject("o", other, 7);
  o->AddPtr("p", &text, 0);
  o->AddInt64("l", 1LL << 40, 0);
  o->AddBool("b", true, 0);

  auto member = [&](const char* name) -> RValue& { return *o->FindHashedVariable(VarName_Find(name)); };
  EXPECT_EQ(objtest::Text(member("s")), "text");
  EXPECT_EQ(member("s").flags, 7u);
  EXPECT_EQ(member("r").pRefString, text.pRefString);
  EXPECT_EQ(text.pRefString->referenceCount, 2) << "a counted copy";
  EXPECT_EQ(member("r").flags, 6u);
  EXPECT_EQ(member("i").val, 4);
  EXPECT_EQ(member("i").flags, 1u);
  EXPECT_EQ(member("d").val, 2.5);
  EXPECT_EQ(RValueKindOf(&member("o")), RVK_STRUCT);
  EXPECT_EQ(member("o").pObj, other);
  EXPECT_EQ(RValueKindOf(&member("p")), RVK_PTR);
  EXPECT_EQ(member("l").v64, 1LL << 40);
  EXPECT_EQ(RValueKindOf(&member("l")), RVK_INT64);
  EXPECT_EQ(RValueKindOf(&member("b")), RVK_BOOL);
  EXPECT_EQ(member("b").val, 1.0);
  EXPECT_TRUE(o->HasMember("s"));
  EXPECT_FALSE(o->HasMember("not_a_member_anywhere"));

  o->AddString("s", "again", 7);  // the old string is released
  EXPECT_EQ(objtest::Text(member("s")), "again");
  RValueDestroy(&text);
}

TEST_F(Objects, AnObjectThatAcceptsNoMembersIsLeftAlone) {
  KXObjectBase* o = NewStruct();
  o->objFlags &= ~OBJFLAG_ACCEPTS_MEMBERS;
  RValue value = Num(1);
  o->AddString("a", "x", 0);
  o->AddRValue("a", &value, 0);
  o->AddInt("a", 1, 0);
  o->AddObject("a", o, 0);
  o->AddBool("a", true, 0);
  EXPECT_EQ(o->variables, nullptr);
}

TEST_F(Objects, AFreedStructComesBackFromItsRecycleListWithoutAMap) {
  KXObjectBase* o = NewStruct();
  o->AddInt("x", 1, 0);
  o->className = "Thing";
  const int32_t slot = o->gcSlot;
  const int32_t live = GCObjectSlots_LiveCount();
  GC_FreeObject(o, false);
  EXPECT_EQ(GCObjectSlots_Get(slot), nullptr);
  EXPECT_EQ(GCObjectSlots_LiveCount(), live - 1);
  EXPECT_EQ(o->gcSlot, -1);
  EXPECT_GE(KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT), 1);

  KXObjectBase* again = NewStruct();
  EXPECT_EQ(again, o);
  EXPECT_EQ(again->variables, nullptr);
  EXPECT_EQ(again->className, nullptr);
  EXPECT_EQ(again->prototype, nullptr);
  EXPECT_GE(again->gcSlot, 0);
  EXPECT_EQ(RValueKindOf(again->GetVariableSlot(Id("x"))), RVK_UNSET);
}

TEST_F(Objects, RecycledObjectsAreDeletedWhenAsked) {
  GC_FreeObject(NewStruct(), false);
  GC_FreeObject(Property_Create(nullptr, nullptr, nullptr), false);
  ASSERT_GE(KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT), 1);
  ASSERT_GE(KXObjectBase_RecycledCount(OBJECT_KIND_ACCESSOR), 1);
  KXObjectBase_DeleteRecycled();
  EXPECT_EQ(KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT), 0);
  EXPECT_EQ(KXObjectBase_RecycledCount(OBJECT_KIND_ACCESSOR), 0);
  EXPECT_NE(NewStruct(), nullptr);
}

struct KeepCase {
  const char* name;
  int variables;
  bool mapKept;
};

class KeepSmallMap : public Objects, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepSmallMap, OnlyAnEightSlotMapStays) {
  KXObjectBase* o = NewStruct();
  for (int i = 0; i < GetParam().variables; ++i) RValueFromReal(o->GetVariableSlot(200000 + i), i);
  GC_FreeObject(o, true);
  EXPECT_EQ(o->variables != nullptr, GetParam().mapKept);
  if (o->variables) {
    EXPECT_EQ(o->variables->capacity, 8);
    EXPECT_EQ(o->variables->count, 0);
  }
  KXObjectBase* again = NewStruct();
  ASSERT_EQ(again, o);
  EXPECT_EQ(again->FindHashedVariable(200000), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepSmallMap,
                         ::testing::Values(KeepCase{"Five", 5, true}, KeepCase{"Six", 6, false},
                                           KeepCase{"Twenty", 20, false}),
                         [](const ::testing::TestParamInfo<KeepCase>& info) {
                           return std::string(info.param.name);
                         });

std::vector<std::pair<KXObjectBase*, KXObjectBase*>> s_Disposed;

RValue* RecordDispose(KXObjectBase* self, KXObjectBase* other, RValue* result, int, RValue**) {
  s_Disposed.push_back({self, other});
  return result;
}

TEST_F(Objects, FreeingAStructRunsItsDisposeMethod) {
  s_Disposed.clear();
  KXObjectBase* o = NewStruct();
  auto* method = new CScriptRef();
  method->function = RecordDispose;
  o->AddObject("dispose", method, 0);
  GC_FreeObject(o, false);
  ASSERT_EQ(s_Disposed.size(), 1u);
  EXPECT_EQ(s_Disposed[0].first, o);
  EXPECT_EQ(s_Disposed[0].second, o);
}

TEST_F(Objects, TheDisposeMethodIsOnlyAnsweredWhileTheGameRuns) {
  KXObjectBase* o = NewStruct();
  EXPECT_EQ(o->GetDisposeMethod(), nullptr);
  g_RunnerRunning = true;
  EXPECT_EQ(o->GetDisposeMethod(), nullptr);
  o->AddInt("@@Dispose@@", 3, 0);
  EXPECT_EQ(o->GetDisposeMethod(), nullptr) << "only an object value counts";
  o->AddObject("@@Dispose@@", new CScriptRef(), 0);
  EXPECT_EQ(o->GetDisposeMethod(), o->FindHashedVariable(VarName_Find("@@Dispose@@")));
  g_RunnerRunning = false;
  EXPECT_EQ(o->GetDisposeMethod(), nullptr);
}

TEST_F(Objects, AFreedMethodIsDeletedNotRecycled) {
  const int32_t recycled = KXObjectBase_RecycledCount(OBJECT_KIND_METHOD);
  auto* method = new CScriptRef();
  const int32_t slot = method->gcSlot;
  GC_FreeObject(method, false);
  EXPECT_EQ(GCObjectSlots_Get(slot), nullptr);
  EXPECT_EQ(KXObjectBase_RecycledCount(OBJECT_KIND_METHOD), recycled);
}

TEST_F(Objects, MethodsShareThePrototypeInTheRootContainer) {
  auto* a = new CScriptRef();
  auto* b = new CScriptRef();
  EXPECT_EQ(a->objectKind, OBJECT_KIND_METHOD);
  EXPECT_EQ(a->prototype, b->prototype);
  ASSERT_NE(a->prototype, nullptr);
  EXPECT_STREQ(a->prototype->className, "[[Method]]");
  EXPECT_TRUE(GC_IsRootObject(a->prototype));
  EXPECT_EQ(RValueKindOf(&a->staticValue), RVK_UNSET);
  EXPECT_EQ(RValueKindOf(&a->boundSelf), RVK_UNSET);
}

RValue* EchoSelf(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue** args) {
  s_Disposed.push_back({self, other});
  RValueAssignReal(result, argc == 1 ? args[0]->val : -1);
  EXPECT_EQ(GCRootStack_Top(), self) << "stores of the call go into self";
  return result;
}

TEST_F(Objects, AMethodCallGoesToItsBoundSelf) {
  s_Disposed.clear();
  KXObjectBase* caller = NewStruct();
  KXObjectBase* bound = NewStruct();
  auto* method = new CScriptRef();
  method->function = EchoSelf;
  RValue result = Blank();
  RValue argument = Num(6);
  Method_Invoke(caller, caller, &result, method, 1, &argument);
  method->boundSelf = objtest::StructOf(bound);
  Method_Invoke(caller, caller, &result, method, 1, &argument);
  ASSERT_EQ(s_Disposed.size(), 2u);
  EXPECT_EQ(s_Disposed[0].first, caller);
  EXPECT_EQ(s_Disposed[1].first, bound);
  EXPECT_EQ(s_Disposed[1].second, caller);
  EXPECT_EQ(result.val, 6);
  EXPECT_EQ(GCRootStack_Top(), nullptr);
}

TEST_F(Objects, StructsOfClassObjectShareOnePrototype) {
  KXObjectBase* a = NewStruct();
  KXObjectBase* b = NewStruct();
  a->objFlags = 0;
  Struct_InitAsObject(a);
  Struct_InitAsObject(b);
  EXPECT_STREQ(a->className, "Object");
  EXPECT_TRUE(a->objFlags & OBJFLAG_ACCEPTS_MEMBERS);
  EXPECT_EQ(a->prototype, b->prototype);
  EXPECT_STREQ(a->prototype->className, "[[Object]]");
  EXPECT_TRUE(GC_IsRootObject(a->prototype));
}

TEST_F(Objects, ClearingForTheCollectorThreadDefersStringsAndArrays) {
  KXObjectBase* o = NewStruct();
  RValue text = Str("deferred");
  o->AddRValue("s", &text, 0);
  o->AddInt("n", 1, 0);
  RValue list = Blank();
  RValueFromReal(RValueArrayPrepareWrite(&list, 0), 1);
  o->AddRValue("a", &list, 0);
  ASSERT_EQ(text.pRefString->referenceCount, 2);
  ASSERT_EQ(list.pArray->referenceCount, 2);

  GCDeferredList deferred{};
  o->ClearVariables(false, &deferred);
  EXPECT_EQ(o->variables, nullptr);
  EXPECT_EQ(deferred.valueCount, 2);
  EXPECT_NE(deferred.cellHead, nullptr) << "the number's cell waits on the chain";
  EXPECT_EQ(text.pRefString->referenceCount, 2) << "nothing counted off the main thread";
  GCDeferredList_Drain(&deferred);
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  EXPECT_EQ(list.pArray->referenceCount, 1);
  EXPECT_EQ(deferred.valueCount, 0);
  EXPECT_EQ(deferred.cellHead, nullptr);
  GCDeferredList_Free(&deferred);
  RValueDestroy(&text);
}

TEST_F(Objects, ClearingDirectSlotsForTheCollectorThreadDefersStringsAndArrays) {
  KXObjectBase* o = KXObjectBase_Alloc(3, RVK_UNSET, OBJECT_KIND_STRUCT, true);
  RValue text = Str("direct");
  RValue list = Blank();
  RValueFromReal(RValueArrayPrepareWrite(&list, 0), 1);
  RValueCopyConstruct(&o->slots[0], &text);
  o->slots[1] = Num(2);
  RValueCopyConstruct(&o->slots[2], &list);
  ASSERT_EQ(text.pRefString->referenceCount, 2);
  ASSERT_EQ(list.pArray->referenceCount, 2);

  GCDeferredList deferred{};
  o->ClearVariables(false, &deferred);
  EXPECT_EQ(o->slots, nullptr);
  EXPECT_EQ(text.pRefString->referenceCount, 2) << "nothing counted off the main thread";
  EXPECT_EQ(list.pArray->referenceCount, 2) << "nothing counted off the main thread";
  GCDeferredList_Drain(&deferred);
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  EXPECT_EQ(list.pArray->referenceCount, 1);
  GCDeferredList_Free(&deferred);
  RValueDestroy(&text);
}

TEST_F(Objects, AnArrayFreedForTheCollectorThreadIsDeletedOneStepLater) {
  RValue list = Blank();
  RValue text = Str("item");
  RValueSetElement(&list, &text, nullptr, 1);
  RefDynamicArrayOfRValue* a = list.pArray;
  GCObjectSlots_Free(a->gcSlot);
  a->gcSlot = -1;
  GCDeferredList deferred{};
  a->FreeForGeneration(0, &deferred);
  EXPECT_EQ(a->length, 0);
  ASSERT_EQ(deferred.arrayCount, 1);
  EXPECT_EQ(deferred.arrays[0], a);
  EXPECT_EQ(deferred.valueCount, 1);
  EXPECT_EQ(text.pRefString->referenceCount, 2);
  GCDeferredList_Drain(&deferred);
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  GCDeferredList_DeleteArrays(&deferred);
  EXPECT_EQ(deferred.arrayCount, 0);
  GCDeferredList_Free(&deferred);
  RValueDestroy(&text);
}

// ---------------------------------------------------------------------------------------
// Pointer values that own their pointee

int s_PointeesDeleted = 0;
struct CountedPointee : CRuntimeObject {
  ~CountedPointee() override { ++s_PointeesDeleted; }
};

enum class FreedBy { Collector, CollectorWithDirectSlots, Delete, CollectorThread };

struct OwnedCase {
  const char* name;
  FreedBy how;
};

class OwnedPointee : public Objects, public ::testing::WithParamInterface<OwnedCase> {};

// The owning value deletes its pointee once; a plain pointer's target is left alone. Off the
// main thread the deletion waits for the drain.
TEST_P(OwnedPointee, IsDeletedWhenTheObjectIsFreed) {
  s_PointeesDeleted = 0;
  auto* borrowed = new CountedPointee();
  const bool direct = GetParam().how == FreedBy::CollectorWithDirectSlots;
  KXObjectBase* o = KXObjectBase_Alloc(direct ? 2 : 0, RVK_UNSET, OBJECT_KIND_STRUCT, direct);
  if (direct) {
    o->slots[0].ptr = new CountedPointee();
    o->slots[0].flags = RVF_OWNS_POINTEE;
    o->slots[0].kind = RVK_PTR;
    o->slots[1].ptr = borrowed;
    o->slots[1].flags = 0;
    o->slots[1].kind = RVK_PTR;
  } else {
    o->AddPtr("owned", new CountedPointee(), RVF_OWNS_POINTEE);
    o->AddPtr("borrowed", borrowed, 0);
  }

  switch (GetParam().how) {
    case FreedBy::Collector:
    case FreedBy::CollectorWithDirectSlots: GC_FreeObject(o, false); break;
    case FreedBy::Delete: delete o; break;
    case FreedBy::CollectorThread: {
      o->PreFree();
      GCObjectSlots_Free(o->gcSlot);
      o->gcSlot = -1;
      GCDeferredList deferred{};
      o->FreeForGeneration(0, &deferred);
      EXPECT_EQ(s_PointeesDeleted, 0) << "left for the main thread";
      GCDeferredList_Drain(&deferred);
      GCDeferredList_Free(&deferred);
      delete o;  // cleared, not recycled: the test is done with it
      break;
    }
  }
  EXPECT_EQ(s_PointeesDeleted, 1);
  delete borrowed;
  EXPECT_EQ(s_PointeesDeleted, 2) << "the borrowed pointee was still there";
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnedPointee,
                         ::testing::Values(OwnedCase{"Collector", FreedBy::Collector},
                                           OwnedCase{"DirectSlots", FreedBy::CollectorWithDirectSlots},
                                           OwnedCase{"Delete", FreedBy::Delete},
                                           OwnedCase{"CollectorThread", FreedBy::CollectorThread}),
                         [](const ::testing::TestParamInfo<OwnedCase>& info) {
                           return std::string(info.param.name);
                         });

RValue* KindGetter(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  RValueAssignReal(result, self->objectKind);
  return result;
}

TEST_F(Objects, AccessorPrototypesAreMadeOnceAndReadForTheObject) {
  static const KXAccessorEntry kTable[] = {{"vn_test_kind", KindGetter, nullptr},
                                           {"vn_test_other", KindGetter, nullptr}};
  KXObjectBase* shared = nullptr;
  KXObjectBase* a = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_PROPERTY_PAIR, false);
  KXObjectBase* b = NewStruct();
  KXObjectBase::InitAccessorPrototype(a, &shared, "Thing", "[[Thing]]", kTable, 2);
  ASSERT_NE(shared, nullptr);
  KXObjectBase* first = shared;
  KXObjectBase::InitAccessorPrototype(b, &shared, "Thing", "[[Thing]]", kTable, 2);
  EXPECT_EQ(shared, first);
  EXPECT_EQ(a->prototype, shared);
  EXPECT_EQ(b->prototype, shared);
  EXPECT_STREQ(a->className, "Thing");
  EXPECT_STREQ(shared->className, "[[Thing]]");
  EXPECT_TRUE(GC_IsRootObject(shared));
  EXPECT_TRUE(shared->HasMember("vn_test_other"));
  EXPECT_EQ(a->GetVariable(VarName_Find("vn_test_kind"))->val, OBJECT_KIND_PROPERTY_PAIR)
      << "the inherited accessor reads for the object, not its prototype";
  EXPECT_EQ(b->GetVariable(VarName_Find("vn_test_kind"))->val, OBJECT_KIND_STRUCT);
  ScratchArena_Reset();
}

TEST(ObjectTable, SlotsAreReusedAndTheTableGrowsByHalf) {
  std::vector<KXObjectBase*> made;
  const int32_t capacity = GCObjectSlots_Capacity();
  while (GCObjectSlots_LiveCount() < capacity) made.push_back(new GCObjectContainer());
  EXPECT_EQ(GCObjectSlots_Capacity(), capacity);
  made.push_back(new GCObjectContainer());
  EXPECT_EQ(GCObjectSlots_Capacity(), capacity * 3 / 2);
  EXPECT_EQ(made.back()->gcSlot, capacity) << "the lowest new slot is handed out first";

  const int32_t freed = made[made.size() / 2]->gcSlot;
  delete made[made.size() / 2];
  made.erase(made.begin() + static_cast<long>(made.size() / 2));
  EXPECT_EQ(GCObjectSlots_Get(freed), nullptr);
  made.push_back(new GCObjectContainer());
  EXPECT_EQ(made.back()->gcSlot, freed);
  for (KXObjectBase* o : made) delete o;
}

TEST(RootContainer, HoldsObjectsUntilRemoved) {
  auto* o = new GCObjectContainer();
  EXPECT_FALSE(GC_IsRootObject(o));
  GC_AddRootObject(o);
  EXPECT_TRUE(GC_IsRootObject(o));
  EXPECT_EQ(GC_GetRootContainer()->objectKind, OBJECT_KIND_CONTAINER);
  GC_RemoveRootObject(o);
  EXPECT_FALSE(GC_IsRootObject(o));
  delete o;
}

TEST(VariableNames, NamedIdsStartAt100000AndStay) {
  const int32_t a = VarName_FindOrAdd("vn_test_alpha");
  const int32_t b = VarName_FindOrAdd("vn_test_beta");
  EXPECT_GE(a, VARIABLE_ID_NAMED_BASE);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(VarName_FindOrAdd("vn_test_alpha"), a);
  EXPECT_EQ(VarName_Find("vn_test_beta"), b);
  EXPECT_EQ(VarName_Find("vn_test_never_added"), -1);
  EXPECT_STREQ(VarName_GetName(a), "vn_test_alpha");
  EXPECT_STREQ(VarName_GetName(5), "<unknown built-in variable>");
  EXPECT_STREQ(VarName_GetName(VARIABLE_ID_NAMED_BASE - 1), "<unknown built-in variable>");
}

}  // namespace
