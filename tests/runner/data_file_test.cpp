// The data-file loader against byte fixtures laid out by hand from the chunk tables: a whole
// small game, the container rules, broken files, name chains and the compiled game's names.
#include "engine/runner/datafile/data_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/compiled_game.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/platform/timing.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/platform/runner_options.h"
#include "engine/core/runtime_error.h"
#include "engine/runner/datafile/tags.h"
#include "tests/core/script_values.h"
#include "tests/runner/data_bytes.h"

namespace {

using databytes::Bytes;

void Noop(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// GEN8 of the given versions with a room order; text fields left at 0. Answers the payload offset.
uint32_t WriteHeader(Bytes& f, uint8_t version, uint32_t major, std::vector<uint32_t> rooms, float speed) {
  const uint32_t head = f.Begin("GEN8");
  f.U8(0);        // quiet
  f.U8(version);  // bytecode version
  f.U16(0);
  f.U32(0);
  f.U32(0);       // 8: configuration name
  f.U32(100500);  // 12: last instance id
  f.U32(10000001);
  f.U32(77);  // 20: game id
  for (uint8_t i = 1; i <= 16; ++i) f.U8(i);
  f.U32(0);  // 40: project name
  f.U32(major);
  f.Zeros(12);
  f.U32(640);  // 60
  f.U32(360);
  f.U32(0x1001);  // 68: full screen and bit 12
  f.Zeros(28);
  f.U32(0);  // 100: display name
  f.U64(0);
  f.U64(0x5);  // 112: feature bits
  f.U32(0);
  f.U32(0);
  f.U32(static_cast<uint32_t>(rooms.size()));  // 128
  for (uint32_t r : rooms) f.U32(r);
  f.Zeros(40);
  f.F32(speed);
  f.End(head);
  return databytes::Bytes::Payload(head);
}

// Offsets a test checks after loading the game fixture.
struct Game {
  Bytes f;
  uint32_t gen8 = 0;
  uint32_t bytecode = 0;  // the CODE entry's instructions
};

// A small game: header, strings, options, two scripts with global code, game-end code,
// features, tags, one code entry with a function and a variable chain.
Game MakeGame() {
  Game g;
  Bytes& f = g.f;
  const uint32_t form = f.Begin("FORM");
  g.gen8 = WriteHeader(f, 17, 2, {3, 1}, 60.0f);

  // STRG: the count and offsets, then the texts themselves.
  const char* texts[] = {"Default", "vashen", "Vashen Null", "scr_move", "scr_hit", "feature_a",
                         "enemy", "boss", "show_message", "hp", "code_main", "i", "VersionMajor", "3",
                         "@@SleepMargin", "15", "Author", "nobody"};
  const uint32_t n = sizeof texts / sizeof texts[0];
  const uint32_t strg = f.Begin("STRG");
  f.U32(n);
  const uint32_t table = f.Size();
  f.Zeros(4 * n);
  std::vector<uint32_t> at(n);
  for (uint32_t i = 0; i < n; ++i) {
    at[i] = f.Text(texts[i]);
    f.Set32(table + 4 * i, at[i]);
  }
  f.End(strg);
  auto T = [&](const char* t) {
    for (uint32_t i = 0; i < n; ++i)
      if (std::string(texts[i]) == t) return at[i];
    return 0u;
  };
  f.Set32(g.gen8 + 8, T("Default"));
  f.Set32(g.gen8 + 40, T("vashen"));
  f.Set32(g.gen8 + 100, T("Vashen Null"));

  // OPTN, new layout.
  const uint32_t optn = f.Begin("OPTN");
  f.I32(-1);
  f.I32(2);
  f.U64((1ull << 0) | (1ull << 2) | (1ull << 21));  // full screen, audio, all errors fatal
  f.I32(100);
  f.U32(0x102030);
  f.Zeros(12);
  f.I32(0);
  f.I32(0);
  f.Zeros(8);
  f.U32(0);
  f.I32(1);
  f.U32(3);  // constants
  f.U32(T("VersionMajor"));
  f.U32(T("3"));
  f.U32(T("@@SleepMargin"));
  f.U32(T("15"));
  f.U32(T("Author"));
  f.U32(T("nobody"));
  f.End(optn);

  // SCPT: two records {name, code index}.
  const uint32_t scpt = f.Begin("SCPT");
  f.U32(2);
  const uint32_t offsets = f.Size();
  f.Zeros(8);
  f.Set32(offsets, f.Size());
  f.U32(T("scr_move"));
  f.U32(0);
  f.Set32(offsets + 4, f.Size());
  f.U32(T("scr_hit"));
  f.U32(1);
  f.End(scpt);

  const uint32_t glob = f.Begin("GLOB");
  f.U32(2);
  f.I32(5);
  f.I32(3);
  f.End(glob);
  const uint32_t twen = f.Begin("TWEN");
  f.U32(1);
  f.I32(7);
  f.End(twen);
  const uint32_t feat = f.Begin("FEAT");
  f.U32(2);
  f.U32(T("feature_a"));
  f.U32(0);
  f.End(feat);

  // TAGS: the asset's second tag is a copy of "enemy" at another offset.
  const uint32_t tags = f.Begin("TAGS");
  f.U32(1);
  f.U32(2);
  f.U32(T("enemy"));
  f.U32(T("boss"));
  f.U32(1);
  const uint32_t recordOffset = f.Size();
  f.U32(0);
  f.Set32(recordOffset, f.Size());
  f.U32((3u << 24) | 12u);  // asset type 3, index 12
  f.U32(2);
  f.U32(T("boss"));
  const uint32_t copyAt = f.Size();
  f.U32(0);
  f.Set32(copyAt, f.Text("enemy"));
  f.End(tags);

  // CODE: one entry of the newer layout and its 24 bytes of instructions.
  const uint32_t code = f.Begin("CODE");
  f.U32(1);
  const uint32_t entryAt = f.Size();
  f.U32(0);
  const uint32_t entry = f.Size();
  f.Set32(entryAt, entry);
  f.U32(T("code_main"));
  f.U32(24);
  f.U16(1);
  f.U16(0);
  const uint32_t relative = f.Size();
  f.U32(0);
  f.U32(0);  // no parent
  g.bytecode = f.Size();
  f.Set32(relative, g.bytecode - relative);
  f.U32(0xC0050000u);  // push of a variable, operand follows
  f.U32(0xA0000000u);  // variable operand: top bits kept, distance 0
  f.U32(0xD9020000u);  // call, two arguments
  f.U32(8);            // function operand: the next occurrence is 8 bytes on
  f.U32(0xD9020000u);
  f.U32(0);
  f.End(code);

  // FUNC, newer layout: one record with two occurrences, then the code-locals table.
  const uint32_t func = f.Begin("FUNC");
  f.U32(1);
  f.U32(T("show_message"));
  f.U32(2);
  f.U32(g.bytecode + 12);
  f.U32(1);  // code-locals entries
  f.U32(1);
  f.U32(T("code_main"));
  f.U32(0);
  f.U32(T("i"));
  f.End(func);

  // VARI, newer layout: one instance slot, one record.
  const uint32_t vari = f.Begin("VARI");
  f.U32(1);
  f.U32(0);
  f.U32(0);
  f.U32(T("hp"));
  f.I32(100000);
  f.I32(-1);
  f.U32(1);
  f.U32(g.bytecode);
  f.End(vari);

  f.End(form);
  return g;
}

// The head of the first chunk with this tag.
uint32_t ChunkHead(const Game& g, const char* tag) {
  for (uint32_t at = 8; at + 8 <= g.f.Size(); at += 8 + g.f.Get32(at + 4))
    if (std::memcmp(&g.f.b[at], tag, 4) == 0) return at;
  return 0;
}

class DataFile : public objtest::ObjectsTest {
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

  bool Load(const Bytes& f) {
    EXPECT_TRUE(Data_SetImage(f.b.data(), f.Size()));
    return Data_FirstPass() && LoadGameData();
  }

  ConsoleCapture errors_{&g_ErrorConsole};
  ConsoleCapture debug_{&g_DebugConsole};
  ConsoleCapture release_{&g_ReleaseConsole};
  int32_t showMessage_ = -1;
  ErrorRaiseMode savedMode_ = ERROR_RAISE_TEXT;
};

TEST_F(DataFile, HandMadeGameLoadsEveryCoreChunk) {
  Game g = MakeGame();
  ASSERT_TRUE(Load(g.f)) << (errors_.lines().empty() ? "" : errors_.lines()[0]);
  EXPECT_TRUE(errors_.lines().empty());

  const DataHeader& h = Data_GetHeader();
  EXPECT_TRUE(h.read);
  EXPECT_EQ(h.bytecodeVersion, 17);
  EXPECT_STREQ(h.configName, "Default");
  EXPECT_STREQ(h.projectName, "vashen");
  EXPECT_STREQ(h.displayName, "Vashen Null");
  EXPECT_EQ(h.lastInstanceId, 100500u);
  EXPECT_EQ(h.gameId, 77u);
  EXPECT_EQ(h.gameIdExtra[15], 16);
  EXPECT_EQ(h.windowWidth, 640u);
  EXPECT_EQ(h.windowHeight, 360u);
  EXPECT_EQ(h.windowFlags, 0x1001u);
  EXPECT_EQ(h.featureBits, 5);
  ASSERT_EQ(h.roomOrderCount, 2u);
  uint32_t second;
  std::memcpy(&second, reinterpret_cast<const uint8_t*>(h.roomOrder) + 4, 4);
  EXPECT_EQ(second, 1u);
  EXPECT_TRUE(h.hasGameSpeed);
  EXPECT_FLOAT_EQ(h.gameSpeed, 60.0f);
  EXPECT_TRUE(Data_NewFormat());
  EXPECT_TRUE(g_RunnerOptions.newFormat);
  EXPECT_EQ(Data_StringCount(), 18u);
  EXPECT_TRUE(g_RunnerOptions.noExternalCalls) << "window flag bit 12";
  int32_t instanceSlots = 0, globalSlots = 0;
  Data_VariableSlots(&instanceSlots, &globalSlots);
  EXPECT_EQ(instanceSlots, 1);
  EXPECT_EQ(globalSlots, 2) << "0 in the file";

  ASSERT_EQ(Script_Count(), 2);
  EXPECT_STREQ(Script_Get(0)->name, "scr_move");
  EXPECT_STREQ(Script_Get(1)->name, "scr_hit");
  EXPECT_EQ(Script_Get(1)->codeIndex, 1) << "a file with bytecode names code indexes";

  int32_t count = 0;
  const int32_t* glob = Data_GlobalCode(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(glob[0], 5);
  EXPECT_EQ(glob[1], 3);
  const int32_t* twen = Data_GameEndCode(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(twen[0], 7);
  const char* const* features = Data_FeatureNames(&count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(features[0], "feature_a");
  EXPECT_EQ(features[1], nullptr);

  EXPECT_TRUE(Options_Has(OPTION_FULL_SCREEN));
  EXPECT_TRUE(Options_Has(OPTION_AUDIO));
  EXPECT_FALSE(Options_Has(OPTION_SHOW_CURSOR)) << "the new layout's word replaces the defaults";
  EXPECT_TRUE(g_RuntimeErrorSettings.allErrorsFatal);
  EXPECT_EQ(g_GameOptions.windowColour, 0x102030u);
  EXPECT_EQ(g_SleepMargin, 15) << "@@SleepMargin is consumed";
  EXPECT_EQ(g_GameOptions.constantCount, 2) << "the consumed constants are not kept";
  EXPECT_STREQ(Options_Constant("Author"), "nobody");
  EXPECT_EQ(g_GameOptions.versionMajor, 3);

  const char* enemy = "enemy";
  EXPECT_TRUE(Tags_HasTags(12, 3, &enemy, 1, true)) << "the record's own copy of the text is found";
  const TagList* list = Tags_GetTags(12, 3);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 2);

  // The call operands hold the built-in's index; the variable operand keeps its top bits.
  const uint8_t* image = Data_Image();
  auto word = [&](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, image + at, 4);
    return v;
  };
  EXPECT_EQ(word(g.bytecode + 12), static_cast<uint32_t>(showMessage_));
  EXPECT_EQ(word(g.bytecode + 20), static_cast<uint32_t>(showMessage_));
  EXPECT_EQ(word(g.bytecode + 4) & 0xF8000000u, 0xA0000000u);
  EXPECT_EQ(static_cast<int32_t>(word(g.bytecode + 4) & 0x07FFFFFFu), VarName_Find("hp") & 0x07FFFFFF);
  EXPECT_GE(VarName_Find("hp"), VARIABLE_ID_NAMED_BASE);

  ASSERT_EQ(Data_CodeLocalsCount(), 1);
  EXPECT_STREQ(Data_GetCodeLocals(0)->name, "code_main");
  EXPECT_EQ(Data_GetCodeLocals(0)->count, 1);
  EXPECT_NE(Data_FindChunk(Data_Tag("CODE")), nullptr);
  EXPECT_NE(g_GlobalObject, nullptr) << "the walk makes the global object";
}

int g_Registrations = 0;

TEST_F(DataFile, BuiltinsAreRegisteredOnceWhenTheHeaderIsRead) {
  g_Registrations = 0;
  g_DataRegisterBuiltins = [] { ++g_Registrations; };
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  WriteHeader(f, 17, 2, {}, 30.0f);
  WriteHeader(f, 17, 2, {}, 30.0f);
  f.End(form);
  ASSERT_TRUE(Data_SetImage(f.b.data(), f.Size()));
  EXPECT_TRUE(Data_FirstPass());
  g_DataRegisterBuiltins = nullptr;
  EXPECT_EQ(g_Registrations, 1);
}

TEST_F(DataFile, FormSizeMismatchReadsNoChunk) {
  Game g = MakeGame();
  g.f.Set32(4, g.f.Get32(4) + 4);
  ASSERT_TRUE(Data_SetImage(g.f.b.data(), g.f.Size()));
  EXPECT_FALSE(Data_FirstPass());
  EXPECT_TRUE(HasLine(release_.lines(), "Error attempting to load wad file with unexpected size"));
  EXPECT_FALSE(Data_GetHeader().read);
  EXPECT_TRUE(LoadGameData()) << "the walk is skipped and the first pass has reported the error";
  EXPECT_EQ(Data_ChunkCount(), 0);
  EXPECT_EQ(Script_Count(), 0);
}

TEST_F(DataFile, UnknownTagFailsAfterTheWholeWalk) {
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  WriteHeader(f, 17, 2, {}, 30.0f);
  const uint32_t odd = f.Begin("ZZZ9");
  f.U32(1);
  f.End(odd);
  const uint32_t glob = f.Begin("GLOB");
  f.U32(1);
  f.I32(4);
  f.End(glob);
  f.End(form);
  EXPECT_FALSE(Load(f));
  EXPECT_TRUE(HasLine(errors_.lines(), "unknown Chunk ZZZ9:"));
  int32_t count = 0;
  Data_GlobalCode(&count);
  EXPECT_EQ(count, 1) << "chunks after the unknown one are still read";
}

TEST_F(DataFile, ZeroSizeChunkIsSteppedOverWithoutItsReader) {
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  WriteHeader(f, 17, 2, {}, 30.0f);
  f.Begin("SCPT");  // size 0: its reader would refuse an empty table
  const uint32_t glob = f.Begin("GLOB");
  f.U32(0);
  f.End(glob);
  f.End(form);
  EXPECT_TRUE(Load(f));
  EXPECT_TRUE(HasLine(debug_.lines(), "Process Chunk: SCPT   0"));
  EXPECT_EQ(Data_ChunkCount(), 2) << "GEN8 and GLOB";
  EXPECT_EQ(Data_GetChunk(1)->tag, Data_Tag("GLOB"));
}

TEST_F(DataFile, OlderHeaderKeepsDefaultWindowAndPacesByRoom) {
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  WriteHeader(f, 7, 1, {0}, 0.0f);
  f.End(form);
  EXPECT_TRUE(Load(f));
  EXPECT_EQ(Data_GetHeader().windowWidth, 800u);
  EXPECT_EQ(Data_GetHeader().windowHeight, 480u);
  EXPECT_EQ(Data_GetHeader().windowFlags, 2u);
  EXPECT_FALSE(Data_NewFormat());
  EXPECT_FALSE(Data_GetHeader().hasGameSpeed);
}

TEST_F(DataFile, InAWindowClearsFullScreen) {
  g_RunnerOptions.inAWindow = true;
  Game g = MakeGame();
  ASSERT_TRUE(Load(g.f));
  EXPECT_EQ(Data_GetHeader().windowFlags, 0x1000u);
  EXPECT_FALSE(Options_Has(OPTION_FULL_SCREEN));
}

// Each case breaks one count, size or offset of the game fixture; the loader must refuse the
// file without reading outside it.
TEST_F(DataFile, BrokenFilesAreRefusedNotRead) {
  struct Case {
    const char* name;
    void (*breakIt)(Game& g);
  };
  const Case cases[] = {
      {"chunk size past the end", [](Game& g) { g.f.Set32(ChunkHead(g, "TWEN") + 4, 0x7FFFFFFF); }},
      {"string count too large", [](Game& g) { g.f.Set32(ChunkHead(g, "STRG") + 8, 0x40000000); }},
      {"header text outside", [](Game& g) { g.f.Set32(g.gen8 + 40, 0xFFFFFFF0u); }},
      {"room order too long", [](Game& g) { g.f.Set32(g.gen8 + 128, 0x10000000); }},
      {"script offset outside", [](Game& g) { g.f.Set32(ChunkHead(g, "SCPT") + 12, 0xFFFFFFF0u); }},
      {"glob count too large", [](Game& g) { g.f.Set32(ChunkHead(g, "GLOB") + 8, 1000); }},
      {"feature text outside", [](Game& g) { g.f.Set32(ChunkHead(g, "FEAT") + 12, 0xFFFFFFF0u); }},
      {"tag record outside", [](Game& g) { g.f.Set32(ChunkHead(g, "TAGS") + 8 + 20, 0xFFFFFFF0u); }},
      {"option constants too many", [](Game& g) { g.f.Set32(ChunkHead(g, "OPTN") + 8 + 60, 0x1000000); }},
      {"code entry outside", [](Game& g) { g.f.Set32(ChunkHead(g, "CODE") + 12, 0xFFFFFFF0u); }},
      {"bytecode length past the file", [](Game& g) { g.f.Set32(g.bytecode - 16, 0x7FFFFFFF); }},
      {"function chain leaves the file", [](Game& g) { g.f.Set32(g.bytecode + 12, 0x7FFFFFF0u); }},
      {"function occurrence count huge", [](Game& g) { g.f.Set32(ChunkHead(g, "FUNC") + 8 + 8, 0xFFFFFFFFu); }},
      {"code-locals count huge", [](Game& g) { g.f.Set32(ChunkHead(g, "FUNC") + 8 + 16, 0x10000000); }},
      {"variable chain leaves the file", [](Game& g) { g.f.Set32(ChunkHead(g, "VARI") + 8 + 12 + 16, 0xFFFFFF00u); }},
      {"instance slots beyond records", [](Game& g) { g.f.Set32(ChunkHead(g, "VARI") + 8, 0x7FFFFFFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game g = MakeGame();
    c.breakIt(g);
    ASSERT_TRUE(Data_SetImage(g.f.b.data(), g.f.Size()));
    const bool first = Data_FirstPass();
    const bool walk = first && LoadGameData();
    EXPECT_FALSE(walk);
    EXPECT_TRUE(HasLine(errors_.lines(), "Broken data file") || HasLine(release_.lines(), "ERROR!!!"));
    Data_Free();
    Script_Free();
    RuntimeError_Reset();
  }
}

TEST_F(DataFile, FunctionRecordNamingNothingEndsTheLoadWithExitCodeOne) {
  Function_Free();  // show_message is no longer a built-in
  Game g = MakeGame();
  EXPECT_FALSE(Load(g.f));
  EXPECT_EQ(Data_FatalExitCode(), 1);
  EXPECT_TRUE(HasLine(release_.lines(), "Error on load\nUnable to find function show_message"));
}

TEST_F(DataFile, OldLayoutChainsAndOpcodeTranslation) {
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  WriteHeader(f, 14, 2, {}, 30.0f);
  const uint32_t strg = f.Begin("STRG");
  f.U32(0);
  const uint32_t name = f.Text("show_message");
  const uint32_t var = f.Text("lives_left");
  const uint32_t codeName = f.Text("c");
  f.End(strg);
  const uint32_t code = f.Begin("CODE");
  f.U32(1);
  f.U32(f.Size() + 4);
  f.U32(codeName);
  f.U32(20);  // bytecode follows the 8-byte head
  const uint32_t bc = f.Size();
  f.U32(0x12000000u);  // old compare opcode 0x12: becomes 21 with kind 2
  f.U32(0x41050000u);  // old push (slot 1 -> 5) with a variable operand
  f.U32(0x20000000u);  //   variable operand, 29-bit distance 0
  f.U32(0xDA020000u);  // old call (slot 26 -> 25)
  f.U32(0x00000000u);  //   no operand bit: a plain word
  f.End(code);
  const uint32_t func = f.Begin("FUNC");
  f.U32(name);
  f.U32(1);
  f.U32(bc + 12);  // older files: the word at offset + 4
  f.End(func);
  const uint32_t vari = f.Begin("VARI");
  f.U32(var);
  f.U32(1);
  f.U32(bc + 4);
  f.End(vari);
  f.End(form);
  ASSERT_TRUE(Load(f)) << (errors_.lines().empty() ? "" : errors_.lines()[0]);
  const uint8_t* image = Data_Image();
  auto word = [&](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, image + at, 4);
    return v;
  };
  EXPECT_EQ(word(bc), 0x15000200u) << "compare: new opcode 21, kind = old byte - 16";
  EXPECT_EQ(word(bc + 4), 0x45050000u);
  EXPECT_EQ(word(bc + 8) & 0xF8000000u, 0x20000000u);
  EXPECT_EQ(static_cast<int32_t>(word(bc + 8) & 0x07FFFFFFu), VarName_FindOrAddGlobal("lives_left") & 0x07FFFFFF);
  EXPECT_EQ(word(bc + 12), 0xD9020000u);
  EXPECT_EQ(word(bc + 16), static_cast<uint32_t>(showMessage_)) << "the call's word at offset + 4";
}

// Chains may only patch words inside a code body: an occurrence aimed at a code entry's head (its
// length word) once made the old-code translation run on past the image.
TEST_F(DataFile, OccurrencesOutsideTheCodeBodiesAreRefused) {
  struct Case {
    const char* what;
    bool function;     // a FUNC chain, else a VARI chain
    int32_t target;    // word the chain would patch, relative to the bytecode
  };
  const Case cases[] = {
      {"function chain on the length word", true, -4},
      {"function chain on the name word", true, -8},
      {"function chain straddling the end", true, 18},
      {"function chain past the code", true, 20},
      {"variable chain on the length word", false, -4},
      {"variable chain past the code", false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f;
    const uint32_t form = f.Begin("FORM");
    WriteHeader(f, 14, 2, {}, 30.0f);
    const uint32_t strg = f.Begin("STRG");
    f.U32(0);
    const uint32_t name = f.Text("show_message");
    const uint32_t var = f.Text("lives_left");
    const uint32_t codeName = f.Text("c");
    f.End(strg);
    // FUNC before CODE: its patch lands before the walk translates the code.
    const uint32_t func = f.Begin("FUNC");
    f.U32(name);
    f.U32(c.function ? 1 : 0);
    const uint32_t funcFirst = f.Size();
    f.U32(0);
    f.End(func);
    const uint32_t code = f.Begin("CODE");
    f.U32(1);
    f.U32(f.Size() + 4);
    f.U32(codeName);
    f.U32(20);
    const uint32_t bc = f.Size();
    for (int i = 0; i < 5; ++i) f.U32(0x00000000u);
    f.End(code);
    const uint32_t vari = f.Begin("VARI");
    f.U32(var);
    f.U32(c.function ? 0 : 1);
    const uint32_t variFirst = f.Size();
    f.U32(0);
    f.End(vari);
    f.End(form);
    const uint32_t target = bc + static_cast<uint32_t>(c.target);
    if (c.function)
      f.Set32(funcFirst, target - 4);  // older files: the word at offset + 4
    else
      f.Set32(variFirst, target - 4);  // the operand word at offset + 4
    EXPECT_FALSE(Load(f));
    EXPECT_TRUE(HasLine(errors_.lines(), "an occurrence lies outside the code"));
    uint32_t length;
    std::memcpy(&length, Data_Image() + bc - 4, 4);
    EXPECT_EQ(length, 20u) << "the length word is left as the file has it";
    Data_Free();
    Script_Free();
    RuntimeError_Reset();
    errors_.console.lines.clear();
  }
}

TEST_F(DataFile, TagsOfAnotherVersionLeaveNoTagsButTheGameLoads) {
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  WriteHeader(f, 17, 2, {}, 30.0f);
  const uint32_t tags = f.Begin("TAGS");
  f.U32(2);
  f.U32(0);
  f.U32(0);
  f.End(tags);
  f.End(form);
  EXPECT_TRUE(Load(f));
  EXPECT_TRUE(HasLine(debug_.lines(), "unknown TAGS_VERSION:2 expected:1"));
  EXPECT_EQ(Tags_GetTags(0, 0), nullptr);
}

RValue* NoopScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

TEST_F(DataFile, UnresolvedCompiledNameIsBoundToAStubThatNamesIt) {
  VariableRef speed{"speed", -1, 0}, score{"score", -1, 0};
  VariableRef* variables[] = {&speed, &score, nullptr};
  FunctionRef known{"show_message", 0, 0}, missing{"summon_the_void", 0, 0}, again{"summon_the_void", 0, 0};
  FunctionRef* functions[] = {&known, &missing, &again, nullptr};
  const CompiledFunctionEntry compiled[] = {{"tsl_Object_obj_a_Create_0", {NoopScript}, nullptr}};
  CompiledGameInfo info{};
  info.localNameCount = 1;
  info.instanceNameCount = 8;
  info.compiledFunctionCount = 1;
  info.variables = variables;
  info.functions = functions;
  info.compiledFunctions = compiled;
  Data_SetCompiledGame(&info);

  Bytes f;
  const uint32_t form = f.Begin("FORM");
  WriteHeader(f, 17, 2, {}, 30.0f);
  f.End(form);
  ASSERT_TRUE(Load(f));

  EXPECT_EQ(known.id, showMessage_);
  EXPECT_GE(speed.id, VARIABLE_ID_NAMED_BASE);
  EXPECT_GE(score.id, VARIABLE_ID_NAMED_BASE);
  ASSERT_GE(missing.id, 0) << "never left at -1";
  EXPECT_EQ(again.id, missing.id) << "one stub per name";
  ASSERT_EQ(Data_UnresolvedCount(), 1);
  EXPECT_STREQ(Data_UnresolvedName(0), "summon_the_void");
  EXPECT_TRUE(HasLine(errors_.lines(), "Unresolved function summon_the_void"));

  g_ErrorRaiseMode = ERROR_RAISE_TEXT;
  RValue result{};
  try {
    VM_CallBuiltIn(nullptr, nullptr, &result, 0, missing.id, nullptr);
    ADD_FAILURE() << "the stub must raise";
  } catch (const KXTSLException& e) {
    ASSERT_NE(e.Message(), nullptr);
    EXPECT_STREQ(e.Message(), "Unable to find function summon_the_void");
  }
}

TEST_F(DataFile, ReadsTheFileFromDisk) {
  Game g = MakeGame();
  const std::string path = ::testing::TempDir() + "vn_data_file_test.win";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(g.f.b.data(), 1, g.f.Size(), out);
  std::fclose(out);
  ASSERT_TRUE(Data_ReadFile(path.c_str()));
  EXPECT_EQ(Data_ImageSize(), g.f.Size());
  EXPECT_TRUE(Data_FirstPass() && LoadGameData());
  std::remove(path.c_str());
  EXPECT_FALSE(Data_ReadFile((path + ".missing").c_str()));
}

}  // namespace

namespace {

struct PagesCall {
  int calls = 0;
  uint32_t txtr[2] = {0, 0}, tpag[2] = {0, 0};
  bool answer = true;
} g_Pages;

bool RecordPages(uint8_t* image, uint32_t size, uint32_t txtrOffset, uint32_t txtrSize, uint32_t tpagOffset,
                 uint32_t tpagSize) {
  EXPECT_EQ(image, Data_Image());
  EXPECT_EQ(size, Data_ImageSize());
  ++g_Pages.calls;
  g_Pages.txtr[0] = txtrOffset;
  g_Pages.txtr[1] = txtrSize;
  g_Pages.tpag[0] = tpagOffset;
  g_Pages.tpag[1] = tpagSize;
  return g_Pages.answer;
}

// The texture layer gets TXTR and TPAG once the walk is done; without it the two stay bare ranges.
TEST_F(DataFile, TexturePagesGoToTheTextureLayerAfterTheWalk) {
  Bytes f;
  const uint32_t form = f.Begin("FORM");
  WriteHeader(f, 14, 2, {}, 30.0f);
  const uint32_t tpag = f.Begin("TPAG");
  f.U32(0);
  f.End(tpag);
  const uint32_t txtr = f.Begin("TXTR");
  f.U32(0);
  f.U32(0);
  f.End(txtr);
  f.End(form);
  ASSERT_TRUE(Load(f)) << "no texture layer: kept as ranges";
  Data_Free();
  Script_Free();
  g_Pages = PagesCall();
  g_DataLoadTexturePages = RecordPages;
  EXPECT_TRUE(Load(f));
  EXPECT_EQ(g_Pages.calls, 1);
  EXPECT_EQ(g_Pages.txtr[0], Bytes::Payload(txtr));
  EXPECT_EQ(g_Pages.txtr[1], 8u);
  EXPECT_EQ(g_Pages.tpag[0], Bytes::Payload(tpag));
  EXPECT_EQ(g_Pages.tpag[1], 4u);
  Data_Free();
  Script_Free();
  g_Pages.answer = false;
  EXPECT_FALSE(Load(f)) << "the texture layer refused the pages";
  g_DataLoadTexturePages = nullptr;
}

}  // namespace
