// A level under its master on the game's generated data file: the time factor with hit pause
// and slow motion, the time limit, the exit arrow, game over and restart, the game-over
// overlay and the low-time pulse, the cutscene master, the level title, the stage-clear banner
// and the light and blood masters. Each case places what it needs in an empty room; the
// objects and scripts of other areas are doubles: their events do nothing, and the scripts
// note their calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::Play;

constexpr const char* kRoom = "__unused_room_1";

// Keys bound to the controls the masters and banners ask for.
constexpr int kKeyRestart = 13;  // ENTER
constexpr int kKeyPause = 27;    // ESCAPE
constexpr int kKeyAttack = 32;   // SPACE

// Objects of other areas the masters create or test: their events do nothing here.
const char* const kQuietObjects[] = {
    "obj_screen",       "obj_new_platform_lighting", "obj_drawactors",    "obj_camera",
    "obj_record",       "obj_zoomblur",              "obj_blink",         "obj_slowdowndarken",
    "obj_musicmaster",  "obj_cursor",                "obj_room_seed",     "obj_player",
    "obj_enemy",        "obj_go_arrow",              "obj_level_end",     "obj_global_controller",
    "obj_elevator_gangster", "obj_itemswapper",      "obj_respawn_point", "obj_temp_block",
    "obj_block",        "obj_grippable",             "obj_draw_static_objects", "obj_cutscene_mansion_bikechase",
    "obj_drug_sequence", "obj_bunker_replaymaster",
};

// ---- What the doubles and recorded built-ins saw ----

std::vector<std::string> s_Calls;
double s_Alpha = 1;  // the last alpha set

std::string Describe(const std::string& name, int argc, const RValue* const* args) {
  std::string out = name + "(";
  for (int i = 0; i < argc; ++i) {
    if (i) out += ",";
    if (RValueKindOf(args[i]) == RVK_NUMBER) {
      char number[32];
      std::snprintf(number, sizeof number, "%.10g", args[i]->val);
      out += number;
    } else {
      out += Play::Text(*args[i]);
    }
  }
  return out + ")";
}

std::vector<std::string> CallsOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : s_Calls) {
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

// Scripts of other areas: each notes its call (draw_rect_col with the alpha it draws at).
template <int N>
struct Noting {
  static inline const char* name = nullptr;
  static RValue* Call(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
    std::string line = Describe(name, argc, args);
    if (std::string(name) == "draw_rect_col") line += " alpha " + std::to_string(s_Alpha);
    s_Calls.push_back(line);
    return result;
  }
};
RValue* PlayerExists(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  RValueFromBool(result, !Play::InstancesOf("obj_player").empty());
  return result;
}

// Built-ins noted in call order and then run (or not, when run is false).
template <int N>
struct NotedBuiltin {
  static inline TSLBuiltinFn real = nullptr;
  static inline const char* name = nullptr;
  static void Call(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
    std::vector<const RValue*> p;
    for (int i = 0; i < argc; ++i) p.push_back(&args[i]);
    s_Calls.push_back(Describe(name, argc, p.data()));
    if (std::string(name) == "draw_set_alpha" && argc > 0) s_Alpha = RValueAsReal(&args[0]);
    if (real) real(result, self, other, argc, args);
  }
};
template <int N>
void NoteBuiltin(const char* builtin, bool run) {
  const char* name = nullptr;
  int32_t count = 0;
  TSLBuiltinFn now = nullptr;
  Function_Get(Function_FindBuiltIn(builtin), &name, &now, &count);
  if (now == NotedBuiltin<N>::Call) return;
  NotedBuiltin<N>::real = run ? now : nullptr;
  NotedBuiltin<N>::name = builtin;
  Function_ReplaceByName(builtin, NotedBuiltin<N>::Call);
}

void Nothing(KXObjectBase*, KXObjectBase*) {}

Value GlobalValue(const char* name) {
  RValue v;
  Play::Global(name, &v);
  Value out(&v);
  RValueDestroy(&v);
  return out;
}
Value VarValue(CInstance* i, const char* name) {
  RValue v;
  Play::Var(i, name, &v);
  Value out(&v);
  RValueDestroy(&v);
  return out;
}
bool Truth(const Value& v) { return kit::truth(v); }
void SetGlobal(const char* name, const Value& v) { Play::SetGlobal(name, *v.raw()); }
void SetVar(CInstance* i, const char* name, const Value& v) { Play::SetVar(i, name, *v.raw()); }
size_t Count(const char* object) { return Play::InstancesOf(object).size(); }

Value Binding(int key) {
  Value a = kit::new_array();
  a.set(0, key);
  return a;
}

class Flow : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() {
    vnharness::SharedPlay::Options().room = kRoom;
    vnharness::SharedPlay::Options().recordDraws = true;
  }

  void SetUp() override {
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    static bool noted = false;
    if (!noted) {
      noted = true;
      NoteBuiltin<0>("draw_set_alpha", true);
      NoteBuiltin<1>("gpu_set_blendmode", true);
      NoteBuiltin<2>("draw_sprite_ext", false);
      NoteBuiltin<3>("room_goto", false);
      NoteBuiltin<4>("draw_set_colour", true);
      Double<0>("clear_screen");
      Double<1>("create_player");
      Double<2>("play_sound_basic");
      Double<3>("draw_rect_col");
      Double<4>("draw_text_scaled");
      Double<5>("draw_text_scaled_transformed_colour");
      Double<6>("draw_text_scaled_outline_ext");
      Double<7>("draw_control");
      Double<8>("draw_set_font_localized");
      Double<9>("draw_set_font_override");
      Patch("player_exists", PlayerExists);
    }
    PlayTest::SetUp();
    EnterRoom(kRoom);
  }

  // A fresh game in the room, with the other areas quiet and the globals the boot would set.
  void EnterRoom(const char* room) {
    Enter(room);
    int32_t count = 0;
    const CompiledFunctionEntry* entries = Code_GetCompiledFunctions(&count);
    std::vector<std::string> quiet;
    for (int32_t i = 0; i < count; ++i) {
      if (!entries[i].name) continue;
      const std::string n = entries[i].name;
      for (const char* o : kQuietObjects) {
        const std::string prefix = std::string("tsl_Object_") + o + "_";
        if (n.compare(0, prefix.size(), prefix) == 0) quiet.push_back(n);
      }
    }
    for (const std::string& n : quiet) play().Swap(n.c_str(), CompiledFunction{.event = Nothing});

    RValue ignored{};
    const int32_t texts = GameTable_Find("tsl_Script_init_misc_text");
    ASSERT_GE(texts, 0);
    g_GameFunctionTable[texts].function.script(nullptr, nullptr, &ignored, 0, nullptr);
    RValueDestroy(&ignored);

    SetGlobal("key_restart", Binding(kKeyRestart));
    SetGlobal("key_pause", Binding(kKeyPause));
    SetGlobal("key_attack", Binding(kKeyAttack));
    for (const char* flag : {"non_timed", "bullettime"}) SetGlobal(flag, false);
    SetGlobal("can_restart", true);
    SetGlobal("fighting", true);
    for (const char* zero : {"wait", "xview", "yview", "mouse_xposition", "mouse_yposition", "game_language", "mode"}) {
      Play::SetGlobalReal(zero, 0);
    }
    Play::SetGlobalReal("wview", 1280);
    Play::SetGlobalReal("hview", 720);
    Play::SetGlobalReal("time", 4000);
    Play::SetGlobalReal("font_scale", 1);
    Play::SetGlobalReal("font_textbox", -1);
    Play::SetGlobalReal("font_big", -1);
    Play::SetGlobalReal("screen_width_real", 1280);
    Play::SetGlobalReal("screen_height_real", 720);
    controller_ = Place("obj_global_controller", 0, 0, {{"control", 0}, {"controller_slot", 0}});
    SetVar(controller_, "control_override", false);
    s_Calls.clear();
    s_Alpha = 1;
  }

  // Kit code calls scripts through the game's table itself: the doubles go there.
  static void Patch(const char* script, TSLScriptFn fn) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    ASSERT_GE(i, 0) << script;
    g_GameFunctionTable[i].function.script = fn;
  }
  template <int N>
  static void Double(const char* script) {
    Noting<N>::name = script;
    Patch(script, Noting<N>::Call);
  }

  CInstance* Place(const char* object, float x = 0, float y = 0,
                   const std::vector<std::pair<std::string, double>>& reals = {}) {
    CInstance* i = play().Place(object, x, y, reals);
    EXPECT_NE(i, nullptr) << object << ": " << play().lastError;
    return i;
  }

  // The level as the tests play it: a master, a live recorder and a player.
  void Level() {
    recorder_ = Place("obj_record", 0, 0, {{"play", 0}});
    SetVar(recorder_, "play", false);
    player_ = Place("obj_player", 100, 100, {{"state", 0}});
    SetVar(player_, "invincible", false);
    SetVar(player_, "trigger", true);
    master_ = Place("obj_master");
    s_Calls.clear();
  }

  // A key pressed in the next step (and let go in the one after).
  void Press(int key) {
    const int64_t f = play().frame + 1;
    const char* name = key == kKeyRestart ? "ENTER" : key == kKeyPause ? "ESCAPE" : "SPACE";
    play().Queue(Keys(std::to_string(f) + " key down " + name + "\n" + std::to_string(f + 1) + " key up " + name));
  }
  void Click() {
    const int64_t f = play().frame + 1;
    play().Queue(Keys(std::to_string(f) + " mouse down left 10 10\n" + std::to_string(f + 1) + " mouse up left 10 10"));
  }

  static void Run(const char* code, CInstance* self) {
    const int32_t index = GameTable_Find(code);
    ASSERT_GE(index, 0) << code;
    g_GameFunctionTable[index].function.event(self, self);
  }
  bool Ok() { return play().lastError.empty() && play().Running(); }

  CInstance* controller_ = nullptr;
  CInstance* recorder_ = nullptr;
  CInstance* player_ = nullptr;
  CInstance* master_ = nullptr;
};

// ---- The level master: creation -------------------------------------------------------------

TEST_F(Flow, CreateMakesEachMissingServiceOnceAndStartsTheClock) {
  struct Case {
    const char* what;
    const char* room;
    const char* before;  // placed first, "" none
    double playback;     // of a bunker replay master placed first
    size_t zoomblur, blink, seeds;
  };
  const Case cases[] = {
      {"an ordinary level", kRoom, "", -1, 1, 1, 1},
      {"room 7 makes no seed", "room_factory_0", "", -1, 1, 1, 0},
      {"no zoom blur in room 24", "room_club_0", "", -1, 0, 1, 1},
      {"no zoom blur in room 32", "room_club_7", "", -1, 0, 1, 1},
      {"the drug sequence holds the blink back", kRoom, "obj_drug_sequence", -1, 1, 0, 1},
      {"a replay playing back holds both back", kRoom, "", 1, 0, 0, 1},
      {"a replay not playing back does not", kRoom, "", 0, 1, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(k.room);
    if (*k.before) Place(k.before);
    if (k.playback >= 0) SetVar(Place("obj_bunker_replaymaster"), "playback", k.playback > 0);
    Play::SetGlobalReal("time", 5);
    Play::SetGlobalReal("fr", 0.25);
    Place("obj_master");
    ASSERT_TRUE(Ok()) << play().lastError;
    for (const char* once : {"obj_screen", "obj_new_platform_lighting", "obj_drawactors", "obj_camera", "obj_record",
                             "obj_slowdowndarken", "obj_musicmaster", "obj_cursor"}) {
      EXPECT_EQ(Count(once), 1u) << once;
    }
    EXPECT_EQ(Count("obj_zoomblur"), k.zoomblur);
    EXPECT_EQ(Count("obj_blink"), k.blink);
    EXPECT_EQ(Count("obj_room_seed"), k.seeds);
    EXPECT_EQ(Play::GlobalReal("time"), 4000.0);
    EXPECT_EQ(Play::GlobalReal("max_time"), 4000.0);
    EXPECT_EQ(Play::GlobalReal("fr"), 1.0);
    EXPECT_EQ(GlobalValue("player_color")[0].real(), 16777215.0);
  }
}

TEST_F(Flow, ASeedLeftByAnotherRoomGetsANewOneBesideIt) {
  CInstance* old = Place("obj_room_seed");
  Play::SetVarReal(old, "my_room", 999);
  Place("obj_master");
  EXPECT_EQ(Count("obj_room_seed"), 2u);
  // The seed of this room is kept as it is.
  EnterRoom(kRoom);
  CInstance* mine = Place("obj_room_seed");
  Play::SetVarReal(mine, "my_room", 1);  // this room's index
  Place("obj_master");
  EXPECT_EQ(Count("obj_room_seed"), 1u);
}

// ---- The time factor, the time limit and the game-time frames -------------------------------

TEST_F(Flow, HalfSpeedCountsTheTimeEveryStepAndMarksEverySecondFrame) {
  Level();
  Play::SetGlobalReal("slowdown", 0.5);
  std::vector<double> times;
  std::string frames;
  for (int i = 0; i < 6; ++i) {
    play().Step(1);
    times.push_back(Play::GlobalReal("time"));
    frames += Truth(GlobalValue("new_frame")) && GlobalValue("new_frame") == 1 ? "T" : ".";
  }
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_EQ(times, (std::vector<double>{3999, 3998, 3997, 3996, 3995, 3994}));
  // The first step still ran at the create event's factor 1.
  EXPECT_EQ(frames, "T.T.T.");
  EXPECT_EQ(Play::GlobalReal("fr"), 0.5);
}

TEST_F(Flow, AHitPauseFreezesTheClockChainsAndWaitButTheGameOverTimerCounts) {
  Level();
  SetVar(master_, "gameover_type", 0);  // a game over runs: its timer counts every step
  play().Step(1);
  Play::SetVarReal(master_, "freeze_timer", 3);
  Play::SetVarReal(master_, "chain_kill", 2);
  Play::SetVarReal(master_, "chain_kill_timer", 10);
  Play::SetVarReal(master_, "chain_explosion", 1);
  Play::SetVarReal(master_, "chain_explosion_timer", 10);
  Play::SetGlobalReal("wait", 10);
  struct Seen {
    double fr, time, wait, chain, gameover;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < 5; ++i) {
    play().Step(1);
    seen.push_back({Play::GlobalReal("fr"), Play::GlobalReal("time"), Play::GlobalReal("wait"),
                    Play::VarReal(master_, "chain_kill_timer"), Play::VarReal(master_, "gameover_timer")});
  }
  ASSERT_TRUE(Ok()) << play().lastError;
  // Three steps end frozen; the three after the first see the factor 0 and leave the clock,
  // the chain windows and wait alone.
  const std::vector<Seen> expected = {
      {0, 3998, 9, 9, 2}, {0, 3998, 9, 9, 3}, {0, 3998, 9, 9, 4}, {1, 3998, 9, 9, 5}, {1, 3997, 8, 8, 6},
  };
  EXPECT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size() && i < expected.size(); ++i) {
    EXPECT_TRUE(seen[i] == expected[i]) << "step " << i << ": fr " << seen[i].fr << " time " << seen[i].time
                                        << " wait " << seen[i].wait << " chain " << seen[i].chain << " game over "
                                        << seen[i].gameover;
  }
  EXPECT_EQ(Play::VarReal(master_, "chain_kill"), 2.0);
}

TEST_F(Flow, AChainWindowEndsWhenItsTimerRunsOut) {
  Level();
  Play::SetVarReal(master_, "chain_explosion", 3);
  Play::SetVarReal(master_, "chain_explosion_timer", 2);
  play().Step(2);
  EXPECT_EQ(Play::VarReal(master_, "chain_explosion"), 3.0);
  play().Step(1);
  EXPECT_EQ(Play::VarReal(master_, "chain_explosion"), 0.0);
}

TEST_F(Flow, TheItemSwapperOwnsTheFactorAndThePauseControlOpensNothingMeanwhile) {
  Level();
  Place("obj_itemswapper");
  Play::SetGlobalReal("fr", 0.3);
  Press(kKeyPause);
  play().Step(3);
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_EQ(Play::GlobalReal("fr"), 0.3);
  EXPECT_EQ(Count("obj_gamepaused"), 0u);
  // Without it the factor is the master's again and the control opens the pause screen.
  play().Place("obj_itemswapper", 0, 0);  // (a second one, then both go)
  for (CInstance* i : Play::InstancesOf("obj_itemswapper")) {
    RValue r{};
    Function_CallByIndex(Function_FindBuiltIn("instance_destroy"), r, i, i, 0, nullptr);
  }
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("fr"), 1.0);
  Press(kKeyPause);
  play().Step(1);
  EXPECT_EQ(Count("obj_gamepaused"), 1u);
}

// ---- The exit arrow -------------------------------------------------------------------------

TEST_F(Flow, KillingTheLastEnemyPutsOneArrowAtTheExitsCentre) {
  struct Case {
    const char* what;
    bool gangster, playing;
    size_t arrows;
  };
  const Case cases[] = {
      {"the room is clear", false, false, 1},
      {"an elevator gangster is still to come", true, false, 0},
      {"the recorder plays back", false, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(kRoom);
    Level();
    CInstance* exit = Place("obj_level_end", 200, 300);
    Play::SetVarReal(exit, "sprite_index", 0);  // a 16 x 16 stand-in
    Play::SetVarReal(exit, "image_xscale", 4);
    Play::SetVarReal(exit, "image_yscale", 2);
    CInstance* enemy = Place("obj_enemy", 50, 50);
    if (k.gangster) Place("obj_elevator_gangster");
    play().Step(2);
    EXPECT_EQ(Count("obj_go_arrow"), 0u) << "an enemy is alive";
    RValue r{};
    Function_CallByIndex(Function_FindBuiltIn("instance_destroy"), r, enemy, enemy, 0, nullptr);
    if (k.playing) SetVar(recorder_, "play", true);
    play().Step(5);
    ASSERT_TRUE(Ok()) << play().lastError;
    const std::vector<CInstance*> arrows = Play::InstancesOf("obj_go_arrow");
    ASSERT_EQ(arrows.size(), k.arrows);
    if (k.arrows) {
      const vnharness::InstanceView v = Play::View(arrows[0]);
      EXPECT_EQ(v.x, 200 + 16 * 4 / 2);
      EXPECT_EQ(v.y, 300 + 16 * 2 / 2);
    }
  }
}

// ---- Time out, game over and restart --------------------------------------------------------

TEST_F(Flow, TimeOutPutsOnlyAPlayerWhoIsNotInvincibleIntoTheDyingState) {
  for (bool invincible : {false, true}) {
    SCOPED_TRACE(invincible ? "invincible" : "not invincible");
    EnterRoom(kRoom);
    Level();
    SetVar(player_, "invincible", invincible);
    Play::SetGlobalReal("time", 2);
    play().Step(1);
    EXPECT_EQ(Play::VarReal(player_, "state"), 0.0) << "one unit left";
    play().Step(1);
    EXPECT_EQ(Play::GlobalReal("time"), 0.0);
    EXPECT_EQ(Play::VarReal(player_, "state"), invincible ? 0.0 : 16.0);
    EXPECT_EQ(Truth(VarValue(player_, "trigger")), invincible);
    play().Step(3);
    EXPECT_EQ(Play::GlobalReal("time"), 0.0) << "the clock stays at 0";
  }
}

TEST_F(Flow, RestartTheRestartControlAnyTimeAButtonOnlyAfterFifteenGameOverSteps) {
  enum Input { kControl, kClick, kPadButton };
  struct Case {
    const char* what;
    int gameOverSteps;  // steps of game over before the press; -1 none
    Input input;
    bool canRestart, paused;
    bool restarts;
  };
  const Case cases[] = {
      {"the control while playing", -1, kControl, true, false, true},
      {"the control where the room forbids it", -1, kControl, false, false, false},
      {"a click while playing", -1, kClick, true, false, false},
      {"a click in the 15th game-over step", 14, kClick, true, false, false},
      {"a click in the 16th game-over step", 15, kClick, true, false, true},
      {"a click in the 16th step while paused", 15, kClick, true, true, false},
      {"a pad button in the 16th step", 15, kPadButton, true, false, true},
      {"a pad button in the 15th step", 14, kPadButton, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(kRoom);
    Level();
    if (k.input == kPadButton) {
      play().Queue(Keys("1 pad 0 connect"));
      Play::SetVarReal(controller_, "control", 1);
    }
    SetGlobal("can_restart", k.canRestart);
    if (k.gameOverSteps >= 0) {
      SetVar(master_, "gameover_type", 0);
      play().Step(k.gameOverSteps);
    }
    if (k.paused) Place("obj_gamepaused");
    s_Calls.clear();
    const std::string f = std::to_string(play().frame + 1);
    const std::string next = std::to_string(play().frame + 2);
    switch (k.input) {
      case kControl: Press(kKeyRestart); break;
      case kClick: Click(); break;
      case kPadButton: play().Queue(Keys(f + " pad 0 button 0 down\n" + next + " pad 0 button 0 up")); break;
    }
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_EQ(Truth(VarValue(recorder_, "play")), k.restarts);
    EXPECT_EQ(CallsOf("clear_screen").size(), k.restarts ? 1u : 0u);
  }
}

TEST_F(Flow, AMissingPlayerIsMadeAtTheFirstRespawnPointUnlessTheRecorderPlays) {
  Place("obj_respawn_point", 40, 60);
  Place("obj_respawn_point", 400, 60);
  recorder_ = Place("obj_record", 0, 0, {{"play", 0}});
  SetVar(recorder_, "play", false);
  master_ = Place("obj_master");
  play().Step(1);
  EXPECT_EQ(CallsOf("create_player"), (std::vector<std::string>{"create_player(40,60,0,0)"}));
  SetVar(recorder_, "play", true);
  s_Calls.clear();
  play().Step(2);
  EXPECT_TRUE(CallsOf("create_player").empty());
  // Nor with a player there.
  SetVar(recorder_, "play", false);
  SetVar(Place("obj_player", 1, 1), "invincible", false);
  play().Step(2);
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_TRUE(CallsOf("create_player").empty());
}

TEST_F(Flow, ScriptedControlEndsSlowMotionAndStopsTheClockButNotInTheDragonsDash) {
  for (bool dash : {false, true}) {
    SCOPED_TRACE(dash ? "dragon dash" : "on foot");
    EnterRoom(kRoom);
    Level();
    SetVar(player_, "bullettime", true);
    SetVar(player_, "is_dragon", dash);
    Play::SetVarReal(player_, "dragon_dash_state", 1);
    SetVar(controller_, "control_override", true);
    play().Step(3);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_EQ(Truth(VarValue(player_, "bullettime")), dash);
    EXPECT_EQ(Play::GlobalReal("time"), 4000.0);
  }
}

TEST_F(Flow, TheDeathSlowdownFallsOnlyForASeenPlayer) {
  // Killed: the world runs on at full speed through the game over.
  Level();
  SetVar(master_, "gameover_type", 0);
  play().Step(30);
  EXPECT_FALSE(Truth(VarValue(master_, "slowdown_death")));
  EXPECT_EQ(Play::GlobalReal("fr"), 1.0);
  EXPECT_LT(Play::VarReal(master_, "gameover_slowdown"), 0.2) << "the slowdown falls unused";

  EnterRoom(kRoom);
  Level();
  SetVar(master_, "gameover_type", 2);
  play().Step(11);
  // The overlay came due in the 11th step: the seen player dies and the world slows down.
  EXPECT_TRUE(Truth(VarValue(master_, "slowdown_death")));
  EXPECT_EQ(Play::VarReal(player_, "state"), 16.0);
  const double fr = Play::GlobalReal("fr");
  play().Step(1);
  EXPECT_LT(Play::GlobalReal("fr"), fr);
  EXPECT_EQ(Play::GlobalReal("fr"), Play::VarReal(master_, "gameover_slowdown"));
  play().Step(40);
  EXPECT_EQ(Play::GlobalReal("fr"), 0.0) << "it runs down to a standstill";
}

// ---- The overlay and the low-time pulse -----------------------------------------------------

TEST_F(Flow, TheMessageSaysWhyAndHowToRestartFixedWhenFirstShown) {
  const std::string killed = "No...\nThat won't work.";
  const std::string late = "I can't remember all this.\nI need to be more efficient.";
  const std::string seen = "I can't be seen.\nI need to be more careful.";
  const std::string click = "\n\n(LEFT CLICK to restart)";
  const std::string pad = "\n\n(Press ANY BUTTON to restart)";
  struct Case {
    const char* what;
    double time;
    double type;  // set before, -1 none
    const char* special;
    double control;
    double expectedType;
    std::string text;
  };
  const Case cases[] = {
      {"out of time", 0, -1, "", 0, 1, late + click},
      {"killed", 500, -1, "", 0, 0, killed + click},
      {"seen", 500, 2, "", 0, 2, seen + click},
      {"a scene's own words", 0, -1, "Not like this.", 0, 1, "Not like this." + click},
      {"on the gamepad", 500, -1, "", 1, 0, killed + pad},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(kRoom);
    Level();
    SetVar(player_, "invincible", true);  // dying
    Play::SetGlobalReal("time", k.time);
    SetVar(master_, "stop_timer", true);
    if (k.type >= 0) Play::SetVarReal(master_, "gameover_type", k.type);
    SetVar(master_, "gameover_special_txt", k.special);
    Play::SetVarReal(controller_, "control", k.control);
    play().Step(10);
    EXPECT_EQ(Play::VarText(master_, "gameover_text"), "") << "not before the 11th step";
    EXPECT_TRUE(CallsOf("draw_text_scaled_transformed_colour").empty());
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_EQ(Play::VarReal(master_, "gameover_type"), k.expectedType);
    EXPECT_EQ(Play::VarText(master_, "gameover_text"), k.text);
    // Switching devices afterwards changes nothing.
    Play::SetVarReal(controller_, "control", 1 - k.control);
    Play::SetGlobalReal("time", 500 - k.time);
    play().Step(1);
    EXPECT_EQ(Play::VarText(master_, "gameover_text"), k.text);
    EXPECT_EQ(Play::VarReal(master_, "gameover_type"), k.expectedType);
  }
}

TEST_F(Flow, TheOverlayFlickersUnlessPausedAndKeepsAwayDuringTheRewind) {
  Level();
  SetVar(player_, "invincible", true);
  Play::SetGlobalReal("wview", 640);
  Play::SetGlobalReal("hview", 360);
  play().Step(11);
  const std::vector<std::string> texts = CallsOf("draw_text_scaled_transformed_colour");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].substr(0, texts[0].find(',')), "draw_text_scaled_transformed_colour(319");
  EXPECT_NE(texts[0].find(",2,2,0,16776960,16776960,16776960,16776960,"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("(321,180,"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find(",2,2,0,8388736,8388736,8388736,8388736,"), std::string::npos) << texts[1];
  auto alphaOf = [](const std::string& call) { return std::stod(call.substr(call.rfind(',') + 1)); };
  for (const std::string& t : texts) {
    EXPECT_GE(alphaOf(t), 0.5);
    EXPECT_LE(alphaOf(t), 1.0);
  }
  // Five boxes around the text, each 10 pixels wider, at alpha 0.2.
  const std::vector<std::string> boxes = CallsOf("draw_rect_col");
  ASSERT_EQ(boxes.size(), 5u);
  for (const std::string& b : boxes) EXPECT_NE(b.find(",0,0) alpha 0.2"), std::string::npos) << b;
  EXPECT_EQ(Play::VarReal(master_, "box_offset"), 60.0);

  Place("obj_gamepaused");
  s_Calls.clear();
  play().Step(1);
  for (const std::string& t : CallsOf("draw_text_scaled_transformed_colour")) EXPECT_EQ(alphaOf(t), 0.75) << t;

  SetVar(recorder_, "play", true);
  s_Calls.clear();
  play().Step(1);
  EXPECT_TRUE(CallsOf("draw_text_scaled_transformed_colour").empty()) << "rewinding";
}

TEST_F(Flow, TheFirstLowTimePulseComesBelow800AndFades) {
  Level();
  Play::SetGlobalReal("time", 801);
  play().Step(1);
  EXPECT_TRUE(CallsOf("draw_rect_col").empty()) << "800 left: no pulse yet";
  play().Step(1);
  const std::vector<std::string> rects = CallsOf("draw_rect_col");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], "draw_rect_col(0,0,1280,720,8388736,0) alpha " + std::to_string(0.05 + 1.0 / 30 - 0.005));
  EXPECT_DOUBLE_EQ(Play::VarReal(master_, "pulse_alpha"), 0.05 + 1.0 / 30 - 0.005);
  EXPECT_EQ(Play::VarReal(master_, "pulse_timer"), 67.0);
  EXPECT_EQ(Play::VarReal(master_, "pulse_count"), 1.0);
  // It fades by 0.005 a frame; the next one comes once the wait of 67 has run below 0.
  play().Step(67);
  EXPECT_EQ(Play::VarReal(master_, "pulse_count"), 1.0);
  EXPECT_LE(Play::VarReal(master_, "pulse_alpha"), 0.0);
  play().Step(1);
  EXPECT_EQ(Play::VarReal(master_, "pulse_count"), 2.0);
  EXPECT_DOUBLE_EQ(Play::VarReal(master_, "pulse_alpha"), 0.05 + 2.0 / 30 - 0.005);
}

TEST_F(Flow, ThePulseHoldsWhileTheClockDoesNot) {
  struct Case {
    const char* what;
    const char* variable;  // of the master, else a global, else an object placed
    const char* global;
    const char* object;
  };
  const Case cases[] = {
      {"stopped timer", "stop_timer", nullptr, nullptr},
      {"untimed room", nullptr, "non_timed", nullptr},
      {"stage cleared", nullptr, nullptr, "obj_stage_clear"},
      {"not fighting", nullptr, nullptr, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(kRoom);
    Level();
    Play::SetGlobalReal("time", 700);
    if (k.variable) SetVar(master_, k.variable, true);
    if (k.global) SetGlobal(k.global, true);
    if (k.object) Place(k.object);
    if (!k.variable && !k.global && !k.object) SetGlobal("fighting", false);
    play().Step(5);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_EQ(Play::VarReal(master_, "pulse_count"), 0.0);
  }
  // Nor while the world is frozen.
  EnterRoom(kRoom);
  Level();
  Play::SetGlobalReal("time", 700);
  Play::SetVarReal(master_, "freeze_timer", 4);
  play().Step(1);
  const double count = Play::VarReal(master_, "pulse_count");
  play().Step(3);
  EXPECT_EQ(Play::VarReal(master_, "pulse_count"), count);
}

// ---- The cutscene master --------------------------------------------------------------------

TEST_F(Flow, TheCutsceneMasterKeepsTheFactorAndTheClockWithoutATimeOut) {
  Place("obj_respawn_point", 40, 60);
  CInstance* master = Place("obj_cutscene_master");
  EXPECT_EQ(CallsOf("create_player"), (std::vector<std::string>{"create_player(40,60,0,0)"}));
  CInstance* player = Place("obj_player", 100, 100, {{"state", 0}});
  SetVar(player, "invincible", false);
  Play::SetGlobalReal("time", 3);
  Play::SetGlobalReal("slowdown", 0.5);
  Play::SetGlobalReal("wait", 5);
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("fr"), 0.5) << "this step's factor, at once";
  Play::SetVarReal(master, "freeze_timer", 2);
  play().Step(2);
  EXPECT_EQ(Play::GlobalReal("fr"), 0.0);
  EXPECT_EQ(Play::GlobalReal("time"), 2.0);
  EXPECT_EQ(Play::GlobalReal("wait"), 4.0);
  play().Step(5);
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_EQ(Play::GlobalReal("fr"), 0.5);
  EXPECT_EQ(Play::GlobalReal("time"), -3.0) << "it runs on past 0";
  EXPECT_EQ(Play::VarReal(player, "state"), 0.0);
  EXPECT_EQ(Play::GlobalReal("wait"), 0.0);
}

TEST_F(Flow, TheCutsceneMastersDestroyMakesTheTemporaryBlocksSolid) {
  struct Case {
    const char* room;
    const char* made;
  };
  for (const Case& k : {Case{kRoom, "obj_block"}, Case{"room_haunted_finale2", "obj_grippable"}}) {
    SCOPED_TRACE(k.room);
    EnterRoom(k.room);
    CInstance* master = Place("obj_cutscene_master");
    CInstance* a = Place("obj_temp_block", 32, 64);
    Play::SetVarReal(a, "image_xscale", 3);
    Play::SetVarReal(a, "image_yscale", 0.5);
    CInstance* b = Place("obj_temp_block", 96, 64);
    Play::SetVarReal(b, "image_xscale", 1);
    Play::SetVarReal(b, "image_yscale", 2);
    const size_t before = Count(k.made);
    RValue r{};
    Function_CallByIndex(Function_FindBuiltIn("instance_destroy"), r, master, master, 0, nullptr);
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_EQ(Count("obj_temp_block"), 0u);
    const std::vector<CInstance*> made = Play::InstancesOf(k.made);
    ASSERT_EQ(made.size(), before + 2);
    std::vector<std::string> seen;
    for (CInstance* m : made) {
      const vnharness::InstanceView v = Play::View(m);
      seen.push_back(std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y)) + " " +
                     std::to_string(Play::VarReal(m, "image_xscale")) + "x" +
                     std::to_string(Play::VarReal(m, "image_yscale")));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"32,64 3.000000x0.500000", "96,64 1.000000x2.000000"}));
  }
}

TEST_F(Flow, TheBikeChaseStartsAgainOnAButtonOnceThePlayerIsLost) {
  struct Case {
    const char* what;
    bool endScene, paused;
    int steps;  // before the click
    bool restarts;
  };
  const Case cases[] = {
      {"after 16 steps", false, false, 15, true},
      {"too early", false, false, 14, false},
      {"while paused", false, true, 15, false},
      {"once the scene has ended", true, false, 15, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom("room_mansion_bikechase");
    CInstance* chase = Place("obj_cutscene_mansion_bikechase");
    SetVar(chase, "end_scene", k.endScene);
    CInstance* master = Place("obj_cutscene_master");
    Play::SetGlobalReal("slowdown", 0.25);
    play().Step(k.steps);
    if (k.paused) Place("obj_gamepaused");
    s_Calls.clear();
    Click();
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_EQ(Play::GlobalReal("slowdown"), k.endScene ? 0.25 : 1.0);
    EXPECT_EQ(Play::VarReal(master, "gameover_timer"), k.endScene ? 0.0 : k.steps + 1.0);
    const std::vector<std::string> expected =
        k.restarts ? std::vector<std::string>{"clear_screen()", "room_goto(" + std::to_string(RM_mansion_bikechase) + ")"}
                   : std::vector<std::string>{};
    std::vector<std::string> restart = CallsOf("clear_screen");
    for (const std::string& g : CallsOf("room_goto")) restart.push_back(g);
    EXPECT_EQ(restart, expected);
  }
}

// ---- The level title ------------------------------------------------------------------------

TEST_F(Flow, TheTitleIgnoresAttackWhileSlidingInAndLeavesOnTheFirstPressAfter) {
  Play::SetGlobalReal("wview", 640);
  CInstance* title = Place("obj_leveltext");
  Press(kKeyAttack);
  play().Step(3);
  EXPECT_EQ(Count("obj_leveltext"), 1u);
  EXPECT_FALSE(Truth(VarValue(title, "set")));
  int steps = 3;
  while (!Truth(VarValue(title, "set")) && steps < 200) {
    play().Step(1);
    ++steps;
  }
  EXPECT_EQ(steps, 72) << "a 640-wide view";
  // The prompt blinks beside the glyph; the glyph stays.
  s_Calls.clear();
  play().Step(1);
  EXPECT_EQ(CallsOf("draw_text_scaled_outline_ext").size(), 1u);
  EXPECT_EQ(CallsOf("draw_control").size(), 1u);
  EXPECT_TRUE(CallsOf("play_sound_basic").empty());
  Press(kKeyAttack);
  play().Step(1);
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_EQ(Count("obj_leveltext"), 0u);
  EXPECT_EQ(CallsOf("play_sound_basic"), (std::vector<std::string>{"play_sound_basic(264,20,0)"}));
}

TEST_F(Flow, ThePromptHidesEveryThirtyOneStepsWhileTheGlyphChangesImage) {
  Play::SetGlobalReal("wview", 0);  // arrives in its first step
  CInstance* title = Place("obj_leveltext");
  std::string shown, glyph;
  for (int i = 0; i < 64; ++i) {
    s_Calls.clear();
    play().Step(1);
    shown += CallsOf("draw_text_scaled_outline_ext").empty() ? "." : "P";
    const std::vector<std::string> g = CallsOf("draw_control");
    glyph += g.size() == 1 && g[0].find(",1,1)") != std::string::npos ? "1" : "0";
  }
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_TRUE(Truth(VarValue(title, "set")));
  EXPECT_EQ(shown, std::string(30, 'P') + std::string(31, '.') + std::string(3, 'P'));
  EXPECT_EQ(glyph, std::string(30, '1') + std::string(31, '0') + std::string(3, '1'));
}

// Japanese draws the prompt and the banner at their fonts' own size.
TEST_F(Flow, InJapaneseTheFontsKeepTheirOwnSize) {
  struct Case {
    const char* object;
    double language;
    std::vector<std::string> fonts;
  };
  const Case cases[] = {
      {"obj_leveltext", 0, {"draw_set_font_localized(5)", "draw_set_font_localized(6)"}},
      {"obj_leveltext", 1, {"draw_set_font_localized(5)", "draw_set_font_localized(6)", "draw_set_font_override(6)"}},
      {"obj_stage_clear", 0, {"draw_set_font_localized(5)"}},
      {"obj_stage_clear", 1, {"draw_set_font_localized(5)", "draw_set_font_override(5)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.object) + (k.language == 1 ? " in Japanese" : " in English"));
    EnterRoom(kRoom);
    Play::SetGlobalReal("font_big", 5);
    Play::SetGlobalReal("font_textbox", 6);
    Play::SetGlobalReal("game_language", k.language);
    Place(k.object);
    s_Calls.clear();
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    std::vector<std::string> fonts = CallsOf("draw_set_font_");
    EXPECT_EQ(fonts, k.fonts);
  }
}

// ---- The stage-clear banner -----------------------------------------------------------------

TEST_F(Flow, TheBannerHoldsNinetyStepsThenLeavesAndStaysFinite) {
  Play::SetGlobalReal("wview", 480);
  CInstance* banner = Place("obj_stage_clear");
  EXPECT_EQ(CallsOf("play_sound_basic"), (std::vector<std::string>{"play_sound_basic(264,20,0)"}));
  EXPECT_EQ(Play::VarText(banner, "txt"), "STAGE CLEAR");
  int steps = 0;
  while (!Truth(VarValue(banner, "set")) && steps < 200) {
    play().Step(1);
    ++steps;
  }
  EXPECT_EQ(steps, 69);
  // The arrival step is the first of the hold.
  play().Step(89);
  EXPECT_FALSE(Truth(VarValue(banner, "die")));
  EXPECT_EQ(Play::VarReal(banner, "timer"), 90.0);
  const double band = Play::VarReal(banner, "black_alpha");
  play().Step(1);
  // The step in which the timer passes 90 already leaves.
  EXPECT_TRUE(Truth(VarValue(banner, "die")));
  EXPECT_FALSE(Truth(VarValue(banner, "set")));
  EXPECT_EQ(Play::VarReal(banner, "timer"), 1.0);
  EXPECT_NEAR(Play::VarReal(banner, "black_alpha"), band - 0.01, 1e-9);

  // A long tape replay keeps the banner: its copies stop once a view width out.
  play().Step(10000);
  ASSERT_TRUE(Ok()) << play().lastError;
  const double offset = Play::VarReal(banner, "offset");
  EXPECT_TRUE(std::isfinite(offset));
  EXPECT_LT(offset, -480.0);
  EXPECT_GT(offset, -480.0 * 1.2);
  EXPECT_EQ(Play::VarReal(banner, "black_alpha"), 0.0);
  s_Calls.clear();
  play().Step(1);
  const std::vector<std::string> texts = CallsOf("draw_text_scaled(");
  ASSERT_EQ(texts.size(), 3u);
  for (const std::string& t : texts) {
    EXPECT_EQ(t.find("nan"), std::string::npos) << t;
    EXPECT_EQ(t.find("inf"), std::string::npos) << t;
  }
}

TEST_F(Flow, ThePauseScreenFreezesTheBannerButItIsStillDrawn) {
  CInstance* banner = Place("obj_stage_clear");
  play().Step(5);
  const double offset = Play::VarReal(banner, "offset");
  Place("obj_gamepaused");
  s_Calls.clear();
  play().Step(10);
  EXPECT_EQ(Play::VarReal(banner, "offset"), offset);
  EXPECT_EQ(CallsOf("draw_text_scaled(").size(), 30u);
}

TEST_F(Flow, TheCyanCopyIsOffsetByTheFontScale) {
  struct Case {
    double scale;
    double shift;
  };
  for (const Case& k : {Case{1, 3}, Case{0.5, 3}, Case{1.8, 2.7}}) {
    SCOPED_TRACE(k.scale);
    EnterRoom(kRoom);
    Play::SetGlobalReal("wview", 0);  // arrives at once: the copies meet at the centre
    Play::SetGlobalReal("hview", 0);
    Place("obj_stage_clear");
    play().Step(2);
    Play::SetGlobalReal("font_scale", k.scale);  // as the localised big font leaves it
    s_Calls.clear();
    play().Step(1);
    const std::vector<std::string> texts = CallsOf("draw_text_scaled(");
    ASSERT_EQ(texts.size(), 3u);
    auto xy = [](const std::string& call) {
      double x = 0, y = 0;
      std::sscanf(call.c_str(), "draw_text_scaled(%lf,%lf", &x, &y);
      return std::pair{x, y};
    };
    // Each copy is jittered by less than a pixel each way.
    EXPECT_NEAR(xy(texts[0]).first, k.shift, 1.0);
    EXPECT_NEAR(xy(texts[0]).second, k.shift, 1.0);
    EXPECT_NEAR(xy(texts[1]).first, 0, 1.0);
  }
}

// ---- The light and blood masters ------------------------------------------------------------

TEST_F(Flow, RoomStartTakesTheLightFromTheRoomLists) {
  struct Case {
    const char* room;
    double power;
    bool blackout, whitebox;
  };
  const Case cases[] = {
      {"room_factory_0", 0.1, true, false},  {"room_mansion_2_2", 1, true, true}, {"room_tiedup", 1, false, true},
      {"room_factory_4", 0.4, false, false}, {"room_club_2", 0.6, false, false}, {kRoom, 1, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.room);
    EnterRoom(k.room);
    CInstance* light = Place("obj_lightmaster");
    Play::SetGlobalReal("light_power", 7);
    SetGlobal("blackout", !k.blackout);
    Play::SetGlobalReal("slowdown", 0.3);
    Play::SetGlobalReal("recolor_timer", 9);
    Play::SetGlobalReal("screen_width_real", 1920);
    Play::SetGlobalReal("screen_height_real", 1080);
    Run("tsl_Object_obj_lightmaster_Other_4", light);
    EXPECT_EQ(Play::GlobalReal("light_power"), k.power);
    EXPECT_EQ(Truth(GlobalValue("blackout")), k.blackout);
    EXPECT_EQ(Truth(VarValue(light, "whitebox_fix")), k.whitebox);
    EXPECT_EQ(Play::GlobalReal("slowdown"), 1.0);
    EXPECT_EQ(Play::GlobalReal("recolor_timer"), 0.0);
    EXPECT_TRUE(Truth(GlobalValue("can_restart")));
    EXPECT_EQ(Play::GlobalReal("wview"), 1920.0);
    EXPECT_EQ(Play::GlobalReal("hview"), 1080.0);
    EXPECT_EQ(Count("obj_draw_static_objects"), 0u) << "no blocks";

    // After each frame's drawing: the light flag clears and the white-box pass runs where listed.
    SetGlobal("update_lights", true);
    Play::SetGlobalReal("xview", 10);
    Play::SetGlobalReal("yview", 20);
    s_Calls.clear();
    Run("tsl_Object_obj_lightmaster_Draw_73", light);
    EXPECT_FALSE(Truth(GlobalValue("update_lights")));
    const std::vector<std::string> pass = {"gpu_set_blendmode(1)", "draw_sprite_ext(1778,0,10,20,1920,1080,0,0,1)",
                                           "gpu_set_blendmode(0)"};
    EXPECT_EQ(s_Calls, k.whitebox ? pass : std::vector<std::string>{});
  }
}

TEST_F(Flow, RoomStartMakesTheStaticDrawerForBlocksAndForbidsRestartUnderTheDrugSequence) {
  CInstance* light = Place("obj_lightmaster");
  Place("obj_block", 0, 0);
  Place("obj_drug_sequence");
  SetGlobal("has_bloodmap", true);
  Run("tsl_Object_obj_lightmaster_Other_4", light);
  EXPECT_EQ(Count("obj_draw_static_objects"), 1u);
  EXPECT_FALSE(Truth(GlobalValue("can_restart")));
  // The blood master's room start goes through its user event.
  CInstance* blood = Place("obj_bloodmaster");
  EXPECT_TRUE(Truth(GlobalValue("has_bloodmap")));
  Run("tsl_Object_obj_bloodmaster_Other_4", blood);
  EXPECT_FALSE(Truth(GlobalValue("has_bloodmap")));
}

TEST_F(Flow, WithoutAGameCameraTheViewGlobalsFollowTheViewsCamera) {
  auto builtin = [](const char* name, std::vector<double> args) {
    std::vector<RValue> a;
    for (double x : args) a.push_back(*Value(x).raw());
    RValue r{};
    Function_CallByIndex(Function_FindBuiltIn(name), r, nullptr, nullptr, static_cast<int>(a.size()), a.data());
    return r.val;
  };
  const double camera = builtin("camera_create_view", {100, 50, 640, 360});
  builtin("view_set_camera", {0, camera});
  CInstance* light = Place("obj_lightmaster");
  EXPECT_EQ(Play::GlobalReal("xview"), 100.0);
  EXPECT_EQ(Play::GlobalReal("wview"), 640.0);
  EXPECT_EQ(Play::VarReal(light, "hview"), 360.0);
  builtin("camera_set_view_pos", {camera, 300, 70});
  play().Step(1);
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_EQ(Play::GlobalReal("xview"), 300.0);
  EXPECT_EQ(Play::GlobalReal("yview"), 70.0);
  EXPECT_EQ(Play::GlobalReal("recolor_timer"), 1.0);
  // A game camera keeps them itself.
  Place("obj_camera");
  builtin("camera_set_view_pos", {camera, 500, 90});
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("xview"), 300.0);
}

}  // namespace
