// The cost of one frame step over a room of 100, 1,000 and 10,000 instances whose Step event
// reads and writes a few instance variables and calls one built-in the way compiled code does,
// through the whole start-up of a writer-built game (no window, nothing drawn); with the
// profiler off (second argument 0) and measuring every region (1). The unprofiled rows' labels
// give the goal per instance and whether this run met it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/compiled_game.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/core/runner_state.h"
#include "engine/core/var_names.h"
#include "engine/core/variables.h"
#include "engine/core/vm_call.h"
#include "engine/platform/console.h"
#include "engine/runner/objects/profiler.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/startup.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

constexpr int32_t kWhole = INT32_MIN;  // the whole variable, not an element
// 10,000 such instances step in 1 ms, a sixteenth of a frame at 60 frames a second.
constexpr double kGoalNsPerInstance = 100.0;
int32_t s_Counter = -1, s_Speed = -1, s_Abs = -1;
TSLBuiltinFn s_AbsFn = nullptr;

void Create(KXObjectBase* self, KXObjectBase*) {
  // The name tables exist once the game has loaded: the ids are taken here.
  s_Counter = VarName_FindOrAdd("counter");
  s_Speed = VarName_FindOrAdd("speed_v");
  RValue v;
  RValueFromReal(&v, 0.0);
  Variable_SetSelf(self, s_Counter, kWhole, &v);
  RValueFromReal(&v, -1.5);
  Variable_SetSelf(self, s_Speed, kWhole, &v);
}

void Step(KXObjectBase* self, KXObjectBase* other) {
  RValue counter, speed, result;
  counter.flags = speed.flags = result.flags = 0;
  RValueInitUnset(&counter);
  RValueInitUnset(&speed);
  RValueInitUnset(&result);
  Variable_GetSelf(self, s_Counter, kWhole, &counter, false, false);
  Variable_GetSelf(self, s_Speed, kWhole, &speed, false, false);
  RValue* args[1] = {&speed};
  VM_CallBuiltIn(self, other, &result, 1, s_Abs, args);
  RValueAssignReal(&counter, counter.val + result.val);
  Variable_SetSelf(self, s_Counter, kWhole, &counter);
  RValueAssignReal(&speed, -speed.val);
  Variable_SetSelf(self, s_Speed, kWhole, &speed);
}

const CompiledFunctionEntry kTable[2] = {{"tsl_Object_obj_bench_Create_0", {.event = Create}, nullptr},
                                         {"tsl_Object_obj_bench_Step_0", {.event = Step}, nullptr}};
VariableRef* kNoVariables[1] = {nullptr};
FunctionRef* kNoFunctions[1] = {nullptr};
const CompiledGameInfo kGame = {nullptr, 0, 0, 0, 2, kNoVariables, kNoFunctions, kTable, nullptr};

std::string Description(int32_t count) {
  std::string d = R"({"header": {"bytecode_version": 17, "name": "bench", "room_order": ["room_bench"]},
    "code": [{"name": "create"}, {"name": "step"}], "variables": {"list": []}, "functions": [],
    "objects": [{"name": "obj_bench", "events": [{"type": "create", "code": "create"},
                                                  {"type": "step", "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "room_bench", "width": 4096, "height": 4096, "instances": [)";
  for (int32_t i = 0; i < count; ++i) {
    if (i) d += ',';
    d += "{\"object\": \"obj_bench\", \"x\": " + std::to_string(i % 4000) + ", \"y\": " + std::to_string(i / 4000 * 8) +
         ", \"id\": " + std::to_string(100001 + i) + "}";
  }
  return d + "]}]}";
}

class Quiet : public tagIConsole {
 public:
  const char* VOutput(const char*, va_list) override { return nullptr; }
};

void BM_FrameStep(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> bytes;
  std::string error;
  if (!DataFileWriter_Build(Description(count), &bytes, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  char path[] = "/tmp/vnbXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    state.SkipWithError("cannot write the data file");
    return;
  }
  close(fd);

  Quiet quiet;
  tagIConsole* saved[3] = {g_DebugConsole, g_ErrorConsole, g_ReleaseConsole};
  g_DebugConsole = g_ErrorConsole = g_ReleaseConsole = &quiet;
  const MemoryOutputFn savedMemory = g_MemoryOutput;
  g_MemoryOutput = [](const char*) {};
  Runner_SetCompiledGame(&kGame);
  Runner_PreInit();
  Run_SetGamePath(path);
  const int32_t started = Runner_StartUp();
  Function_FindByName("abs", &s_Abs);
  const char* name = nullptr;
  int32_t argc = 0;
  Function_Get(s_Abs, &name, &s_AbsFn, &argc);
  if (started != RUNNER_CONTINUE || !g_RunnerRunning || !s_AbsFn) {
    state.SkipWithError("the game did not start");
  } else {
    if (state.range(1)) {
      Profiler_Init(nullptr, 0);
      Profiler_SetEnabled(true);
      for (auto _ : state) {
        Profiler_FrameStart();
        Profiler_BeginStep();
        DoFrameStep();
        Profiler_EndStep();
        Profiler_FrameEnd();
      }
      Profiler_Free();
    } else {
      const auto start = std::chrono::steady_clock::now();
      for (auto _ : state) DoFrameStep();
      const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
      const double perInstance =
          state.iterations() ? took.count() / static_cast<double>(state.iterations()) / count : 0.0;
      state.counters["ns_per_instance"] = perInstance;
      state.counters["goal_ns"] = kGoalNsPerInstance;
      char label[64];
      std::snprintf(label, sizeof label, "goal <= %.0f ns/instance: %s", kGoalNsPerInstance,
                    perInstance <= kGoalNsPerInstance ? "met" : "not met");
      state.SetLabel(label);
    }
    state.SetItemsProcessed(state.iterations() * count);
  }
  EndGame();
  Runner_Shutdown();
  Runner_ResetState();
  Runner_SetCompiledGame(nullptr);
  g_DebugConsole = saved[0];
  g_ErrorConsole = saved[1];
  g_ReleaseConsole = saved[2];
  g_MemoryOutput = savedMemory;
  std::remove(path);
}
BENCHMARK(BM_FrameStep)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
