// ds_list against std::vector and a Lua 5.4 table on the same numbers: appending, searching
// for present values, and sorting a copy. The list is driven through its built-ins, as
// compiled game code calls them; Lua runs its loops in Lua.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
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
#include "engine/lib/ds_table.h"

namespace {

// The pools on, as in a running game.
struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

constexpr int kCount = 10000;
constexpr int kSearches = 100;

const std::vector<double>& Data() {
  static const std::vector<double> data = [] {
    std::mt19937 gen(2024);
    std::vector<double> d(kCount);
    for (double& x : d) x = static_cast<double>(gen() % 1000000);
    return d;
  }();
  return data;
}

// Present values spread over the whole list, so a search walks half of it on average.
const std::vector<double>& Targets() {
  static const std::vector<double> targets = [] {
    std::vector<double> t;
    for (int i = 0; i < kSearches; ++i) t.push_back(Data()[(i * 7919) % kCount]);
    return t;
  }();
  return targets;
}

RValue Num(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = RVK_NUMBER;
  return v;
}

TSLBuiltinFn Builtin(const char* name) {
  static const bool registered = (Ds_RegisterBuiltins(), true);
  (void)registered;
  return Function_GetEntry(Function_FindBuiltIn(name))->function;
}

double CallReal(TSLBuiltinFn fn, std::vector<RValue>& args) {
  RValue result = Num(0);
  result.kind = RVK_UNDEFINED;
  fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  const double d = result.val;
  RValueDestroy(&result);
  return d;
}

double NewFilledList(TSLBuiltinFn create, TSLBuiltinFn add) {
  std::vector<RValue> none;
  const double list = CallReal(create, none);
  std::vector<RValue> args{Num(list), Num(0)};
  for (double x : Data()) {
    args[1].val = x;
    CallReal(add, args);
  }
  return list;
}

void Destroy(double list) {
  std::vector<RValue> args{Num(list)};
  CallReal(Builtin("ds_list_destroy"), args);
}

// ---------------------------------------------------------------------------------------
// Lua: the same numbers in a table "data", and the loops as Lua functions.

const char* kLuaCode = R"(
function add(data)
  local t = {}
  for i = 1, #data do t[#t + 1] = data[i] end
  return #t
end
function find(t, targets)
  local found = 0
  for k = 1, #targets do
    local v = targets[k]
    for i = 1, #t do
      if t[i] == v then found = found + i; break end
    end
  end
  return found
end
function sort_copy(data)
  local t = table.move(data, 1, #data, 1, {})
  table.sort(t)
  return t[1]
end
)";

lua_State* NewLua() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, kLuaCode) != LUA_OK) return nullptr;
  lua_createtable(L, kCount, 0);
  for (int i = 0; i < kCount; ++i) {
    lua_pushnumber(L, Data()[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "data");
  lua_createtable(L, kSearches, 0);
  for (int i = 0; i < kSearches; ++i) {
    lua_pushnumber(L, Targets()[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "targets");
  return L;
}

// Calls global function fn with the named globals as arguments; false on a Lua error.
bool LuaCall(lua_State* L, const char* fn, std::initializer_list<const char*> globals, double* out) {
  lua_getglobal(L, fn);
  for (const char* g : globals) lua_getglobal(L, g);
  if (lua_pcall(L, static_cast<int>(globals.size()), 1, 0) != LUA_OK) return false;
  *out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return true;
}

// ---------------------------------------------------------------------------------------
// Appending

void AddDsList(benchmark::State& state) {
  TSLBuiltinFn create = Builtin("ds_list_create"), add = Builtin("ds_list_add");
  for (auto _ : state) {
    const double list = NewFilledList(create, add);
    benchmark::DoNotOptimize(list);
    Destroy(list);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void AddVector(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> v;
    for (double x : Data()) v.push_back(x);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void AddLua(benchmark::State& state) {
  lua_State* L = NewLua();
  if (!L) {
    state.SkipWithError("Lua set-up failed");
    return;
  }
  double n = 0;
  for (auto _ : state) {
    if (!LuaCall(L, "add", {"data"}, &n)) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  lua_close(L);
}

// ---------------------------------------------------------------------------------------
// Searching: 100 present values, each by a linear walk from the start

void FindDsList(benchmark::State& state) {
  const double list = NewFilledList(Builtin("ds_list_create"), Builtin("ds_list_add"));
  TSLBuiltinFn find = Builtin("ds_list_find_index");
  std::vector<RValue> args{Num(list), Num(0)};
  for (auto _ : state) {
    double found = 0;
    for (double t : Targets()) {
      args[1].val = t;
      found += CallReal(find, args);
    }
    benchmark::DoNotOptimize(found);
  }
  Destroy(list);
}

void FindVector(benchmark::State& state) {
  const std::vector<double> v = Data();
  for (auto _ : state) {
    double found = 0;
    for (double t : Targets()) found += static_cast<double>(std::find(v.begin(), v.end(), t) - v.begin());
    benchmark::DoNotOptimize(found);
  }
}

void FindLua(benchmark::State& state) {
  lua_State* L = NewLua();
  if (!L) {
    state.SkipWithError("Lua set-up failed");
    return;
  }
  double found = 0;
  for (auto _ : state) {
    if (!LuaCall(L, "find", {"data", "targets"}, &found)) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(found);
  }
  lua_close(L);
}

// ---------------------------------------------------------------------------------------
// Sorting a fresh copy of the unsorted numbers

void SortDsList(benchmark::State& state) {
  TSLBuiltinFn copy = Builtin("ds_list_copy"), sort = Builtin("ds_list_sort");
  const double source = NewFilledList(Builtin("ds_list_create"), Builtin("ds_list_add"));
  std::vector<RValue> none;
  const double work = CallReal(Builtin("ds_list_create"), none);
  std::vector<RValue> copyArgs{Num(work), Num(source)}, sortArgs{Num(work), Num(1)};
  for (auto _ : state) {
    CallReal(copy, copyArgs);
    CallReal(sort, sortArgs);
  }
  Destroy(work);
  Destroy(source);
}

void SortVector(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> v = Data();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}

void SortLua(benchmark::State& state) {
  lua_State* L = NewLua();
  if (!L) {
    state.SkipWithError("Lua set-up failed");
    return;
  }
  double first = 0;
  for (auto _ : state) {
    if (!LuaCall(L, "sort_copy", {"data"}, &first)) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(first);
  }
  lua_close(L);
}

}  // namespace

BENCHMARK(AddDsList)->Name("ListAdd/ds_list/10000");
BENCHMARK(AddVector)->Name("ListAdd/std_vector/10000");
BENCHMARK(AddLua)->Name("ListAdd/lua_table/10000");
BENCHMARK(FindDsList)->Name("ListFind/ds_list/100_of_10000");
BENCHMARK(FindVector)->Name("ListFind/std_vector/100_of_10000");
BENCHMARK(FindLua)->Name("ListFind/lua_table/100_of_10000");
BENCHMARK(SortDsList)->Name("ListSort/ds_list/10000");
BENCHMARK(SortVector)->Name("ListSort/std_vector/10000");
BENCHMARK(SortLua)->Name("ListSort/lua_table/10000");

namespace {
// An add to a list within twice a Lua table's append.
const int s_goals = (BenchGoal("ListAdd/10000", "ds_list", "lua_table", 2.0), 0);
}  // namespace
