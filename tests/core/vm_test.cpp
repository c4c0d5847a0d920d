// The bytecode interpreter: hand-assembled programs through VM_Execute, single instructions,
// scripts calling scripts, and malformed code refused before it runs.
#include "engine/core/vm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/exception_builtins.h"
#include "engine/core/ref_string.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/variables.h"
#include "engine/core/vm_call.h"
#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/gc.h"
#include "engine/core/js_object.h"
#include "engine/core/var_names.h"
#include "engine/lib/method_builtins.h"
#include "engine/platform/console.h"
#include "engine/platform/runner_options.h"
#include "tests/core/fake_instances.h"
#include "tests/core/script_table.h"
#include "tests/core/script_values.h"
#include "tests/core/vm_asm.h"

namespace {

using vmasm::Asm;

std::map<int32_t, VMBuffer*> g_Buffers;  // code index -> buffer
std::vector<std::string> g_Strings;

VMBuffer* BufferOf(CCode* code) {
  auto it = g_Buffers.find(code->index);
  return it == g_Buffers.end() ? nullptr : it->second;
}

const char* StringAt(uint32_t index, bool* exists) {
  *exists = index < g_Strings.size();
  return *exists ? g_Strings[index].c_str() : nullptr;
}

class Vm : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    objtest::ObjectsTest::SetUp();
    g_VMCodeBuffer = BufferOf;
    g_VMString = StringAt;
    g_Strings = {"ab", "cd", "ref 42", "7"};
    self_ = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  }
  void TearDown() override {
    g_VMCodeBuffer = nullptr;
    g_VMString = nullptr;
    g_Buffers.clear();
    objtest::ObjectsTest::TearDown();
  }

  // Runs the program and answers its result value (released by the caller through Take*).
  RValue Run(const Asm& a, int argc = 0, RValue* args = nullptr) {
    VMBuffer b(a.bytes.data(), static_cast<uint32_t>(a.bytes.size()), true);
    RValue r;
    r.flags = 0;
    r.kind = RVK_UNDEFINED;
    r.v64 = 0;
    VM_Execute(&b, 0, self_, self_, &r, nullptr, argc, args);
    return r;
  }
  // The error text a program raises, or "" when it runs through.
  std::string Fails(const Asm& a) {
    try {
      RValue r = Run(a);
      RValueDestroy(&r);
    } catch (const KXTSLException& e) {
      return e.value.pRefString && e.value.pRefString->text ? e.value.pRefString->text : "?";
    }
    return "";
  }
  double Number(const Asm& a) {
    RValue r = Run(a);
    EXPECT_TRUE(RValueKindOf(&r) == RVK_NUMBER || RValueKindOf(&r) == RVK_BOOL) << RValueKindOf(&r);
    return r.val;
  }
  std::string String(const Asm& a) {
    RValue r = Run(a);
    EXPECT_EQ(RValueKindOf(&r), RVK_STRING);
    std::string s = r.pRefString && r.pRefString->text ? r.pRefString->text : "";
    RValueDestroy(&r);
    return s;
  }

  KXObjectBase* self_ = nullptr;
};

TEST_F(Vm, IntegerArithmeticWrapsAndNeverTraps) {
  struct Case {
    uint8_t opcode;
    int64_t l, r;
    uint8_t type;  // 2 int32, 3 int64
    double want;
  } cases[] = {
      {0x0C, 0x7FFFFFFF, 1, 2, -2147483648.0},                 // add.i.i overflow wraps
      {0x0D, INT32_MIN, 1, 2, 2147483647.0},                  // sub wraps
      {0x08, 0x10000, 0x10000, 2, 0.0},                       // mul wraps to 0
      {0x09, INT32_MIN, -1, 2, -2147483648.0},                // div of the minimum by -1
      {0x0B, INT32_MIN, -1, 2, 0.0},                          // mod of the minimum by -1
      {0x0A, -7, 2, 2, -3.0},                                 // rem truncates
      {0x0B, -7, 2, 2, -1.0},                                 // mod keeps the sign
      {0x09, INT64_MIN, -1, 3, static_cast<double>(INT64_MIN)},
      {0x0C, INT64_MAX, 1, 3, static_cast<double>(INT64_MIN)},
      {0x13, 1, 33, 2, 2.0},                                  // shl of int32 counts modulo 32
      {0x14, -8, 1, 2, -4.0},                                 // shr is arithmetic
  };
  for (const Case& c : cases) {
    Asm a;
    if (c.type == 2) { a.PushI(static_cast<int32_t>(c.l)); a.PushI(static_cast<int32_t>(c.r)); }
    else { a.PushL(c.l); a.PushL(c.r); }
    a.Bin(c.opcode, c.type, c.type);
    a.Conv(c.type, 0);
    a.Conv(0, 5);
    a.Ret();
    EXPECT_EQ(Number(a), c.want) << "opcode " << int(c.opcode) << " " << c.l << " " << c.r;
  }
}

TEST_F(Vm, DivisionByZeroAndStringRepeatLimits) {
  Asm div;
  div.PushI(1);
  div.PushI(0);
  div.Bin(0x09, 2, 2);
  EXPECT_EQ(Fails(div), "DoDiv :: Divide by zero");
  Asm rem;
  rem.PushD(7.9);
  rem.PushD(0.5);
  rem.Bin(0x0A, 0, 0);
  EXPECT_EQ(Fails(rem), "DoRem :: Divide by zero");
  Asm mod;
  mod.PushD(5);
  mod.PushD(1e-11);
  mod.Bin(0x0B, 0, 0);
  EXPECT_EQ(Fails(mod), "DoMod :: Divide by zero");
  Asm huge;
  huge.PushI(0x7FFFFFFF);
  huge.PushS(0);
  huge.Bin(0x08, 2, 6);
  EXPECT_NE(Fails(huge).find("too long"), std::string::npos);
  Asm three;
  three.PushI(3);
  three.PushS(0);
  three.Bin(0x08, 2, 6);
  three.Conv(6, 5);
  three.Ret();
  EXPECT_EQ(String(three), "ababab");
}

// With errors suppressed the report returns: integer division and remainder by zero give 0
// (the sanitizers would catch a real division) and the run goes on.
TEST_F(Vm, SuppressedDivisionByZeroGivesZero) {
  for (const uint8_t opcode : {uint8_t{0x09}, uint8_t{0x0A}, uint8_t{0x0B}}) {
    for (const uint8_t type : {uint8_t{2}, uint8_t{3}}) {
      Asm a;
      if (type == 2) { a.PushI(7); a.PushI(0); }
      else { a.PushL(7); a.PushL(0); }
      a.Bin(opcode, type, type);
      a.Conv(type, 0);
      a.Conv(0, 5);
      a.Ret();
      g_ErrorsSuppressed = true;
      g_ErrorOccurred = false;
      const double got = Number(a);
      const bool reported = g_ErrorOccurred;
      g_ErrorsSuppressed = false;
      EXPECT_EQ(got, 0.0) << int(opcode) << " " << int(type);
      EXPECT_TRUE(reported) << int(opcode) << " " << int(type);
    }
  }
}

TEST_F(Vm, StringsConcatenateAndConvert) {
  Asm cat;
  cat.PushS(0);
  cat.PushS(1);
  cat.Bin(0x0C, 6, 6);
  cat.Conv(6, 5);
  cat.Ret();
  EXPECT_EQ(String(cat), "abcd");

  struct Case {
    void (*push)(Asm&);
    uint8_t from, to;
    const char* text;  // string results
    double number;     // otherwise
  } cases[] = {
      {[](Asm& a) { a.PushS(2); }, 6, 0, nullptr, 42},  // "ref 42" reads as 42
      {[](Asm& a) { a.PushD(0.1); }, 0, 6, "0.1", 0},
      {[](Asm& a) { a.Op(0xC0, 4); a.Word(0); }, 4, 6, "false", 0},
      {[](Asm& a) { a.PushI(-5); }, 2, 6, "-5", 0},
      {[](Asm& a) { a.PushL(1LL << 40); }, 3, 6, "1099511627776", 0},
      {[](Asm& a) { a.PushD(2.9); }, 0, 2, nullptr, 2},
      {[](Asm& a) { a.PushD(0.6); }, 0, 4, nullptr, 1},
      {[](Asm& a) { a.PushS(3); }, 6, 2, nullptr, 7},
      {[](Asm& a) { a.PushI(-1); }, 2, 3, nullptr, -1},
  };
  for (const Case& c : cases) {
    Asm a;
    c.push(a);
    a.Conv(c.from, c.to);
    if (c.to != 0) a.Conv(c.to, c.text ? 6 : 0);
    a.Conv(c.text ? 6 : 0, 5);
    a.Ret();
    if (c.text) EXPECT_EQ(String(a), c.text) << int(c.from) << "->" << int(c.to);
    else EXPECT_EQ(Number(a), c.number) << int(c.from) << "->" << int(c.to);
  }
}

TEST_F(Vm, ComparisonUsesTheEpsilonForDoubles) {
  struct Case {
    double l, r;
    uint8_t kind;
    bool want;
  } cases[] = {{1.0, 1.000009, 3, true}, {1.0, 1.00002, 3, false}, {1.0, 1.00002, 1, true},
               {2.0, 1.0, 6, true}, {1.0, 1.0, 5, true}, {1.0, 1.000009, 4, false}};
  for (const Case& c : cases) {
    Asm a;
    a.PushD(c.l);
    a.PushD(c.r);
    a.Set(c.kind, 0, 0);
    a.Conv(4, 5);
    a.Ret();
    EXPECT_EQ(Number(a) != 0, c.want) << c.l << " kind " << int(c.kind) << " " << c.r;
  }
}

// A loop: sum = 0; i = 0; while (i < 10) { sum += i; i += 1 } return sum, with self's variables.
TEST_F(Vm, LoopsOverSelfVariablesWithBranches) {
  const int32_t sum = 100001, i = 100002;
  Asm a;
  a.PushI(0); a.Conv(2, 5); a.PopVar(-1, sum);
  a.PushI(0); a.Conv(2, 5); a.PopVar(-1, i);
  const uint32_t top = a.Here();
  a.PushVar(-1, i);
  a.PushI(10);
  a.Set(1, 5, 2);
  const uint32_t exitBranch = a.Here();
  a.Branch(0xB8, 0);
  a.PushVar(-1, sum); a.PushVar(-1, i); a.Bin(0x0C, 5, 5); a.PopVar(-1, sum);
  a.PushVar(-1, i); a.PushI(1); a.Bin(0x0C, 5, 2); a.PopVar(-1, i);
  a.Branch(0xB6, top);
  a.Patch(exitBranch, a.Here());
  a.PushVar(-1, sum);
  a.Ret();
  EXPECT_EQ(Number(a), 45.0);
}

TEST_F(Vm, ReadingAnUnsetVariableIsAnError) {
  Asm a;
  a.PushVar(-1, 100009);
  EXPECT_NE(Fails(a).find("not set before reading it"), std::string::npos);
}

void Twice(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueFromReal(&result, argc > 0 ? args[0].val * 2 : -1);
}

TEST_F(Vm, CallsBuiltinsAndRecursiveScriptsWithArgumentPadding) {
  Function_Free();
  const int32_t twice = Function_Add("vm_twice", Twice, 1);
  // Script 0: fact(n) = n <= 1 ? 1 : n * fact(n - 1), called recursively 3000 deep by script 1.
  Asm fact;
  fact.PushVar(-15, 0);  // argument0 through the argument kind
  fact.PushI(1);
  fact.Set(2, 5, 2);
  const uint32_t br = fact.Here();
  fact.Branch(0xB8, 0);
  fact.PushI(1); fact.Conv(2, 5); fact.Ret();
  fact.Patch(br, fact.Here());
  fact.PushVar(-15, 0);
  fact.PushVar(-15, 0); fact.PushI(1); fact.Bin(0x0D, 5, 2);
  fact.Call(100000, 1);
  fact.Bin(0x08, 5, 5);
  fact.Ret();
  Asm none;  // script 1 declares two arguments, gets none: both undefined, falls off the end
  none.Op(0xC0, 5, 0, 0xFFF1); none.Word(0xA0000000u | 1);  // argument1
  none.Op(0xFF, 15, 0, static_cast<uint16_t>(-10));  // is undefined?
  none.Conv(4, 5);
  none.Ret();

  Asm wide;  // script 2 declares 8191 arguments and calls itself: the padding hits the cap
  wide.Call(100002, 0);
  wide.Ret();
  VMBuffer b0(fact.bytes.data(), static_cast<uint32_t>(fact.bytes.size()), true);
  VMBuffer b1(none.bytes.data(), static_cast<uint32_t>(none.bytes.size()), true);
  VMBuffer b2(wide.bytes.data(), static_cast<uint32_t>(wide.bytes.size()), true);
  g_Buffers[0] = &b0;
  g_Buffers[1] = &b1;
  g_Buffers[2] = &b2;
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"fact", 0}, {"pad", 1}, {"wide", 2}});
    Script_Get(1)->code->argumentCount = 2;
    Script_Get(2)->code->argumentCount = 8191;
    Asm widely;
    widely.Call(100002, 0);
    EXPECT_NE(Fails(widely).find("argument cells"), std::string::npos);
    Asm main;
    main.PushI(10); main.Conv(2, 5); main.Call(100000, 1);
    main.Conv(5, 5);
    main.PushI(21); main.Conv(2, 5); main.Call(twice, 1);
    main.Bin(0x0C, 5, 5);
    main.Ret();
    EXPECT_EQ(Number(main), 3628800.0 + 42.0);

    Asm deep;  // 3000 frames deep: the recursion is bounded by cells, not the native stack
    deep.PushI(3000); deep.Conv(2, 5); deep.Call(100000, 1); deep.Ret();
    RValue r = Run(deep);
    EXPECT_TRUE(std::isinf(r.val));

    Asm runaway;  // 100000 frames: refused with a script error
    runaway.PushI(100000); runaway.Conv(2, 5); runaway.Call(100000, 1); runaway.Ret();
    EXPECT_NE(Fails(runaway).find("Stack overflow"), std::string::npos);

    Asm pad;
    pad.Call(100001, 0);
    pad.Ret();
    RValue pr = Run(pad);
    EXPECT_EQ(RValueKindOf(&pr), RVK_BOOL);
    EXPECT_EQ(pr.val, 1.0);
  }
  Script_SetDataHasBytecode(false);
  Function_Free();
}

TEST_F(Vm, DupAndSwapMoveWholeCellsOnly) {
  Asm dup;  // dup.i 1 duplicates the top two int32 cells: 1 2 1 2
  dup.PushI(1); dup.PushI(2); dup.Dup(2, 1);
  dup.Bin(0x0C, 2, 2); dup.Bin(0x0C, 2, 2); dup.Bin(0x0C, 2, 2);
  dup.Conv(2, 5); dup.Ret();
  EXPECT_EQ(Number(dup), 6.0);
  Asm sub;  // swap: 10 3 -> 3 10, 3 - 10
  sub.PushI(10); sub.PushI(3); sub.Op(0x86, 2, 0, 0x8000 | (1 << 11) | 1);
  sub.Bin(0x0D, 2, 2); sub.Conv(2, 5); sub.Ret();
  EXPECT_EQ(Number(sub), -7.0);
  Asm bad;  // a double cell is 8 bytes: swapping one 4-byte unit of it is refused
  bad.PushD(1); bad.PushD(2); bad.Op(0x86, 2, 0, 0x8000 | (1 << 11) | 1);
  EXPECT_NE(Fails(bad).find("cell boundary"), std::string::npos);
  Asm popSwap;  // pop swap with 6 bytes between cells
  popSwap.PushI(1); popSwap.PushD(2); popSwap.PushI(3); popSwap.Op(0x05, 15, 2, 0x0001);
  EXPECT_NE(Fails(popSwap).find("cell boundary"), std::string::npos);
  Asm many;  // dup of more cells than the frame holds
  many.PushI(1);
  many.Dup(2, 0x7FFF);
  EXPECT_NE(Fails(many).find("underflow"), std::string::npos);
  Asm big;  // a loop of dups runs into the stack cap, not past it
  big.PushI(1);
  const uint32_t loop = big.Here();
  big.Dup(2, 0);
  big.Branch(0xB6, loop);
  EXPECT_NE(Fails(big).find("Stack overflow"), std::string::npos);
}

TEST_F(Vm, MalformedCodeIsRefusedBeforeItRuns) {
  struct Case {
    std::vector<uint32_t> words;
    const char* why;
  } cases[] = {
      {{0x01000000}, "unknown opcode"},
      {{0xC0020000}, "runs past"},                    // push.i with its operand missing
      {{0xB6000002}, "does not land"},               // branch past the end
      {{0xC0030000, 0, 0, 0xB6000000 | 0x7FFFFE}, "does not land"},  // into an operand
      {{0x05000000}, "malformed"},                    // popv of type 0
      {{0xFF0FFFF0}, "break"},                        // unknown break sub-code
      {{0xD9020000}, "runs past"},                     // call without its index
  };
  for (const Case& c : cases) {
    Asm a;
    for (uint32_t w : c.words) a.Word(w);
    VMBuffer b(a.bytes.data(), static_cast<uint32_t>(a.bytes.size()), true);
    std::string why;
    EXPECT_FALSE(b.Prepare(&why)) << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_NE(Fails(a).find("Bytecode refused"), std::string::npos) << c.why;
  }
  Asm underflow;  // valid shape, but pops what is not there
  underflow.Bin(0x0C, 2, 2);
  EXPECT_NE(Fails(underflow).find("underflow"), std::string::npos);
}

// with (object 3) { x = x + 1 }: three instances each visited once; with (noone) skips the body.
TEST_F(Vm, WithVisitsEveryInstanceOfAnObject) {
  fakeworld::FakeWorld world;
  world.AddObject(3, "obj_counter");
  const int32_t x = 100001;
  std::vector<KXObjectBase*> instances;
  for (int32_t k = 0; k < 3; ++k) {
    instances.push_back(world.AddInstance(100100 + k, 3));
    RValue v;
    v.flags = 0;
    RValueFromReal(&v, k * 10);
    Variable_SetSelf(instances.back(), x, ARRAY_INDEX_WHOLE, &v);
  }
  for (int32_t target : {3, -4}) {
    Asm a;
    a.PushI(target);
    const uint32_t enter = a.Here();
    a.Branch(0xBA, 0);
    const uint32_t body = a.Here();
    a.PushVar(-1, x); a.PushI(1); a.Bin(0x0C, 5, 2); a.PopVar(-1, x);
    const uint32_t leave = a.Here();
    a.Branch(0xBB, body);
    a.Patch(enter, leave);
    a.PushI(7); a.Conv(2, 5); a.Ret();
    EXPECT_EQ(Number(a), 7.0);
  }
  for (int32_t k = 0; k < 3; ++k) {
    RValue v;
    v.flags = 0;
    v.kind = RVK_UNSET;
    ASSERT_TRUE(Variable_GetSelf(instances[static_cast<size_t>(k)], x, ARRAY_INDEX_WHOLE, &v, false, false));
    EXPECT_EQ(v.val, k * 10 + 1.0) << k;  // once each, none for noone
  }
  Asm stray;  // popenv without its pushenv
  stray.Branch(0xBB, 0);
  EXPECT_NE(Fails(stray).find("without a matching pushenv"), std::string::npos);
  world.Release();
}

void Boom(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Error_Raise("boom %d", argc > 0 ? static_cast<int>(args[0].val) : 0);
}

// try/catch/finally: the intrinsics record handlers on the running frame; a raised error or a
// thrown value unwinds to the newest handler, across script frames, and with no handler left it
// goes on outwards.
class VmTry : public Vm {
 protected:
  void SetUp() override {
    Vm::SetUp();
    Function_Free();
    hook_ = Function_Add("@@try_hook@@", F_TryHook, 2);
    unhook_ = Function_Add("@@try_unhook@@", F_TryUnhook, 0);
    throw_ = Function_Add("@@throw@@", F_Throw, 1);
    finishCatch_ = Function_Add("@@finish_catch@@", F_FinishCatch, 0);
    finishFinally_ = Function_Add("@@finish_finally@@", F_FinishFinally, 0);
    boom_ = Function_Add("vm_boom", Boom, 1);
    VM_Init();
  }
  void TearDown() override {
    Function_Free();
    Vm::TearDown();
  }
  // try_hook(catch, finally) with both offsets patched later; answers where their operands are.
  struct Hook {
    uint32_t catchAt, finallyAt;
  };
  Hook TryHook(Asm& a) {
    a.PushI(-1);
    const uint32_t finallyAt = a.Here() - 4;
    a.PushI(-1);
    const uint32_t catchAt = a.Here() - 4;
    a.Call(hook_, 2);
    a.Popz(5);
    return {catchAt, finallyAt};
  }
  static void Land(Asm& a, uint32_t operandAt) {
    const int32_t here = static_cast<int32_t>(a.Here());
    std::memcpy(a.bytes.data() + operandAt, &here, 4);
  }
  void CallBuiltin(Asm& a, int32_t index, int argc = 0) {
    a.Call(index, static_cast<uint16_t>(argc));
    a.Popz(5);
  }
  double Self(int32_t id) {
    RValue v;
    v.flags = 0;
    v.kind = RVK_UNSET;
    v.v64 = 0;
    if (!Variable_GetSelf(self_, id, ARRAY_INDEX_WHOLE, &v, false, false) || RValueKindOf(&v) != RVK_NUMBER) return NAN;
    return v.val;
  }
  std::string SelfText(int32_t id) {
    RValue v;
    v.flags = 0;
    v.kind = RVK_UNSET;
    v.v64 = 0;
    if (!Variable_GetSelf(self_, id, ARRAY_INDEX_WHOLE, &v, false, false) || RValueKindOf(&v) != RVK_STRING) return "";
    std::string t = v.pRefString && v.pRefString->text ? v.pRefString->text : "";
    RValueDestroy(&v);
    return t;
  }
  int32_t hook_ = -1, unhook_ = -1, throw_ = -1, finishCatch_ = -1, finishFinally_ = -1, boom_ = -1;
};

TEST_F(VmTry, ARaisedErrorIsCaughtAndTheRunGoesOn) {
  const int32_t caught = 100001;
  Asm a;
  const Hook h = TryHook(a);
  a.PushI(7); a.Conv(2, 5);
  a.Call(boom_, 1); a.Popz(5);
  CallBuiltin(a, unhook_);
  a.PushI(1); a.Conv(2, 5); a.Ret();
  Land(a, h.catchAt);
  a.PopVar(-1, caught);  // the catch finds the exception on the stack
  CallBuiltin(a, finishCatch_);
  CallBuiltin(a, unhook_);
  a.PushI(2); a.Conv(2, 5); a.Ret();
  EXPECT_EQ(Number(a), 2.0);
  EXPECT_NE(SelfText(caught).find("boom 7"), std::string::npos) << SelfText(caught);
}

TEST_F(VmTry, AThrowUnwindsThroughAFinallyInACalledScript) {
  const int32_t fin = 100002, caught = 100003;
  // Script 0: try { throw 42 } finally { fin += 1 }
  Asm callee;
  const Hook inner = TryHook(callee);
  callee.PushI(42); callee.Conv(2, 5); callee.Call(throw_, 1); callee.Popz(5);
  CallBuiltin(callee, unhook_);
  Land(callee, inner.finallyAt);
  callee.PushVar(-1, fin); callee.PushI(1); callee.Bin(0x0C, 5, 2); callee.PopVar(-1, fin);
  CallBuiltin(callee, finishFinally_);
  callee.PushI(0); callee.Conv(2, 5); callee.Ret();
  VMBuffer b0(callee.bytes.data(), static_cast<uint32_t>(callee.bytes.size()), true);
  g_Buffers[0] = &b0;
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"thrower", 0}});
    // Main: try { thrower() } catch (e) { caught = e }; return caught + fin
    Asm a;
    a.PushI(0); a.Conv(2, 5); a.PopVar(-1, fin);
    const Hook h = TryHook(a);
    a.Call(100000, 0); a.Popz(5);
    CallBuiltin(a, unhook_);
    a.PushI(-1); a.Conv(2, 5); a.Ret();
    Land(a, h.catchAt);
    a.PopVar(-1, caught);
    CallBuiltin(a, finishCatch_);
    CallBuiltin(a, unhook_);
    a.PushVar(-1, caught); a.PushVar(-1, fin); a.Bin(0x0C, 5, 5); a.Ret();
    EXPECT_EQ(Number(a), 43.0) << "the thrown 42 plus one pass through the finally";
    EXPECT_EQ(Self(fin), 1.0);

    // With no try block anywhere the value is reported as unhandled.
    Asm bare;
    bare.PushI(42); bare.Conv(2, 5); bare.Call(throw_, 1); bare.Ret();
    const std::string unhandled = Fails(bare);
    EXPECT_NE(unhandled.find("Unable to find a handler for exception 42"), std::string::npos) << unhandled;
    // A finally alone runs, then the exception goes on out of the run.
    EXPECT_NE(Fails([&] { Asm m; m.Call(100000, 0); m.Ret(); return m; }()).find("exception 42"), std::string::npos);
    EXPECT_EQ(Self(fin), 2.0) << "one more finally pass";
    EXPECT_FALSE(VM_HasTryHandler());
  }
  Script_SetDataHasBytecode(false);
}

TEST_F(VmTry, AnErrorInsideTheCatchGoesToTheFinallyThenOut) {
  const int32_t fin = 100004;
  Asm a;
  a.PushI(0); a.Conv(2, 5); a.PopVar(-1, fin);
  const Hook h = TryHook(a);
  a.PushI(1); a.Conv(2, 5); a.Call(boom_, 1); a.Popz(5);
  CallBuiltin(a, unhook_);
  a.PushI(0); a.Conv(2, 5); a.Ret();
  Land(a, h.catchAt);
  a.Popz(5);
  a.PushI(2); a.Conv(2, 5); a.Call(boom_, 1); a.Popz(5);  // fails again inside the catch
  CallBuiltin(a, finishCatch_);
  Land(a, h.finallyAt);
  a.PushVar(-1, fin); a.PushI(1); a.Bin(0x0C, 5, 2); a.PopVar(-1, fin);
  CallBuiltin(a, finishFinally_);
  CallBuiltin(a, unhook_);
  a.PushI(3); a.Conv(2, 5); a.Ret();
  EXPECT_NE(Fails(a).find("boom 2"), std::string::npos) << "the second error leaves the run";
  EXPECT_EQ(Self(fin), 1.0) << "after the finally ran once";
  EXPECT_FALSE(VM_HasTryHandler()) << "no record outlives its run";

  Asm wrong;  // a handler offset that is no instruction start
  wrong.PushI(-1); wrong.PushI(6); wrong.Call(hook_, 2); wrong.Ret();
  EXPECT_NE(Fails(wrong).find("not an instruction"), std::string::npos);
  Asm outside;  // the protocol outside a try block
  outside.Call(unhook_, 0); outside.Ret();
  EXPECT_NE(Fails(outside).find("no try block is open"), std::string::npos);
}

bool FortyTwo(KXObjectBase* self, int32_t, RValue* out) {
  RValueFromReal(out, self ? -1 : 42);  // game-wide: read with no instance
  return true;
}

TEST_F(Vm, PushBuiltinReadsTheGetterWithNoInstance) {
  Variable_BuiltInRegistry_Init();
  Variable_RegisterBuiltIn("vm_test_answer", FortyTwo, nullptr);
  const int32_t id = Variable_FindBuiltIn("vm_test_answer");
  ASSERT_GE(id, 0);
  Asm a;
  a.Op(0xC3, 5);
  a.Word(0xA0000000u | static_cast<uint32_t>(id));
  a.Ret();
  EXPECT_EQ(Number(a), 42.0);
  Asm past;
  past.Op(0xC3, 5);
  past.Word(0xA0000000u | static_cast<uint32_t>(Variable_BuiltInCount()));
  past.Ret();
  EXPECT_NE(Fails(past).find("DoPushBuiltin :: variable index is out of range"), std::string::npos);
  Variable_BuiltInRegistry_Free();
}

// A method value whose script is bytecode runs through the interpreter with its arguments.
TEST_F(Vm, MethodValuesWithBytecodeRunInTheInterpreter) {
  Asm body;  // argument0 + argument1
  body.PushVar(-15, 0);
  body.PushVar(-15, 1);
  body.Bin(0x0C, 5, 5);
  body.Ret();
  VMBuffer b(body.bytes.data(), static_cast<uint32_t>(body.bytes.size()), true);
  g_Buffers[0] = &b;
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"sum", 0}});
    VM_Init();
    CScriptRef* method = new CScriptRef();
    method->script = Script_Get(0);
    RValue args[2];
    RValueFromReal(&args[0], 40);
    RValueFromReal(&args[1], 2);
    RValue r;
    r.flags = 0;
    r.kind = RVK_UNDEFINED;
    r.v64 = 0;
    EXPECT_EQ(Method_Invoke(self_, self_, &r, method, 2, args), 0);
    EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER);
    EXPECT_EQ(r.val, 42.0);
    g_MethodRunBytecode = nullptr;
  }
  Script_SetDataHasBytecode(false);
}


// ---------------------------------------------------------------------------------------
// The dynamic operator modes, the script-language comparisons and conversions.

class VmDynamic : public Vm {
 protected:
  // Pushes a test operand: a number, or (text) a string value.
  static void Operand(Asm& a, double n, int text) {
    if (text >= 0) {
      a.PushS(static_cast<uint32_t>(text));
      a.Conv(6, 5);
    } else {
      a.PushD(n);
      a.Conv(0, 5);
    }
  }
};

TEST_F(VmDynamic, BinaryModesUseTheLanguageConversions) {
  g_Strings = {"ab", "7", "4", "12", "0", ""};
  struct Case {
    uint8_t opcode;
    uint16_t mode;  // bits 8-15 of the instruction
    double l;
    int lText;
    double r;
    int rText;
    double number;     // when text is null
    const char* text;
  } cases[] = {
      {0x0C, 0x100, 0, 0, 1, -1, 0, "ab1"},         // add mode 1: a string side concatenates
      {0x0C, 0x100, 2, -1, 3, -1, 5, nullptr},      // ... two numbers add
      {0x0C, 0x100, 1, -1, 0, 1, 0, "17"},          // ... a number with a numeric text still joins
      {0x0C, 0x200, 0, 1, 1, -1, 8, nullptr},       // other modes: numbers only
      {0x0D, 0x100, 0, 1, 2, -1, 5, nullptr},       // "7" - 2
      {0x08, 0x100, 3, -1, 0, 1, 21, nullptr},      // 3 * "7"
      {0x09, 0x100, 1, -1, 0, -1, INFINITY, nullptr},  // real division by zero does not trap
      {0x0B, 0x100, -7, -1, 2, -1, -1, nullptr},    // fmod keeps the sign
      {0x0E, 0x100, 6.9, -1, 3, -1, 2, nullptr},    // 32-bit integer and
      {0x0F, 0x100, 4, -1, 0, 3, 12 | 4, nullptr},  // 4 | "12"
      {0x10, 0x100, 6, -1, 3, -1, 5, nullptr},
      {0x13, 0x100, 1, -1, 33, -1, 2, nullptr},     // the count is taken modulo 32
      {0x13, 0x100, 1, -1, 31, -1, -2147483648.0, nullptr},
      {0x14, 0x100, -16, -1, 2, -1, -4, nullptr},   // arithmetic shift
      {0x14, 0x8100, -1, -1, 28, -1, 15, nullptr},  // bit 15: logical shift of the unsigned value
      {0x0E, 0x100, 4294967295.0, -1, 1, -1, 1, nullptr},  // wraps modulo 2^32
  };
  for (const Case& c : cases) {
    Asm a;
    Operand(a, c.l, c.lText);
    Operand(a, c.r, c.rText);
    a.Op(c.opcode, 5, 5, c.mode);
    a.Ret();
    RValue r = Run(a);
    if (c.text) {
      ASSERT_EQ(RValueKindOf(&r), RVK_STRING) << int(c.opcode);
      EXPECT_STREQ(r.pRefString->text, c.text);
    } else {
      EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << int(c.opcode);
      EXPECT_EQ(r.val, c.number) << "opcode " << int(c.opcode) << " mode " << c.mode;
    }
    RValueDestroy(&r);
  }
  Asm rem;  // rem has no dynamic mode
  Operand(rem, 7, -1);
  Operand(rem, 2, -1);
  rem.Op(0x0A, 5, 5, 0x100);
  EXPECT_EQ(Fails(rem), "DoRem :: Execution Error");
}

TEST_F(VmDynamic, UnaryModesAndConversions) {
  g_Strings = {"4", "0", "", "x"};
  struct Case {
    uint16_t word;  // opcode << 8 | mode bits 8-11 (conv: bits 8, 9)
    int text;       // the operand text
    double number;
  } cases[] = {
      {0x1101, 0, -4},  // neg mode 1
      {0x1102, 0, 4},   // neg mode 2: unary plus, a number
      {0x1202, 0, -5},  // not mode 2: bitwise complement of the 32-bit value
      {0x1201, 1, 0},   // not mode 1: "0" is a non-empty text, so true, negated
      {0x1201, 2, 1},   // "" is false, negated
      {0x0702, 0, 4},   // conv bit 9: to a number value
      {0x0701, 2, 0},   // conv bit 8: truthiness
  };
  for (const Case& c : cases) {
    Asm a;
    a.PushS(static_cast<uint32_t>(c.text));
    a.Conv(6, 5);
    const uint8_t opcode = static_cast<uint8_t>(c.word >> 8);
    a.Op(opcode, 5, 5, static_cast<uint16_t>((c.word & 0xF) << 8));
    if ((opcode == 0x12 && (c.word & 0xF) == 1) || (opcode == 0x07 && (c.word & 0xF) == 1)) a.Conv(4, 5);
    a.Ret();
    EXPECT_EQ(Number(a), c.number) << std::hex << c.word;
  }
  Asm nan;  // a NaN negation keeps one fixed bit pattern
  nan.PushS(3);
  nan.Conv(6, 5);
  nan.Op(0x11, 5, 5, 0x100);
  nan.Ret();
  RValue r = Run(nan);
  uint64_t bits = 0;
  std::memcpy(&bits, &r.val, 8);
  EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
}

TEST_F(VmDynamic, ComparisonKindsSevenToFifteen) {
  g_Strings = {"10", "9", "1", "speed"};
  struct Case {
    uint8_t kind;
    double l;
    int lText;
    double r;
    int rText;
    bool want;
  } cases[] = {
      {7, 1, -1, 2, -1, true},      // left < right
      {8, 1, -1, 2, -1, false},     // right < left
      {9, 1, -1, 2, -1, true},      // not (right < left)
      {10, 1, -1, 2, -1, false},    // not (left < right)
      {7, 0, 0, 0, 1, true},        // two texts compare as texts: "10" < "9"
      {7, 10, -1, 0, 1, false},     // a number against a text compares numbers
      {7, NAN, -1, 1, -1, false},   // an undefined outcome is false
      {10, NAN, -1, 1, -1, false},
      {13, 1, -1, 0, 2, true},      // 1 == "1"
      {12, 1, -1, 0, 2, false},
      {14, 1, -1, 0, 2, false},     // 1 === "1"
      {15, 1, -1, 0, 2, true},
      {14, 2, -1, 2, -1, true},
  };
  for (const Case& c : cases) {
    Asm a;
    Operand(a, c.l, c.lText);
    Operand(a, c.r, c.rText);
    a.Set(c.kind, 5, 5);
    a.Conv(4, 5);
    a.Ret();
    EXPECT_EQ(Number(a) != 0, c.want) << "kind " << int(c.kind) << " " << c.l << " " << c.r;
  }
  // 'in': a member of the struct or of its prototype chain.
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  RValue four;
  four.flags = 0;
  RValueFromReal(&four, 4);
  Variable_SetSelf(s, VarName_FindOrAdd("speed"), ARRAY_INDEX_WHOLE, &four);
  RValue sv;
  sv.flags = 0;
  sv.kind = RVK_STRUCT;
  sv.pObj = s;
  const int32_t holder = 100040;
  Variable_SetSelf(self_, holder, ARRAY_INDEX_WHOLE, &sv);
  for (int text : {3, 0}) {
    Asm in;
    Operand(in, 0, text);
    in.PushVar(-1, holder);
    in.Set(11, 5, 5);
    in.Conv(4, 5);
    in.Ret();
    EXPECT_EQ(Number(in) != 0, text == 3) << text;
  }
  Asm notObject;
  Operand(notObject, 0, 3);
  Operand(notObject, 1, -1);
  notObject.Set(11, 5, 5);
  EXPECT_EQ(Fails(notObject), "right-hand side of in operator must be an object");
}

// ---------------------------------------------------------------------------------------
// Instance kinds beyond self, other, global and local; the delete form.

void AnswerUnset(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  result.kind = RVK_UNSET;
  result.v64 = 0;
}

class VmKinds : public Vm {
 protected:
  void SetUp() override {
    Vm::SetUp();
    speed_ = VarName_FindOrAdd("speed");
    target_ = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    RValue four;
    four.flags = PROPERTY_DATA;  // an ordinary member: it can be deleted
    RValueFromReal(&four, 4);
    Variable_SetSelf(target_, speed_, ARRAY_INDEX_WHOLE, &four);
    RValue sv;
    sv.flags = 0;
    sv.kind = RVK_STRUCT;
    sv.pObj = target_;
    Variable_SetSelf(self_, kHolder, ARRAY_INDEX_WHOLE, &sv);
  }
  static void SetNumber(KXObjectBase* o, int32_t id, double d) {
    RValue v;
    v.flags = 0;
    RValueFromReal(&v, d);
    Variable_SetSelf(o, id, ARRAY_INDEX_WHOLE, &v);
  }
  static double Get(KXObjectBase* o, int32_t id, int32_t index = ARRAY_INDEX_WHOLE) {
    RValue v;
    v.flags = 0;
    v.kind = RVK_UNSET;
    v.v64 = 0;
    if (!Variable_GetSelf(o, id, index, &v, false, false) || RValueKindOf(&v) != RVK_NUMBER) return NAN;
    return v.val;
  }
  static constexpr int32_t kHolder = 100050;  // self's variable holding the struct
  static constexpr int32_t kArray = 100051;   // self's array variable
  int32_t speed_ = -1;
  KXObjectBase* target_ = nullptr;
};

TEST_F(VmKinds, AStructOrInstanceValueNamesTheTarget) {
  const int32_t x = 100052;
  fakeworld::FakeWorld world;
  world.AddObject(3, "obj_box");
  KXObjectBase* box = world.AddInstance(100200, 3);
  SetNumber(box, x, 11);
  // -9 reads: a struct value, an instance id, an object index.
  Asm read;
  read.PushVar(-1, kHolder);
  read.PushVar(-9, speed_);
  read.PushValue(100200);
  read.PushVar(-9, x);
  read.Bin(0x0C, 5, 5);
  read.PushValue(3);
  read.PushVar(-9, x);
  read.Bin(0x0C, 5, 5);
  read.Ret();
  EXPECT_EQ(Number(read), 4.0 + 11 + 11);
  // -9 writes: the value beneath the target.
  Asm write;
  write.PushValue(6);
  write.PushVar(-1, kHolder);
  write.PopVar(-9, speed_);
  write.PushValue(12);
  write.PushValue(100200);
  write.PopVar(-9, x);
  write.PushValue(0);
  write.Ret();
  Number(write);
  EXPECT_EQ(Get(target_, speed_), 6.0);
  EXPECT_EQ(Get(box, x), 12.0);
  // Targets that name nothing.
  Asm gone;
  gone.PushValue(100999);
  gone.PushVar(-9, x);
  EXPECT_EQ(Fails(gone), "Unable to find instance for object index 100999");
  Asm undefinedTarget;
  undefinedTarget.PushValue(1);
  undefinedTarget.Break(-10);  // leaves the value, pushes a boolean: not undefined
  undefinedTarget.Popz(4);
  undefinedTarget.Popz(5);
  undefinedTarget.PushVar(-4, x);
  EXPECT_NE(Fails(undefinedTarget).find("Unable to find any instance for object index '-4'"), std::string::npos);
  world.Release();
}

TEST_F(VmKinds, DynamicKeysReadAndWriteStructsAndArrays) {
  g_Strings = {"speed", "nothing"};
  for (int32_t k = 0; k < 3; ++k) {
    RValue v;
    v.flags = 0;
    RValueFromReal(&v, (k + 1) * 10);
    Variable_SetSelf(self_, kArray, k, &v);
  }
  // s[$ "speed"] + arr[1], with the key beneath the container.
  Asm read;
  read.PushS(0);
  read.Conv(6, 5);
  read.PushVar(-1, kHolder);
  read.PushV(-10);
  read.PushValue(1);
  read.PushVar(-1, kArray);
  read.PushV(-10);
  read.Bin(0x0C, 5, 5);
  read.Ret();
  EXPECT_EQ(Number(read), 4.0 + 20);
  // s[$ "speed"] = 8; arr[2] = 99 (into the array itself); arr[4] = 5 grows it.
  Asm write;
  write.PushValue(8);
  write.PushS(0);
  write.Conv(6, 5);
  write.PushVar(-1, kHolder);
  write.PopV(-10);
  write.PushValue(99);
  write.PushValue(2);
  write.PushVar(-1, kArray);
  write.PopV(-10);
  write.PushValue(5);
  write.PushValue(4);
  write.PushVar(-1, kArray);
  write.PopV(-10);
  write.PushValue(0);
  write.Ret();
  Number(write);
  EXPECT_EQ(Get(target_, speed_), 8.0);
  EXPECT_EQ(Get(self_, kArray, 2), 99.0);
  EXPECT_EQ(Get(self_, kArray, 4), 5.0);
  // Containers that are no container.
  Asm undefinedContainer;
  undefinedContainer.PushS(0);
  undefinedContainer.Conv(6, 5);
  undefinedContainer.PushVar(-15, 5);  // an argument past the count: undefined
  undefinedContainer.PushV(-10);
  EXPECT_NE(Fails(undefinedContainer).find("cannot be resolved."), std::string::npos);
  Function_Free();
  const int32_t unset = Function_Add("vm_unset", AnswerUnset, 0);
  Asm unsetContainer;  // an unset container is a reference error
  unsetContainer.PushS(0);
  unsetContainer.Conv(6, 5);
  unsetContainer.Call(unset, 0);
  unsetContainer.PushV(-10);
  const std::string thrown = Fails(unsetContainer);
  EXPECT_NE(thrown.find("Variable unset.speed(-10, -1) cannot be resolved."), std::string::npos) << thrown;
  EXPECT_NE(thrown.find("name : \"ReferenceError\""), std::string::npos) << thrown;
  Asm unsetDelete;
  unsetDelete.PushS(0);
  unsetDelete.Conv(6, 5);
  unsetDelete.Call(unset, 0);
  unsetDelete.PopV(-10, 8);
  const std::string deleting = Fails(unsetDelete);
  EXPECT_NE(deleting.find("message : \"Cannot find variable to delete\", name : \"ReferenceError\""), std::string::npos)
      << deleting;
  Function_Free();
  Asm noInstance;
  noInstance.PushS(0);
  noInstance.Conv(6, 5);
  noInstance.PushValue(100777);
  noInstance.PushV(-10);
  EXPECT_EQ(Fails(noInstance), "Unable to get object for index 100777\n");
  Asm missing;  // a member the struct does not have
  missing.PushS(1);
  missing.Conv(6, 5);
  missing.PushVar(-1, kHolder);
  missing.PushV(-10);
  EXPECT_NE(Fails(missing).find("not set before reading it"), std::string::npos);
  // With bad references ignored a string container reads as undefined.
  g_VMBadRefsIgnore = true;
  Asm ignored;
  ignored.PushS(0);
  ignored.Conv(6, 5);
  ignored.PushS(0);
  ignored.Conv(6, 5);
  ignored.PushV(-10);
  ignored.Ret();
  RValue r = Run(ignored);
  EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);
  g_VMBadRefsIgnore = false;
  EXPECT_NE(Fails(ignored).find("cannot be resolved."), std::string::npos);
}

TEST_F(VmKinds, DeleteRemovesStructMembersAndAnswersABoolean) {
  g_Strings = {"speed"};
  const int32_t local = 100053;
  // delete s.speed through -9, then again through -10 (now absent: still true), then a local.
  Asm a;
  a.PushVar(-1, kHolder);
  a.PopRef(-9, 0xA0000000u | static_cast<uint32_t>(speed_), 8);
  a.Conv(5, 0);
  a.PushS(0);
  a.Conv(6, 5);
  a.PushVar(-1, kHolder);
  a.PopV(-10, 8);
  a.Conv(5, 0);
  a.Bin(0x0C, 0, 0);
  a.Op(0x45, 5, 9, static_cast<uint16_t>(-7));  // the local made unset ...
  a.Word(0xA0000000u | local);
  a.PopRef(-7, 0xA0000000u | local, 8);          // ... is not undefined: false
  a.Conv(5, 0);
  a.Bin(0x0C, 0, 0);
  a.Conv(0, 5);
  a.Ret();
  EXPECT_EQ(Number(a), 2.0);
  EXPECT_FALSE(Property_Has(target_, "speed"));
}

bool GetVmSpeed(KXObjectBase*, int32_t, RValue* out) {
  RValueFromReal(out, 64);
  return true;
}
double g_VmSpeedSet = 0;
bool SetVmSpeed(KXObjectBase*, int32_t, const RValue* value) {
  g_VmSpeedSet = value->val;
  return true;
}

TEST_F(VmKinds, BuiltInArgumentScopeAndUnresolvableKinds) {
  Variable_BuiltInRegistry_Init();
  Variable_RegisterBuiltIn("argument_relative", GetVmSpeed, nullptr);
  Variable_RegisterBuiltIn("vm_speed", GetVmSpeed, SetVmSpeed);
  Variable_RegisterBuiltIn("vm_fixed", GetVmSpeed, nullptr);
  const int32_t speed = Variable_FindBuiltIn("vm_speed"), fixed = Variable_FindBuiltIn("vm_fixed");
  Asm builtin;  // vm_speed = vm_speed + 1 through its getter and setter
  builtin.PushVar(-6, speed);
  builtin.PushI(1);
  builtin.Bin(0x0C, 5, 2);
  builtin.PopVar(-6, speed);
  builtin.PushVar(-6, speed);
  builtin.Ret();
  EXPECT_EQ(Number(builtin), 64.0);
  EXPECT_EQ(g_VmSpeedSet, 65.0);
  Asm readOnly;
  readOnly.PushValue(1);
  readOnly.PopVar(-6, fixed);
  EXPECT_EQ(Fails(readOnly), "unable to set built in variable vm_fixed\n");
  Variable_BuiltInRegistry_Free();

  // -13: argument 1 of this frame (scope 0) is read and written; a scope further out is missing.
  RValue args[2];
  RValueFromReal(&args[0], 1);
  RValueFromReal(&args[1], 2);
  Asm argument;
  argument.PushVar(-13, 1);
  argument.PushI(40);
  argument.Bin(0x0C, 5, 2);
  argument.PopVar(-13, 1);
  argument.PushVar(-13, 1);
  argument.Ret();
  RValue r = Run(argument, 2, args);
  EXPECT_EQ(r.val, 42.0);
  EXPECT_EQ(args[1].val, 42.0) << "arguments go back changed";
  Asm outer;
  outer.PushValue(1);
  outer.PopVar(-13, 0x0101);
  EXPECT_EQ(Fails(outer), "Unable to find any instance for argument scope '1 / 1'");
  Asm never;  // -14 never resolves
  never.PushVar(-14, 100001);
  EXPECT_NE(Fails(never).find("not set before reading it"), std::string::npos);
  Asm invalid;
  invalid.PushValue(1);
  invalid.PopVar(-11, 100001);
  EXPECT_NE(Fails(invalid).find("Variable references invalid object (-11)"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Nested array writes: references to elements, pushac / popaf / pushaf, statics.

Asm NestedWrite(int32_t array, int32_t value, std::vector<int32_t> path) {
  Asm a;
  a.PushValue(value);
  a.PushI(path[0]);
  a.PushRef(-1, 0xB0000000u | static_cast<uint32_t>(array));  // a reference to a[path0], grown
  for (size_t k = 1; k + 1 < path.size(); ++k) {
    a.PushI(path[k]);
    a.Break(-4);  // pushac
  }
  a.PushI(path.back());
  a.Break(-3);  // popaf
  return a;
}

void ReadPath(Asm& a, int32_t array, std::vector<int32_t> path) {
  a.PushVar(-1, array);
  for (int32_t i : path) {
    a.PushI(i);
    a.Break(-2);  // pushaf
  }
}

int32_t g_GrowArray = 0;
// Grows self's array to 10,001 elements (its storage moves) and answers 3.
void GrowAndAnswerThree(RValue& result, KXObjectBase* self, KXObjectBase*, int, RValue*) {
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, -1);
  Variable_SetSelf(self, g_GrowArray, 10000, &v);
  RValueFromReal(&result, 3);
}

TEST_F(Vm, NestedArrayWritesGoThroughElementReferences) {
  const int32_t a = 100060;
  Asm two = NestedWrite(a, 7, {2, 3});
  Asm three = NestedWrite(a, 5, {1, 2, 3});
  for (Asm* p : {&two, &three}) {
    p->PushValue(0);
    p->Ret();
    Number(*p);
  }
  Asm read;
  ReadPath(read, a, {2, 3});
  ReadPath(read, a, {1, 2, 3});
  read.Bin(0x0C, 5, 5);
  read.Ret();
  EXPECT_EQ(Number(read), 12.0);

  const int32_t small = 100062;  // three elements, for the errors below
  for (int32_t k = 0; k < 3; ++k) {
    RValue v;
    v.flags = 0;
    RValueFromReal(&v, k);
    Variable_SetSelf(self_, small, k, &v);
  }
  // The array moves between the reference and the store: the store still lands.
  Function_Free();
  g_GrowArray = a;
  const int32_t grow = Function_Add("vm_grow", GrowAndAnswerThree, 0);
  Asm moved;
  moved.PushValue(9);
  moved.PushI(1);
  moved.PushRef(-1, 0xB0000000u | static_cast<uint32_t>(a));
  moved.Call(grow, 0);
  moved.Break(-3);
  ReadPath(moved, a, {1, 3});
  moved.Ret();
  EXPECT_EQ(Number(moved), 9.0);
  Function_Free();

  struct Bad {
    void (*build)(Asm&, int32_t);
    const char* error;
  } bad[] = {
      {[](Asm& x, int32_t) { x.PushValue(1); x.PushValue(2); x.PushI(0); x.Break(-3); }, "Array setup incorrect"},
      {[](Asm& x, int32_t) { x.PushValue(1); x.PushI(0); x.Break(-4); }, "variable is not an array"},
      {[](Asm& x, int32_t arr) { x.PushVar(-1, arr); x.PushI(-1); x.Break(-4); }, "Variable Index [-1] out of range [3]"},
      {[](Asm& x, int32_t arr) { ReadPath(x, arr, {7}); }, "Variable Index [7] out of range [3]"},
      {[](Asm& x, int32_t) { x.PushValue(1); x.PushI(0); x.Break(-2); }, "variable is not an array"},
  };
  for (const Bad& b : bad) {
    Asm x;
    b.build(x, small);
    EXPECT_EQ(Fails(x), b.error);
  }
  // setowner, savearef and restorearef keep their state and touch no cell.
  Asm state;
  state.PushI(5);
  state.Break(-5);
  state.Break(-8);
  state.Break(-9);
  state.PushValue(3);
  state.Ret();
  EXPECT_EQ(Number(state), 3.0);
}

TEST_F(Vm, ElementsSkippedByPushacGrowthAreUnset) {
  const int32_t a = 100063;
  // a[1][3][0] = 5 grows a[1] to four elements through pushac; a[1][0..2] were never set.
  Asm first = NestedWrite(a, 5, {1, 3, 0});
  // a[1][6][0] = 8 grows it again: a[1][3] keeps its array, a[1][4] and a[1][5] are new.
  Asm second = NestedWrite(a, 8, {1, 6, 0});
  for (Asm* p : {&first, &second}) {
    p->PushValue(0);
    p->Ret();
    Number(*p);
  }
  for (int32_t k : {0, 1, 2, 4, 5}) {
    Asm read;
    ReadPath(read, a, {1, k});
    read.Ret();
    RValue r = Run(read);
    EXPECT_EQ(RValueKindOf(&r), RVK_UNSET) << "a[1][" << k << "]";
    RValueDestroy(&r);
  }
  Asm kept;
  ReadPath(kept, a, {1, 3, 0});
  ReadPath(kept, a, {1, 6, 0});
  kept.Bin(0x0C, 5, 5);
  kept.Ret();
  EXPECT_EQ(Number(kept), 13.0);
  // An unset element is no value: discarding it is the unset-read error.
  Asm discard;
  ReadPath(discard, a, {1, 4});
  discard.Popz(5);
  EXPECT_EQ(Fails(discard), "DoPopNull : Could not find variable");
}

std::vector<KXObjectBase*> g_SeenPrototypes;
void SeePrototype(RValue&, KXObjectBase* self, KXObjectBase*, int, RValue*) {
  g_SeenPrototypes.push_back(self->prototype);
}
void Refuse(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) { Error_Raise("refused"); }

TEST_F(Vm, ConstructorsRunWithTheirPrototypeInPlaceOfSelfs) {
  Function_Free();
  const int32_t see = Function_Add("vm_see_prototype", SeePrototype, 0);
  const int32_t refuse = Function_Add("vm_refuse", Refuse, 0);
  // Script 0, a constructor: sees its prototype, then calls script 1, a plain script.
  Asm ctor;
  ctor.Call(see, 0); ctor.Popz(5);
  ctor.Call(100001, 0); ctor.Popz(5);
  ctor.Call(100000 + 3, 0); ctor.Popz(5);
  ctor.Exit();
  Asm plain;  // script 1: no prototype of its own
  plain.Call(see, 0); plain.Popz(5);
  plain.Exit();
  Asm failing;  // script 2, a constructor: calls script 0, then script 4, which raises
  failing.Call(100000, 0); failing.Popz(5);
  failing.Call(see, 0); failing.Popz(5);
  failing.Call(100004, 0);
  failing.Exit();
  Asm inner;  // script 4, a constructor that raises
  inner.Call(see, 0); inner.Popz(5);
  inner.Call(refuse, 0);
  inner.Exit();
  Asm nothing;  // script 3, a constructor called with the function object itself as self
  nothing.Exit();
  VMBuffer b0(ctor.bytes.data(), static_cast<uint32_t>(ctor.bytes.size()), true);
  VMBuffer b1(plain.bytes.data(), static_cast<uint32_t>(plain.bytes.size()), true);
  VMBuffer b2(failing.bytes.data(), static_cast<uint32_t>(failing.bytes.size()), true);
  VMBuffer b3(nothing.bytes.data(), static_cast<uint32_t>(nothing.bytes.size()), true);
  VMBuffer b4(inner.bytes.data(), static_cast<uint32_t>(inner.bytes.size()), true);
  g_Buffers = {{0, &b0}, {1, &b1}, {2, &b2}, {3, &b3}, {4, &b4}};
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0,
                                      {{"Ctor", 0x80000000u}, {"plain", 1}, {"Failing", 0x80000002u}, {"Empty", 0x80000003u},
                                       {"Inner", 0x80000004u}});
    KXObjectBase* own = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    self_->prototype = own;
    KXObjectBase* ctorPrototype = Script_Get(0)->GetFunctionObject("Ctor");
    KXObjectBase* failingPrototype = Script_Get(2)->GetFunctionObject("Failing");
    KXObjectBase* innerPrototype = Script_Get(4)->GetFunctionObject("Inner");

    g_SeenPrototypes.clear();
    Asm main;
    main.Call(100000, 0); main.Popz(5);
    main.Call(see, 0); main.Popz(5);
    main.PushValue(1);
    main.Ret();
    EXPECT_EQ(Number(main), 1.0);
    EXPECT_EQ(g_SeenPrototypes, (std::vector<KXObjectBase*>{ctorPrototype, ctorPrototype, own}));
    EXPECT_EQ(self_->prototype, own);

    // Nested constructors put back each prototype in turn, also when an error unwinds them.
    g_SeenPrototypes.clear();
    Asm unwound;
    unwound.Call(100002, 0);
    unwound.Ret();
    EXPECT_EQ(Fails(unwound), "refused");
    EXPECT_EQ(g_SeenPrototypes, (std::vector<KXObjectBase*>{ctorPrototype, ctorPrototype, failingPrototype, innerPrototype}));
    EXPECT_EQ(self_->prototype, own);

    // A constructor whose self is its own prototype object makes no prototype loop.
    KXObjectBase* emptyPrototype = Script_Get(3)->GetFunctionObject("Empty");
    KXObjectBase* before = emptyPrototype->prototype;
    Asm onItself;
    onItself.Call(100003, 0);
    onItself.Ret();
    VMBuffer bi(onItself.bytes.data(), static_cast<uint32_t>(onItself.bytes.size()), true);
    RValue r;
    r.flags = 0;
    r.kind = RVK_UNDEFINED;
    r.v64 = 0;
    VM_Execute(&bi, 0, emptyPrototype, emptyPrototype, &r, nullptr, 0, nullptr);
    RValueDestroy(&r);
    EXPECT_EQ(emptyPrototype->prototype, before);
    self_->prototype = nullptr;
  }
  Script_SetDataHasBytecode(false);
  Function_Free();
}

TEST_F(Vm, StaticsLiveInTheCodesStaticStruct) {
  const int32_t count = 100061;
  // Script 0: static count = 0 (once); count += 1; return count
  Asm counter;
  counter.Break(-6);  // isstaticok
  const uint32_t skip = counter.Here();
  counter.Branch(0xB7, 0);
  counter.PushValue(0);
  counter.PopVar(-16, count);
  counter.Break(-7);  // setstatic
  counter.Patch(skip, counter.Here());
  counter.PushVar(-16, count);
  counter.PushI(1);
  counter.Bin(0x0C, 5, 2);
  counter.PopVar(-16, count);
  counter.PushVar(-16, count);
  counter.Ret();
  VMBuffer b0(counter.bytes.data(), static_cast<uint32_t>(counter.bytes.size()), true);
  g_Buffers[0] = &b0;
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"counter", 0}});
    Asm main;
    for (int k = 0; k < 3; ++k) {
      main.Call(100000, 0);
      if (k < 2) main.Popz(5);
    }
    main.Ret();
    EXPECT_EQ(Number(main), 3.0);
    EXPECT_EQ(Number(main), 6.0) << "statics outlive the run";
  }
  Script_SetDataHasBytecode(false);
  Asm bare;  // code without a code record has no statics
  bare.Break(-6);
  bare.Conv(4, 5);
  bare.Ret();
  EXPECT_EQ(Number(bare), 0.0);
  Asm set;
  set.Break(-7);
  EXPECT_NE(Fails(set).find("no code entry"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// call.v: method values, function indexes, bound self.

TEST_F(Vm, CallByValueRunsMethodsWithTheirSelf) {
  Function_Free();
  const int32_t twice = Function_Add("vm_twice", Twice, 1);
  const int32_t speed = 100070;
  Asm body;  // self.speed + argument0
  body.PushVar(-1, speed);
  body.PushVar(-15, 0);
  body.Bin(0x0C, 5, 5);
  body.Ret();
  VMBuffer b0(body.bytes.data(), static_cast<uint32_t>(body.bytes.size()), true);
  g_Buffers[0] = &b0;
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, 100);
  Variable_SetSelf(s, speed, ARRAY_INDEX_WHOLE, &v);
  RValueFromReal(&v, 1);
  Variable_SetSelf(self_, speed, ARRAY_INDEX_WHOLE, &v);
  v.kind = RVK_STRUCT;
  v.pObj = s;
  const int32_t holder = 100071;
  Variable_SetSelf(self_, holder, ARRAY_INDEX_WHOLE, &v);
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"add_speed", 0}});
    Asm a;
    a.PushValue(5);           // argument0
    a.PushVar(-1, holder);    // self: the struct
    a.PushValue(100000);      // callee: script 0 by number
    a.CallV(1);
    a.PushValue(21);
    a.PushValue(-1);          // self: this instance
    a.PushValue(twice);       // a built-in by number
    a.CallV(1);
    a.Bin(0x0C, 5, 5);
    a.PushValue(5);
    a.PushValue(-1);
    a.PushValue(100000);      // the same script on this self
    a.CallV(1);
    a.Bin(0x0C, 5, 5);
    a.Ret();
    EXPECT_EQ(Number(a), 105.0 + 42 + 6);

    Asm invalid;
    invalid.PushValue(1);
    invalid.PushValue(777777);
    invalid.CallV(0);
    EXPECT_EQ(Fails(invalid), "attempting to call invalid function with script index 777777");
    Asm text;
    text.PushValue(1);
    text.PushS(0);
    text.Conv(6, 5);
    text.CallV(0);
    EXPECT_EQ(Fails(text), "Invalid callv target #2");
    Asm shortStack;
    shortStack.PushValue(1);
    shortStack.PushValue(twice);
    shortStack.CallV(3);
    EXPECT_NE(Fails(shortStack).find("fewer cells"), std::string::npos);
  }
  Script_SetDataHasBytecode(false);
  Function_Free();
}

// Methods made by interpreted code capture its scope: their code reads and writes the
// arguments of the frame that made them one scope up (instance kind -13).
TEST_F(Vm, MethodsCaptureTheScopeOfTheFrameThatMadeThem) {
  Function_Free();
  const int32_t method = Function_Add("method", F_Method, 2);
  const int32_t get = 100081, bump = 100082, far = 100083;
  Asm outer;  // script 0 (a, b): self.get, self.bump, self.far = methods of scripts 1, 2, 3
  for (auto [script, var] : {std::pair{100001, get}, {100002, bump}, {100003, far}}) {
    outer.PushValue(script);
    outer.PushValue(-16);  // no instance: unbound
    outer.Call(method, 2);
    outer.PopVar(-1, var);
  }
  outer.Exit();
  Asm inner;  // script 1: a * 10 + b of the enclosing frame
  inner.PushVar(-13, 0x0100);
  inner.PushValue(10);
  inner.Bin(0x08, 5, 5);
  inner.PushVar(-13, 0x0101);
  inner.Bin(0x0C, 5, 5);
  inner.Ret();
  Asm setter;  // script 2 (v): the enclosing frame's a = v
  setter.PushVar(-15, 0);
  setter.PopVar(-13, 0x0100);
  setter.Exit();
  Asm tooFar;  // script 3: a scope two steps up, which does not exist
  tooFar.PushValue(1);
  tooFar.PopVar(-13, 0x0200);
  tooFar.Exit();
  VMBuffer b0(outer.bytes.data(), static_cast<uint32_t>(outer.bytes.size()), true);
  VMBuffer b1(inner.bytes.data(), static_cast<uint32_t>(inner.bytes.size()), true);
  VMBuffer b2(setter.bytes.data(), static_cast<uint32_t>(setter.bytes.size()), true);
  VMBuffer b3(tooFar.bytes.data(), static_cast<uint32_t>(tooFar.bytes.size()), true);
  g_Buffers = {{0, &b0}, {1, &b1}, {2, &b2}, {3, &b3}};
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"outer", 0}, {"get", 1}, {"bump", 2}, {"far", 3}});
    auto makeWith = [](Asm& a, int32_t first, int32_t second) {
      a.PushValue(second);
      a.PushValue(first);
      a.Call(100000, 2);
      a.Popz(5);
    };
    auto callSelf = [](Asm& a, int32_t var, int argc) {
      a.PushValue(-1);
      a.PushVar(-1, var);
      a.CallV(static_cast<uint16_t>(argc));
    };
    Asm first;
    makeWith(first, 3, 4);
    callSelf(first, get, 0);  // 34, after the frame that made it has returned
    first.PushValue(7);
    callSelf(first, bump, 1);
    first.Popz(5);
    callSelf(first, get, 0);  // 74: the two methods share the captured scope
    first.Bin(0x0C, 5, 5);
    first.Ret();
    EXPECT_EQ(Number(first), 34.0 + 74.0);

    Asm second;  // a second call makes a new scope; the old methods are gone with their holders
    makeWith(second, 5, 6);
    callSelf(second, get, 0);
    second.Ret();
    EXPECT_EQ(Number(second), 56.0);

    Asm beyond;
    callSelf(beyond, far, 0);
    EXPECT_EQ(Fails(beyond), "Unable to find any instance for argument scope '0 / 2'");

    // A method made outside interpreted code captures nothing: one scope up is not there.
    RValue args[2];
    args[0].flags = args[1].flags = 0;
    RValueFromReal(&args[0], -16);
    RValueFromReal(&args[1], 100001);
    RValue made;
    made.flags = 0;
    made.kind = RVK_UNDEFINED;
    made.v64 = 0;
    F_Method(made, self_, self_, 2, args);
    ASSERT_EQ(RValueKindOf(&made), RVK_STRUCT);
    EXPECT_EQ(RValueKindOf(&static_cast<CScriptRef*>(made.pObj)->staticValue), RVK_UNSET);
    Variable_SetSelf(self_, get, ARRAY_INDEX_WHOLE, &made);
    Asm uncaptured;
    callSelf(uncaptured, get, 0);
    uncaptured.Ret();
    EXPECT_NE(Fails(uncaptured).find("not set before reading it"), std::string::npos);
  }
  Script_SetDataHasBytecode(false);
  Function_Free();
  Object_ReleasePrototypes();  // the scopes' argument objects made them; the fixture frees them
}

// Every frame frees the locals made for it, when it returns and when an error unwinds it.
TEST_F(Vm, FramesFreeTheLocalsMadeForThem) {
  auto live = [] {
    int32_t n = 0;
    for (int32_t i = 0; i < GCObjectSlots_Capacity(); ++i) n += GCObjectSlots_Get(i) ? 1 : 0;
    return n;
  };
  Asm callee;  // local = argument0; return local
  callee.PushVar(-15, 0);
  callee.PopVar(-7, 100080);
  callee.PushVar(-7, 100080);
  callee.Ret();
  Asm failing;  // reads an unset local
  failing.PushVar(-7, 100081);
  failing.Ret();
  VMBuffer b0(callee.bytes.data(), static_cast<uint32_t>(callee.bytes.size()), true);
  VMBuffer b1(failing.bytes.data(), static_cast<uint32_t>(failing.bytes.size()), true);
  g_Buffers[0] = &b0;
  g_Buffers[1] = &b1;
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"keep", 0}, {"fail", 1}});
    Asm main;
    for (int k = 0; k < 50; ++k) {
      main.PushValue(k);
      main.Call(100000, 1);
      main.Popz(5);
    }
    main.PushValue(1);
    main.Ret();
    const int32_t before = live();
    EXPECT_EQ(Number(main), 1.0);
    EXPECT_EQ(live(), before) << "51 frames, no locals left behind";
    Asm err;
    err.Call(100001, 0);
    err.Ret();
    EXPECT_NE(Fails(err).find("not set before reading it"), std::string::npos);
    EXPECT_EQ(live(), before);
  }
  Script_SetDataHasBytecode(false);
}


// The profiler sees a region per interpreted script call and per built-in call, closed when
// the call returns and when an error unwinds it.
std::vector<std::string> g_Regions;
void RegionBegin(uint32_t category, uint32_t index) {
  g_Regions.push_back((category == CODE_PROFILE_CODE ? "code " : "builtin ") + std::to_string(index));
}
void RegionEnd() { g_Regions.push_back("end"); }
const CodeProfileHooks kRegionHooks = {RegionBegin, RegionEnd};

TEST_F(Vm, ProfilerRegionsBracketInterpretedCalls) {
  Function_Free();
  const int32_t twice = Function_Add("vm_twice", Twice, 1);
  const int32_t boom = Function_Add("vm_boom", Boom, 1);
  Asm callee;  // twice(argument0)
  callee.PushVar(-15, 0);
  callee.Call(twice, 1);
  callee.Ret();
  Asm failing;  // boom(1)
  failing.PushValue(1);
  failing.Call(boom, 1);
  failing.Ret();
  VMBuffer b0(callee.bytes.data(), static_cast<uint32_t>(callee.bytes.size()), true);
  VMBuffer b1(failing.bytes.data(), static_cast<uint32_t>(failing.bytes.size()), true);
  g_Buffers[0] = &b0;
  g_Buffers[1] = &b1;
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"callee", 0}, {"failing", 1}});
    g_CodeProfileHooks = &kRegionHooks;
    g_Regions.clear();
    Asm main;
    main.PushValue(4);
    main.Call(100000, 1);
    main.Ret();
    EXPECT_EQ(Number(main), 8.0);
    const std::string t = std::to_string(twice), b = std::to_string(boom);
    EXPECT_EQ(g_Regions, (std::vector<std::string>{"code 0", "builtin " + t, "end", "end"}));
    g_Regions.clear();
    Asm err;
    err.Call(100001, 0);
    err.Ret();
    EXPECT_NE(Fails(err).find("boom 1"), std::string::npos);
    EXPECT_EQ(g_Regions, (std::vector<std::string>{"code 1", "builtin " + b, "end", "end"}));
    g_CodeProfileHooks = nullptr;
  }
  Script_SetDataHasBytecode(false);
  Function_Free();
}


// Typed comparisons of what is no number: undefined, references, arrays, texts against numbers.
TEST_F(Vm, TypedComparisonOfUndefinedReferencesArraysAndText) {
  g_Strings = {"abc"};
  const int32_t holder = 100090, list = 100091;
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  RValue v;
  v.flags = 0;
  v.kind = RVK_STRUCT;
  v.pObj = s;
  Variable_SetSelf(self_, holder, ARRAY_INDEX_WHOLE, &v);
  RValueFromReal(&v, 1);
  Variable_SetSelf(self_, list, 0, &v);
  using Push = void (*)(Asm&);
  const Push undef = [](Asm& a) { a.PushVar(-15, 5); };  // an argument past the count
  const Push one = [](Asm& a) { a.PushValue(1); };
  const Push strct = [](Asm& a) { a.PushVar(-1, 100090); };
  const Push array = [](Asm& a) { a.PushVar(-1, 100091); };
  const Push self = [](Asm& a) { a.Op(0xC0, 5, 0, 0xFFFF); a.Word(0xA0000000u | 100092); };
  struct Case {
    Push l, r;
    uint8_t kind;
    bool want;
  } cases[] = {
      {undef, undef, 3, true}, {undef, one, 3, false}, {undef, one, 4, true}, {undef, one, 1, false},
      {strct, strct, 3, true}, {strct, self, 4, true}, {strct, one, 4, true}, {strct, one, 6, false},
      {array, array, 3, true}, {array, undef, 3, false}, {array, undef, 4, true},
  };
  KXObjectBase* other = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  v.kind = RVK_STRUCT;
  v.pObj = other;
  Variable_SetSelf(self_, 100092, ARRAY_INDEX_WHOLE, &v);
  for (const Case& c : cases) {
    Asm a;
    c.l(a);
    c.r(a);
    a.Set(c.kind, 5, 5);
    a.Conv(4, 5);
    a.Ret();
    EXPECT_EQ(Number(a) != 0, c.want) << "kind " << int(c.kind);
  }
  Asm ordered;  // an array has no order
  array(ordered);
  one(ordered);
  ordered.Set(1, 5, 5);
  EXPECT_EQ(Fails(ordered), "DoSet :2: illegal array use");
  // A text that is no number reads as 0: silently for equality, reported for an ordering.
  Asm equal;
  equal.PushS(0);
  equal.PushI(0);
  equal.Set(3, 6, 2);
  equal.Conv(4, 5);
  equal.Ret();
  EXPECT_EQ(Number(equal), 1.0);
  Asm less;
  less.PushS(0);
  less.PushI(1);
  less.Set(1, 6, 2);
  EXPECT_EQ(Fails(less), "unable to convert string \"abc\" to int64");
  // NaN against a number: only "not equal" holds; two infinities of one sign are equal.
  struct Real {
    double l, r;
    uint8_t kind;
    bool want;
  } reals[] = {{NAN, 1, 3, false}, {NAN, 1, 4, true}, {NAN, 1, 1, false}, {INFINITY, INFINITY, 3, true},
               {NAN, NAN, 3, false}, {NAN, NAN, 6, true}};
  for (const Real& c : reals) {
    Asm a;
    a.PushD(c.l);
    a.PushD(c.r);
    a.Set(c.kind, 0, 0);
    a.Conv(4, 5);
    a.Ret();
    EXPECT_EQ(Number(a) != 0, c.want) << c.l << " kind " << int(c.kind) << " " << c.r;
  }
}

// Call operands from 500000 up reach extension functions through the installed seam.
bool FakeExtension(int32_t index, KXObjectBase*, KXObjectBase*, int argc, RValue* args, RValue* result) {
  if (index != 3) return false;
  RValueFromReal(result, argc == 2 ? args[0].val - args[1].val : -1);
  return true;
}

TEST_F(Vm, ExtensionFunctionsAreCalledThroughTheSeam) {
  Asm a;  // extension 3 (10, 4): the first argument is on top
  a.PushValue(4);
  a.PushValue(10);
  a.Call(500003, 2);
  a.Ret();
  EXPECT_EQ(Fails(a), "DoCall :: extension function 3 does not exist") << "nothing installed";
  g_VMCallExtension = FakeExtension;
  EXPECT_EQ(Number(a), 6.0);
  Asm missing;
  missing.Call(500004, 0);
  EXPECT_EQ(Fails(missing), "DoCall :: extension function 4 does not exist");
  g_VMCallExtension = nullptr;
}


// with over the value beneath -9: a struct runs the body once on it, undefined not at all.
TEST_F(VmKinds, WithOverAValueTarget) {
  g_Strings = {"text"};
  struct Case {
    void (*target)(Asm&);
    double speed;  // target_'s speed afterwards
  } cases[] = {
      {[](Asm& a) { a.PushVar(-1, kHolder); }, 5},
      {[](Asm& a) { a.PushVar(-15, 5); }, 5},  // undefined: no pass
  };
  for (const Case& c : cases) {
    Asm a;
    c.target(a);
    a.PushI(-9);
    const uint32_t enter = a.Here();
    a.Branch(0xBA, 0);
    const uint32_t body = a.Here();
    a.PushVar(-1, speed_);
    a.PushI(1);
    a.Bin(0x0C, 5, 2);
    a.PopVar(-1, speed_);
    const uint32_t leave = a.Here();
    a.Branch(0xBB, body);
    a.Patch(enter, leave);
    a.PushValue(0);
    a.Ret();
    Number(a);
    EXPECT_EQ(Get(target_, speed_), c.speed);
  }
  Asm text;
  text.PushS(0);
  text.Conv(6, 5);
  text.PushI(-9);
  text.Branch(0xBA, text.Here() + 4);
  text.Branch(0xBB, text.Here());
  EXPECT_EQ(Fails(text), "invalid with reference");
}


// conv of values that are no numbers: a struct stays itself, undefined reads as false and is
// refused as a number.
TEST_F(Vm, ConversionOfReferencesAndUndefined) {
  const int32_t holder = 100095;
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  RValue v;
  v.flags = 0;
  v.kind = RVK_STRUCT;
  v.pObj = s;
  Variable_SetSelf(self_, holder, ARRAY_INDEX_WHOLE, &v);
  Asm same;
  same.PushVar(-1, holder);
  same.Conv(5, 5);
  same.Ret();
  RValue r = Run(same);
  EXPECT_EQ(RValueKindOf(&r), RVK_STRUCT);
  EXPECT_EQ(r.pObj, s);
  Asm falsy;
  falsy.PushVar(-15, 3);  // undefined
  falsy.Conv(5, 4);
  falsy.Conv(4, 5);
  falsy.Ret();
  EXPECT_EQ(Number(falsy), 0.0);
  Asm number;
  number.PushVar(-15, 3);
  number.Conv(5, 0);
  EXPECT_EQ(Fails(number), "DoConv :1: illegal undefined/null use");
}


// A method bound to a struct runs on it, with its bound arguments before the call's own.
TEST_F(Vm, BoundMethodValuesRunOnTheirStructWithBoundArguments) {
  const int32_t speed = 100096, holder = 100097;
  Asm body;  // argument0 * 10 + argument1 + self.speed
  body.PushVar(-15, 0);
  body.PushI(10);
  body.Bin(0x08, 5, 2);
  body.PushVar(-15, 1);
  body.Bin(0x0C, 5, 5);
  body.PushVar(-1, speed);
  body.Bin(0x0C, 5, 5);
  body.Ret();
  VMBuffer b0(body.bytes.data(), static_cast<uint32_t>(body.bytes.size()), true);
  g_Buffers[0] = &b0;
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"bound", 0}});
    KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    RValue v;
    v.flags = 0;
    RValueFromReal(&v, 100);
    Variable_SetSelf(s, speed, ARRAY_INDEX_WHOLE, &v);
    RValueFromReal(&v, 1);
    Variable_SetSelf(self_, speed, ARRAY_INDEX_WHOLE, &v);
    RValue method;
    method.flags = 0;
    ASSERT_TRUE(VM_MakeMethodFromIndex(&method, 100000));
    auto* m = static_cast<CScriptRef*>(method.pObj);
    m->boundSelf.flags = 0;
    m->boundSelf.kind = RVK_STRUCT;
    m->boundSelf.pObj = s;
    RValueFromReal(&v, 7);
    Variable_SetSelf(m, VarName_FindOrAdd("[[BoundArgs]]"), 0, &v);
    Variable_SetSelf(self_, holder, ARRAY_INDEX_WHOLE, &method);
    Asm a;
    a.PushValue(5);
    a.PushValue(-1);  // the call's self gives way to the bound struct
    a.PushVar(-1, holder);
    a.CallV(1);
    a.Ret();
    EXPECT_EQ(Number(a), 7 * 10 + 5 + 100.0);
  }
  Script_SetDataHasBytecode(false);
}


// With tracing on, each run and each interpreted script call names itself on the debug console.
TEST_F(Vm, TracingNamesRunsAndScriptCalls) {
  Asm callee;
  callee.PushValue(1);
  callee.Ret();
  VMBuffer b0(callee.bytes.data(), static_cast<uint32_t>(callee.bytes.size()), true);
  g_Buffers[0] = &b0;
  Script_SetDataHasBytecode(true);
  {
    scripttest::LoadedScripts scripts(nullptr, 0, {{"traced", 0}});
    TErrStreamConsole log;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &log;
    Asm main;
    main.Call(100000, 0);
    main.Ret();
    Number(main);
    EXPECT_STREQ(log.Text() ? log.Text() : "", "") << "tracing is off by default";
    g_RunnerOptions.trace = true;
    Number(main);
    g_RunnerOptions.trace = false;
    g_DebugConsole = saved;
    EXPECT_STREQ(log.Text(), "script = bytecode\nscript call = traced\n");
  }
  Script_SetDataHasBytecode(false);
}

}  // namespace
