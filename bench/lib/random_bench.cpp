// The runtime's WELL512a generator against the standard library's Mersenne twister.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "engine/core/random.h"

namespace {

void Well512aNext(benchmark::State& state) {
  Random_SetSeed(1);
  for (auto _ : state) benchmark::DoNotOptimize(Random_Next());
}

void Mt19937Next(benchmark::State& state) {
  std::mt19937 gen(1);
  for (auto _ : state) benchmark::DoNotOptimize(gen());
}

// Both scale a 32-bit draw the same way, so only the generators differ.
void Well512aReal(benchmark::State& state) {
  Random_SetSeed(1);
  double x = 100.0;
  benchmark::DoNotOptimize(x);
  for (auto _ : state) benchmark::DoNotOptimize(Random_Real(x));
}

void Mt19937Real(benchmark::State& state) {
  std::mt19937 gen(1);
  double x = 100.0;
  benchmark::DoNotOptimize(x);
  for (auto _ : state) benchmark::DoNotOptimize(double(gen()) * 2.3283064365386963e-10 * x);
}

}  // namespace

BENCHMARK(Well512aNext)->Name("Random/well512a/next");
BENCHMARK(Mt19937Next)->Name("Random/mt19937/next");
BENCHMARK(Well512aReal)->Name("Random/well512a/real");
BENCHMARK(Mt19937Real)->Name("Random/mt19937/real");
