// String built-ins against Lua 5.4 on the same 2 KB UTF-8 line: every character by position,
// replacing every occurrence of a word, and splitting at a delimiter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/core/array.h"
#include "engine/core/gc.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/string_builtins.h"
#include "engine/lib/strings.h"

#if VN_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// Words of one- to four-byte characters separated by ", ": 2048 bytes.
std::string Line() {
  const char* words[] = {"word", "caf\xC3\xA9", "\xE2\x82\xAC" "42", "\xE6\x97\xA5\xE6\x9C\xAC",
                         "smile\xF0\x9F\x98\x80", "na\xC3\xAFve"};
  std::string line;
  for (size_t i = 0; line.size() < 2048; ++i) {
    line += words[i % 6];
    line += ", ";
  }
  line.resize(2048);
  while ((static_cast<unsigned char>(line.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(line.back()) >= 0xC0)
    line.back() = 'x';  // no cut character at the end
  return line;
}

const std::string& TheLine() {
  static const std::string line = Line();
  return line;
}

RValue Value(const char* text) {
  RValue v;
  std::memset(&v, 0, sizeof v);
  v.pRefString = RefString_Create(text);
  v.kind = RVK_STRING;
  return v;
}

RValue Number(double d) {
  RValue v;
  std::memset(&v, 0, sizeof v);
  v.val = d;
  v.kind = RVK_NUMBER;
  return v;
}

RValue Undefined() {
  RValue v;
  std::memset(&v, 0, sizeof v);
  v.kind = RVK_UNDEFINED;
  return v;
}

int64_t Characters() { return String_StepCount(TheLine().c_str()); }

void CharAtEveryPosition(benchmark::State& state) {
  RValue args[2] = {Value(TheLine().c_str()), Number(0)};
  const int64_t n = Characters();
  RValue result = Undefined();
  for (auto _ : state) {
    for (int64_t i = 1; i <= n; ++i) {
      args[1].val = static_cast<double>(i);
      F_StringCharAt(result, nullptr, nullptr, 2, args);
      benchmark::DoNotOptimize(result.pRefString);
      RValueDestroy(&result);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  RValueDestroy(&args[0]);
}

void ReplaceAll(benchmark::State& state) {
  RValue args[3] = {Value(TheLine().c_str()), Value("word"), Value("WORD!")};
  RValue result = Undefined();
  for (auto _ : state) {
    F_StringReplaceAll(result, nullptr, nullptr, 3, args);
    benchmark::DoNotOptimize(result.pRefString);
    RValueDestroy(&result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheLine().size()));
  for (RValue& a : args) RValueDestroy(&a);
}

// The arrays are the collector's to free; here they are freed at once.
void Split(benchmark::State& state) {
  RValue args[2] = {Value(TheLine().c_str()), Value(", ")};
  RValue result = Undefined();
  for (auto _ : state) {
    F_StringSplit(result, nullptr, nullptr, 2, args);
    RefDynamicArrayOfRValue* pieces = result.pArray;
    benchmark::DoNotOptimize(pieces->length);
    result.kind = RVK_UNDEFINED;
    GCObjectSlots_Free(pieces->gcSlot);
    delete pieces;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheLine().size()));
  for (RValue& a : args) RValueDestroy(&a);
}

#if VN_BENCH_LUA

// A Lua state holding the line as the global s and the function under test as f.
class Lua {
 public:
  explicit Lua(const char* function) : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    lua_pushlstring(L_, TheLine().data(), TheLine().size());
    lua_setglobal(L_, "s");
    if (luaL_dostring(L_, function) != LUA_OK) error_ = lua_tostring(L_, -1);
  }
  ~Lua() { lua_close(L_); }
  Lua(const Lua&) = delete;
  Lua& operator=(const Lua&) = delete;

  bool Call(benchmark::State& state) {
    lua_getglobal(L_, "f");
    if (!error_.empty() || lua_pcall(L_, 0, 0, 0) != LUA_OK) {
      if (error_.empty()) error_ = lua_tostring(L_, -1);
      state.SkipWithError(error_.c_str());
      return false;
    }
    return true;
  }

 private:
  lua_State* L_;
  std::string error_;
};

void LuaSubEveryPosition(benchmark::State& state) {
  Lua lua(
      "function f() local n = utf8.len(s) for i = 1, n do "
      "local a = utf8.offset(s, i) local b = utf8.offset(s, i + 1) local c = string.sub(s, a, b - 1) "
      "end end");
  for (auto _ : state)
    if (!lua.Call(state)) break;
  state.SetItemsProcessed(state.iterations() * Characters());
}

void LuaGsub(benchmark::State& state) {
  Lua lua("function f() local r = string.gsub(s, 'word', 'WORD!') end");
  for (auto _ : state)
    if (!lua.Call(state)) break;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheLine().size()));
}

void LuaSplit(benchmark::State& state) {
  Lua lua(
      "function f() local t, i, from = {}, 1, 1 while true do "
      "local a, b = string.find(s, ', ', from, true) "
      "if not a then t[i] = string.sub(s, from) break end "
      "t[i] = string.sub(s, from, a - 1) i = i + 1 from = b + 1 end end");
  for (auto _ : state)
    if (!lua.Call(state)) break;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheLine().size()));
}

#endif

}  // namespace

BENCHMARK(CharAtEveryPosition)->Name("String/builtin/char_at_every_position");
BENCHMARK(ReplaceAll)->Name("String/builtin/replace_all");
BENCHMARK(Split)->Name("String/builtin/split");
#if VN_BENCH_LUA
BENCHMARK(LuaSubEveryPosition)->Name("String/lua54/char_at_every_position");
BENCHMARK(LuaGsub)->Name("String/lua54/replace_all");
BENCHMARK(LuaSplit)->Name("String/lua54/split");
#endif
