// The headless player over a room of 1,000 instances: entering the room (a fresh game, the data
// file not read again) and stepping 600 frames, without and with the per-frame record. Each
// instance's Step event reads and writes instance variables and moves it, as compiled game
// code does. The labels give the goal per frame and whether this run met it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/core/compiled_game.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/core/variables.h"
#include "engine/runner/instances/instance.h"
#include "tools/harness/harness.h"
#include "tools/harness/play.h"

namespace {

constexpr int32_t kWhole = INT32_MIN;  // the whole variable
constexpr int64_t kFrames = 600;
constexpr double kGoalMsPerFrame = 5.0;
int32_t s_Phase = -1;

void Create(KXObjectBase* self, KXObjectBase*) {
  s_Phase = VarName_FindOrAdd("phase");
  RValue v;
  RValueFromReal(&v, static_cast<CInstance*>(self)->id % 60);
  Variable_SetSelf(self, s_Phase, kWhole, &v);
}

void Step(KXObjectBase* self, KXObjectBase*) {
  auto* in = static_cast<CInstance*>(self);
  RValue phase;
  phase.flags = 0;
  RValueInitUnset(&phase);
  Variable_GetSelf(self, s_Phase, kWhole, &phase, false, false);
  const double p = phase.val + 1.0 >= 60.0 ? 0.0 : phase.val + 1.0;
  RValueAssignReal(&phase, p);
  Variable_SetSelf(self, s_Phase, kWhole, &phase);
  in->SetPosition(in->x + (p < 30.0 ? 1.0f : -1.0f), in->y);
}

const CompiledFunctionEntry kTable[2] = {{"tsl_Object_obj_bench_Create_0", {.event = Create}, nullptr},
                                         {"tsl_Object_obj_bench_Step_0", {.event = Step}, nullptr}};
VariableRef* kNoVariables[1] = {nullptr};
FunctionRef* kNoFunctions[1] = {nullptr};
const CompiledGameInfo kGame = {nullptr, 0, 0, 0, 2, kNoVariables, kNoFunctions, kTable, nullptr};

std::string Description(int32_t count) {
  std::string d = R"({"header": {"bytecode_version": 17, "name": "playbench", "room_order": ["room_bench"]},
    "code": [{"name": "create"}, {"name": "step"}], "variables": {"list": []}, "functions": [],
    "objects": [{"name": "obj_bench", "events": [{"type": "create", "code": "create"},
                                                  {"type": "step", "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "room_bench", "width": 4096, "height": 4096, "instances": [)";
  for (int32_t i = 0; i < count; ++i) {
    if (i) d += ',';
    d += "{\"object\": \"obj_bench\", \"x\": " + std::to_string(i % 1000 * 4) + ", \"y\": " +
         std::to_string(i / 1000 * 8) + "}";
  }
  return d + "]}]}";
}

void BM_EnterAndPlay600Frames(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const bool record = state.range(1) != 0;
  vnharness::Harness files;  // builds the data file
  std::string error;
  if (!files.Build(Description(count), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  vnharness::Play play;
  vnharness::PlayOptions options;
  options.dataPath = files.DataPath();
  options.game = &kGame;
  if (!play.Open(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double ms = 0.0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!play.Reset("room_bench", 1, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    play.recording = record;
    frames += play.Step(kFrames);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(play.record.size());
  }
  play.Close();
  const double perFrame = frames ? ms / static_cast<double>(frames) : 0.0;
  state.counters["ms_per_frame"] = perFrame;
  char label[64];
  std::snprintf(label, sizeof label, "goal <= %.0f ms/frame: %s", kGoalMsPerFrame,
                perFrame <= kGoalMsPerFrame && frames > 0 ? "met" : "not met");
  state.SetLabel(label);
}
BENCHMARK(BM_EnterAndPlay600Frames)->ArgsProduct({{1000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
