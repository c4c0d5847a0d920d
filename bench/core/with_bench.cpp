// `with` over every instance of an object, from 1,000 to 16,000 instances. per_instance should
// stay flat across sizes, and the fitted complexity be O(N): gathering the object's own list
// must not scan for duplicates. A few instances pending in the changed-object list are
// gathered too, as in a step where objects changed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/instance_seam.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/core/with_iter.h"

namespace {

struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

// The iterator only hands the instances around; they are never read here.
std::vector<uintptr_t> s_storage;
std::vector<KXObjectBase*> s_listed;
std::vector<KXObjectBase*> s_changed;

uint32_t NoFlags(const KXObjectBase*) { return 0; }
void ForEachOfObject(int32_t, InstanceSource source, InstanceVisitFn visit, void* context) {
  static const std::vector<KXObjectBase*> kNone;
  const std::vector<KXObjectBase*>* from = source == INSTANCES_LISTED ? &s_listed
                                           : source == INSTANCES_CHANGED_OBJECT ? &s_changed
                                                                                : &kNone;
  for (KXObjectBase* o : *from)
    if (!visit(o, context)) return;
}
const InstanceSeam kSeam = {nullptr, NoFlags, nullptr, ForEachOfObject, nullptr, nullptr};

void MakeInstances(int32_t n) {
  s_storage.assign(static_cast<size_t>(n), 0);
  s_listed.clear();
  for (uintptr_t& cell : s_storage) s_listed.push_back(reinterpret_cast<KXObjectBase*>(&cell));
  s_changed.assign(s_listed.begin(), s_listed.begin() + 4);  // changed this step: seen again
}

void With_Object(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  MakeInstances(n);
  g_InstanceSeam = &kSeam;
  RValue target{};
  RValueFromReal(&target, 0);
  KXObjectBase* self = nullptr;
  KXObjectBase* other = nullptr;
  int64_t passes = 0;
  for (auto _ : state) {
    WithIterator it;
    if (VM_WithBegin(&it, &self, &other, &target) > 0) {
      do ++passes;
      while (VM_WithNext(&it, &self, &other));
    }
    VM_WithEnd(&it, &self, &other);
  }
  benchmark::DoNotOptimize(passes);
  g_InstanceSeam = nullptr;
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_instance"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(With_Object)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Complexity(benchmark::oN);

}  // namespace
