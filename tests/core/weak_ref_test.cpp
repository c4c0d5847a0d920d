// Weak references: reading the target through "ref", freeing it, and retargeting.
#include "engine/core/weak_ref.h"

#include <gtest/gtest.h>

#include "engine/core/var_names.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::RaisedBy;

class WeakRefs : public objtest::ObjectsTest {
 protected:
  KXObjectBase* NewStruct() { return KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false); }
  CWeakRef* WeakTo(KXObjectBase* target) {
    auto* w = new CWeakRef();
    w->SetTarget(target);
    KXObjectBase::AddWeakRef(target, w);
    return w;
  }
  RValue Ref(CWeakRef* w) {
    RValue out = Blank();
    RValue* read = w->GetVariable(VarName_FindOrAdd("ref"));
    RValueCopyConstruct(&out, read);
    return out;
  }
};

TEST_F(WeakRefs, AreStructsOfClassWeakRef) {
  CWeakRef* w = WeakTo(NewStruct());
  EXPECT_EQ(w->objectKind, OBJECT_KIND_WEAKREF);
  EXPECT_STREQ(w->className, "WeakRef");
  EXPECT_EQ(w->prototype, Struct_GetObjectPrototype());
  EXPECT_TRUE(w->HasMember("ref"));
}

TEST_F(WeakRefs, RefReadsTheTargetUntilItIsFreed) {
  KXObjectBase* target = NewStruct();
  CWeakRef* w = WeakTo(target);
  RValue ref = Ref(w);
  ASSERT_EQ(RValueKindOf(&ref), RVK_STRUCT);
  EXPECT_EQ(ref.pObj, target);

  GC_FreeObject(target, false);  // the object's own freeing path
  EXPECT_EQ(w->target, nullptr);
  ref = Ref(w);
  EXPECT_EQ(RValueKindOf(&ref), RVK_UNDEFINED);
  EXPECT_GE(w->gcSlot, 0) << "the weak reference itself stays";
  EXPECT_EQ(GCObjectSlots_Get(w->gcSlot), w);
}

TEST_F(WeakRefs, RefIsNoArray) {
  CWeakRef* w = WeakTo(NewStruct());
  RValue* accessor = w->FindHashedVariable(VarName_FindOrAdd("ref"));
  ASSERT_NE(accessor, nullptr);
  RValue out = Blank();
  EXPECT_EQ(RaisedBy([&] { RValueGetElement(&out, accessor, w, 0, false, false); }),
            "trying to index a property which is not an array");
  EXPECT_TRUE(RValueGetElement(&out, accessor, w, ARRAY_INDEX_WHOLE, false, false));
  EXPECT_EQ(RValueKindOf(&out), RVK_STRUCT);
}

TEST_F(WeakRefs, RetargetingLeavesTheOldListWithTheLastEntryMovingIn) {
  KXObjectBase* first = NewStruct();
  KXObjectBase* second = NewStruct();
  CWeakRef* a = WeakTo(first);
  CWeakRef* b = WeakTo(first);
  CWeakRef* c = WeakTo(first);
  ASSERT_EQ(first->weakRefCount, 3u);
  a->SetTarget(second);
  KXObjectBase::AddWeakRef(second, a);
  ASSERT_EQ(first->weakRefCount, 2u);
  EXPECT_EQ(first->weakRefs[0], c);
  EXPECT_EQ(first->weakRefs[1], b);
  ASSERT_EQ(second->weakRefCount, 1u);
  EXPECT_EQ(Ref(a).pObj, second);

  GC_FreeObject(first, false);
  const RValue gone = Ref(b);
  EXPECT_EQ(RValueKindOf(&gone), RVK_UNDEFINED);
  EXPECT_EQ(Ref(a).pObj, second) << "only the freed target's references go";
}

TEST_F(WeakRefs, AFreedWeakRefLeavesItsTargetsList) {
  KXObjectBase* target = NewStruct();
  CWeakRef* a = WeakTo(target);
  CWeakRef* b = WeakTo(target);
  GC_FreeObject(a, false);
  ASSERT_EQ(target->weakRefCount, 1u);
  EXPECT_EQ(target->weakRefs[0], b);
}

// However often a weak reference is pointed at the same target, the target lists it once,
// so freeing the reference leaves no entry behind that the target's freeing would write to.
TEST_F(WeakRefs, SettingTheSameTargetAgainKeepsOneEntry) {
  KXObjectBase* target = NewStruct();
  CWeakRef* w = WeakTo(target);
  w->SetTarget(target);
  KXObjectBase::AddWeakRef(target, w);
  w->SetTarget(target);
  ASSERT_EQ(target->weakRefCount, 1u);
  EXPECT_EQ(Ref(w).pObj, target);

  GC_FreeObject(w, false);
  EXPECT_EQ(target->weakRefCount, 0u);
  GC_FreeObject(target, false);  // would write through a dangling entry
}

TEST_F(WeakRefs, SettingATargetJoinsItsList) {
  KXObjectBase* first = NewStruct();
  KXObjectBase* second = NewStruct();
  auto* w = new CWeakRef();
  w->SetTarget(first);
  ASSERT_EQ(first->weakRefCount, 1u);
  w->SetTarget(second);
  EXPECT_EQ(first->weakRefCount, 0u);
  ASSERT_EQ(second->weakRefCount, 1u);
  GC_FreeObject(second, false);
  EXPECT_EQ(w->target, nullptr);
}

}  // namespace
