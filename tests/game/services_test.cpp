// The service objects on the game's generated data file: the first-frame flag, the
// application-surface keeper, run statistics, preloading and the global input controller,
// each placed alone in an empty room with what its case needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/tables.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::Play;

Value GlobalValue(const char* name) {
  RValue v;
  Play::Global(name, &v);
  Value out(&v);
  RValueDestroy(&v);
  return out;
}

std::vector<double> Numbers(const Value& a) {
  std::vector<double> out;
  for (int32_t i = 0; i < a.length(); ++i) out.push_back(a[i].real());
  return out;
}

void Nothing(KXObjectBase*, KXObjectBase*) {}
RValue* NoScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

// Built-ins noted in call order as "name(args)", then run as they would.
std::vector<std::string> s_Calls;
template <int N>
struct Noted {
  static inline TSLBuiltinFn real = nullptr;
  static inline const char* name = nullptr;
  static void Call(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
    std::string line = std::string(name) + "(";
    for (int i = 0; i < argc; ++i) {
      if (i) line += ",";
      line += Play::Text(args[i]);
    }
    s_Calls.push_back(line + ")");
    if (real) real(result, self, other, argc, args);
  }
};
template <int N>
void Note(const char* builtin, bool run = true) {
  const char* name = nullptr;
  int32_t count = 0;
  TSLBuiltinFn now = nullptr;
  Function_Get(Function_FindBuiltIn(builtin), &name, &now, &count);
  if (now != Noted<N>::Call) {
    Noted<N>::real = run ? now : nullptr;
    Noted<N>::name = builtin;
    Function_ReplaceByName(builtin, Noted<N>::Call);
  }
}

std::vector<std::string> CallsOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : s_Calls) {
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

// What a probe in the controller's begin step and step saw of `first`.
std::vector<std::string> s_Seen;
void SeeFirst(const char* when) {
  CInstance* f = Play::First("obj_firstframe");
  s_Seen.push_back(std::string(when) + (f && Play::VarReal(f, "first") > 0.5 ? "1" : "0"));
}

// Stand-ins for the application surface's switch and the GUI layer that the tests steer.
bool s_SurfaceOn = true;
void SurfaceIsEnabled(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  RValueAssign(&result, Value(s_SurfaceOn).raw());
}
void SurfaceEnable(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  s_Calls.push_back(std::string("application_surface_enable(") + (argc > 0 ? Play::Text(args[0]) : "") + ")");
  if (argc > 0) s_SurfaceOn = RValueAsReal(&args[0]) > 0.5;
}
void TextureFlush(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) { s_Calls.push_back("draw_texture_flush()"); }
void GuiSize(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { RValueAssign(&result, Value(1280).raw()); }

class Services : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() {
    vnharness::SharedPlay::Options().room = "__unused_room_1";
    Function_Add("application_surface_is_enabled", SurfaceIsEnabled, 0);
    Function_Add("application_surface_enable", SurfaceEnable, 1);
    Function_Add("draw_texture_flush", TextureFlush, 0);
    Function_Add("display_get_gui_width", GuiSize, 0);
    Function_Add("display_get_gui_height", GuiSize, 0);
    // The stick counters belong to the player's area: a double over the written functions.
    const int32_t sticks = GameTable_Find("tsl_Script_player_analogue_pressed_check");
    if (sticks >= 0) g_GameFunctionTable[sticks].function = CompiledFunction{.script = NoScript};
  }
  void SetUp() override {
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    // Start-up put the real bodies over the names: the stand-ins go back on top.
    Function_ReplaceByName("application_surface_is_enabled", SurfaceIsEnabled);
    Function_ReplaceByName("application_surface_enable", SurfaceEnable);
    Function_ReplaceByName("display_get_gui_width", GuiSize);
    Function_ReplaceByName("display_get_gui_height", GuiSize);
    PlayTest::SetUp();
    Enter("__unused_room_1");
    s_Calls.clear();
    s_Seen.clear();
    play().release.lines.clear();
  }
  void Swap(const char* name, void (*event)(KXObjectBase*, KXObjectBase*)) {
    ASSERT_GT(play().Swap(name, CompiledFunction{.event = event}), 0) << name;
  }
  CInstance* Place(const char* object) {
    CInstance* i = play().Place(object, 0, 0);
    EXPECT_NE(i, nullptr) << play().lastError;
    return i;
  }
  int32_t LoggedCount(const std::string& line) { return play().release.Count((line + "\n").c_str()); }
  // Runs a compiled event of the game on the instance.
  static void Run(const char* code, CInstance* self) {
    const int32_t index = GameTable_Find(code);
    ASSERT_GE(index, 0) << code;
    try {
      g_GameFunctionTable[index].function.event(self, self);
    } catch (const KXTSLException& e) {
      ADD_FAILURE() << code << ": " << (e.Message() ? e.Message() : "<no message>");
    }
  }
};

// ---- First frame and the application surface -----------------------------------------------

TEST_F(Services, FirstHoldsThroughTheRoomsFirstStepAndComesBackOnARestart) {
  for (const char* e : {"Create_0", "Step_2", "Other_4", "Other_10", "KeyPress_115"}) {
    Swap((std::string("tsl_Object_obj_global_controller_") + e).c_str(), Nothing);
  }
  Swap("tsl_Object_obj_global_controller_Step_1", [](KXObjectBase*, KXObjectBase*) { SeeFirst("b"); });
  Swap("tsl_Object_obj_global_controller_Step_0", [](KXObjectBase*, KXObjectBase*) { SeeFirst("s"); });
  ASSERT_NE(Place("obj_firstframe"), nullptr);
  ASSERT_NE(Place("obj_global_controller"), nullptr);
  play().Step(2);
  EXPECT_EQ(s_Seen, (std::vector<std::string>{"b1", "s1", "b0", "s0"}));
  s_Seen.clear();
  // A restart of the room is a room start for the persistent flag.
  const char* name = nullptr;
  int32_t count = 0;
  TSLBuiltinFn restart = nullptr;
  Function_Get(Function_FindBuiltIn("room_restart"), &name, &restart, &count);
  ASSERT_NE(restart, nullptr);
  RValue result{};
  restart(result, Play::First("obj_firstframe"), nullptr, 0, nullptr);
  s_Seen.clear();
  play().Step(3);
  EXPECT_EQ(s_Seen, (std::vector<std::string>{"b1", "s1", "b0", "s0"}));
}

TEST_F(Services, TheScreenSwitchesTheSurfaceBackOnOnceAndThenCallsNothing) {
  s_SurfaceOn = true;
  Play::SetGlobal("app_surface", *Value(true).raw());
  ASSERT_NE(Place("obj_screen"), nullptr);
  play().Step(1);
  EXPECT_TRUE(CallsOf("application_surface_enable").empty()) << "the surface already matches";
  // Switched off by other means: one call puts it back, the next steps call nothing.
  s_SurfaceOn = false;
  play().Step(3);
  EXPECT_EQ(CallsOf("application_surface_enable"), (std::vector<std::string>{"application_surface_enable(1)"}));
}

// ---- Run statistics -----------------------------------------------------------------------

TEST_F(Services, AGameOverCountsOnceIntoTheStagesEntry) {
  struct Case {
    double stage;
    int32_t length;  // of both arrays afterwards
    int32_t entry;   // the entry counted, -1 none
  };
  const Case cases[] = {{3, 31, 3}, {3.7, 31, 3}, {-1, 31, -1}, {35, 36, 35}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stage);
    Enter("__unused_room_1");
    for (const char* e : {"Create_0", "Step_0", "Step_1", "Step_2", "Draw_0", "Draw_64", "Other_4", "Other_5"}) {
      play().Swap((std::string("tsl_Object_obj_master_") + e).c_str(), CompiledFunction{.event = Nothing});
    }
    CInstance* stats = Place("obj_trackstats");
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(Numbers(GlobalValue("stats_deaths")), std::vector<double>(31, 0.0));
    EXPECT_FALSE(kit::truth(GlobalValue("in_stage")));
    Play::SetGlobalReal("stage", k.stage);
    Play::SetGlobal("in_stage", *Value(true).raw());
    CInstance* master = Place("obj_master");
    ASSERT_NE(master, nullptr);
    Play::SetVarReal(master, "gameover_timer", 0);
    play().Step(2);
    Play::SetVarReal(master, "gameover_timer", 1);
    for (int i = 0; i < 20; ++i) {
      Play::SetVarReal(master, "gameover_timer", 1 + i);
      play().Step(1);
    }
    EXPECT_GT(Play::VarReal(stats, "has_death"), 0.5);
    std::vector<double> deaths(k.length, 0.0), time(k.length, 0.0);
    if (k.entry >= 0) {
      deaths[k.entry] = 1;
      time[k.entry] = 22;
    }
    EXPECT_EQ(Numbers(GlobalValue("stats_deaths")), deaths);
    EXPECT_EQ(Numbers(GlobalValue("stats_time")), time);
  }
}

TEST_F(Services, StageTimeStandsStillWhileThePauseMarkerExists) {
  CInstance* stats = Place("obj_trackstats");
  ASSERT_NE(stats, nullptr);
  Play::SetGlobalReal("stage", 2);
  Play::SetGlobal("in_stage", *Value(true).raw());
  play().Step(3);
  CInstance* pause = Place("obj_pause");
  ASSERT_NE(pause, nullptr);
  play().Step(5);
  EXPECT_EQ(GlobalValue("stats_time")[2].real(), 3.0);
  EXPECT_EQ(GlobalValue("stats_deaths")[2].real(), 0.0);
}

// ---- Preloading ----------------------------------------------------------------------------

TEST_F(Services, PreloadingAsksForTheAudioGroupsAndFlushesOnlyUnderATransition) {
  Note<1>("audio_group_load", false);
  Note<2>("sprite_prefetch", false);
  CInstance* t = Place("obj_texture_page_master");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"audio_group_load(1)", "audio_group_load(3)", "audio_group_load(2)",
                                               "audio_group_load(4)"}));
  // The same room (the first room start, or a restart): nothing.
  s_Calls.clear();
  Run("tsl_Object_obj_texture_page_master_Other_4", t);
  EXPECT_TRUE(s_Calls.empty());
  // Coming from another room (not in the table) under a fading transition: flush and the two sprites.
  for (const char* e : {"Create_0", "Step_0", "Step_1", "Step_2", "Draw_0", "Draw_64", "Other_4", "Other_5"}) {
    play().Swap((std::string("tsl_Object_obj_transition_fade_") + e).c_str(), CompiledFunction{.event = Nothing});
  }
  ASSERT_NE(Place("obj_transition_fade"), nullptr);
  Play::SetVarReal(t, "prev_room", 82);
  Run("tsl_Object_obj_texture_page_master_Other_4", t);
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"draw_texture_flush()", "sprite_prefetch(0)", "sprite_prefetch(1907)"}));
  EXPECT_EQ(LoggedCount("///FLUSHING TEXTURE PAGES///"), 1);
}

// A real change of room: the new room's row, every time the room changes, and nothing on a restart.
TEST_F(Services, EachChangeOfRoomPrefetchesTheNewRoomsRow) {
  Enter("room_haunted_alien1");
  Note<5>("sprite_prefetch", false);
  CInstance* t = Place("obj_texture_page_master");
  ASSERT_NE(t, nullptr);
  play().Step(1);
  s_Calls.clear();
  auto go = [&](const char* builtin, std::vector<int32_t> args) {
    const char* name = nullptr;
    int32_t count = 0;
    TSLBuiltinFn f = nullptr;
    Function_Get(Function_FindBuiltIn(builtin), &name, &f, &count);
    ASSERT_NE(f, nullptr) << builtin;
    std::vector<RValue> a;
    for (int32_t x : args) a.push_back(*Value(x).raw());
    RValue result{};
    f(result, t, t, static_cast<int>(a.size()), a.data());
    play().Step(2);
  };
  go("room_goto", {40});
  EXPECT_EQ(Play::RoomName(), "room_haunted_alienrunback");
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"sprite_prefetch(1252)"}));
  s_Calls.clear();
  go("room_restart", {});
  EXPECT_TRUE(s_Calls.empty()) << "a restart of the same room";
  go("room_goto", {38});
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"sprite_prefetch(1252)"})) << "rows apply on every change";
  EXPECT_EQ(LoggedCount("///FLUSHING TEXTURE PAGES///"), 0);
}

// ---- The global input controller ------------------------------------------------------------

class Controller : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    // The stick counters belong to the player's area.
  }
  // The controller as the boot leaves the game for it: default bindings, scheme as asked.
  CInstance* Place(double scheme) {
    Play::SetGlobalReal("mode", 0);
    Play::SetGlobalReal("controller_threshold", 0.5);
    Play::SetGlobalReal("controller_vibration", 0.5);
    for (const char* flag : {"gifmode", "fullscreen", "speedrun", "updated_controls"}) {
      Play::SetGlobal(flag, *Value(false).raw());
    }
    Play::SetGlobalReal("cursor_lock", 2);
    Play::SetGlobalReal("screen_width_real", 1280);
    Play::SetGlobalReal("screen_height_real", 720);
    const int32_t defaults = GameTable_Find("tsl_Script_init_default_controls");
    EXPECT_GE(defaults, 0);
    if (defaults < 0) return nullptr;
    RValue result{};
    g_GameFunctionTable[defaults].function.script(nullptr, nullptr, &result, 0, nullptr);
    CInstance* c = Services::Place("obj_global_controller");
    if (c && scheme != 0) {
      Play::SetVarReal(c, "control", scheme);
      Run("tsl_Script_init_controls", c);
    }
    return c;
  }
  static void Run(const char* code, CInstance* self) {
    const int32_t index = GameTable_Find(code);
    ASSERT_GE(index, 0) << code;
    RValue result{};
    g_GameFunctionTable[index].function.script(self, self, &result, 0, nullptr);
  }
};

TEST_F(Controller, TheSlotScanTakesTheFirstConnectedPadEverySixtySteps) {
  play().Queue(Keys("1 pad 1 connect\n1 pad 3 connect"));
  CInstance* c = Place(0);
  ASSERT_NE(c, nullptr);
  play().Step(1);
  EXPECT_EQ(Play::VarReal(c, "controller_slot"), 1.0);
  play().Queue(Keys("3 pad 1 disconnect"));
  play().Step(61);
  EXPECT_EQ(Play::VarReal(c, "controller_slot"), 3.0);
  play().Queue(Keys("64 pad 3 disconnect"));
  play().Step(130);
  EXPECT_EQ(Play::VarReal(c, "controller_slot"), 3.0) << "no pad left: the slot stays";
}

TEST_F(Controller, AKeyboardPressSwitchesFromTheGamepadOnceWithOneLine) {
  play().Queue(Keys("1 pad 0 connect"));
  CInstance* c = Place(1);
  ASSERT_NE(c, nullptr);
  play().Step(2);
  EXPECT_EQ(Play::VarReal(c, "control"), 1.0);
  // A button of the scheme in use: no switch, no line.
  play().Queue(Keys("4 pad 0 button 0 down\n5 pad 0 button 0 up"));
  play().Step(2);
  EXPECT_EQ(Play::VarReal(c, "control"), 1.0);
  EXPECT_EQ(LoggedCount("Switch control scheme to keyboard"), 0);
  EXPECT_EQ(LoggedCount("Switch control scheme to gamepad"), 0);
  play().Queue(Keys("5 key down SPACE"));
  play().Step(1);
  EXPECT_EQ(Play::VarReal(c, "control"), 0.0) << "in the step of the press";
  play().Step(3);
  EXPECT_EQ(LoggedCount("Switch control scheme to keyboard"), 1);
  EXPECT_EQ(Play::VarReal(c, "control"), 0.0);
}

TEST_F(Controller, APadButtonSwitchesFromTheKeyboardButAKeyDoesNot) {
  play().Queue(Keys("1 pad 0 connect\n3 key down SPACE\n4 key up SPACE\n5 pad 0 button 0 down"));
  CInstance* c = Place(0);
  ASSERT_NE(c, nullptr);
  play().Step(4);
  EXPECT_EQ(Play::VarReal(c, "control"), 0.0);
  EXPECT_EQ(LoggedCount("Switch control scheme to keyboard"), 0);
  play().Step(1);
  EXPECT_EQ(Play::VarReal(c, "control"), 1.0);
  play().Step(2);
  EXPECT_EQ(LoggedCount("Switch control scheme to gamepad"), 1);
  EXPECT_EQ(LoggedCount("Switch control scheme to keyboard"), 0);
}

TEST_F(Controller, ShakeBecomesVibrationAboveTheOptionsLevel) {
  Note<4>("gamepad_set_vibration");
  struct Case {
    const char* what;
    double scheme, option, shake;
    std::vector<std::string> commands;
  };
  const std::string stop = "gamepad_set_vibration(0,0,0)";
  const Case cases[] = {
      {"option 0.5 from 30",
       1,
       0.5,
       30,
       {"gamepad_set_vibration(0,0.30,0.30)", "gamepad_set_vibration(0,0.27,0.27)",
        "gamepad_set_vibration(0,0.24,0.24)", "gamepad_set_vibration(0,0.21,0.21)", stop, stop, stop, stop, stop,
        stop}},
      {"option 0 never starts the motors", 1, 0, 9, {stop, stop, stop}},
      {"the keyboard sends nothing", 0, 0.5, 30, {}},
      {"250 is full strength", 1, 1, 250, {"gamepad_set_vibration(0,1,1)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Enter("__unused_room_1");
    play().Queue(Keys("1 pad 0 connect"));
    CInstance* c = Place(k.scheme);
    ASSERT_NE(c, nullptr);
    play().Step(1);
    Play::SetGlobalReal("controller_vibration", k.option);
    Play::SetVarReal(c, "shake_amt", k.shake);
    s_Calls.clear();
    const int steps = k.shake > 100 ? 1 : 12;
    play().Step(steps);
    EXPECT_EQ(CallsOf("gamepad_set_vibration"), k.commands);
    if (k.shake <= 100) {
      EXPECT_LE(Play::VarReal(c, "shake_amt"), 0.0) << "falls by 3 a step in either scheme";
    }
  }
}

TEST_F(Controller, AfterARoomChangeTheFirstTwoBeginStepsTakeTheSystemPointer) {
  CInstance* c = Place(0);
  ASSERT_NE(c, nullptr);
  play().Step(1);
  Play::SetVarReal(c, "prev_room", -5);
  const int32_t index = GameTable_Find("tsl_Object_obj_global_controller_Other_4");
  ASSERT_GE(index, 0);
  g_GameFunctionTable[index].function.event(c, c);
  EXPECT_EQ(Play::VarReal(c, "update_cursor_delay"), 2.0);
  EXPECT_EQ(Play::VarReal(c, "test_change"), 3.0);
  play().Queue(Keys("3 mouse move 40 50"));
  play().Step(2);
  EXPECT_EQ(Play::VarReal(c, "update_cursor_delay"), 0.0);
  // The room position of the system pointer, as the runtime gives it.
  const double mx = kit::Globals{}.get(kit::var<"mouse_x">).real();
  const double my = kit::Globals{}.get(kit::var<"mouse_y">).real();
  EXPECT_GT(mx, 0.0);
  EXPECT_EQ(Play::GlobalReal("mouse_xposition"), mx);
  EXPECT_EQ(Play::GlobalReal("mouse_yposition"), my);
  EXPECT_EQ(Play::VarReal(c, "reset_pos"), 1.0) << "free steps: the next lock starts from the pointer";
}

}  // namespace
