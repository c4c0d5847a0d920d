// Pool allocator against the system malloc on the same allocation patterns.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/memory_manager.h"

namespace {

struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

// Alloc/free pairs of one size, as value cells and small strings do.
template <bool kPool>
void AllocFreePair(benchmark::State& state) {
  size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = kPool ? VN_ALLOC(size) : std::malloc(size);
    benchmark::DoNotOptimize(p);
    if (kPool) MemoryManager_Free(p);
    else std::free(p);
  }
}

// Many live blocks of mixed small sizes, freed in a scattered order.
template <bool kPool>
void ChurnMixed(benchmark::State& state) {
  const int n = 4096;
  std::vector<void*> live(n, nullptr);
  unsigned seed = 12345;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      int slot = int(seed >> 8) % n;
      size_t size = 8 + (seed >> 20) % 500;
      if (live[slot]) {
        if (kPool) MemoryManager_Free(live[slot]);
        else std::free(live[slot]);
      }
      live[slot] = kPool ? VN_ALLOC(size) : std::malloc(size);
    }
  }
  for (void* p : live) {
    if (kPool) MemoryManager_Free(p);
    else std::free(p);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(AllocFreePair<true>)->Name("Memory/pool/alloc_free")->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(AllocFreePair<false>)->Name("Memory/malloc/alloc_free")->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(ChurnMixed<true>)->Name("Memory/pool/churn_mixed");
BENCHMARK(ChurnMixed<false>)->Name("Memory/malloc/churn_mixed");
