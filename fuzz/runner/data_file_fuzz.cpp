// Fuzz target: a whole data file through the first pass and the chunk walk, with a compiled
// game's name records to resolve, and the same bytes as a debug companion file. Input: the image.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/builtins.h"
#include "engine/core/compiled_game.h"
#include "engine/core/error.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/datafile/debug_info.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/core/runtime_error.h"
#include "engine/runner/datafile/tags.h"
#include "engine/runner/extensions/dll_calls.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Noop(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}
RValue* NoopScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

DummyConsole s_Quiet;

VariableRef s_Speed{"speed", -1, 0}, s_Score{"score", -1, 0};
VariableRef* s_Variables[] = {&s_Speed, &s_Score, nullptr};
FunctionRef s_Known{"show_message", 0, 0}, s_Missing{"not_a_function", 0, 0};
FunctionRef* s_Functions[] = {&s_Known, &s_Missing, nullptr};
const CompiledFunctionEntry s_Compiled[] = {{"tsl_Script_scr_move", {NoopScript}, nullptr}};

// Extension packages in the input bind their functions: nothing native is ever opened here.
void* NoOpen(const char*) { return nullptr; }
void* NoSymbol(void*, const char*) { return nullptr; }
void NoClose(void*) {}
const char* NoError() { return nullptr; }
const DllSystem kNoLibraries = {NoOpen, NoSymbol, NoClose, NoError};

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  g_DllSystem = &kNoLibraries;
  g_DebugConsole = &s_Quiet;
  g_ErrorConsole = &s_Quiet;
  g_ReleaseConsole = &s_Quiet;
  g_ErrorRaiseMode = ERROR_RAISE_REPORT;
  g_RuntimeErrorSettings.headless = true;
  // Several built-ins, so a resolved chain writes ids other than 0: "show_message" gets a large one,
  // which a patch aimed at a length word would turn into a length past the image.
  const char* named[] = {"show_debug_message", "array_length", "instance_create", "draw_text"};
  for (const char* name : named) Function_Add(name, Noop, -1);
  char filler[32];
  for (int i = 0; i < 250; ++i) {
    std::snprintf(filler, sizeof filler, "fuzz_builtin_%d", i);
    Function_Add(filler, Noop, -1);
  }
  Function_Add("show_message", Noop, -1);
  Function_Add("string_length", Noop, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  SetUpOnce();
  static CompiledGameInfo info{};
  info.localNameCount = 1;
  info.instanceNameCount = 4;
  info.compiledFunctionCount = 1;
  info.variables = s_Variables;
  info.functions = s_Functions;
  info.compiledFunctions = s_Compiled;
  s_Speed.id = s_Score.id = -1;
  s_Known.id = s_Missing.id = 0;
  Data_SetCompiledGame((size & 1) ? &info : nullptr);

  RuntimeError_Reset();
  g_ErrorRaiseMode = ERROR_RAISE_REPORT;
  Check(Data_SetImage(data, static_cast<uint32_t>(size)));
  if (Data_FirstPass()) {
    const bool loaded = LoadGameData();
    // Whatever loaded must be readable in full.
    for (int32_t i = 0; i < Data_ChunkCount(); ++i) {
      const DataChunk* c = Data_GetChunk(i);
      Check(c->offset <= Data_ImageSize() && c->size <= Data_ImageSize() - c->offset);
    }
    for (int32_t i = 0; i < Script_Count(); ++i)
      if (CScript* s = Script_Get(i)) Check(!s->name || std::strlen(s->name) < Data_ImageSize());
    int32_t n = 0;
    const char* const* features = Data_FeatureNames(&n);
    for (int32_t i = 0; i < n; ++i)
      if (features[i]) Check(std::strlen(features[i]) < Data_ImageSize());
    for (int32_t i = 0; i < g_GameOptions.constantCount; ++i) Check(Options_Constant(g_GameOptions.constants[i].name));
    const DataHeader& h = Data_GetHeader();
    if (h.read && h.projectName) Check(std::strlen(h.projectName) < Data_ImageSize());
    if (loaded && (size & 1)) Check(s_Missing.id >= 0 && s_Known.id >= 0);
    const char* query[] = {"enemy"};
    Tags_HasTags(0, 0, query, 1, false);
  }
  if (DebugInfo_Load(data, static_cast<uint32_t>(size))) {
    for (int32_t code = -1; code < 8; ++code) {
      if (const uint8_t* table = DebugInfo_GetEntry(code)) {
        uint32_t n;
        std::memcpy(&n, table, 4);
        volatile int32_t last[2] = {0, 0};  // the sanitizer sees a table that runs past the copy
        if (n / 2 > 0) std::memcpy(const_cast<int32_t*>(last), table + 4 + uint64_t{n / 2 - 1} * 8, 8);
      }
      if (const char* text = DebugInfo_SourceText(code)) Check(std::strlen(text) <= size);
    }
  }
  DebugInfo_Free();
  Data_Free();
  Script_Free();
  OPTN_Free();
  VarName_FreeTables();
  Data_SetCompiledGame(nullptr);
  return 0;
}
