// The story's order on the game's generated data file: the level-select tape table, the room
// that follows each scene with unlocking and saving, the room transitions, stage completion,
// the cassettes of the level select and the tape search. The other areas' scripts these call
// (texts, control queries, the save, the music) are doubles that note their calls; the
// transition and ambience objects run no events of their own here.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room_list.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using vnharness::Play;

Play* s_Play = nullptr;

// What save_game saw each time it was called.
struct Saved {
  double stage, scene, unlocked, unlockedScene, continueRoom;
};
std::vector<Saved> s_Saves;
std::set<double> s_Pressed;  // the bindings pressed this step (a binding is one number here)
int s_MusicStops = 0;

RValue* Result(RValue* result, const kit::Value& v) {
  RValueAssign(result, v.raw());
  return result;
}

// save_game: notes the progress and hands the stage to a real writer of the main save.
RValue* SaveGame(KXObjectBase* self, KXObjectBase* other, RValue* result, int, RValue**) {
  s_Saves.push_back({Play::GlobalReal("stage"), Play::GlobalReal("current_scene"), Play::GlobalReal("level_unlocked"),
                     Play::GlobalReal("level_unlocked_scene"), Play::GlobalReal("continue_room")});
  std::ostringstream text;
  text << "stage " << s_Saves.back().stage << "\n";
  // Placed as the save scripts place a writer: the texts after its Create.
  RValue made;
  made.flags = 0;
  RValueInitUnset(&made);
  RValue args[4];
  for (int k = 0; k < 4; ++k) {
    args[k].flags = 0;
    RValueInitUnset(&args[k]);
  }
  RValueFromReal(&args[0], 0);
  RValueFromReal(&args[1], 0);
  RValueFromReal(&args[2], 0);
  RValueFromReal(&args[3], OBJ_savegame);
  Function_CallByIndex(Function_FindBuiltIn("instance_create_depth"), made, self, other, 4, args);
  RValueDestroy(&made);
  CInstance* writer = nullptr;
  for (CInstance* i : Play::InstancesOf("obj_savegame")) {
    if (!writer || i->id > writer->id) writer = i;
  }
  if (writer) {
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"filename", "VashenSave.hero"},
                                      {"savedata", text.str()}}) {
      kit::Value v(value.c_str());
      Play::SetVar(writer, name, *v.raw());
    }
  }
  return result;
}
// get_misc_text: the text id in the current language.
RValue* MiscText(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  std::ostringstream text;
  text << "lang" << Play::GlobalReal("game_language") << ":" << (argc > 0 ? Play::Text(*args[0]) : "");
  return Result(result, kit::Value(text.str().c_str()));
}
RValue* PressedExt(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  const bool down = argc > 0 && s_Pressed.count(kit::Value(args[0]).real()) > 0;
  return Result(result, kit::Value(down));
}
RValue* StopMusicSudden(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  ++s_MusicStops;
  return result;
}
void NoEvent(KXObjectBase*, KXObjectBase*) {}
// The caller's step runs what the test hands it, once, inside a real frame.
std::function<void(KXObjectBase*)> s_Action;
void CallerStep(KXObjectBase* self, KXObjectBase*) {
  auto action = std::move(s_Action);
  s_Action = nullptr;
  if (action) action(self);
}
// The fade's Create as far as these scripts need it: no overlay made yet (noone).
void FadeCreate(KXObjectBase* self, KXObjectBase*) {
  kit::Value v;
  if (!Play::Var(static_cast<CInstance*>(self), "fadeout", v.raw())) Play::SetVarReal(static_cast<CInstance*>(self), "fadeout", -4);
}

void Patch(const char* name, CompiledFunction f) {
  const int32_t i = GameTable_Find(name);
  ASSERT_GE(i, 0) << name;
  g_GameFunctionTable[i].function = f;
}

// Before the shared run opens (the kit binds the scripts' entries while it loads): the doubles.
void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  vnharness::SharedPlay::Options();  // binds the game's written functions first: the doubles go over them
  CompiledFunction f{};
  const std::pair<const char*, TSLScriptFn> scripts[] = {
      {"tsl_Script_save_game", SaveGame},
      {"tsl_Script_get_misc_text", MiscText},
      {"tsl_Script_controller_check_pressed_ext", PressedExt},
      {"tsl_Script_stop_music_sudden", StopMusicSudden},
  };
  for (const auto& [name, fn] : scripts) {
    f.script = fn;
    Patch(name, f);
  }
  f.event = NoEvent;
  for (const char* e : {"tsl_Object_obj_transition_Create_0", "tsl_Object_obj_transition_Step_0",
                        "tsl_Object_obj_transition_Draw_0",
                        "tsl_Object_obj_transition_fade_Step_0", "tsl_Object_obj_screen_fade_Create_0",
                        "tsl_Object_obj_screen_fade_Step_0", "tsl_Object_obj_screen_fade_Draw_0",
                        "tsl_Object_obj_audiolooper_Create_0", "tsl_Object_obj_audiolooper_Step_0",
                        "tsl_Object_obj_audiolooper_CleanUp_0", "tsl_Object_obj_roomsfx_Create_0",
                        "tsl_Object_obj_roomsfx_Step_0", "tsl_Object_obj_roomsfx_CleanUp_0",
                        "tsl_Object_obj_testtube_what_Create_0", "tsl_Object_obj_testtube_what_Draw_0"}) {
    Patch(e, f);
  }
  f.event = CallerStep;
  Patch("tsl_Object_obj_testtube_what_Step_0", f);
  f.event = FadeCreate;
  Patch("tsl_Object_obj_transition_fade_Create_0", f);
}

// The object whose instance calls the scripts under test.
constexpr const char* kCaller = "obj_testtube_what";

class Story : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    // The run starts in a story room: the boot object belongs to other areas' scripts.
    vnharness::SharedPlay::Options().room = "room_factory_start";
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    s_Play = &play();
    Fresh();
  }
  // The save writers finish before the game is left: a reset while one still waits leaves a
  // freed instance in the next game's step list (seen under the address sanitizer).
  void TearDown() override { Settle(); }
  void Settle() {
    if (!caller_) return;
    play().Step(30);
    EXPECT_EQ(play().lastError, "");
  }
  // A fresh game in an empty story room with the caller placed; reals set on the caller first.
  void Fresh(const std::vector<std::pair<std::string, double>>& callerReals = {}) {
    Settle();
    Enter("room_factory_start");
    s_Saves.clear();
    s_Pressed.clear();
    s_MusicStops = 0;
    // What the boot sets and the save writer reads.
    SetGlobals({{"screen_width_real", 1280}, {"screen_height_real", 720}});
    kit::Value noPlayer("");
    Play::SetGlobal("player_file_name", *noPlayer.raw());
    play().release.lines.clear();
    caller_ = play().Place(kCaller, 0, 0, callerReals);
    ASSERT_NE(caller_, nullptr) << play().lastError;
  }
  // Runs a script of the game as the caller.
  // error: where a script error goes instead of failing the test.
  kit::Value Call(const char* script, std::initializer_list<kit::Value> args = {}, std::string* error = nullptr) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    EXPECT_GE(i, 0) << script;
    if (i < 0) return {};
    std::vector<kit::Value> held(args);
    kit::Value result;
    bool ran = false;
    s_Action = [&](KXObjectBase* self) {
      std::vector<RValue*> argv;
      for (kit::Value& a : held) argv.push_back(a.raw());
      ran = true;
      try {
        g_GameFunctionTable[i].function.script(self, self, result.raw(), static_cast<int>(argv.size()), argv.data());
      } catch (const KXTSLException& e) {
        if (error) {
          *error = e.Message() ? e.Message() : "?";
        } else {
          ADD_FAILURE() << script << " raised: " << (e.Message() ? e.Message() : "?");
        }
      }
    };
    play().Step(1);
    EXPECT_TRUE(ran) << script << " did not run: " << play().lastError;
    return result;
  }
  void SetGlobals(std::initializer_list<std::pair<const char*, double>> values) {
    for (const auto& [name, v] : values) Play::SetGlobalReal(name, v);
  }
  int Logged(const std::string& line) { return play().release.Count((line + "\n").c_str()); }
  static std::string RoomName(int32_t room) { return Room_GetName(room); }
  std::string ReadSave() {
    std::ifstream in(play().SaveDirectory() + "/VashenSave.hero", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
  }
  static double Real(CInstance* i, const char* name) {
    kit::Value v;
    if (!Play::Var(i, name, v.raw())) return -12345;
    return v.real();
  }

  CInstance* caller_ = nullptr;
};

TEST_F(Story, TheTapeTableHoldsEveryStagesRoomsInTheCurrentLanguage) {
  Play::SetGlobalReal("game_language", 3);
  Call("init_levelselect_data");
  Play::SetGlobalReal("game_language", 0);
  kit::Value scene, names;
  ASSERT_TRUE(Play::Global("scene", scene.raw()));
  ASSERT_TRUE(Play::Global("vhs_name", names.raw()));
  ASSERT_EQ(scene.length(), 13);
  ASSERT_EQ(names.length(), 13);
  // Each tape's first and last chapter room, its label id and its chapter count.
  struct Row {
    int first, last, name, chapters;
  };
  const Row rows[] = {{5, 7, 67, 2},     {14, 15, 68, 2},  {22, 24, 69, 2},   {22, 122, 70, 4},   {33, 35, 71, 2},
                      {50, 59, 72, 3},   {60, 62, 73, 2},  {72, 73, 74, 2},   {78, 79, 75, 2},    {91, 92, 76, 2},
                      {203, 105, 77, 2}, {202, 117, 276, 3}, {111, 111, 78, 1}};
  for (int t = 0; t < 13; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(scene[t].length(), rows[t].chapters);
    EXPECT_EQ(scene[t][0].real(), rows[t].first);
    EXPECT_EQ(scene[t][rows[t].chapters - 1].real(), rows[t].last);
    EXPECT_EQ(std::string(names[t].text()), "lang3:" + std::to_string(rows[t].name));
  }
  kit::Value previews, preview;
  ASSERT_TRUE(Play::Global("vhs_preview_img", previews.raw()));
  ASSERT_TRUE(Play::Global("vhs_scene_preview", preview.raw()));
  EXPECT_EQ(previews[3].length(), 4);
  EXPECT_EQ(previews[5].length(), 1);  // three rooms, one preview
  EXPECT_EQ(previews[0][0].real(), 1945);
  EXPECT_EQ(previews[3][0].real(), 1960);
  EXPECT_EQ(preview[3].real(), 2);
  EXPECT_EQ(preview[4].real(), 0);
}

// find_next_scene from one place in the story: what it returns, leaves and saves.
struct SceneCase {
  const char* what;
  double stage, scene, unlocked;
  bool speedrun, actionOnly;
  int32_t next;
  double stageAfter, sceneAfter, unlockedAfter;
  double savedStage, savedScene;
  bool unlocks;
};
const SceneCase kSceneCases[] = {
    {"first scene of stage 1", 1, 0, 1, false, false, 5 + 2, 1, 0, 1, 1, 0, false},
    {"first scene of stage 1, full run", 1, 0, 1, true, false, 7, 1, 0, 1, 1, 1, false},
    {"first scene of stage 1, action-only run", 1, 0, 1, true, true, 7, 1, 0, 1, 1, 0, false},
    {"middle scene of a three-scene stage", 6, 1, 9, false, false, 59, 6, 1, 9, 6, 1, false},
    {"last scene of the furthest stage", 2, 1, 2, false, false, 22, 3, 0, 3, 2, 1, true},
    {"last scene of stage 3, furthest", 3, 1, 3, false, false, 33, 5, 0, 5, 3, 1, true},
    {"last scene of stage 3, stage 4 unlocked", 3, 1, 4, false, false, 33, 5, 0, 5, 3, 1, true},
    {"last scene of stage 3, replayed", 3, 1, 7, false, false, 33, 5, 0, 7, 3, 1, false},
    {"last scene of stage 3, full run", 3, 1, 7, true, false, 33, 5, 0, 7, 4, 0, false},
};

TEST_F(Story, FindNextSceneWalksTheStoryUnlocksAndSavesOnce) {
  Call("init_levelselect_data");
  for (const SceneCase& c : kSceneCases) {
    SCOPED_TRACE(c.what);
    s_Saves.clear();
    play().release.lines.clear();
    SetGlobals({{"stage", c.stage}, {"current_scene", c.scene}, {"level_unlocked", c.unlocked},
                {"level_unlocked_scene", 3}, {"continue_room", 99}});
    Play::SetGlobalReal("speedrun", c.speedrun);
    Play::SetGlobalReal("speedrun_action_only", c.actionOnly);
    Play::SetGlobalReal("speedrun_cutscene_skip", 0);
    EXPECT_EQ(Call("find_next_scene").real(), c.next);
    EXPECT_EQ(Play::GlobalReal("stage"), c.stageAfter);
    EXPECT_EQ(Play::GlobalReal("current_scene"), c.sceneAfter);
    EXPECT_EQ(Play::GlobalReal("level_unlocked"), c.unlockedAfter);
    EXPECT_EQ(Play::GlobalReal("level_unlocked_scene"), c.unlocks ? 0 : 3);
    EXPECT_EQ(Play::GlobalReal("continue_room"), 0);
    ASSERT_EQ(s_Saves.size(), 1u);
    EXPECT_EQ(s_Saves[0].stage, c.savedStage);
    EXPECT_EQ(s_Saves[0].scene, c.savedScene);
    EXPECT_EQ(s_Saves[0].continueRoom, 0);
    EXPECT_EQ(s_Saves[0].unlocked, c.unlockedAfter);  // unlocked before the save
    EXPECT_EQ(Logged("unlocking new level"), c.unlocks ? 1 : 0);
    EXPECT_EQ(Logged("Doing full speedrun, set to save scene + 1"), c.speedrun && !c.actionOnly ? 1 : 0);
    if (c.stageAfter == c.stage) {
      EXPECT_EQ(Logged("Loading up scene" + std::to_string(int(c.scene) + 1) + " of stage " +
                       std::to_string(int(c.stage) - 1) + ", room: " + RoomName(c.next)),
                1);
      EXPECT_EQ(Logged("ENTERING SCENE"), 0);
    } else {
      EXPECT_EQ(Logged("ENTERING SCENE"), 1);
      EXPECT_EQ(Logged("Loading up new STAGE " + std::to_string(int(c.stageAfter) - 1) + ", ROOM: " + RoomName(c.next)),
                1);
    }
  }
}

TEST_F(Story, AStageOutsideTheStoryIsAnIndexErrorAndSavesNothing) {
  Call("init_levelselect_data");
  SetGlobals({{"stage", 14}, {"current_scene", 0}, {"level_unlocked", 14}, {"speedrun", 0}});
  std::string error;
  Call("find_next_scene", {}, &error);
  EXPECT_EQ(error, "index out of bounds request 13 maximum size is 13");
  EXPECT_TRUE(s_Saves.empty());
}

TEST_F(Story, ARoomTransitionStartsOneWipeAndLeavesARunningOneAlone) {
  Call("room_transition", {kit::Value(RM_factory_0), kit::Value(1)});
  EXPECT_EQ(Logged("room transition to: " + RoomName(RM_factory_0)), 1);
  auto wipes = Play::InstancesOf("obj_transition");
  ASSERT_EQ(wipes.size(), 1u);
  EXPECT_EQ(Real(wipes[0], "goto"), RM_factory_0);
  EXPECT_EQ(Real(wipes[0], "dir"), 1);
  EXPECT_EQ(Real(caller_, "bb"), wipes[0]->id);

  Call("room_transition", {kit::Value(RM_club_0), kit::Value(-1)});
  EXPECT_EQ(Logged("room transition to: " + RoomName(RM_club_0)), 1);
  ASSERT_EQ(Play::InstancesOf("obj_transition").size(), 1u);
  EXPECT_EQ(Real(wipes[0], "goto"), RM_factory_0);
  EXPECT_EQ(Real(wipes[0], "dir"), 1);

  Call("room_transition_fade", {kit::Value(RM_club_0)});
  Call("room_transition_fade", {kit::Value(RM_motel_0)});
  auto fades = Play::InstancesOf("obj_transition_fade");
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(Real(fades[0], "goto"), RM_club_0);
  EXPECT_EQ(fades[0]->depth, -9000);
  EXPECT_EQ(Real(caller_, "bb"), fades[0]->id);
  EXPECT_EQ(play().release.lines.size(), 2u);  // the fade logs nothing
}

struct CompleteCase {
  double stage, unlocked;
  bool unlocks;
  double unlockedAfter;
  int32_t target;
};

TEST_F(Story, LevelCompleteSavesTheStageDoneThenFadesToTheNextStage) {
  const CompleteCase cases[] = {{3, 3, true, 4, 22}, {2, 5, false, 5, 22}, {1, 1, true, 2, 14}};
  for (const CompleteCase& c : cases) {
    SCOPED_TRACE(c.stage);
    Fresh();
    Call("init_levelselect_data");
    SetGlobals({{"stage", c.stage}, {"level_unlocked", c.unlocked}, {"level_unlocked_scene", 2}, {"continue_room", 9}});
    Call("scr_level_complete");
    EXPECT_EQ(Logged("unlocking new level"), c.unlocks ? 1 : 0);
    EXPECT_EQ(Play::GlobalReal("level_unlocked"), c.unlockedAfter);
    EXPECT_EQ(Play::GlobalReal("level_unlocked_scene"), c.unlocks ? 0 : 2);
    EXPECT_EQ(Play::GlobalReal("continue_room"), 0);
    EXPECT_EQ(Play::GlobalReal("stage"), c.stage + 1);
    ASSERT_EQ(s_Saves.size(), 1u);
    EXPECT_EQ(s_Saves[0].stage, c.stage);
    auto fades = Play::InstancesOf("obj_transition_fade");
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(Real(fades[0], "goto"), c.target);
    // The writer writes the text in its 16th step: the stage just completed.
    play().Step(16);
    EXPECT_EQ(ReadSave(), "stage " + std::to_string(int(c.stage)) + "\r\n") << play().lastError;
  }
}

TEST_F(Story, TheCutCoversTheScreenSilencesTheMusicAndEndsTheAmbience) {
  Call("init_levelselect_data");
  SetGlobals({{"stage", 3}, {"level_unlocked", 5}});
  CInstance* overlay = play().Place("obj_screen_fade", 0, 0, {{"alpha", 0.25}});
  ASSERT_NE(overlay, nullptr) << play().lastError;
  CInstance* fade = play().Place("obj_transition_fade", 0, 0, {{"goto", RM_bar}, {"fadeout", overlay->id}});
  ASSERT_NE(fade, nullptr);
  for (const char* o : {"obj_audiolooper", "obj_audiolooper", "obj_roomsfx"}) ASSERT_NE(play().Place(o, 0, 0), nullptr);
  Call("scr_level_complete_cut");
  EXPECT_EQ(Real(overlay, "alpha"), 1);
  EXPECT_EQ(s_MusicStops, 1);
  EXPECT_TRUE(Play::InstancesOf("obj_audiolooper").empty());
  EXPECT_TRUE(Play::InstancesOf("obj_roomsfx").empty());
  EXPECT_EQ(Real(fade, "goto"), RM_bar);  // the running fade keeps its target
  EXPECT_EQ(Play::GlobalReal("stage"), 4);
  EXPECT_EQ(s_Saves.size(), 1u);

  // Without a fade nothing but the completion happens.
  Fresh();
  Call("init_levelselect_data");
  SetGlobals({{"stage", 1}, {"level_unlocked", 5}});
  ASSERT_NE(play().Place("obj_roomsfx", 0, 0), nullptr);
  Call("scr_level_complete_cut");
  // The completion made a fade, so the cut applies to it.
  EXPECT_EQ(Play::InstancesOf("obj_transition_fade").size(), 1u);
  EXPECT_TRUE(Play::InstancesOf("obj_roomsfx").empty());
  EXPECT_EQ(s_MusicStops, 1);
}

TEST_F(Story, ACassetteIsTiltedAwayFromTheMiddleAndNumberedInOrder) {
  Play::SetVarReal(caller_, "tapes", 0);
  Play::SetVarReal(caller_, "current_level", 6);
  const double cx = 1280 / 2.0, cy = 720 / 2.0;
  const double places[][2] = {{cx, cy}, {cx, cy - 200}, {cx + 300, cy + 200}};
  const double tilts[] = {0, 10, -10};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const kit::Value made = Call("make_vhs_tape", {kit::Value(places[k][0]), kit::Value(places[k][1]), kit::Value("T")});
    CInstance* tape = nullptr;
    for (CInstance* i : Play::InstancesOf("obj_tape")) {
      if (i->id == made.real()) tape = i;
    }
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(Real(caller_, "bb"), tape->id);
    EXPECT_EQ(Real(tape, "selection_id"), k);
    EXPECT_EQ(Real(tape, "goto_level"), 6);
    EXPECT_EQ(Play::VarText(tape, "tape_name"), "T");
    EXPECT_EQ(Real(tape, "vertical_tilt"), tilts[k]);
    EXPECT_EQ(Real(tape, "base_vertical_tilt"), tilts[k]);
    const double h = Real(tape, "horizontal_tilt");
    const double lean = (cx - places[k][0]) / 8;
    EXPECT_GT(h, lean - 31.25);
    EXPECT_LT(h, lean + 31.25);
    EXPECT_EQ(Real(tape, "base_horizontal_tilt"), h);
    EXPECT_EQ(Real(tape, "vhs_x"), places[k][0]);
    EXPECT_EQ(Real(tape, "vhs_y"), places[k][1]);
    EXPECT_EQ(Real(tape, "return_x"), places[k][0]);
    EXPECT_EQ(Real(tape, "return_y"), places[k][1]);
    EXPECT_LT(std::abs(tape->x - places[k][0]), 10.0);
    EXPECT_LE(tape->y, places[k][1]);
    EXPECT_GT(tape->y, places[k][1] - 4);
    EXPECT_EQ(Real(tape, "dest_x"), tape->x);
    EXPECT_EQ(Real(tape, "dest_y"), tape->y);
  }
  EXPECT_EQ(Real(caller_, "tapes"), 3);
}

// The shelf: tape k stands at kShelf[k]; bindings are numbers here.
constexpr double kShelf[][2] = {{100, 100}, {300, 100}, {100, 300}, {300, 300}, {200, 0}, {500, 100}};
constexpr double kRight = 1, kLeft = 2, kUp = 3, kDown = 4;
struct TapeCase {
  const char* what;
  int selected;
  double drawnDx;  // the selected tape drawn this far right of its shelf place
  std::set<double> pressed;
  double unlocked;
  int expected;
};
const TapeCase kTapeCases[] = {
    {"nothing pressed", 2, 0, {}, 13, 2},
    {"right while one stack is unlocked", 0, 0, {kRight}, 4, 0},
    {"right: of two tapes at the same distance the first met wins", 0, 0, {kRight}, 5, 1},
    {"right then down from the new tape", 0, 0, {kRight, kDown}, 5, 3},
    {"left with no tape beyond", 0, -10, {kLeft}, 13, 0},
    {"right from a tape drawn left of its place", 1, -50, {kRight}, 13, 5},
    {"up", 2, 0, {kUp}, 1, 0},
};

TEST_F(Story, TheTapeSearchMovesToTheNearestTapeInTheDirectionPressed) {
  for (const TapeCase& c : kTapeCases) {
    SCOPED_TRACE(c.what);
    Fresh({{"max_stack", 4}, {"selection", c.selected}});
    SetGlobals({{"key_right", kRight}, {"key_left", kLeft}, {"key_up", kUp}, {"key_crouch", kDown}});
    kit::Value ids = kit::new_array();
    // Placed from the last down: the runtime visits the newest instance first, so it meets the
    // tapes in table order.
    for (int k = 5; k >= 0; --k) {
      const double dx = k == c.selected ? c.drawnDx : 0;
      CInstance* t = play().Place("obj_tape", kShelf[k][0] + dx, kShelf[k][1],
                                  {{"vhs_x", kShelf[k][0]}, {"vhs_y", kShelf[k][1]}, {"selection_id", k},
                                   {"goto_level", 20 + k}});
      ASSERT_NE(t, nullptr);
      ids.set(k, t->id);
    }
    Play::SetVar(caller_, "tape", *ids.raw());
    Play::SetGlobalReal("level_unlocked", c.unlocked);
    s_Pressed = c.pressed;
    Call("find_next_tape");
    EXPECT_EQ(Real(caller_, "selection"), c.expected);
    EXPECT_EQ(Real(caller_, "selection_data"), 20 + c.expected);
    EXPECT_EQ(Real(caller_, "selected_tape"), ids[c.expected].real());
    if (!c.pressed.empty()) {
      // The origin ends on the selected tape's shelf place.
      EXPECT_EQ(caller_->x, kShelf[c.expected][0]);
      EXPECT_EQ(caller_->y, kShelf[c.expected][1]);
    }
  }
}

}  // namespace
