// Value operators: the kind rules of every compound, binary and constant form, and their errors.
#include "engine/core/operators.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "tests/core/operand_values.h"

namespace {

using namespace operands;

const double kInf = INFINITY;
const double kNaN = NAN;

enum Op { ADD, SUB, MUL, DIV, MOD, INC, DEC, ADD_INT, ADD_REAL };

const char* OpName(Op op) {
  static const char* const names[] = {"+=", "-=", "*=", "/=", "%=", "++", "--", "+= int", "+= real"};
  return names[op];
}

void Apply(Op op, RValue* left, const RValue* right, const V& rightDesc) {
  switch (op) {
    case ADD: RValueAddAssign(left, right); break;
    case SUB: RValueSubAssign(left, right); break;
    case MUL: RValueMulAssign(left, right); break;
    case DIV: RValueDivAssign(left, right); break;
    case MOD: RValueModAssign(left, right); break;
    case INC: RValueIncrement(left); break;
    case DEC: RValueDecrement(left); break;
    case ADD_INT: RValueAddAssignInt(left, static_cast<int32_t>(rightDesc.integer)); break;
    case ADD_REAL: RValueAddAssignReal(left, rightDesc.real); break;
  }
}

// error is empty when the case succeeds with result.
struct Case {
  Op op;
  V left;
  V right;
  V result;
  const char* error;
};

Case Ok(Op op, V left, V right, V result) { return {op, left, right, result, ""}; }
Case Fails(Op op, V left, V right, const char* error) { return {op, left, right, U(), error}; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // +=: a bool stays a bool, a number parses the string, a string refuses a number.
      Ok(ADD, B(1), N(1), B(2)),
      Ok(ADD, N(1), B(1), N(2)),
      Ok(ADD, N(4), S("10"), N(14)),
      Fails(ADD, S("10"), N(4), "unable to add a number to string"),
      Fails(ADD, S("10"), I(4), "unable to add a number to string"),
      Fails(ADD, N(4), S("ten"), "unable to convert string \"ten\" to number"),
      Ok(ADD, S("ab"), S("cd"), S("abcd")),
      Ok(ADD, S(nullptr), S("cd"), S("cd")),
      Ok(ADD, S("ab"), S(nullptr), S("ab")),
      Ok(ADD, I(5), N(0.5), N(5.5)),
      Ok(ADD, I(5), L(7), L(12)),
      Ok(ADD, I(5), I(-7), I(-2)),
      Ok(ADD, I(5), B(1), I(6)),
      Ok(ADD, I(5), S("3"), I(8)),
      Ok(ADD, I(INT32_MAX), I(1), I(INT32_MIN)),
      Ok(ADD, I(-1), L(INT64_MIN), L(INT64_MAX)),
      Ok(ADD, L(5), N(0.5), N(5.5)),
      Ok(ADD, L(5), I(3), L(8)),
      Ok(ADD, L(INT64_MAX), L(1), L(INT64_MIN)),
      Fails(ADD, U(), N(1), "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"),
      Fails(ADD, R(3), I(1), "invalid type for += lhs=ref 3 (type=15), rhs=1 (type=7)"),

      // -=: a string left becomes a number.
      Ok(SUB, S("10"), N(4), N(6)),
      Ok(SUB, N(10), S("4"), N(6)),
      Ok(SUB, B(1), N(1), B(0)),
      Ok(SUB, I(7), N(0.5), N(6.5)),
      Ok(SUB, I(7), L(10), L(-3)),
      Ok(SUB, I(7), I(10), I(-3)),
      Ok(SUB, I(INT32_MIN), I(1), I(INT32_MAX)),
      Ok(SUB, L(7), N(1), N(6)),
      Ok(SUB, L(INT64_MIN), I(1), L(INT64_MAX)),
      Fails(SUB, S("ten"), N(1), "unable to convert string \"ten\" to number"),
      Fails(SUB, U(), N(1), "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)"),

      // *=: a numeric left times a string repeats it; a string left is refused.
      Ok(MUL, N(3), S("ab"), S("ababab")),
      Ok(MUL, I(2), S("xy"), S("xyxy")),
      Ok(MUL, L(2), S("q"), S("qq")),
      Ok(MUL, B(1), S("z"), S("z")),
      Ok(MUL, N(2.9), S("ab"), S("abab")),
      Ok(MUL, N(0), S("ab"), S("")),
      Ok(MUL, N(-3), S("ab"), S("")),
      Ok(MUL, N(3), S(nullptr), S("")),
      Fails(MUL, S("ab"), N(3), "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"),
      Ok(MUL, N(1.5), N(3), N(4.5)),
      Ok(MUL, B(1), N(5), B(5)),
      Ok(MUL, I(3), I(4), I(12)),
      Ok(MUL, I(0x10000), I(0x10000), I(0)),
      Ok(MUL, I(3), L(4), L(12)),
      Ok(MUL, I(3), N(1.5), N(4.5)),
      Ok(MUL, I(3), B(1), N(3)),
      Ok(MUL, L(3), I(-4), L(-12)),
      Ok(MUL, L(3), L(4), L(12)),
      Ok(MUL, L(INT64_MIN), L(-1), L(INT64_MIN)),
      Ok(MUL, L(3), N(0.5), N(1.5)),
      Fails(MUL, U(), N(1), "invalid type for *= lhs=undefined (type=5), rhs=1 (type=0)"),

      // /=: int32 by int32 truncates; reals follow IEEE; integer zero divisors raise.
      Ok(DIV, I(7), I(2), I(3)),
      Ok(DIV, I(-7), I(2), I(-3)),
      Ok(DIV, I(7), N(2), N(3.5)),
      Ok(DIV, I(7), L(2), L(3)),
      Ok(DIV, I(INT32_MIN), I(-1), I(INT32_MIN)),
      Fails(DIV, I(7), I(0), "divide by zero"),
      Fails(DIV, I(7), L(0), "divide by zero"),
      Ok(DIV, N(7), N(0), N(kInf)),
      Ok(DIV, N(-7), N(0), N(-kInf)),
      Ok(DIV, N(0), N(0), N(kNaN)),
      Ok(DIV, B(1), N(4), B(0.25)),
      Ok(DIV, S("9"), N(2), N(4.5)),
      Ok(DIV, L(7), I(2), L(3)),
      Ok(DIV, L(-7), L(2), L(-3)),
      Ok(DIV, L(7), N(2), N(3.5)),
      Ok(DIV, L(INT64_MIN), L(-1), L(INT64_MIN)),
      Ok(DIV, L(INT64_MIN), I(-1), L(INT64_MIN)),
      Fails(DIV, L(7), I(0), "divide by zero"),
      Fails(DIV, L(7), L(0), "divide by zero"),
      Fails(DIV, N(1), P(nullptr), "invalid type for /= lhs=1 (type=0), rhs=null (type=3)"),
      Fails(DIV, L(1), P(nullptr), "invalid type for /= lhs=1 (type=10), rhs=null (type=3)"),
      Fails(DIV, U(), N(1), "invalid type for /= lhs=undefined (type=5), rhs=1 (type=0)"),

      // %=: remainders take the dividend's sign; any zero divisor raises.
      Ok(MOD, N(-7), N(3), N(-1)),
      Ok(MOD, N(7), N(-3), N(1)),
      Ok(MOD, N(7.5), N(2), N(1.5)),
      Ok(MOD, B(1), N(3), B(1)),
      Fails(MOD, N(7), N(0), "unable to mod by 0"),
      Fails(MOD, N(7), N(kNaN), "unable to mod by 0"),
      Fails(MOD, N(7), P(nullptr), "invalid type for %= lhs=7 (type=0), rhs=null (type=3)"),
      Ok(MOD, S("7"), N(4), N(3)),
      Fails(MOD, S("x"), N(0), "unable to mod by 0"),
      Ok(MOD, I(-7), I(3), I(-1)),
      Ok(MOD, I(INT32_MIN), I(-1), I(0)),
      Ok(MOD, I(7), L(3), L(1)),
      Ok(MOD, I(7), N(2.5), N(2)),
      Fails(MOD, I(7), I(0), "unable to mod by 0"),
      Fails(MOD, I(7), L(0), "unable to mod by 0"),
      Fails(MOD, I(7), N(0), "unable to mod by 0"),
      Fails(MOD, I(7), P(nullptr), "invalid type for %= lhs=7 (type=7), rhs=null (type=3)"),
      Ok(MOD, L(-7), I(3), L(-1)),
      Ok(MOD, L(7), L(4), L(3)),
      Ok(MOD, L(INT64_MIN), L(-1), L(0)),
      Ok(MOD, L(INT64_MIN), I(-1), L(0)),
      Ok(MOD, L(7), N(2.5), N(2)),
      Fails(MOD, L(7), I(0), "unable to mod by 0"),
      Fails(MOD, L(7), L(0), "unable to mod by 0"),
      Fails(MOD, L(7), N(0), "unable to mod by 0"),
      Fails(MOD, U(), N(1), "invalid type for %= lhs=undefined (type=5), rhs=1 (type=0)"),

      // ++ turns a bool into a number, -- keeps it a bool.
      Ok(INC, N(1.5), U(), N(2.5)),
      Ok(INC, B(1), U(), N(2)),
      Ok(INC, S("4"), U(), N(5)),
      Ok(INC, I(INT32_MAX), U(), I(INT32_MIN)),
      Ok(INC, L(INT64_MAX), U(), L(INT64_MIN)),
      Fails(INC, U(), U(), "invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"),
      Ok(DEC, N(0), U(), N(-1)),
      Ok(DEC, B(1), U(), B(0)),
      Ok(DEC, S("4"), U(), N(3)),
      Ok(DEC, I(INT32_MIN), U(), I(INT32_MAX)),
      Ok(DEC, L(INT64_MIN), U(), L(INT64_MAX)),
      Fails(DEC, R(2), U(), "invalid type for -- lhs=ref 2 (type=15), rhs=ref 2 (type=15)"),

      // Native constants on the right of +=.
      Ok(ADD_INT, I(5), I(3), I(8)),
      Ok(ADD_INT, I(INT32_MAX), I(1), I(INT32_MIN)),
      Ok(ADD_INT, N(5), I(3), N(8)),
      Ok(ADD_INT, B(1), I(1), B(2)),
      Ok(ADD_INT, L(5), I(-3), L(2)),
      Fails(ADD_INT, S("5"), I(3), "unable to add a number to string"),
      Fails(ADD_INT, U(), I(3), "invalid type for += lhs=undefined (type=5), rhs=3 (type=0)"),
      Ok(ADD_REAL, I(5), N(0.5), N(5.5)),
      Ok(ADD_REAL, L(5), N(0.5), N(5.5)),
      Ok(ADD_REAL, B(0), N(0.5), B(0.5)),
      Fails(ADD_REAL, S("5"), N(3), "unable to add a number to string"),
      Fails(ADD_REAL, U(), N(2.5), "invalid type for += lhs=undefined (type=5), rhs=2.50 (type=0)"),
  };
  return cases;
}

class OperatorCases : public ::testing::TestWithParam<size_t> {};

TEST_P(OperatorCases, GiveTheirResultOrError) {
  const Case& c = Cases()[GetParam()];
  Held left(c.left);
  Held right(c.right);
  SCOPED_TRACE(std::string(OpName(c.op)) + " " + Describe(left.value) + " with " + Describe(right.value));
  std::string error = Raised([&] { Apply(c.op, &left.value, &right.value, c.right); });
  EXPECT_EQ(error, c.error);
  if (error.empty()) ExpectIs(left.value, c.result);
  else ExpectIs(left.value, c.left);  // a refused operator changes nothing
}

INSTANTIATE_TEST_SUITE_P(Table, OperatorCases, ::testing::Range<size_t>(0, Cases().size()));

// The binary forms give what the compound operator gives and leave the left operand alone.
TEST(BinaryForms, MatchTheCompoundOperatorAndKeepTheLeftOperand) {
  using Binary = RValue (*)(const RValue*, const RValue*);
  const struct {
    Op op;
    Binary binary;
  } forms[] = {{ADD, RValueAdd}, {SUB, RValueSub}, {MUL, RValueMul}, {DIV, RValueDiv}};
  for (const Case& c : Cases()) {
    for (const auto& form : forms) {
      if (form.op != c.op || c.error[0]) continue;
      Held left(c.left);
      Held right(c.right);
      SCOPED_TRACE(std::string(OpName(c.op)) + " " + Describe(left.value) + " with " + Describe(right.value));
      Held result(form.binary(&left.value, &right.value));
      ExpectIs(result.value, c.result);
      ExpectIs(left.value, c.left);
    }
  }
}

TEST(BinaryForms, DestroyTheHalfBuiltResultWhenTheyRaise) {
  Held left(S("ab"));
  Held three(N(3));
  ASSERT_EQ(left.value.pRefString->referenceCount, 1);
  EXPECT_EQ(Raised([&] { Held r(RValueMul(&left.value, &three.value)); }),
            "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)");
  EXPECT_EQ(left.value.pRefString->referenceCount, 1);
  EXPECT_EQ(Raised([&] { Held r(RValueAddInt(&left.value, 3)); }), "unable to add a number to string");
  EXPECT_EQ(left.value.pRefString->referenceCount, 1);
}

TEST(BinaryForms, KeepTheLeftOperandsKindWord) {
  Held left(N(2));
  left.value.kind |= 0x01000000;  // a container's mark rides along with every copy
  left.value.flags = 0x20;
  Held right(N(3));
  Held sum(RValueAdd(&left.value, &right.value));
  EXPECT_EQ(sum.value.kind, left.value.kind);
  EXPECT_EQ(sum.value.flags, 0x20u);
  EXPECT_EQ(sum.value.val, 5.0);
}

// Constant forms: an int or double on the right or left stands as a number value, except
// that + with an int keeps an int32 left an int32.
TEST(ConstantForms, MakeNumberValuesOfTheirConstants) {
  const struct {
    const char* name;
    std::function<RValue(const RValue*)> form;
    V left;
    V result;
  } cases[] = {
      {"AddInt", [](const RValue* l) { return RValueAddInt(l, 3); }, I(5), I(8)},
      {"AddReal", [](const RValue* l) { return RValueAddReal(l, 0.5); }, I(5), N(5.5)},
      {"AddFloat", [](const RValue* l) { return RValueAddFloat(l, 0.25f); }, N(1), N(1.25)},
      {"SubInt", [](const RValue* l) { return RValueSubInt(l, 3); }, I(5), N(2)},
      {"SubReal", [](const RValue* l) { return RValueSubReal(l, 0.5); }, S("2"), N(1.5)},
      {"MulInt", [](const RValue* l) { return RValueMulInt(l, 3); }, I(5), N(15)},
      {"MulReal", [](const RValue* l) { return RValueMulReal(l, 0.5); }, L(5), N(2.5)},
      {"DivReal", [](const RValue* l) { return RValueDivReal(l, 2); }, I(7), N(3.5)},
      {"ModInt", [](const RValue* l) { return RValueModInt(l, 3); }, N(-7), N(-1)},
      {"ModInt int32", [](const RValue* l) { return RValueModInt(l, 4); }, I(7), N(3)},
      {"AddIntLhs", [](const RValue* r) { return RValueAddIntLhs(4, r); }, S("10"), N(14)},
      {"AddRealLhs", [](const RValue* r) { return RValueAddRealLhs(0.5, r); }, I(2), N(2.5)},
      {"AddFloatLhs", [](const RValue* r) { return RValueAddFloatLhs(0.5f, r); }, B(1), N(1.5)},
      {"SubIntLhs", [](const RValue* r) { return RValueSubIntLhs(10, r); }, S("4"), N(6)},
      {"SubRealLhs", [](const RValue* r) { return RValueSubRealLhs(1.5, r); }, L(1), N(0.5)},
      {"MulIntLhs", [](const RValue* r) { return RValueMulIntLhs(3, r); }, S("ab"), S("ababab")},
      {"MulRealLhs", [](const RValue* r) { return RValueMulRealLhs(2.5, r); }, S("xy"), S("xyxy")},
      {"MulFloatLhs", [](const RValue* r) { return RValueMulFloatLhs(0.5f, r); }, I(3), N(1.5)},
      {"DivRealLhs", [](const RValue* r) { return RValueDivRealLhs(1, r); }, N(4), N(0.25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Held operand(c.left);
    Held result(c.form(&operand.value));
    ExpectIs(result.value, c.result);
    ExpectIs(operand.value, c.left);
  }
}

TEST(ConstantForms, ReportUnderTheCompoundOperatorsText) {
  Held seven(I(7));
  Held text(S("ab"));
  EXPECT_EQ(Raised([&] { Held r(RValueModInt(&seven.value, 0)); }), "unable to mod by 0");
  EXPECT_EQ(Raised([&] { Held r(RValueAddReal(&text.value, 1)); }), "unable to add a number to string");
  EXPECT_EQ(Raised([&] { Held r(RValueMulReal(&text.value, 2)); }),
            "invalid type for *= lhs=ab (type=1), rhs=2 (type=0)");
  EXPECT_EQ(Raised([&] { Held r(RValueAddIntLhs(4, &text.value)); }), "unable to convert string \"ab\" to number");
}

// ---------------------------------------------------------------------------------------
// Errors with reports suppressed, and what operator errors leave behind.

TEST(OperatorErrors, LeaveTheLeftOperandWhenTheReportReturns) {
  const struct {
    Op op;
    V left;
    V right;
  } cases[] = {
      {DIV, I(7), I(0)}, {DIV, I(7), L(0)}, {DIV, L(7), L(0)}, {MOD, I(7), I(0)},
      {MOD, N(7), N(0)}, {MOD, S("7"), N(0)}, {ADD, S("a"), N(1)}, {MUL, U(), N(1)},
  };
  for (const auto& c : cases) {
    Held left(c.left);
    Held right(c.right);
    SCOPED_TRACE(std::string(OpName(c.op)) + " " + Describe(left.value));
    Suppressed quiet;
    Apply(c.op, &left.value, &right.value, c.right);
    EXPECT_TRUE(quiet.reported());
    ExpectIs(left.value, c.left);
  }
}

TEST(OperatorErrors, FreeThePrintedOperands) {
  Held left(S("a text long enough to need its own block in the operand buffer"));
  Held right(N(1));
  Raised([&] { RValueOperatorError("*=", &left.value, &right.value); });  // the printer's own state settles
  const int32_t blocks = MemoryManager_LiveBlocks();
  EXPECT_EQ(Raised([&] { RValueOperatorError("*=", &left.value, &right.value); }),
            "invalid type for *= lhs=a text long enough to need its own block in the operand buffer "
            "(type=1), rhs=1 (type=0)");
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
  {
    Suppressed quiet;
    RValueOperatorError("*=", &left.value, &right.value);
    EXPECT_TRUE(quiet.reported());
  }
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
}

// ---------------------------------------------------------------------------------------
// Strings too long for a string record.

struct OutOfMemory {
  static std::string message;
  static int calls;
  static void Handler(const char* text, int code) {
    message = text;
    calls += code == 1 ? 1 : 100;
  }
  MemoryOutOfMemoryHandler saved;
  OutOfMemory() : saved(g_MemoryOutOfMemoryHandler) {
    g_MemoryOutOfMemoryHandler = Handler;
    message.clear();
    calls = 0;
  }
  ~OutOfMemory() { g_MemoryOutOfMemoryHandler = saved; }
};
std::string OutOfMemory::message;
int OutOfMemory::calls;

TEST(LongStrings, RepetitionOf2To31BytesIsRefused) {
  OutOfMemory oom;
  Held count(N(1 << 30));
  Held text(S("ab"));
  RValueMulAssign(&count.value, &text.value);  // 2^31 bytes: one more than a record can hold
  EXPECT_EQ(oom.calls, 1);
  EXPECT_EQ(oom.message, "Memory allocation failed: Attempting to allocate 2147483649 bytes\n");
  ExpectIs(count.value, S(""));
}

TEST(LongStrings, ConcatenationOf2To31BytesIsRefused) {
  OutOfMemory oom;
  Held half(N(1 << 30));
  Held x(S("x"));
  RValueMulAssign(&half.value, &x.value);  // 2^30 bytes is still a string
  ASSERT_EQ(oom.calls, 0);
  ASSERT_EQ(RValueKindOf(&half.value), RVK_STRING);
  ASSERT_EQ(RefString_Length(half.value.pRefString), 1 << 30);
  EXPECT_EQ(TextOf(half.value)[(1 << 30) - 1], 'x');
  RValueAddAssign(&half.value, &half.value);
  EXPECT_EQ(oom.calls, 1);
  EXPECT_EQ(oom.message, "Memory allocation failed: Attempting to allocate 2147483649 bytes\n");
  ExpectIs(half.value, S(""));
}

TEST(LongStrings, SelfConcatenationReadsBothTextsFirst) {
  Held s(S("abc"));
  RValueAddAssign(&s.value, &s.value);
  ExpectIs(s.value, S("abcabc"));
  Held longer(N(100));
  Held word(S("word"));
  RValueMulAssign(&longer.value, &word.value);
  RValueAddAssign(&longer.value, &longer.value);  // past the stack buffer
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "word";
  ExpectIs(longer.value, S(expected.c_str()));
}

// ---------------------------------------------------------------------------------------
// Comparison operators and getters.

TEST(ComparisonOperators, UndefinedIsNeitherLessGreaterNorEqualToANumber) {
  Held undefined(U());
  Held one(N(1));
  EXPECT_FALSE(RValueLess(&undefined.value, &one.value));
  EXPECT_FALSE(RValueLessEqual(&undefined.value, &one.value));
  EXPECT_FALSE(RValueGreater(&undefined.value, &one.value));
  EXPECT_FALSE(RValueGreaterEqual(&undefined.value, &one.value));
  EXPECT_FALSE(RValueEqual(&undefined.value, &one.value));
  EXPECT_TRUE(RValueNotEqual(&undefined.value, &one.value));
  EXPECT_FALSE(RValueGreaterEqual(&one.value, &undefined.value));
  EXPECT_TRUE(RValueEqual(&undefined.value, &undefined.value));
  EXPECT_FALSE(RValueLessInt(&undefined.value, 1));
  EXPECT_FALSE(RValueGreaterEqualInt(&undefined.value, 1));
  EXPECT_TRUE(RValueNotEqualInt(&undefined.value, 1));
}

TEST(ComparisonOperators, OnlyOrderingsReportAnArrayAgainstANumber) {
  RefDynamicArrayOfRValue* array = Array_CreateEmpty();
  RValue a = Build(Kind(RVK_ARRAY));
  a.pArray = array;
  Held one(N(1));
  EXPECT_EQ(Raised([&] { EXPECT_FALSE(RValueEqual(&a, &one.value)); }), "");
  EXPECT_EQ(Raised([&] { EXPECT_TRUE(RValueNotEqual(&a, &one.value)); }), "");
  EXPECT_EQ(Raised([&] { RValueLess(&a, &one.value); }), "Illegal array use");
  EXPECT_EQ(Raised([&] { RValueGreaterEqual(&one.value, &a); }), "Illegal array use");
  delete array;
}

TEST(ComparisonOperators, UnsetRaisesEvenFromEquality) {
  Held unset(Unset());
  Held one(N(1));
  EXPECT_EQ(Raised([&] { RValueEqual(&unset.value, &one.value); }), "Cannot compare unset variables");
  EXPECT_EQ(Raised([&] { RValueNotEqualInt(&unset.value, 1); }), "Cannot compare unset variables");
}

TEST(ComparisonOperators, ConstantFormsCompareAsTheirKinds) {
  Held i3(I(3));
  Held n(N(0.1 + 0.2));
  Held big(L(INT64_MAX));
  Held text(S("5"));
  EXPECT_TRUE(RValueEqualInt(&i3.value, 3));
  EXPECT_TRUE(RValueLessEqualIntLhs(3, &i3.value));
  EXPECT_FALSE(RValueLessEqualIntLhs(4, &i3.value));
  EXPECT_TRUE(RValueLessInt(&i3.value, 4));
  EXPECT_TRUE(RValueGreaterInt(&i3.value, 2));
  EXPECT_TRUE(RValueLessEqualInt(&i3.value, 3));
  EXPECT_TRUE(RValueEqualReal(&n.value, 0.3));
  EXPECT_FALSE(RValueLessReal(&n.value, 0.3));
  EXPECT_TRUE(RValueGreaterEqualReal(&n.value, 0.3));
  EXPECT_TRUE(RValueLessEqualReal(&n.value, 0.3));
  EXPECT_TRUE(RValueGreaterReal(&n.value, 0.2));
  EXPECT_TRUE(RValueGreaterInt64(&big.value, -1));  // a wrapping difference would say less
  EXPECT_TRUE(RValueLessInt64(&i3.value, INT64_MAX));
  EXPECT_TRUE(RValueEqualInt64(&big.value, INT64_MAX));
  EXPECT_TRUE(RValueEqualInt(&text.value, 5));
  EXPECT_TRUE(RValueGreaterEqualInt(&text.value, 5));
}

TEST(ComparisonOperators, FollowTheProcessEpsilon) {
  Held one(N(1));
  Held near(N(1.05));
  EXPECT_FALSE(RValueEqual(&one.value, &near.value));
  g_CompareEpsilon = 0.1;
  EXPECT_TRUE(RValueEqual(&one.value, &near.value));
  EXPECT_FALSE(RValueLess(&one.value, &near.value));
  g_CompareEpsilon = COMPARE_EPSILON_DEFAULT;
  EXPECT_TRUE(RValueLess(&one.value, &near.value));
}

TEST(Getters, ConvertAsTheValueConversionsDo) {
  Held n(N(2.5));
  Held i(I(-3));
  Held s(S("12abc"));
  Held big(N(4294967296.0));
  Held b(B(0.6));
  EXPECT_EQ(RValueAsReal(&n.value), 2.5);
  EXPECT_EQ(RValueAsReal(&i.value), -3.0);
  EXPECT_EQ(RValueAsReal(&s.value), 12.0);
  EXPECT_TRUE(RValueAsBool(&b.value));
  EXPECT_EQ(RValueAsInt32(&big.value), INT32_MIN);
  EXPECT_EQ(RValueAsInt64(&big.value), 4294967296LL);
  Held undefined(U());
  EXPECT_EQ(Raised([&] { RValueAsReal(&undefined.value); }), "REAL argument incorrect type undefined");
}

}  // namespace
