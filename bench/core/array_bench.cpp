// Filling a script array element by element, against std::vector, from 1e3 to 1e6 elements.
// per_element should stay flat across sizes: growth is amortised constant time. From about
// 1e5 elements the storage comes as fresh pages from the kernel on every iteration (the C heap
// hands large freed blocks back), which adds a constant cost per byte to every implementation
// alike; GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=4294967296
// keeps the pages and shows the flat line without it.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/array.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"

namespace {

struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

void PerElement(benchmark::State& state, int64_t n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_element"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// Compiled code's path: the element is prepared, then stored into.
void ArrayFill_PrepareWrite(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    RValue v{};
    v.kind = RVK_UNDEFINED;
    for (int32_t i = 0; i < n; ++i) RValueFromReal(RValueArrayPrepareWrite(&v, i), i);
    benchmark::DoNotOptimize(v.pArray->items);
    delete v.pArray;  // the collector's job in the runtime
  }
  PerElement(state, n);
}

// The variable layer's path.
void ArrayFill_SetElement(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    RValue v{};
    v.kind = RVK_UNDEFINED;
    RValue source{};
    for (int32_t i = 0; i < n; ++i) {
      RValueFromReal(&source, i);
      RValueSetElement(&v, &source, nullptr, i);
    }
    benchmark::DoNotOptimize(v.pArray->items);
    delete v.pArray;
  }
  PerElement(state, n);
}

void ArrayFill_StdVector(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    std::vector<RValue> v;
    for (int32_t i = 0; i < n; ++i) {
      v.emplace_back();
      RValueFromReal(&v.back(), i);
    }
    benchmark::DoNotOptimize(v.data());
  }
  PerElement(state, n);
}

BENCHMARK(ArrayFill_StdVector)->Name("ArrayFill/std_vector")->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(ArrayFill_PrepareWrite)->Name("ArrayFill/prepare_write")->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(ArrayFill_SetElement)->Name("ArrayFill/set_element")->RangeMultiplier(10)->Range(1000, 1000000);

}  // namespace
