// Collector costs: one incremental mark slice against its budget, and sweeping 1e5 and 1e6
// short-lived structs, freed on the main thread or handed to the collector thread.
// slice_us should stay near budget_us whatever the heap size: a slice stops at the first
// clock check past the deadline (every 32 objects once the minimum work is done).
// worst_slice_us is the slice right after the heap grew: the minimum work follows the growth
// of the live count and decays by 2% a step.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/core/gc.h"
#include "engine/core/gc_thread.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/platform/timing.h"

namespace {

struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

KXObjectBase* NewStruct() { return KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false); }

// A global object in the permanent generation, as a loaded game has.
KXObjectBase* MakeGlobal() {
  GC_Reset();
  GC_SetAllocGeneration(GC_GENERATION_COUNT - 1);
  KXObjectBase* global = NewStruct();
  GC_SetGlobalObject(global);
  GC_SetAllocGeneration(0);
  return global;
}

void FreeWorld() {
  GC_SetGlobalObject(nullptr);
  GC_CollectAll();
  GC_Reset();
}

// n live structs in 100 chains hanging off the global object; the slices of one automatic
// collection after another are timed one by one.
void MarkSlice(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  GC_SetMultithreaded(false);
  KXObjectBase* global = MakeGlobal();
  for (int32_t chain = 0; chain < 100; ++chain) {
    KXObjectBase* previous = global;
    char name[16];
    for (int32_t i = 0; i < n / 100; ++i) {
      KXObjectBase* o = NewStruct();
      o->AddReal("x", i, 0);
      snprintf(name, sizeof name, "c%d", chain);
      previous->AddObject(previous == global ? name : "next", o, 0);
      previous = o;
    }
  }
  GC_SetTargetFrameTime(100);
  int64_t slices = 0, worst = 0, total = 0;
  for (auto _ : state) {
    const int64_t start = Timing_GetTimeUs();
    GC_Collect(-1);
    const int64_t took = Timing_GetTimeUs() - start;
    state.SetIterationTime(static_cast<double>(took) / 1e6);
    if (!GC_IsMarking()) continue;  // that step finished marking and swept: not a slice
    ++slices;
    total += took;
    if (took > worst) worst = took;
  }
  state.counters["budget_us"] = 100;
  state.counters["slice_us"] = slices ? static_cast<double>(total) / static_cast<double>(slices) : 0;
  state.counters["worst_slice_us"] = static_cast<double>(worst);
  state.counters["slices"] = static_cast<double>(slices);
  FreeWorld();
}
BENCHMARK(MarkSlice)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// n unreachable structs with one member each, swept by a forced collection of generation 0.
void Sweep(benchmark::State& state, bool threaded) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  GC_SetMultithreaded(threaded);
  if (threaded) GC_StartThread();
  MakeGlobal();
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < n; ++i) NewStruct()->AddReal("x", i, 0);
    state.ResumeTiming();
    GC_Collect(0);
    state.PauseTiming();
    if (threaded) {  // the thread's part, outside the main thread's cost
      GC_WaitForThread();
      GC_DrainDeferred();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  FreeWorld();
  if (threaded) GC_StopThread();
  GC_SetMultithreaded(true);
}

void Sweep_MainThread(benchmark::State& state) { Sweep(state, false); }
void Sweep_HandedToThread(benchmark::State& state) { Sweep(state, true); }
BENCHMARK(Sweep_MainThread)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Sweep_HandedToThread)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
