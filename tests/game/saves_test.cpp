// The save files of progress, options, version and the speedrun in progress, played on the
// game's generated data file: round trips through real files in a fresh save area, damaged
// and edited files, and what the player keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/rvalue.h"
#include "engine/core/stack_trace.h"
#include "engine/runner/rooms/frame_step.h"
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
std::vector<std::string> s_Calls;          // the display and audio calls of load_options

void RunAction(KXObjectBase* self, KXObjectBase* other) {
  ScriptStackFrame frame{};
  kit::Body b(frame, "saves_test", self, other);
  if (s_Action) s_Action(b);
}
void NoEvent(KXObjectBase*, KXObjectBase*) {}
RValue* NoScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

template <int N>
void Noted(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  static const char* const names[] = {"audio_master_gain", "window_set_fullscreen", "display_reset"};
  std::string call = names[N];
  for (int i = 0; i < argc; ++i) call += " " + std::to_string(RValueAsReal(&args[i]));
  s_Calls.push_back(call);
}

void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  vnharness::SharedPlay::Options().recordDraws = true;
  vnharness::SharedPlay::Options().room = "__unused_room_1";  // the boot room needs the other areas' scripts
  // A headless run has no window or display to change.
  Function_Add("audio_master_gain", Noted<0>, 1);
  Function_Add("window_set_fullscreen", Noted<1>, 1);
  Function_Add("display_reset", Noted<2>, 2);
  // The window size is the controls area's; its body does nothing on this build.
  const int32_t i = GameTable_Find("tsl_Script_set_windowsize");
  ASSERT_GE(i, 0);
  g_GameFunctionTable[i].function.script = NoScript;
}


// Every global of the four files present (arrays made), at 0; the story table 13 stages of
// three rooms; the current format and no speedrun.
void InitGlobals(kit::Body& b) {
  for (SaveFile f : {SaveFile::kProgress, SaveFile::kSpeedrun, SaveFile::kOptions, SaveFile::kSpeedrunOptions}) {
    for (const saves::SaveLine& l : SaveLayout_Of(f).lines) {
      if (!l.global) continue;
      if (l.element < 0) {
        b.global.set(*l.global, 0);
      } else {
        if (!b.global.get(*l.global).is_array()) b.global.set(*l.global, kit::new_array());
        b.global.set(*l.global, l.element, 0);
      }
    }
  }
  Value table = kit::new_array();
  for (int32_t stage = 0; stage < 13; ++stage) {
    Value row = kit::new_array();
    for (int32_t scene = 0; scene < 3; ++scene) row.set(scene, 7 + scene);
    table.set(stage, row);
  }
  b.global.set(G<"scene">, table);
  b.global.set(G<"stage">, 1);
  b.global.set(G<"level_unlocked">, 1);
  b.global.set(G<"version_number">, 3);
  b.global.set(G<"override_checksum">, false);
  b.global.set(G<"player_file_name">, "");
  b.global.set(G<"speedrun">, false);
  b.global.set(G<"player_xbone_account">, -1);
  b.global.set(G<"screen_width_real">, 1280);  // where the writer draws its icon
  b.global.set(G<"screen_height_real">, 720);
}

Value Get(kit::Body& b, const saves::SaveLine& l) {
  return l.element < 0 ? b.global.get(*l.global) : b.global.get(*l.global, l.element);
}
void Set(kit::Body& b, const saves::SaveLine& l, const Value& v) {
  if (l.element < 0) {
    b.global.set(*l.global, v);
  } else {
    b.global.set(*l.global, l.element, v);
  }
}

// A value for the n-th global of a file that reads back exactly: whole numbers, booleans and
// two-decimal numbers in turn.
Value Sample(int32_t n) {
  switch (n % 3) {
    case 0: return Value(n + 1);
    case 1: return Value(n % 2 == 0);
    default: return Value(n + 0.25);
  }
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

class Saves : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;  // a run that fails to load is a failure here
    PlayTest::SetUp();
    if (IsSkipped()) return;
    Fresh();
  }
  // A new game in an empty room with a fresh save area and every save global present.
  void Fresh() {
    Enter("__unused_room_1");
    CompiledFunction f{};
    f.event = RunAction;
    ASSERT_GT(play().Swap("tsl_Object_obj_dummy_Create_0", f), 0);
    // The load-failure screen belongs to the boot's area: here it only has to appear.
    f.event = NoEvent;
    for (const char* e : {"tsl_Object_obj_loadfail_Create_0", "tsl_Object_obj_loadfail_Step_0",
                          "tsl_Object_obj_loadfail_Draw_0"})
      play().Swap(e, f);
    Do(InitGlobals);
    play().release.lines.clear();
    s_Calls.clear();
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
  std::string Read(const std::string& name) {
    std::ifstream in(fs::path(play().SaveDirectory()) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(play().SaveDirectory()) / name, std::ios::binary) << text;
  }
  size_t Writers() { return Play::InstancesOf("obj_savegame").size(); }
  size_t FailureScreens() { return Play::InstancesOf("obj_loadfail").size(); }
  // Every global of the progress file set to its sample; continue_room as given.
  void SetProgress(double continueRoom) {
    Do([&](kit::Body& b) {
      int32_t n = 0;
      for (const saves::SaveLine& l : SaveLayout_Of(SaveFile::kProgress).lines) {
        if (l.global) Set(b, l, Sample(n++));
      }
      b.global.set(G<"continue_room">, continueRoom);
    });
  }
  // The progress file a save_game writes, 16 steps later.
  std::string SavedProgress() {
    Script(kit::script<"save_game">);
    play().Step(16);
    return Read("VashenSave.hero");
  }
};

// ---- The main save ----

TEST_F(Saves, AProgressSaveReadsBackEveryValueThroughItsCheckLine) {
  SetProgress(176);
  const std::string text = SavedProgress();
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 126u) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(lines[99], "Kill");
  EXPECT_EQ(lines[100], "Evil");
  EXPECT_EQ(lines[101], "Spirits");
  EXPECT_EQ(lines[98], "174");  // the continue room, remapped
  EXPECT_EQ(Play::GlobalReal("continue_room"), 174);
  EXPECT_EQ(lines[2], "2.25") << "a two-decimal value keeps its decimals";
  EXPECT_EQ(Writers(), 1u) << "the writer shows its icon a few steps more";

  Do(InitGlobals);
  Script(kit::script<"load_game">);
  EXPECT_EQ(Logged("Checksum success"), 1);
  EXPECT_EQ(FailureScreens(), 0u);
  Do([&](kit::Body& b) {
    int32_t n = 0;
    for (const saves::SaveLine& l : SaveLayout_Of(SaveFile::kProgress).lines) {
      if (!l.global) continue;
      const Value want = l.global == &G<"continue_room"> ? Value(174) : Sample(n);
      ++n;
      EXPECT_EQ(Get(b, l).real(), want.real()) << "line " << l.line;
    }
  });
}

TEST_F(Saves, RequestsWithinSixteenStepsLeaveOneWriterAndTheLastText) {
  Play::SetGlobalReal("stage", 2);
  Script(kit::script<"save_game">);
  play().Step(5);
  Play::SetGlobalReal("stage", 3);
  Script(kit::script<"save_game">);
  EXPECT_EQ(Writers(), 1u);
  play().Step(10);
  EXPECT_EQ(Read("VashenSave.hero"), "<missing>") << "the first writer never wrote";
  play().Step(6);
  const std::vector<std::string> lines = Lines(Read("VashenSave.hero"));
  ASSERT_EQ(lines.size(), 126u);
  EXPECT_EQ(lines[97], "3");
}

// A save made right before the room changes or the game ends still reaches the disk.
TEST_F(Saves, ASaveQueuedBeforeARoomChangeOrTheEndIsWritten) {
  Do([](kit::Body& b) {
    b.call(kit::script<"save_game">);
    b.call(kit::builtin<"room_goto">, 2);
  });
  play().Step(1);
  EXPECT_EQ(Play::RoomName(), "__unused_room_2") << play().lastError;
  EXPECT_EQ(Lines(Read("VashenSave.hero")).size(), 126u);

  Fresh();
  Play::SetGlobalReal("stage", 4);
  Script(kit::script<"save_game">);
  play().Step(3);
  Do([](kit::Body& b) { b.call(kit::builtin<"game_end">); });
  play().Step(2);
  EXPECT_EQ(play().ended, 0) << play().lastError;
  EXPECT_EQ(Read("VashenSave.hero"), "<missing>") << "still waiting for its 16th step";
  EndGame();  // what the program does once its loop has stopped
  const std::vector<std::string> lines = Lines(Read("VashenSave.hero"));
  ASSERT_EQ(lines.size(), 126u);
  EXPECT_EQ(lines[97], "4");
}

// Damaged, edited and older files, each loaded over a good file's values reset to 0.
TEST_F(Saves, ADamagedFileBringsUpTheFailureScreenAndAnOlderOneIsRewritten) {
  SetProgress(7);
  // A place the story has: stage 5, its scene 1, level 6 unlocked at its first scene.
  Play::SetGlobalReal("stage", 5);
  Play::SetGlobalReal("current_scene", 1);
  Play::SetGlobalReal("level_unlocked", 6);
  Play::SetGlobalReal("level_unlocked_scene", 0);
  Play::SetGlobalReal("speedrun_unlocked", 7);
  const std::vector<std::string> good = Lines(SavedProgress());
  ASSERT_EQ(good.size(), 126u);

  struct Case {
    const char* what;
    std::vector<std::string> save;  // the file's lines
    const char* version;            // the version file, null: none
    bool accepted;
  };
  std::vector<std::string> cut(good.begin(), good.end() - 1);
  std::vector<std::string> edited = good;
  edited[40] = std::to_string(std::stoi(edited[40]) + 1);
  std::vector<std::string> oldFormat(good.begin(), good.begin() + 99);
  oldFormat.push_back("anything");
  std::vector<std::string> oldOutOfStory = oldFormat;
  oldOutOfStory[97] = "99";  // stage
  std::vector<std::string> oldNoRoom = oldFormat;
  oldNoRoom[98] = "100000";  // continue_room
  const Case cases[] = {
      {"last line removed", cut, nullptr, false},
      {"one value changed", edited, nullptr, false},
      {"last line removed, version 2", cut, "2\r\n", true},
      {"version 1, 99 lines and a check", oldFormat, "1\r\n", true},
      {"version 1, stage 99", oldOutOfStory, "1\r\n", false},
      {"version 1, no such room", oldNoRoom, "1\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Write("VashenSave.hero", Join(c.save));
    if (c.version) Write("VashenVer.hero", c.version);
    Play::SetGlobalReal("speedrun_unlocked", 9);
    Play::SetGlobalReal("version_number", 0);
    if (c.version) Script(kit::script<"load_version_number">);
    EXPECT_EQ(Play::GlobalReal("override_checksum"), c.version ? 1 : 0);
    if (!c.version) Play::SetGlobalReal("version_number", 3);
    Script(kit::script<"load_game">);
    EXPECT_EQ(FailureScreens(), c.accepted ? 0u : 1u);
    if (!c.version) {
      EXPECT_EQ(Logged("Checksum failure"), 1);
    }
    if (c.accepted) {
      EXPECT_EQ(Play::GlobalReal("stage"), 5);
      EXPECT_EQ(Play::GlobalReal("version_number"), 3);
      // Lines 103 to 106 of an older format are not there: their globals keep their values.
      EXPECT_EQ(Play::GlobalReal("speedrun_unlocked"), c.save.size() == 100 ? 9 : 7);
      play().Step(16);
      const std::vector<std::string> rewritten = Lines(Read("VashenSave.hero"));
      ASSERT_EQ(rewritten.size(), 126u);
      EXPECT_EQ(rewritten[97], "5");
    } else if (c.version) {
      // Refused for its values: the story position the game had stays.
      EXPECT_EQ(Play::GlobalReal("stage"), 1);
      EXPECT_EQ(Play::GlobalReal("continue_room"), 0);
    }
  }
}

TEST_F(Saves, WithoutAFileTheCurrentValuesAreSavedAsANewOne) {
  Play::SetGlobalReal("stage", 6);
  Script(kit::script<"load_game">);
  EXPECT_EQ(Logged("No save file found! Saving new one"), 1);
  EXPECT_EQ(FailureScreens(), 0u);
  play().Step(15);
  EXPECT_EQ(Read("VashenSave.hero"), "<missing>");
  play().Step(1);
  const std::vector<std::string> lines = Lines(Read("VashenSave.hero"));
  ASSERT_EQ(lines.size(), 126u);
  EXPECT_EQ(lines[97], "6");
}

// ---- The speedrun in progress ----

TEST_F(Saves, InASpeedrunTheRunFileIsSavedInsteadAndReadBack) {
  Write("VashenSave.hero", "untouched\r\n");
  Do([](kit::Body& b) {
    b.global.set(G<"speedrun">, true);
    b.global.set(G<"stage">, 3);
    b.global.set(G<"speedrun_total_time">, 100.004);
    b.global.set(G<"speedrun_total_deaths">, 4);
    for (int32_t level = 0; level < 13; ++level) {
      b.global.set(G<"speedrun_level_time">, level, level == 0 ? 12.3456 : -1.0);
      b.global.set(G<"speedrun_level_deaths">, level, level == 0 ? 4 : -1);
    }
    b.global.set(G<"current_speedrun_level_index">, 0);
    EXPECT_EQ(b.call(kit::script<"save_game">).real(), 0);
  });
  EXPECT_EQ(Logged("In speedrun mode, normal saving blocked"), 1);
  play().Step(16);
  EXPECT_EQ(Read("VashenSave.hero"), "untouched\r\n");
  const std::vector<std::string> lines = Lines(Read("VashenSpeedrun.hero"));
  ASSERT_EQ(lines.size(), 130u);
  EXPECT_EQ(lines[90], "100.00");
  EXPECT_EQ(lines[92], "12.35");
  EXPECT_EQ(lines[93], "4");
  EXPECT_EQ(lines[94], "-1");
  EXPECT_EQ(lines[95], "-1");
  EXPECT_EQ(lines[118], "0");

  Do(InitGlobals);
  Play::SetGlobalReal("loaded_speedrun_state", -1);
  EXPECT_EQ(Script(kit::script<"load_current_speedrun">).real(), 1);
  EXPECT_EQ(Play::GlobalReal("loaded_speedrun_state"), 1);
  EXPECT_EQ(Play::GlobalReal("stage"), 3);
  Do([](kit::Body& b) {
    EXPECT_DOUBLE_EQ(b.global.get(G<"speedrun_level_time">, 0).real(), 12.35);
    EXPECT_EQ(b.global.get(G<"speedrun_level_deaths">, 5).real(), -1);
  });

  // Edited, cut short, or at a level outside the run's order: refused.
  const std::vector<std::string> good = lines;
  struct Case {
    const char* what;
    int32_t line;  // from 0; -1: the last line removed
    const char* text;
  };
  const Case cases[] = {{"a reserved line edited", 121, "5"}, {"last line removed", -1, ""},
                        {"time edited", 92, "1.00"}, {"level index 13 with its own check", 118, "13"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> file = good;
    if (c.line < 0) {
      file.pop_back();
    } else {
      file[c.line] = c.text;
    }
    if (std::string(c.what).find("own check") != std::string::npos) {
      // A file whose check line was made for its edit: only the range test can refuse it.
      Write("VashenSpeedrun.hero", Join(file));
      Do([&](kit::Body& b) {
        b.self.set(G<"load_file">, b.call(kit::script<"file_text_load">, "VashenSpeedrun.hero"));
        b.self.set(G<"hash_seed">, saves::kHash.start);
        saves::ReadLines(b, SaveLayout_Of(SaveFile::kSpeedrun), 1, 129);
        b.call(kit::builtin<"file_text_close">, b.self.get(G<"load_file">));
        file[129] = saves::ChecksumOf(b).text();
      });
    }
    Write("VashenSpeedrun.hero", Join(file));
    Do(InitGlobals);
    play().release.lines.clear();
    EXPECT_EQ(Script(kit::script<"load_current_speedrun">).real(), 0);
    EXPECT_EQ(Play::GlobalReal("loaded_speedrun_state"), 0);
  }
}

TEST_F(Saves, WithoutARunFileNothingChanges) {
  Play::SetGlobalReal("stage", 4);
  Play::SetGlobalReal("loaded_speedrun_state", -1);
  EXPECT_EQ(Script(kit::script<"load_current_speedrun">).real(), 0);
  EXPECT_EQ(Play::GlobalReal("loaded_speedrun_state"), 0);
  EXPECT_EQ(Play::GlobalReal("stage"), 4);
  EXPECT_EQ(Logged("No speedrun save file found!"), 1);
  play().Step(20);
  EXPECT_EQ(Read("VashenSpeedrun.hero"), "<missing>");
}

// ---- Options and version ----

TEST_F(Saves, TheOptionsFileIsReadLineByLineAndApplied) {
  std::vector<std::string> file(32, "1");
  file[9] = "0.40";  // master volume
  file[10] = "0";    // full screen
  file[23] = "3";    // the language
  file[24] = "0.80"; // vibration
  Write("VashenOptions.hero", Join(file));
  Script(kit::script<"load_options">);
  EXPECT_EQ(Play::GlobalReal("game_language"), 0);
  EXPECT_DOUBLE_EQ(Play::GlobalReal("controller_vibration"), 0.8);
  EXPECT_EQ(Play::GlobalReal("fullscreen"), 0);
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"audio_master_gain 0.400000", "window_set_fullscreen 0.000000",
                                               "display_reset 0.000000 1.000000"}));

  // A short file takes what it has; the rest keep their values.
  Fresh();
  Play::SetGlobalReal("moving_dropdown", 7);
  Write("VashenOptions.hero", Join(std::vector<std::string>(10, "2")));
  Script(kit::script<"load_options">);
  EXPECT_EQ(Play::GlobalReal("screenshake_scaler"), 2);
  EXPECT_EQ(Play::GlobalReal("master_volume"), 2);
  EXPECT_EQ(Play::GlobalReal("moving_dropdown"), 7);
  EXPECT_EQ(Logged("End of file, returning default"), 22);
  play().Step(20);
  EXPECT_EQ(Lines(Read("VashenOptions.hero")).size(), 10u) << "not written back";

  // No file: a new one of the current values, nothing applied.
  Fresh();
  Play::SetGlobalReal("controller_vibration", 0.5);
  Play::SetGlobalReal("bloom_quality", 0.75);
  Script(kit::script<"load_options">);
  EXPECT_TRUE(s_Calls.empty());
  play().Step(16);
  const std::vector<std::string> written = Lines(Read("VashenOptions.hero"));
  ASSERT_EQ(written.size(), 32u);
  EXPECT_EQ(written[24], "0.50");
  EXPECT_EQ(written[25], "0.75");
}

TEST_F(Saves, TheVersionFileLetsAnOlderFormatInOnce) {
  struct Case {
    const char* file;  // null: none
    double version;
    bool override;
  };
  const Case cases[] = {{"2\r\n", 2, true}, {"3\r\n", 3, false}, {nullptr, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    Fresh();
    Play::SetGlobalReal("version_number", 0);
    if (c.file) Write("VashenVer.hero", c.file);
    Script(kit::script<"load_version_number">);
    EXPECT_EQ(Play::GlobalReal("version_number"), c.version);
    EXPECT_EQ(Play::GlobalReal("override_checksum"), c.override ? 1 : 0);
    play().Step(16);
    if (!c.file) {
      EXPECT_EQ(Read("VashenVer.hero"), "3\r\n");
    }
  }
  Play::SetGlobalReal("version_number", 1);
  Script(kit::script<"save_version_number">);
  play().Step(16);
  EXPECT_EQ(Read("VashenVer.hero"), "3\r\n");
}

// ---- The check line ----

// For a whole file as its writer builds it: the reader's accumulator equals the writer's, and
// changing any one value line changes the check line.
void ExpectEveryLineCounts(Saves* t, Play& play, SaveFile file, const std::function<void(kit::Body&)>& values) {
  const saves::SaveLayout& layout = SaveLayout_Of(file);
  const int32_t last = static_cast<int32_t>(layout.lines.size());
  const fs::path probe = fs::path(play.SaveDirectory()) / "probe.hero";
  std::vector<std::string> lines;
  std::string check;
  auto place = [&](const std::function<void(kit::Body&)>& fn) {
    s_Action = fn;
    EXPECT_NE(play.Place("obj_dummy", 0, 0), nullptr) << play.lastError;
    s_Action = nullptr;
  };
  auto readBack = [&](kit::Body& b) {
    b.self.set(G<"load_file">, b.call(kit::script<"file_text_load">, "probe.hero"));
    b.self.set(G<"hash_seed">, saves::kHash.start);
    const Value expected = saves::ReadLines(b, layout, 1, last);
    b.call(kit::builtin<"file_text_close">, b.self.get(G<"load_file">));
    return expected;
  };
  place([&](kit::Body& b) {
    values(b);
    saves::BuildText(b, layout);
    const double written = b.self.get(G<"hash_seed">).real();
    std::string text = b.self.get(G<"savedata">).text();
    std::ofstream(probe, std::ios::binary) << text;
    const Value expected = readBack(b);
    EXPECT_EQ(b.self.get(G<"hash_seed">).real(), written);
    EXPECT_EQ(saves::ChecksumOf(b).text(), std::string(expected.text()));
    check = expected.text();
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
  });
  ASSERT_EQ(static_cast<int32_t>(lines.size()), last);
  (void)t;
  int32_t changed = 0;
  for (const saves::SaveLine& l : layout.lines) {
    if (!l.folded) continue;
    std::vector<std::string> edit = lines;
    edit[l.line - 1] = std::to_string(std::stoi(edit[l.line - 1]) + 1);
    std::string text;
    for (const std::string& e : edit) text += e + "\n";
    std::ofstream(probe, std::ios::binary) << text;
    place([&](kit::Body& b) {
      readBack(b);
      if (saves::ChecksumOf(b).text() != check) {
        ++changed;
      } else {
        ADD_FAILURE() << "line " << l.line << " does not count";
      }
    });
  }
  EXPECT_GT(changed, 0);
}

TEST_F(Saves, EveryValueLineCountsInTheCheckLine) {
  {
    SCOPED_TRACE("full main save");
    ExpectEveryLineCounts(this, play(), SaveFile::kProgress, [](kit::Body& b) {
      int32_t n = 0;
      for (const saves::SaveLine& l : SaveLayout_Of(SaveFile::kProgress).lines) {
        if (l.global) Set(b, l, Value(1 + (n++ % 7)));
      }
    });
  }
  // A fresh speedrun options file: settings, then 234 records of -1.
  auto speedrunOptions = [](double record) {
    return [record](kit::Body& b) {
      int32_t n = 0;
      for (const saves::SaveLine& l : SaveLayout_Of(SaveFile::kSpeedrunOptions).lines) {
        if (!l.global) continue;
        Set(b, l, l.element < 0 ? Value(n % 2 == 0) : Value(record));
        ++n;
      }
    };
  };
  {
    SCOPED_TRACE("fresh speedrun options");
    ExpectEveryLineCounts(this, play(), SaveFile::kSpeedrunOptions, speedrunOptions(-1));
  }
  {
    SCOPED_TRACE("speedrun options full of 300 s records");
    ExpectEveryLineCounts(this, play(), SaveFile::kSpeedrunOptions, speedrunOptions(300));
  }
}

// The seed comes from the accumulator's whole pattern: far past the 32-bit range two
// accumulators still differ, and the special values have seeds of their own.
TEST(SaveChecksumSeed, FoldsTheWholeAccumulator) {
  EXPECT_NE(saves::HashSeedOf(1e145), saves::HashSeedOf(1e145 * (1 + 1e-15)));
  EXPECT_NE(saves::HashSeedOf(1e20), saves::HashSeedOf(2e20));
  EXPECT_NE(saves::HashSeedOf(-3e9), saves::HashSeedOf(-4e9));
  EXPECT_EQ(saves::HashSeedOf(0.0), saves::HashSeedOf(-0.0));
  for (double x : {0.0, 1.0, -1.0, 1e300, -1e300, std::nan(""), 1.0 / 0.0, -1.0 / 0.0}) {
    const double s = saves::HashSeedOf(x);
    EXPECT_GE(s, 0);
    EXPECT_LT(s, 2147483648.0);
    EXPECT_EQ(s, std::floor(s));
  }
}

}  // namespace
