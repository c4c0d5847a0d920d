// The speedrun options file, the achievements file and the achievement triggers, played on the
// game's generated data file: first starts from the boot object's start values, round trips
// through real files in a fresh save area, damaged and edited files, and the console master's
// pending list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/rvalue.h"
#include "engine/core/stack_trace.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/data/save_layouts.h"
#include "game/kit/kit.h"
#include "game/saves/save_codec.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using saves::SaveFile;
using saves::SaveLayout_Of;
using vnharness::Play;
namespace fs = std::filesystem;

template <kit::Text N>
constexpr kit::Var& G = kit::var<N>;

std::function<void(kit::Body&)> s_Action;  // what the next placed probe runs in its create event

void RunAction(KXObjectBase* self, KXObjectBase* other) {
  ScriptStackFrame frame{};
  kit::Body b(frame, "records_test", self, other);
  if (s_Action) s_Action(b);
}
void NoEvent(KXObjectBase*, KXObjectBase*) {}
RValue* NoScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

// The console's services: signed in or not as the case says (the platform's stub answers -1),
// and every progress report noted.
double s_SignedIn = -1;
std::vector<std::string> s_Progress;
void UserIsSignedIn(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { RValueFromReal(&result, s_SignedIn); }
void AchievementsSetProgress(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  std::string call;
  for (int i = 0; i < argc; ++i) call += (i ? " " : "") + Play::Text(args[i]);
  s_Progress.push_back(call);
  RValueFromReal(&result, -1);
}

void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  vnharness::SharedPlay::Options().recordDraws = true;  // the writer draws its icon
  vnharness::SharedPlay::Options().room = "__unused_room_1";
  Function_Add("xboxone_user_is_signed_in", UserIsSignedIn, 1);
  Function_Add("xboxone_achievements_set_progress", AchievementsSetProgress, 3);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

class Records : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    if (IsSkipped()) return;
    Fresh();
  }
  // A new game in an empty room with a fresh save area and the globals the boot object gives
  // at a first start (the other areas' start-up scripts do nothing here).
  void Fresh() {
    Enter("__unused_room_1");
    CompiledFunction f{};
    f.event = RunAction;
    ASSERT_GT(play().Swap("tsl_Object_obj_dummy_Create_0", f), 0);
    f = {};
    f.event = NoEvent;
    // The failure screens, the console master and the background belong to other areas; the
    // boot's last step would leave for room 1.
    for (const char* e : {"tsl_Object_obj_loadfail_speedrun_Create_0", "tsl_Object_obj_loadfail_speedrun_Step_0",
                          "tsl_Object_obj_loadfail_speedrun_Draw_0", "tsl_Object_obj_xbox_master_Create_0",
                          "tsl_Object_obj_xbox_master_Step_0", "tsl_Object_obj_backgroundFill_Draw_0",
                          "tsl_Object_obj_init_Other_12", "tsl_Object_obj_init_Draw_0"})
      ASSERT_GT(play().Swap(e, f), 0) << e;
    f = {};
    f.script = NoScript;
    for (const char* s : {"tsl_Script_init_lines", "tsl_Script_init_misc_text", "tsl_Script_init_option_translations",
                          "tsl_Script_init_levelselect_data", "tsl_Script_init_default_controls"})
      ASSERT_GT(play().Swap(s, f), 0) << s;
    ASSERT_NE(play().Place("obj_init", 0, 0), nullptr) << play().lastError;
    ASSERT_EQ(Play::GlobalReal("first_time"), 1) << "a first start: no main save";
    play().release.lines.clear();
    s_SignedIn = -1;
    s_Progress.clear();
  }
  // Runs fn as the create event of a new probe instance (its self).
  void Do(const std::function<void(kit::Body&)>& fn) {
    s_Action = fn;
    EXPECT_NE(play().Place("obj_dummy", 0, 0), nullptr) << play().lastError;
    s_Action = nullptr;
  }
  Value Script(const kit::Script& s) {
    Value out;
    Do([&](kit::Body& b) { out = b.call(s); });
    return out;
  }
  int32_t Logged(const std::string& line) { return play().release.Count((line + "\n").c_str()); }
  // The debug lines since the last clear, without their line ends.
  std::vector<std::string> Said() {
    std::vector<std::string> out = play().release.Lines();
    for (std::string& l : out) {
      if (!l.empty() && l.back() == '\n') l.pop_back();
    }
    return out;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(fs::path(play().SaveDirectory()) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(play().SaveDirectory()) / name, std::ios::binary) << text;
  }
  size_t FailureScreens() { return Play::InstancesOf("obj_loadfail_speedrun").size(); }
  // The file a save script writes, 16 steps after it ran.
  std::vector<std::string> Saved(const kit::Script& save, const char* name) {
    Script(save);
    play().Step(16);
    return Lines(Read(name));
  }
  // The check line a file of these value lines would need.
  std::string CheckLineOf(SaveFile file, const std::vector<std::string>& values) {
    const saves::SaveLayout& layout = SaveLayout_Of(file);
    Write("probe.hero", Join(values));
    std::string check;
    Do([&](kit::Body& b) {
      b.self.set(G<"load_file">, b.call(kit::script<"file_text_load">, "probe.hero"));
      b.self.set(G<"hash_seed">, saves::kHash.start);
      saves::ReadLines(b, layout, 1, static_cast<int32_t>(layout.lines.size()) - 1);
      b.call(kit::builtin<"file_text_close">, b.self.get(G<"load_file">));
      check = saves::ChecksumOf(b).text();
    });
    return check;
  }
};

// ---- The speedrun options file ----

// Lines of the speedrun options file, from 1: settings, 18 record lines per level, the flag
// of an unfinished run, ten reserved lines, the check.
constexpr int32_t kRecordLine = 15;
int32_t RecordLine(int32_t level, int32_t mode, int32_t column) { return kRecordLine + 18 * level + 3 * mode + column; }
constexpr int32_t kMidSpeedrunLine = 249;

TEST_F(Records, AFirstStartWritesTheSpeedrunDefaultsAndReadsThemBack) {
  Script(kit::script<"load_speedrun_options">);
  EXPECT_EQ(Logged("No speedrun options file found! Saving new one"), 1);
  play().Step(15);
  EXPECT_EQ(Read("VashenSpeedrunOpt.hero"), "<missing>");
  play().Step(1);
  const std::vector<std::string> lines = Lines(Read("VashenSpeedrunOpt.hero"));
  ASSERT_EQ(lines.size(), 260u);
  const std::vector<std::string> settings = {"1", "1", "1", "1", "0", "0", "1", "0", "0", "1", "1", "0", "0", "0"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 14), settings);
  for (int32_t n = kRecordLine; n < kMidSpeedrunLine; ++n) EXPECT_EQ(lines[n - 1], "-1") << "line " << n;
  for (int32_t n = kMidSpeedrunLine; n < 260; ++n) EXPECT_EQ(lines[n - 1], "0") << "line " << n;
  EXPECT_FALSE(lines[259].empty());
  EXPECT_EQ(FailureScreens(), 0u);

  play().release.lines.clear();
  Script(kit::script<"load_speedrun_options">);
  EXPECT_EQ(Logged("Opened player speedrun options"), 1) << "an empty player name opens the common file first";
  EXPECT_EQ(Logged("Checksum success"), 1);
  EXPECT_EQ(FailureScreens(), 0u);
  EXPECT_EQ(Play::GlobalReal("speedrun_dragon_dash_max"), 1);
}

TEST_F(Records, RecordsAndSettingsReadBackAsWritten) {
  Do([](kit::Body& b) {
    b.global.set(G<"speedrun_weapon">, 4);
    b.global.set(G<"speedrun_start_level">, 11);
    b.global.set(G<"speedrun_secret_boss">, true);
    b.global.set(G<"speedrun_best_level_time_action_only_hardmode">, 5, 83.456);
    b.global.set(G<"speedrun_best_level_deaths_action_only_hardmode">, 5, 3);
    b.global.set(G<"speedrun_best_level_ranking_action_only_hardmode">, 5, 4);
    b.global.set(G<"speedrun_best_level_time">, 0, 61);
    b.global.set(G<"speedrun_best_level_time_no_cutscenes">, 12, 1234.5);
    b.global.set(G<"mid_speedrun">, true);
  });
  const std::vector<std::string> lines = Saved(kit::script<"save_speedrun_options">, "VashenSpeedrunOpt.hero");
  ASSERT_EQ(lines.size(), 260u);
  EXPECT_EQ(lines[4], "4");
  EXPECT_EQ(lines[5], "11");
  EXPECT_EQ(lines[13], "1");
  EXPECT_EQ(lines[RecordLine(5, 5, 0) - 1], "83.46");
  EXPECT_EQ(lines[RecordLine(5, 5, 1) - 1], "3");
  EXPECT_EQ(lines[RecordLine(5, 5, 2) - 1], "4");
  EXPECT_EQ(lines[RecordLine(0, 0, 0) - 1], "61");
  EXPECT_EQ(lines[RecordLine(12, 1, 0) - 1], "1234.50");
  EXPECT_EQ(lines[RecordLine(4, 5, 0) - 1], "-1");
  EXPECT_EQ(lines[kMidSpeedrunLine - 1], "1");

  Fresh();  // the boot's values again, in a new save area
  Write("VashenSpeedrunOpt.hero", Join(lines));
  Script(kit::script<"load_speedrun_options">);
  EXPECT_EQ(Logged("Checksum success"), 1);
  EXPECT_EQ(FailureScreens(), 0u);
  EXPECT_EQ(Play::GlobalReal("speedrun_weapon"), 4);
  EXPECT_EQ(Play::GlobalReal("speedrun_start_level"), 11);
  EXPECT_EQ(Play::GlobalReal("mid_speedrun"), 1);
  Do([](kit::Body& b) {
    EXPECT_DOUBLE_EQ(b.global.get(G<"speedrun_best_level_time_action_only_hardmode">, 5).real(), 83.46);
    EXPECT_EQ(b.global.get(G<"speedrun_best_level_deaths_action_only_hardmode">, 5).real(), 3);
    EXPECT_EQ(b.global.get(G<"speedrun_best_level_ranking_action_only_hardmode">, 5).real(), 4);
    EXPECT_DOUBLE_EQ(b.global.get(G<"speedrun_best_level_time_no_cutscenes">, 12).real(), 1234.5);
    EXPECT_EQ(b.global.get(G<"speedrun_best_level_time_action_only_hardmode">, 4).real(), -1);
  });
}

// Damaged and edited files over a good one: the values read stay whatever the check says; a
// refused file brings up the failure screen, unless an older format is being let in, which
// rewrites the file instead.
TEST_F(Records, ARefusedSpeedrunOptionsFileKeepsWhatItReadAndShowsTheFailureScreen) {
  Play::SetGlobalReal("speedrun_weapon", 3);
  const std::vector<std::string> good = Saved(kit::script<"save_speedrun_options">, "VashenSpeedrunOpt.hero");
  ASSERT_EQ(good.size(), 260u);

  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> edit;
    bool override;
    bool accepted;
  };
  auto reserved = [](std::vector<std::string>& f) { f[253] = "7"; };
  const Case cases[] = {
      {"unchanged", [](std::vector<std::string>&) {}, false, true},
      {"last line removed", [](std::vector<std::string>& f) { f.pop_back(); }, false, false},
      {"last line removed, older format", [](std::vector<std::string>& f) { f.pop_back(); }, true, true},
      {"a reserved line edited", reserved, false, false},
      {"a reserved line edited, with its own check",
       [&](std::vector<std::string>& f) {
         reserved(f);
         f[259] = CheckLineOf(SaveFile::kSpeedrunOptions, f);
       },
       false, true},
      {"a record edited", [](std::vector<std::string>& f) { f[20] = "12.5"; }, false, false},
      {"every line text", [](std::vector<std::string>& f) { f.assign(260, "#?!"); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> file = good;
    c.edit(file);
    Fresh();
    Write("VashenSpeedrunOpt.hero", Join(file));
    Play::SetGlobal("override_checksum", *Value(c.override).raw());
    ASSERT_EQ(Play::GlobalReal("speedrun_weapon"), 0);
    Script(kit::script<"load_speedrun_options">);
    EXPECT_TRUE(play().Running()) << play().lastError;
    EXPECT_EQ(Logged(c.override || c.accepted ? "Checksum success" : "Checksum failure"),
              c.override && file.size() < 260 ? 0 : 1);
    EXPECT_EQ(FailureScreens(), c.accepted ? 0u : 1u);
    if (std::string(c.what) != "every line text") {
      EXPECT_EQ(Play::GlobalReal("speedrun_weapon"), 3) << "what the file held stays";
    }
    EXPECT_EQ(Logged("Old format save file detected, saving new save file"), c.override ? 1 : 0);
    play().Step(16);
    const std::vector<std::string> now = Lines(Read("VashenSpeedrunOpt.hero"));
    if (c.override) {
      ASSERT_EQ(now.size(), 260u) << "rewritten whole";
      EXPECT_EQ(now, good) << "the same values, the same check";
    } else {
      EXPECT_EQ(now, file) << "left as it was";
    }
  }
}

// ---- The achievements file ----

TEST_F(Records, WithoutAnAchievementsFileANewOneIsWritten) {
  Script(kit::script<"load_achievements">);
  EXPECT_EQ(Logged("No achievements file found! Saving new one"), 1);
  EXPECT_EQ(Logged("Checksum failure"), 0);
  play().Step(15);
  EXPECT_EQ(Read("VashenAch.hero"), "<missing>");
  play().Step(1);
  const std::vector<std::string> lines = Lines(Read("VashenAch.hero"));
  ASSERT_EQ(lines.size(), 23u);
  for (int32_t n = 0; n < 22; ++n) EXPECT_EQ(lines[n], "0") << "line " << n + 1;
  EXPECT_FALSE(lines[22].empty());

  play().release.lines.clear();
  Script(kit::script<"load_achievements">);
  EXPECT_EQ(Logged("Checksum success"), 1);
  EXPECT_EQ(Logged("Resetting all achievements"), 0);
}

TEST_F(Records, AwardsReadBackAndADamagedFileTakesThemAway) {
  Do([](kit::Body& b) {
    b.global.set(G<"award_hardmode">, true);
    b.global.set(G<"award_speedrun_ranking">, 3);
  });
  const std::vector<std::string> good = Saved(kit::script<"save_achievements">, "VashenAch.hero");
  ASSERT_EQ(good.size(), 23u);
  EXPECT_EQ(good[0], "1");
  EXPECT_EQ(good[1], "3");

  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> edit;
    bool override;
    bool kept;  // the awards read stay
  };
  const Case cases[] = {
      {"unchanged", [](std::vector<std::string>&) {}, false, true},
      {"check line removed", [](std::vector<std::string>& f) { f.pop_back(); }, false, false},
      {"check line removed, older format", [](std::vector<std::string>& f) { f.pop_back(); }, true, true},
      {"award raised", [](std::vector<std::string>& f) { f[1] = "4"; }, false, false},
      {"one line only", [](std::vector<std::string>& f) { f.resize(1); }, false, false},
      {"empty", [](std::vector<std::string>& f) { f.clear(); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> file = good;
    c.edit(file);
    Fresh();
    Write("VashenAch.hero", Join(file));
    Play::SetGlobal("override_checksum", *Value(c.override).raw());
    Script(kit::script<"load_achievements">);
    EXPECT_TRUE(play().Running()) << play().lastError;
    const bool refused = !c.kept;
    EXPECT_EQ(Logged("Resetting all achievements"), refused ? 1 : 0);
    if (c.kept) {
      EXPECT_EQ(Play::GlobalReal("award_hardmode"), 1);
      EXPECT_EQ(Play::GlobalReal("award_speedrun_ranking"), 3);
    } else {
      EXPECT_EQ(Logged("Checksum failure"), 1);
      EXPECT_EQ(Play::GlobalReal("award_hardmode"), 0);
      EXPECT_EQ(Play::GlobalReal("award_speedrun_ranking"), 0);
    }
    play().Step(16);
    const std::vector<std::string> now = Lines(Read("VashenAch.hero"));
    if (c.override) {
      EXPECT_EQ(now, good) << "rewritten with what it held";
    } else if (refused) {
      ASSERT_EQ(now.size(), 23u) << "rewritten";
      EXPECT_EQ(now[0], "0");
      EXPECT_EQ(now[1], "0");
      EXPECT_EQ(now[22], CheckLineOf(SaveFile::kAchievements, now));
    } else {
      EXPECT_EQ(now, file) << "left as it was";
    }
  }
}

// A player's own copy is read before the common one.
TEST_F(Records, APlayersOwnFilesComeFirst) {
  auto saveBoth = [&](double value) {
    Play::SetGlobalReal("award_speedrun_ranking", value);
    Play::SetGlobalReal("speedrun_weapon", value);
    return std::make_pair(Saved(kit::script<"save_achievements">, "VashenAch.hero"),
                          Saved(kit::script<"save_speedrun_options">, "VashenSpeedrunOpt.hero"));
  };
  const auto [ach, opt] = saveBoth(2);
  Write("VashenAchP1.hero", Join(ach));
  Write("VashenSpeedrunOptP1.hero", Join(opt));
  saveBoth(5);
  Play::SetGlobalReal("award_speedrun_ranking", 0);
  Play::SetGlobalReal("speedrun_weapon", 0);
  Do([](kit::Body& b) { b.global.set(G<"player_file_name">, "P1"); });
  play().release.lines.clear();
  Script(kit::script<"load_achievements">);
  Script(kit::script<"load_speedrun_options">);
  EXPECT_EQ(Logged("Opened player achievements"), 1);
  EXPECT_EQ(Logged("Opened player speedrun options"), 1);
  EXPECT_EQ(Play::GlobalReal("award_speedrun_ranking"), 2);
  EXPECT_EQ(Play::GlobalReal("speedrun_weapon"), 2);

  fs::remove(fs::path(play().SaveDirectory()) / "VashenAchP1.hero");
  fs::remove(fs::path(play().SaveDirectory()) / "VashenSpeedrunOptP1.hero");
  Script(kit::script<"load_achievements">);
  Script(kit::script<"load_speedrun_options">);
  EXPECT_EQ(Logged("Opened default achievements"), 1);
  EXPECT_EQ(Logged("Opened default speedrun options"), 1);
  EXPECT_EQ(Play::GlobalReal("award_speedrun_ranking"), 5);
  EXPECT_EQ(Play::GlobalReal("speedrun_weapon"), 5);
}

// ---- Triggers ----

TEST_F(Records, ATriggerWritesOneDebugLineEachTime) {
  struct Case {
    const kit::Script* script;
    std::vector<Value> args;
    const char* line;
  };
  const Case cases[] = {
      {&kit::script<"trigger_steam_achievement">, {Value("ACH_CAT")}, "triggering achivement ACH_CAT"},
      {&kit::script<"trigger_steam_achievement_real">, {Value("ACH_GOLD")}, "triggering achivement ACH_GOLD"},
      {&kit::script<"trigger_steam_achievement">, {}, "triggering achivement undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (int32_t times = 1; times <= 2; ++times) {
      play().release.lines.clear();
      Value result = Value(7);
      Do([&](kit::Body& b) {
        result = c.args.empty() ? b.call(*c.script) : b.call(*c.script, c.args[0]);
      });
      EXPECT_EQ(Said(), std::vector<std::string>{c.line});
      EXPECT_TRUE(result.is_undefined());
    }
  }
}

TEST_F(Records, PendingAchievementsAreSentOnlyForASignedInAccount) {
  CInstance* master = play().Place("obj_xbox_master", 0, 0);
  ASSERT_NE(master, nullptr) << play().lastError;
  Do([](kit::Body& b) {
    Value pending = kit::new_array();
    for (int32_t i = 0; i < 23; ++i) pending.set(i, i == 0 || i == 22);
    b.at(OBJ_xbox_master).set(G<"achievement_pending">, pending);
    b.at(OBJ_xbox_master).set(G<"achievements_pending">, true);
    b.at(OBJ_xbox_master).set(G<"achievement_pending_buffer">, 0);
    b.global.set(G<"xbox_achievement_count">, 23);
  });
  struct Case {
    const char* what;
    double account;
    double signedIn;
    bool sent;
  };
  const Case cases[] = {
      {"no account", -1, 1, false},
      {"an account not signed in (the platform's answer)", 4, -1, false},
      {"a signed-in account", 4, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play::SetGlobalReal("player_xbone_account", c.account);
    s_SignedIn = c.signedIn;
    s_Progress.clear();
    play().release.lines.clear();
    Script(kit::script<"xbox_process_pending_achievements">);
    if (c.sent) {
      EXPECT_EQ(s_Progress, (std::vector<std::string>{"4 1 100", "4 23 100"}));
      EXPECT_EQ(Said(), (std::vector<std::string>{"processing pending achievement: 1",
                                                                  "processing pending achievement: 23"}));
      EXPECT_EQ(Play::VarReal(master, "achievements_pending"), 0);
      EXPECT_EQ(Play::VarReal(master, "achievement_pending_buffer"), 3600);
    } else {
      EXPECT_TRUE(s_Progress.empty());
      EXPECT_TRUE(Said().empty());
      EXPECT_EQ(Play::VarReal(master, "achievements_pending"), 1);
      EXPECT_EQ(Play::VarReal(master, "achievement_pending_buffer"), 0);
    }
    Do([](kit::Body& b) {
      const Value pending = b.at(OBJ_xbox_master).get(G<"achievement_pending">);
      EXPECT_TRUE(kit::truth(pending[0]));
      EXPECT_TRUE(kit::truth(pending[22]));
      EXPECT_FALSE(kit::truth(pending[1]));
    });
  }
}

// The room-start check through the real trigger: the debug lines are what a player's log shows.
TEST_F(Records, EnteringARoomWithEverySecretTriggersTheSecretAchievements) {
  ASSERT_NE(play().Place("obj_miscmaster", 0, 0), nullptr) << play().lastError;
  struct Case {
    const char* what;
    std::vector<bool> secrets;
    int32_t lines;
  };
  const Case cases[] = {
      {"all but the third", {true, true, false, true, true, true}, 6},
      {"the fifth missing", {true, true, true, true, false, true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Do([&](kit::Body& b) {
      Value secret = kit::new_array();
      for (size_t i = 0; i < c.secrets.size(); ++i) secret.set(static_cast<int32_t>(i), Value(c.secrets[i]));
      b.global.set(G<"secret">, secret);
      b.global.set(G<"level_unlocked">, 1);
      b.call(kit::builtin<"room_goto">, RM_club_1);
    });
    play().release.lines.clear();
    play().Step(1);
    ASSERT_EQ(Play::RoomName(), "room_club_1") << play().lastError;
    std::vector<std::string> triggered;
    for (const std::string& l : Said()) {
      if (l.starts_with("triggering achivement ")) triggered.push_back(l);
    }
    ASSERT_EQ(static_cast<int32_t>(triggered.size()), c.lines);
    if (c.lines == 6) {
      EXPECT_EQ(triggered, (std::vector<std::string>{
                               "triggering achivement ACH_SECRET_0", "triggering achivement ACH_SECRET_1",
                               "triggering achivement ACH_SECRET_3", "triggering achivement ACH_SECRET_4",
                               "triggering achivement ACH_SECRET_5", "triggering achivement ACH_ALL_SECRETS"}));
    }
    Do([](kit::Body& b) { b.call(kit::builtin<"room_goto">, 2); });
    play().Step(1);
  }
}

}  // namespace
