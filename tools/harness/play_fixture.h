// The GoogleTest fixture of the game's tests: one run of the data file for the whole test
// binary (read once), and a fresh game for every test in the room it names.
//
//   class PlayerMoves : public vnharness::PlayTest {};
//   TEST_F(PlayerMoves, RightArrowWalks) {
//     Enter("room_factory_1");
//     play().Queue(Keys("2 key down RIGHT"));
//     play().Step(10);
//     EXPECT_GT(Play::First("obj_player")->x, 32.0f);
//   }
//
// Without the game's generated data file in the build the tests skip, saying so.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/harness/input_script.h"
#include "tools/harness/play.h"

namespace vnharness {

// The run shared by a test binary.
class SharedPlay {
 public:
  // What the run opens: the game's generated data file and code unless a binary sets other
  // options before its first test.
  static PlayOptions& Options() {
    static PlayOptions options = Defaults();
    return options;
  }
  // The open run, opened at the first call; null with the reason when it cannot open.
  static Play* Get(std::string* error) {
    Play*& play = Instance();
    if (play && play->IsOpen()) return play;
    if (Options().dataPath.empty()) {
      *error = "the game's generated data file is not built in this tree (no vn_game_datafile target)";
      return nullptr;
    }
    if (!play) play = new Play();
    if (!play->Open(Options(), error)) return nullptr;
    return play;
  }
  // Ends the run (after the last test, or earlier for a binary that opens other runs).
  static void Shutdown() {
    Play*& play = Instance();
    if (play) play->Close();
    delete play;
    play = nullptr;
  }

 private:
  static Play*& Instance() {
    static Play* play = nullptr;
    return play;
  }
  static PlayOptions Defaults() {
    PlayOptions o;
#ifdef VN_GAME_DATAFILE
    o.dataPath = VN_GAME_DATAFILE;
    o.game = Play_GameCode();
#endif
    return o;
  }
  struct Closer : ::testing::Environment {
    void TearDown() override { Shutdown(); }
  };
  static inline ::testing::Environment* const closer_ = ::testing::AddGlobalTestEnvironment(new Closer);
};

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    play_ = SharedPlay::Get(&error);
    if (!play_) GTEST_SKIP() << error;
    play_->recording = false;
    play_->behaviour = nullptr;
    play_->script = nullptr;
    play_->afterFrame = nullptr;
    play_->recordMore = nullptr;
  }
  Play& play() { return *play_; }
  // A fresh game in room ("" the first room) with the seed.
  void Enter(const std::string& room, uint32_t seed = 1) {
    std::string error;
    ASSERT_TRUE(play_->Reset(room, seed, &error)) << error;
  }
  // An input script's events (see input_script.h); a malformed one fails the test.
  static std::vector<ScriptedInput> Keys(const std::string& script) {
    std::vector<ScriptedInput> events;
    std::string error;
    EXPECT_TRUE(InputScript_Parse(script, &events, &error)) << error;
    return events;
  }

 private:
  Play* play_ = nullptr;
};

}  // namespace vnharness
