// A written game run by the harness: a frame source with a child and a deferred call fire in
// tree order through the real runner's frame tick and update pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/array_support.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/paths/path.h"
#include "tools/harness/harness.h"

namespace {

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "timers", "room_order": ["room_a"]},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a", "events": [{"type": "create", "code": "c0"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 10, "y": 10, "id": 100001}]}]
})";

struct Fired {
  int64_t frame;
  std::string tag;
};
std::vector<Fired> s_Fired;
vnharness::Harness* s_Harness = nullptr;

void F_Mark(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  std::string tag = "L";
  if (argc >= 1 && RValueKindOf(&args[0]) == RVK_STRING) tag = args[0].pRefString->text;
  s_Fired.push_back({s_Harness->frame, tag});
}

RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}
RValue Tagged(const char* tag) {
  RValue array;
  RValueInitUnset(&array);
  array.kind = RVK_UNDEFINED;
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(array);
  array_support::SetLengthChecked(a, 1);
  RValueInitString(&a->items[0], tag);
  return array;
}
double Call(const char* name, std::vector<RValue> args, KXObjectBase* self = nullptr) {
  RValue result;
  RValueFromReal(&result, 0);
  Function_CallByIndex(Function_FindBuiltIn(name), result, self, self, static_cast<int>(args.size()), args.data());
  for (RValue& a : args) RValueDestroy(&a);
  const double d = RValueKindOf(&result) == RVK_NUMBER ? result.val : -99;
  RValueDestroy(&result);
  return d;
}

TEST(TimeGame, SourcesAndDeferredCallsFireInTreeOrderEachFrame) {
  vnharness::Harness h;
  s_Harness = &h;
  s_Fired.clear();
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  double parent = -1, child = -1, later = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    const double mark = Function_Add("harness_mark", F_Mark, -1);
    parent = Call("time_source_create", {Num(1), Num(1), Num(1), Num(mark), Tagged("A"), Num(-1)});
    child = Call("time_source_create", {Num(parent), Num(2), Num(1), Num(mark), Tagged("B"), Num(2)});
    Call("time_source_start", {Num(parent)});
    later = Call("call_later", {Num(2), Num(1), Num(mark)});
  };
  EXPECT_EQ(h.RunGame(5), 0);
  s_Harness = nullptr;
  EXPECT_EQ(parent, 3);
  EXPECT_EQ(child, 4);
  EXPECT_EQ(later, 5);
  std::vector<std::string> seen;
  for (const Fired& f : s_Fired) seen.push_back(std::to_string(f.frame) + f.tag);
  // Per frame: the deferred calls' tree before the game's, a parent before its child; B stops
  // after two repetitions, the one-shot call after one.
  EXPECT_EQ(seen, (std::vector<std::string>{"1A", "2L", "2A", "2B", "3A", "4A", "4B", "5A"}));
}

TEST(TimeGame, AnInstanceFollowsAGridPathAroundAWallToItsGoal) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  double found = -1;
  std::vector<std::pair<float, float>> points;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0) return;
    const double grid = Call("mp_grid_create", {Num(0), Num(0), Num(4), Num(4), Num(10), Num(10)});
    for (int v = 0; v < 3; ++v) Call("mp_grid_add_cell", {Num(grid), Num(2), Num(v)});
    const int32_t path = Path_Add();
    found = Call("mp_grid_path", {Num(grid), Num(path), Num(10), Num(10), Num(35), Num(5), Num(0)}, self);
    for (int32_t i = 0; i < Path_Find(path)->GetCount(); ++i) {
      points.emplace_back(Path_Find(path)->GetPoint(i).x, Path_Find(path)->GetPoint(i).y);
    }
    Call("path_start", {Num(path), Num(5), Num(0), Num(1)}, self);
  };
  std::pair<float, float> at{-1, -1};
  h.afterFrame = [&](int64_t) {
    const auto in = vnharness::Harness::Instances();
    if (!in.empty()) at = {in[0]->x, in[0]->y};
  };
  EXPECT_EQ(h.RunGame(40), 0);
  Path_FreeAll();  // the run leaves script-made paths to the process's end
  EXPECT_EQ(found, 1);
  // Down, under the wall and up the right side.
  EXPECT_EQ(points, (std::vector<std::pair<float, float>>{
                        {10, 10}, {15, 25}, {15, 35}, {25, 35}, {35, 35}, {35, 25}, {35, 15}, {35, 5}}));
  EXPECT_EQ(at, (std::pair<float, float>{35, 5}));
}

}  // namespace
