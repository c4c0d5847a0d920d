// The console glue on the game's generated data file, in a game booted for real: the flash
// saves (off in this build, and with the console paths opened for the snapshot copies), the
// asynchronous save into the console container, the language from the system's locale, the
// profile pause and the game pause, rich presence, user changes, and the reset of the game data
// and of the story. The console objects' own events are stand-ins that note what they are asked.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/data/save_layouts.h"
#include "game/kit/kit.h"
#include "game/saves/console_build.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::Play;
namespace fs = std::filesystem;

Value GlobalValue(const char* name) {
  RValue v;
  RValueInitUnset(&v);
  Play::Global(name, &v);
  Value out(&v);
  RValueDestroy(&v);
  return out;
}
bool GlobalExists(const char* name) {
  RValue v;
  RValueInitUnset(&v);
  const bool set = Play::Global(name, &v);
  RValueDestroy(&v);
  return set;
}

// ---- Built-ins noted or answered by the test ------------------------------------------------

std::vector<std::string> s_Calls;  // "name(args)" of the noted built-ins and doubles
template <int N>
struct Noted {
  static inline TSLBuiltinFn real = nullptr;
  static inline const char* name = nullptr;
  static void Run(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
    std::string line = std::string(name) + "(";
    for (int i = 0; i < argc; ++i) line += (i ? "," : "") + Play::Text(args[i]);
    s_Calls.push_back(line + ")");
    if (real) real(result, self, other, argc, args);
  }
};
template <int N>
void Note(const char* builtin) {
  const char* name = nullptr;
  int32_t count = 0;
  TSLBuiltinFn now = nullptr;
  Function_Get(Function_FindBuiltIn(builtin), &name, &now, &count);
  if (now == Noted<N>::Run) return;
  Noted<N>::real = now;
  Noted<N>::name = builtin;
  Function_ReplaceByName(builtin, Noted<N>::Run);
}

// The locale as a console would report it; unset: the system's own.
std::optional<std::string> s_Language, s_Region;
TSLBuiltinFn s_RealLanguage = nullptr, s_RealRegion = nullptr;
void Language(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (s_Language) {
    RValueAssign(&result, Value(s_Language->c_str()).raw());
  } else {
    s_RealLanguage(result, self, other, argc, args);
  }
}
void Region(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (s_Region) {
    RValueAssign(&result, Value(s_Region->c_str()).raw());
  } else {
    s_RealRegion(result, self, other, argc, args);
  }
}
void Answer(const char* builtin, TSLBuiltinFn fn, TSLBuiltinFn* real) {
  const char* name = nullptr;
  int32_t count = 0;
  TSLBuiltinFn now = nullptr;
  Function_Get(Function_FindBuiltIn(builtin), &name, &now, &count);
  if (now == fn) return;
  *real = now;
  Function_ReplaceByName(builtin, fn);
}

// ---- Events and scripts of other areas ------------------------------------------------------

void Nothing(KXObjectBase*, KXObjectBase*) {}
std::function<void(KXObjectBase*)> s_Step;
void CallerStep(KXObjectBase* self, KXObjectBase*) {
  auto action = std::move(s_Step);
  s_Step = nullptr;
  if (action) action(self);
}
// The profile pause menu's user event 0 builds the menu for its state.
void MenuUserEvent0(KXObjectBase* self, KXObjectBase*) {
  s_Calls.push_back("menu user 0, state " + Play::Text(*Value(Play::VarReal(static_cast<CInstance*>(self),
                                                                             "menu_state", -99)).raw()));
}
void LoadMasterUserEvent0(KXObjectBase*, KXObjectBase*) { s_Calls.push_back("load master user 0"); }
template <int N>
RValue* Hook(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  s_Calls.push_back(N == 0 ? "process_reload_achievements_pending" : "process_reload_userprefs");
  return result;
}

class Console : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() {
    vnharness::SharedPlay::Options().room = "";
    // The reload hooks belong to the achievement triggers: doubles bound while the run loads.
    const std::pair<const char*, TSLScriptFn> hooks[] = {
        {"tsl_Script_process_reload_achievements_pending", Hook<0>}, {"tsl_Script_process_reload_userprefs", Hook<1>}};
    for (const auto& [name, fn] : hooks) {
      const int32_t i = GameTable_Find(name);
      ASSERT_GE(i, 0) << name;
      g_GameFunctionTable[i].function.script = fn;
    }
  }
  void SetUp() override {
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    Answer("os_get_language", Language, &s_RealLanguage);
    Answer("os_get_region", Region, &s_RealRegion);
    Note<0>("xboxone_stats_add_user");
    Note<1>("xboxone_stats_remove_user");
    Note<2>("xboxone_set_savedata_user");
    Note<3>("switch_save_data_mount");
    Note<4>("switch_save_data_commit");
    s_Language.reset();
    s_Region.reset();
    Boot();
  }
  void TearDown() override {
    saves::ConsolePaths_OpenForTests(false);
    s_Step = nullptr;
    unsetenv("LC_ALL");
  }
  // A first run booted for real, its first frame run (so in room 1), the test object placed and
  // the console master's start values set.
  void Boot() {
    Enter("");
    for (const char* e : {"Create_0", "Step_0", "Draw_0"}) Swap("obj_testtube_what", e, Nothing);
    Swap("obj_testtube_what", "Step_0", CallerStep);
    for (const char* e : {"Create_0", "Alarm_0", "Alarm_1", "Step_0", "Other_4", "Other_63", "Other_70", "Other_72",
                          "Other_75"})
      Swap("obj_xbox_master", e, Nothing);
    for (const char* e : {"Create_0", "Destroy_0", "Step_0", "Step_1", "Draw_0"}) Swap("obj_xbox_pause_menu", e, Nothing);
    Swap("obj_xbox_pause_menu", "Other_10", MenuUserEvent0);
    for (const char* e : {"Create_0", "Step_0"}) Swap("obj_xbox_load_master", e, Nothing);
    Swap("obj_xbox_load_master", "Other_10", LoadMasterUserEvent0);
    for (const char* e : {"Step_0", "Draw_0"}) Swap("obj_optionsmenu", e, Nothing);
    for (const char* e : {"Create_0", "Step_0", "Step_1", "Draw_0"}) Swap("obj_master", e, Nothing);
    Swap("obj_backgroundFill", "Draw_0", Nothing);  // the boot's backdrop draws in another area
    play().Step(1);
    ASSERT_EQ(Play::RoomName(), "__unused_room_1") << play().lastError;
    caller_ = Place("obj_testtube_what");
    for (const auto& [name, v] : {std::pair{"player_xbone_account", -1.0}, std::pair{"xbox_achievement_count", 23.0},
                                  std::pair{"current_save_id", -1.0}, std::pair{"current_save_buffer", -1.0}}) {
      Play::SetGlobalReal(name, v);
    }
    for (const char* flag : {"currently_saving_game", "currently_loading_game", "xbox_has_flash_save",
                             "xbox_has_flash_speedrun_save"}) {
      Play::SetGlobal(flag, *Value(false).raw());
    }
    Play::SetGlobal("player_xbone_gamertag", *Value("<>").raw());
    s_Calls.clear();
    play().release.lines.clear();
  }
  void Swap(const char* object, const char* event, void (*fn)(KXObjectBase*, KXObjectBase*)) {
    const std::string code = std::string("tsl_Object_") + object + "_" + event;
    ASSERT_GT(play().Swap(code.c_str(), CompiledFunction{.event = fn}), 0) << code;
  }
  CInstance* Place(const char* object, const std::vector<std::pair<std::string, double>>& reals = {}) {
    CInstance* i = play().Place(object, 0, 0, reals);
    EXPECT_NE(i, nullptr) << play().lastError;
    return i;
  }
  // Runs a script of the game in the test object's step; a script error fails the test.
  Value Call(const char* script, std::vector<Value> args = {}) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    EXPECT_GE(i, 0) << script;
    if (i < 0) return {};
    Value result;
    bool ran = false;
    s_Step = [&](KXObjectBase* self) {
      ran = true;
      std::vector<RValue*> argv;
      for (Value& a : args) argv.push_back(a.raw());
      try {
        g_GameFunctionTable[i].function.script(self, self, result.raw(), static_cast<int>(argv.size()), argv.data());
      } catch (const KXTSLException& e) {
        ADD_FAILURE() << script << " raised: " << (e.Message() ? e.Message() : "?");
      }
    };
    play().Step(1);
    EXPECT_TRUE(ran) << script << " did not run: " << play().lastError;
    return result;
  }
  int32_t Logged(const std::string& line) { return play().release.Count((line + "\n").c_str()); }
  size_t LogLines() { return play().release.lines.size(); }
  static double Real(CInstance* i, const char* name) { return Play::VarReal(i, name, -12345); }
  static bool Flag(CInstance* i, const char* name) { return Play::VarReal(i, name, -12345) > 0.5; }
  std::string ReadSave(const std::string& name) {
    std::ifstream in(fs::path(play().SaveDirectory()) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
  }

  CInstance* caller_ = nullptr;
};

// ---- The language ----------------------------------------------------------------------------

TEST_F(Console, TheLanguageComesFromTheLocaleAndItsRegion) {
  struct Case {
    const char* language;
    const char* region;
    double picked;
  };
  const Case cases[] = {
      {"en", "US", 0}, {"en", "KR", 2}, {"it", "US", 0}, {"it", "KR", 2}, {"ko", "US", 2}, {"ko-KR", "", 2},
      {"pt", "BR", 6}, {"zh", "CN", 8}, {"zh", "TW", 8}, {"zh-TW", "", 9}, {"zh-HK", "", 9}, {"ja", "JP", 1},
      {"de", "AT", 3}, {"fr", "CA", 4}, {"es", "MX", 5}, {"ru", "RU", 7}, {"EN", "KR", 2}, {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + "/" + c.region);
    s_Language = c.language;
    s_Region = c.region;
    Play::SetGlobalReal("game_language", 5);
    play().release.lines.clear();
    Call("xbox_get_os_language");
    EXPECT_EQ(Play::GlobalReal("game_language"), c.picked);
    EXPECT_EQ(Logged("loading xbox language"), 1);
    EXPECT_EQ(Logged(std::string("lang = ") + c.language), 1);
    EXPECT_EQ(Logged(std::string("reg = ") + c.region), 1);
  }
  // The system's own locale.
  s_Language.reset();
  s_Region.reset();
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  Call("xbox_get_os_language");
  EXPECT_EQ(Play::GlobalReal("game_language"), 3);
  setenv("LC_ALL", "ko_KR.UTF-8", 1);
  Call("xbox_get_os_language");
  EXPECT_EQ(Play::GlobalReal("game_language"), 2);
}

// The text tables have no Chinese rows: a reset on a Chinese system must still leave a game that
// reads its texts.
TEST_F(Console, AResetOnAChineseSystemLeavesAGameThatReadsItsTexts) {
  for (const char* locale : {"zh-TW", "zh"}) {
    SCOPED_TRACE(locale);
    Boot();
    s_Language = locale;
    s_Region = "";
    Call("xbox_reset_game_data");
    EXPECT_EQ(Play::GlobalReal("game_language"), std::string(locale) == "zh" ? 8 : 9);
    // A menu's texts every frame: the no-user name and a label.
    int frames = 0;
    for (; frames < 60 && play().Running(); ++frames) {
      s_Step = [](KXObjectBase* self) {
        Value none, label, id(69);
        g_GameFunctionTable[GameTable_Find("tsl_Script_xbox_reset_gamertag")].function.script(self, self, none.raw(), 0,
                                                                                              nullptr);
        RValue* args[] = {id.raw()};
        g_GameFunctionTable[GameTable_Find("tsl_Script_get_misc_text")].function.script(self, self, label.raw(), 1,
                                                                                         args);
        EXPECT_TRUE(label.is_string());
      };
      play().Step(1);
    }
    EXPECT_EQ(frames, 60);
    EXPECT_TRUE(play().Running());
    EXPECT_EQ(play().lastError, "");
    EXPECT_TRUE(GlobalValue("player_xbone_gamertag").is_string());
  }
}

// ---- The reset of the game data and of the story --------------------------------------------

TEST_F(Console, TheResetPutsEveryPlayerAndSettingsGlobalBack) {
  s_Language = "de";
  s_Region = "DE";
  CInstance* master = Place("obj_xbox_master");
  ASSERT_NE(master, nullptr);
  // A game well under way.
  for (const auto& [name, v] :
       {std::pair{"stage", 7.0}, std::pair{"level_unlocked", 9.0}, std::pair{"random_seed_index", 30.0},
        std::pair{"sfx_scaler", 0.25}, std::pair{"speedrun_weapon", 4.0}, std::pair{"vashen", 5.0},
        std::pair{"version_number", 3.0}, std::pair{"xbox_achievement_count", 3.0}}) {
    Play::SetGlobalReal(name, v);
  }
  Play::SetGlobal("speedrun", *Value(true).raw());
  Play::SetGlobal("mid_speedrun", *Value(true).raw());
  s_Step = [](KXObjectBase*) {
    // Longer arrays than the reset knows: their tails stay.
    constexpr kit::Globals global{};
    for (int i = 0; i < 7; ++i) global.set(kit::var<"vashen_unlocked">, i, true);
    for (int i = 0; i < 14; ++i) global.set(kit::var<"speedrun_best_level_time">, i, 50 + i);
  };
  play().Step(1);
  Play::SetVarReal(master, "achievement_pending", 7);

  Call("xbox_reset_game_data");
  EXPECT_EQ(Play::GlobalReal("stage"), 1);
  EXPECT_EQ(Play::GlobalReal("level_unlocked"), 1);
  EXPECT_EQ(Play::GlobalReal("vashen"), 0);
  EXPECT_EQ(Play::GlobalReal("sfx_scaler"), 1);
  EXPECT_EQ(Play::GlobalReal("speedrun_weapon"), 0);
  EXPECT_EQ(Play::GlobalReal("speedrun"), 0);
  EXPECT_EQ(Play::GlobalReal("mid_speedrun"), 0);
  EXPECT_EQ(Play::GlobalReal("version_number"), 0);
  EXPECT_EQ(Play::GlobalReal("game_language"), 3);  // the system's, not English
  {
    // (Arrays looked at between frames only: the collector does not see what C++ holds.)
    const Value unlocked = GlobalValue("vashen_unlocked");
    ASSERT_EQ(unlocked.length(), 7);
    EXPECT_FALSE(kit::truth(unlocked[5]));
    EXPECT_TRUE(kit::truth(unlocked[6]));
    const Value best = GlobalValue("speedrun_best_level_time");
    ASSERT_EQ(best.length(), 14);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(best[i].real(), -1) << i;
    EXPECT_EQ(best[13].real(), 63);
    const Value secondary = GlobalValue("secondary_item");
    EXPECT_TRUE(kit::truth(secondary[0]));
    EXPECT_FALSE(kit::truth(secondary[1]));
    // The achievement queue: as many zeros as there are achievements.
    Value pending;
    ASSERT_TRUE(Play::Var(master, "achievement_pending", pending.raw()));
    ASSERT_TRUE(pending.is_array());
    EXPECT_EQ(pending.length(), 3);
    for (int i = 0; i < pending.length(); ++i) EXPECT_EQ(pending[i].real(), 0);
    EXPECT_FALSE(Flag(master, "achievements_pending"));
  }
  EXPECT_EQ(Play::GlobalText("player_xbone_gamertag"), "<NO USER SIGNED IN>");
  // The sequence starts again.
  EXPECT_EQ(Call("get_random").real(), 0.22);

  // No achievements: the queue stays -1; no master: the reset goes on without one.
  Play::SetGlobalReal("xbox_achievement_count", 0);
  Call("xbox_reset_game_data");
  EXPECT_EQ(Real(master, "achievement_pending"), -1);
  s_Step = [master](KXObjectBase* self) {
    Value gone;
    RValue id{};
    RValueFromReal(&id, master->id);
    Function_CallByIndex(Function_FindBuiltIn("instance_destroy"), *gone.raw(), self, self, 1, &id);
  };
  play().Step(1);
  ASSERT_TRUE(Play::InstancesOf("obj_xbox_master").empty());
  Play::SetGlobal("player_xbone_gamertag", *Value("<>").raw());
  Call("xbox_reset_game_data");
  EXPECT_EQ(play().lastError, "");
  EXPECT_EQ(Play::GlobalText("player_xbone_gamertag"), "<NO USER SIGNED IN>");
}

TEST_F(Console, TheStoryResetSavesANewStoryAndKeepsTheOptions) {
  for (const auto& [name, v] : {std::pair{"stage", 6.0}, std::pair{"level_unlocked", 9.0}, std::pair{"vashen", 2.0},
                                std::pair{"sfx_scaler", 0.25}, std::pair{"speedrun_weapon", 4.0}}) {
    Play::SetGlobalReal(name, v);
  }
  Play::SetGlobal("speedrun_unlocked", *Value(true).raw());
  Play::SetGlobal("prison_headphones_in", *Value(false).raw());
  s_Step = [](KXObjectBase*) {
    constexpr kit::Globals global{};
    global.set(kit::var<"secret">, 2, true);
    global.set(kit::var<"speedrun_best_level_time">, 4, 77);
  };
  play().Step(1);
  Call("xbox_reset_save");
  EXPECT_EQ(Play::GlobalReal("stage"), 1);
  EXPECT_EQ(Play::GlobalReal("sfx_scaler"), 0.25);
  EXPECT_EQ(Play::GlobalReal("speedrun_weapon"), 4);
  EXPECT_EQ(Play::GlobalReal("prison_headphones_in"), 0);  // not story progress
  EXPECT_EQ(GlobalValue("speedrun_best_level_time")[4].real(), 77);
  // The writer writes in its 16th step: the file holds a new story, line by line.
  play().Step(20);
  ASSERT_EQ(play().lastError, "");
  std::vector<std::string> lines;
  std::istringstream text(ReadSave("VashenSave.hero"));
  for (std::string l; std::getline(text, l);) lines.push_back(l.substr(0, l.find('\r')));
  const saves::SaveLayout& layout = saves::SaveLayout_Of(saves::SaveFile::kProgress);
  ASSERT_EQ(lines.size(), layout.lines.size());
  struct Expected {
    kit::Var* var;
    int32_t element;
    const char* text;
  };
  const Expected expected[] = {{&kit::var<"stage">, -1, "1"},          {&kit::var<"level_unlocked">, -1, "1"},
                               {&kit::var<"vashen">, -1, "0"},         {&kit::var<"secret">, 2, "0"},
                               {&kit::var<"speedrun_unlocked">, -1, "0"}};
  for (const Expected& e : expected) {
    bool found = false;
    for (const saves::SaveLine& l : layout.lines) {
      if (l.global == e.var && l.element == e.element) {
        found = true;
        EXPECT_EQ(lines[l.line - 1], e.text) << e.var->name() << "[" << e.element << "]";
      }
    }
    EXPECT_TRUE(found) << e.var->name();
  }
}

// ---- The flash saves -------------------------------------------------------------------------

TEST_F(Console, OnThisBuildTheSavesUseTheirFilesAndNoSnapshotIsMade) {
  Call("save_game");
  play().Step(20);
  EXPECT_NE(ReadSave("VashenSave.hero"), "<missing>");
  Call("xbox_flash_save");
  Call("xbox_flash_save_speedrun");
  for (const char* snapshot : {"flashsave_level_unlocked", "flashsave_stage", "flashspeedrunsave_stage",
                               "flashspeedrunsave_speedrun_total_time"}) {
    EXPECT_FALSE(GlobalExists(snapshot)) << snapshot;
  }
  EXPECT_FALSE(kit::truth(GlobalValue("xbox_has_flash_save")));
  Play::SetGlobalReal("stage", 4);
  Play::SetGlobalReal("loaded_speedrun_state", -1);
  play().release.lines.clear();
  Call("xbox_flash_load");
  Call("xbox_flash_load_speedrun");
  EXPECT_EQ(Play::GlobalReal("loaded_speedrun_state"), 0);
  EXPECT_EQ(Play::GlobalReal("stage"), 4);
  EXPECT_EQ(LogLines(), 0u);
}

TEST_F(Console, AFlashSnapshotComesBackEveryTimeItIsLoaded) {
  saves::ConsolePaths_OpenForTests(true);
  // Loading before any snapshot changes nothing and says nothing.
  Play::SetGlobalReal("stage", 3);
  Call("xbox_flash_load");
  EXPECT_EQ(Play::GlobalReal("stage"), 3);
  EXPECT_EQ(LogLines(), 0u);

  Play::SetGlobalReal("continue_room", 42);
  Play::SetGlobalReal("level_unlocked_scene", 2);
  Call("xbox_flash_save");
  EXPECT_EQ(Logged("XBOX FLASH SAVE"), 1);
  EXPECT_EQ(Logged("OG continue room = 42"), 1);
  EXPECT_EQ(Logged("NOW continue room = 42"), 1);
  EXPECT_TRUE(kit::truth(GlobalValue("xbox_has_flash_save")));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    s_Step = [round](KXObjectBase*) {
      constexpr kit::Globals global{};
      global.set(kit::var<"relationship_girl">, 4, 9 + round);
      global.set(kit::var<"secret">, 5, true);
      global.set(kit::var<"stage">, 8 + round);
      global.set(kit::var<"level_unlocked_scene">, 7);
    };
    play().Step(1);
    Call("xbox_flash_load");
    EXPECT_EQ(GlobalValue("relationship_girl")[4].real(), 0);
    EXPECT_FALSE(kit::truth(GlobalValue("secret")[5]));
    EXPECT_EQ(Play::GlobalReal("stage"), 3);
    EXPECT_EQ(Play::GlobalReal("level_unlocked_scene"), 2);
  }
  EXPECT_EQ(Logged("XBOX FLASH LOAD"), 2);
  // A signed-in user saves to files: no snapshot.
  Play::SetGlobalReal("player_xbone_account", 12);
  Play::SetGlobalReal("stage", 5);
  Call("xbox_flash_load");
  EXPECT_EQ(Play::GlobalReal("stage"), 5);
}

TEST_F(Console, TheSpeedrunSnapshotHoldsWholeTimes) {
  saves::ConsolePaths_OpenForTests(true);
  Play::SetGlobalReal("speedrun_total_time", 250.5);
  Play::SetGlobalReal("speedrun_total_deaths", 4);
  Play::SetGlobalReal("current_speedrun_level_index", 3);
  s_Step = [](KXObjectBase*) {
    constexpr kit::Globals global{};
    for (int j = 0; j < 13; ++j) {
      global.set(kit::var<"speedrun_level_time">, j, j == 2 ? 83.6 : -1);
      global.set(kit::var<"speedrun_level_deaths">, j, j == 2 ? 6 : -1);
    }
  };
  play().Step(1);
  Call("xbox_flash_save_speedrun");
  EXPECT_EQ(GlobalValue("flashspeedrunsave_speedrun_level_time")[2].real(), 84);
  EXPECT_EQ(Play::GlobalReal("flashspeedrunsave_speedrun_total_time"), 250);  // halves to even
  Play::SetGlobalReal("speedrun_total_time", 999.25);
  Play::SetGlobalReal("current_speedrun_level_index", 7);
  s_Step = [](KXObjectBase*) { kit::Globals{}.set(kit::var<"speedrun_level_time">, 2, 12.5); };
  play().Step(1);
  Play::SetGlobalReal("loaded_speedrun_state", -1);
  Call("xbox_flash_load_speedrun");
  EXPECT_EQ(Play::GlobalReal("loaded_speedrun_state"), 1);
  EXPECT_EQ(GlobalValue("speedrun_level_time")[2].real(), 84);
  EXPECT_EQ(GlobalValue("speedrun_level_deaths")[2].real(), 6);
  EXPECT_EQ(Play::GlobalReal("speedrun_total_time"), 250);
  EXPECT_EQ(Play::GlobalReal("speedrun_total_deaths"), 4);
  EXPECT_EQ(Play::GlobalReal("current_speedrun_level_index"), 3);
  EXPECT_EQ(Logged("XBOX FLASH LOAD SPEEDRUN"), 1);
  // The story snapshot is a separate one.
  EXPECT_FALSE(kit::truth(GlobalValue("xbox_has_flash_save")));
}

// ---- The console container's save ------------------------------------------------------------

TEST_F(Console, TheConsoleSaveSendsOneBufferAtATime) {
  Play::SetVar(caller_, "savedata", *Value("1\r\n2\r\n").raw());
  Play::SetVar(caller_, "filename", *Value("VashenSave.hero").raw());
  Play::SetVarReal(caller_, "step", 5);
  Play::SetGlobal("currently_loading_game", *Value(true).raw());
  Call("xbox_save_end");
  EXPECT_EQ(Real(caller_, "step"), 5);
  EXPECT_EQ(Play::GlobalReal("current_save_buffer"), -1);
  EXPECT_EQ(Play::GlobalReal("current_save_id"), -1);
  EXPECT_EQ(LogLines(), 0u);

  Play::SetGlobal("currently_loading_game", *Value(false).raw());
  Call("xbox_save_end");
  EXPECT_EQ(Real(caller_, "step"), 6);
  EXPECT_TRUE(kit::truth(GlobalValue("currently_saving_game")));
  const double id = Play::GlobalReal("current_save_id");
  EXPECT_GE(id, 0);
  EXPECT_GE(Play::GlobalReal("current_save_buffer"), 0);
  EXPECT_EQ(LogLines(), 1u);
  EXPECT_EQ(Logged("Beginning Xbox save Async with id " + std::to_string(static_cast<int>(id)) +
                   " and filename VashenSave.hero"),
            1);
  // A second one while the first runs is dropped.
  Call("xbox_save_end");
  EXPECT_EQ(Real(caller_, "step"), 6);
  EXPECT_EQ(Play::GlobalReal("current_save_id"), id);
  // The group lands in its folder: the text and the string's closing zero.
  play().Step(30);
  EXPECT_EQ(ReadSave("vashen_null_saves/VashenSave.hero"), std::string("1\r\n2\r\n") + '\0');
}

// ---- Rooms, pauses and the profile pause -------------------------------------------------------

TEST_F(Console, OnlyTheFirstFiveRoomsAreNotGameRooms) {
  for (const auto& [room, game] : {std::pair{0.0, false}, std::pair{4.0, false}, std::pair{2.0, false},
                                   std::pair{5.0, true}, std::pair{137.0, true}, std::pair{-1.0, true}}) {
    EXPECT_EQ(kit::truth(Call("xbox_room_is_game_room", {room})), game) << room;
  }
}

TEST_F(Console, TheProfilePauseOpensOnceAndIsDeclinedInTheBootRoom) {
  // In the boot room (its object idle): declined, nothing made.
  for (const char* e : {"Create_0", "Other_10", "Other_11", "Other_12", "Draw_0"}) Swap("obj_init", e, Nothing);
  Play::SetVarReal(caller_, "persistent", 1);
  s_Step = [](KXObjectBase* self) {
    Value done;
    RValue room{};
    RValueFromReal(&room, 0);
    Function_CallByIndex(Function_FindBuiltIn("room_goto"), *done.raw(), self, self, 1, &room);
  };
  play().Step(1);
  ASSERT_EQ(Play::RoomName(), "room_boot") << play().lastError;
  EXPECT_TRUE(kit::truth(Call("xbox_create_profile_pause", {1})));
  EXPECT_TRUE(Play::InstancesOf("obj_xbox_pause_menu").empty());
  EXPECT_TRUE(Play::InstancesOf("obj_gamepaused").empty());

  Boot();
  CInstance* master = Place("obj_xbox_master");
  ASSERT_NE(master, nullptr);
  // The game's own pause with its options menu open gives way to the profile pause.
  CInstance* options = Place("obj_optionsmenu");
  CInstance* paused = Place("obj_gamepaused", {{"my_menu", options->id}});
  ASSERT_NE(Place("obj_pausemenu"), nullptr);
  EXPECT_TRUE(Call("xbox_create_profile_pause", {-1}).is_undefined());
  auto menus = Play::InstancesOf("obj_xbox_pause_menu");
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(Real(menus[0], "menu_state"), 1);
  EXPECT_FALSE(Flag(menus[0], "force_profile_picker"));
  EXPECT_EQ(menus[0]->depth, -6000);
  EXPECT_TRUE(Flag(master, "force_pause"));
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"menu user 0, state 1"}));
  auto pauses = Play::InstancesOf("obj_gamepaused");
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_NE(pauses[0], paused);
  EXPECT_EQ(Real(pauses[0], "my_menu"), -4);
  EXPECT_TRUE(Play::InstancesOf("obj_optionsmenu").empty());
  EXPECT_TRUE(Play::InstancesOf("obj_pausemenu").empty());

  // With the menu up: its own pause and the account choice are declined.
  Play::SetVar(master, "force_pause", *Value(false).raw());
  for (double type : {-1.0, -2.0, 1.0}) {
    SCOPED_TRACE(type);
    s_Calls.clear();
    play().release.lines.clear();
    EXPECT_TRUE(kit::truth(Call("xbox_create_profile_pause", {type})));
    EXPECT_EQ(Logged("Creating xbox profile pause"), 0);
    EXPECT_FALSE(Flag(master, "force_pause"));
    EXPECT_TRUE(s_Calls.empty());
  }
  // A menu on another screen is turned back to the first, with the game still paused once:
  // the running game pause is an obj_pause.
  Play::SetVarReal(menus[0], "menu_state", 3);
  s_Calls.clear();
  EXPECT_TRUE(Call("xbox_create_profile_pause", {1}).is_undefined());
  EXPECT_EQ(Real(menus[0], "menu_state"), 1);
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"menu user 0, state 1"}));
  EXPECT_EQ(Play::InstancesOf("obj_gamepaused").size(), 1u);
  EXPECT_EQ(Play::InstancesOf("obj_xbox_pause_menu").size(), 1u);

  // The account choice opens the menu with the account picker.
  Boot();
  Call("xbox_create_profile_pause", {-2});
  menus = Play::InstancesOf("obj_xbox_pause_menu");
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(Real(menus[0], "menu_state"), 1);
  EXPECT_TRUE(Flag(menus[0], "force_profile_picker"));
}

TEST_F(Console, TheGamePauseStartsOnlyInARunningLevel) {
  CInstance* master = Place("obj_xbox_master");
  Call("xbox_pause_game");
  EXPECT_TRUE(Flag(master, "force_pause"));
  EXPECT_TRUE(Play::InstancesOf("obj_gamepaused").empty());
  ASSERT_NE(Place("obj_master"), nullptr);
  Call("xbox_pause_game");
  Call("xbox_pause_game");
  EXPECT_EQ(Play::InstancesOf("obj_gamepaused").size(), 1u);

  CInstance* menu = Place("obj_xbox_pause_menu");
  Call("xbox_unpause_game");
  EXPECT_FALSE(Flag(master, "force_pause"));
  EXPECT_TRUE(Flag(menu, "unpause_game"));
  Call("xbox_kick_to_title");
  EXPECT_TRUE(Flag(menu, "kick_to_title_screen"));
  EXPECT_TRUE(Flag(menu, "force_selection"));
  EXPECT_EQ(Play::GlobalText("player_xbone_gamertag"), "<NO USER SIGNED IN>");
  ASSERT_NE(Place("obj_xbox_load_master"), nullptr);
  s_Calls.clear();
  Call("xbox_abort_loading");
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"load master user 0"}));
}

// ---- Rich presence and the user --------------------------------------------------------------

TEST_F(Console, RichPresenceIsQueuedOnlyForASignedInUser) {
  CInstance* master = Place("obj_xbox_master", {{"presence_delay_timer", 10}});
  Call("xbox_room_start_set_rich_presence");
  EXPECT_EQ(Real(master, "presence_delay_timer"), 10);
  EXPECT_EQ(LogLines(), 0u);
  // Room 1 is a front-end room.
  Play::SetGlobalReal("player_xbone_account", 7);
  Call("xbox_room_start_set_rich_presence");
  EXPECT_TRUE(Flag(master, "presence_queue"));
  EXPECT_EQ(Real(master, "presence_user"), 7);
  EXPECT_EQ(Play::VarText(master, "presence_string"), "title");
  EXPECT_EQ(Real(master, "presence_delay_timer"), 30);
  EXPECT_EQ(Logged("queue-ing rich presence: title"), 1);
  Play::SetVarReal(master, "presence_delay_timer", 60);
  Call("xbox_set_rich_presence", {8, "bunker"});
  EXPECT_EQ(Real(master, "presence_delay_timer"), 60);
  EXPECT_EQ(Play::VarText(master, "presence_string"), "bunker");
}

TEST_F(Console, ChangingToNoUserSignsTheOldOneOut) {
  Value pointerNull;
  s_Step = [&](KXObjectBase*) { pointerNull = kit::Globals{}.get(kit::var<"pointer_null">); };
  play().Step(1);
  ASSERT_FALSE(pointerNull.is_undefined());
  // Already nobody: nothing changes.
  for (const Value& none : {pointerNull, Value(0)}) {
    play().release.lines.clear();
    s_Calls.clear();
    EXPECT_FALSE(kit::truth(Call("xbox_change_user", {none})));
    EXPECT_EQ(Logged("xbox change user A"), 1);
    EXPECT_EQ(Logged("xbox change user D"), 1);
    EXPECT_EQ(Play::GlobalText("player_xbone_gamertag"), "<>");
    EXPECT_TRUE(s_Calls.empty());
  }
  // A signed-in user signs out.
  Play::SetGlobalReal("player_xbone_account", 7);
  s_Calls.clear();
  EXPECT_TRUE(kit::truth(Call("xbox_change_user", {pointerNull})));
  EXPECT_EQ(Play::GlobalReal("player_xbone_account"), -1);
  EXPECT_EQ(Play::GlobalText("player_xbone_gamertag"), "<NO USER SIGNED IN>");
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"xboxone_stats_remove_user(7)", "xboxone_set_savedata_user(-1)",
                                               "process_reload_achievements_pending", "process_reload_userprefs"}));
  EXPECT_EQ(Logged("xbox change user C"), 1);
  EXPECT_EQ(Logged("_acct = -1"), 1);
}

TEST_F(Console, TheSwitchBracketReachesOnlyStubs) {
  Play::SetGlobalReal("player_switch_account", 3);
  EXPECT_TRUE(Call("switch_saveload_begin").is_undefined());
  EXPECT_TRUE(Call("switch_save_end").is_undefined());
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"switch_save_data_mount(3)", "switch_save_data_commit()"}));
}

}  // namespace
