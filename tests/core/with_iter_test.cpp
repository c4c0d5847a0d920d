// `with` iteration over self, other, all, object indexes, instance ids, structs and the kinds
// that name no instance.
#include "engine/core/with_iter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/fake_instances.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::StructOf;

class WithStatement : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    world.AddObject(0, "obj_parent");
    world.AddObject(1, "obj_child", 0);
    world.AddObject(2, "obj_other");
    a = world.AddInstance(100001, 0);
    b = world.AddInstance(100002, 1);
    c = world.AddInstance(100003, 2);
    off = world.AddInstance(100004, 1, INSTANCE_FLAG_DEACTIVATED);
    self = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    other = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  }
  void TearDown() override {
    world.Release();
    ObjectsTest::TearDown();
  }

  // Runs the compiled pattern and answers the count, each pass's (self, other) and what self
  // and other are afterwards.
  struct Run {
    int32_t count;
    std::vector<KXObjectBase*> selves;
    std::vector<KXObjectBase*> others;
    bool restored;
  };
  Run Iterate(const RValue& target) {
    KXObjectBase* s = self;
    KXObjectBase* o = other;
    WithIterator it;
    Run run{VM_WithBegin(&it, &s, &o, &target), {}, {}, false};
    if (run.count > 0) {
      do {
        run.selves.push_back(s);
        run.others.push_back(o);
      } while (VM_WithNext(&it, &s, &o));
    }
    VM_WithEnd(&it, &s, &o);
    run.restored = s == self && o == other;
    return run;
  }

  fakeworld::FakeWorld world;
  KXObjectBase *a, *b, *c, *off, *self, *other;
};

TEST_F(WithStatement, TargetsAndWhatTheBodySees) {
  KXObjectBase* strukt = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  using V = std::vector<KXObjectBase*>;
  struct Case {
    const char* what;
    RValue target;
    int32_t count;
    V selves;
    V others;  // empty: every pass has the saved self as other
  } cases[] = {
      {"self", Num(-1), 1, {self}, {}},
      {"self alias -6", Num(-6), 1, {self}, {}},
      {"other swaps", Num(-2), 1, {other}, {}},
      {"all from the end of the active list, skipping the deactivated", Num(-3), 3, {c, b, a}, {}},
      {"noone", Num(-4), -1, {}, {}},
      {"global", Num(-5), -1, {}, {}},
      {"-7", Num(-7), -1, {}, {}},
      {"another negative", Num(-8), 0, {}, {}},
      {"object with descendants, last gathered first", Num(0), 2, {b, a}, {}},
      {"object without instances", Num(5), 0, {}, {}},
      {"instance id", Num(100003), 1, {c}, {}},
      {"deactivated instance id", Num(100004), 0, {}, {}},
      {"missing instance id", Num(100099), 0, {}, {}},
      {"int32 kind", [] { RValue v = Blank(RVK_INT32); v.v32 = 100002; return v; }(), 1, {b}, {}},
      {"reference kind", [] { RValue v = Blank(RVK_REF); v.v64 = 0x7FF8000000000000ll | 100001; return v; }(), 1, {a}, {}},
      {"undefined", Blank(RVK_UNDEFINED), -1, {}, {}},
      {"struct", StructOf(strukt), 1, {strukt}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Run run = Iterate(k.target);
    EXPECT_EQ(run.count, k.count);
    EXPECT_EQ(run.selves, k.selves);
    EXPECT_EQ(run.others, V(run.selves.size(), self));
    EXPECT_TRUE(run.restored);
  }
}

TEST_F(WithStatement, AnInstanceMetAgainMovesToTheEndAndIsVisitedOnce) {
  world.MarkChanged(c);  // of another object: not gathered
  world.MarkChanged(a);  // listed already: moves behind b
  const Run run = Iterate(Num(0));
  EXPECT_EQ(run.selves, (std::vector<KXObjectBase*>{a, b}));
}

TEST_F(WithStatement, PendingObjectChangesAndActivationsOfTheObjectAreVisited) {
  KXObjectBase* changed = world.AddInstance(100010, 1, 0, false);  // changed to the child this step
  KXObjectBase* activated = world.AddInstance(100011, 1, 0, false);
  world.MarkChanged(changed);
  world.MarkActivated(activated);
  const Run run = Iterate(Num(0));
  EXPECT_EQ(run.selves, (std::vector<KXObjectBase*>{activated, changed, b, a}));
}

TEST_F(WithStatement, TheListIsASnapshotTakenAtTheStart) {
  KXObjectBase* s = self;
  KXObjectBase* o = other;
  WithIterator it;
  RValue all = Num(-3);
  ASSERT_EQ(VM_WithBegin(&it, &s, &o, &all), 3);
  world.AddInstance(100020, 2);        // created in the loop: not visited
  world.SetFlags(b, INSTANCE_FLAG_DESTROYED);  // destroyed in the loop: still visited
  std::vector<KXObjectBase*> seen{s};
  while (VM_WithNext(&it, &s, &o)) seen.push_back(s);
  VM_WithEnd(&it, &s, &o);
  EXPECT_EQ(seen, (std::vector<KXObjectBase*>{c, b, a}));
}

TEST_F(WithStatement, KindsThatNameNoInstanceAreRaisedNotTakenAsPointers) {
  RValue pointer = Blank(RVK_PTR);
  pointer.ptr = a;  // a real object: still refused
  RValue array = Blank(RVK_ARRAY);
  RValue null = Blank(RVK_NULL);
  for (const RValue& target : {Num(-9), pointer, array, null}) {
    KXObjectBase* s = self;
    KXObjectBase* o = other;
    WithIterator it;
    EXPECT_EQ(RaisedBy([&] { VM_WithBegin(&it, &s, &o, &target); }), "invalid with reference");
    g_ErrorsSuppressed = true;
    EXPECT_EQ(VM_WithBegin(&it, &s, &o, &target), 0) << "suppressed: nothing runs";
    EXPECT_EQ(s, self);
    VM_WithEnd(&it, &s, &o);
    g_ErrorsSuppressed = false;
  }
}

TEST_F(WithStatement, InstancesById) {
  EXPECT_EQ(Instance_FindById(100002), b);
  EXPECT_EQ(Instance_FindById(100004), off) << "whatever its state";
  EXPECT_EQ(Instance_FindById(-1), nullptr);
  EXPECT_EQ(Instance_FindById(123), nullptr);
}

}  // namespace
