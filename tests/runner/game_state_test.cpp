// Built-in variables through the registry and the room and game built-ins: setter conversions
// and edge cases, the lives and health events, arguments of the running script, and room changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/builtin_variables.h"
#include "engine/core/script.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/rooms/run_state.h"
#include "tests/runner/room_fixture.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::Str;

RValue Int32Value(int32_t v) {
  RValue r = Blank(RVK_INT32);
  r.v32 = v;
  return r;
}

class GameStateTest : public roomtest::RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    Variable_BuiltIn_Init();
    RoomList_Reset();
    Runner_InitState();
    Game_ResetEnd();
  }
  void TearDown() override {
    for (RValue& v : read_) RValueFree(&v);
    g_ScriptArguments = nullptr;
    g_ScriptArgumentCount = 0;
    Variable_BuiltInRegistry_Free();
    Runner_ClearState();
    Game_ResetEnd();
    RoomTest::TearDown();
  }

  static int32_t Id(const char* name) {
    const int32_t id = Variable_FindBuiltIn(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // The value read; the fixture releases it at the end of the test.
  RValue Get(KXObjectBase* self, const char* name, int32_t index = ARRAY_INDEX_WHOLE) {
    RValue out = Blank();
    EXPECT_TRUE(Variable_GetBuiltIn(self, Id(name), index, &out)) << name;
    read_.push_back(out);
    return out;
  }
  std::vector<RValue> read_;
  static bool Set(KXObjectBase* self, const char* name, RValue value, int32_t index = ARRAY_INDEX_WHOLE) {
    const bool ok = Variable_SetBuiltIn(self, Id(name), index, &value);
    RValueFree(&value);
    return ok;
  }
};

TEST_F(GameStateTest, AlarmIndexPastTheEndAddressesAlarmZeroAndTruncates) {
  CInstance* in = Make(roomtest::kPlain);
  EXPECT_TRUE(Set(in, "alarm", Num(2.7), 12));
  EXPECT_EQ(in->GetAlarm(0), 2);
  EXPECT_TRUE(Set(in, "alarm", Num(-3.9), -1));
  EXPECT_EQ(in->GetAlarm(0), -3);
  EXPECT_TRUE(Set(in, "alarm", Num(9), 11));
  EXPECT_EQ(Get(in, "alarm", 11).val, 9.0);
  EXPECT_EQ(Get(in, "alarm", 40).val, -3.0);
}

TEST_F(GameStateTest, ScoreRoundsTiesToEven) {
  const std::pair<double, double> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {7.2, 7}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Set(nullptr, "score", Num(c.first)));
    EXPECT_EQ(Get(nullptr, "score").val, c.second) << c.first;
  }
}

// The plain object gets No More Lives (code 0) and No More Health (code 1) events.
void AddLifeEvents() {
  CObjectDef* def = Object_FindByIndex(roomtest::kPlain);
  def->AddOwnEvent(Event_Key(EVENT_OTHER, 6), new CEvent(new CCode(0, 0), roomtest::kPlain));
  def->AddOwnEvent(Event_Key(EVENT_OTHER, 9), new CEvent(new CCode(1, 0), roomtest::kPlain));
}

int32_t Ran(int32_t code) {
  int32_t n = 0;
  for (const eventlog::Call& c : eventlog::g_Calls) n += c.code == code ? 1 : 0;
  return n;
}

TEST_F(GameStateTest, LivesDroppingBelowOnePerformsNoMoreLivesOnce) {
  AddLifeEvents();
  Make(roomtest::kPlain);
  room->UpdateInstanceLists();
  EXPECT_TRUE(Set(nullptr, "lives", Num(3)));
  EXPECT_EQ(Ran(0), 0);
  EXPECT_TRUE(Set(nullptr, "lives", Num(0.2)));  // rounds to 0
  EXPECT_EQ(Get(nullptr, "lives").val, 0.0);
  EXPECT_EQ(Ran(0), 1);
  EXPECT_TRUE(Set(nullptr, "lives", Num(-1)));
  EXPECT_EQ(Ran(0), 1);
}

TEST_F(GameStateTest, HealthReachingZeroPerformsNoMoreHealth) {
  AddLifeEvents();
  Make(roomtest::kPlain);
  room->UpdateInstanceLists();
  EXPECT_TRUE(Set(nullptr, "health", Num(1)));
  EXPECT_TRUE(Set(nullptr, "health", Num(0)));
  EXPECT_EQ(Ran(1), 1);
  EXPECT_TRUE(Set(nullptr, "health", Num(-5)));
  EXPECT_EQ(Ran(1), 1);
  EXPECT_EQ(Get(nullptr, "health").val, -5.0);
}

TEST_F(GameStateTest, RoomAndErrorFlagConvertTheirValues) {
  // An int32 value's payload is not a double: the setter converts it.
  EXPECT_EQ(RaisedBy([&] { Set(nullptr, "room", Int32Value(7)); }), "Unexisting room number: 7");
  g_NewRoomCode = ROOM_CODE_NONE;
  EXPECT_TRUE(Set(nullptr, "error_occurred", Int32Value(1)));
  EXPECT_EQ(Get(nullptr, "error_occurred").val, 1.0);
  EXPECT_TRUE(Set(nullptr, "error_occurred", Num(0.4)));
  EXPECT_EQ(Get(nullptr, "error_occurred").val, 0.0);
}

TEST_F(GameStateTest, ArgumentWritesStayInsideTheCall) {
  RValue args[2] = {Num(10), Num(20)};
  g_ScriptArguments = args;
  g_ScriptArgumentCount = 2;
  const std::string missing = "illegal access of argument, argument is not provided to script";
  EXPECT_EQ(RaisedBy([&] { Set(nullptr, "argument", Num(5), 2); }), missing);
  EXPECT_EQ(RaisedBy([&] { Set(nullptr, "argument3", Num(5)); }), missing);
  EXPECT_EQ(RaisedBy([&] { Get(nullptr, "argument", 3); }), missing);
  EXPECT_EQ(RValueKindOf(&args[0]), static_cast<uint32_t>(RVK_NUMBER));
  EXPECT_TRUE(Set(nullptr, "argument", Num(33), 16));  // 16 and above store into argument 0
  EXPECT_EQ(args[0].val, 33.0);
  EXPECT_TRUE(Set(nullptr, "argument1", Num(44)));
  EXPECT_EQ(args[1].val, 44.0);
  EXPECT_EQ(Get(nullptr, "argument", 1).val, 44.0);
  const RValue third = Get(nullptr, "argument3");
  EXPECT_EQ(RValueKindOf(&third), static_cast<uint32_t>(RVK_UNDEFINED));
  EXPECT_EQ(Get(nullptr, "argument_count").val, 2.0);
}

TEST_F(GameStateTest, FlagsRoundingAndRoomFields) {
  CInstance* in = Make(roomtest::kPlain);
  EXPECT_TRUE(Set(in, "visible", Num(-1)));
  EXPECT_EQ(Get(in, "visible").val, 1.0);
  EXPECT_TRUE(Set(nullptr, "show_score", Num(-1)));
  EXPECT_EQ(Get(nullptr, "show_score").val, 0.0);
  EXPECT_TRUE(Set(nullptr, "view_enabled", Num(0.5)));
  EXPECT_EQ(Get(nullptr, "view_enabled").val, 0.0);
  EXPECT_TRUE(Set(nullptr, "background_x", Num(12.5), 0));
  EXPECT_EQ(Get(nullptr, "background_x", 9).val, 12.5);  // outside the array: slot 0
  EXPECT_TRUE(Set(in, "image_single", Num(3)));
  EXPECT_EQ(in->imageIndex, 3.0f);
  EXPECT_EQ(in->imageSpeed, 0.0f);
  EXPECT_TRUE(Set(in, "image_single", Num(-1)));
  EXPECT_EQ(in->imageSpeed, 1.0f);
  EXPECT_EQ(in->imageIndex, 3.0f);
}

TEST_F(GameStateTest, DepthChangesListTheInstanceOnce) {
  CInstance* in = Make(roomtest::kPlain);
  InstancePending_Clear(INSTANCE_PENDING_DEPTH_CHANGES);
  EXPECT_TRUE(Set(in, "depth", Num(in->depth)));
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_DEPTH_CHANGES), 0);
  EXPECT_TRUE(Set(in, "depth", Num(5)));
  EXPECT_TRUE(Set(in, "depth", Num(7)));
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_DEPTH_CHANGES), 1);
}

TEST_F(GameStateTest, InstanceIdsAndCount) {
  CInstance* a = Make(roomtest::kPlain);
  CInstance* b = Make(roomtest::kPlain);
  room->UpdateInstanceLists();
  const double count = Get(nullptr, "instance_count").val;
  ASSERT_EQ(count, 2.0);
  RValue first = Get(nullptr, "instance_id", 0);
  RValue second = Get(nullptr, "instance_id", 1);
  EXPECT_EQ(RValueKindOf(&first), static_cast<uint32_t>(RVK_REF));
  EXPECT_EQ(first.v32, a->id);
  EXPECT_EQ(second.v32, b->id);
  EXPECT_EQ(Get(nullptr, "instance_id", 2).val, -4.0);
  RValue id = Get(a, "id");
  EXPECT_EQ(RValueKindOf(&id), static_cast<uint32_t>(RVK_REF));
}

TEST_F(GameStateTest, TransitionKindAndRoomSpeed) {
  ConsoleCapture debug(&g_DebugConsole);
  EXPECT_TRUE(Set(nullptr, "transition_kind", Num(5)));
  EXPECT_EQ(Get(nullptr, "transition_kind").val, 0.0);
  ASSERT_EQ(debug.console.lines.size(), 1u);
  EXPECT_NE(debug.console.lines[0].find("BUG: Room transitions"), std::string::npos);
  room->speed = 30;
  EXPECT_EQ(RaisedBy([&] { Set(nullptr, "room_speed", Num(0.4)); }), "Trying to set the room speed to a value <= 0.");
  EXPECT_EQ(room->speed, 30);
}

TEST_F(GameStateTest, PhysicsWithoutABody) {
  CInstance* in = Make(roomtest::kPlain);
  RValue out = Blank();
  EXPECT_TRUE(Variable_GetBuiltIn(in, Id("phy_mass"), ARRAY_INDEX_WHOLE, &out));
  EXPECT_EQ(RValueKindOf(&out), static_cast<uint32_t>(RVK_UNSET));
  const std::string raised = RaisedBy([&] { Set(in, "phy_rotation", Num(1)); });
  EXPECT_NE(raised.find("as physics have not been enabled for this object."), std::string::npos) << raised;
  EXPECT_EQ(RaisedBy([&] { Get(in, "phy_collision_x", -2); }), "Invalid index passed to phy_collision_x -2");
}

TEST_F(GameStateTest, RoomGotoAnUnknownRoomRaises) {
  std::vector<RValue> args = {Num(99)};
  RValue result = Blank();
  EXPECT_EQ(RaisedBy([&] { F_RoomGoto(result, nullptr, nullptr, 1, args.data()); }), "Unexisting room number: 99");
  g_ErrorsSuppressed = true;  // a report that returns ends the game instead
  F_RoomGoto(result, nullptr, nullptr, 1, args.data());
  EXPECT_EQ(g_NewRoomCode, ROOM_CODE_ABORT);
  g_ErrorsSuppressed = false;
}

TEST_F(GameStateTest, RoomChangesWhileEndingAreRefused) {
  ConsoleCapture errors(&g_ErrorConsole);
  g_NewRoomCode = ROOM_CODE_END_GAME;
  Room_Goto(0);
  EXPECT_EQ(g_NewRoomCode, ROOM_CODE_END_GAME);
  ASSERT_EQ(errors.console.lines.size(), 1u);
  EXPECT_EQ(errors.console.lines[0], "Unable to change room when exiting the game\n");
}

TEST_F(GameStateTest, GameEndWritesItsLineAndEndsOnce) {
  ConsoleCapture release(&g_ReleaseConsole);
  std::vector<RValue> args = {Num(3)};
  RValue result = Blank();
  F_GameEnd(result, nullptr, nullptr, 1, args.data());
  EXPECT_EQ(g_ExitCode, 3);
  EXPECT_EQ(g_NewRoomCode, ROOM_CODE_END_GAME);
  ASSERT_EQ(release.console.lines.size(), 1u);
  EXPECT_EQ(release.console.lines[0], "###game_end###3\n");
}

TEST_F(GameStateTest, InstanceQueries) {
  Make(roomtest::kA);
  Make(roomtest::kA);
  RValue result = Blank();
  std::vector<RValue> args = {Num(roomtest::kA), Num(2)};
  F_InstanceFind(result, nullptr, nullptr, 2, args.data());
  EXPECT_EQ(result.val, -4.0);
  std::vector<RValue> undefinedArg = {Blank()};
  F_InstanceExists(result, nullptr, nullptr, 1, undefinedArg.data());
  EXPECT_EQ(result.val, 0.0);
  std::vector<RValue> objectArg = {Num(roomtest::kA)};
  F_InstanceExists(result, nullptr, nullptr, 1, objectArg.data());
  EXPECT_EQ(result.val, 1.0);
}

// A room exactly as large as the instance's box (or of size 0 without a sprite) leaves one
// place: no random draw below zero is asked for.
TEST_F(GameStateTest, MoveRandomInAnEmptyRangeTakesItsStart) {
  CInstance* in = Make(roomtest::kPlain, 5, 5);
  Compute_BoundingBox(in, true);
  const bool sprite = g_InstanceSpriteSeam && g_InstanceSpriteSeam->exists &&
                      (g_InstanceSpriteSeam->exists(in->spriteIndex) || g_InstanceSpriteSeam->exists(in->maskIndex));
  room->width = sprite ? static_cast<int32_t>(std::nearbyint(in->bboxRight - in->bboxLeft)) : 0;
  room->height = sprite ? static_cast<int32_t>(std::nearbyint(in->bboxBottom - in->bboxTop)) : 0;
  const float startX = sprite ? std::nearbyint(in->x - in->bboxLeft) : 0.0f;
  const float startY = sprite ? std::nearbyint(in->y - in->bboxTop) : 0.0f;
  std::vector<RValue> args = {Num(0), Num(0)};
  RValue result = Blank();
  for (int i = 0; i < 5; ++i) {
    F_MoveRandom(result, in, nullptr, 2, args.data());
    EXPECT_EQ(in->x, startX);
    EXPECT_EQ(in->y, startY);
  }
}

TEST_F(GameStateTest, MoveRandomSnapsToTheGrid) {
  CInstance* in = Make(roomtest::kPlain, 5, 5);
  room->width = 640;
  room->height = 480;
  std::vector<RValue> snapped = {Num(16), Num(16)};
  RValue result = Blank();
  for (int i = 0; i < 20; ++i) {
    F_MoveRandom(result, in, nullptr, 2, snapped.data());
    EXPECT_EQ(std::fmod(in->x, 16.0f), 0.0f);
    EXPECT_EQ(std::fmod(in->y, 16.0f), 0.0f);
  }
}

TEST_F(GameStateTest, WorkingDirectoryIsSetOncePerRun) {
  ConsoleCapture debug(&g_DebugConsole);
  Variable_BuiltIn_InitWorkingDirectory("C:/games/x/data.win");
  Variable_BuiltIn_InitWorkingDirectory("/elsewhere/data.win");
  EXPECT_EQ(objtest::Text(Get(nullptr, "working_directory")), "C:/games/x/");
  ASSERT_EQ(debug.console.lines.size(), 3u);
  EXPECT_EQ(debug.console.lines[0], std::string(73, '#') + "\n");
  EXPECT_EQ(debug.console.lines[1], "####!!!!$$$$$$ pwd - C:/games/x/\n");
}

// Variables of other subsystems go to their service table, and without one are refused.
TEST_F(GameStateTest, ServiceVariablesReachTheirTables) {
  EXPECT_EQ(RaisedBy([&] { Get(nullptr, "mouse_x"); }), "mouse_x: its service is not available");
  static std::string asked;
  static const VariableServiceCores input{
      [](const char* name, KXObjectBase*, int32_t, RValue* out) {
        asked = name;
        RValueFromReal(out, 42);
        return true;
      },
      nullptr};
  g_VariableServices[VARIABLE_SERVICE_INPUT] = &input;
  EXPECT_EQ(Get(nullptr, "mouse_x").val, 42.0);
  EXPECT_EQ(asked, "mouse_x");
  g_VariableServices[VARIABLE_SERVICE_INPUT] = nullptr;
  // Without a sprite layer no sprite exists: sizes read 0.
  CInstance* in = Make(roomtest::kPlain);
  if (!g_VariableServices[VARIABLE_SERVICE_SPRITES]) {
    EXPECT_EQ(Get(in, "sprite_width").val, 0.0);
  }
}

TEST_F(GameStateTest, InstanceDestroyDefaultsToSelfWithItsEvent) {
  CInstance* a = Make(roomtest::kA);
  CInstance* b = Make(roomtest::kA);
  RValue result = Blank();
  F_InstanceDestroy(result, a, nullptr, 0, nullptr);
  EXPECT_TRUE(a->flags & INSTANCE_FLAG_DESTROYED);
  EXPECT_EQ(Ran(roomtest::kDestroyA), 1);
  std::vector<RValue> args = {Num(b->id), Num(0)};
  F_InstanceDestroy(result, a, nullptr, 2, args.data());  // the second argument turns the event off
  EXPECT_TRUE(b->flags & INSTANCE_FLAG_DESTROYED);
  EXPECT_EQ(Ran(roomtest::kDestroyA), 1);
}

TEST_F(GameStateTest, CreationWithAFifthArgumentThatIsNoStruct) {
  std::vector<RValue> args = {Num(1), Num(2), Num(0), Num(roomtest::kPlain), Num(5)};
  RValue result = Blank();
  EXPECT_EQ(RaisedBy([&] { F_InstanceCreateDepth(result, nullptr, nullptr, 5, args.data()); }),
            "argument 5 needs to be a struct");
  g_ErrorsSuppressed = true;  // a report that returns: the instance is made without the struct
  F_InstanceCreateDepth(result, nullptr, nullptr, 5, args.data());
  g_ErrorsSuppressed = false;
  ASSERT_EQ(RValueKindOf(&result), static_cast<uint32_t>(RVK_REF));
  CInstance* made = InstanceIdTable_Find(result.v32);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->x, 1.0f);
  EXPECT_EQ(made->objectIndex, roomtest::kPlain);
}

TEST_F(GameStateTest, RoomNeighboursOfMissingRoomsAndTransitions) {
  std::vector<RValue> args = {Num(42)};
  RValue result = Blank();
  F_RoomNext(result, nullptr, nullptr, 1, args.data());
  EXPECT_EQ(result.val, -1.0);
  F_RoomPrevious(result, nullptr, nullptr, 1, args.data());
  EXPECT_EQ(result.val, -1.0);
  std::vector<RValue> any = {Str("x"), Num(3)};
  F_TransitionExists(result, nullptr, nullptr, 2, any.data());
  EXPECT_EQ(result.val, -1.0);
  RValueFree(&any[0]);
}

}  // namespace
