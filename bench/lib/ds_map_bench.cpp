// ds_map against std::unordered_map and a Lua 5.4 table: adding n keys to an empty map and
// freeing it, finding each key, and replacing each key's value, for n from 100 to 100000,
// with text keys and with real keys. The map is driven through its built-ins, as compiled
// game code calls them, with its default 256 buckets; Lua runs its loops in Lua.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/bench_goals.h"
#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/lib/ds_builtins.h"

namespace {

// The pools on, as in a running game.
struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

constexpr int kMaxKeys = 100000;

const std::vector<double>& RealKeys() {
  static const std::vector<double> keys = [] {
    std::mt19937_64 gen(2024);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<double> k(kMaxKeys);
    for (int i = 0; i < kMaxKeys; ++i) k[i] = dist(gen) + i * 1e-3;  // distinct
    return k;
  }();
  return keys;
}

const std::vector<std::string>& TextKeys() {
  static const std::vector<std::string> keys = [] {
    std::mt19937 gen(7);
    std::vector<std::string> k(kMaxKeys);
    for (int i = 0; i < kMaxKeys; ++i) k[i] = "item_" + std::to_string(gen() % 100000) + "_" + std::to_string(i);
    return k;
  }();
  return keys;
}

RValue Num(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = RVK_NUMBER;
  return v;
}

// The keys as script values; the text records live for the whole run.
const std::vector<RValue>& KeyValues(bool text) {
  static const std::vector<RValue> reals = [] {
    std::vector<RValue> v;
    for (double d : RealKeys()) v.push_back(Num(d));
    return v;
  }();
  static const std::vector<RValue> texts = [] {
    std::vector<RValue> v(kMaxKeys);
    for (int i = 0; i < kMaxKeys; ++i) {
      v[i].flags = 0;
      RValueInitString(&v[i], TextKeys()[i].c_str());
    }
    return v;
  }();
  return text ? texts : reals;
}

TSLBuiltinFn Builtin(const char* name) {
  static const bool registered = (Ds_RegisterBuiltins(), true);
  (void)registered;
  return Function_GetEntry(Function_FindBuiltIn(name))->function;
}

double Call(TSLBuiltinFn fn, int argc, RValue* args) {
  RValue result = Num(0);
  result.kind = RVK_UNDEFINED;
  fn(result, nullptr, nullptr, argc, args);
  const double d = result.val;
  RValueDestroy(&result);
  return d;
}

struct MapCalls {
  TSLBuiltinFn create = Builtin("ds_map_create");
  TSLBuiltinFn destroy = Builtin("ds_map_destroy");
  TSLBuiltinFn add = Builtin("ds_map_add");
  TSLBuiltinFn find = Builtin("ds_map_find_value");
  TSLBuiltinFn replace = Builtin("ds_map_replace");

  double NewFilled(bool text, int n) const {
    const double map = Call(create, 0, nullptr);
    const std::vector<RValue>& keys = KeyValues(text);
    RValue args[3] = {Num(map), Num(0), Num(0)};
    for (int i = 0; i < n; ++i) {
      args[1] = keys[i];
      args[2].val = i;
      Call(add, 3, args);
    }
    return map;
  }
  void Destroy(double map) const {
    RValue arg = Num(map);
    Call(destroy, 1, &arg);
  }
};

// ---------------------------------------------------------------------------------------
// ds_map

void DsMapAdd(benchmark::State& state, bool text) {
  const int n = static_cast<int>(state.range(0));
  MapCalls calls;
  KeyValues(text);  // made once, outside the timing
  for (auto _ : state) {
    const double map = calls.NewFilled(text, n);
    benchmark::DoNotOptimize(map);
    calls.Destroy(map);  // as the other two free their maps inside the loop
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void DsMapFind(benchmark::State& state, bool text) {
  const int n = static_cast<int>(state.range(0));
  MapCalls calls;
  const double map = calls.NewFilled(text, n);
  const std::vector<RValue>& keys = KeyValues(text);
  RValue args[2] = {Num(map), Num(0)};
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      args[1] = keys[i];
      sum += Call(calls.find, 2, args);
    }
    benchmark::DoNotOptimize(sum);
  }
  calls.Destroy(map);
  state.SetItemsProcessed(state.iterations() * n);
}

void DsMapReplace(benchmark::State& state, bool text) {
  const int n = static_cast<int>(state.range(0));
  MapCalls calls;
  const double map = calls.NewFilled(text, n);
  const std::vector<RValue>& keys = KeyValues(text);
  RValue args[3] = {Num(map), Num(0), Num(0)};
  double round = 0;
  for (auto _ : state) {
    args[2].val = ++round;
    double replaced = 0;
    for (int i = 0; i < n; ++i) {
      args[1] = keys[i];
      replaced += Call(calls.replace, 3, args);
    }
    benchmark::DoNotOptimize(replaced);
  }
  calls.Destroy(map);
  state.SetItemsProcessed(state.iterations() * n);
}

// ---------------------------------------------------------------------------------------
// std::unordered_map

template <typename K>
const std::vector<K>& PlainKeys();
template <>
const std::vector<double>& PlainKeys<double>() { return RealKeys(); }
template <>
const std::vector<std::string>& PlainKeys<std::string>() { return TextKeys(); }

template <typename K>
void StdAdd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<K>& keys = PlainKeys<K>();
  for (auto _ : state) {
    std::unordered_map<K, double> m;
    for (int i = 0; i < n; ++i) m.emplace(keys[i], i);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <typename K>
void StdFind(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<K>& keys = PlainKeys<K>();
  std::unordered_map<K, double> m;
  for (int i = 0; i < n; ++i) m.emplace(keys[i], i);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += m.find(keys[i])->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <typename K>
void StdReplace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<K>& keys = PlainKeys<K>();
  std::unordered_map<K, double> m;
  for (int i = 0; i < n; ++i) m.emplace(keys[i], i);
  double round = 0;
  for (auto _ : state) {
    ++round;
    for (int i = 0; i < n; ++i) m.insert_or_assign(keys[i], round);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// ---------------------------------------------------------------------------------------
// Lua: the keys in a sequence "keys", a filled table "filled", the loops as Lua functions.

const char* kLuaCode = R"(
function add(keys, n)
  local t = {}
  for i = 1, n do t[keys[i]] = i end
  return t
end
function find(t, keys, n)
  local sum = 0
  for i = 1, n do sum = sum + t[keys[i]] end
  return sum
end
function replace(t, keys, n, v)
  for i = 1, n do t[keys[i]] = v end
  return n
end
)";

lua_State* NewLua(bool text, int n) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, kLuaCode) != LUA_OK) {
    lua_close(L);
    return nullptr;
  }
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    if (text) {
      lua_pushlstring(L, TextKeys()[i].data(), TextKeys()[i].size());
    } else {
      lua_pushnumber(L, RealKeys()[i]);
    }
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "keys");
  lua_getglobal(L, "add");
  lua_getglobal(L, "keys");
  lua_pushinteger(L, n);
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    lua_close(L);
    return nullptr;
  }
  lua_setglobal(L, "filled");
  return L;
}

// Calls fn(globals..., n[, extra]); false on a Lua error, which is left on the stack.
bool LuaCall(lua_State* L, const char* fn, std::initializer_list<const char*> globals, int n,
             const double* extra = nullptr) {
  lua_getglobal(L, fn);
  for (const char* g : globals) lua_getglobal(L, g);
  lua_pushinteger(L, n);
  if (extra) lua_pushnumber(L, *extra);
  const int argc = static_cast<int>(globals.size()) + 1 + (extra ? 1 : 0);
  if (lua_pcall(L, argc, 1, 0) != LUA_OK) return false;
  lua_pop(L, 1);
  return true;
}

void LuaRun(benchmark::State& state, bool text, const char* fn, std::initializer_list<const char*> globals,
            bool withValue) {
  const int n = static_cast<int>(state.range(0));
  lua_State* L = NewLua(text, n);
  if (!L) {
    state.SkipWithError("Lua set-up failed");
    return;
  }
  double round = 0;
  for (auto _ : state) {
    ++round;
    if (!LuaCall(L, fn, globals, n, withValue ? &round : nullptr)) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  lua_close(L);
}

void LuaAdd(benchmark::State& state, bool text) { LuaRun(state, text, "add", {"keys"}, false); }
void LuaFind(benchmark::State& state, bool text) { LuaRun(state, text, "find", {"filled", "keys"}, false); }
void LuaReplace(benchmark::State& state, bool text) {
  LuaRun(state, text, "replace", {"filled", "keys"}, true);
}

void Sizes(benchmark::internal::Benchmark* b) { b->RangeMultiplier(10)->Range(100, kMaxKeys); }

}  // namespace

BENCHMARK_CAPTURE(DsMapAdd, text, true)->Name("MapAdd/ds_map/text")->Apply(Sizes);
BENCHMARK_TEMPLATE(StdAdd, std::string)->Name("MapAdd/std_unordered_map/text")->Apply(Sizes);
BENCHMARK_CAPTURE(LuaAdd, text, true)->Name("MapAdd/lua_table/text")->Apply(Sizes);
BENCHMARK_CAPTURE(DsMapAdd, real, false)->Name("MapAdd/ds_map/real")->Apply(Sizes);
BENCHMARK_TEMPLATE(StdAdd, double)->Name("MapAdd/std_unordered_map/real")->Apply(Sizes);
BENCHMARK_CAPTURE(LuaAdd, real, false)->Name("MapAdd/lua_table/real")->Apply(Sizes);

BENCHMARK_CAPTURE(DsMapFind, text, true)->Name("MapFind/ds_map/text")->Apply(Sizes);
BENCHMARK_TEMPLATE(StdFind, std::string)->Name("MapFind/std_unordered_map/text")->Apply(Sizes);
BENCHMARK_CAPTURE(LuaFind, text, true)->Name("MapFind/lua_table/text")->Apply(Sizes);
BENCHMARK_CAPTURE(DsMapFind, real, false)->Name("MapFind/ds_map/real")->Apply(Sizes);
BENCHMARK_TEMPLATE(StdFind, double)->Name("MapFind/std_unordered_map/real")->Apply(Sizes);
BENCHMARK_CAPTURE(LuaFind, real, false)->Name("MapFind/lua_table/real")->Apply(Sizes);

BENCHMARK_CAPTURE(DsMapReplace, text, true)->Name("MapReplace/ds_map/text")->Apply(Sizes);
BENCHMARK_TEMPLATE(StdReplace, std::string)->Name("MapReplace/std_unordered_map/text")->Apply(Sizes);
BENCHMARK_CAPTURE(LuaReplace, text, true)->Name("MapReplace/lua_table/text")->Apply(Sizes);
BENCHMARK_CAPTURE(DsMapReplace, real, false)->Name("MapReplace/ds_map/real")->Apply(Sizes);
BENCHMARK_TEMPLATE(StdReplace, double)->Name("MapReplace/std_unordered_map/real")->Apply(Sizes);
BENCHMARK_CAPTURE(LuaReplace, real, false)->Name("MapReplace/lua_table/real")->Apply(Sizes);

namespace {
// Text and real keys within twice a Lua table at 1,000 and 100,000 keys.
const int s_goals = [] {
  for (const char* op : {"MapAdd", "MapFind", "MapReplace"})
    for (const char* kind : {"text", "real"})
      for (const char* n : {"1000", "100000"})
        BenchGoal((std::string(op) + "/" + kind + "/" + n).c_str(), "ds_map", "lua_table", 2.0);
  return 0;
}();
}  // namespace
