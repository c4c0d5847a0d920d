// Value operators on numbers, int32s and strings: add, compound add, compare and equality.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/operators.h"

namespace {

constexpr int kValues = 1024;

struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

// kValues operands of one kind, made once and kept for the run.
struct Operands {
  std::vector<RValue> values;
  explicit Operands(uint32_t kind) : values(kValues) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> digits(0, 99999);
    for (RValue& v : values) {
      v.flags = 0;
      const int32_t n = digits(rng);
      switch (kind) {
        case RVK_NUMBER: RValueFromReal(&v, n * 0.25); break;
        case RVK_INT32:
          v.v64 = 0;
          v.v32 = n;
          v.kind = RVK_INT32;
          break;
        default: RValueInitString(&v, ("name_" + std::to_string(n)).c_str()); break;
      }
    }
  }
};

// Kept until the process ends: releasing strings after the allocator has gone would not do.
const Operands& Of(uint32_t kind) {
  static const Operands* numbers = new Operands(RVK_NUMBER);
  static const Operands* ints = new Operands(RVK_INT32);
  static const Operands* strings = new Operands(RVK_STRING);
  return *(kind == RVK_NUMBER ? numbers : kind == RVK_INT32 ? ints : strings);
}

template <uint32_t kKind>
void Add(benchmark::State& state) {
  const auto& v = Of(kKind).values;
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      RValue r = RValueAdd(&v[i], &v[(i + 1) % kValues]);
      benchmark::DoNotOptimize(r);
      RValueDestroy(&r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// left += right, the left operand made afresh from the first operand each time.
template <uint32_t kKind>
void AddAssign(benchmark::State& state) {
  const auto& v = Of(kKind).values;
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      RValue left;
      RValueCopyConstruct(&left, &v[i]);
      RValueAddAssign(&left, &v[(i + 1) % kValues]);
      benchmark::DoNotOptimize(left);
      RValueDestroy(&left);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

template <uint32_t kKind>
void Less(benchmark::State& state) {
  const auto& v = Of(kKind).values;
  for (auto _ : state) {
    int less = 0;
    for (int i = 0; i < kValues; ++i) less += RValueLess(&v[i], &v[(i + 1) % kValues]);
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

template <uint32_t kKind>
void Equal(benchmark::State& state) {
  const auto& v = Of(kKind).values;
  for (auto _ : state) {
    int equal = 0;
    for (int i = 0; i < kValues; ++i) equal += RValueEqual(&v[i], &v[(i + 7) % kValues]);
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// A number against an int32: the single-precision rule of the full comparison.
void LessNumberInt32(benchmark::State& state) {
  const auto& n = Of(RVK_NUMBER).values;
  const auto& i32 = Of(RVK_INT32).values;
  for (auto _ : state) {
    int less = 0;
    for (int i = 0; i < kValues; ++i) less += RValueLess(&n[i], &i32[i]);
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// A number times a string: the repetition rule.
void Repeat(benchmark::State& state) {
  const auto& s = Of(RVK_STRING).values;
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      RValue r = RValueMulIntLhs(3, &s[i]);
      benchmark::DoNotOptimize(r);
      RValueDestroy(&r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

}  // namespace

BENCHMARK(Add<RVK_NUMBER>)->Name("Operators/number/add");
BENCHMARK(Add<RVK_INT32>)->Name("Operators/int32/add");
BENCHMARK(Add<RVK_STRING>)->Name("Operators/string/add");
BENCHMARK(AddAssign<RVK_NUMBER>)->Name("Operators/number/add_assign");
BENCHMARK(AddAssign<RVK_INT32>)->Name("Operators/int32/add_assign");
BENCHMARK(AddAssign<RVK_STRING>)->Name("Operators/string/add_assign");
BENCHMARK(Less<RVK_NUMBER>)->Name("Operators/number/compare");
BENCHMARK(Less<RVK_INT32>)->Name("Operators/int32/compare");
BENCHMARK(Less<RVK_STRING>)->Name("Operators/string/compare");
BENCHMARK(Equal<RVK_NUMBER>)->Name("Operators/number/equal");
BENCHMARK(Equal<RVK_INT32>)->Name("Operators/int32/equal");
BENCHMARK(Equal<RVK_STRING>)->Name("Operators/string/equal");
BENCHMARK(LessNumberInt32)->Name("Operators/number_int32/compare");
BENCHMARK(Repeat)->Name("Operators/string/repeat");
