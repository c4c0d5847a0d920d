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
#include "engine/core/array.h"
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

}  // namespace
