// The start of every run on the game's generated data file: the global-script bodies, the boot
// object (globals, fonts, loading, room 1) and the save-file writer. The scripts of other
// subsystems the boot calls are doubles that note their calls; so are the built-ins the engine
// does not have yet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/rvalue.h"
#include "engine/draw/font_table.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/sprites/sprite_install.h"
#include "engine/runner/rooms/run_state.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/data/save_layouts.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using vnharness::Play;
namespace fs = std::filesystem;

std::vector<std::string> s_Calls;        // doubles and wrapped functions, in call order
bool s_SetOverride = false;              // load_version_number finds an old format
bool s_Fullscreen = false;               // the window as window_get_fullscreen tells it
std::vector<std::string> s_LoadCalls;    // what ran while the shared run loaded and booted

// The other subsystems' scripts the boot calls.
const char* const kScriptDoubles[] = {
    "init_lines",         "init_misc_text",        "init_option_translations", "init_levelselect_data",
    "init_default_controls", "load_version_number", "load_current_speedrun", "load_game",
    "load_speedrun_options", "load_options",        "load_controls",         "load_achievements",
    "save_version_number",
};

template <int N>
RValue* ScriptDouble(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  s_Calls.push_back(kScriptDoubles[N]);
  if (std::string(kScriptDoubles[N]) == "load_version_number" && s_SetOverride) {
    RValue yes;
    yes.flags = 0;
    RValueFromBool(&yes, true);
    Play::SetGlobal("override_checksum", yes);
  }
  return result;
}

// file_text_load: the file opened for reading, -1 when it is missing.
RValue* FileTextLoad(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue** args) {
  s_Calls.push_back("file_text_load");
  RValue arg = argc > 0 ? *args[0] : RValue{};
  Function_CallByIndex(Function_FindBuiltIn("file_text_open_read"), *result, self, other, 1, &arg);
  return result;
}

// Functions of the game wrapped to note that they ran, then run as written.
const char* const kWrapped[] = {"tsl_GlobalScript_0", "tsl_GlobalScript_1", "tsl_GlobalScript_2",
                                "tsl_Object_obj_init_Create_0"};
CompiledFunction s_WrappedOriginal[4];

template <int N>
RValue* WrappedScript(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue** args) {
  s_Calls.push_back(kWrapped[N]);
  return s_WrappedOriginal[N].script(self, other, result, argc, args);
}
void WrappedCreate(KXObjectBase* self, KXObjectBase* other) {
  s_Calls.push_back(kWrapped[3]);
  s_WrappedOriginal[3].event(self, other);
}

// The window, which a headless run does not have.
void WindowGetFullscreen(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  RValueFromBool(&result, s_Fullscreen);
}
void WindowSetFullscreen(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  s_Calls.push_back("window_set_fullscreen");
  if (argc > 0) s_Fullscreen = RValueToBool(&args[0]);
}
void Patch(const char* name, CompiledFunction f, CompiledFunction* original = nullptr) {
  const int32_t i = GameTable_Find(name);
  ASSERT_GE(i, 0) << name;
  if (original) *original = g_GameFunctionTable[i].function;
  g_GameFunctionTable[i].function = f;
}

// Before the shared run opens (and loads): the doubles and the wrappers in the table.
void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  // The game's written functions are bound first; drawing goes to the recording device, so the
  // draw events run.
  vnharness::SharedPlay::Options().recordDraws = true;
  CompiledFunction f{};
  auto script = [&](const char* name, TSLScriptFn fn, CompiledFunction* original = nullptr) {
    f.script = fn;
    Patch((std::string("tsl_Script_") + name).c_str(), f, original);
  };
  script("init_lines", ScriptDouble<0>);
  script("init_misc_text", ScriptDouble<1>);
  script("init_option_translations", ScriptDouble<2>);
  script("init_levelselect_data", ScriptDouble<3>);
  script("init_default_controls", ScriptDouble<4>);
  script("load_version_number", ScriptDouble<5>);
  script("load_current_speedrun", ScriptDouble<6>);
  script("load_game", ScriptDouble<7>);
  script("load_speedrun_options", ScriptDouble<8>);
  script("load_options", ScriptDouble<9>);
  script("load_controls", ScriptDouble<10>);
  script("load_achievements", ScriptDouble<11>);
  script("save_version_number", ScriptDouble<12>);
  script("file_text_load", FileTextLoad);
  f.script = WrappedScript<0>;
  Patch(kWrapped[0], f, &s_WrappedOriginal[0]);
  f.script = WrappedScript<1>;
  Patch(kWrapped[1], f, &s_WrappedOriginal[1]);
  f.script = WrappedScript<2>;
  Patch(kWrapped[2], f, &s_WrappedOriginal[2]);
  f.event = WrappedCreate;
  Patch(kWrapped[3], f, &s_WrappedOriginal[3]);
  // The background fill draws every frame; its drawing belongs to another area.
  f.event = [](KXObjectBase*, KXObjectBase*) {};
  Patch("tsl_Object_obj_backgroundFill_Draw_0", f);
  // Objects the depth test makes: their creation belongs to other areas.
  for (const char* e : {"tsl_Object_obj_player_Create_0", "tsl_Object_obj_hud_Create_0",
                        "tsl_Object_obj_color_seed_Create_0"})
    Patch(e, f);
  // The window as a double: a headless run has none to make full screen.
  Function_Add("window_get_fullscreen", WindowGetFullscreen, 0);
  Function_Add("window_set_fullscreen", WindowSetFullscreen, 1);
}

class Boot : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;  // a boot that fails is a failure here
    if (s_LoadCalls.empty()) s_LoadCalls = s_Calls;
    PlayTest::SetUp();
  }
  // The calls noted since the last Clear.
  void Clear() {
    play().release.lines.clear();
    s_Calls.clear();
    s_SetOverride = false;
    s_Fullscreen = false;
  }
  // Lines of show_debug_message (on the release console, each ending in a line feed).
  bool Logged(const std::string& line) { return LoggedCount(line) > 0; }
  int32_t LoggedCount(const std::string& line) { return play().release.Count((line + "\n").c_str()); }
  // A first run booted, in room 1 after its first frame.
  void Booted() {
    Clear();
    Enter("");
    play().Step(1);
    ASSERT_EQ(Play::RoomName(), Room_GetName(1)) << play().lastError;
  }
  std::vector<std::string> SaveFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(play().SaveDirectory())) out.push_back(e.path().filename().string());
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
  // A writer of text into file, placed as the save scripts place one.
  CInstance* PlaceWriter(const std::string& file, const std::string& text) {
    CInstance* w = play().Place("obj_savegame", 0, 0);
    EXPECT_NE(w, nullptr) << play().lastError;
    if (!w) return nullptr;
    SetText(w, "filename", file);
    SetText(w, "savedata", text);
    return w;
  }
  static void SetText(CInstance* i, const char* name, const std::string& text) {
    RValue v;
    v.flags = 0;
    RValueInitString(&v, text.c_str());
    Play::SetVar(i, name, v);
    RValueDestroy(&v);
  }
};

TEST_F(Boot, TheGlobalScriptsRunOnceEachBeforeTheBootObject) {
  // The shared run's load ran them; every fresh game since runs only the boot object again.
  ASSERT_GE(s_LoadCalls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(s_LoadCalls.begin(), s_LoadCalls.begin() + 4),
            (std::vector<std::string>{kWrapped[0], kWrapped[1], kWrapped[2], kWrapped[3]}));
  for (const char* g : {kWrapped[0], kWrapped[1], kWrapped[2]})
    EXPECT_EQ(std::count(s_LoadCalls.begin(), s_LoadCalls.end(), g), 1) << g;
  Clear();
  Enter("");
  // A fresh game runs the boot object again, never the global scripts.
  EXPECT_EQ(s_Calls.empty() ? "" : s_Calls.front(), kWrapped[3]);
  for (const char* g : {kWrapped[0], kWrapped[1], kWrapped[2]})
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), g), 0) << g;
  // The depth table holds the objects whose names resolve, by their index in this data file.
  RValue table;
  ASSERT_TRUE(Play::Global("__objectID2Depth", &table));
  ASSERT_EQ(RValueKindOf(&table), RVK_ARRAY);
  struct Row {
    int32_t object;
    double depth;
  };
  for (const Row& r : {Row{532, -11}, Row{18, -1500}, Row{8, 0}, Row{240, -1000}, Row{952, -5000}}) {
    ASSERT_LT(r.object, table.pArray->length);
    EXPECT_EQ(table.pArray->items[r.object].val, r.depth) << "object " << r.object;
  }
  RValueDestroy(&table);
  // __init_action's state.
  EXPECT_EQ(Play::GlobalReal("__part_syst"), -1);
  RValue relative;
  ASSERT_TRUE(Play::Global("__argument_relative", &relative));
  EXPECT_EQ(RValueKindOf(&relative), RVK_BOOL);
  EXPECT_FALSE(RValueToBool(&relative));
  for (const char* array : {"__part_emit", "__part_type"}) {
    RValue a;
    ASSERT_TRUE(Play::Global(array, &a)) << array;
    EXPECT_EQ(RValueKindOf(&a), RVK_ARRAY) << array;
    RValueDestroy(&a);
  }
}

TEST_F(Boot, AnEmptySaveAreaIsAFirstRunThatReadsAndWritesNothing) {
  Clear();
  Enter("");
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"tsl_Object_obj_init_Create_0", "init_lines", "init_misc_text",
                                                "init_option_translations", "init_levelselect_data",
                                                "init_default_controls", "file_text_load", "window_set_fullscreen"}));
  play().Step(1);
  // The nine sprite fonts exist; the text box font and the Cyrillic one are two fonts.
  std::vector<double> fonts;
  for (const char* f : {"font_textbox", "font_cyrillic", "font_vcr", "font_vcr_small", "font_vhs", "font_xirod_rus",
                        "font_big", "font_casino_money", "font_timer"}) {
    const double id = Play::GlobalReal(f, -1);
    EXPECT_NE(Font_Get(static_cast<int32_t>(id)), nullptr) << f;
    fonts.push_back(id);
  }
  EXPECT_NE(fonts[0], fonts[1]);
  // Sprite fonts follow the data file's fonts 0 to 10, so none of them stands for one of those.
  for (double id : fonts) EXPECT_GE(id, 11);
  // The background fill outlives the first room.
  EXPECT_EQ(Play::InstancesOf("obj_backgroundFill").size(), 1u);
  EXPECT_EQ(Play::RoomName(), Room_GetName(1));
  EXPECT_TRUE(SaveFiles().empty());
  EXPECT_TRUE(Logged("Game Is Launching"));
  EXPECT_TRUE(Logged("Game has initialized"));

  struct Sample {
    const char* global;
    const char* text;
  };
  const Sample samples[] = {
      {"first_time", "1"},          {"max_record_frames", "20000"}, {"fr", "1"},
      {"stage", "1"},               {"speedrun_stable_seed", "1"},  {"show_blood", "0"},
      {"game_language", "0"},       {"trail_alpha", "1.50"},        {"controller_threshold", "0.50"},
      {"textbox_color_dragon", "16776960"}, {"sniper_wave", "-1"},  {"player_file_name", ""},
      {"override_checksum", "0"},   {"font_chinese", "10"},         {"redmist_track", "13"},
  };
  for (const Sample& s : samples) {
    RValue v;
    ASSERT_TRUE(Play::Global(s.global, &v)) << s.global;
    EXPECT_EQ(Play::Text(v), s.text) << s.global;
    RValueDestroy(&v);
  }
  // Arrays: six falses, and thirteen -1 in each best-result array.
  RValue secret;
  ASSERT_TRUE(Play::Global("secret", &secret));
  ASSERT_EQ(RValueKindOf(&secret), RVK_ARRAY);
  ASSERT_EQ(secret.pArray->length, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(RValueKindOf(&secret.pArray->items[i]), RVK_BOOL);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(RValueToBool(&secret.pArray->items[i]));
  RValueDestroy(&secret);
  // The speedrun sequence: 67 numbers, handed out from the start.
  RValue sequence;
  ASSERT_TRUE(Play::Global("random_seed", &sequence));
  ASSERT_EQ(RValueKindOf(&sequence), RVK_ARRAY);
  ASSERT_EQ(sequence.pArray->length, 67);
  for (const auto& [i, v] : {std::pair{0, 0.37}, std::pair{1, 0.22}, std::pair{25, 1.00}, std::pair{55, 0.05},
                             std::pair{66, 0.04}})
    EXPECT_EQ(sequence.pArray->items[i].val, v) << "random_seed[" << i << "]";
  RValueDestroy(&sequence);
  EXPECT_EQ(Play::GlobalReal("random_seed_index", -1), 0);
  for (const char* best : {"speedrun_best_level_time", "speedrun_best_level_ranking_action_only_hardmode",
                           "speedrun_best_level_deaths_no_cutscenes"}) {
    RValue a;
    ASSERT_TRUE(Play::Global(best, &a)) << best;
    ASSERT_EQ(RValueKindOf(&a), RVK_ARRAY) << best;
    ASSERT_EQ(a.pArray->length, 13) << best;
    for (int i = 0; i < 13; ++i) EXPECT_EQ(a.pArray->items[i].val, -1) << best << "[" << i << "]";
    RValueDestroy(&a);
  }
}

// With a progress save the loaders run in their order; the speedrun in progress only under an
// old format, which is then cleared.
TEST_F(Boot, AProgressSaveIsLoadedFileByFile) {
  for (const bool oldFormat : {false, true}) {
    SCOPED_TRACE(oldFormat ? "old format" : "current format");
    Enter("__unused_room_1");
    Write("VashenSave.hero", "1\n");
    ASSERT_NE(play().Place("obj_backgroundFill", 0, 0), nullptr);
    Play::SetGlobalReal("speedrun_total_time", 5);
    Clear();
    s_SetOverride = oldFormat;
    ASSERT_NE(play().Place("obj_init", 0, 0), nullptr) << play().lastError;
    std::vector<std::string> expected = {"tsl_Object_obj_init_Create_0", "init_lines", "init_misc_text",
                                         "init_option_translations", "init_levelselect_data",
                                         "init_default_controls", "file_text_load", "load_version_number"};
    if (oldFormat) expected.push_back("load_current_speedrun");
    for (const char* s : {"load_game", "load_speedrun_options", "load_options", "load_controls",
                          "load_achievements", "save_version_number"})
      expected.push_back(s);
    EXPECT_EQ(std::vector<std::string>(s_Calls.begin(), s_Calls.begin() + std::min(s_Calls.size(), expected.size())),
              expected);
    EXPECT_EQ(Play::Text([] {
                RValue v;
                Play::Global("override_checksum", &v);
                return v;
              }()),
              "0");
    EXPECT_EQ(Play::Text([] {
                RValue v;
                Play::Global("first_time", &v);
                return v;
              }()),
              "0");
    EXPECT_EQ(Play::GlobalReal("speedrun_total_time"), oldFormat ? 0 : 5);
    EXPECT_EQ(Play::InstancesOf("obj_backgroundFill").size(), 1u);
  }
}

TEST_F(Boot, RepeatedRequestsForOneFileLeaveOneWriterThatWritesTheLastText) {
  Booted();
  PlaceWriter("VashenOptions.hero", "first\n");
  play().Step(1);
  PlaceWriter("VashenOptions.hero", "second\n");
  play().Step(1);
  CInstance* last = PlaceWriter("VashenOptions.hero", "third\n");
  PlaceWriter("VashenAch.hero", "other file\n");  // not the same file: left alone
  for (int step = 1; step <= 26; ++step) {
    play().Step(1);
    const auto writers = Play::InstancesOf("obj_savegame");
    if (step == 1) {
      EXPECT_EQ(writers.size(), 2u);
      EXPECT_EQ(LoggedCount("Killing old save file"), 2);
    }
    if (step == 15) {
      EXPECT_EQ(Read("VashenOptions.hero"), "<missing>");
    }
    if (step == 16) {
      EXPECT_EQ(Read("VashenOptions.hero"), "third\r\n");
      EXPECT_TRUE(Logged("File Saved. VashenOptions.hero"));
    }
    if (step == 25) {
      EXPECT_FALSE(Play::InstancesOf("obj_savegame").empty());
    }
  }
  EXPECT_TRUE(Play::InstancesOf("obj_savegame").empty());
  EXPECT_EQ(play().lastError, "");
  EXPECT_EQ(Read("VashenAch.hero"), "other file\r\n");
  (void)last;
}

TEST_F(Boot, AWriterWhoseRoomEndsBeforeItWroteWritesThen) {
  Booted();
  PlaceWriter("VashenSave.hero", "progress\n");
  play().Step(9);
  EXPECT_EQ(Read("VashenSave.hero"), "<missing>");
  // The room change asked for now ends the room around the writer's 10th step.
  g_NewRoomCode = Room_FindByName("__unused_room_2");
  play().Step(1);
  EXPECT_EQ(Play::RoomName(), "__unused_room_2") << play().lastError;
  EXPECT_EQ(Read("VashenSave.hero"), "progress\r\n");
  EXPECT_TRUE(Logged("File Saved. VashenSave.hero"));
  EXPECT_TRUE(Play::InstancesOf("obj_savegame").empty());
}

// A writer replaced by a newer one for the same file writes nothing at the room's end; the
// newer one writes its text.
TEST_F(Boot, AtTheRoomsEndOnlyTheNewestWriterOfAFileWrites) {
  Booted();
  PlaceWriter("VashenSave.hero", "older\n");
  play().Step(3);
  PlaceWriter("VashenSave.hero", "newer\n");  // not stepped yet: the older one still lives
  g_NewRoomCode = Room_FindByName("__unused_room_2");
  play().Step(1);
  EXPECT_EQ(Play::RoomName(), "__unused_room_2") << play().lastError;
  EXPECT_EQ(Read("VashenSave.hero"), "newer\r\n");
  EXPECT_EQ(LoggedCount("Saving File... VashenSave.hero"), 1);
}

TEST_F(Boot, AFileThatCannotBeWrittenKeepsItsOldTextAndSaysSo) {
  Booted();
  Write("VashenOptions.hero", "old\n");
  PlaceWriter("VashenOptions.hero", "a text longer than the limit lets the file layer write\n");
  play().Step(15);
  // Files may grow to a few bytes only while the 16th step runs (root is held to this too).
  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore{}, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  struct rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  play().Step(1);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_EQ(Read("VashenOptions.hero"), "old\n");
  EXPECT_TRUE(Logged("Save failed: VashenOptions.hero"));
  EXPECT_FALSE(Logged("File Saved. VashenOptions.hero"));
  EXPECT_TRUE(Logged("Saving File... VashenOptions.hero"));
}

// With a player file name, the four files with a check line get a per-player copy as well.
TEST_F(Boot, APlayerFileNameAddsACopyOfTheCheckedFiles) {
  struct Case {
    const char* file;
    const char* copy;  // null: none
    const char* message;
  };
  const Case cases[] = {
      {"VashenSave.hero", "VashenSave_p2.hero", "Saving Playerid Save File..."},
      {"VashenSpeedrun.hero", "VashenSpeedrun_p2.hero", "Saving Playerid Speedrun File..."},
      {"VashenSpeedrunOpt.hero", "VashenSpeedrunOpt_p2.hero", "Saving Playerid Speedrun Options File..."},
      {"VashenAch.hero", "VashenAch_p2.hero", "Saving Playerid Achievements File..."},
      {"VashenOptions.hero", nullptr, nullptr},
      {"VashenControls.hero", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Booted();
    RValue name;
    name.flags = 0;
    RValueInitString(&name, "_p2");
    Play::SetGlobal("player_file_name", name);
    RValueDestroy(&name);
    PlaceWriter(c.file, "x\n");
    play().Step(16);
    EXPECT_EQ(Read(c.file), "x\r\n");
    EXPECT_EQ(SaveFiles().size(), c.copy ? 2u : 1u);
    if (c.copy) {
      EXPECT_EQ(Read(c.copy), "x\r\n");
      EXPECT_TRUE(Logged(c.message));
    }
  }
}

// The room's draw pass is not there yet: the writer's draw-GUI event is run as the pass will.
TEST_F(Boot, TheSavingIconTurnsHalfAFramePerDrawGuiEvent) {
  Booted();
  CInstance* w = PlaceWriter("VashenAch.hero", "x\n");
  ASSERT_NE(w, nullptr);
  const int32_t index = GameTable_Find("tsl_Object_obj_savegame_Draw_64");
  ASSERT_GE(index, 0);
  try {
    for (int i = 0; i < 3; ++i) g_GameFunctionTable[index].function.event(w, w);
  } catch (const KXTSLException& e) {
    FAIL() << (e.Message() ? e.Message() : "");
  }
  EXPECT_EQ(Play::VarReal(w, "animation_index"), 1.5);
}

// Every file has the lines the format gives it, and the check line closes the four that have one.
TEST(SaveLayouts, EachFileHasItsLines) {
  using saves::LineKind;
  using saves::SaveFile;
  struct Row {
    SaveFile file;
    const char* name;
    size_t lines;
    bool checked;
  };
  for (const Row& r : {Row{SaveFile::kProgress, "VashenSave.hero", 126, true},
                       Row{SaveFile::kOptions, "VashenOptions.hero", 32, false},
                       Row{SaveFile::kControls, "VashenControls.hero", 81, false},
                       Row{SaveFile::kVersion, "VashenVer.hero", 1, false},
                       Row{SaveFile::kSpeedrun, "VashenSpeedrun.hero", 130, true},
                       Row{SaveFile::kSpeedrunOptions, "VashenSpeedrunOpt.hero", 260, true},
                       Row{SaveFile::kAchievements, "VashenAch.hero", 23, true}}) {
    const saves::SaveLayout& l = saves::SaveLayout_Of(r.file);
    EXPECT_STREQ(l.name, r.name);
    ASSERT_EQ(l.lines.size(), r.lines) << r.name;
    EXPECT_EQ(l.lines.back().kind == LineKind::kCheck, r.checked) << r.name;
    for (size_t i = 0; i < l.lines.size(); ++i) {
      EXPECT_EQ(l.lines[i].line, static_cast<int32_t>(i) + 1);
      const bool foldable = l.lines[i].kind != LineKind::kMarker && l.lines[i].kind != LineKind::kCheck;
      EXPECT_EQ(l.lines[i].folded, r.checked && foldable) << r.name << " line " << i + 1;
    }
  }
  auto at = [](SaveFile f, int line) { return saves::SaveLayout_Of(f).lines[static_cast<size_t>(line - 1)]; };
  auto name = [&](SaveFile f, int line) { return std::string(at(f, line).global ? at(f, line).global->name() : ""); };
  EXPECT_EQ(name(SaveFile::kProgress, 99), "continue_room");
  EXPECT_STREQ(at(SaveFile::kProgress, 100).marker, "Kill");
  EXPECT_STREQ(at(SaveFile::kProgress, 102).marker, "Spirits");
  EXPECT_EQ(name(SaveFile::kProgress, 3), "receptionist_result");
  EXPECT_EQ(name(SaveFile::kProgress, 28), "queued_gave_dadez_sword");
  EXPECT_EQ(name(SaveFile::kProgress, 32 + 4 * 7), "relationship_girl");
  EXPECT_EQ(at(SaveFile::kProgress, 32 + 4 * 7).element, 7);
  EXPECT_EQ(name(SaveFile::kProgress, 106), "hero_intro_scene_complete");
  EXPECT_EQ(at(SaveFile::kProgress, 107).kind, LineKind::kConstant);
  EXPECT_EQ(name(SaveFile::kControls, 2 * 4 + 2), "keyboard_key_crouch");
  EXPECT_EQ(at(SaveFile::kControls, 2 * 4 + 2).element, 1);
  EXPECT_EQ(name(SaveFile::kControls, 39), "gamepad_key_right");
  EXPECT_EQ(name(SaveFile::kControls, 80), "gamepad_key_restart");
  EXPECT_EQ(at(SaveFile::kVersion, 1).constant, 3);
  EXPECT_EQ(name(SaveFile::kSpeedrun, 91), "speedrun_total_time");
  EXPECT_EQ(at(SaveFile::kSpeedrun, 91).kind, LineKind::kTime);
  EXPECT_EQ(name(SaveFile::kSpeedrun, 119), "current_speedrun_level_index");
  // Level i, mode m, field f on line 15 + 18i + 3m + f.
  EXPECT_EQ(name(SaveFile::kSpeedrunOptions, 15 + 18 * 4 + 3 * 5 + 2), "speedrun_best_level_ranking_action_only_hardmode");
  EXPECT_EQ(at(SaveFile::kSpeedrunOptions, 15 + 18 * 4 + 3 * 5 + 2).element, 4);
  EXPECT_EQ(at(SaveFile::kSpeedrunOptions, 15 + 18 * 12).kind, LineKind::kTime);
  EXPECT_EQ(name(SaveFile::kSpeedrunOptions, 249), "mid_speedrun");
  EXPECT_EQ(name(SaveFile::kAchievements, 2), "award_speedrun_ranking");
}

// instance_create of the generated game puts each instance at its object's row of the depth
// table the global scripts built; an object without a row gets 0, and so does a depth asked
// past the table.
TEST_F(Boot, InstanceCreateTakesTheDepthTablesRows) {
  Booted();
  RValue table;
  ASSERT_TRUE(Play::Global("__objectID2Depth", &table));
  ASSERT_EQ(RValueKindOf(&table), RVK_ARRAY);
  const int32_t length = table.pArray->length;
  RValueDestroy(&table);
  const int32_t noRow = OBJ_cutscene_videostore_intro;  // no row in the table, no creation event
  struct Case {
    int32_t object;
    double depth;
  };
  const Case cases[] = {{OBJ_player, -11}, {OBJ_hud, -2001}, {noRow, 0}, {OBJ_color_seed, -2222220}};
  std::vector<double> made, past;
  CInstance* self = Play::First("obj_backgroundFill");
  ASSERT_NE(self, nullptr);
  const CompiledFunction create = g_GameFunctionTable[GameTable_Find("tsl_Script_instance_create")].function;
  const CompiledFunction depthOf = g_GameFunctionTable[GameTable_Find("tsl_Script_object_get_depth")].function;
  play().afterFrame = [&](int64_t) {
    if (!made.empty()) return;
    for (const Case& c : cases) {
      RValue args[3], result{};
      RValueFromReal(&args[0], 16);
      RValueFromReal(&args[1], 32);
      RValueFromReal(&args[2], c.object);
      RValue* argv[3] = {&args[0], &args[1], &args[2]};
      create.script(self, self, &result, 3, argv);
      const std::vector<CInstance*> all = Play::InstancesOf(Object_GetName(c.object));
      CInstance* i = all.empty() ? nullptr : all.back();
      made.push_back(i ? i->depth : 12345);
      if (!i) continue;
      // Gone again without its destroy event, which is another area's.
      RValue destroyArgs[2], ignored{};
      RValueFromReal(&destroyArgs[0], i->id);
      RValueFromBool(&destroyArgs[1], false);
      Function_CallByIndex(Function_FindBuiltIn("instance_destroy"), ignored, self, self, 2, destroyArgs);
      RValueDestroy(&ignored);
      RValueDestroy(&result);
    }
    for (double index : {static_cast<double>(length), static_cast<double>(length) + 100}) {
      RValue arg, result{};
      RValueFromReal(&arg, index);
      RValue* argv[1] = {&arg};
      depthOf.script(self, self, &result, 1, argv);
      past.push_back(RValueToReal(&result));
      RValueDestroy(&result);
    }
  };
  play().Step(1);
  EXPECT_EQ(play().lastError, "");
  ASSERT_EQ(made.size(), 4u);
  for (size_t k = 0; k < made.size(); ++k) EXPECT_EQ(made[k], cases[k].depth) << "object " << cases[k].object;
  EXPECT_EQ(past, (std::vector<double>{0, 0}));
}

}  // namespace
