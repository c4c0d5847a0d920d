// The game-code layer: its guards put everything back when an exception passes, and its
// variable and call helpers reach the runtime by id.
#include "engine/core/tsl.h"

#include <gtest/gtest.h>

#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/operators.h"
#include "engine/core/var_names.h"
#include "tests/core/fake_instances.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::Text;

KXObjectBase* g_SeenSelf = nullptr;

void Thrower(RValue&, KXObjectBase* self, KXObjectBase*, int, RValue*) {
  g_SeenSelf = self;
  Error_Raise("from the body");
}

class Tsl : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    if (s_Thrower < 0) s_Thrower = Function_Add("thrower", Thrower, 0);
  }
  static inline int32_t s_Thrower = -1;
};

TEST_F(Tsl, GuardsPutEverythingBackWhenAnExceptionPasses) {
  fakeworld::FakeWorld world;
  world.AddObject(0, "obj");
  world.AddInstance(100001, 0);
  KXObjectBase* i2 = world.AddInstance(100002, 0);
  KXObjectBase* caller = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  KXObjectBase* before = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  g_CurrentSelf = before;
  const int32_t blocks = MemoryManager_LiveBlocks();
  KXObjectBase* self = caller;
  KXObjectBase* other = caller;
  EXPECT_EQ(objtest::RaisedBy([&] {
              tsl::Frame frame("tsl_Script_guarded", self);
              tsl::Value local("a local string");
              tsl::Value target(0.0);
              tsl::With with(self, other, &target.v);
              ASSERT_EQ(with.count(), 2);
              tsl::WriteOwner owner(self);
              tsl::Value result;
              tsl::CallBuiltin(s_Thrower, self, other, &result.v);
            }),
            "from the body");
  EXPECT_EQ(g_SeenSelf, i2) << "the with body runs on the last instance gathered first";
  EXPECT_EQ(self, caller);
  EXPECT_EQ(other, caller);
  EXPECT_EQ(g_CurrentSelf, before);
  EXPECT_EQ(g_ScriptStackTop, nullptr);
  EXPECT_EQ(GCRootStack_Top(), nullptr);
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks) << "the local string and the with list are freed";
  world.Release();
}

TEST_F(Tsl, VariablesByIdAndArrayElements) {
  KXObjectBase* self = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  const int32_t count = VarName_FindOrAdd("count");
  tsl::Frame frame("tsl_Script_vars", self);
  tsl::Value one(1);
  tsl::Store(self, count, &one.v);
  RValueIncrement(tsl::Slot(self, count));
  tsl::Value read;
  tsl::Load(self, count, &read.v);
  EXPECT_EQ(read.v.val, 2);

  KXObjectBase* child = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  child->prototype = self;
  EXPECT_EQ(tsl::Read(child, count)->val, 2) << "reads follow the prototype chain";

  tsl::Value list;
  for (int i = 0; i < 3; ++i) {
    tsl::Value v(10.0 * i);
    tsl::SetElement(&list.v, i, &v.v);
  }
  ASSERT_EQ(RValueKindOf(&list.v), RVK_ARRAY);
  EXPECT_EQ(list.v.pArray->length, 3);
  EXPECT_EQ(tsl::Element(&list.v, 2)->val, 20);
  EXPECT_EQ(list.v.pArray->owner, self) << "arrays made by the code belong to its self";
  EXPECT_EQ(GCRootStack_Top(), nullptr);
}

TEST_F(Tsl, QuietReadsOnlySetTheFlag) {
  {
    tsl::Quiet quiet;
    Error_Raise("not shown");
    EXPECT_TRUE(g_ErrorOccurred);
  }
  EXPECT_FALSE(g_ErrorsSuppressed);
}

}  // namespace
