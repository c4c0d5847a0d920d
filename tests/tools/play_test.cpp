// Headless play: input scripts, a run stepped by its driver over a writer-built data file,
// fresh games without reloading, placing and swapping, and records that replay byte for byte.
#include "tools/harness/play.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/al/al.h"
#include "engine/audio/null/null_device.h"
#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/compiled_game.h"
#include "engine/core/error.h"
#include "engine/core/random.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/io/directories.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/input_state.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/objects/object_def.h"
#include "tools/harness/harness.h"
#include "tools/harness/input_script.h"
#include "tools/harness/play_fixture.h"

namespace {

using vnharness::InputScript_Parse;
using vnharness::Play;
using vnharness::PlayOptions;
using vnharness::ScriptedInput;

// --- Input scripts --------------------------------------------------------------------------

TEST(InputScript, EachLineBecomesOneEventOnItsFrame) {
  const std::string text =
      "# a run\n"
      "30 key up LEFT\n"
      "2 key down left   # names ignore case\n"
      "2 key down 90\n"
      "3 key repeat Z\n"
      "4 char a\n"
      "4 char 955\n"
      "5 mouse move 160 -20\n"
      "6 mouse down right 10 20\n"
      "7 mouse up 3 10 20\n"
      "8 wheel down\n"
      "\n"
      "9 pad 1 connect\n"
      "10 pad 1 button 15 down\n"
      "11 pad 1 axis 3 -0.5\n"
      "12 key down F12\n"
      "12 key down 7\n";
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(InputScript_Parse(text, &events, &error)) << error;
  ASSERT_EQ(events.size(), 15u);
  struct Want {
    int64_t frame;
    ScriptedInput::Kind kind;
    int32_t code, x, y, slot;
    float value;
  };
  const Want want[] = {
      {2, ScriptedInput::KEY_DOWN, 37, 0, 0, 0, 0},       {2, ScriptedInput::KEY_DOWN, 90, 0, 0, 0, 0},
      {3, ScriptedInput::KEY_REPEAT, 'Z', 0, 0, 0, 0},    {4, ScriptedInput::CHAR, 'a', 0, 0, 0, 0},
      {4, ScriptedInput::CHAR, 955, 0, 0, 0, 0},          {5, ScriptedInput::MOUSE_MOVE, 0, 160, -20, 0, 0},
      {6, ScriptedInput::MOUSE_DOWN, 2, 10, 20, 0, 0},    {7, ScriptedInput::MOUSE_UP, 3, 10, 20, 0, 0},
      {8, ScriptedInput::WHEEL_DOWN, 0, 0, 0, 0, 0},      {9, ScriptedInput::PAD_CONNECT, 0, 0, 0, 1, 0},
      {10, ScriptedInput::PAD_BUTTON_DOWN, 15, 0, 0, 1, 0}, {11, ScriptedInput::PAD_AXIS, 3, 0, 0, 1, -0.5f},
      {12, ScriptedInput::KEY_DOWN, 123, 0, 0, 0, 0},     {12, ScriptedInput::KEY_DOWN, '7', 0, 0, 0, 0},
      {30, ScriptedInput::KEY_UP, 37, 0, 0, 0, 0},
  };
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].frame, want[i].frame);
    EXPECT_EQ(events[i].kind, want[i].kind);
    EXPECT_EQ(events[i].code, want[i].code);
    EXPECT_EQ(events[i].x, want[i].x);
    EXPECT_EQ(events[i].y, want[i].y);
    EXPECT_EQ(events[i].slot, want[i].slot);
    EXPECT_EQ(events[i].value, want[i].value);
  }
}

TEST(InputScript, AMalformedLineIsNamedAndNothingIsKept) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 key down A", "line 1: the frame must be a number from 1"},
      {"x key down A", "line 1: the frame must be a number from 1"},
      {"2", "line 1: an event must follow the frame"},
      {"2 key press A", "line 1: key takes down, up or repeat"},
      {"2 key down", "line 1: key takes down, up or repeat and a key"},
      {"2 key down NOPE", "line 1: unknown key 'NOPE'"},
      {"2 key down 256", "line 1: unknown key '256'"},
      {"2 char", "line 1: char takes one character or code"},
      {"2 char 1114112", "line 1: char takes one character or a code from 1 to 1114111"},
      {"2 mouse move 1", "line 1: mouse move takes x and y"},
      {"2 mouse down thumb 1 2", "line 1: unknown mouse button 'thumb'"},
      {"2 mouse up left a 2", "line 1: mouse up takes x and y"},
      {"2 wheel sideways", "line 1: wheel takes up or down"},
      {"# fine\n2 pad 4 connect", "line 2: pad takes a slot from 0 to 3"},
      {"2 pad 0 button 16 down", "line 2: pad button takes an index from 0 to 15"},
      {"2 pad 0 axis 0 1.5", "line 1: pad axis takes a value from -1 to 1"},
      {"2 pad 0 axis 0 nan", "line 1: pad axis takes a value from -1 to 1"},
      {"2 joystick", "line 1: unknown device 'joystick'"},
      {"99999999999999999999 key down A", "line 1: the frame must be a number from 1"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedInput> events(1);
    std::string error;
    std::string text = c.text;
    if (std::string(c.error).rfind("line 2", 0) == 0 && text.find('\n') == std::string::npos) text = "\n" + text;
    EXPECT_FALSE(InputScript_Parse(text, &events, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(events.size(), 1u) << "nothing appended: " << c.text;
  }
}

// --- A writer-built game of three rooms ---------------------------------------------------------

// Code indexes, in the order of the description's code list.
enum Code : int32_t {
  PLAYER_CREATE, PLAYER_STEP, ENEMY_CREATE, CUTSCENE_CREATION, DIRECTOR_STEP, TITLE_STEP, GAME_START,
};

const char* kThreeRooms = R"({
  "header": {"bytecode_version": 17, "name": "playtest", "display_name": "Play test", "game_speed": 60,
             "room_order": ["room_title", "room_level", "room_cutscene"]},
  "code": [{"name": "player_create"}, {"name": "player_step"}, {"name": "enemy_create"},
           {"name": "cutscene_creation"}, {"name": "director_step"}, {"name": "title_step"},
           {"name": "menu_game_start"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [
    {"name": "obj_menu", "events": [{"type": "step", "subtype": 0, "code": "title_step"},
                                    {"type": "other", "subtype": 2, "code": "menu_game_start"}]},
    {"name": "obj_actor"},
    {"name": "obj_player", "parent": "obj_actor", "events": [
      {"type": "create", "code": "player_create"}, {"type": "step", "subtype": 0, "code": "player_step"}]},
    {"name": "obj_enemy", "parent": "obj_actor", "events": [{"type": "create", "code": "enemy_create"}]},
    {"name": "obj_director", "events": [{"type": "step", "subtype": 0, "code": "director_step"}]}
  ],
  "rooms": [
    {"name": "room_title", "width": 320, "height": 180, "speed": 60,
     "instances": [{"object": "obj_menu", "x": 160, "y": 90}]},
    {"name": "room_level", "width": 640, "height": 360, "speed": 60,
     "instances": [{"object": "obj_player", "x": 32, "y": 300},
                   {"object": "obj_enemy", "x": 400, "y": 300}, {"object": "obj_enemy", "x": 500, "y": 300}]},
    {"name": "room_cutscene", "width": 320, "height": 180, "speed": 60, "creation_code": "cutscene_creation",
     "instances": [{"object": "obj_director", "x": 0, "y": 0}]}
  ]
})";

bool s_BreakDirector = false;

// What the game's code does, written against the runtime as compiled game code would be.
void Behave(int32_t code, KXObjectBase* self) {
  auto* in = self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
  switch (code) {
    case PLAYER_CREATE:
      Play::SetVarReal(in, "hp", 3);
      break;
    case PLAYER_STEP: {
      float dx = 0.0f, dy = 0.0f;
      if (Keyboard_Check(39)) dx += 2.0f;
      if (Keyboard_Check(37)) dx -= 2.0f;
      if (CGamepad* pad = Gamepad_Slot(0); pad && pad->ButtonCheck(0)) dy -= 1.0f;
      if (CGamepad* pad = Gamepad_Slot(0); pad && pad->AxisCount() > 0) dx += pad->AxisValue(0) * 4.0f;
      if (Play::GlobalReal("jitter") != 0.0) dy += static_cast<float>(Random_Below(5)) - 2.0f;
      in->SetPosition(in->x + dx, in->y + dy);
      break;
    }
    case ENEMY_CREATE:
      Play::SetVarReal(in, "hp_at_create", Play::VarReal(in, "hp", -1));
      break;
    case CUTSCENE_CREATION:
      Play::SetGlobalReal("scene", 1);
      break;
    case DIRECTOR_STEP: {
      const double t = Play::VarReal(in, "t", 0) + 1;
      Play::SetVarReal(in, "t", t);
      if (t == 3) {  // the scene saves its progress as the game's save scripts do
        const std::string path = std::string(GetSaveDirectory()) + "progress.txt";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
          std::fputs("scene 1 done\n", f);
          std::fclose(f);
        }
      }
      if (t == 5 && s_BreakDirector) Error_Raise("director_step() - scene %d broke", 1);
      break;
    }
    case GAME_START:
      Play::SetGlobalReal("started", Play::GlobalReal("started") + 1);
      break;
    default:
      break;
  }
}

// The shared run of the fixture game tests use, here over a writer-built file: read once for
// the suite, a fresh game for each test.
class PlayGame : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() {
    harness_ = new vnharness::Harness();
    std::string error;
    ASSERT_TRUE(harness_->Build(kThreeRooms, &error)) << error;
    saved_ = vnharness::SharedPlay::Options();
    vnharness::SharedPlay::Options() = PlayOptions{};
    vnharness::SharedPlay::Options().dataPath = harness_->DataPath();
  }
  static void TearDownTestSuite() {
    // This binary opens other runs after the suite: the shared one ends here.
    vnharness::SharedPlay::Shutdown();
    vnharness::SharedPlay::Options() = saved_;
    delete harness_;
    harness_ = nullptr;
  }
  void SetUp() override {
    PlayTest::SetUp();
    play_ = &play();
    play_->behaviour = [](int32_t code, KXObjectBase* self, KXObjectBase*) { Behave(code, self); };
    s_BreakDirector = false;
  }
  void Enter(const std::string& room, uint32_t seed = 1) {
    PlayTest::Enter(room, seed);
    ASSERT_EQ(Play::RoomName(), room.empty() ? "room_title" : room);
  }
  static std::vector<std::string> Objects() {
    std::vector<std::string> out;
    for (CInstance* in : vnharness::Harness::Instances()) out.push_back(Play::View(in).object);
    return out;
  }
  static vnharness::Harness* harness_;
  static PlayOptions saved_;
  Play* play_ = nullptr;
};
vnharness::Harness* PlayGame::harness_ = nullptr;
PlayOptions PlayGame::saved_;

TEST_F(PlayGame, EntersEachKindOfRoomAndSteps600FramesWithoutError) {
  const struct {
    const char* room;
    std::vector<std::string> objects;
  } rooms[] = {
      {"room_title", {"obj_menu"}},
      {"room_level", {"obj_player", "obj_enemy", "obj_enemy"}},
      {"room_cutscene", {"obj_director"}},
  };
  for (const auto& r : rooms) {
    SCOPED_TRACE(r.room);
    Enter(r.room);
    EXPECT_EQ(Objects(), r.objects);
    EXPECT_EQ(play_->Step(600), 600);
    EXPECT_TRUE(play_->Running());
    EXPECT_EQ(play_->frame, 600);
    EXPECT_EQ(Play::RoomName(), r.room);
    EXPECT_EQ(play_->lastError, "");
  }
  EXPECT_TRUE(play_->error.lines.empty());
}

TEST_F(PlayGame, AFreshGameForgetsTheLastWithoutReloading) {
  // Game start runs in the first room of each game: its global counts from scratch each time.
  Enter("room_title");
  EXPECT_EQ(Play::GlobalReal("started"), 1.0);
  Enter("room_title");
  EXPECT_EQ(Play::GlobalReal("started"), 1.0) << "the last game's globals are gone";

  Enter("room_cutscene");
  EXPECT_EQ(Play::GlobalReal("scene"), 1.0);
  EXPECT_EQ(Play::GlobalReal("started", -1), -1.0) << "no menu here, so no game start";
  play_->Step(3);
  const std::string saveArea = play_->SaveDirectory();
  EXPECT_EQ(std::string(GetSaveDirectory()), saveArea);
  std::FILE* f = std::fopen((saveArea + "progress.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr) << "the scene saved into the run's own save area";
  std::fclose(f);

  // A container the scene made while playing.
  int32_t create = -1;
  ASSERT_TRUE(Function_FindByName("ds_list_create", &create));
  RValue list;
  list.flags = 0;
  RValueInitUnset(&list);
  Function_CallByIndex(create, list, nullptr, nullptr, 0, nullptr);
  RValueDestroy(&list);
  int32_t most = 0, length = 0;
  EXPECT_EQ(Ds_CountLive(DS_KIND_LIST, &most, &length), 1);

  Enter("room_level");
  EXPECT_EQ(Ds_CountLive(DS_KIND_LIST, &most, &length), 0) << "the last game's containers are gone";
  EXPECT_EQ(Play::GlobalReal("scene", -1), -1.0) << "globals made while playing are gone";
  EXPECT_NE(play_->SaveDirectory(), saveArea);
  EXPECT_EQ(std::string(GetSaveDirectory()), play_->SaveDirectory());
  f = std::fopen((play_->SaveDirectory() + "progress.txt").c_str(), "rb");
  EXPECT_EQ(f, nullptr) << "every game starts from an empty save area";
  if (f) std::fclose(f);
  EXPECT_EQ(play_->frame, 0);
  // Instance ids start again where the data file leaves them.
  const std::vector<CInstance*> actors = Play::InstancesOf("obj_actor", true);
  ASSERT_EQ(actors.size(), 3u);
  const int32_t firstId = Play::First("obj_player")->id;
  Enter("room_level");
  EXPECT_EQ(Play::First("obj_player")->id, firstId);
}

TEST_F(PlayGame, ListsInstancesByObjectAndReadsAndWritesTheirVariables) {
  Enter("room_level");
  const std::vector<CInstance*> enemies = Play::InstancesOf("obj_enemy");
  ASSERT_EQ(enemies.size(), 2u);
  EXPECT_EQ(enemies[0]->x, 400.0f);
  EXPECT_EQ(enemies[1]->x, 500.0f);
  EXPECT_TRUE(Play::InstancesOf("obj_actor").empty()) << "the parent has none of its own";
  EXPECT_EQ(Play::InstancesOf("obj_actor", true).size(), 3u);
  EXPECT_TRUE(Play::InstancesOf("obj_nothing").empty());

  CInstance* player = Play::First("obj_player");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(Play::VarReal(player, "hp"), 3.0);
  EXPECT_EQ(Play::VarReal(player, "x"), 32.0) << "built-in variables read by name too";
  EXPECT_EQ(Play::VarReal(player, "missing", -7), -7.0);
  RValue v;
  EXPECT_FALSE(Play::Var(player, "missing", &v));
  RValueDestroy(&v);
  ASSERT_TRUE(Play::SetVarReal(player, "hp", 1));
  EXPECT_EQ(Play::VarText(player, "hp"), "1");
  EXPECT_EQ(Play::VarReal(enemies[0], "hp_at_create"), -1.0);

  // Placed with its variables set before its create event.
  CInstance* placed = play_->Place("obj_enemy", 64, 32, {{"hp", 9}}, {{"name", "grunt"}});
  ASSERT_NE(placed, nullptr) << play_->lastError;
  EXPECT_EQ(Play::VarReal(placed, "hp_at_create"), 9.0);
  EXPECT_EQ(Play::VarText(placed, "name"), "grunt");
  EXPECT_EQ(Play::InstancesOf("obj_enemy").size(), 3u);
  EXPECT_EQ(play_->Place("obj_nothing", 0, 0), nullptr);
  EXPECT_EQ(play_->lastError, "no object named 'obj_nothing'");
}

TEST_F(PlayGame, ScriptedKeysAndPadsMoveThePlayer) {
  Enter("room_level");
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(InputScript_Parse("2 key down RIGHT\n"
                                "6 key up RIGHT\n"
                                "8 pad 0 connect\n"
                                "8 pad 0 button 0 down\n"
                                "10 pad 0 button 0 up\n"
                                "10 pad 0 axis 0 -0.5\n",
                                &events, &error))
      << error;
  play_->Queue(events);
  CInstance* player = Play::First("obj_player");
  ASSERT_NE(player, nullptr);
  play_->Step(1);
  EXPECT_EQ(player->x, 32.0f) << "nothing held yet";
  play_->Step(4);
  EXPECT_EQ(player->x, 40.0f) << "held through frames 2 to 5";
  play_->Step(2);
  EXPECT_EQ(player->x, 40.0f);
  EXPECT_EQ(player->y, 300.0f);
  play_->Step(2);
  EXPECT_EQ(player->y, 298.0f) << "the pad's first button on frames 8 and 9";
  play_->Step(2);
  EXPECT_EQ(player->y, 298.0f);
  EXPECT_EQ(player->x, 36.0f) << "the stick pushed halfway left on frames 10 and 11";
}

TEST_F(PlayGame, TheSameInputAndSeedReplayTheSameRecordAndAnotherSeedDoesNot) {
  auto run = [&](uint32_t seed) {
    Enter("room_level", seed);
    Play::SetGlobalReal("jitter", 1);
    play_->recording = true;
    std::vector<ScriptedInput> events;
    std::string error;
    EXPECT_TRUE(InputScript_Parse("2 key down RIGHT\n20 key up RIGHT\n30 key down LEFT\n", &events, &error));
    play_->Queue(events);
    play_->Step(60);
    play_->recording = false;
    return play_->record;
  };
  const std::string first = run(7);
  const std::string second = run(7);
  const std::string other = run(8);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_NE(first.find("frame 1 room room_level\n  obj_player 100002 x 32 y "), std::string::npos) << first.substr(0, 200);
  EXPECT_NE(first.find("frame 60 room room_level\n"), std::string::npos);
  EXPECT_EQ(first.find("0x"), std::string::npos) << "no pointer values";
}

TEST_F(PlayGame, TheRecordNamesFilesWrittenAndTheErrorThatEndedTheGame) {
  Enter("room_cutscene");
  play_->recording = true;
  s_BreakDirector = true;  // the director raises at t = 5
  EXPECT_EQ(play_->Step(10), 5) << "the game ends with the error";
  EXPECT_FALSE(play_->Running());
  EXPECT_EQ(play_->lastError, "director_step() - scene 1 broke");
  EXPECT_NE(play_->record.find("frame 3 room room_cutscene\n  obj_director 100005 x 0 y 0 sprite -1 image 3\n"
                               "  file progress.txt size 13 crc "),
            std::string::npos)
      << play_->record;
  EXPECT_EQ(play_->record.find("file progress.txt", play_->record.find("frame 4")), std::string::npos)
      << "an unchanged file is not named again";
  EXPECT_NE(play_->record.find("  ended: director_step() - scene 1 broke\n"), std::string::npos);
  // A fresh game runs again after the failure.
  Enter("room_title");
  EXPECT_TRUE(play_->Running());
  EXPECT_EQ(play_->Step(2), 2);
}

TEST_F(PlayGame, AnUnknownRoomIsRefusedAndTheGameGoesOn) {
  Enter("room_level");
  std::string error;
  EXPECT_FALSE(play_->Reset("room_nowhere", 1, &error));
  EXPECT_EQ(error, "no room named 'room_nowhere'");
  EXPECT_EQ(Play::RoomName(), "room_level");
  EXPECT_EQ(play_->Step(1), 1);
}

// --- Opening ----------------------------------------------------------------------------------

TEST(PlayOpen, ABadDataFileOrRoomIsRefusedWithTheReason) {
  Play play;
  std::string error;
  PlayOptions options;
  options.dataPath = "/nonexistent/data.win";
  EXPECT_FALSE(play.Open(options, &error));
  EXPECT_EQ(error, "cannot read the data file '/nonexistent/data.win'");

  vnharness::Harness h;
  ASSERT_TRUE(h.Build(kThreeRooms, &error)) << error;
  options.dataPath = h.DataPath();
  options.room = "room_nowhere";
  EXPECT_FALSE(play.Open(options, &error));
  EXPECT_EQ(error.rfind("no room named 'room_nowhere'", 0), 0u) << error;
  EXPECT_FALSE(play.IsOpen());

  // A broken file: a chunk header promising more than there is.
  std::FILE* f = std::fopen(h.DataPath().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("FORM\xff\xff\x00\x00GEN8\x40\x00\x00\x00", 1, 16, f);
  std::fclose(f);
  options.room.clear();
  EXPECT_FALSE(play.Open(options, &error));
  EXPECT_NE(error.find("the game did not start"), std::string::npos) << error;

  // And after all that a good run still opens.
  ASSERT_TRUE(h.Build(kThreeRooms, &error)) << error;
  options.room = "room_cutscene";
  ASSERT_TRUE(play.Open(options, &error)) << error;
  EXPECT_EQ(Play::RoomName(), "room_cutscene");
  EXPECT_EQ(play.Close(), 0);
}

// --- Swapping compiled functions ------------------------------------------------------------

// A hand-made table with the game's naming: the master creates the player, whose create event
// reaches a script through the table as game-to-game calls do.
int32_t s_Scripted = 0;
int32_t s_Doubled = 0;

void MasterCreate(KXObjectBase*, KXObjectBase*) {
  Instance_CreateDepth(Object_FindByName("obj_player"), 10, 20, 0, nullptr, nullptr);
}
RValue* MakeCorpse(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  ++s_Scripted;
  RValueAssignReal(result, 1);
  return result;
}
void PlayerCreate(KXObjectBase* self, KXObjectBase* other) {
  int32_t count = 0;
  const CompiledFunctionEntry* table = Code_GetCompiledFunctions(&count);
  RValue result;
  result.flags = 0;
  RValueInitUnset(&result);
  table[2].function.script(self, other, &result, 0, nullptr);
  Play::SetVarReal(static_cast<CInstance*>(self), "made_by", 1);
}
void PlayerCreateDouble(KXObjectBase* self, KXObjectBase*) {
  ++s_Doubled;
  Play::SetVarReal(static_cast<CInstance*>(self), "made_by", 2);
}
RValue* MakeCorpseDouble(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  s_Doubled += 10;
  return result;
}

const CompiledFunctionEntry kSwapTable[] = {
    {"tsl_Object_obj_master_Create_0", {.event = MasterCreate}, nullptr},
    {"tsl_Object_obj_player_Create_0", {.event = PlayerCreate}, nullptr},
    {"tsl_Script_make_corpse", {.script = MakeCorpse}, nullptr},
};
VariableRef* kNoVariables[1] = {nullptr};
FunctionRef* kNoFunctions[1] = {nullptr};
const CompiledGameInfo kSwapGame = {nullptr, 0, 0, 0, 3, kNoVariables, kNoFunctions, kSwapTable, nullptr};

const char* kSwapDescription = R"({
  "header": {"bytecode_version": 17, "name": "swaptest", "room_order": ["room_a"]},
  "code": [{"name": "tsl_Object_obj_master_Create_0"}, {"name": "tsl_Object_obj_player_Create_0"},
           {"name": "tsl_Script_make_corpse"}],
  "variables": {"list": []},
  "functions": [],
  "scripts": [{"name": "make_corpse", "code": "tsl_Script_make_corpse"}],
  "objects": [
    {"name": "obj_master", "events": [{"type": "create", "code": "tsl_Object_obj_master_Create_0"}]},
    {"name": "obj_player", "events": [{"type": "create", "code": "tsl_Object_obj_player_Create_0"}]}
  ],
  "rooms": [{"name": "room_a", "width": 64, "height": 64, "instances": [{"object": "obj_master", "x": 0, "y": 0}]}]
})";

TEST(PlaySwap, ADoubleReplacesACompiledFunctionByNameOnEveryPathUntilRestored) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kSwapDescription, &error)) << error;
  Play play;
  PlayOptions options;
  options.dataPath = h.DataPath();
  options.game = &kSwapGame;
  s_Scripted = s_Doubled = 0;
  ASSERT_TRUE(play.Open(options, &error)) << error;
  ASSERT_EQ(Play::InstancesOf("obj_player").size(), 1u);
  EXPECT_EQ(Play::VarReal(Play::First("obj_player"), "made_by"), 1.0);
  EXPECT_EQ(s_Scripted, 1);

  // The player's create event, reached through the master's create event.
  EXPECT_EQ(play.Swap("tsl_Object_obj_player_Create_0", {.event = PlayerCreateDouble}), 1);
  ASSERT_TRUE(play.Reset("", 1, &error)) << error;
  EXPECT_EQ(s_Doubled, 0) << "a fresh game puts the game's own functions back";
  EXPECT_EQ(s_Scripted, 2);
  EXPECT_EQ(play.Swap("tsl_Object_obj_player_Create_0", {.event = PlayerCreateDouble}), 1);
  play.Place("obj_master", 0, 0);
  EXPECT_EQ(s_Doubled, 1);
  EXPECT_EQ(s_Scripted, 2);
  const std::vector<CInstance*> players = Play::InstancesOf("obj_player");
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(Play::VarReal(players[1], "made_by"), 2.0);

  // A script reached through the table from game code.
  play.Restore();
  EXPECT_EQ(play.Swap("tsl_Script_make_corpse", {.script = MakeCorpseDouble}), 1);
  play.Place("obj_master", 0, 0);
  EXPECT_EQ(s_Doubled, 11);
  EXPECT_EQ(s_Scripted, 2);
  EXPECT_EQ(Play::VarReal(Play::InstancesOf("obj_player")[2], "made_by"), 1.0);
  EXPECT_EQ(play.Swap("tsl_Script_no_such", {.script = MakeCorpseDouble}), 0);

  play.Restore();
  play.Place("obj_master", 0, 0);
  EXPECT_EQ(s_Scripted, 3);
  EXPECT_EQ(play.Close(), 0);
}

// --- Draw calls in the record -------------------------------------------------------------------

TEST(PlayDraws, EachDrawCallIsRecordedWithItsColourAlphaAndBlend) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kThreeRooms, &error)) << error;
  Play play;
  play.behaviour = [](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != TITLE_STEP) return;
    auto* v = static_cast<uint8_t*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, nullptr, VF_POSITION_COLOUR, 3));
    if (!v) return;
    for (int i = 0; i < 3; ++i) {
      const float p[3] = {static_cast<float>(i * 10), static_cast<float>(i * 5), 0.0f};
      std::memcpy(v + i * 16, p, sizeof p);
      const uint32_t abgr = 0x80FF2010u;  // half alpha over blue 0xFF, green 0x20, red 0x10
      std::memcpy(v + i * 16 + 12, &abgr, 4);
    }
    VertexBuilder_Flush();
  };
  PlayOptions options;
  options.dataPath = h.DataPath();
  options.recordDraws = true;
  ASSERT_TRUE(play.Open(options, &error)) << error;
  play.recording = true;
  EXPECT_EQ(play.Step(2), 2);
  const size_t draw = play.record.find("  draw kind 4 layout 16 count 3 colour 0xff2010 alpha 0.502 blend ");
  EXPECT_NE(draw, std::string::npos) << play.record;
  EXPECT_NE(play.record.find("  draw kind 4", play.record.find("frame 2")), std::string::npos) << "one per frame";
  play.Close();
}

// --- Voices in the record ------------------------------------------------------------------------

TEST(PlayVoices, EachSoundStartAndStopAndEachPlayingVoicesGainAndPitchAreRecorded) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kThreeRooms, &error)) << error;
  ALCdevice_null device;
  device.Open(nullptr);
  ALCcontext* context = CreateAudioContext(&device);
  alcMakeContextCurrent(context);
  static uint32_t source = 0, buffer = 0;
  static int32_t steps = 0;
  source = buffer = 0;
  steps = 0;
  Play play;
  play.behaviour = [](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != TITLE_STEP) return;
    ++steps;
    if (steps == 2) {  // the title's music starts, slowed down
      static const int16_t samples[64] = {};
      alGenBuffers(1, &buffer);
      alBufferData(buffer, AL_FORMAT_MONO16, samples, sizeof samples, 44100);
      alGenSources(1, &source);
      alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
      alSourcef(source, AL_GAIN, 0.5f);
      alSourcef(source, AL_PITCH, 0.75f);
      alSourcePlay(source);
    }
    if (steps == 4) alSourceStop(source);
  };
  PlayOptions options;
  options.dataPath = h.DataPath();
  ASSERT_TRUE(play.Open(options, &error)) << error;
  play.recording = true;
  play.Step(5);
  const std::string& r = play.record;
  const size_t started = r.find("frame 2 room room_title\n  obj_menu 100001 x 160 y 90 sprite -1 image 2\n"
                                "  sound started voice 1\n  voice 1 gain 0.5000 pitch 0.7500\n");
  EXPECT_NE(started, std::string::npos) << r;
  EXPECT_NE(r.find("frame 3 room room_title\n  obj_menu 100001 x 160 y 90 sprite -1 image 3\n"
                   "  voice 1 gain 0.5000 pitch 0.7500\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("frame 4 room room_title\n  obj_menu 100001 x 160 y 90 sprite -1 image 4\n"
                   "  sound stopped voice 1\nframe 5"),
            std::string::npos)
      << r;
  play.Close();
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  DestroyAudioContext(context);
}

// --- The game's own data file -------------------------------------------------------------------

#ifdef VN_GAME_DATAFILE
// The game's first room (no Part names a title room of its own), a level and a narration scene.
constexpr const char* kGameTitleRoom = "room_boot";
constexpr const char* kGameLevelRoom = "room_factory_1";
constexpr const char* kGameCutsceneRoom = "room_narration_2";
#endif

// The three kinds of room of the game, entered from its generated data file: 600 frames each
// where the game code exists; a stand-in for missing code names itself in the error.
class TheGame : public vnharness::PlayTest {
 protected:
  // The game may stop while it loads (its global scripts run then): the stand-in of the first
  // function not written yet, or of a built-in the engine does not have yet, must name it.
  void SetUp() override {
    std::string error;
    // (A name the generated records lack, "Error on load", is no such stop: game_starts fails on it.)
    if (!vnharness::SharedPlay::Get(&error) && error.find("Error on load") == std::string::npos &&
        (error.find("is not written yet") != std::string::npos ||
         error.find("Unable to find function ") != std::string::npos)) {
      loadError_ = error;
      return;
    }
    vnharness::PlayTest::SetUp();
  }
  std::string loadError_;
};

TEST_F(TheGame, EntersATitleALevelAndACutsceneRoom) {
#ifndef VN_GAME_DATAFILE
  GTEST_SKIP() << "the game's generated data file is not built in this tree (no vn_game_datafile target)";
#else
  if (!loadError_.empty()) {
    EXPECT_TRUE(loadError_.find("tsl_") != std::string::npos ||
                loadError_.find("Unable to find function ") != std::string::npos)
        << "a stand-in names the missing code: " << loadError_;
    return;
  }
  // One room of each kind; the names follow the game's manifest.
  for (const char* room : {kGameTitleRoom, kGameLevelRoom, kGameCutsceneRoom}) {
    SCOPED_TRACE(room);
    std::string error;
    if (!play().Reset(room, 1, &error)) {
      // The room's own creation code may be the first function not written yet.
      EXPECT_NE(error.find("is not written yet"), std::string::npos) << error;
      continue;
    }
    play().Step(600);
    if (play().frame < 600) {
      ASSERT_FALSE(play().lastError.empty());
      EXPECT_NE(play().lastError.find("tsl_"), std::string::npos)
          << "a stand-in names the missing code: " << play().lastError;
    } else {
      EXPECT_EQ(play().lastError, "");
    }
  }
#endif
}

}  // namespace
