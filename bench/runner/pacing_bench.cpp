// Pacing without a presenting display: the real runner on the real clock runs a speed-60 game
// for 300 frames; the fps counter reads the frames per second of wall time (60 on an idle
// machine; a loaded one oversleeps).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/compiled_game.h"
#include "engine/core/memory_manager.h"
#include "engine/platform/console.h"
#include "engine/runner/startup.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

class Quiet : public tagIConsole {
 public:
  const char* VOutput(const char*, va_list) override { return nullptr; }
};

struct Count {
  int64_t ticks = 0;
  int64_t limit = 0;
  std::chrono::steady_clock::time_point first, last;  // the first tick's start, the last's end
  Quiet quiet;
};

void BeforeTick(void* user) {
  auto* c = static_cast<Count*>(user);
  if (c->ticks == 0) c->first = std::chrono::steady_clock::now();
}

void Started(void* user) {
  auto* c = static_cast<Count*>(user);
  g_DebugConsole = g_ErrorConsole = g_ReleaseConsole = &c->quiet;
}
bool StopAfter(void* user) {
  auto* c = static_cast<Count*>(user);
  c->last = std::chrono::steady_clock::now();
  return ++c->ticks >= c->limit;
}

VariableRef* kNoVariables[1] = {nullptr};
FunctionRef* kNoFunctions[1] = {nullptr};
const CompiledGameInfo kGame = {nullptr, 0, 0, 0, 0, kNoVariables, kNoFunctions, nullptr, nullptr};

void BM_HeadlessPacing(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  std::string error;
  const char* description = R"({"header": {"bytecode_version": 17, "name": "pacing", "game_speed": 60,
    "room_order": ["room_a"]}, "code": [], "variables": {"list": []}, "functions": [], "objects": [],
    "rooms": [{"name": "room_a"}]})";
  if (!DataFileWriter_Build(description, &bytes, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  char path[] = "/tmp/vnpXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    state.SkipWithError("cannot write the data file");
    return;
  }
  close(fd);
  tagIConsole* saved[3] = {g_DebugConsole, g_ErrorConsole, g_ReleaseConsole};
  const MemoryOutputFn savedMemory = g_MemoryOutput;
  const std::string line = std::string("-game ") + path;
  double fps = 0.0;
  for (auto _ : state) {
    Count count;
    count.limit = state.range(0);
    const RunnerLoopHooks hooks{BeforeTick, StopAfter, Started, nullptr, &count, nullptr};
    Runner_SetCompiledGame(&kGame);
    Runner_SetLoopHooks(&hooks);
    Runner_Main(line.c_str(), "");
    // From the start of the first tick to the end of the last: start-up and shutdown left out.
    const double seconds = std::chrono::duration<double>(count.last - count.first).count();
    Runner_SetLoopHooks(nullptr);
    Runner_SetCompiledGame(nullptr);
    g_DebugConsole = saved[0];
    g_ErrorConsole = saved[1];
    g_ReleaseConsole = saved[2];
    fps = count.ticks > 1 ? static_cast<double>(count.ticks - 1) / seconds : 0.0;
  }
  g_MemoryOutput = savedMemory;
  state.counters["fps"] = fps;
  std::remove(path);
}
BENCHMARK(BM_HeadlessPacing)->Arg(300)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
