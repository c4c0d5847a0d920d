// The collector keeps what a time source holds (its copy of the callback arguments) alive, and
// lets it go once the source is destroyed.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/world/time_builtins.h"
#include "engine/world/time_source.h"
#include "tests/core/gc_world.h"

namespace {

void F_Nothing(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

class TimeSourceCollector : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    Function_Free();
    TimeFunctions_Register();
    probe = Function_Add("ts_nothing", F_Nothing, -1);
  }
  void TearDown() override {
    TimeSource_ResetAll();
    Function_Free();
    World::TearDown();
  }
  static double Call(const char* name, std::vector<RValue> args) {
    RValue result{};
    result.kind = RVK_UNDEFINED;
    Function_CallByIndex(Function_FindBuiltIn(name), result, nullptr, nullptr, static_cast<int>(args.size()),
                         args.data());
    for (RValue& a : args) RValueDestroy(&a);
    const double d = RValueKindOf(&result) == RVK_NUMBER ? result.val : -99;
    RValueDestroy(&result);
    return d;
  }
  static RValue Number(double d) {
    RValue v{};
    RValueFromReal(&v, d);
    return v;
  }
  int32_t probe = -1;
};

TEST_F(TimeSourceCollector, ArgumentsLiveWhileTheSourceDoes) {
  RefDynamicArrayOfRValue* inner = MakeArray(7, {Number(1)});
  RValue innerValue{};
  innerValue.pArray = inner;
  innerValue.kind = RVK_ARRAY;
  RefDynamicArrayOfRValue* outer = MakeArray(8, {innerValue});
  --inner->referenceCount;  // the outer array's element is its only reference now
  RValue outerValue{};
  outerValue.pArray = outer;
  outerValue.kind = RVK_ARRAY;
  const double id = Call("time_source_create", {Number(1), Number(1), Number(1), Number(probe), outerValue});
  ASSERT_EQ(id, 3);
  GC_CollectAll();
  // The source copied the elements: the outer array goes, the inner one stays with the source.
  EXPECT_EQ(gctest::LiveTags(), (std::set<int32_t>{7}));
  Call("time_source_destroy", {Number(id)});
  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), std::set<int32_t>{});
}

}  // namespace
