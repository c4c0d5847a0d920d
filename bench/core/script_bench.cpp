// Script speed: five small programs written as compiled functions on the calling interface and
// in Lua 5.4 (run by the lua5.4 interpreter as a child process), side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/operators.h"
#include "engine/core/ref_string.h"
#include "engine/core/script.h"
#include "engine/core/tsl.h"
#include "engine/core/var_names.h"

namespace {

// ---------------------------------------------------------------------------------------
// The compiled programs, written as the game code is.

constexpr int32_t kFibId = 100000;  // its FunctionRef's id once resolved

RValue* Fib(KXObjectBase* self, KXObjectBase* other, RValue* result, int, RValue** args) {
  tsl::Frame frame("tsl_Script_fib", self);
  tsl::BeginScript(result, kFibId);
  frame.Line(2);
  RValue* n = args[0];
  if (RValueLessReal(n, 2)) {
    RValueAssign(result, n);
    return result;
  }
  frame.Line(3);
  tsl::Value n1, n2, a, b;
  n1.v = RValueSubReal(n, 1);
  n2.v = RValueSubReal(n, 2);
  tsl::CallScript(Fib, self, other, &a.v, {&n1.v});
  tsl::CallScript(Fib, self, other, &b.v, {&n2.v});
  *result = RValueAdd(&a.v, &b.v);
  return result;
}

RValue* Loop(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  tsl::Frame frame("tsl_Script_loop", self);
  tsl::BeginScript(result);
  tsl::Value i(0.0);
  const RValue one = RValueConstNumber(1);
  while (RValueLessReal(&i.v, 1e8)) {
    frame.Line(4);
    RValueAddAssign(&i.v, &one);
  }
  RValueAssign(result, &i.v);
  return result;
}

RValue* Member(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  static const int32_t count = VarName_FindOrAdd("count");  // a VariableRef's id
  tsl::Frame frame("tsl_Script_member", self);
  tsl::BeginScript(result);
  tsl::Value s;
  RValueNewStruct(&s.v);
  tsl::Value zero(0.0);
  Variable_SetSlotOnValue(&s.v, count, ARRAY_INDEX_WHOLE, &zero.v);
  const RValue one = RValueConstNumber(1);
  tsl::Value member;
  for (int32_t i = 0; i < 30000000; ++i) {
    frame.Line(4);
    Variable_GetOnValue(&s.v, count, ARRAY_INDEX_WHOLE, &member.v, false, false);
    RValueAddAssign(&member.v, &one);
    Variable_SetSlotOnValue(&s.v, count, ARRAY_INDEX_WHOLE, &member.v);
  }
  Variable_GetOnValue(&s.v, count, ARRAY_INDEX_WHOLE, result, false, false);
  return result;
}

RValue* FillAndSum(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  constexpr int32_t n = 10000000;
  tsl::Frame frame("tsl_Script_array", self);
  tsl::BeginScript(result);
  tsl::Value a;
  tsl::Value item;
  for (int32_t i = 0; i < n; ++i) {
    frame.Line(4);
    item.Set(i);
    tsl::SetElement(&a.v, i, &item.v);
  }
  tsl::Value sum(0.0);
  for (int32_t i = 0; i < n; ++i) {
    frame.Line(6);
    RValueAddAssign(&sum.v, tsl::Element(&a.v, i));
  }
  RValueAssign(result, &sum.v);
  return result;
}

RValue* Concat(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  tsl::Frame frame("tsl_Script_concat", self);
  tsl::BeginScript(result);
  tsl::Value s("");
  tsl::Value piece("x");
  for (int32_t i = 0; i < 100000; ++i) {
    frame.Line(4);
    RValueAddAssign(&s.v, &piece.v);
  }
  RValueAssignReal(result, RefString_Length(s.v.pRefString));
  return result;
}

const CompiledFunctionEntry kCompiled[] = {{"tsl_Script_fib", {Fib}, nullptr}};

// The fib script in the script table, so that its function object is found as in the game.
void LoadScripts() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const char name[] = "tsl_Script_fib";
  std::vector<uint8_t> file(8 + 8 + 8);
  const uint32_t fields[] = {1, 16, 24, 0};  // count, record offset, name offset, code index
  std::memcpy(file.data() + 8, fields, 8);
  std::memcpy(file.data() + 16, fields + 2, 8);
  file.insert(file.end(), name, name + sizeof name);
  Code_SetCompiledFunctions(kCompiled, 1);
  Script_Init();
  Script_Load(file.data(), static_cast<uint32_t>(file.size()), 8, 8);
  Script_Prepare();
}

void RunCompiled(benchmark::State& state, TSLScriptFn fn, double expected, RValue** args, int argc) {
  LoadScripts();
  KXObjectBase* self = nullptr;
  for (auto _ : state) {
    tsl::Value result;
    fn(self, self, &result.v, argc, args);
    if (RValueToReal(&result.v) != expected) state.SkipWithError("wrong answer");
  }
}

// ---------------------------------------------------------------------------------------
// The Lua side: each script prints its answer, then the seconds its work took (os.clock, the
// interpreter's own processor time). That is the time reported, so the interpreter's start-up
// is left out; the CPU column of these rows is only this process waiting for the child.

void RunLua(benchmark::State& state, const char* file, double expected) {
  const std::string command = std::string("lua5.4 ") + VN_BENCH_LUA_DIR + "/" + file + " 2>&1";
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    double answer = -1;
    double seconds = -1;
    const bool read = child && std::fscanf(child, "%lf %lf", &answer, &seconds) == 2;
    const int status = child ? pclose(child) : -1;
    if (!read || status != 0) {
      state.SkipWithError("lua5.4 did not run the script (is it installed? tools/setup.sh)");
      break;
    }
    if (answer != expected) state.SkipWithError("wrong answer from Lua");
    state.SetIterationTime(seconds);
  }
}

RValue g_Fib32 = RValueConstNumber(32);
RValue* g_FibArgs[] = {&g_Fib32};

void Compiled_Fib(benchmark::State& s) { RunCompiled(s, Fib, 2178309, g_FibArgs, 1); }
void Compiled_Loop(benchmark::State& s) { RunCompiled(s, Loop, 1e8, nullptr, 0); }
void Compiled_Member(benchmark::State& s) { RunCompiled(s, Member, 3e7, nullptr, 0); }
void Compiled_Array(benchmark::State& s) { RunCompiled(s, FillAndSum, 49999995000000.0, nullptr, 0); }
void Compiled_Concat(benchmark::State& s) { RunCompiled(s, Concat, 1e5, nullptr, 0); }
void Lua_Fib(benchmark::State& s) { RunLua(s, "fib.lua", 2178309); }
void Lua_Loop(benchmark::State& s) { RunLua(s, "loop.lua", 1e8); }
void Lua_Member(benchmark::State& s) { RunLua(s, "member.lua", 3e7); }
void Lua_Array(benchmark::State& s) { RunLua(s, "array.lua", 49999995000000.0); }
void Lua_Concat(benchmark::State& s) { RunLua(s, "concat.lua", 1e5); }

// Names "script/<implementation>/<program>": the driver prints lua's time over compiled's.
#define VN_SCRIPT_PAIR(program, compiled, lua)                                        \
  BENCHMARK(compiled)->Name("script/compiled/" program)->Unit(benchmark::kMillisecond); \
  BENCHMARK(lua)->Name("script/lua/" program)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)

VN_SCRIPT_PAIR("fib32_calls", Compiled_Fib, Lua_Fib);
VN_SCRIPT_PAIR("loop_1e8_local", Compiled_Loop, Lua_Loop);
VN_SCRIPT_PAIR("member_3e7_by_id", Compiled_Member, Lua_Member);
VN_SCRIPT_PAIR("array_1e7_fill_sum", Compiled_Array, Lua_Array);
VN_SCRIPT_PAIR("string_1e5_pieces", Compiled_Concat, Lua_Concat);

}  // namespace
