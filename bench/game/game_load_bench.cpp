// Loading the game's generated data file and resolving every name (the code entries bound to
// the compiled-function table, the variable and function records, objects, rooms, scripts),
// against an empty data file. Each load runs in a fresh child process, as a launched game
// meets it. The row's label gives the 20 ms goal and whether this run met it; the driver
// prints the ratio full / empty.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/compiled_game.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runner_state.h"
#include "engine/platform/console.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/startup.h"
#include "game/data/generated/tables.h"
#include "game/table/game_table.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

void NothingEvent(KXObjectBase*, KXObjectBase*) {}
RValue* NothingScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

class Quiet : public tagIConsole {
 public:
  const char* VOutput(const char*, va_list) override { return nullptr; }
};

// Every entry does nothing, so the load runs to its end instead of stopping at a stand-in.
std::vector<CompiledFunctionEntry>& QuietTable() {
  static std::vector<CompiledFunctionEntry> table = [] {
    std::vector<CompiledFunctionEntry> t(g_GameFunctionTable, g_GameFunctionTable + g_GameFunctionTableCount);
    for (CompiledFunctionEntry& e : t) {
      const std::string name = e.name;
      if (name.rfind("tsl_Script", 0) == 0 || name.rfind("tsl_GlobalScript", 0) == 0) e.function.script = NothingScript;
      else e.function.event = NothingEvent;
    }
    return t;
  }();
  return table;
}

const CompiledFunctionEntry kEmptyTable[1] = {{"tsl_Object_obj_0_Create_0", {.event = NothingEvent}, nullptr}};
VariableRef* kNoVariables[1] = {nullptr};
FunctionRef* kNoFunctions[1] = {nullptr};
const CompiledGameInfo kEmptyGame = {nullptr, 0, 0, 0, 1, kNoVariables, kNoFunctions, kEmptyTable, nullptr};

const char* kEmptyDescription = R"({"header": {"bytecode_version": 17, "name": "empty", "room_order": ["r"]},
  "code": [{"name": "tsl_Object_obj_0_Create_0"}], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_0", "events": []}], "rooms": [{"name": "r"}]})";

void BM_Load(benchmark::State& state, bool full, double goalMs) {
  InitTSLFunctions();  // the built-ins the records name; start-up registers them afresh
  std::string path;
  CompiledGameInfo game = kEmptyGame;
  char temp[] = "/tmp/vngXXXXXX";
  if (full) {
    path = VN_GAME_DATAFILE;
    game = *GameTable_Info();
    game.compiledFunctions = QuietTable().data();
  } else {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!DataFileWriter_Build(kEmptyDescription, &bytes, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const int fd = mkstemp(temp);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("cannot write the data file");
      return;
    }
    close(fd);
    path = temp;
  }
  malloc_trim(0);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      Quiet quiet;
      if (!std::getenv("VN_BENCH_VERBOSE")) g_DebugConsole = g_ErrorConsole = g_ReleaseConsole = &quiet;
      g_MemoryOutput = [](const char*) {};
      const auto begin = std::chrono::steady_clock::now();
      Runner_SetCompiledGame(&game);
      Runner_PreInit();
      Run_SetGamePath(path.c_str());
      const int32_t started = Runner_StartUp();
      const bool ok = started == RUNNER_CONTINUE && g_RunnerRunning;
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      EndGame();
      Runner_Shutdown();
      const double answer = ok ? ms : -1;
      const ssize_t written = write(fds[1], &answer, sizeof answer);
      _exit(written == sizeof answer ? 0 : 1);
    }
    close(fds[1]);
    double ms = -1;
    const ssize_t got = child > 0 ? read(fds[0], &ms, sizeof ms) : -1;
    close(fds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (got != sizeof ms || ms < 0) {
      state.SkipWithError("the game did not load");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    ++runs;
  }
  if (!full) std::remove(temp);
  const double mean = runs ? total / static_cast<double>(runs) : 0;
  state.counters["goal_ms"] = goalMs;
  char label[64];
  std::snprintf(label, sizeof label, "goal < %.0f ms: %s", goalMs, mean < goalMs ? "met" : "not met");
  state.SetLabel(label);
}

// "GameLoad/<file>/load": the driver prints full / empty.
const int s_registered = [] {
  benchmark::RegisterBenchmark("GameLoad/empty/load", BM_Load, false, 20.0)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
  benchmark::RegisterBenchmark("GameLoad/full/load", BM_Load, true, 20.0)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
  return 0;
}();

}  // namespace
