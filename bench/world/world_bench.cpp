// Per-frame costs of the world layer: updating 10,000 active time sources in one frame, and a
// grid path across an open 200 x 200 motion grid. Each reports its budget beside its time.
#include <benchmark/benchmark.h>

#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/runner/paths/path.h"
#include "engine/world/motion_plan.h"
#include "engine/world/time_builtins.h"
#include "engine/world/time_source.h"

namespace {

void F_Nothing(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

// Sources under the game time source that count frames and do not come due while measured.
void UpdateTenThousandSources(benchmark::State& state) {
  TimeFunctions_Register();
  RValue callback;
  RValueFromReal(&callback, Function_Add("bench_nothing", F_Nothing, -1));
  CTimeSource* game = TimeSource_Root(TS_ROOT_GAME);
  for (int i = 0; i < 10000; ++i) game->AddChild(1e9, TS_FRAMES, &callback, nullptr, -1, 1)->Start();
  for (auto _ : state) {
    TimeSource_AdvanceRoots(16666);
    TimeSource_UpdateRoots(16666);
  }
  state.counters["budget_us"] = 500;
  TimeSource_ResetAll();
  Function_Free();
}
BENCHMARK(UpdateTenThousandSources)->Unit(benchmark::kMicrosecond);

void GridPathAcrossOpenGrid(benchmark::State& state) {
  const int32_t grid = MPGrid_Create(0, 0, 200, 200, 8, 8);
  const int32_t path = Path_Add();
  bool found = true;
  for (auto _ : state) {
    found = MPGrid_Path(grid, path, 3, 3, 1597, 1597, state.range(0) != 0) && found;
  }
  if (!found) state.SkipWithError("no path found");
  state.counters["budget_us"] = 2000;
  MPGrid_FreeAll();
  Path_FreeAll();
}
BENCHMARK(GridPathAcrossOpenGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
