// The game code kit: values with the runtime's rules, the frame guard of every function kind,
// and, on the real runner, variables, `with` and calls as game functions use them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/compiled_game.h"
#include "engine/core/stack_trace.h"
#include "engine/runner/instances/instance.h"
#include "game/kit/kit.h"
#include "tests/game/kit_game.h"
#include "tools/harness/harness.h"

namespace {

using kit::Value;

// What the functions below saw of their frame.
struct FrameSeen {
  std::string name;
  KXObjectBase* currentSelf = nullptr;
  int32_t depth = 0;
};
std::vector<FrameSeen> s_Frames;

void NoteFrame() { s_Frames.push_back({g_ScriptStackTop ? g_ScriptStackTop->name : "", g_CurrentSelf, StackTrace_Depth()}); }

}  // namespace

KIT_SCRIPT(kit_test_args) {
  NoteFrame();
  return arg(0) + arg(1) * 10 + argc() * 100 + (arg(5).is_undefined() ? 1000 : 0);
}

// Raises from inside a `with` and a nested call: "Illegal array use".
KIT_SCRIPT(kit_test_raise) {
  NoteFrame();
  KXObjectBase* before = self.p;
  for (kit::Obj o : with(Value(-2))) {  // other
    (void)o;
    if (self.p == before) return Value("with did not change self");
    return Value(kit::new_array() < 1);
  }
  return {};
}

KIT_SCRIPT(kit_test_calls_args) { return call(kit::script<"kit_test_args">, 1, 2); }

KIT_OBJECT_EVENT(obj_kit_test, Step, 0) { NoteFrame(); }
KIT_ROOM_CREATE(room_kit_test) { NoteFrame(); }
KIT_ROOM_INSTANCE_CREATE(room_kit_test, 7) { NoteFrame(); }
KIT_TIMELINE_MOMENT(tl_kit_test, 3) { NoteFrame(); }
KIT_GLOBAL_SCRIPT(kit_test_file) { NoteFrame(); }

namespace {

// ---- Values -----------------------------------------------------------------------------

TEST(KitValue, OperatorsAndComparisonFollowTheRuntime) {
  const Value a = 0.1, b = 0.2;
  EXPECT_TRUE(a + b == 0.3);  // within the epsilon
  EXPECT_TRUE(Value(1.000001) == 1);
  EXPECT_FALSE(Value(1.001) == 1);
  EXPECT_TRUE(Value(2) < 3 && 3 > Value(2) && Value(2) <= 2 && Value(2) >= 2.000001);
  // Undefined against a number: neither less, greater nor equal.
  const Value u;
  EXPECT_FALSE(u < 1);
  EXPECT_FALSE(u > 1);
  EXPECT_FALSE(u == 1);
  EXPECT_FALSE(u >= 0);
  EXPECT_EQ((Value(7) % Value(4)).real(), 3);
  EXPECT_EQ((10 - Value(4) * 2 / Value(4)).real(), 8);
  Value c = 1;
  c += 2;
  ++c;
  c -= 0.5;
  EXPECT_EQ(c.real(), 3.5);
  EXPECT_TRUE(Value(true).kind() == RVK_BOOL && Value(1).is_number());
  // Texts: + concatenates, == compares the text.
  const Value t = concat(Value("a"), Value("b"), Value("c"));
  EXPECT_STREQ(t.text(), "abc");
  EXPECT_TRUE(t == Value("abc"));
  EXPECT_EQ(Value("abc").text()[0], 'a');
  EXPECT_EQ(Value(3).text(), nullptr);
}

TEST(KitValue, TruthAndConversionsAreTheRuntimes) {
  struct Case {
    Value v;
    bool truth;
  };
  const Case cases[] = {{Value(0.5), false}, {Value(0.51), true}, {Value(-1), false}, {Value(), false},
                        {Value("true"), true}, {Value("false"), false}, {Value(true), true}};
  for (const Case& c : cases) EXPECT_EQ(kit::truth(c.v), c.truth);
  EXPECT_EQ(Value(3.7).i32(), 3);
  EXPECT_EQ(Value(-3.7).i32(), -3);
  EXPECT_EQ(Value::Int64(1LL << 40).i64(), 1LL << 40);
  EXPECT_EQ(Value("12.5").real(), 12.5);
}

TEST(KitValue, ArraysGrowWithZerosAndCopiesShareUntilWritten) {
  Value a;
  a.set(3, 9);
  ASSERT_TRUE(a.is_array());
  EXPECT_EQ(a.length(), 4);
  EXPECT_EQ(a[0].real(), 0);  // the skipped cells are the number 0
  EXPECT_TRUE(a[0].is_number());
  EXPECT_EQ(a[Value(3.2)].real(), 9);
  Value copy = a;
  Value moved = std::move(copy);
  EXPECT_TRUE(copy.is_undefined());
  EXPECT_EQ(moved[3].real(), 9);
  Value e = kit::new_array();
  EXPECT_TRUE(e.is_array());
  EXPECT_EQ(e.length(), 0);
  EXPECT_EQ(Value(5).length(), 0);
}

// ---- Frame guards -------------------------------------------------------------------------

class KitFrames : public ::testing::Test {
 protected:
  void SetUp() override { s_Frames.clear(); }
};

TEST_F(KitFrames, EveryKindPushesItsCodeNameAndSelfAndPutsThemBack) {
  KXObjectBase* const outerSelf = g_CurrentSelf;
  const int32_t depth = StackTrace_Depth();
  Value self = kit::new_struct();
  KXObjectBase* s = self.raw()->pObj;
  for (const char* name : {"tsl_Object_obj_kit_test_Step_0", "tsl_Room_room_kit_test_Create",
                           "tsl_RoomCC_room_kit_test_7_Create", "tsl_Timeline_tl_kit_test_3"}) {
    const CompiledFunction* f = GameFunctions_Find(name);
    ASSERT_NE(f, nullptr) << name;
    f->event(s, nullptr);
  }
  RValue result;
  GameFunctions_Find("tsl_GlobalScript_kit_test_file")->script(s, s, &result, 0, nullptr);
  ASSERT_EQ(s_Frames.size(), 5u);
  EXPECT_EQ(s_Frames[0].name, "tsl_Object_obj_kit_test_Step_0");
  EXPECT_EQ(s_Frames[1].name, "tsl_Room_room_kit_test_Create");
  EXPECT_EQ(s_Frames[2].name, "tsl_RoomCC_room_kit_test_7_Create");
  EXPECT_EQ(s_Frames[3].name, "tsl_Timeline_tl_kit_test_3");
  EXPECT_EQ(s_Frames[4].name, "tsl_GlobalScript_kit_test_file");
  for (const FrameSeen& f : s_Frames) {
    EXPECT_EQ(f.currentSelf, s);
    EXPECT_EQ(f.depth, depth + 1);
  }
  EXPECT_TRUE(RValueKindOf(&result) == RVK_UNDEFINED);
  EXPECT_EQ(g_CurrentSelf, outerSelf);
  EXPECT_EQ(StackTrace_Depth(), depth);
}

TEST_F(KitFrames, ScriptsSeeTheirArgumentsAndUndefinedPastThem) {
  Value one = 5, two = 6;
  RValue* args[] = {one.raw(), two.raw()};
  Value result;
  GameFunctions_Find("tsl_Script_kit_test_args")->script(nullptr, nullptr, result.raw(), 2, args);
  EXPECT_EQ(result.real(), 5 + 60 + 200 + 1000);
  ASSERT_EQ(s_Frames.size(), 1u);
  EXPECT_EQ(s_Frames[0].name, "tsl_Script_kit_test_args");
}

TEST_F(KitFrames, AScriptExceptionLeavesFrameSelfAndWithAsTheyWere) {
  KXObjectBase* const outerSelf = g_CurrentSelf;
  const int32_t depth = StackTrace_Depth();
  Value self = kit::new_struct(), other = kit::new_struct();
  Value result;
  bool raised = false;
  try {
    GameFunctions_Find("tsl_Script_kit_test_raise")->script(self.raw()->pObj, other.raw()->pObj, result.raw(), 0, nullptr);
  } catch (...) {
    raised = true;
  }
  EXPECT_TRUE(raised) << (result.text() ? result.text() : "");
  ASSERT_EQ(s_Frames.size(), 1u);
  EXPECT_EQ(s_Frames[0].currentSelf, self.raw()->pObj);
  EXPECT_EQ(g_CurrentSelf, outerSelf);
  EXPECT_EQ(StackTrace_Depth(), depth);
}

TEST_F(KitFrames, AScriptHandleNeverBoundRaisesInsteadOfCalling) {
  kit::UnbindNames();
  KXObjectBase* const outerSelf = g_CurrentSelf;
  const int32_t depth = StackTrace_Depth();
  Value result;
  EXPECT_ANY_THROW(GameFunctions_Find("tsl_Script_kit_test_calls_args")->script(nullptr, nullptr, result.raw(), 0, nullptr));
  EXPECT_TRUE(s_Frames.empty());  // kit_test_args never ran
  EXPECT_EQ(g_CurrentSelf, outerSelf);
  EXPECT_EQ(StackTrace_Depth(), depth);
}

}  // namespace

// ---- On the runner ------------------------------------------------------------------------

namespace {
std::function<void(kit::Body&)> s_InCreate;
}  // namespace

KIT_OBJECT_EVENT(obj_ctl, Create, 0) {
  if (s_InCreate) s_InCreate(*this);
}

namespace {

auto& score = kit::var<"score">;
auto& list = kit::var<"list">;
auto& total = kit::var<"g_total">;
auto& x = kit::var<"x">;  // a built-in variable

// obj_ctl (index 0) with the create event; three obj_a (1) and one obj_b (2), each placed at x
// 10, 20, 30 and 40; obj_b's parent is obj_a.
const char kGame[] = R"({
  "header": {"bytecode_version": 17, "name": "kit", "window_width": 64, "window_height": 64, "game_speed": 60},
  "code": [{"name": "tsl_Object_obj_ctl_Create_0"}],
  "objects": [
    {"name": "obj_ctl", "events": [{"type": "create", "code": "tsl_Object_obj_ctl_Create_0"}]},
    {"name": "obj_a"}, {"name": "obj_b", "parent": "obj_a"}
  ],
  "rooms": [{"name": "room_kit", "width": 64, "height": 64, "instances": [
    {"object": "obj_a", "x": 10, "y": 0}, {"object": "obj_a", "x": 20, "y": 0}, {"object": "obj_a", "x": 30, "y": 0},
    {"object": "obj_b", "x": 40, "y": 0}, {"object": "obj_ctl", "x": 0, "y": 0}]}]
})";

class KitOnRunner : public ::testing::Test {
 protected:
  void TearDown() override { s_InCreate = nullptr; }
  void RunInCreate(std::function<void(kit::Body&)> body) {
    bool ran = false;
    s_InCreate = [&](kit::Body& b) {
      ran = true;
      body(b);
    };
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    kitgame::Game game({"tsl_Object_obj_ctl_Create_0"});
    kit::InstallNameCheck();
    h.game = &game.info;
    EXPECT_EQ(h.RunGame(1), 0) << (h.error.lines.empty() ? "" : h.error.lines.back().c_str());
    kit::RemoveNameCheck();
    EXPECT_TRUE(ran);
  }
  vnharness::Harness h;
};

TEST_F(KitOnRunner, VariablesOfSelfOtherGlobalsAndTargets) {
  RunInCreate([](kit::Body& b) {
    // self's named and built-in variables, whole and by element.
    b.self.set(score, 4);
    b.self.add(score, 1.5);
    EXPECT_EQ(b.self.get(score).real(), 5.5);
    EXPECT_EQ(b.self.get(x).real(), 0);
    b.self.set(x, 12);
    EXPECT_EQ(b.self.get(x).real(), 12);
    b.self.set(list, 2, Value("c"));
    EXPECT_EQ(b.self.get(list).length(), 3);
    EXPECT_STREQ(b.self.get(list, 2).text(), "c");
    // globals
    b.global.set(total, 7);
    EXPECT_EQ(b.global.get(total).real(), 7);
    b.global.set(total, 1, 8);  // the number becomes an array
    EXPECT_EQ(b.global.length(total), 2);
    EXPECT_EQ(b.global.get(total, 1).real(), 8);
    // through an object index: every instance of obj_a and its child obj_b
    b.at(1).set(score, 3);
    double sum = 0;
    for (kit::Obj o : b.with(1)) sum += o.get(score).real();
    EXPECT_EQ(sum, 12);
    // through an instance reference and a struct
    const Value made = b.call(kit::builtin<"instance_create_depth">, 5, 6, 0, 2);
    b.at(made).set(score, 9);
    EXPECT_EQ(b.at(made).get(score).real(), 9);
    EXPECT_EQ(b.at(made).get(x).real(), 5);
    const Value st = kit::new_struct();
    b.at(st).set(score, Value("s"));
    EXPECT_STREQ(b.at(st).get(score).text(), "s");
    // A read through an object without instances raises, unless quiet, which says it failed.
    EXPECT_ANY_THROW(b.at(3).get(x));
    {
      kit::Quiet quiet;
      const Value v = b.at(3).get(x);
      EXPECT_TRUE(quiet.failed());
      EXPECT_TRUE(v.is_undefined());
    }
    EXPECT_ANY_THROW(b.at(3).get(x));  // the suppression ended with its scope
  });
}

TEST_F(KitOnRunner, WithVisitsTheInstancesAndPutsSelfAndOtherBackHoweverItEnds) {
  RunInCreate([](kit::Body& b) {
    KXObjectBase* const self = b.self.p;
    KXObjectBase* const other = b.other.p;
    std::vector<double> xs;
    for (kit::Obj o : b.with(1)) {
      EXPECT_EQ(o.p, b.self.p);
      EXPECT_EQ(b.other.p, self);  // other is the caller's self inside
      xs.push_back(b.self.get(x).real());
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(b.self.p, self);
    EXPECT_EQ(b.other.p, other);
    // Left by break, then by an exception.
    int passes = 0;
    for (kit::Obj o : b.with(2)) {
      (void)o;
      ++passes;
      break;
    }
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(b.self.p, self);
    try {
      for (kit::Obj o : b.with(1)) {
        (void)o;
        throw 1;
      }
    } catch (int) {
    }
    EXPECT_EQ(b.self.p, self);
    EXPECT_EQ(b.other.p, other);
    int all = 0;
    for (kit::Obj o : b.with(kit::kAll)) all += o.p != nullptr;
    EXPECT_EQ(all, 5);  // the five placed instances, the controller among them
    // No instance, an undefined target: no pass.
    for (const Value& t : {Value(-4), Value()}) {
      int n = 0;
      for (kit::Obj o : b.with(t)) {
        (void)o;
        ++n;
      }
      EXPECT_EQ(n, 0);
    }
  });
}

TEST_F(KitOnRunner, BuiltinsAndMethodValuesAreCalledWithTheirArguments) {
  RunInCreate([](kit::Body& b) {
    EXPECT_EQ(b.call(kit::builtin<"array_length">, kit::new_array()).real(), 0);
    EXPECT_EQ(b.call(kit::builtin<"asset_get_index">, Value("obj_b")).real(), 2);
    // A text literal goes as a text, not as a bool; beside a number it stays one too.
    EXPECT_EQ(b.call(kit::builtin<"asset_get_index">, "obj_b").real(), 2);
    EXPECT_EQ(b.call(kit::builtin<"asset_get_index">, "obj_nothing").real(), -1);
    EXPECT_EQ(b.call(kit::builtin<"instance_number">, 1).real(), 4);
    // A number naming a built-in is called as that built-in.
    const Value index = Function_FindBuiltIn("array_length");
    Value a;
    a.set(4, 1);
    EXPECT_EQ(b.call(index, a).real(), 5);
    // A method of a script, unbound and bound to a struct: both run the script's entry.
    const Value m = b.method(kit::script<"kit_test_args">);
    EXPECT_EQ(b.call(m, 1, 2).real(), 1 + 20 + 200 + 1000);
    const Value st = kit::new_struct();
    s_Frames.clear();
    EXPECT_EQ(b.call(b.method(kit::script<"kit_test_args">, st.raw()->pObj), 3, 4).real(), 3 + 40 + 200 + 1000);
    ASSERT_EQ(s_Frames.size(), 1u);
    EXPECT_EQ(s_Frames[0].currentSelf, st.raw()->pObj);
  });
}

TEST(KitNames, ABuiltinHandleMustResolveToTheBuiltinOfItsName) {
  kitgame::Game game({});
  char error[256] = "";
  // Variables resolved, function records left as the generator writes them (id 0) with no
  // built-in table behind them, and no compiled entries for the script handles.
  int32_t id = 100000;
  for (VariableRef* v : game.variables)
    if (v) v->id = id++;
  EXPECT_FALSE(kit::BindNames(&game.info, error, sizeof error));
  EXPECT_EQ(std::string(error).rfind("Unable to find function ", 0), 0u) << error;
  kit::UnbindNames();
  EXPECT_EQ(kit::builtin<"array_length">.id, -1);
  EXPECT_EQ(kit::script<"kit_test_args">.entry, nullptr);
}

}  // namespace
