// Sequential typed buffer writes and reads of a million values against plain memcpy of the
// same bytes from and to native arrays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/lib/buffer.h"
#include "engine/lib/half_float.h"

namespace {

constexpr int32_t kCount = 1000000;

double Sample(int32_t i) { return static_cast<double>(i % 251) * 0.5 - 40.0; }

RValue Number(double d) {
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, d);
  return v;
}

// The native form of each data type's bytes.
template <typename C>
C Native(int32_t type, double d) {
  if (type == buffer_f16) return static_cast<C>(Half_FromDouble(d));
  if (type == buffer_bool) return static_cast<C>(d > 0.5);
  if constexpr (std::is_floating_point_v<C>) return static_cast<C>(d);
  return static_cast<C>(static_cast<int64_t>(d));
}

template <typename C>
void MemcpyWrite(benchmark::State& state, int32_t type) {
  std::vector<C> values(kCount);
  for (int32_t i = 0; i < kCount; ++i) values[i] = Native<C>(type, Sample(i));
  std::vector<uint8_t> out(static_cast<size_t>(kCount) * sizeof(C));
  for (auto _ : state) {
    uint8_t* at = out.data();
    for (int32_t i = 0; i < kCount; ++i, at += sizeof(C)) memcpy(at, &values[i], sizeof(C));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

template <typename C>
void MemcpyRead(benchmark::State& state, int32_t type) {
  std::vector<uint8_t> in(static_cast<size_t>(kCount) * sizeof(C));
  for (int32_t i = 0; i < kCount; ++i) {
    const C c = Native<C>(type, Sample(i));
    memcpy(in.data() + static_cast<size_t>(i) * sizeof(C), &c, sizeof(C));
  }
  std::vector<C> values(kCount);
  for (auto _ : state) {
    const uint8_t* at = in.data();
    for (int32_t i = 0; i < kCount; ++i, at += sizeof(C)) memcpy(&values[i], at, sizeof(C));
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The script-value side: numbers in, values out, through the buffer's typed operations.
std::vector<RValue> Numbers() {
  std::vector<RValue> values(kCount);
  for (int32_t i = 0; i < kCount; ++i) values[i] = Number(Sample(i));
  return values;
}

template <typename B>
void BufferWrite(benchmark::State& state, int32_t type) {
  const std::vector<RValue> values = Numbers();
  B b(kCount * Buffer_TypeSize(type), buffer_fixed, 1);
  for (auto _ : state) {
    b.Seek(0, 0);
    for (int32_t i = 0; i < kCount; ++i) b.Write(type, &values[i]);
    benchmark::DoNotOptimize(b.data);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

template <typename B>
void BufferRead(benchmark::State& state, int32_t type) {
  const std::vector<RValue> values = Numbers();
  B b(kCount * Buffer_TypeSize(type), buffer_fixed, 1);
  for (int32_t i = 0; i < kCount; ++i) b.Write(type, &values[i]);
  RValue out = Number(0);
  for (auto _ : state) {
    b.Seek(0, 0);
    for (int32_t i = 0; i < kCount; ++i) {
      b.Read(type, &out);
      benchmark::DoNotOptimize(out.v64);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Writing into a grow buffer that starts empty: the doublings are part of the cost.
void BufferWriteGrowing(benchmark::State& state) {
  const std::vector<RValue> values = Numbers();
  for (auto _ : state) {
    IBuffer b;
    for (int32_t i = 0; i < kCount; ++i) b.Write(buffer_u32, &values[i]);
    benchmark::DoNotOptimize(b.data);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

template <typename C>
void RegisterType(const char* name, int32_t type) {
  const std::string n(name);
  // memcpy first: the ratio report divides by the first implementation of each case.
  benchmark::RegisterBenchmark(("BufferWrite/memcpy/" + n).c_str(), MemcpyWrite<C>, type)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BufferWrite/buffer/" + n).c_str(), BufferWrite<Buffer_Standard>, type)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BufferRead/memcpy/" + n).c_str(), MemcpyRead<C>, type)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BufferRead/buffer/" + n).c_str(), BufferRead<Buffer_Standard>, type)
      ->Unit(benchmark::kMillisecond);
}

const bool kRegistered = [] {
  RegisterType<uint8_t>("u8", buffer_u8);
  benchmark::RegisterBenchmark("BufferWrite/fast/u8", BufferWrite<Buffer_Fast>, int32_t{buffer_u8})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BufferRead/fast/u8", BufferRead<Buffer_Fast>, int32_t{buffer_u8})
      ->Unit(benchmark::kMillisecond);
  RegisterType<int8_t>("s8", buffer_s8);
  RegisterType<uint16_t>("u16", buffer_u16);
  RegisterType<int16_t>("s16", buffer_s16);
  RegisterType<uint32_t>("u32", buffer_u32);
  RegisterType<int32_t>("s32", buffer_s32);
  RegisterType<uint16_t>("f16", buffer_f16);
  RegisterType<float>("f32", buffer_f32);
  RegisterType<double>("f64", buffer_f64);
  RegisterType<uint8_t>("bool", buffer_bool);
  RegisterType<uint64_t>("u64", buffer_u64);
  benchmark::RegisterBenchmark("BufferWriteGrowing/buffer/u32", BufferWriteGrowing)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
