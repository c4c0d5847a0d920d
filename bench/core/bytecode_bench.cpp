// Script speed in the interpreter: the five programs of the script benchmark as hand-assembled
// bytecode, next to the same programs in Lua 5.4 (bench/core/lua, run as a child process).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_goals.h"
#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/tsl.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/core/vm.h"
#include "tests/core/vm_asm.h"

namespace {

using vmasm::Asm;

struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

// Type codes and opcodes as the assembler takes them.
constexpr uint8_t D = 0, I = 2, V = 5, S = 6;
constexpr uint8_t kAdd = 0x0C, kSub = 0x0D, kMul = 0x08;
constexpr uint8_t kB = 0xB6, kBf = 0xB8;
constexpr uint8_t kLess = 1;
constexpr int16_t kLocal = -7, kSelf = -1, kArgument = -15;

// Variable ids of the programs' names.
const int32_t kS = 100001, kI = 100002, kA = 100003, kX = 100004, kY = 100005, kCount = 100006;

// push.v of a local's element: the index is on the stack, the reference word has no
// "whole variable" bit.
void PushElement(Asm& a, int16_t kind, int32_t id) {
  a.Op(0xC0, V, 0, static_cast<uint16_t>(kind));
  a.Word(0x20000000u | static_cast<uint32_t>(id));
}
void PopElement(Asm& a, int16_t kind, int32_t id) {
  a.Op(0x45, V, V, static_cast<uint16_t>(kind));
  a.Word(0x20000000u | static_cast<uint32_t>(id));
}

// while (var < limit) { body } around what body emits.
template <typename Body>
void While(Asm& a, int16_t kind, int32_t var, double limit, Body body) {
  const uint32_t top = a.Here();
  a.PushVar(kind, var);
  a.PushD(limit);
  a.Set(kLess, V, D);
  const uint32_t exit = a.Here();
  a.Branch(kBf, 0);
  body();
  a.Branch(kB, top);
  a.Patch(exit, a.Here());
}

void Increment(Asm& a, int16_t kind, int32_t var) {
  a.PushVar(kind, var);
  a.PushI(1);
  a.Bin(kAdd, V, I);
  a.PopVar(kind, var);
}

void SetZero(Asm& a, int16_t kind, int32_t var) {
  a.PushI(0);
  a.Conv(I, V);
  a.PopVar(kind, var);
}

Asm FibScript() {  // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
  Asm a;
  a.PushVar(kArgument, 0);
  a.PushI(2);
  a.Set(kLess, V, I);
  const uint32_t skip = a.Here();
  a.Branch(kBf, 0);
  a.PushVar(kArgument, 0);
  a.Ret();
  a.Patch(skip, a.Here());
  for (int k : {1, 2}) {
    a.PushVar(kArgument, 0);
    a.PushI(k);
    a.Bin(kSub, V, I);
    a.Call(100000, 1);
  }
  a.Bin(kAdd, V, V);
  a.Ret();
  return a;
}

Asm FibMain() {
  Asm a;
  a.PushI(32);
  a.Conv(I, V);
  a.Call(100000, 1);
  a.Ret();
  return a;
}

Asm Loop() {  // s += i * 0.5 while i < 1e8
  Asm a;
  SetZero(a, kLocal, kS);
  SetZero(a, kLocal, kI);
  While(a, kLocal, kI, 1e8, [&] {
    a.PushVar(kLocal, kS);
    a.PushVar(kLocal, kI);
    a.PushD(0.5);
    a.Bin(kMul, V, D);
    a.Bin(kAdd, V, V);
    a.PopVar(kLocal, kS);
    Increment(a, kLocal, kI);
  });
  a.PushVar(kLocal, kS);
  a.Ret();
  return a;
}

Asm Member() {  // self.count += 1, 3e7 times, self a struct of three members
  Asm a;
  SetZero(a, kSelf, kX);
  SetZero(a, kSelf, kY);
  SetZero(a, kSelf, kCount);
  SetZero(a, kLocal, kI);
  While(a, kLocal, kI, 3e7, [&] {
    Increment(a, kSelf, kCount);
    Increment(a, kLocal, kI);
  });
  a.PushVar(kSelf, kCount);
  a.Ret();
  return a;
}

Asm Array() {  // a[i] = i for 1e7 elements, then their sum
  Asm a;
  SetZero(a, kLocal, kI);
  While(a, kLocal, kI, 1e7, [&] {
    a.PushVar(kLocal, kI);  // the value
    a.PushVar(kLocal, kI);
    a.Conv(V, I);           // the index
    PopElement(a, kLocal, kA);
    Increment(a, kLocal, kI);
  });
  SetZero(a, kLocal, kS);
  SetZero(a, kLocal, kI);
  While(a, kLocal, kI, 1e7, [&] {
    a.PushVar(kLocal, kS);
    a.PushVar(kLocal, kI);
    a.Conv(V, I);
    PushElement(a, kLocal, kA);
    a.Bin(kAdd, V, V);
    a.PopVar(kLocal, kS);
    Increment(a, kLocal, kI);
  });
  a.PushVar(kLocal, kS);
  a.Ret();
  return a;
}

Asm Concat() {  // s = s + "x", 1e5 times; the length
  Asm a;
  a.PushS(1);  // ""
  a.Conv(S, V);
  a.PopVar(kLocal, kS);
  SetZero(a, kLocal, kI);
  While(a, kLocal, kI, 1e5, [&] {
    a.PushVar(kLocal, kS);
    a.PushS(0);  // "x"
    a.Bin(kAdd, V, S);
    a.PopVar(kLocal, kS);
    Increment(a, kLocal, kI);
  });
  a.PushVar(kLocal, kS);
  a.Call(0, 1);  // string_length, looked up at start
  a.Ret();
  return a;
}

const char* StringAt(uint32_t index, bool* exists) {
  static const char* const kStrings[] = {"x", ""};
  *exists = index < 2;
  return *exists ? kStrings[index] : nullptr;
}

VMBuffer* s_FibBuffer = nullptr;
VMBuffer* CodeBuffer(CCode* code) { return code && code->index == 0 ? s_FibBuffer : nullptr; }

void StringLength(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueFromReal(&result, argc > 0 && RValueKindOf(&args[0]) == RVK_STRING && args[0].pRefString
                              ? static_cast<double>(std::strlen(args[0].pRefString->text))
                              : -1);
}

// The fib script in the script table, its buffer found by code index as in a game.
void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  static Asm fib = FibScript();
  s_FibBuffer = new VMBuffer(fib.bytes.data(), static_cast<uint32_t>(fib.bytes.size()), false);
  const char name[] = "fib";
  std::vector<uint8_t> file(8 + 8 + 8);
  const uint32_t fields[] = {1, 16, 24, 0};  // count, record offset, name offset, code index
  std::memcpy(file.data() + 8, fields, 8);
  std::memcpy(file.data() + 16, fields + 2, 8);
  file.insert(file.end(), name, name + sizeof name);
  static std::vector<uint8_t> image = file;
  Script_SetDataHasBytecode(true);
  Script_Init();
  Script_Load(image.data(), static_cast<uint32_t>(image.size()), 8, 8);
  Script_Prepare();
  g_VMCodeBuffer = CodeBuffer;
  g_VMString = StringAt;
  VM_Init();
}

void RunBytecode(benchmark::State& state, Asm (*program)(), double expected) {
  Prepare();
  Asm a = program();
  if (program == Concat) {
    // The one built-in call: patch in its index.
    const int32_t index = Function_Add("vn_bench_string_length", StringLength, 1);
    std::memcpy(a.bytes.data() + a.bytes.size() - 8, &index, 4);
  }
  VMBuffer buffer(a.bytes.data(), static_cast<uint32_t>(a.bytes.size()), false);
  for (auto _ : state) {
    RValue self;
    RValueNewStruct(&self);
    RValue result;
    result.flags = 0;
    result.kind = RVK_UNDEFINED;
    result.v64 = 0;
    VM_Execute(&buffer, 0, self.pObj, self.pObj, &result, nullptr, 0, nullptr);
    if (RValueKindOf(&result) != RVK_NUMBER || result.val != expected) state.SkipWithError("wrong answer");
    RValueDestroy(&result);
    RValueDestroy(&self);
  }
}

void RunLua(benchmark::State& state, const char* file, double expected) {
  const std::string command = std::string("lua5.4 ") + VN_BENCH_LUA_DIR + "/" + file + " 2>&1";
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    double answer = -1, seconds = -1;
    const bool read = child && std::fscanf(child, "%lf %lf", &answer, &seconds) == 2;
    const int status = child ? pclose(child) : -1;
    if (!read || status != 0) {
      state.SkipWithError("lua5.4 did not run the script (tools/setup.sh bench installs it)");
      break;
    }
    if (answer != expected) state.SkipWithError("wrong answer from Lua");
    state.SetIterationTime(seconds);
  }
}

struct Program {
  const char* name;
  const char* file;
  Asm (*bytecode)();
  double expected;
};

const Program kPrograms[] = {
    {"fib32_calls", "fib.lua", FibMain, 2178309},
    {"loop_1e8_mul_add", "loop.lua", Loop, 2499999975000000.0},
    {"member_3e7_self", "member.lua", Member, 3e7},
    {"array_1e7_fill_sum", "array.lua", Array, 49999995000000.0},
    {"string_1e5_pieces", "concat.lua", Concat, 1e5},
};

// Rows "bytecode/<implementation>/<program>"; the driver prints the interpreter's time over
// Lua's for each program. No goal is set: the game runs compiled, this measures the interpreter.
const int s_registered = [] {
  for (const Program& p : kPrograms) {
    const std::string tail = std::string("/") + p.name;
    benchmark::RegisterBenchmark(("bytecode/lua5.4" + tail).c_str(),
                                 [&p](benchmark::State& s) { RunLua(s, p.file, p.expected); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark(("bytecode/interpreter" + tail).c_str(),
                                 [&p](benchmark::State& s) { RunBytecode(s, p.bytecode, p.expected); })
        ->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  return 0;
}();

}  // namespace
