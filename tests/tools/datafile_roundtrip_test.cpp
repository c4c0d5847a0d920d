// Files from the data-file writer, read back by the runner's loader: what the description says
// about scripts, global code, options, tags and name records is what the loaded game holds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/compiled_game.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/memory_manager.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/io/support.h"
#include "engine/platform/timing.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/platform/runner_options.h"
#include "engine/core/runtime_error.h"
#include "engine/runner/datafile/tags.h"
#include "tests/core/script_values.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

void Noop(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

// push of a variable (its operand word follows) and call by index with two arguments.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "roundtrip", "display_name": "Round Trip",
             "game_id": 4242, "window_width": 400, "window_height": 300, "game_speed": 30},
  "options": {"audio": true, "show_cursor": false, "errors_fatal": true, "window_colour": 1122867,
              "constants": [{"name": "VersionMajor", "value": "4"}, {"name": "@@SleepMargin", "value": "7"},
                            {"name": "Author", "value": "somebody"}, {"name": "VersionMinor", "value": "2"}]},
  "code": [
    {"name": "tsl_Script_move", "bytecode": [3221553152, 2684354560, 3640786944, 0, 3640786944, 0],
     "locals": ["arguments", "step"], "arguments": 1},
    {"name": "tsl_Script_hit"},
    {"name": "tsl_Script_Enemy"},
    {"name": "tsl_GlobalScript_move"},
    {"name": "tsl_GlobalScript_hit"},
    {"name": "tsl_GlobalScript_Enemy"},
    {"name": "tsl_Script_shutdown"}
  ],
  "functions": [{"name": "show_message",
                 "occurrences": [{"code": "tsl_Script_move", "at": 16}, {"code": "tsl_Script_move", "at": 8}]}],
  "variables": {"instance_slots": 1, "global_slots": 0,
                "list": [{"name": "hp", "id": 100000, "occurrences": [{"code": 0, "at": 0}]}]},
  "scripts": [{"name": "tsl_Script_move", "code": "tsl_Script_move"},
              {"name": "tsl_Script_hit", "code": "tsl_Script_hit"},
              null,
              {"name": "tsl_Script_Enemy", "code": "tsl_Script_Enemy", "constructor": true}],
  "global_init": ["tsl_GlobalScript_hit", "tsl_GlobalScript_Enemy", "tsl_GlobalScript_move"],
  "game_end": ["tsl_Script_shutdown"],
  "features": ["feature_one", null],
  "objects": [{"name": "obj_player"}, {"name": "obj_enemy"}],
  "rooms": [{"name": "room_start"}, {"name": "room_boss"}],
  "tags": {"tags": ["unused"],
           "assets": [{"type": "object", "index": "obj_enemy", "tags": ["enemy", "hostile"]},
                      {"type": "room", "index": "room_boss", "tags": ["boss", "enemy"]},
                      {"type": "sprite", "index": 9, "tags": ["hostile"]}]}
})";

class DataFileRoundTrip : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    savedMode_ = g_ErrorRaiseMode;
    g_ErrorRaiseMode = ERROR_RAISE_REPORT;
    g_RuntimeErrorSettings.headless = true;
    RuntimeError_Reset();
    showMessage_ = Function_Add("show_message", Noop, -1);
    g_SleepMargin = 10;
  }
  void TearDown() override {
    Data_Free();
    Data_SetCompiledGame(nullptr);
    Script_Free();
    Function_Free();
    VarName_FreeTables();
    Code_SetCompiledFunctions(nullptr, 0);
    GC_SetGlobalObject(nullptr);
    g_GlobalObject = nullptr;
    g_ErrorRaiseMode = savedMode_;
    g_RuntimeErrorSettings = RuntimeErrorSettings();
    RuntimeError_Reset();
    g_RunnerOptions = RunnerOptions();
    g_SleepMargin = 10;
    ObjectsTest::TearDown();
  }

  bool BuildAndLoad(const std::string& description) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(DataFileWriter_Build(description, &file, &error)) << error;
    EXPECT_TRUE(Data_SetImage(file.data(), static_cast<uint32_t>(file.size())));
    return Data_FirstPass() && LoadGameData();
  }

  uint32_t ImageWord(uint32_t at) {
    uint32_t v;
    std::memcpy(&v, Data_Image() + at, 4);
    return v;
  }

  ConsoleCapture errors_{&g_ErrorConsole};
  ConsoleCapture debug_{&g_DebugConsole};
  ConsoleCapture release_{&g_ReleaseConsole};
  int32_t showMessage_ = -1;
  ErrorRaiseMode savedMode_ = ERROR_RAISE_TEXT;
};

TEST_F(DataFileRoundTrip, ScriptsGlobalCodeOptionsAndTagsMatchTheDescription) {
  ASSERT_TRUE(BuildAndLoad(kGame)) << (errors_.lines().empty() ? "" : errors_.lines()[0]);
  EXPECT_TRUE(errors_.lines().empty());
  EXPECT_EQ(Data_FatalExitCode(), 0);

  const DataHeader& h = Data_GetHeader();
  EXPECT_EQ(h.bytecodeVersion, 17);
  EXPECT_STREQ(h.projectName, "roundtrip");
  EXPECT_STREQ(h.displayName, "Round Trip");
  EXPECT_EQ(h.gameId, 4242u);
  EXPECT_EQ(h.windowWidth, 400u);
  EXPECT_EQ(h.windowHeight, 300u);
  EXPECT_FLOAT_EQ(h.gameSpeed, 30.0f);
  ASSERT_EQ(h.roomOrderCount, 2u);

  // Scripts: every slot in place, the empty one empty, the constructor marked.
  ASSERT_EQ(Script_Count(), 4);
  EXPECT_STREQ(Script_Get(0)->name, "tsl_Script_move");
  EXPECT_STREQ(Script_Get(1)->name, "tsl_Script_hit");
  EXPECT_EQ(Script_Get(2), nullptr);
  EXPECT_STREQ(Script_Get(3)->name, "tsl_Script_Enemy");
  EXPECT_EQ(Script_Get(1)->codeIndex, 1);
  EXPECT_EQ(static_cast<uint32_t>(Script_Get(3)->codeIndex), SCRIPT_CONSTRUCTOR_BIT | 2u);
  EXPECT_EQ(Script_FindIdByName("hit"), SCRIPT_ID_BASE + 1);
  EXPECT_STREQ(Script_GetName(SCRIPT_ID_BASE + 3), "Enemy");

  // Global code runs in the order given, not in code-index order.
  int32_t count = 0;
  const int32_t* glob = Data_GlobalCode(&count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(glob[0], 4);
  EXPECT_EQ(glob[1], 5);
  EXPECT_EQ(glob[2], 3);
  const int32_t* end = Data_GameEndCode(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(end[0], 6);
  const char* const* features = Data_FeatureNames(&count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(features[0], "feature_one");
  EXPECT_EQ(features[1], nullptr);

  // Options: the named flags on top of the defaults, the consumed constants taken out.
  EXPECT_TRUE(Options_Has(OPTION_AUDIO));
  EXPECT_FALSE(Options_Has(OPTION_SHOW_CURSOR));
  EXPECT_FALSE(Options_Has(OPTION_FULL_SCREEN));
  EXPECT_TRUE(Options_Has(OPTION_ARRAY_BEHAVIOUR));
  EXPECT_TRUE(g_RuntimeErrorSettings.allErrorsFatal);
  EXPECT_EQ(g_GameOptions.windowColour, 1122867u);
  EXPECT_EQ(g_SleepMargin, 7);
  EXPECT_EQ(g_GameOptions.constantCount, 3);
  EXPECT_STREQ(Options_Constant("Author"), "somebody");
  EXPECT_EQ(g_GameOptions.versionMajor, 4);
  EXPECT_EQ(g_GameOptions.versionMinor, 2);

  // Tags, looked up by the objects' and rooms' indexes.
  const char* enemy = "enemy";
  const char* hostile = "hostile";
  const char* boss = "boss";
  const char* unknown = "never_seen";
  EXPECT_TRUE(Tags_HasTags(1, 0, &enemy, 1, true));
  const char* both[] = {enemy, hostile};
  EXPECT_TRUE(Tags_HasTags(1, 0, both, 2, true));
  EXPECT_FALSE(Tags_HasTags(0, 0, &enemy, 1, false)) << "obj_player has no tags";
  EXPECT_TRUE(Tags_HasTags(1, 3, &boss, 1, true));
  const char* bossAndUnknown[] = {boss, unknown};
  EXPECT_FALSE(Tags_HasTags(1, 3, bossAndUnknown, 2, true));
  EXPECT_TRUE(Tags_HasTags(1, 3, bossAndUnknown, 2, false));
  EXPECT_TRUE(Tags_HasTags(9, 1, &hostile, 1, true));
  const TagList* list = Tags_GetTags(1, 3);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 2);
  int32_t found = 0;
  int32_t* ids = Tags_GetAssetIdsWithTags(&hostile, -1, 1, &found);
  EXPECT_EQ(found, 2);  // the object and the sprite
  VN_FREE(ids);

  // Name records: both call operands hold the built-in's index, the variable operand its id
  // under the kept flag bits.
  const uint32_t* entries = Data_CodeEntries(&count);
  ASSERT_EQ(count, 7);
  uint32_t entry = entries[0];
  uint32_t bytecode = entry + 12 + ImageWord(entry + 12);
  EXPECT_EQ(ImageWord(bytecode + 12), static_cast<uint32_t>(showMessage_));
  EXPECT_EQ(ImageWord(bytecode + 20), static_cast<uint32_t>(showMessage_));
  EXPECT_EQ(ImageWord(bytecode + 4) & 0xF8000000u, 0xA0000000u);
  EXPECT_EQ(static_cast<int32_t>(ImageWord(bytecode + 4) & 0x07FFFFFFu), VarName_Find("hp") & 0x07FFFFFF);
  ASSERT_EQ(Data_CodeLocalsCount(), 7);
  EXPECT_STREQ(Data_GetCodeLocals(0)->name, "tsl_Script_move");
  EXPECT_EQ(Data_GetCodeLocals(0)->count, 2);
  EXPECT_EQ(Data_UnresolvedCount(), 0);
}

TEST_F(DataFileRoundTrip, OldLayoutsLoadToo) {
  ASSERT_TRUE(BuildAndLoad(R"({
    "header": {"bytecode_version": 14, "name": "older"},
    "options": {"layout": "old", "audio": true, "full_screen": true,
                "constants": [{"name": "VersionMajor", "value": "9"}]},
    "code": [{"name": "c", "bytecode": [3221553152, 2684354560, 3640786944, 0]}],
    "functions": [{"name": "show_message", "occurrences": [{"code": "c", "at": 8}]}],
    "variables": {"list": [{"name": "speed", "occurrences": [{"code": "c", "at": 0}]}]},
    "scripts": [{"name": "tsl_Script_old", "code": 0}],
    "global_init": [0]
  })")) << (errors_.lines().empty() ? "" : errors_.lines()[0]);
  EXPECT_EQ(Data_GetHeader().bytecodeVersion, 14);
  EXPECT_FALSE(Data_NewCodeLayout());
  EXPECT_TRUE(Options_Has(OPTION_AUDIO));
  EXPECT_TRUE(Options_Has(OPTION_FULL_SCREEN));
  EXPECT_EQ(g_GameOptions.versionMajor, 9);
  ASSERT_EQ(Script_Count(), 1);
  EXPECT_STREQ(Script_Get(0)->name, "tsl_Script_old");
  int32_t count = 0;
  const uint32_t* entries = Data_CodeEntries(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ImageWord(entries[0] + 8 + 12), static_cast<uint32_t>(showMessage_));
  // Older files name their variables through the global-name table.
  EXPECT_EQ(ImageWord(entries[0] + 8 + 4) & 0x07FFFFFFu,
            static_cast<uint32_t>(VarName_FindOrAddGlobal("speed") & 0x07FFFFFF));
  EXPECT_EQ(ImageWord(entries[0] + 8 + 4) & 0xF8000000u, 0xA0000000u);
}

TEST_F(DataFileRoundTrip, RawChunksReachTheWalk) {
  EXPECT_FALSE(BuildAndLoad(R"({"raw_chunks": [{"tag": "NONE", "hex": ""}, {"tag": "ZZZ9", "hex": "01000000"}],
                                "global_init": [2]})"));
  bool unknown = false;
  for (const std::string& line : errors_.lines()) unknown = unknown || line.find("unknown Chunk ZZZ9") != std::string::npos;
  EXPECT_TRUE(unknown);
  int32_t count = 0;
  Data_GlobalCode(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Data_FindChunk(Data_Tag("NONE")), nullptr) << "a chunk of size 0 is stepped over";
}

TEST_F(DataFileRoundTrip, LanguagesReachTheLanguageTable) {
  EXPECT_TRUE(BuildAndLoad(R"({"languages": {"entries": ["greeting", "farewell"],
                                             "languages": [{"name": "English", "region": "GB", "texts": ["Hello", "Bye"]},
                                                           {"name": "Deutsch", "region": null, "texts": ["Hallo", null]}]}})"));
  const LanguageTable& t = Language_Table();
  ASSERT_EQ(t.status, 0);
  ASSERT_EQ(t.languageCount, 2);
  ASSERT_EQ(t.entryCount, 2);
  EXPECT_STREQ(t.entryNames[1], "farewell");
  EXPECT_STREQ(t.languages[0].region, "GB");
  EXPECT_STREQ(t.languages[0].texts[1], "Bye");
  EXPECT_STREQ(t.languages[1].name, "Deutsch");
  EXPECT_EQ(t.languages[1].region, nullptr);
  EXPECT_EQ(t.languages[1].texts[1], nullptr);
  Data_Free();
  EXPECT_EQ(Language_Table().status, -1) << "the table points into the image and goes with it";
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_FALSE(DataFileWriter_Build(R"({"languages": {"entries": ["a"], "languages": [{"name": "x", "texts": []}]}})",
                                    &file, &error));
  EXPECT_NE(error.find("one text"), std::string::npos) << error;
}

TEST_F(DataFileRoundTrip, TheExampleDescriptionLoads) {
  std::ifstream in(VN_SOURCE_DIR "/tools/datafile_writer/example.json");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_TRUE(BuildAndLoad(text.str())) << (errors_.lines().empty() ? "" : errors_.lines()[0]);
  EXPECT_TRUE(errors_.lines().empty());
  EXPECT_STREQ(Data_GetHeader().displayName, "Example Game");
  ASSERT_EQ(Script_Count(), 1);
  EXPECT_STREQ(Script_GetName(SCRIPT_ID_BASE), "player_move");
  for (const char* tag : {"OBJT", "ROOM", "TMLN"}) {
    const char letters[5] = {tag[0], tag[1], tag[2], tag[3], 0};
    EXPECT_NE(Data_FindChunk(Data_Tag(letters)), nullptr) << tag << " is kept for its reader";
  }
  const char* scenery = "scenery";
  EXPECT_TRUE(Tags_HasTags(1, 0, &scenery, 1, true));
}

}  // namespace
