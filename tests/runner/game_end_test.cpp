// Whole runs: game_end(3) from an instance's Create event ends the process with code 3 after the
// game-end line; the room built-ins move through the room order of a real game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/runner/builtins/game_builtins.h"
#include "tools/harness/harness.h"

namespace {

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "ending", "room_order": ["room_a"]},
  "code": [{"name": "c0"}, {"name": "c1"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a", "events": [{"type": "create", "code": "c0"}, {"type": "step", "subtype": 0, "code": "c1"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 10, "y": 10, "id": 100001}]}]
})";

// Runs the game in this process and exits with the runner's exit code, saying on stderr
// whether the release console got the game-end line.
[[noreturn]] void RunEndingGame() {
  vnharness::Harness h;
  std::string error;
  if (!h.Build(kGame, &error)) {
    std::fprintf(stderr, "build failed: %s\n", error.c_str());
    std::exit(100);
  }
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase* other) {
    if (code != 0) return;
    RValue args[1];
    RValueFromReal(&args[0], 3);
    RValue result;
    RValueFromReal(&result, 0);
    F_GameEnd(result, self, other, 1, args);
  };
  const int32_t code = h.RunGame(50);
  std::fprintf(stderr, "line %s after %lld ticks\n", h.release.Has("###game_end###3\n") ? "written" : "missing",
               static_cast<long long>(h.ticks));
  std::exit(code);
}

TEST(GameEndDeathTest, GameEndThreeEndsTheProcessWithCodeThree) {
  EXPECT_EXIT(RunEndingGame(), ::testing::ExitedWithCode(3), "line written after [0-9] ticks");
}

const char* kTwoRooms = R"({
  "header": {"bytecode_version": 17, "name": "rooms", "room_order": ["room_a", "room_b"]},
  "code": [{"name": "c0"}, {"name": "c1"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a", "events": [{"type": "create", "code": "c0"}]},
              {"name": "obj_b", "events": [{"type": "create", "code": "c1"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 1, "y": 1, "id": 100001}]},
            {"name": "room_b", "instances": [{"object": "obj_b", "x": 2, "y": 2, "id": 100002}]}]
})";

TEST(GameRooms, RoomGotoNextFollowsTheOrderOfARealGame) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kTwoRooms, &error)) << error;
  std::vector<int32_t> seen;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    seen.push_back(Room_CurrentIndex());
    if (code == 0) {
      Room_GotoNext();
    } else {
      Game_EndFromArgs(0, nullptr);
    }
  };
  EXPECT_EQ(h.RunGame(20), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[1], 1);
  EXPECT_TRUE(h.release.Has("###game_end###0\n"));
}

}  // namespace
