// The per-room services on the game's generated data file: the progress master's checkpoints
// and scene bookkeeping, the miscellaneous master's room facts and achievement checks, and the
// optimisation master's effect factor. Each service persists while the test moves it from
// room to room; the save and the achievement trigger are recorders where the real file is not
// what the case is about.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/data/save_layouts.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::Play;

void Nothing(KXObjectBase*, KXObjectBase*) {}

// What save_game saw each time it ran.
struct Saved {
  double continueRoom, scene, unlockedScene;
};
std::vector<Saved> s_Saves;
TSLScriptFn s_RealSave = nullptr;
bool s_WriteSaves = false;  // hand each save on to the real script
RValue* SaveRecorder(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue** args) {
  s_Saves.push_back(
      {Play::GlobalReal("continue_room"), Play::GlobalReal("current_scene"), Play::GlobalReal("level_unlocked_scene")});
  return s_WriteSaves && s_RealSave ? s_RealSave(self, other, result, argc, args) : result;
}

std::vector<std::string> s_Achievements;
RValue* AchievementRecorder(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  s_Achievements.push_back(argc > 0 ? Play::Text(*args[0]) : "<none>");
  return result;
}

Value Array(const std::vector<Value>& items) {
  Value a = kit::new_array();
  for (size_t k = 0; k < items.size(); ++k) a.set(static_cast<int32_t>(k), items[k]);
  return a;
}

class Rooms : public vnharness::PlayTest {
 protected:
  // Script calls are bound while the run loads: the recorders go into the table before it opens.
  static void SetUpTestSuite() {
    vnharness::SharedPlay::Options().room = "__unused_room_1";
    Patch("tsl_Script_save_game", SaveRecorder, &s_RealSave);
    Patch("tsl_Script_trigger_steam_achievement", AchievementRecorder, nullptr);
  }
  static void Patch(const char* name, TSLScriptFn fn, TSLScriptFn* real) {
    const int32_t i = GameTable_Find(name);
    ASSERT_GE(i, 0) << name;
    if (g_GameFunctionTable[i].function.script == fn) return;
    if (real) *real = g_GameFunctionTable[i].function.script;
    g_GameFunctionTable[i].function.script = fn;
  }
  void SetUp() override {
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    Enter("__unused_room_1");
    // The boot room's object would boot the game again.
    for (const char* e : {"Create_0", "Other_10", "Other_11", "Other_12", "Draw_0"}) {
      Swap((std::string("tsl_Object_obj_init_") + e).c_str());
    }
    s_WriteSaves = false;
    s_Saves.clear();
    s_Achievements.clear();
    Play::SetGlobal("in_stage", *Value(false).raw());
    Play::SetGlobalReal("continue_room", -7);
    play().release.lines.clear();
  }
  void Swap(const char* code) { ASSERT_GT(play().Swap(code, CompiledFunction{.event = Nothing}), 0) << code; }
  void SwapAll(const char* object, const std::vector<const char*>& events) {
    for (const char* e : events) Swap((std::string("tsl_Object_") + object + "_" + e).c_str());
  }
  CInstance* Place(const char* object) {
    CInstance* i = play().Place(object, 0, 0);
    EXPECT_NE(i, nullptr) << play().lastError;
    return i;
  }
  static void CallBuiltin(const char* builtin, const std::vector<double>& args) {
    const char* name = nullptr;
    int32_t count = 0;
    TSLBuiltinFn f = nullptr;
    Function_Get(Function_FindBuiltIn(builtin), &name, &f, &count);
    ASSERT_NE(f, nullptr) << builtin;
    std::vector<RValue> a;
    for (double x : args) a.push_back(*Value(x).raw());
    RValue result{};
    CInstance* self = Play::InstancesOf("obj_progressmaster").empty() ? nullptr : Play::First("obj_progressmaster");
    f(result, self, self, static_cast<int>(a.size()), a.data());
  }
  // Goes to the room: after this the room has started and its first begin step is next.
  void Go(int32_t room) {
    CallBuiltin("room_goto", {static_cast<double>(room)});
    play().Step(1);
    ASSERT_EQ(RoomIndex(), room) << play().lastError;
  }
  void Restart() {
    CallBuiltin("room_restart", {});
    play().Step(1);
  }
  static int32_t RoomIndex() { return static_cast<int32_t>(kit::Globals{}.get(kit::var<"room">).real()); }
  int32_t Logged(const std::string& line) { return play().release.Count((line + "\n").c_str()); }
  size_t LoggedStarting(const char* prefix) { return play().release.StartingWith(prefix).size(); }
  void ExpectRunning() {
    EXPECT_TRUE(play().Running());
    EXPECT_EQ(play().lastError, "");
  }
};

// ---- Checkpoints at the first begin step of a room ------------------------------------------

class Checkpoints : public Rooms {
 protected:
  void SetUp() override {
    Rooms::SetUp();
    // Stage 1 lists rooms no case enters, so the scene scan never saves.
    Play::SetGlobal("scene", *Array({Array({Value(RM_club_1 + 100)})}).raw());
    Play::SetGlobalReal("stage", 1);
    Play::SetGlobalReal("level_unlocked", 1);
    Play::SetGlobalReal("level_unlocked_scene", 0);
    master_ = Place("obj_progressmaster");
    ASSERT_NE(master_, nullptr);
    play().Step(1);
    EXPECT_EQ(LoggedStarting("New STAGE = "), 0u) << "the room it was made in is no new room";
  }
  CInstance* master_ = nullptr;
};

TEST_F(Checkpoints, AStageRoomEnteredFromAnotherSavesItsIndexOnceAndARestartDoesNot) {
  Play::SetGlobal("in_stage", *Value(true).raw());
  Go(RM_club_1);
  EXPECT_TRUE(s_Saves.empty()) << "the room start itself saves nothing here";
  play().Step(1);
  EXPECT_EQ(Logged("New STAGE = room_club_1"), 1);
  ASSERT_EQ(s_Saves.size(), 1u);
  EXPECT_EQ(s_Saves[0].continueRoom, RM_club_1) << "the continue room is set before the save";
  EXPECT_EQ(Play::GlobalReal("continue_room"), RM_club_1);
  play().Step(5);
  Restart();
  play().Step(3);
  EXPECT_EQ(s_Saves.size(), 1u) << "later steps and a restart of the same room";
  // Into the next stage room: again once.
  Go(RM_club_2);
  play().Step(2);
  EXPECT_EQ(Logged("New STAGE = room_club_2"), 1);
  EXPECT_EQ(s_Saves.size(), 2u);
  EXPECT_EQ(LoggedStarting("Not in stage"), 0u);
  // Out of the stage: one line, no save, and nothing when coming back into the same room.
  Play::SetGlobal("in_stage", *Value(false).raw());
  Go(RM_club_3);
  play().Step(4);
  Restart();
  play().Step(2);
  EXPECT_EQ(Logged("Not in stage, not saving new data"), 1);
  EXPECT_EQ(s_Saves.size(), 2u);
  EXPECT_EQ(Play::GlobalReal("continue_room"), RM_club_2);
  ExpectRunning();
}

TEST_F(Checkpoints, ScreensPassThroughRoomsAndOtherRoomsEventsNeverSave) {
  struct Case {
    const char* what;
    int32_t room;
    const char* present;  // an object whose instance goes along, or null
    double playback;
  };
  const Case cases[] = {
      {"the title", 4, nullptr, 0},
      {"the boot room", RM_boot, nullptr, 0},
      {"the load-failure screens", 145, nullptr, 0},
      {"the glitch room", 129, nullptr, 0},
      {"room 130", 130, nullptr, 0},
      {"room 135", 135, nullptr, 0},
      {"room 183", 183, nullptr, 0},
      {"the drug sequence runs", RM_club_1, "obj_drug_sequence", 0},
      {"the bunker replay plays back", RM_club_1, "obj_bunker_replaymaster", 1},
  };
  SwapAll("obj_drug_sequence", {"Draw_0"});
  SwapAll("obj_bunker_replaymaster", {"Create_0", "Step_0", "Other_4", "Other_10", "Other_11", "Other_12", "Draw_0"});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Play::SetGlobal("in_stage", *Value(true).raw());
    Go(k.room);
    if (k.present) {
      CInstance* i = Place(k.present);
      ASSERT_NE(i, nullptr);
      Play::SetVar(i, "playback", *Value(k.playback > 0.5).raw());
    }
    play().Step(2);
    EXPECT_EQ(LoggedStarting("New STAGE = "), 0u);
    EXPECT_TRUE(s_Saves.empty());
    EXPECT_EQ(Play::GlobalReal("continue_room"), -7);
    EXPECT_EQ(Play::VarReal(master_, "prev_room"), k.room) << "the room is still noted";
    // Back to a plain room outside the stage, leaving the case's instance behind.
    Play::SetGlobal("in_stage", *Value(false).raw());
    Go(1);
    play().Step(1);
  }
  // A bunker replay master that is not playing back does not stop the checkpoint.
  Play::SetGlobal("in_stage", *Value(true).raw());
  Go(RM_club_1);
  CInstance* replay = Place("obj_bunker_replaymaster");
  ASSERT_NE(replay, nullptr);
  Play::SetVar(replay, "playback", *Value(false).raw());
  play().Step(1);
  EXPECT_EQ(s_Saves.size(), 1u);
  ExpectRunning();
}

// The real save: the checkpoint leaves one writer for the progress file.
TEST_F(Checkpoints, TheCheckpointHandsTheProgressFileToOneWriter) {
  s_WriteSaves = true;
  // Every global of the progress file present, at 0.
  std::map<std::string, Value> arrays;
  for (const saves::SaveLine& l : saves::SaveLayout_Of(saves::SaveFile::kProgress).lines) {
    if (!l.global) continue;
    if (l.element < 0) {
      Play::SetGlobalReal(l.global->name(), 0);
    } else {
      Value& a = arrays[l.global->name()];
      if (!a.is_array()) a = kit::new_array();
      a.set(l.element, 0);
    }
  }
  for (auto& [name, a] : arrays) Play::SetGlobal(name.c_str(), *a.raw());
  Play::SetGlobalReal("stage", 1);
  Play::SetGlobalReal("level_unlocked", 1);
  Play::SetGlobalReal("version_number", 3);
  Play::SetGlobal("speedrun", *Value(false).raw());
  Play::SetGlobal("override_checksum", *Value(false).raw());
  Play::SetGlobal("player_file_name", *Value("").raw());
  Play::SetGlobalReal("player_xbone_account", -1);
  Play::SetGlobalReal("screen_width_real", 1280);
  Play::SetGlobalReal("screen_height_real", 720);
  Play::SetGlobal("in_stage", *Value(true).raw());
  Go(RM_club_1);
  play().Step(1);
  EXPECT_EQ(s_Saves.size(), 1u);
  std::vector<std::string> files;
  for (CInstance* w : Play::InstancesOf("obj_savegame")) files.push_back(Play::VarText(w, "filename"));
  EXPECT_EQ(files, std::vector<std::string>{"VashenSave.hero"}) << play().lastError;
  EXPECT_EQ(Logged("New STAGE = room_club_1"), 1);
  // The writer's file, once written, names the room to continue from.
  play().Step(16);
  std::ifstream in(std::filesystem::path(play().SaveDirectory()) / "VashenSave.hero", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 126u);
  EXPECT_EQ(lines[98], std::to_string(RM_club_1) + "\r");
  ExpectRunning();
}

// ---- The scene of the room, at its start ----------------------------------------------------

// Four stages: two of three rooms, an empty one, one that lists a room twice.
constexpr int32_t kStage1[] = {RM_club_1, RM_club_2, RM_club_3};
constexpr int32_t kStage2[] = {RM_prison_1, RM_prison_2, RM_prison_3};
constexpr int32_t kStage4[] = {RM_dragon_1, RM_dragon_2, RM_dragon_1};

class Scenes : public Rooms {
 protected:
  void SetUp() override {
    Rooms::SetUp();
    auto list = [](const auto& rooms) {
      std::vector<Value> v;
      for (int32_t r : rooms) v.push_back(Value(r));
      return Array(v);
    };
    Play::SetGlobal("scene", *Array({list(kStage1), list(kStage2), Array({}), list(kStage4), Value(5)}).raw());
    Play::SetGlobalReal("stage", 1);
    Play::SetGlobalReal("level_unlocked", 1);
    Play::SetGlobalReal("level_unlocked_scene", 0);
    master_ = Place("obj_progressmaster");
    ASSERT_NE(master_, nullptr);
    play().Step(1);
  }
  CInstance* master_ = nullptr;
};

TEST_F(Scenes, TheRoomsSceneIsCurrentAndOnlyALaterSceneOfTheFurthestStageIsSaved) {
  struct Case {
    const char* what;
    double stage, unlocked, unlockedScene;
    int32_t room;
    double scene;  // current_scene afterwards (-1 as before)
    double unlockedSceneAfter;
    bool saved;
    int32_t looked;  // "current room = " lines
    const char* stageLine;
  };
  const Case cases[] = {
      {"a later scene of the furthest stage", 2, 2, 1, RM_prison_3, 2, 2, true, 3, "current stage = 1"},
      {"that scene already reached", 2, 2, 2, RM_prison_3, 2, 2, false, 3, "current stage = 1"},
      {"an earlier stage", 2, 3, 0, RM_prison_3, 2, 0, false, 3, "current stage = 1"},
      {"an earlier scene, the furthest stage", 1, 1, 2, RM_club_2, 1, 2, false, 3, "current stage = 0"},
      {"the first scene saves the second time only", 1, 1, 0, RM_club_1, 0, 0, false, 3, "current stage = 0"},
      {"a room of no scene", 1, 1, 0, RM_club_5, -1, 0, false, 3, "current stage = 0"},
      {"an empty scene list", 3, 3, 0, RM_club_2, -1, 0, false, 0, "current stage = 2"},
      {"a room listed twice: the later place", 4, 5, 0, RM_dragon_1, 2, 0, false, 3, "current stage = 3"},
      {"listed twice, first place is new", 4, 4, -1, RM_dragon_1, 0, 0, true, 1, "current stage = 3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Go(1);
    Play::SetGlobalReal("stage", k.stage);
    Play::SetGlobalReal("level_unlocked", k.unlocked);
    Play::SetGlobalReal("level_unlocked_scene", k.unlockedScene);
    Play::SetGlobalReal("current_scene", -1);
    Play::SetGlobalReal("continue_room", -7);
    s_Saves.clear();
    play().release.lines.clear();
    Go(k.room);
    EXPECT_EQ(Logged(k.stageLine), 1);
    EXPECT_EQ(LoggedStarting("current room = "), static_cast<size_t>(k.looked));
    EXPECT_EQ(Play::GlobalReal("current_scene"), k.scene);
    EXPECT_EQ(Play::GlobalReal("level_unlocked_scene"), k.unlockedSceneAfter);
    if (k.saved) {
      ASSERT_EQ(s_Saves.size(), 1u);
      EXPECT_EQ(s_Saves[0].continueRoom, 0);
      EXPECT_EQ(s_Saves[0].scene, k.scene);
      EXPECT_EQ(s_Saves[0].unlockedScene, k.scene);
      EXPECT_EQ(Play::VarReal(master_, "i"), k.scene) << "the scan stops at the new scene";
      EXPECT_EQ(LoggedStarting("New scene added"), 1u);
    } else {
      EXPECT_TRUE(s_Saves.empty());
      EXPECT_EQ(Play::GlobalReal("continue_room"), -7);
      EXPECT_EQ(Play::VarReal(master_, "i"), k.looked);
    }
    EXPECT_EQ(Play::VarReal(master_, "checked_in_stage"), 0.0) << "the begin step's test is armed again";
  }
  ExpectRunning();
}

TEST_F(Scenes, TheNewSceneLineNamesStageAndScene) {
  Play::SetGlobalReal("stage", 2);
  Play::SetGlobalReal("level_unlocked", 2);
  Play::SetGlobalReal("level_unlocked_scene", 0);
  Go(RM_prison_2);
  EXPECT_EQ(Logged("New scene added\nstage : 2\nscene : 1"), 1);
  EXPECT_EQ(Logged("Current scene id : 1"), 1);
  EXPECT_EQ(Logged("current room = room_prison_2 : target room = room_prison_1"), 1);
}

// A stage outside the table, or one whose entry is no list, would stop the game at every room
// start: the room is simply no scene.
TEST_F(Scenes, AStageWithoutASceneListLooksNothingUpAndTheGameGoesOn) {
  struct Case {
    const char* what;
    Value stage;
    const char* stageLine;
  };
  const Case cases[] = {
      {"stage 0", Value(0), "current stage = -1"},
      {"stage 99", Value(99), "current stage = 98"},
      {"an entry that is no list", Value(5), "current stage = 4"},
      {"a stage past the table by a fraction", Value(5.5), "current stage = 4.50"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Go(1);
    Play::SetGlobal("stage", *k.stage.raw());
    Play::SetGlobalReal("level_unlocked", k.stage.real());
    Play::SetGlobalReal("level_unlocked_scene", -1);
    Play::SetGlobalReal("current_scene", -1);
    play().release.lines.clear();
    Go(RM_club_1);
    play().Step(2);
    ExpectRunning();
    EXPECT_EQ(Logged(k.stageLine), 1);
    EXPECT_EQ(LoggedStarting("No scene list for stage "), 1u);
    EXPECT_EQ(LoggedStarting("current room = "), 0u);
    EXPECT_EQ(Play::GlobalReal("current_scene"), -1);
    EXPECT_EQ(Play::GlobalReal("level_unlocked_scene"), -1);
    EXPECT_TRUE(s_Saves.empty());
  }
}

// ---- Room facts and achievements -------------------------------------------------------------

class Facts : public Rooms {
 protected:
  void SetUp() override {
    Rooms::SetUp();
    Play::SetGlobal("secret", *Array({false, false, false, false, false, false}).raw());
    Play::SetGlobalReal("level_unlocked", 1);
    misc_ = Place("obj_miscmaster");
    ASSERT_NE(misc_, nullptr);
  }
  CInstance* misc_ = nullptr;
};

TEST_F(Facts, EachRoomStartSetsTheTimerFlagTheDoorSpriteAndTheFrameCount) {
  struct Case {
    int32_t room;
    bool untimed;
    int32_t door;
    bool checks;
  };
  const Case cases[] = {
      {RM_prison_3, true, SPR_door_c, true},     {RM_club_4_2, false, SPR_door_b, true},
      {RM_mansion_2_2, false, SPR_door_d, true}, {RM_haunted_hub, true, SPR_door, true},
      {RM_room33, true, SPR_door_c, true},       {RM_boot, false, SPR_door, false},
      {RM_factory_2, false, SPR_door, true},
  };
  const double window = [] {
    RValue result{};
    const char* name = nullptr;
    int32_t count = 0;
    TSLBuiltinFn f = nullptr;
    Function_Get(Function_FindBuiltIn("window_get_fullscreen"), &name, &f, &count);
    if (f) f(result, nullptr, nullptr, 0, nullptr);
    return RValueAsReal(&result);
  }();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.room);
    Go(1);
    play().Step(4);
    EXPECT_GT(Play::GlobalReal("room_frame"), 3.0);
    Play::SetGlobalReal("fullscreen", 7);
    Play::SetGlobalReal("door_sprite", -1);
    Play::SetGlobal("non_timed", *Value(!k.untimed).raw());
    play().release.lines.clear();
    Go(k.room);
    EXPECT_EQ(Play::GlobalReal("room_frame"), 0.0);
    EXPECT_EQ(Play::GlobalReal("non_timed"), k.untimed ? 1.0 : 0.0);
    EXPECT_EQ(Play::GlobalReal("door_sprite"), k.door);
    EXPECT_EQ(Play::GlobalReal("fullscreen"), window);
    EXPECT_EQ(Logged("CHECKING CHEEVOS AT START OF ROOM"), k.checks ? 1 : 0);
    play().Step(2);
    EXPECT_EQ(Play::GlobalReal("room_frame"), 2.0);
  }
  ExpectRunning();
}

TEST_F(Facts, TheFrameCountStopsAt999) {
  EXPECT_EQ(Play::GlobalReal("room_frame"), 0.0);
  play().Step(1000);
  EXPECT_EQ(Play::GlobalReal("room_frame"), 999.0);
  Go(RM_club_1);
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("room_frame"), 1.0);
}

TEST_F(Facts, AchievementsWhoseConditionsHoldAreTriggeredAtEveryRoomStart) {
  const std::vector<std::string> secrets = {"ACH_SECRET_0", "ACH_SECRET_1", "ACH_SECRET_3",
                                            "ACH_SECRET_4", "ACH_SECRET_5", "ACH_ALL_SECRETS"};
  struct Case {
    const char* what;
    Value unlocked;
    std::vector<bool> found;
    std::vector<std::string> triggered;
  };
  std::vector<std::string> both = {"ACH_BEAT_DRAGON"};
  both.insert(both.end(), secrets.begin(), secrets.end());
  const Case cases[] = {
      {"stage 8 unlocked", Value(8), {false, false, false, false, false, false}, {}},
      {"stage 9 unlocked", Value(9), {false, false, false, false, false, false}, {"ACH_BEAT_DRAGON"}},
      {"no level unlocked yet", Value(), {false, false, false, false, false, false}, {}},
      {"every secret but the third", Value(1), {true, true, false, true, true, true}, secrets},
      {"the fifth missing", Value(1), {true, true, true, true, false, true}, {}},
      {"the first missing", Value(1), {false, true, true, true, true, true}, {}},
      {"everything", Value(12), {true, true, true, true, true, true}, both},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Play::SetGlobal("level_unlocked", *k.unlocked.raw());
    std::vector<Value> flags(k.found.begin(), k.found.end());
    Play::SetGlobal("secret", *Array(flags).raw());
    s_Achievements.clear();
    Go(RM_club_1);
    EXPECT_EQ(s_Achievements, k.triggered);
    // Again in the next room; never in the boot room.
    s_Achievements.clear();
    Go(RM_boot);
    EXPECT_TRUE(s_Achievements.empty());
    Go(RM_club_2);
    EXPECT_EQ(s_Achievements, k.triggered);
  }
  ExpectRunning();
}

// ---- The effect factor ----------------------------------------------------------------------

class Effects : public Rooms {
 protected:
  void SetUp() override {
    Rooms::SetUp();
    const std::pair<const char*, std::vector<const char*>> kinds[] = {
        {"obj_sprite_chunk", {"Create_0", "Step_0", "Other_25"}},
        {"obj_corpseSmoke", {"Create_0", "Step_0", "Other_7", "Other_10", "Other_25"}},
        {"obj_corpsefire", {"Create_0", "Step_0", "Other_7", "Other_10", "Other_25", "Draw_0"}},
        {"obj_blood", {"Create_0", "Step_0", "Other_7", "Other_10", "Draw_0"}},
        {"obj_dustcloud", {"Create_0", "Step_0", "Other_7"}},
        {"obj_spark_particle", {"Create_0", "Step_0", "Other_23"}},
        {"obj_rubble", {"Create_0", "Step_0", "Other_10", "Other_25", "Draw_0"}},
        {"obj_staticparticle", {"Create_0", "Other_23", "Other_25", "Draw_0"}},
        {"obj_smokecloud", {"Create_0", "Step_0", "Step_1", "Other_23", "Other_25", "Draw_0"}},
        {"obj_fog", {"Create_0", "Step_0", "Other_10", "Other_11", "Other_25", "Draw_0"}},
    };
    for (const auto& [object, events] : kinds) SwapAll(object, events);
    Play::SetGlobalReal("particle_scaler_custom", 1);
    Play::SetGlobalReal("particle_scaler", -1);
    opto_ = Place("obj_opto_master");
    ASSERT_NE(opto_, nullptr);
  }
  // n instances spread over the kinds in turn.
  void Spawn(int32_t n, const std::vector<const char*>& kinds) {
    for (int32_t k = 0; k < n; ++k) ASSERT_NE(play().Place(kinds[k % kinds.size()], 0, 0), nullptr);
  }
  CInstance* opto_ = nullptr;
};

const std::vector<const char*> kFullWeight = {"obj_sprite_chunk", "obj_corpseSmoke",    "obj_corpsefire", "obj_blood",
                                              "obj_dustcloud",    "obj_spark_particle", "obj_rubble",     "obj_spark"};
const std::vector<const char*> kHalfWeight = {"obj_staticparticle", "obj_smokecloud", "obj_fog"};

TEST_F(Effects, TheFactorFallsWithTheWeightedCountDownToAFifth) {
  struct Case {
    const char* what;
    int32_t full, half;
    double option, factor;
  };
  const Case cases[] = {
      {"no effects", 0, 0, 1, 1},
      {"150 full-weight effects", 150, 0, 1, 0.5},
      {"150 half-weight effects", 0, 150, 1, 0.75},
      {"100 and 100", 100, 100, 1, 0.5},
      {"240 full-weight", 240, 0, 1, 0.2},
      {"480 half-weight", 0, 480, 1, 0.2},
      {"beyond", 400, 10, 1, 0.2},
      {"option one half, 100 effects", 100, 0, 0.5, 1.0 / 3.0},
      {"option 0", 0, 0, 0, 0.2},
      {"an option above 1 is not capped", 0, 0, 1.5, 1.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Go(1);
    Play::SetGlobalReal("particle_scaler_custom", k.option);
    Spawn(k.full, kFullWeight);
    Spawn(k.half, kHalfWeight);
    play().Step(1);
    EXPECT_NEAR(Play::GlobalReal("particle_scaler"), k.factor, 1e-9);
  }
  ExpectRunning();
}

TEST_F(Effects, TheFactorIsWholeFromTheRoomStartUntilTheFirstStepThere) {
  Play::SetGlobalReal("particle_scaler_custom", 0.5);
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("particle_scaler"), 0.5);
  Go(RM_club_1);
  EXPECT_EQ(Play::GlobalReal("particle_scaler"), 1.0);
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("particle_scaler"), 0.5);
}

}  // namespace
