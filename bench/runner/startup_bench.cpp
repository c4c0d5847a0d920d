// Start-up and shutdown of a writer-built game, headless: a full-size data file (6,500 code
// entries, 4,800 variable names, 2,500 function records, 1,000 objects, 200 rooms) and a tiny
// one (one object, one room), each start-up in a fresh child process. Each row's label gives
// the goal and whether this run met it.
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
#include "tools/datafile_writer/datafile_writer.h"

namespace {

void Nothing(KXObjectBase*, KXObjectBase*) {}

const CompiledFunctionEntry kTable[1] = {{"tsl_Object_obj_0_Create_0", {.event = Nothing}, nullptr}};
VariableRef* kNoVariables[1] = {nullptr};
FunctionRef* kNoFunctions[1] = {nullptr};
const CompiledGameInfo kGame = {nullptr, 0, 0, 0, 1, kNoVariables, kNoFunctions, kTable, nullptr};

struct Size {
  int codes, variables, functions, objects, rooms, instancesPerRoom;
};

std::string Description(const Size& s) {
  std::string d = R"({"header": {"bytecode_version": 17, "name": "startup", "room_order": [)";
  for (int i = 0; i < s.rooms; ++i) d += (i ? ",\"r_" : "\"r_") + std::to_string(i) + "\"";
  d += "]}, \"code\": [";
  for (int i = 0; i < s.codes; ++i) d += (i ? ",{\"name\": \"c_" : "{\"name\": \"c_") + std::to_string(i) + "\"}";
  d += "], \"variables\": {\"list\": [";
  for (int i = 0; i < s.variables; ++i)
    d += (i ? ",{\"name\": \"v_" : "{\"name\": \"v_") + std::to_string(i) + "\", \"id\": " + std::to_string(i) + "}";
  // Function records name the built-ins, found by name at load, from the last registered back.
  d += "]}, \"functions\": [";
  for (int i = 0; i < s.functions && Function_Count() > 0; ++i)
    d += std::string(i ? "," : "") + "{\"name\": \"" + Function_GetEntry(Function_Count() - 1 - i % Function_Count())->name + "\"}";
  d += "], \"objects\": [";
  for (int i = 0; i < s.objects; ++i)
    d += (i ? ",{\"name\": \"obj_" : "{\"name\": \"obj_") + std::to_string(i) +
         "\", \"events\": [{\"type\": \"create\", \"code\": \"c_0\"}]}";  // the compiled one
  d += "], \"rooms\": [";
  int id = 100001;
  for (int r = 0; r < s.rooms; ++r) {
    d += (r ? ",{\"name\": \"r_" : "{\"name\": \"r_") + std::to_string(r) + "\", \"instances\": [";
    for (int k = 0; k < s.instancesPerRoom; ++k)
      d += (k ? ",{\"object\": \"obj_" : "{\"object\": \"obj_") + std::to_string((r * 7 + k) % s.objects) +
           "\", \"x\": " + std::to_string(k * 16) + ", \"y\": 0, \"id\": " + std::to_string(id++) + "}";
    d += "]}";
  }
  return d + "]}";
}

class Quiet : public tagIConsole {
 public:
  const char* VOutput(const char*, va_list) override { return nullptr; }
};

void BM_StartUp(benchmark::State& state, Size size, double goalMs) {
  InitTSLFunctions();  // the built-ins the records name; start-up registers them afresh
  std::vector<uint8_t> bytes;
  std::string error;
  if (!DataFileWriter_Build(Description(size), &bytes, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  char path[] = "/tmp/vnsXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    state.SkipWithError("cannot write the data file");
    return;
  }
  close(fd);

  // Each start-up runs in a fresh child of this process, so that it meets the allocator and
  // the tables as a launched game does: nothing made by an earlier start-up is reused.
  double total = 0;
  int64_t runs = 0;
  std::vector<uint8_t>().swap(bytes);
  malloc_trim(0);  // the writer's freed blocks consolidated here, not in every child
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
      Runner_SetCompiledGame(&kGame);
      Runner_PreInit();
      Run_SetGamePath(path);
      const int32_t started = Runner_StartUp();
      const bool ok = started == RUNNER_CONTINUE && g_RunnerRunning;
      EndGame();
      Runner_Shutdown();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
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
      state.SkipWithError("the game did not start");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    ++runs;
  }
  std::remove(path);
  state.counters["goal_ms"] = goalMs;
  const double mean = runs ? total / static_cast<double>(runs) : 0;
  char label[64];
  std::snprintf(label, sizeof label, "goal < %.0f ms: %s", goalMs, mean < goalMs ? "met" : "not met");
  state.SetLabel(label);
}

BENCHMARK_CAPTURE(BM_StartUp, full_size, Size{6500, 4800, 2500, 1000, 200, 5}, 20.0)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(BM_StartUp, tiny, Size{2, 1, 0, 1, 1, 1}, 5.0)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
