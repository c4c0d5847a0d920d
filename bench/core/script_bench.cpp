// Script speed: five small programs written as compiled functions on the calling interface, the
// same written with the game code kit, and in Lua (run by lua5.4 and by luajit -joff as child processes), statement for statement, side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/memory_manager.h"
#include "engine/core/operators.h"
#include "engine/core/ref_string.h"
#include "engine/core/script.h"
#include "engine/core/tsl.h"
#include "bench/bench_goals.h"
#include "engine/core/var_names.h"
#include "engine/core/compiled_game.h"
#include "game/kit/kit.h"

namespace {

// The pools on, as in a running game.
struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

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
  tsl::Value s(0.0);
  tsl::Value i(0.0);
  while (RValueLessReal(&i.v, 1e8)) {
    frame.Line(5);
    {
      tsl::Value product, sum;
      product.v = RValueMulReal(&i.v, 0.5);
      sum.v = RValueAdd(&s.v, &product.v);
      s.Set(&sum.v);
    }
    frame.Line(6);
    {
      tsl::Value next;
      next.v = RValueAddInt(&i.v, 1);
      i.Set(&next.v);
    }
  }
  RValueAssign(result, &s.v);
  return result;
}

// self.count = self.count + 1 with self a struct of three members made by its constructor.
RValue* Member(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  static const int32_t x = VarName_FindOrAdd("x");  // VariableRefs' ids
  static const int32_t y = VarName_FindOrAdd("y");
  static const int32_t count = VarName_FindOrAdd("count");
  tsl::BeginScript(result);
  tsl::Value s;
  RValueNewStruct(&s.v);
  KXObjectBase* self = s.v.pObj;
  tsl::Frame frame("tsl_Script_member", self);
  {
    const tsl::Value zero(0.0);
    tsl::Store(self, x, &zero.v);
    tsl::Store(self, y, &zero.v);
    tsl::Store(self, count, &zero.v);
  }
  for (int32_t i = 0; i < 30000000; ++i) {
    frame.Line(4);
    tsl::AddToMember(self, count, 1);
  }
  tsl::Load(self, count, result);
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

}  // namespace

// ---------------------------------------------------------------------------------------
// The same programs written with the game code kit.

using kit::Value;

KIT_SCRIPT(kfib) {
  line(2);
  const Value& n = arg(0);
  if (n < 2) return n;
  line(3);
  return call(kit::script<"kfib">, n - 1) + call(kit::script<"kfib">, n - 2);
}

KIT_SCRIPT(kloop) {
  Value s = 0;
  Value i = 0;
  while (i < 1e8) {
    line(5);
    s = s + i * 0.5;
    line(6);
    i = i + 1;
  }
  return s;
}

KIT_SCRIPT(kmember) {
  const Value s = kit::new_struct();
  const kit::Obj o{s.raw()->pObj};
  o.set(kit::var<"x">, 0);
  o.set(kit::var<"y">, 0);
  o.set(kit::var<"count">, 0);
  for (int32_t i = 0; i < 30000000; ++i) {
    line(4);
    o.add(kit::var<"count">, 1);
  }
  return o.get(kit::var<"count">);
}

KIT_SCRIPT(karray) {
  constexpr int32_t n = 10000000;
  Value a;
  for (int32_t i = 0; i < n; ++i) {
    line(4);
    a.set(i, i);
  }
  Value sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    line(6);
    sum += a[i];
  }
  return sum;
}

KIT_SCRIPT(kconcat) {
  Value s = "";
  const Value piece = "x";
  for (int32_t i = 0; i < 100000; ++i) {
    line(4);
    s += piece;
  }
  return RefString_Length(s.raw()->pRefString);
}

namespace {

CompiledFunctionEntry s_Compiled[] = {{"tsl_Script_fib", {Fib}, nullptr}, {"tsl_Script_kfib", {}, nullptr}};
FunctionRef s_KfibRef{"tsl_Script_kfib", 100001, 0};

// The two fib scripts in the script table, so that their function objects are found as in the
// game; the kit's names bound to records as the loader would resolve them.
void LoadScripts() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const char names[] = "tsl_Script_fib\0tsl_Script_kfib";
  // A header's room, then the chunk: count, two record offsets; each record a name offset and
  // a code index; then the names.
  const uint32_t words[] = {0, 0, 2, 20, 28, 36, 0, 36 + 15, 1};
  std::vector<uint8_t> file(sizeof words);
  std::memcpy(file.data(), words, sizeof words);
  file.insert(file.end(), names, names + sizeof names);
  s_Compiled[1].function = *GameFunctions_Find("tsl_Script_kfib");
  s_Compiled[1].functionRef = &s_KfibRef;
  Code_SetCompiledFunctions(s_Compiled, 2);
  Script_Init();
  Script_Load(file.data(), static_cast<uint32_t>(file.size()), 8, 12);
  Script_Prepare();
  static VariableRef x{"x", VarName_FindOrAdd("x"), 0}, y{"y", VarName_FindOrAdd("y"), 0},
      count{"count", VarName_FindOrAdd("count"), 0};
  static VariableRef* variables[] = {&x, &y, &count, nullptr};
  static FunctionRef* functions[] = {&s_KfibRef, nullptr};
  static const CompiledGameInfo info{nullptr, 0, 3, 3, 2, variables, functions, s_Compiled, nullptr};
  char error[256];
  if (!kit::BindNames(&info, error, sizeof error)) std::fprintf(stderr, "%s\n", error);
}

TSLScriptFn Kit(const char* name) { return GameFunctions_Find(name)->script; }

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
// Lua 5.4 and LuaJIT with its compiler off (-joff: its interpreter alone) run the same files.

void RunLua(benchmark::State& state, const char* interpreter, const char* file, double expected) {
  const std::string command = std::string(interpreter) + " " + VN_BENCH_LUA_DIR + "/" + file + " 2>&1";
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    double answer = -1;
    double seconds = -1;
    const bool read = child && std::fscanf(child, "%lf %lf", &answer, &seconds) == 2;
    const int status = child ? pclose(child) : -1;
    if (!read || status != 0) {
      state.SkipWithError("the Lua interpreter did not run the script (is it installed? tools/setup.sh bench)");
      break;
    }
    if (answer != expected) state.SkipWithError("wrong answer from Lua");
    state.SetIterationTime(seconds);
  }
}

RValue g_Fib32 = RValueConstNumber(32);
RValue* g_FibArgs[] = {&g_Fib32};

struct Program {
  const char* name;  // the row's case name
  const char* file;  // in bench/core/lua
  TSLScriptFn compiled;
  double expected;
  RValue** args;
  int argc;
  const char* kit;  // the kit version's code name
};

const Program kPrograms[] = {
    {"fib32_calls", "fib.lua", Fib, 2178309, g_FibArgs, 1, "tsl_Script_kfib"},
    {"loop_1e8_mul_add", "loop.lua", Loop, 2499999975000000.0, nullptr, 0, "tsl_Script_kloop"},
    {"member_3e7_self", "member.lua", Member, 3e7, nullptr, 0, "tsl_Script_kmember"},
    {"array_1e7_fill_sum", "array.lua", FillAndSum, 49999995000000.0, nullptr, 0, "tsl_Script_karray"},
    {"string_1e5_pieces", "concat.lua", Concat, 1e5, nullptr, 0, "tsl_Script_kconcat"},
};

// Rows "script/<implementation>/<program>", the three of a program one after the other so that
// they meet the machine in the same state; the driver prints compiled against both, with the
// goal beside each ratio.
const int s_registered = [] {
  for (const Program& p : kPrograms) {
    const std::string tail = std::string("/") + p.name;
    benchmark::RegisterBenchmark(("script/lua5.4" + tail).c_str(),
                                 [&p](benchmark::State& s) { RunLua(s, "lua5.4", p.file, p.expected); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark(("script/luajit-joff" + tail).c_str(),
                                 [&p](benchmark::State& s) { RunLua(s, "luajit -joff", p.file, p.expected); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark(("script/compiled" + tail).c_str(),
                                 [&p](benchmark::State& s) { RunCompiled(s, p.compiled, p.expected, p.args, p.argc); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("script/kit" + tail).c_str(), [&p](benchmark::State& s) {
      RunCompiled(s, Kit(p.kit), p.expected, p.args, p.argc);
    })->Unit(benchmark::kMillisecond);
    BenchGoal(("script" + tail).c_str(), "compiled", "lua5.4", 0.5);
    BenchGoal(("script" + tail).c_str(), "compiled", "luajit-joff", 1.0);
    BenchGoal(("script" + tail).c_str(), "kit", "compiled", 1.1);
    BenchGoal(("script" + tail).c_str(), "kit", "lua5.4", 0.5);
  }
  return 0;
}();

}  // namespace
