// The compatibility and world-query scripts on the game's generated data file: view properties
// by code, legacy tiles on layers, containment in the view, room and camera, floor bands and
// the legacy actions' start-up state. The room's own objects run no events here.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "game/data/generated/tables.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using vnharness::Play;

void NoEvent(KXObjectBase*, KXObjectBase*) {}
std::function<void(KXObjectBase*)> s_Action;
void CallerStep(KXObjectBase* self, KXObjectBase*) {
  auto action = std::move(s_Action);
  s_Action = nullptr;
  if (action) action(self);
}

void Patch(const char* name, CompiledFunction f) {
  const int32_t i = GameTable_Find(name);
  ASSERT_GE(i, 0) << name;
  g_GameFunctionTable[i].function = f;
}

void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  vnharness::SharedPlay::Options();  // binds the game's written functions first: the doubles go over them
  vnharness::SharedPlay::Options().recordDraws = true;  // the gpu_* built-ins
  CompiledFunction f{};
  f.event = NoEvent;
  for (const char* e : {"tsl_Object_obj_transition_Create_0", "tsl_Object_obj_transition_Step_0",
                        "tsl_Object_obj_transition_Draw_0", "tsl_Object_obj_transition_fade_Create_0",
                        "tsl_Object_obj_transition_fade_Step_0", "tsl_Object_obj_screen_fade_Create_0",
                        "tsl_Object_obj_screen_fade_Step_0", "tsl_Object_obj_screen_fade_Draw_0",
                        "tsl_Object_obj_audiolooper_Create_0", "tsl_Object_obj_audiolooper_Step_0",
                        "tsl_Object_obj_audiolooper_CleanUp_0", "tsl_Object_obj_roomsfx_Create_0",
                        "tsl_Object_obj_roomsfx_Step_0", "tsl_Object_obj_roomsfx_CleanUp_0",
                        "tsl_Object_obj_testtube_what_Create_0", "tsl_Object_obj_testtube_what_Draw_0",
                        "tsl_Object_obj_floor_Create_0"}) {
    Patch(e, f);
  }
  f.event = CallerStep;
  Patch("tsl_Object_obj_testtube_what_Step_0", f);
}

constexpr const char* kCaller = "obj_testtube_what";

class Compat : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    vnharness::SharedPlay::Options().room = "room_factory_start";
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    Enter("room_factory_start");
    caller_ = play().Place(kCaller, 0, 0);
    ASSERT_NE(caller_, nullptr) << play().lastError;
  }
  // Runs code as the caller inside a real frame.
  void AsCaller(const std::function<void(KXObjectBase*)>& body) {
    bool ran = false;
    s_Action = [&](KXObjectBase* self) {
      ran = true;
      try {
        body(self);
      } catch (const KXTSLException& e) {
        ADD_FAILURE() << "raised: " << (e.Message() ? e.Message() : "?");
      }
    };
    play().Step(1);
    EXPECT_TRUE(ran) << play().lastError;
  }
  static kit::Value Run(KXObjectBase* self, const char* script, std::initializer_list<kit::Value> args) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    EXPECT_GE(i, 0) << script;
    kit::Value result;
    if (i < 0) return result;
    std::vector<kit::Value> held(args);
    std::vector<RValue*> argv;
    for (kit::Value& a : held) argv.push_back(a.raw());
    g_GameFunctionTable[i].function.script(self, self, result.raw(), static_cast<int>(argv.size()), argv.data());
    return result;
  }
  static kit::Value Builtin(KXObjectBase* self, const char* name, std::initializer_list<kit::Value> args) {
    std::vector<kit::Value> held(args);
    std::vector<RValue> argv;
    for (kit::Value& a : held) argv.push_back(*a.raw());
    kit::Value result;
    Function_CallByIndex(Function_FindBuiltIn(name), *result.raw(), self, self, static_cast<int>(argv.size()),
                         argv.data());
    return result;
  }
  // A script called as the caller, in a frame of its own.
  kit::Value Call(const char* script, std::initializer_list<kit::Value> args = {}) {
    kit::Value result;
    AsCaller([&](KXObjectBase* self) { result = Run(self, script, args); });
    return result;
  }
  double Real(const char* name) {
    kit::Value v;
    if (!Play::Var(caller_, name, v.raw())) return -12345;
    return v.real();
  }
  void Move(double x, double y) {
    Play::SetVarReal(caller_, "x", x);
    Play::SetVarReal(caller_, "y", y);
  }

  CInstance* caller_ = nullptr;
};

TEST_F(Compat, ViewCodesReadAndWriteTheCameraAndViewAndOthersTouchNothing) {
  kit::Value cam;
  AsCaller([&](KXObjectBase* self) {
    cam = Builtin(self, "camera_create", {});
    Run(self, "__view_set", {15, 0, cam});
  });
  EXPECT_EQ(Call("__view_get", {15, 0}).real(), cam.real());
  EXPECT_EQ(Call("__view_set", {2, 0, 1280}).real(), 1280);
  EXPECT_EQ(Call("__view_set", {3, 0, 720}).real(), 720);
  EXPECT_EQ(Call("__view_get", {2, 0}).real(), 1280);
  EXPECT_EQ(Call("__view_get", {3, 0}).real(), 720);
  // A pair's other member stays: x then y.
  Call("__view_set", {0, 0, 40});
  Call("__view_set", {1, 0, 30});
  EXPECT_EQ(Call("__view_get", {0, 0}).real(), 40);
  EXPECT_EQ(Call("__view_get", {1, 0}).real(), 30);
  // Within the comparison's epsilon a code still selects its case.
  EXPECT_EQ(Call("__view_get", {2.000001, 0}).real(), 1280);
  // Codes that are none of 0-16 read -1 and write nothing.
  for (const kit::Value& code : {kit::Value(17), kit::Value(-1), kit::Value(2.5), kit::Value("2")}) {
    SCOPED_TRACE(code.is_string() ? "string" : std::to_string(code.real()));
    EXPECT_EQ(Call("__view_get", {code, 0}).real(), -1);
    EXPECT_EQ(Call("__view_set", {code, 0, 99}).real(), -1);
    EXPECT_EQ(Call("__view_set_internal", {code, 0, 99}).real(), 0);
    EXPECT_EQ(Call("__view_get", {2, 0}).real(), 1280);
    EXPECT_EQ(Call("__view_get", {0, 0}).real(), 40);
  }
  EXPECT_TRUE(Call("__init_view").is_undefined());
}

TEST_F(Compat, TilesLandOnOneLayerPerDepthAndAreFoundInTheirRectangle) {
  constexpr double kDepth = 4321;
  kit::Value before, after, a, b, found[5], neg[4], existsAfter[2], reused, layers;
  AsCaller([&](KXObjectBase* self) {
    before = Builtin(self, "array_length", {Builtin(self, "layer_get_all", {})});
    a = Run(self, "tile_add", {0, 0, 0, 32, 16, 100, 50, kDepth});
    b = Run(self, "tile_add", {0, 0, 0, 32, 16, 400, 400, kDepth});
    after = Builtin(self, "array_length", {Builtin(self, "layer_get_all", {})});
    const double points[5][2] = {{100, 50}, {131.5, 65.5}, {132, 50}, {100, 66}, {99, 50}};
    for (int k = 0; k < 5; ++k) found[k] = Run(self, "tile_layer_find", {kDepth, points[k][0], points[k][1]});
    Run(self, "tile_set_scale", {a, -1, 1});
    const double xs[4] = {68, 99.5, 100, 67.5};
    for (int k = 0; k < 4; ++k) neg[k] = Run(self, "tile_layer_find", {kDepth, xs[k], 55});
    Run(self, "tile_layer_delete", {kDepth});
    existsAfter[0] = Run(self, "tile_exists", {a});
    existsAfter[1] = Run(self, "tile_exists", {b});
    reused = Run(self, "tile_add", {0, 0, 0, 32, 16, 0, 0, kDepth});
    layers = Builtin(self, "array_length", {Builtin(self, "layer_get_all", {})});
  });
  EXPECT_EQ(after.real(), before.real() + 1);
  EXPECT_NE(a.real(), -1);
  EXPECT_NE(a.real(), b.real());
  EXPECT_EQ(found[0].real(), a.real());
  EXPECT_EQ(found[1].real(), a.real());
  EXPECT_EQ(found[2].real(), -1);
  EXPECT_EQ(found[3].real(), -1);
  EXPECT_EQ(found[4].real(), -1);
  EXPECT_EQ(neg[0].real(), a.real());
  EXPECT_EQ(neg[1].real(), a.real());
  EXPECT_EQ(neg[2].real(), -1);
  EXPECT_EQ(neg[3].real(), -1);
  EXPECT_FALSE(kit::truth(existsAfter[0]));
  EXPECT_FALSE(kit::truth(existsAfter[1]));
  EXPECT_NE(reused.real(), -1);
  EXPECT_EQ(layers.real(), after.real());  // the emptied layer stayed and took the new tile
  // The region of a live tile, and of a destroyed one.
  const char* getters[] = {"tile_get_left", "tile_get_top", "tile_get_width", "tile_get_height"};
  const double region[] = {0, 0, 32, 16};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(getters[k]);
    EXPECT_EQ(Call(getters[k], {reused}).real(), region[k]);
    EXPECT_EQ(Call(getters[k], {a}).real(), 0);
  }
  EXPECT_EQ(Call("tile_get_background", {reused}).real(), 0);
  EXPECT_EQ(Call("tile_get_background", {a}).real(), -1);
  EXPECT_EQ(Call("tile_layer_find", {999, 0, 0}).real(), -1);
}

TEST_F(Compat, TileLayerShiftMovesEveryTileAtTheDepthAndZeroScaleHidesATile) {
  constexpr double kDepth = 4322;
  kit::Value t, x, y, flat;
  AsCaller([&](KXObjectBase* self) {
    t = Run(self, "tile_add", {0, 0, 0, 8, 8, 10, 20, kDepth});
    Run(self, "tile_set_scale", {t, 1, 0});
    flat = Run(self, "tile_layer_find", {kDepth, 12, 20});
    Run(self, "tile_set_scale", {t, 1, 1});
    Run(self, "tile_layer_shift", {kDepth, 5, -3});
    x = Builtin(self, "layer_tile_get_x", {t});
    y = Builtin(self, "layer_tile_get_y", {t});
  });
  EXPECT_EQ(flat.real(), -1);
  EXPECT_EQ(x.real(), 15);
  EXPECT_EQ(y.real(), 17);
}

struct Spot {
  const char* what;
  const char* script;
  double x, y, margin;
  bool inside;
};
// View at (200, 100), 640 x 360; the room is 1280 x 720.
const Spot kSpots[] = {
    {"on the view's left edge", "inside_screen", 200, 200, 0, false},
    {"half a pixel inside", "inside_screen", 200.5, 200, 0, true},
    {"within the epsilon of the edge", "inside_screen", 200.000005, 200, 0, false},
    {"on the right edge", "inside_screen", 840, 200, 0, false},
    {"beyond the right edge inside the margin", "inside_screen", 850, 200, 16, true},
    {"below the view", "inside_screen", 300, 461, 0, false},
    {"margin below half the width", "inside_screen", 520, 280, -321, false},
    {"stage edge", "inside_stage", 0, 100, 0, false},
    {"left of the stage within the margin", "inside_stage", -16, 100, 32, true},
    {"below the stage", "inside_stage", 100, 760, 32, false},
    {"no camera, mid view", "inside_camera", 520, 280, 150, false},
    {"no camera, anywhere", "inside_camera", -5000, -5000, 100000, false},
};

TEST_F(Compat, ContainmentHasStrictEdgesAndMargins) {
  for (const auto& [name, v] : {std::pair{"xview", 200.0}, {"yview", 100.0}, {"wview", 640.0}, {"hview", 360.0}}) {
    Play::SetGlobalReal(name, v);
  }
  ASSERT_TRUE(Play::InstancesOf("obj_camera").empty());
  for (const Spot& s : kSpots) {
    SCOPED_TRACE(s.what);
    Move(s.x, s.y);
    const kit::Value r = Call(s.script, {s.margin});
    EXPECT_EQ(kit::truth(r), s.inside);
  }
  EXPECT_TRUE(kit::truth(Call("inside_screen_point", {839, 459, 0})));
  EXPECT_FALSE(kit::truth(Call("inside_screen_point", {839, 460, 0})));
}

struct Segment {
  const char* what;
  double x1, y1, x2, y2, margin;
  bool meets;
};
const Segment kSegments[] = {
    {"across the view, both ends outside", 100, 280, 1000, 280, 0, true},
    {"diagonally across the view", 150, 50, 900, 500, 0, true},
    {"above the view", 100, 50, 1000, 50, 0, false},
    {"above the view inside the top margin", 100, 90, 1000, 90, 16, true},
    {"right of the view inside the margin", 845, 280, 900, 280, 16, false},
    {"inside the view", 300, 200, 310, 210, 0, true},
};

TEST_F(Compat, ScreenLineMeetsTheViewWidenedLeftAndTopAndLeavesNoInstance) {
  for (const auto& [name, v] : {std::pair{"xview", 200.0}, {"yview", 100.0}, {"wview", 640.0}, {"hview", 360.0}}) {
    Play::SetGlobalReal(name, v);
  }
  for (const Segment& s : kSegments) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(kit::truth(Call("inside_screen_line", {s.x1, s.y1, s.x2, s.y2, s.margin})), s.meets);
    EXPECT_TRUE(Play::InstancesOf("obj_collision_line").empty());
    EXPECT_TRUE(Play::InstancesOf("obj_collision_box").empty());
  }
}

TEST_F(Compat, FloorBandsTakeTheSmallestLevelAboveAndCacheTheTop) {
  Play::SetGlobalReal("top_floor", 0);
  Move(0, 500);
  Call("set_level");
  EXPECT_EQ(Play::GlobalReal("top_floor"), 0);
  EXPECT_EQ(Call("level_y", {500}).real(), 0);
  kit::Value level;
  ASSERT_TRUE(Play::Var(caller_, "level", level.raw()));
  EXPECT_EQ(level.real(), 0);

  ASSERT_NE(play().Place("obj_floor", 0, 400, {{"level", 2}}), nullptr) << play().lastError;
  ASSERT_NE(play().Place("obj_floor", 0, 700, {{"level", 1}}), nullptr) << play().lastError;
  for (const auto& [y, band] : {std::pair{900.0, 1.0}, {500.0, 2.0}, {300.0, 2.0}, {700.0, 2.0}}) {
    SCOPED_TRACE(y);
    Move(0, y);
    EXPECT_TRUE(Call("set_level").is_undefined());
    ASSERT_TRUE(Play::Var(caller_, "level", level.raw()));
    EXPECT_EQ(level.real(), band);
  }
  EXPECT_EQ(Play::GlobalReal("top_floor"), 2);
  // level_y answers for a given height and leaves the answer in the caller's value.
  Move(0, 0);
  for (const auto& [y, band] : {std::pair{900.0, 1.0}, {400.0, 2.0}, {400.5, 2.0}, {700.5, 1.0}}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(Call("level_y", {y}).real(), band);
    EXPECT_EQ(Real("value"), band);
  }
  // A marker added later does not raise the cached top.
  ASSERT_NE(play().Place("obj_floor", 0, 100, {{"level", 5}}), nullptr);
  Move(0, 50);
  Call("set_level");
  ASSERT_TRUE(Play::Var(caller_, "level", level.raw()));
  EXPECT_EQ(level.real(), 2);
}

TEST_F(Compat, StartUpSetsTheLegacyActionGlobals) {
  kit::Value relative, emit, type, syst;
  ASSERT_TRUE(Play::Global("__argument_relative", relative.raw()));
  ASSERT_TRUE(Play::Global("__part_emit", emit.raw()));
  ASSERT_TRUE(Play::Global("__part_type", type.raw()));
  ASSERT_TRUE(Play::Global("__part_syst", syst.raw()));
  EXPECT_EQ(relative.kind(), static_cast<uint32_t>(RVK_BOOL));
  EXPECT_FALSE(kit::truth(relative));
  ASSERT_TRUE(emit.is_array());
  ASSERT_TRUE(type.is_array());
  EXPECT_EQ(emit.length(), 0);
  EXPECT_NE(emit.raw()->pArray, type.raw()->pArray);
  EXPECT_EQ(syst.real(), -1);
}

TEST_F(Compat, LegacyBackgroundsAreSpritesAndTheEmptyScriptsAnswerNothing) {
  EXPECT_EQ(Call("background_get_width", {0}).real(), 16);
  EXPECT_EQ(Call("background_get_height", {0}).real(), 16);
  EXPECT_EQ(Call("background_get_width", {2249}).real(), -1);  // one past the last sprite
  EXPECT_EQ(Call("background_get_height", {99999}).real(), -1);
  EXPECT_TRUE(Call("macros").is_undefined());
  EXPECT_TRUE(Call("__init_background").is_undefined());
}

// The factors each mode leaves: 7 is none of the named modes and blends like 0.
TEST_F(Compat, BlendModeCallSetsTheFactorsAndReturnsNothing) {
  struct Factors {
    kit::Value result;
    double src, dest;
  };
  Factors f[3];
  const double modes[3] = {1, 0, 7};
  AsCaller([&](KXObjectBase* self) {
    for (int k = 0; k < 3; ++k) {
      f[k].result = Run(self, "draw_set_blend_mode", {modes[k]});
      f[k].src = Builtin(self, "gpu_get_blendmode_src", {}).real();
      f[k].dest = Builtin(self, "gpu_get_blendmode_dest", {}).real();
    }
  });
  for (const Factors& x : f) EXPECT_TRUE(x.result.is_undefined());
  EXPECT_NE(f[0].dest, f[1].dest);  // mode 1 adds: its destination factor is one
  EXPECT_EQ(f[2].src, f[1].src);
  EXPECT_EQ(f[2].dest, f[1].dest);
}

}  // namespace
