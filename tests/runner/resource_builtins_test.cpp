// The resource built-ins on the real runner: registration order and gating, asset lookup,
// script calls, and the object, room, path, timeline and tag families, run from a harness
// game's create event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/ref_string.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/vm_call.h"
#include "engine/platform/message_box.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/timeline.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// One value as a test reads it back: a number, a text, or an array of numbers.
struct Seen {
  uint32_t kind = RVK_UNDEFINED;
  double number = 0;
  std::string text;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  int64_t raw = 0;
  std::string error;  // the raised message, "" when none
};

RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

RValue Str(const char* text) {
  RValue v;
  v.flags = 0;
  RValueInitUnset(&v);
  RValueSetString(&v, text);
  return v;
}

Seen Read(const RValue& r) {
  Seen s;
  s.kind = RValueKindOf(&r);
  s.raw = r.v64;
  if (s.kind == RVK_NUMBER) s.number = r.val;
  if (s.kind == RVK_STRING) s.text = r.pRefString && r.pRefString->text ? r.pRefString->text : "";
  if (s.kind == RVK_ARRAY && r.pArray) {
    for (int32_t i = 0; i < r.pArray->length; ++i) {
      const RValue& e = r.pArray->items[i];
      if (RValueKindOf(&e) == RVK_STRING) s.texts.push_back(e.pRefString->text);
      else s.numbers.push_back(e.val);
    }
  }
  return s;
}

// Calls a built-in by name as compiled code does, catching a raised error.
Seen Call(KXObjectBase* self, const char* name, std::vector<RValue> args) {
  RValue result;
  RValueFromReal(&result, -12345);
  std::vector<RValue*> pointers;
  for (RValue& a : args) pointers.push_back(&a);
  const int32_t index = Function_FindBuiltIn(name);
  Seen s;
  if (index < 0) {
    s.error = std::string("not registered: ") + name;
  } else {
    try {
      VM_CallBuiltIn(self, self, &result, static_cast<int>(pointers.size()), index, pointers.data());
      s = Read(result);
    } catch (const KXTSLException& e) {
      s = Read(result);
      s.error = e.Message() ? e.Message() : "?";
    }
  }
  RValueDestroy(&result);
  for (RValue& a : args) RValueDestroy(&a);
  return s;
}

RValue ArrayOf(std::vector<RValue> items) {
  RValue v;
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  Array_SetLength(a, static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) a->items[i] = items[i];
  v.pArray = a;
  v.flags = 0;
  v.kind = RVK_ARRAY;
  return v;
}

std::string Game(int major) {
  return std::string(R"({
  "header": {"bytecode_version": 17, "name": "res", "major_version": )") +
         std::to_string(major) + R"(, "room_order": ["room_main", "room_other"]},
  "code": [{"name": "runner_create"}, {"name": "made_create"}, {"name": "runner_step"}],
  "variables": {"list": []}, "functions": [],
  "scripts": [{"name": "s_args", "code": 64}, {"name": "s_nested", "code": 65}],
  "objects": [
    {"name": "obj_runner", "events": [{"type": "create", "subtype": 0, "code": "runner_create"},
                                      {"type": "step", "subtype": 0, "code": "runner_step"}]},
    {"name": "obj_a"}, {"name": "obj_b", "parent": "obj_a"}, {"name": "obj_c", "parent": "obj_b"},
    {"name": "obj_made", "events": [{"type": "create", "subtype": 0, "code": "made_create"}]},
    {"name": "shared"}],
  "paths": [{"name": "p_three", "kind": 0, "closed": false, "precision": 4,
             "points": [[0, 0, 100], [10, 0, 100], [20, 0, 50]]}],
  "rooms": [
    {"name": "room_main", "instances": [{"object": "obj_runner", "x": 0, "y": 0}]},
    {"name": "room_other"}]
})";
}

class Resource : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBox_ = g_MessageBoxProvider;
    g_MessageBoxProvider = [](const char*) { return MESSAGE_BOX_OK; };
  }
  void TearDown() override { g_MessageBoxProvider = savedBox_; }
  void Build(int major) {
    std::string error;
    ASSERT_TRUE(h.Build(Game(major), &error)) << error;
  }
  // Runs body once in the runner's create event.
  void RunInCreate(int major, const std::function<void(KXObjectBase*)>& body, int64_t frames = 2) {
    Build(major);
    bool ran = false;
    h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
      if (code == 0 && !ran) {
        ran = true;
        body(self);
      }
    };
    h.RunGame(frames);
    ASSERT_TRUE(ran);
  }
  Harness h;
  MessageBoxProviderFn savedBox_ = nullptr;
};

// ---- Registration ----

TEST_F(Resource, NewerFormatRegistersEveryNameInOrderAndOlderOmitsTheGatedOnes) {
  ASSERT_EQ(ResourceFunctions_Count(), 210);
  ASSERT_EQ(ResourceFunctions_GatedCount(), 66);
  for (int major : {1, 2}) {
    SCOPED_TRACE(major);
    RunInCreate(major, [&](KXObjectBase*) {
      const int32_t first = Function_FindBuiltIn(ResourceFunctions_Name(0));
      ASSERT_GE(first, 0);
      int32_t at = first;
      for (int32_t i = 0; i < ResourceFunctions_Count(); ++i) {
        const char* name = ResourceFunctions_Name(i);
        const int32_t found = Function_FindBuiltIn(name);
        if (major < 2 && ResourceFunctions_Gated(i)) {
          EXPECT_EQ(found, -1) << name;
          continue;
        }
        EXPECT_EQ(found, at) << name;
        ++at;
      }
      // The two colour names share one body; the four cache names answer 0.
      TSLBuiltinFn a = nullptr, b = nullptr;
      Function_Get(Function_FindBuiltIn("room_set_background_color"), nullptr, &a, nullptr);
      Function_Get(Function_FindBuiltIn("room_set_background_colour"), nullptr, &b, nullptr);
      EXPECT_EQ(a, b);
    });
  }
}

TEST_F(Resource, FamiliesBuiltAboveTheRunnerTakeTheirPlaces) {
  RunInCreate(2, [&](KXObjectBase* self) {
    // The sequence and curve bodies replace their placeholders.
    for (const char* name : {"sequence_exists", "animcurve_exists"}) {
      const Seen answer = Call(self, name, {Num(999)});
      EXPECT_EQ(answer.error, "") << name;
      EXPECT_EQ(answer.number, 0) << name;
    }
    const Seen zero = Call(self, "sprite_get_tpe", {Num(0), Num(0)});
    EXPECT_EQ(zero.error, "");
    EXPECT_EQ(zero.number, 0);
  });
}

// ---- Asset lookup and script calls ----

TEST_F(Resource, AssetLookupGivesIndexAndKindInTableOrder) {
  RunInCreate(2, [&](KXObjectBase* self) {
    struct Case {
      const char* name;
      double index;
      double kind;
    } cases[] = {
        {"obj_b", 2, 0}, {"room_other", 1, 3}, {"p_three", 0, 5}, {"s_nested", 100001, 6}, {"nothing here", -1, -1},
        {"OBJ_B", -1, -1},  // names are case-sensitive
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Call(self, "asset_get_index", {Str(c.name)}).number, c.index);
      EXPECT_EQ(Call(self, "asset_get_type", {Str(c.name)}).number, c.kind);
    }
  });
}

TEST_F(Resource, ANameInTwoTablesGivesTheEarlierTable) {
  // A sprite and a sound both named "shared" give the sprite; an object of that name beats both.
  static int32_t (*sprite)(const char*) = [](const char* n) { return std::string(n) == "dual" ? 7 : -1; };
  static int32_t (*sound)(const char*) = [](const char* n) { return std::string(n) == "dual" ? 3 : -1; };
  static int32_t (*background)(const char*) = [](const char* n) { return std::string(n) == "bg" ? 4 : -1; };
  g_AssetNameSeams[ASSET_SPRITE].find = sprite;
  g_AssetNameSeams[ASSET_SOUND].find = sound;
  g_AssetNameSeams[ASSET_BACKGROUND].find = background;
  for (int major : {1, 2}) {
    RunInCreate(major, [&](KXObjectBase* self) {
      EXPECT_EQ(Call(self, "asset_get_index", {Str("dual")}).number, 7);
      EXPECT_EQ(Call(self, "asset_get_type", {Str("dual")}).number, 1);
      EXPECT_EQ(Call(self, "asset_get_type", {Str("bg")}).number, major >= 2 ? 9 : 4);
    });
  }
  for (AssetNameSeam& s : g_AssetNameSeams) s = AssetNameSeam{};
}

TEST_F(Resource, ScriptExecuteRunsScriptsAndBuiltInsAndRestoresTheArgumentCount) {
  std::vector<int32_t> counts;
  Build(2);
  bool ran = false;
  std::vector<Seen> seen;
  h.script = [&](int32_t slot, KXObjectBase* self, RValue* result, int argc, RValue** args) {
    counts.push_back(g_ScriptArgumentCount);
    if (slot == 1) {  // s_nested calls s_args with three values, then reports its own count
      Call(self, "script_execute", {Num(100000), Num(1), Num(2), Num(3)});
      counts.push_back(g_ScriptArgumentCount);
    }
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += RValueKindOf(args[i]) == RVK_NUMBER ? args[i]->val : 100;
    RValueAssignReal(result, sum);
  };
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    const int32_t before = g_ScriptArgumentCount;
    seen.push_back(Call(self, "script_execute", {Num(100000), Num(4), Num(5)}));
    EXPECT_EQ(g_ScriptArgumentCount, before);
    seen.push_back(Call(self, "script_execute", {Num(100001), Num(7)}));
    EXPECT_EQ(g_ScriptArgumentCount, before);
    // A text argument reaches the script as a copy that is released after it.
    EXPECT_EQ(Call(self, "script_execute", {Num(100000), Str("text"), Num(1)}).number, 101);
    // A built-in by its index: script_exists(100000) through script_execute.
    seen.push_back(Call(self, "script_execute", {Num(Function_FindBuiltIn("script_exists")), Num(100000)}));
    seen.push_back(Call(self, "script_execute", {Num(-1)}));
    seen.push_back(Call(self, "script_execute", {Num(99999)}));
    seen.push_back(Call(self, "script_execute", {}));
  };
  h.RunGame(2);
  ASSERT_TRUE(ran);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].number, 9);
  EXPECT_EQ(seen[1].number, 7);
  EXPECT_EQ(seen[2].number, 1);
  EXPECT_NE(seen[3].error.find("Trying to execute non-existing script."), std::string::npos);
  EXPECT_NE(seen[4].error.find("Trying to execute non-existing script."), std::string::npos);
  EXPECT_NE(seen[5].error, "");  // no callee: the argument-count error, nothing read past
  // s_args saw 2; s_nested saw 1, its inner call 3, and 1 again after it; the text call 2.
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 3, 1, 2}));
}

TEST_F(Resource, ScriptExecuteExtTakesOffsetAndCountAndSurvivesAMillionValues) {
  Build(2);
  std::vector<int32_t> counts;
  std::vector<double> firsts;
  h.script = [&](int32_t, KXObjectBase*, RValue* result, int argc, RValue** args) {
    counts.push_back(g_ScriptArgumentCount);
    firsts.push_back(argc > 0 ? args[0]->val : -1);
    RValueAssignReal(result, argc);
  };
  bool ran = false;
  std::vector<Seen> seen;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    auto list = [] { return ArrayOf({Num(1), Num(2), Num(3)}); };
    seen.push_back(Call(self, "script_execute_ext", {Num(100000), list(), Num(1)}));
    seen.push_back(Call(self, "script_execute_ext", {Num(100000), list(), Num(1), Num(1)}));
    seen.push_back(Call(self, "script_execute_ext", {Num(100000), list(), Num(4)}));
    seen.push_back(Call(self, "script_execute_ext", {Num(100000), Num(5)}));
    seen.push_back(Call(self, "script_execute_ext", {Num(100000), Num(5), Num(2)}));
    std::vector<RValue> many(1000000);
    for (size_t i = 0; i < many.size(); ++i) RValueFromReal(&many[i], static_cast<double>(i) + 10);
    seen.push_back(Call(self, "script_execute_ext", {Num(100000), ArrayOf(std::move(many))}));
  };
  h.RunGame(2);
  ASSERT_TRUE(ran);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].number, 2);
  EXPECT_EQ(seen[1].number, 1);
  EXPECT_NE(seen[2].error.find("array base offset 4 is out of range 0..3"), std::string::npos);
  EXPECT_NE(seen[3].error.find("script_execute_ext : argument 2 is not an array"), std::string::npos);
  EXPECT_NE(seen[4].error.find("array base offset 2 is out of range 0..0"), std::string::npos);
  EXPECT_EQ(seen[5].number, 1000000);
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 1000000}));
  EXPECT_EQ(firsts, (std::vector<double>{2, 2, 10}));
}

TEST_F(Resource, ScriptNamesAndExistence) {
  RunInCreate(2, [&](KXObjectBase* self) {
    const double index = Call(self, "asset_get_index", {Str("s_args")}).number;
    EXPECT_EQ(index, 100000);
    EXPECT_EQ(Call(self, "script_get_name", {Num(index)}).text, "s_args");
    EXPECT_EQ(Call(self, "script_exists", {Num(index)}).number, 1);
    EXPECT_EQ(Call(self, "script_exists", {Num(1)}).number, Call(self, "script_exists", {Num(100001)}).number);
    EXPECT_EQ(Call(self, "script_exists", {Num(100005)}).number, 0);
    EXPECT_EQ(Call(self, "script_get_name", {Num(-5)}).text, "<undefined>");
    EXPECT_EQ(Call(self, "script_get_name", {Num(100007)}).text, "<undefined>");
    EXPECT_EQ(Call(self, "script_get_name", {Num(Function_Count() + 10)}).text, "<unknown>");
    EXPECT_EQ(Call(self, "script_get_name", {Num(Function_FindBuiltIn("asset_get_type"))}).text, "asset_get_type");
  });
}

// ---- Objects and rooms ----

TEST_F(Resource, ObjectTable) {
  RunInCreate(2, [&](KXObjectBase* self) {
    // obj_runner 0, obj_a 1, obj_b 2 (parent a), obj_c 3 (parent b)
    struct Case {
      const char* fn;
      std::vector<double> args;
      double want;
    } cases[] = {
        {"object_is_ancestor", {3, 1}, 1}, {"object_is_ancestor", {3, 2}, 1}, {"object_is_ancestor", {1, 3}, 0},
        {"object_is_ancestor", {2, 2}, 0}, {"object_is_ancestor", {-1, 2}, 0}, {"object_get_parent", {3}, 2},
        {"object_get_parent", {99}, -1},   {"object_get_sprite", {-1}, -1},    {"object_get_solid", {99}, 0},
        {"object_exists", {3}, 1},         {"object_exists", {-1}, 0},
    };
    for (const Case& c : cases) {
      std::vector<RValue> args;
      for (double a : c.args) args.push_back(Num(a));
      const Seen s = Call(self, c.fn, std::move(args));
      EXPECT_EQ(s.error, "") << c.fn;
      EXPECT_EQ(s.number, c.want) << c.fn << " " << c.args[0];
    }
    EXPECT_EQ(Call(self, "object_get_name", {Num(-1)}).text, "<undefined>");
    EXPECT_EQ(Call(self, "object_get_name", {Num(2)}).text, "obj_b");
    // B under C, where C descends from B: the cycle is refused and nothing changes.
    EXPECT_NE(Call(self, "object_set_parent", {Num(2), Num(3)}).error.find("Creating a cycle in the parent relation."),
              std::string::npos);
    EXPECT_EQ(Call(self, "object_get_parent", {Num(2)}).number, 1);
    EXPECT_NE(Call(self, "object_set_parent", {Num(2), Num(77)}).error.find("Setting a non-existing parent."),
              std::string::npos);
    EXPECT_EQ(Call(self, "object_set_parent", {Num(2), Num(-1)}).error, "");
    EXPECT_EQ(Call(self, "object_get_parent", {Num(2)}).number, -1);
    EXPECT_EQ(Call(self, "object_is_ancestor", {Num(3), Num(1)}).number, 0);
    Call(self, "object_set_solid", {Num(1), Num(1)});
    EXPECT_EQ(Call(self, "object_get_solid", {Num(1)}).number, 1);
    EXPECT_NE(Call(self, "object_delete", {Num(500)}).error.find("Trying to delete non-existing object."),
              std::string::npos);
    // Too few arguments is refused, not read past the end.
    EXPECT_NE(Call(self, "object_is_ancestor", {Num(3)}).error, "");
    EXPECT_NE(Call(self, "object_set_parent", {Num(3)}).error, "");
  });
}

TEST_F(Resource, RoomViewsCamerasAndMissingRooms) {
  RunInCreate(2, [&](KXObjectBase* self) {
    EXPECT_EQ(Call(self, "room_get_name", {Num(-1)}).text, "<undefined>");
    EXPECT_EQ(Call(self, "room_get_name", {Num(1)}).text, "room_other");
    EXPECT_EQ(Call(self, "room_get_camera", {Num(0), Num(8)}).number, -1);
    EXPECT_EQ(Call(self, "room_get_camera", {Num(0), Num(-1)}).number, -1);
    EXPECT_EQ(Call(self, "room_get_viewport", {Num(0), Num(9)}).numbers, (std::vector<double>{0, 0, 0, 0, 0}));
    Call(self, "room_set_viewport", {Num(1), Num(2), Num(1), Num(10), Num(20), Num(300), Num(200)});
    EXPECT_EQ(Call(self, "room_get_viewport", {Num(1), Num(2)}).numbers, (std::vector<double>{1, 10, 20, 300, 200}));
    Call(self, "room_set_camera", {Num(1), Num(2), Num(5)});
    EXPECT_EQ(Call(self, "room_get_camera", {Num(1), Num(2)}).number, 5);
    const Seen missing = Call(self, "room_instance_add", {Num(50), Num(0), Num(0), Num(1)});
    EXPECT_EQ(missing.kind, RVK_REF);
    EXPECT_EQ(static_cast<int32_t>(missing.raw & 0xFFFFFFFF), -1);
    EXPECT_NE(Call(self, "room_assign", {Num(50), Num(0)}).error.find("Error assigning a room."), std::string::npos);
    EXPECT_EQ(Call(self, "room_duplicate", {Num(50)}).number, -1);
    EXPECT_NE(Call(self, "room_get_viewport", {Num(0)}).error, "");
  });
}

TEST_F(Resource, ARoomBuiltByScriptIsEnteredWithItsInstances) {
  Build(2);
  int32_t added = -1;
  int32_t made = 0;
  int64_t madeFrame = -1;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == 0 && added < 0) {
      added = static_cast<int32_t>(Call(self, "room_add", {}).number);
      Call(self, "room_instance_add", {Num(added), Num(40), Num(50), Num(4)});
      Call(self, "room_instance_add", {Num(added), Num(60), Num(50), Num(4)});
      Call(self, "room_goto", {Num(added)});
    }
    if (code == 1) {
      ++made;
      madeFrame = h.frame;
    }
  };
  h.RunGame(4);
  ASSERT_GE(added, 2);
  EXPECT_EQ(made, 2);
  EXPECT_GE(madeFrame, 0);
}

// ---- Paths ----

TEST_F(Resource, PathTable) {
  RunInCreate(2, [&](KXObjectBase* self) {
    struct Case {
      const char* fn;
      std::vector<double> args;
      double want;
    } cases[] = {
        {"path_get_point_x", {0, 99}, 0},      {"path_get_point_speed", {0, 99}, 1}, {"path_get_point_x", {7, 0}, -1},
        {"path_get_point_speed", {7, 0}, -1}, {"path_get_number", {7}, -1},          {"path_get_number", {0}, 3},
        {"path_get_point_x", {0, 2}, 20},     {"path_get_length", {0}, 20},          {"path_get_kind", {7}, -1},
    };
    for (const Case& c : cases) {
      std::vector<RValue> args;
      for (double a : c.args) args.push_back(Num(a));
      EXPECT_EQ(Call(self, c.fn, std::move(args)).number, c.want) << c.fn << " " << c.args[0];
    }
    Call(self, "path_set_kind", {Num(0), Num(5)});
    EXPECT_EQ(Call(self, "path_get_kind", {Num(0)}).number, 0);
    Call(self, "path_set_precision", {Num(0), Num(12)});
    EXPECT_EQ(Call(self, "path_get_precision", {Num(0)}).number, 8);
    Call(self, "path_set_precision", {Num(0), Num(-3)});
    EXPECT_EQ(Call(self, "path_get_precision", {Num(0)}).number, 0);
    Call(self, "path_insert_point", {Num(0), Num(3), Num(30), Num(0), Num(100)});
    EXPECT_EQ(Call(self, "path_get_number", {Num(0)}).number, 4);
    EXPECT_EQ(Call(self, "path_get_point_x", {Num(0), Num(3)}).number, 30);
    Call(self, "path_insert_point", {Num(0), Num(5), Num(99), Num(0), Num(100)});
    EXPECT_EQ(Call(self, "path_get_number", {Num(0)}).number, 4);
    EXPECT_NE(Call(self, "path_append", {Num(0), Num(9)}).error.find("Appending a non-existing path."),
              std::string::npos);
    EXPECT_NE(Call(self, "path_append", {Num(9), Num(0)}).error.find("Appending to non-existing path."),
              std::string::npos);
    EXPECT_EQ(Call(self, "path_get_number", {Num(0)}).number, 4);
    // Assigning a path to itself is refused with its own message, and changes nothing.
    EXPECT_NE(Call(self, "path_assign", {Num(0), Num(0)}).error.find("ERROR: Can not assign a path to itself!"),
              std::string::npos);
    EXPECT_NE(Call(self, "path_assign", {Num(0), Num(9)}).error.find("Error assigning a path."), std::string::npos);
    EXPECT_EQ(Call(self, "path_get_number", {Num(0)}).number, 4);
    EXPECT_NE(Call(self, "path_delete", {Num(9)}).error.find("Trying to delete non-existing path."), std::string::npos);

    const double p = Call(self, "path_add", {}).number;
    EXPECT_EQ(Call(self, "path_get_name", {Num(p)}).text, "__newpath" + std::to_string(static_cast<int>(p)));
    Call(self, "path_add_point", {Num(p), Num(0), Num(0), Num(100)});
    Call(self, "path_add_point", {Num(p), Num(10), Num(0), Num(100)});
    Call(self, "path_rotate", {Num(p), Num(90)});
    EXPECT_NEAR(Call(self, "path_get_point_x", {Num(p), Num(0)}).number, 5, 1e-3);
    EXPECT_NEAR(Call(self, "path_get_point_y", {Num(p), Num(0)}).number, 5, 1e-3);
    EXPECT_NEAR(Call(self, "path_get_point_x", {Num(p), Num(1)}).number, 5, 1e-3);
    EXPECT_NEAR(Call(self, "path_get_point_y", {Num(p), Num(1)}).number, -5, 1e-3);
    EXPECT_NE(Call(self, "path_get_point_x", {Num(p)}).error, "");
  });
}

// ---- Timelines ----

TEST_F(Resource, TimelineTable) {
  RunInCreate(2, [&](KXObjectBase* self) {
    const double t = Call(self, "timeline_add", {}).number;
    EXPECT_EQ(Call(self, "timeline_max_moment", {Num(t)}).number, 0);
    EXPECT_EQ(Call(self, "timeline_max_moment", {Num(t + 50)}).number, -1);
    EXPECT_EQ(Call(self, "timeline_size", {Num(t + 50)}).number, -1);
    for (double step : {10.0, 5.0, 20.0}) Call(self, "timeline_moment_add_script", {Num(t), Num(step), Num(100000)});
    EXPECT_EQ(Call(self, "timeline_size", {Num(t)}).number, 3);
    EXPECT_EQ(Call(self, "timeline_max_moment", {Num(t)}).number, 20);
    const CTimeLine* tl = TimeLine_Find(static_cast<int32_t>(t));
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(tl->times, (std::vector<int32_t>{5, 10, 20}));
    Call(self, "timeline_moment_add_script", {Num(t), Num(10), Num(100001)});
    EXPECT_EQ(Call(self, "timeline_size", {Num(t)}).number, 3);
    EXPECT_EQ(tl->GetAction(1), TimeLine_ScriptAction(100001));
    Call(self, "timeline_moment_clear", {Num(t), Num(7)});
    EXPECT_EQ(Call(self, "timeline_size", {Num(t)}).number, 3);
    Call(self, "timeline_moment_clear", {Num(t), Num(5)});
    EXPECT_EQ(Call(self, "timeline_size", {Num(t)}).number, 2);
    EXPECT_NE(Call(self, "timeline_delete", {Num(t + 50)}).error.find("Trying to delete non-existing timeline."),
              std::string::npos);
    EXPECT_EQ(Call(self, "timeline_get_name", {Num(-1)}).text, "<undefined>");
    EXPECT_NE(Call(self, "timeline_moment_add_script", {Num(t), Num(1)}).error, "");
  });
}

TEST_F(Resource, ATimelineBuiltByScriptRunsItsMomentsOnAnInstance) {
  Build(2);
  std::vector<int64_t> at;  // the ticks during which s_args ran
  h.script = [&](int32_t slot, KXObjectBase*, RValue*, int, RValue**) {
    if (slot == 0) at.push_back(h.frame);
  };
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    const double t = Call(self, "timeline_add", {}).number;
    Call(self, "timeline_moment_add_script", {Num(t), Num(2), Num(100000)});
    Call(self, "timeline_moment_add_script", {Num(t), Num(0), Num(100000)});
    auto* in = static_cast<CInstance*>(self);
    in->SetTimelineIndex(static_cast<int32_t>(t));
    in->flags |= INSTANCE_FLAG_TIMELINE_RUNNING;
  };
  h.RunGame(5);
  ASSERT_TRUE(ran);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[1] - at[0], 2);
}

TEST_F(Resource, AMethodValueNamesItsScriptForTimelinesAndNames) {
  RunInCreate(2, [&](KXObjectBase* self) {
    RValue undefinedSelf;
    undefinedSelf.v64 = 0;
    undefinedSelf.flags = 0;
    undefinedSelf.kind = RVK_UNDEFINED;
    RValue index = Num(100001);
    RValue* methodArgs[2] = {&undefinedSelf, &index};
    RValue method;
    RValueFromReal(&method, 0);
    VM_CallBuiltIn(self, self, &method, 2, Function_FindBuiltIn("method"), methodArgs);
    ASSERT_EQ(RValueKindOf(&method), RVK_STRUCT);
    RValue copy;
    RValueCopyConstruct(&copy, &method);
    EXPECT_EQ(Call(self, "script_get_name", {copy}).text, "s_nested");
    const double t = Call(self, "timeline_add", {}).number;
    RValue again;
    RValueCopyConstruct(&again, &method);
    Call(self, "timeline_moment_add_script", {Num(t), Num(3), again});
    const CTimeLine* tl = TimeLine_Find(static_cast<int32_t>(t));
    ASSERT_NE(tl, nullptr);
    ASSERT_EQ(tl->Count(), 1);
    EXPECT_EQ(tl->GetAction(0), TimeLine_ScriptAction(100001));
    RValueDestroy(&method);
  });
}

// ---- Tags ----

TEST_F(Resource, TagTable) {
  RunInCreate(2, [&](KXObjectBase* self) {
    EXPECT_EQ(Call(self, "asset_add_tags", {Str("obj_a"), ArrayOf({Str("x"), Str("x"), Str("y")})}).number, 1);
    EXPECT_EQ(Call(self, "asset_add_tags", {Str("obj_a"), ArrayOf({Str("x"), Str("x"), Str("y")})}).number, 0);
    EXPECT_EQ(Call(self, "asset_get_tags", {Str("obj_a")}).texts, (std::vector<std::string>{"x", "y"}));
    EXPECT_NE(Call(self, "asset_add_tags", {Num(3), Str("x")}).error.find("asset_add_tags() - asset type argument is required"),
              std::string::npos);
    EXPECT_EQ(Call(self, "asset_add_tags", {Num(0), Str("p"), Num(5)}).number, 1);  // path 0
    EXPECT_EQ(Call(self, "asset_has_tags", {Str("obj_a"), ArrayOf({Str("x"), Str("never")})}).number, 0);
    EXPECT_EQ(Call(self, "asset_has_any_tag", {Str("obj_a"), ArrayOf({Str("x"), Str("never")})}).number, 1);
    EXPECT_EQ(Call(self, "asset_has_tags", {Str("obj_a"), ArrayOf({})}).number, 1);
    EXPECT_EQ(Call(self, "asset_has_tags", {Str("obj_b"), ArrayOf({})}).number, 0);
    EXPECT_EQ(Call(self, "asset_add_tags", {Str("obj_b"), Num(5)}).number, 0);
    EXPECT_EQ(Call(self, "asset_has_tags", {Str("obj_a"), Str("X")}).number, 0);  // "X" is not "x"
    EXPECT_EQ(Call(self, "asset_add_tags", {Str("obj_c"), Str("X")}).number, 1);
    EXPECT_EQ(Call(self, "asset_has_tags", {Str("obj_c"), Str("x")}).number, 0);
    Call(self, "asset_add_tags", {Str("obj_b"), Str("x")});
    std::vector<double> ids = Call(self, "tag_get_asset_ids", {Str("x"), Num(-1)}).numbers;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<double>{1, 2}));
    std::vector<std::string> names = Call(self, "tag_get_assets", {ArrayOf({Str("x"), Str("p")})}).texts;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"obj_a", "obj_b", "p_three"}));
    EXPECT_EQ(Call(self, "asset_clear_tags", {Str("obj_a")}).number, 1);
    EXPECT_EQ(Call(self, "asset_get_tags", {Str("obj_a")}).texts.size(), 0u);
    EXPECT_NE(Call(self, "asset_has_tags", {Str("obj_a")}).error.find("asset_has_tag() - wrong number of arguments"),
              std::string::npos);
  });
  EXPECT_TRUE(h.debug.Has("asset_add_tags: parameter 2 should be string or array of strings\n"));
}

}  // namespace
