// Robin Hood maps against std::unordered_map: insert, find hit, find miss and remove.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"

namespace {

constexpr int kKeys = 10000;

struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

// Keys present in the maps, the same keys in another order, and keys that are absent.
struct IntKeySet {
  std::vector<int32_t> present, shuffled, absent;
  IntKeySet() {
    std::mt19937 rng(42);
    std::vector<int32_t> all(2 * kKeys);
    for (int i = 0; i < 2 * kKeys; ++i) all[i] = 100000 + i * 7;  // variable-id-like
    std::shuffle(all.begin(), all.end(), rng);
    present.assign(all.begin(), all.begin() + kKeys);
    absent.assign(all.begin() + kKeys, all.end());
    shuffled = present;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
  }
};

struct StrKeySet {
  std::vector<std::string> presentText, absentText, probeText;  // probes: copies, other bytes
  std::vector<const char*> present, shuffled, absent;
  StrKeySet() {
    std::mt19937 rng(43);
    for (int i = 0; i < kKeys; ++i) {
      presentText.push_back("variable_" + std::to_string(i * 13));
      absentText.push_back("missing_" + std::to_string(i * 13));
    }
    probeText = presentText;
    for (auto& s : presentText) present.push_back(s.c_str());
    for (auto& s : absentText) absent.push_back(s.c_str());
    for (auto& s : probeText) shuffled.push_back(s.c_str());
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
  }
};

const IntKeySet& IntKeys() {
  static const IntKeySet keys;
  return keys;
}
const StrKeySet& StrKeys() {
  static const StrKeySet keys;
  return keys;
}

// One adapter per map so that each operation is written once.
struct VnInt {
  IntHashMap* map = IntHashMap_Create(8);
  ~VnInt() { IntHashMap_Delete(map); }
  void Insert(int32_t k, int v) { IntHashMap_Insert(map, k, reinterpret_cast<void*>(intptr_t(v + 1))); }
  bool Find(int32_t k) const { return IntHashMap_Find(map, k) != nullptr; }
  void Remove(int32_t k) { IntHashMap_Remove(map, k); }
};

struct StdInt {
  std::unordered_map<int32_t, void*> map;
  void Insert(int32_t k, int v) { map[k] = reinterpret_cast<void*>(intptr_t(v + 1)); }
  bool Find(int32_t k) const { return map.find(k) != map.end(); }
  void Remove(int32_t k) { map.erase(k); }
};

struct VnStr {
  StrHashMap* map = StrHashMap_Create(8);
  ~VnStr() { StrHashMap_Delete(map); }
  void Insert(const char* k, int v) { StrHashMap_Insert(map, k, v); }
  bool Find(const char* k) const { return StrHashMap_Find(map, k) != nullptr; }
  void Remove(const char* k) { StrHashMap_Remove(map, k); }
};

struct StdStr {  // views: neither map copies its key text
  std::unordered_map<std::string_view, int32_t> map;
  void Insert(const char* k, int v) { map[k] = v; }
  bool Find(const char* k) const { return map.find(k) != map.end(); }
  void Remove(const char* k) { map.erase(k); }
};

template <class Map, class Keys>
void Fill(Map& map, const Keys& keys) {
  for (int i = 0; i < kKeys; ++i) map.Insert(keys.present[i], i);
}

template <class Map, auto KeysOf>
void Insert(benchmark::State& state) {
  const auto& keys = KeysOf();
  for (auto _ : state) {
    Map map;
    Fill(map, keys);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Map, auto KeysOf, bool kHit>
void Find(benchmark::State& state) {
  const auto& keys = KeysOf();
  Map map;
  Fill(map, keys);
  const auto& probes = kHit ? keys.shuffled : keys.absent;
  for (auto _ : state) {
    int found = 0;
    for (const auto& k : probes) found += map.Find(k);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Map, auto KeysOf>
void Remove(benchmark::State& state) {
  const auto& keys = KeysOf();
  for (auto _ : state) {
    state.PauseTiming();
    auto* map = new Map;
    Fill(*map, keys);
    state.ResumeTiming();
    for (const auto& k : keys.shuffled) map->Remove(k);
    benchmark::ClobberMemory();
    state.PauseTiming();
    delete map;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

}  // namespace

// std first: the driver prints each later implementation as a ratio of the first.
BENCHMARK(Insert<StdInt, IntKeys>)->Name("Hash/std/int_insert");
BENCHMARK(Insert<VnInt, IntKeys>)->Name("Hash/chash/int_insert");
BENCHMARK(Find<StdInt, IntKeys, true>)->Name("Hash/std/int_find_hit");
BENCHMARK(Find<VnInt, IntKeys, true>)->Name("Hash/chash/int_find_hit");
BENCHMARK(Find<StdInt, IntKeys, false>)->Name("Hash/std/int_find_miss");
BENCHMARK(Find<VnInt, IntKeys, false>)->Name("Hash/chash/int_find_miss");
BENCHMARK(Remove<StdInt, IntKeys>)->Name("Hash/std/int_remove");
BENCHMARK(Remove<VnInt, IntKeys>)->Name("Hash/chash/int_remove");
BENCHMARK(Insert<StdStr, StrKeys>)->Name("Hash/std/str_insert");
BENCHMARK(Insert<VnStr, StrKeys>)->Name("Hash/chash/str_insert");
BENCHMARK(Find<StdStr, StrKeys, true>)->Name("Hash/std/str_find_hit");
BENCHMARK(Find<VnStr, StrKeys, true>)->Name("Hash/chash/str_find_hit");
BENCHMARK(Find<StdStr, StrKeys, false>)->Name("Hash/std/str_find_miss");
BENCHMARK(Find<VnStr, StrKeys, false>)->Name("Hash/chash/str_find_miss");
BENCHMARK(Remove<StdStr, StrKeys>)->Name("Hash/std/str_remove");
BENCHMARK(Remove<VnStr, StrKeys>)->Name("Hash/chash/str_remove");
