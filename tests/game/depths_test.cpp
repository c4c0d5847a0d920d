// instance_create and the object depth table, run by the real runner over a writer-built data
// file whose objects carry the table's names, with the start-up global scripts that build it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/kit/kit.h"
#include "tests/game/kit_game.h"
#include "tools/harness/harness.h"

namespace {

using kit::Value;

// What the controller's create event saw, in order.
struct Seen {
  std::vector<double> created;  // the depth of each new instance
  std::vector<double> depths;   // object_get_depth of the probes
  std::vector<double> drawCalls;
  double methodDepth = 1;
  int32_t tableLength = -1;
  std::vector<uint32_t> cellKinds;  // of the cells no row names (obj_controller, obj_nodepth)
  std::string badObjectError;
};
Seen s_Seen;

const char* const kCreated[] = {"obj_player", "obj_hud", "obj_nodepth", "obj_color_seed", "obj_init"};

}  // namespace

// Creates one instance of each object through the script, then asks for a few depths.
KIT_OBJECT_EVENT(obj_controller, Create, 0) {
  for (const char* name : kCreated) {
    const Value index = call(kit::builtin<"asset_get_index">, Value(name));
    const Value made = call(kit::script<"instance_create">, 16, 32, index);
    s_Seen.created.push_back(at(made).get(kit::var<"depth">).real());
  }
  const Value probes[] = {Value(-1), Value(3.7), Value(5), Value(99), Value()};
  for (const Value& p : probes) s_Seen.depths.push_back(call(kit::script<"object_get_depth">, p).real());
  s_Seen.depths.push_back(call(kit::script<"object_get_depth">).real());  // no argument at all
  // The file's top level made the global a method of the script.
  const Value viaGlobal = call(global.get(kit::var<"instance_create">), 0, 0,
                               call(kit::builtin<"asset_get_index">, Value("obj_player")));
  s_Seen.methodDepth = at(viaGlobal).get(kit::var<"depth">).real();
  s_Seen.tableLength = global.length(kit::var<"__objectID2Depth">);
  if (s_Seen.tableLength > 1)
    for (int32_t i : {0, 1}) s_Seen.cellKinds.push_back(global.get(kit::var<"__objectID2Depth">, i).kind());
  // What instance_create_depth does with an object that does not exist passes through.
  try {
    call(kit::script<"instance_create">, 0, 0, 99);
  } catch (const KXTSLException& e) {
    s_Seen.badObjectError = e.Message() ? e.Message() : "(no text)";
  }
}

namespace {

// Object indexes: obj_controller 0, obj_nodepth 1 (no row), obj_player 2, obj_hud 3,
// obj_color_seed 4, obj_init 5 (a row of depth 0); every object's own depth is 7.
std::string Description(bool buildTable) {
  std::string init = R"("tsl_GlobalScript_instance_create", "tsl_GlobalScript_object_get_depth",
                        "tsl_GlobalScript___global_object_depths", "tsl_GlobalScript___init_global")";
  if (buildTable) init += R"(, "tsl_GlobalScript_1", "tsl_GlobalScript_2")";
  return R"({
    "header": {"bytecode_version": 17, "name": "depths", "window_width": 64, "window_height": 64, "game_speed": 60},
    "code": [
      {"name": "tsl_Script_instance_create"}, {"name": "tsl_Script_object_get_depth"},
      {"name": "tsl_Script___global_object_depths"}, {"name": "tsl_Script___init_global"},
      {"name": "tsl_GlobalScript_1"}, {"name": "tsl_GlobalScript_2"},
      {"name": "tsl_GlobalScript_instance_create"}, {"name": "tsl_GlobalScript_object_get_depth"},
      {"name": "tsl_GlobalScript___global_object_depths"}, {"name": "tsl_GlobalScript___init_global"},
      {"name": "tsl_Object_obj_controller_Create_0"}
    ],
    "scripts": [
      {"name": "tsl_Script_instance_create", "code": "tsl_Script_instance_create"},
      {"name": "tsl_Script_object_get_depth", "code": "tsl_Script_object_get_depth"},
      {"name": "tsl_Script___global_object_depths", "code": "tsl_Script___global_object_depths"},
      {"name": "tsl_Script___init_global", "code": "tsl_Script___init_global"}
    ],
    "global_init": [)" + init + R"(],
    "objects": [
      {"name": "obj_controller", "events": [{"type": "create", "code": "tsl_Object_obj_controller_Create_0"}]},
      {"name": "obj_nodepth", "depth": 7}, {"name": "obj_player", "depth": 7}, {"name": "obj_hud", "depth": 7},
      {"name": "obj_color_seed", "depth": 7}, {"name": "obj_init", "depth": 7}
    ],
    "rooms": [{"name": "room_test", "width": 64, "height": 64, "instances": [{"object": "obj_controller", "x": 0, "y": 0}]}]
  })";
}

std::vector<std::string> CodeNames() {
  return {"tsl_Script_instance_create",       "tsl_Script_object_get_depth",
          "tsl_Script___global_object_depths", "tsl_Script___init_global",
          "tsl_GlobalScript_1",               "tsl_GlobalScript_2",
          "tsl_GlobalScript_instance_create", "tsl_GlobalScript_object_get_depth",
          "tsl_GlobalScript___global_object_depths", "tsl_GlobalScript___init_global",
          "tsl_Object_obj_controller_Create_0"};
}

// Stand-ins for the drawing built-ins the runtime does not have yet: they note their arguments.
void LayerForceDrawDepth(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  s_Seen.drawCalls.push_back(100 + argc);
  for (int i = 0; i < argc; ++i) s_Seen.drawCalls.push_back(args[i].val + (RValueKindOf(&args[i]) == RVK_BOOL ? 10 : 0));
}
void DrawSetColour(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  s_Seen.drawCalls.push_back(200 + argc);
  for (int i = 0; i < argc; ++i) s_Seen.drawCalls.push_back(args[i].val);
}

class Depths : public ::testing::Test {
 protected:
  void SetUp() override { s_Seen = Seen{}; }
  int32_t Run(bool buildTable, kitgame::Game& game) {
    std::string error;
    EXPECT_TRUE(h.Build(Description(buildTable), &error)) << error;
    Function_Add("layer_force_draw_depth", LayerForceDrawDepth, 2);
    Function_Add("draw_set_colour", DrawSetColour, 1);
    kit::InstallNameCheck();
    h.game = &game.info;
    const int32_t code = h.RunGame(2);
    kit::RemoveNameCheck();
    return code;
  }
  vnharness::Harness h;
};

TEST_F(Depths, InstancesTakeTheirTableDepthAndIndexesPastTheTableAnswerZero) {
  kitgame::Game game(CodeNames());
  EXPECT_EQ(Run(true, game), 0) << (h.error.lines.empty() ? "" : h.error.lines.back().c_str());
  // obj_player -11, obj_hud -2001, no row 0, obj_color_seed -2222220, a row of 0 (not the object's own 7).
  EXPECT_EQ(s_Seen.created, (std::vector<double>{-11, -2001, 0, -2222220, 0}));
  // -1, 3.7 (cell 3: obj_hud), 5 (obj_init), 99 (past the table), undefined, no argument.
  EXPECT_EQ(s_Seen.depths, (std::vector<double>{0, -2001, 0, 0, 0, 0}));
  EXPECT_EQ(s_Seen.methodDepth, -11);
  // One past the highest resolved index (obj_init, 5); the cells no row names are the number 0.
  EXPECT_EQ(s_Seen.tableLength, 6);
  EXPECT_EQ(s_Seen.cellKinds, (std::vector<uint32_t>{RVK_NUMBER, RVK_NUMBER}));
  EXPECT_EQ(s_Seen.badObjectError.rfind("Creating instance for non-existing object: 99", 0), 0u) << s_Seen.badObjectError;
  // __init_global: layer_force_draw_depth(true, 0), then draw_set_colour(0).
  EXPECT_EQ(s_Seen.drawCalls, (std::vector<double>{102, 11, 0, 201, 0}));
}

TEST_F(Depths, BeforeTheTableIsBuiltEveryObjectReadsZero) {
  kitgame::Game game(CodeNames());
  EXPECT_EQ(Run(false, game), 0);
  EXPECT_EQ(s_Seen.created, (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(s_Seen.depths, (std::vector<double>{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(s_Seen.drawCalls.empty());
}

// A test double put in object_get_depth's table entry is what instance_create calls.
RValue* FixedDepth(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  RValueFromReal(result, 42);
  result->flags = 0;
  return result;
}

TEST_F(Depths, ASwappedScriptEntryIsWhatOtherGameFunctionsCall) {
  kitgame::Game game(CodeNames());
  game.Entry("tsl_Script_object_get_depth")->function.script = FixedDepth;
  EXPECT_EQ(Run(true, game), 0);
  EXPECT_EQ(s_Seen.created, (std::vector<double>{42, 42, 42, 42, 42}));
}

TEST_F(Depths, ANameWithoutARecordEndsTheStartUp) {
  kitgame::Game game(CodeNames());
  game.DropVariable("__objectID2Depth");
  game.DropVariable("__objectNames");
  EXPECT_EQ(Run(true, game), 1);
  EXPECT_TRUE(s_Seen.created.empty());
  // Both are listed, and the start-up gives one of them as its reason.
  EXPECT_EQ(h.error.Count("Unable to find variable __objectID2Depth\n"), 1);
  EXPECT_EQ(h.error.Count("Unable to find variable __objectNames\n"), 1);
  EXPECT_EQ(h.error.StartingWith("Error on load\nUnable to find variable __object").size(), 1u);
}

}  // namespace
