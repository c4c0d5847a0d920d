// The rollback back-ends through a fake listener, the saved-state ring, the state checksum,
// input records, the assertion report (in a child process) and the log switches.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/net/rollback_session.h"
#include "engine/platform/message_box.h"

namespace {

// A game of one number: each frame adds the bytes it read. A re-run may be made to differ or
// to stop before finishing its frame.
class FakeGame : public SessionListener {
 public:
  bool SaveState(uint8_t** state, int32_t* size, uint8_t** extra, int32_t* extraSize) override {
    *state = new uint8_t[8];
    std::memcpy(*state, &value, 8);
    *size = 8;
    *extra = new uint8_t[4]{1, 2, 3, 4};
    *extraSize = 4;
    calls.push_back("save");
    return true;
  }
  bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LoadState(const uint8_t* state, int32_t size, const uint8_t*, int32_t) override {
    if (size == 8) std::memcpy(&value, state, 8);
    calls.push_back("load");
    ++loads;
    return true;
  }
  bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LogState(const char* name, const uint8_t*, int32_t) override {
    calls.push_back(std::string("log ") + name);
    return true;
  }
  bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override {
    calls.push_back("compare");
    return true;
  }
  uint8_t* AllocBuffer(int32_t size) override { return new uint8_t[static_cast<size_t>(size)]; }
  void FreeBuffer(uint8_t* buffer) override {
    calls.push_back("free");
    delete[] buffer;
  }
  bool RunFrame() override {
    ++reruns;
    if (stopRerunEarly) return true;
    Frame(true);
    return true;
  }
  bool HandleEvent(const SessionEvent& e) override {
    events.push_back(e);
    return true;
  }
  bool PlayersReady() override { return true; }

  // One frame as the session runs it: read, update, finish.
  void Frame(bool rerun = false) {
    uint8_t in[4 * GAMEINPUT_MAX_BYTES] = {};
    int32_t flags = -1;
    backend->ReadInputs(in, static_cast<int32_t>(sizeof in), &flags);
    reads.push_back({rerun, std::vector<uint8_t>(in, in + players * inputSize)});
    for (int32_t i = 0; i < players * inputSize; ++i) value += in[i];
    if (rerun && differOnRerun) value += 1000;
    frames.push_back({rerun, backend->GetCurrentFrame()});
    if (syncOnNextFrame) {
      backend->SyncOnFrame(0);
      syncOnNextFrame = false;
    }
    backend->FinishFrame();
  }

  struct Read {
    bool rerun;
    std::vector<uint8_t> bytes;
  };
  Backend* backend = nullptr;
  int64_t value = 0;
  int32_t players = 1, inputSize = 2;
  int32_t loads = 0, reruns = 0;
  bool differOnRerun = false, stopRerunEarly = false, syncOnNextFrame = false;
  std::vector<std::string> calls;
  std::vector<SessionEvent> events;
  std::vector<Read> reads;
  std::vector<std::pair<bool, int32_t>> frames;  // (re-run, GetCurrentFrame during the update)
};

int AnswerOnStderr(const char* text) {
  std::fprintf(stderr, "box: %s\n", text);
  return MESSAGE_BOX_OK;
}

TEST(RollbackChecksum, FollowsTheFletcherSteps) {
  EXPECT_EQ(StateChecksum(nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(StateChecksum(reinterpret_cast<const uint8_t*>("abc"), 3), 0xC52562C4u);
  // One byte: a = 0xFFFF + 0x41, b = 0xFFFF + a, then the final combination.
  const uint8_t one = 0x41;
  EXPECT_EQ(StateChecksum(&one, 1), 0x00410041u);
  // Words are signed: a byte pair reading as a negative word differs from its unsigned sum.
  const uint8_t negative[2] = {0x00, 0x80};
  const uint8_t positive[2] = {0x00, 0x7F};
  EXPECT_NE(StateChecksum(negative, 2), StateChecksum(positive, 2));
  std::vector<uint8_t> big(5000, 0xAB);
  EXPECT_EQ(StateChecksum(big.data(), 5000), StateChecksum(big.data(), 5000));
}

TEST(RollbackSync, TheRingKeepsTwentyTwoFramesAndFreesBeforeSaving) {
  FakeGame game;
  Sync sync;
  sync.Configure(&game, 0, 0);
  sync.StoreCurrentState();
  for (int k = 1; k <= 21; ++k) sync.StepFrame();
  EXPECT_EQ(game.calls.size(), 22u);  // 22 saves, nothing freed yet
  game.calls.clear();
  sync.StepFrame();  // frame 22 takes frame 0's slot: its two buffers go first
  EXPECT_EQ(game.calls, (std::vector<std::string>{"free", "free", "save"}));
  game.value = 99;
  sync.RestoreState(1);
  EXPECT_EQ(sync.current_frame, 1);
  EXPECT_EQ(sync.newest_saved_frame, 1);
  EXPECT_EQ(game.loads, 1);
  EXPECT_EQ(sync.NewestSavedState()->checksum, StateChecksum(sync.ring[1].state, 8));
}

TEST(RollbackSyncDeathTest, BrokenInvariantsEndTheProcessWithAReport) {
  struct Row {
    const char* what;
    std::function<void()> body;
    const char* expression;
  };
  const std::vector<Row> rows = {
      {"frame 0 before any save",
       [] {
         FakeGame game;
         Sync sync;
         sync.Configure(&game, 0, 0);
         sync.RestoreState(0);
       },
       "state->state && state->state_size"},
      {"older than the ring",
       [] {
         FakeGame game;
         Sync sync;
         sync.Configure(&game, 0, 0);
         sync.StoreCurrentState();
         for (int k = 1; k <= 22; ++k) sync.StepFrame();
         sync.RestoreState(0);
       },
       "state->frame == frame"},
      {"never saved",
       [] {
         FakeGame game;
         Sync sync;
         sync.Configure(&game, 0, 0);
         sync.RestoreState(5);
       },
       "state->frame == frame"},
      {"input of 31 bytes", [] { GameInput().Init(nullptr, 31); },
       "new_size <= GAMEINPUT_MAX_BYTES \\* GAMEINPUT_MAX_PLAYERS"},
      {"input of 0 bytes", [] { GameInput().Init(nullptr, 0); }, "new_size"},
  };
  for (const Row& row : rows) {
    const std::string pattern = std::string("box: Assertion: ") + row.expression +
                                " @ engine/net/rollback_session.cpp:[0-9]+ \\(pid:[0-9]+\\)";
    EXPECT_EXIT(
        {
          g_MessageBoxProvider = AnswerOnStderr;
          row.body();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), pattern)
        << row.what;
  }
  GameInput ok;
  const uint8_t bytes[30] = {7};
  ok.Init(bytes, 30);
  EXPECT_EQ(ok.size, 30);
  EXPECT_EQ(ok.frame, -1);
  EXPECT_EQ(ok.bytes[0], 7);
}

TEST(RollbackLog, EnvironmentFlags) {
  struct Row {
    std::string value;
    bool on;
  };
  const std::vector<Row> rows = {{"TRUE", true}, {"tRuE", true}, {"1", true},  {"42", true},
                                 {"  -3", true}, {"0", false},   {"on", false}, {"yes", false},
                                 {"", false},    {std::string(5, ' ') + "7", true},
                                 // judged on its first 1,023 characters
                                 {std::string(1030, ' ') + "7", false},
                                 {"1" + std::string(1100, 'x'), true}};
  for (const Row& row : rows) {
    setenv("vn_rollback_flag_test", row.value.c_str(), 1);
    EXPECT_EQ(EnvFlagIsSet("vn_rollback_flag_test"), row.on) << "'" << row.value.substr(0, 20) << "'";
  }
  unsetenv("vn_rollback_flag_test");
  EXPECT_FALSE(EnvFlagIsSet("vn_rollback_flag_test"));
}

// Each case runs in a fresh process (this program again, running only RollbackLogChild.Run):
// the switches are read once per process.
int LogCase(const char* log, const char* toFile, const char* which) {
  char dir[] = "/tmp/vn_rollback_logXXXXXX";
  if (!mkdtemp(dir)) return -1;
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir) != 0) _exit(90);
    if (log) setenv("ggpo_log", log, 1); else unsetenv("ggpo_log");
    if (toFile) setenv("ggpo_log_file", toFile, 1); else unsetenv("ggpo_log_file");
    setenv("VN_ROLLBACK_LOG_CASE", which, 1);
    execl("/proc/self/exe", "rollback_log_child", "--gtest_filter=RollbackLogChild.Run", static_cast<char*>(nullptr));
    _exit(91);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string path = std::string(dir) + "/log-" + std::to_string(child) + ".log";
  std::ifstream in(path);
  int lines = 0;
  bool stamped = true;
  if (in) {
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      if (first) stamped = line.rfind("0.000 : ", 0) == 0;
      first = false;
      ++lines;
    }
    std::remove(path.c_str());
  }
  rmdir(dir);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -2;
  return stamped ? lines : -3;
}

TEST(RollbackLogChild, Run) {
  const char* which = std::getenv("VN_ROLLBACK_LOG_CASE");
  if (!which) GTEST_SKIP() << "runs only as a child of the log tests";
  const std::string c = which;
  if (c == "hello") {
    RollbackLog("hello\n");
  } else if (c == "change") {
    RollbackLog("hello\n");
    setenv("ggpo_log", std::strcmp(std::getenv("ggpo_log"), "0") == 0 ? "1" : "0", 1);
    setenv("ggpo_log_file", "0", 1);
    RollbackLog("again\n");
  } else if (c == "two") {
    const pid_t other = fork();
    if (other == 0) {
      RollbackLog("hello from the other\n");
      _exit(0);
    }
    RollbackLog("hello\n");
    int status = 0;
    waitpid(other, &status, 0);
    const std::string theirs = "log-" + std::to_string(other) + ".log";
    std::ifstream b(theirs);
    std::string line;
    ASSERT_TRUE(b && std::getline(b, line)) << theirs;
    EXPECT_NE(line.find("hello from the other"), std::string::npos);
    std::remove(theirs.c_str());
  }
}

TEST(RollbackLog, SwitchesAreReadOnceAndTheFileIsNamedAfterTheProcess) {
  EXPECT_EQ(LogCase(nullptr, "1", "hello"), 0);  // only the file switch: nothing, no file
  for (const char* on : {"TRUE", "1", "42"}) EXPECT_EQ(LogCase(on, "1", "hello"), 1) << on;
  for (const char* off : {"0", "on"}) EXPECT_EQ(LogCase(off, "1", "hello"), 0) << off;
  // Later changes of the variables do nothing.
  EXPECT_EQ(LogCase("1", "1", "change"), 2);
  EXPECT_EQ(LogCase("0", "1", "change"), 0);
  // Two processes at once: each its own file.
  EXPECT_EQ(LogCase("1", "1", "two"), 1);
}

// ---------------------------------------------------------------------------------------

std::string Text(const SessionEvent& e) { return reinterpret_cast<const char*>(e.data); }

TEST(RollbackBackends, SinglePlayerAnswers) {
  FakeGame game;
  SinglePlayerBackend b(&game, false, false);
  game.backend = &b;
  int32_t handle = -1;
  EXPECT_EQ(b.RegisterPlayer({0, 2}, &handle), BACKEND_BAD_PLAYER);
  EXPECT_EQ(b.RegisterPlayer({0, 1}, &handle), BACKEND_OK);
  EXPECT_EQ(handle, 0);
  const uint8_t pushed[2] = {1, 2};
  EXPECT_EQ(b.PushLocalInput(0, pushed, 2), BACKEND_NOT_RUNNING);
  b.Poll();
  ASSERT_EQ(game.events.size(), 1u);
  EXPECT_EQ(game.events[0].code, SESSION_EVENT_RUNNING);
  b.Poll();
  EXPECT_EQ(game.events.size(), 1u);
  EXPECT_EQ(b.PushLocalInput(0, pushed, 2), BACKEND_OK);
  game.Frame();
  game.Frame();
  EXPECT_EQ(game.frames[0].second, -1);
  EXPECT_EQ(game.frames[1].second, 0);
  EXPECT_EQ(game.reads[0].bytes, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(game.reads[1].bytes, (std::vector<uint8_t>{0, 0}));  // cleared after each frame
  EXPECT_EQ(b.SetPlayerPreferences(pushed, 2, 1), BACKEND_UNSUPPORTED);
  EXPECT_EQ(b.SetInputDelay(2), BACKEND_UNSUPPORTED);
  EXPECT_EQ(b.SyncOnFrame(0), BACKEND_OK);
}

TEST(RollbackBackends, PreferencesChatAndTheStart) {
  for (bool syncTest : {false, true}) {
    FakeGame game;
    std::unique_ptr<Backend> b;
    if (syncTest) b = std::make_unique<SyncTestBackend>(&game, "game", 2, 2, false, true);
    else b = std::make_unique<SinglePlayerBackend>(&game, false, true);
    EXPECT_EQ(b->StartGame(), BACKEND_PREFERENCES_REFUSED);
    b->Poll();
    EXPECT_TRUE(game.events.empty());  // still waiting
    std::vector<uint8_t> prefs(801, 5);
    EXPECT_EQ(b->SetLocalPreferences(prefs.data(), 801), BACKEND_PREFERENCES_TOO_LARGE);
    EXPECT_TRUE(game.events.empty());
    EXPECT_EQ(b->SetLocalPreferences(prefs.data(), 800), BACKEND_OK);
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].code, SESSION_EVENT_PREFERENCES);
    EXPECT_EQ(game.events[0].value, 800);
    EXPECT_EQ(game.events[0].data[799], 5);
    if (syncTest) {
      EXPECT_EQ(b->SetPlayerPreferences(prefs.data(), 3, 2), BACKEND_OK);
      EXPECT_EQ(game.events.back().player, 2);
    }
    EXPECT_EQ(b->StartGame(), BACKEND_OK);
    b->Poll();
    EXPECT_EQ(game.events.back().code, SESSION_EVENT_RUNNING);
    EXPECT_EQ(b->SetLocalPreferences(prefs.data(), 3), BACKEND_PREFERENCES_REFUSED);  // after the start
    const std::string chat(200, 'c');
    EXPECT_EQ(b->SendChatMessage(chat.c_str(), 3), BACKEND_OK);
    EXPECT_EQ(game.events.back().code, SESSION_EVENT_CHAT);
    EXPECT_EQ(game.events.back().value, 3);
    EXPECT_EQ(Text(game.events.back()), std::string(127, 'c'));
  }
}

class SyncTest : public ::testing::Test {
 protected:
  void Start(int32_t players) {
    game.players = players;
    backend = std::make_unique<SyncTestBackend>(&game, "game", players, game.inputSize, false, false);
    game.backend = backend.get();
    backend->Poll();
  }
  FakeGame game;
  std::unique_ptr<SyncTestBackend> backend;
};

TEST_F(SyncTest, TheFirstFrameIsNotCheckedAndTheSecondIsRolledBack) {
  Start(1);
  game.Frame();
  EXPECT_EQ(game.loads, 0);
  game.Frame();
  EXPECT_EQ(game.loads, 1);
  EXPECT_EQ(game.reruns, 1);
  EXPECT_EQ(backend->last_verified, 2);
  game.Frame();
  EXPECT_EQ(game.reruns, 2);
  // Frame 0 runs as 0; frame 1 as 0; frame 2's re-run as 2 and its normal run as 1.
  EXPECT_EQ(game.frames, (std::vector<std::pair<bool, int32_t>>{{false, 0}, {false, 0}, {true, 1}, {false, 1}, {true, 2}}));
}

TEST_F(SyncTest, SyncOnFrameExemptsThatFrameAndTheNext) {
  Start(1);
  game.Frame();
  game.Frame();
  const int32_t before = game.reruns;
  game.syncOnNextFrame = true;
  game.Frame();  // exempt
  game.Frame();  // exempt
  EXPECT_EQ(game.reruns, before);
  game.Frame();
  EXPECT_EQ(game.reruns, before + 1);
}

TEST_F(SyncTest, RandomInputForPlayersTwoAndUpSeenAgainInTheRerun) {
  Start(3);
  const uint8_t pushed[2] = {9, 8};
  for (int f = 0; f < 4; ++f) {
    backend->PushLocalInput(0, pushed, 2);
    game.Frame();
  }
  int reruns = 0;
  for (size_t i = 0; i < game.reads.size(); ++i) {
    const auto& r = game.reads[i];
    EXPECT_EQ(r.bytes[0], 9);
    EXPECT_EQ(r.bytes[1], 8);
    if (r.rerun) {
      ++reruns;
      EXPECT_EQ(r.bytes, game.reads[i - 1].bytes);  // the frame's own inputs again
    }
  }
  EXPECT_EQ(reruns, 3);
  bool anyRandom = false;
  for (const auto& r : game.reads)
    for (size_t k = 2; k < r.bytes.size(); ++k) anyRandom = anyRandom || r.bytes[k] != 0;
  EXPECT_TRUE(anyRandom);
  EXPECT_NE(game.reads[0].bytes, game.reads[1].bytes);

  // Random input off: only what was pushed.
  FakeGame quiet;
  quiet.players = 3;
  SyncTestBackend off(&quiet, "game", 3, 2, false, false);
  quiet.backend = &off;
  off.SetRandomInput(false);
  off.Poll();
  off.PushLocalInput(0, pushed, 2);
  quiet.Frame();
  EXPECT_EQ(quiet.reads[0].bytes, (std::vector<uint8_t>{9, 8, 0, 0, 0, 0}));
  int32_t handle = -1;
  EXPECT_EQ(off.RegisterPlayer({1, 3}, &handle), BACKEND_OK);
  EXPECT_EQ(handle, 2);
  EXPECT_EQ(off.RegisterPlayer({1, 4}, &handle), BACKEND_BAD_PLAYER);
  EXPECT_EQ(off.PushLocalInput(7, pushed, 2), BACKEND_BAD_PLAYER);
}

TEST_F(SyncTest, AStateThatDiffersInTheRerunIsReported) {
  Start(1);
  game.differOnRerun = true;
  game.Frame();
  testing::internal::CaptureStderr();
  game.Frame();
  const std::string err = testing::internal::GetCapturedStderr();
  std::vector<std::string> reported;
  for (const std::string& c : game.calls)
    if (c.rfind("log ", 0) == 0 || c == "compare") reported.push_back(c);
  EXPECT_EQ(reported, (std::vector<std::string>{"log state-original.log", "log state-rollback.log", "compare"}));
  EXPECT_NE(err.find("Checksum for frame 2 does not match saved ("), std::string::npos) << err;
  EXPECT_EQ(backend->last_verified, 2);
  EXPECT_FALSE(backend->rolling_back);
}

TEST_F(SyncTest, AReRunThatStopsEarlyStillMovesOn) {
  Start(1);
  game.Frame();
  game.stopRerunEarly = true;
  testing::internal::CaptureStderr();
  game.Frame();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Frame number 1 does not match saved frame number 2"), std::string::npos) << err;
  EXPECT_EQ(backend->last_verified, 2);
  EXPECT_FALSE(backend->rolling_back);
}

}  // namespace
