// The speedrun scripts on the game's generated data file: the stable random sequence (drawn in
// the steps of a test object, across rooms), the set-up of a run from its options, the timer
// drawn cell by cell (seen through the text-drawing built-in) and the interface's clock text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/data/random_sequence.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::Play;

// Calls a built-in by name, as a script would.
Value Builtin(const char* name, std::vector<Value> args, KXObjectBase* self = nullptr) {
  std::vector<RValue> argv;
  for (const Value& a : args) {
    RValue r{};
    RValueInitUnset(&r);
    RValueAssign(&r, a.raw());
    argv.push_back(r);
  }
  Value result;
  Function_CallByIndex(Function_FindBuiltIn(name), *result.raw(), self, self, static_cast<int>(argv.size()),
                       argv.data());
  for (RValue& r : argv) RValueDestroy(&r);
  return result;
}

// draw_text_transformed noted in call order, then run as it would.
struct Drawn {
  double x, y;
  std::string text;
  double xscale, yscale, angle;
};
std::vector<Drawn> s_Drawn;
TSLBuiltinFn s_RealDrawText = nullptr;
void NotedDrawText(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (argc == 6) {
    s_Drawn.push_back({RValueAsReal(&args[0]), RValueAsReal(&args[1]), Play::Text(args[2]), RValueAsReal(&args[3]),
                       RValueAsReal(&args[4]), RValueAsReal(&args[5])});
  }
  if (s_RealDrawText) s_RealDrawText(result, self, other, argc, args);
}
void NoteDrawText() {
  const char* name = nullptr;
  int32_t count = 0;
  TSLBuiltinFn now = nullptr;
  Function_Get(Function_FindBuiltIn("draw_text_transformed"), &name, &now, &count);
  if (now == NotedDrawText) return;
  s_RealDrawText = now;
  Function_ReplaceByName("draw_text_transformed", NotedDrawText);
}

// The test object's step and draw run what the test hands them.
std::function<void(KXObjectBase*)> s_Step, s_Draw;
void Nothing(KXObjectBase*, KXObjectBase*) {}
// Each hook runs once: it is taken before it runs.
void RunOnce(std::function<void(KXObjectBase*)>& hook, KXObjectBase* self) {
  auto action = std::move(hook);
  hook = nullptr;
  if (action) action(self);
}
void CallerStep(KXObjectBase* self, KXObjectBase*) { RunOnce(s_Step, self); }
void CallerDraw(KXObjectBase* self, KXObjectBase*) { RunOnce(s_Draw, self); }

// The speedrun master's user events, noted with the speedrun flag they saw.
std::vector<std::string> s_MasterEvents;
template <int N>
void MasterUserEvent(KXObjectBase*, KXObjectBase*) {
  s_MasterEvents.push_back("user " + std::to_string(N) + ", speedrun " +
                           std::to_string(static_cast<int>(Play::GlobalReal("speedrun"))));
}
// The speedrun master's room start as far as the sequence goes (its other bookkeeping belongs to
// the service objects): a run restarts the sequence in every room.
void MasterRoomStart(KXObjectBase*, KXObjectBase*) {
  if (Play::GlobalReal("speedrun") > 0.5) Play::SetGlobalReal("random_seed_index", 0);
}

class Speedrun : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() { vnharness::SharedPlay::Options().room = "__unused_room_1"; }
  void SetUp() override {
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    NoteDrawText();
    Enter("__unused_room_1");
    s_Step = nullptr;
    s_Draw = nullptr;
    s_Drawn.clear();
    s_MasterEvents.clear();
    Swap("tsl_Object_obj_testtube_what_Create_0", Nothing);
    Swap("tsl_Object_obj_testtube_what_Step_0", CallerStep);
    Swap("tsl_Object_obj_testtube_what_Draw_0", CallerDraw);
    for (const char* e : {"Create_0", "Step_0", "Step_1", "Draw_0", "Draw_64"}) {
      Swap((std::string("tsl_Object_obj_speedrun_master_") + e).c_str(), Nothing);
    }
    Swap("tsl_Object_obj_speedrun_master_Other_4", MasterRoomStart);
    Swap("tsl_Object_obj_speedrun_master_Other_10", MasterUserEvent<0>);
    Swap("tsl_Object_obj_speedrun_master_Other_11", MasterUserEvent<1>);
    // The sequence as the boot leaves it.
    Value sequence = kit::new_array();
    int32_t i = 0;
    for (double v : game_data::kRandomSequence) sequence.set(i++, v);
    Play::SetGlobal("random_seed", *sequence.raw());
    Play::SetGlobalReal("random_seed_index", 0);
    Play::SetGlobalReal("speedrun", 0);
    // The options as the boot leaves them, and the language the tape table reads.
    Play::SetGlobalReal("speedrun_weapon", 0);
    Play::SetGlobalReal("speedrun_start_level", 0);
    Play::SetGlobal("speedrun_cutscene_skip", *Value(true).raw());
    Play::SetGlobal("speedrun_action_only", *Value(true).raw());
    Play::SetGlobalReal("game_language", 0);
    caller_ = Place("obj_testtube_what");
    play().release.lines.clear();
  }
  void TearDown() override {
    s_Step = nullptr;
    s_Draw = nullptr;
  }
  void Swap(const char* name, void (*event)(KXObjectBase*, KXObjectBase*)) {
    ASSERT_GT(play().Swap(name, CompiledFunction{.event = event}), 0) << name;
  }
  CInstance* Place(const char* object) {
    CInstance* i = play().Place(object, 0, 0);
    EXPECT_NE(i, nullptr) << play().lastError;
    return i;
  }
  // Runs a script of the game as self; a script error fails the test.
  static Value Call(const char* script, std::vector<Value> held, KXObjectBase* self) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    EXPECT_GE(i, 0) << script;
    if (i < 0) return {};
    std::vector<RValue*> argv;
    for (Value& a : held) argv.push_back(a.raw());
    Value result;
    try {
      g_GameFunctionTable[i].function.script(self, self, result.raw(), static_cast<int>(argv.size()), argv.data());
    } catch (const KXTSLException& e) {
      ADD_FAILURE() << script << " raised: " << (e.Message() ? e.Message() : "?");
    }
    return result;
  }
  // Runs the calls in the test object's step (or draw) of one frame.
  void InStep(const std::function<void(KXObjectBase*)>& calls) { InEvent(s_Step, calls); }
  void InDraw(const std::function<void(KXObjectBase*)>& calls) { InEvent(s_Draw, calls); }
  void InEvent(std::function<void(KXObjectBase*)>& hook, const std::function<void(KXObjectBase*)>& calls) {
    bool ran = false;
    hook = [&](KXObjectBase* self) {
      ran = true;
      calls(self);
    };
    play().Step(1);
    EXPECT_TRUE(ran) << play().lastError;
  }
  // Draws of get_random in one step.
  std::vector<double> Draws(int count) {
    std::vector<double> out;
    InStep([&](KXObjectBase* self) {
      for (int k = 0; k < count; ++k) out.push_back(Call("get_random", {}, self).real());
    });
    return out;
  }
  Value CallInStep(const char* script, std::vector<Value> args = {}) {
    Value result;
    InStep([&](KXObjectBase* self) { result = Call(script, std::move(args), self); });
    return result;
  }
  // The stages' rooms, with the tape labels' texts they are built with.
  void StoryTable() {
    CallInStep("init_misc_text");
    CallInStep("init_levelselect_data");
  }
  int32_t Logged(const std::string& line) { return play().release.Count((line + "\n").c_str()); }
  static int32_t RoomIndex() { return static_cast<int32_t>(kit::Globals{}.get(kit::var<"room">).real()); }

  CInstance* caller_ = nullptr;
};

// ---- The stable random sequence -------------------------------------------------------------

TEST_F(Speedrun, TheSequenceStartsAtItsSecondNumberAndWrapsToItsFirst) {
  const std::vector<double> all = Draws(68);
  EXPECT_EQ(std::vector<double>(all.begin(), all.begin() + 12),
            (std::vector<double>{0.22, 0.31, 0.33, 0.81, 0.57, 0.09, 0.48, 0.97, 0.50, 0.43, 0.46, 0.87}));
  EXPECT_EQ(all[24], 1.00);
  EXPECT_EQ(all[65], 0.04);
  EXPECT_EQ(all[66], 0.37);  // the index wrapped to 0
  EXPECT_EQ(all[67], 0.22);
  EXPECT_EQ(Play::GlobalReal("random_seed_index"), 1);

  // An index left at or past the end gives the first number and restarts from it.
  struct Case {
    double index, drawn, after;
  };
  for (const Case& c : {Case{65, 0.04, 66}, Case{66, 0.37, 0}, Case{70, 0.37, 0}, Case{66.5, 0.37, 0},
                        Case{3.7, 0.81, 4.7}}) {
    SCOPED_TRACE(c.index);
    Play::SetGlobalReal("random_seed_index", c.index);
    EXPECT_EQ(Draws(1), std::vector<double>{c.drawn});
    EXPECT_EQ(Play::GlobalReal("random_seed_index"), c.after);
  }
}

TEST_F(Speedrun, ChooseRandomTakesOneNumberAPickAndGivesTiesToTheLowerArgument) {
  struct Case {
    const char* what;
    std::vector<Value> args;
    int calls;
    std::string picks;  // the arguments returned, in order
  };
  const Case cases[] = {
      // 0.50 lies on the boundary of two: the first argument.
      {"two", {"a", "b"}, 9, "aaabbaaba"},
      // 0.33 is not above a third.
      {"three", {"a", "b", "c"}, 6, "aaacba"},
      // The 25th draw is 1.00: the last argument.
      {"three, up to the draw of 1.00", {"a", "b", "c"}, 25, "aaacbabcbbbccccbbbcabcabc"},
      {"one", {"a"}, 3, "aaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play::SetGlobalReal("random_seed_index", 0);
    std::string picks;
    InStep([&](KXObjectBase* self) {
      for (int k = 0; k < c.calls; ++k) picks += Call("choose_random", c.args, self).text();
    });
    EXPECT_EQ(picks, c.picks);
    EXPECT_EQ(Play::GlobalReal("random_seed_index"), c.calls);
  }
  // Each pick says what it drew and chose.
  EXPECT_EQ(Logged("rand = 0.22"), 4);
  EXPECT_EQ(Logged("rand = 1"), 1);
  EXPECT_EQ(Logged("choice = 2"), 1 + 9);

  // Arguments come back unchanged, whatever their kind.
  Play::SetGlobalReal("random_seed_index", 4);  // next draw 0.57
  // (Inside the step: the collector does not see an array only C++ holds.)
  InStep([&](KXObjectBase* self) {
    Value list = kit::new_array();
    list.set(0, 9);
    const Value picked = Call("choose_random", {7, list}, self);
    ASSERT_TRUE(picked.is_array());
    EXPECT_EQ(picked.raw()->pArray, list.raw()->pArray);
  });
}

TEST_F(Speedrun, ChooseRandomWithNothingToChooseStillDrawsAndGivesUndefined) {
  Play::SetGlobalReal("random_seed_index", 0);
  play().release.lines.clear();
  EXPECT_TRUE(CallInStep("choose_random").is_undefined());
  EXPECT_EQ(Play::GlobalReal("random_seed_index"), 1);
  EXPECT_EQ(play().release.lines.size(), 1u);
  EXPECT_EQ(Logged("rand = 0.22"), 1);
}

TEST_F(Speedrun, ASpeedrunRestartsTheSequenceInEveryRoomAndOtherPlayCarriesOn) {
  struct Case {
    bool speedrun;
    std::vector<double> first, second, third;
  };
  const Case cases[] = {{true, {0.22, 0.31, 0.33}, {0.22, 0.31}, {0.22}}, {false, {0.22, 0.31, 0.33}, {0.81, 0.57}, {0.09}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speedrun ? "speedrun" : "story");
    SetUp();
    Play::SetGlobalReal("speedrun", c.speedrun);
    // The master and the drawing object go along from room to room.
    CInstance* master = Place("obj_speedrun_master");
    ASSERT_NE(master, nullptr);
    for (CInstance* i : {master, caller_}) Play::SetVarReal(i, "persistent", 1);
    EXPECT_EQ(Draws(3), c.first);
    for (const auto& [room, drawn] : {std::pair{2, c.second}, std::pair{3, c.third}}) {
      InStep([&](KXObjectBase* self) { Builtin("room_goto", {room}, self); });
      ASSERT_EQ(RoomIndex(), room) << play().lastError;
      EXPECT_EQ(Draws(static_cast<int>(drawn.size())), drawn) << "room " << room;
    }
  }
}

// ---- The set-up of a run --------------------------------------------------------------------

struct SetupCase {
  const char* what;
  bool cutsceneSkip, actionOnly;
  double startLevel;
  double room, stage, scene;  // scene -1: not written (left at 9)
};
const SetupCase kSetupCases[] = {
    {"story, level 0", false, false, 0, 5, 1, 0},
    {"story, level 3", false, false, 3, 22, 4, 0},
    {"story, level 11: the second scene of stage 11", false, false, 11, 105, 11, 1},
    {"story, level 10.999995 counts as 11", false, false, 10.999995, 105, 11, 1},
    {"cutscene skip, level 1", true, false, 1, RM_motel_0, 6, -1},
    {"action only, level 1", false, true, 1, RM_motel_1, 6, -1},
    {"both, level 1: action only decides", true, true, 1, RM_motel_1, 6, -1},
    {"action only, level 6", false, true, 6, RM_chinatown_2, 6, -1},
    {"cutscene skip, level 9", true, false, 9, RM_bunker_0, 6, -1},
    {"cutscene skip, level 11 sets stage 11", true, false, 11, RM_psychiatrist, 11, -1},
    {"action only, level 11 sets stage 11", false, true, 11, RM_psychiatrist, 11, -1},
    {"cutscene skip, level 12 matches no row", true, false, 12, RM_factory_0, 6, -1},
    {"action only, level -1 matches no row", false, true, -1, RM_factory_0, 6, -1},
};

TEST_F(Speedrun, TheSetupStartsInTheRoomOfItsModeAndStartLevel) {
  EXPECT_EQ(RM_factory_0, 7);
  EXPECT_EQ(RM_motel_1, 16);
  EXPECT_EQ(RM_psychiatrist, 116);
  StoryTable();
  for (const SetupCase& c : kSetupCases) {
    SCOPED_TRACE(c.what);
    Play::SetGlobalReal("speedrun", 0);
    Play::SetGlobalReal("mid_speedrun", 0);
    Play::SetGlobalReal("stage", 6);
    Play::SetGlobalReal("current_scene", 9);
    Play::SetGlobalReal("speedrun_cutscene_skip", c.cutsceneSkip);
    Play::SetGlobalReal("speedrun_action_only", c.actionOnly);
    Play::SetGlobalReal("speedrun_start_level", c.startLevel);
    EXPECT_EQ(CallInStep("setup_speedrun_vars").real(), c.room);
    EXPECT_EQ(Play::GlobalReal("stage"), c.stage);
    EXPECT_EQ(Play::GlobalReal("current_scene"), c.scene < 0 ? 9 : c.scene);
    EXPECT_EQ(Play::GlobalReal("speedrun"), 1);
    EXPECT_EQ(Play::GlobalReal("mid_speedrun"), 1);
  }
}

TEST_F(Speedrun, TheSetupGivesTheChosenSwordAndLeavesItForAnUnknownChoice) {
  StoryTable();
  const double kept = 3;
  const std::pair<double, double> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 4}, {6, kept}, {-1, kept}, {2.5, kept}};
  for (const auto& [choice, sword] : cases) {
    SCOPED_TRACE(choice);
    Play::SetGlobalReal("vashen", kept);
    Play::SetGlobalReal("speedrun_weapon", choice);
    CallInStep("setup_speedrun_vars");
    EXPECT_EQ(Play::GlobalReal("vashen"), sword);
  }
}

TEST_F(Speedrun, TheSetupResetsEveryMasterAfterSpeedrunModeIsOn) {
  StoryTable();
  // Without a master the rest of the set-up still happens.
  Play::SetGlobalReal("speedrun_cutscene_skip", 1);
  Play::SetGlobalReal("speedrun_action_only", 0);
  Play::SetGlobalReal("speedrun_start_level", 2);
  EXPECT_EQ(CallInStep("setup_speedrun_vars").real(), RM_club_0);
  EXPECT_TRUE(s_MasterEvents.empty());
  EXPECT_EQ(play().lastError, "");

  Play::SetGlobalReal("speedrun", 0);
  ASSERT_NE(Place("obj_speedrun_master"), nullptr);
  ASSERT_NE(Place("obj_speedrun_master"), nullptr);
  CallInStep("setup_speedrun_vars");
  EXPECT_EQ(s_MasterEvents, (std::vector<std::string>{"user 1, speedrun 1", "user 0, speedrun 1", "user 1, speedrun 1",
                                                      "user 0, speedrun 1"}));
}

// ---- The speedrun timer ---------------------------------------------------------------------

struct TimerCase {
  const char* what;
  double time;  // hundredths of a second
  std::vector<std::pair<int, std::string>> cells;
};
const TimerCase kTimerCases[] = {
    {"zero", 0, {{76, "0"}, {86, "."}, {92, "a"}, {102, "a"}}},
    {"5.23 s", 523, {{76, "5"}, {86, "."}, {92, "c"}, {102, "d"}}},
    {"12.50 s", 1250, {{62, "1"}, {76, "2"}, {86, "."}, {92, "f"}, {102, "a"}}},
    {"1:05.50", 6550, {{38, "1"}, {50, ":"}, {62, "0"}, {76, "5"}, {86, "."}, {92, "f"}, {102, "a"}}},
    {"12:00.07", 72007, {{24, "1"}, {38, "2"}, {50, ":"}, {62, "0"}, {76, "0"}, {86, "."}, {92, "a"}, {102, "h"}}},
    {"1:02:03.45",
     372345,
     {{0, "1"}, {12, ":"}, {24, "0"}, {38, "2"}, {50, ":"}, {62, "0"}, {76, "3"}, {86, "."}, {92, "e"}, {102, "f"}}},
    {"2:03 and 99.6 hundredths shows .99, not a carry",
     12399.6,
     {{38, "2"}, {50, ":"}, {62, "0"}, {76, "3"}, {86, "."}, {92, "j"}, {102, "j"}}},
    {"2:03 and 0.5 hundredths rounds to even", 12300.5,
     {{38, "2"}, {50, ":"}, {62, "0"}, {76, "3"}, {86, "."}, {92, "a"}, {102, "a"}}},
    {"0.025 s rounds to even", 2.5, {{76, "0"}, {86, "."}, {92, "a"}, {102, "c"}}},
    {"ten hours and more show 9 hours",
     10 * 360000.0 + 2 * 6000 + 3 * 100,
     {{0, "9"}, {12, ":"}, {24, "0"}, {38, "2"}, {50, ":"}, {62, "0"}, {76, "3"}, {86, "."}, {92, "a"}, {102, "a"}}},
    {"a negative time shows 0.00", -523, {{76, "0"}, {86, "."}, {92, "a"}, {102, "a"}}},
    {"a year takes no longer",
     365 * 24 * 360000.0 + 59 * 6000 + 5900,
     {{0, "9"}, {12, ":"}, {24, "5"}, {38, "9"}, {50, ":"}, {62, "5"}, {76, "9"}, {86, "."}, {92, "a"}, {102, "a"}}},
};

TEST_F(Speedrun, TheTimerDrawsEveryCharacterInItsOwnCell) {
  const Value font = Builtin("font_add_sprite_ext", {SPR_font_timer, "0123456789abcdefghij/:.", false, 1});
  Play::SetGlobal("font_timer", *font.raw());
  for (const TimerCase& c : kTimerCases) {
    SCOPED_TRACE(c.what);
    Value fontAfter, hAfter, vAfter;
    InDraw([&](KXObjectBase* self) {
      Builtin("draw_set_halign", {2});
      Builtin("draw_set_valign", {1});
      Builtin("draw_set_font", {-1});
      s_Drawn.clear();
      Call("draw_speedrun_timer", {300, 40, c.time}, self);
      fontAfter = Builtin("draw_get_font", {});
      hAfter = Builtin("draw_get_halign", {});
      vAfter = Builtin("draw_get_valign", {});
    });
    std::vector<std::pair<int, std::string>> cells;
    for (const Drawn& d : s_Drawn) {
      cells.emplace_back(static_cast<int>(d.x) - 300, d.text);
      EXPECT_EQ(d.y, 40);
      EXPECT_EQ(d.xscale, 2);
      EXPECT_EQ(d.yscale, 2);
      EXPECT_EQ(d.angle, 0);
    }
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(fontAfter.real(), font.real());
    EXPECT_EQ(hAfter.real(), 0);
    EXPECT_EQ(vAfter.real(), 0);
  }
}

TEST_F(Speedrun, OnlyADigitHasAHundredthsLetter) {
  const std::pair<Value, const char*> cases[] = {
      {"0", "a"}, {"7", "h"}, {"9", "j"}, {7, "h"}, {0, "a"}, {7.5, nullptr}, {"x", nullptr},
      {" 7", nullptr}, {"", nullptr}, {"07", nullptr}, {Value(), nullptr},
  };
  InStep([&](KXObjectBase* self) {
    for (const auto& [c, letter] : cases) {
      SCOPED_TRACE(Play::Text(*c.raw()));
      const Value got = Call("char_to_milli", {c}, self);
      if (letter) {
        ASSERT_TRUE(got.is_string());
        EXPECT_STREQ(got.text(), letter);
      } else {
        EXPECT_TRUE(got.is_undefined()) << Play::Text(*got.raw());
      }
    }
  });
}

// ---- The clock text of the interface ---------------------------------------------------------

TEST_F(Speedrun, TheClockTextShowsMinutesAndWholeSecondsRoundedToEven) {
  const std::pair<double, const char*> cases[] = {
      {0, "00:00"},        {29, "00:00"},       {30, "00:00"},        {59, "00:01"},       {90, "00:02"},
      {150, "00:02"},      {599, "00:10"},      {3599, "01:00"},      {3600, "01:00"},     {36000, "10:00"},
      {360000, "100:00"},  {-90, "00:00"},      {-3600, "00:00"},     {59.4 * 60, "00:59"},
      {6e12, "1666666666:40"},
  };
  InStep([&](KXObjectBase* self) {
    for (const auto& [frames, text] : cases) {
      SCOPED_TRACE(frames);
      const Value got = Call("timer_to_string", {frames}, self);
      ASSERT_TRUE(got.is_string());
      EXPECT_STREQ(got.text(), text);
    }
  });
}

}  // namespace
