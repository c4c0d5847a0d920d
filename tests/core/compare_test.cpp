// RValueCompare: every pair of kinds, the epsilon of numbers, the undefined result and the reports.
#include "engine/core/compare.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "tests/core/operand_values.h"

namespace {

using namespace operands;

const double kInf = INFINITY;
const double kNaN = NAN;

// Arrays, structs and pointers compared by identity: two of each, at known relative addresses.
struct Identities {
  RefDynamicArrayOfRValue* arrays[2];
  KXObjectBase* objects[2];
  char bytes[2];
  Identities() {
    arrays[0] = Array_CreateEmpty();
    arrays[1] = Array_CreateEmpty();
    objects[0] = new KXObjectBase(0, RVK_UNSET);
    objects[1] = new KXObjectBase(0, RVK_UNSET);
  }
  ~Identities() {
    for (auto* a : arrays) delete a;
    for (auto* o : objects) delete o;
  }
  V Array(int i) { return Kind(RVK_ARRAY, i < 0 ? nullptr : arrays[i]); }
  V Struct(int i) { return Kind(RVK_STRUCT, objects[i]); }
  void* Lower(void* a, void* b) { return a < b ? a : b; }
  void* Higher(void* a, void* b) { return a < b ? b : a; }
};

struct Case {
  const char* name;
  V left;
  V right;
  int32_t result;
};

std::vector<Case> Cases(Identities& ids) {
  void* lowPtr = ids.Lower(&ids.bytes[0], &ids.bytes[1]);
  void* highPtr = ids.Higher(&ids.bytes[0], &ids.bytes[1]);
  void* lowObj = ids.Lower(ids.objects[0], ids.objects[1]);
  void* highObj = ids.Higher(ids.objects[0], ids.objects[1]);
  const int64_t instance5 = 0x7FF8000000000005LL;
  const int64_t instance7 = 0x7FF8000000000007LL;
  return {
      // Numbers and bools: within the epsilon is equal; a NaN difference is unequal unless
      // both sides are the same infinity.
      {"0.1+0.2 vs 0.3", N(0.1 + 0.2), N(0.3), 0},
      {"1 vs 1.00002", N(1), N(1.00002), -1},
      {"1.00002 vs 1", N(1.00002), N(1), 1},
      {"1 vs 1.000005", N(1), N(1.000005), 0},
      {"NaN vs NaN", N(kNaN), N(kNaN), 1},
      {"NaN vs 1", N(kNaN), N(1), 1},
      {"1 vs NaN", N(1), N(kNaN), 1},
      {"inf vs inf", N(kInf), N(kInf), 0},
      {"-inf vs -inf", N(-kInf), N(-kInf), 0},
      {"inf vs -inf", N(kInf), N(-kInf), 1},
      {"-inf vs inf", N(-kInf), N(kInf), -1},
      {"bool vs number", B(1), N(1), 0},
      {"number vs bool", N(0), B(1), -1},
      {"bool vs bool", B(2), B(1), 1},

      // Numbers against integers: int64 in double, int32 and ref in single precision.
      {"number vs int64", N(16777217), L(16777216), 1},
      {"number vs int64 within epsilon", N(5.000001), L(5), 0},
      {"int64 vs number", L(5), N(6), -1},
      {"NaN vs int64", N(kNaN), L(1), 1},
      {"int64 vs NaN", L(1), N(kNaN), 1},
      {"number vs int32 as floats", N(16777217), I(16777216), 0},
      {"int32 vs number as floats", I(16777216), N(16777217), 0},
      {"number vs int32", N(1), I(2), -1},
      {"int32 vs number", I(2), N(1), 1},
      {"number vs ref", N(7), R(7), 0},
      {"ref vs number", R(7), N(6), 1},

      // Integers compare as they are, also at the extremes.
      {"int32 max vs -1", I(INT32_MAX), I(-1), 1},
      {"int32 min vs 1", I(INT32_MIN), I(1), -1},
      {"-1 vs int32 max", I(-1), I(INT32_MAX), -1},
      {"int32 equal", I(-4), I(-4), 0},
      {"int64 max vs -1", L(INT64_MAX), L(-1), 1},
      {"int64 min vs 1", L(INT64_MIN), L(1), -1},
      {"int64 equal", L(INT64_MIN), L(INT64_MIN), 0},
      {"int32 vs int64", I(INT32_MIN), L(INT64_MAX), -1},
      {"int32 vs int64 equal", I(-9), L(-9), 0},
      {"int64 vs int32", L(INT64_MIN), I(1), -1},
      {"int64 max vs int32 -1", L(INT64_MAX), I(-1), 1},
      {"int64 vs ref", L(INT64_MAX), R(-1), 1},
      {"ref vs int64", R(-1), L(INT64_MAX), -1},
      {"ref vs ref", R(instance5), R(instance7), -1},
      {"ref vs ref equal", R(instance7), R(instance7), 0},
      {"ref extremes", R(INT64_MAX), R(-1), 1},
      {"bool vs int32 truncated", B(1.9), I(1), 0},
      {"bool vs int32 min", B(1), I(INT32_MIN), 1},
      {"int32 vs bool", I(1), B(0), 1},
      {"int32 max vs bool", I(INT32_MAX), B(-1), 1},
      {"ref vs bool", R(1), B(1), 0},
      {"bool vs int64 min", B(1), L(INT64_MIN), 1},
      {"int64 vs bool", L(1), B(1), 0},
      {"int64 max vs bool", L(INT64_MAX), B(-1), 1},

      // Strings against strings: unsigned bytes; a missing text equals only the empty text.
      {"abc vs abd", S("abc"), S("abd"), -1},
      {"b vs a", S("b"), S("a"), 1},
      {"ab vs abc", S("ab"), S("abc"), -1},
      {"high byte vs a", S("\xff"), S("a"), 1},
      {"equal texts", S("same"), S("same"), 0},
      {"missing vs empty", S(nullptr), S(""), 0},
      {"missing vs missing", S(nullptr), S(nullptr), 0},
      {"missing vs text", S(nullptr), S("a"), 1},
      {"text vs missing", S("a"), S(nullptr), 1},

      // Strings against numbers parse the text and compare exactly.
      {"5 vs 5.0", N(5), S("5.0"), 0},
      {"5 vs 5.000001", N(5), S("5.000001"), -1},
      {"5 vs a word", N(5), S("five"), 1},
      {"number vs missing text", N(0), S(nullptr), 1},
      {"ref 12 vs 12", S("ref 12"), N(12), 0},
      {"12 vs 13", S("12"), N(13), -1},
      {"inf text vs inf", S("inf"), N(kInf), 0},
      {"word vs number", S("five"), N(5), 1},
      {"text vs int32", S("12"), I(12), 0},
      {"text vs int32 low bits", S("4294967297"), I(1), 0},
      {"int32 max vs text -1", I(INT32_MAX), S("-1"), 1},
      {"text vs ref", S("3"), R(4), -1},
      {"word vs int32", S("x"), I(1), 1},
      {"int32 vs word", I(1), S("x"), 1},
      {"text vs int64", S("9223372036854775807"), L(-1), 1},
      {"int64 vs text", L(INT64_MIN), S("1"), -1},
      {"text true vs bool", S("true"), B(1), 0},
      {"text false vs bool", S("false"), B(1), -1},
      {"bool vs text TRUE", B(1), S("TRUE"), 0},
      {"number text vs bool", S("0.7"), B(1), 0},
      {"word vs bool", S("maybe"), B(0), 1},
      {"bool vs word", B(0), S("maybe"), 1},

      // Arrays compare by identity, and are unequal to scalars.
      {"array vs itself", ids.Array(0), ids.Array(0), 0},
      {"array vs another", ids.Array(0), ids.Array(1), 1},
      {"missing arrays", ids.Array(-1), ids.Array(-1), 1},
      {"missing array vs undefined", ids.Array(-1), U(), 0},
      {"undefined vs missing array", U(), ids.Array(-1), 0},
      {"array vs undefined", ids.Array(0), U(), 1},
      {"array vs number", ids.Array(0), N(1), 1},
      {"int32 vs array", I(1), ids.Array(0), 1},
      {"array vs struct", ids.Array(0), ids.Struct(0), 1},

      // Pointers and structs: identity, then the lower address is the greater.
      {"ptr vs itself", P(lowPtr), P(lowPtr), 0},
      {"lower ptr vs higher", P(lowPtr), P(highPtr), 1},
      {"higher ptr vs lower", P(highPtr), P(lowPtr), -1},
      {"struct vs itself", ids.Struct(0), ids.Struct(0), 0},
      {"lower struct vs higher", Kind(RVK_STRUCT, lowObj), Kind(RVK_STRUCT, highObj), 1},
      {"higher struct vs lower", Kind(RVK_STRUCT, highObj), Kind(RVK_STRUCT, lowObj), -1},

      // Undefined.
      {"undefined vs undefined", U(), U(), 0},
      {"undefined vs 0", U(), N(0), COMPARE_UNORDERED},
      {"0 vs undefined", N(0), U(), COMPARE_UNORDERED},
      {"undefined vs int32", U(), I(0), COMPARE_UNORDERED},
      {"int64 vs undefined", L(0), U(), COMPARE_UNORDERED},
      {"undefined vs bool", U(), B(0), COMPARE_UNORDERED},
      {"ref vs undefined", R(0), U(), COMPARE_UNORDERED},
      {"undefined vs struct", U(), ids.Struct(0), COMPARE_UNORDERED},
      {"undefined vs string", U(), S(""), 1},
      {"string vs undefined", S(""), U(), 1},
      {"undefined vs ptr", U(), P(nullptr), 1},

      // Every other pair: -1 with a number on the left, else 1.
      {"number vs ptr", N(1), P(nullptr), -1},
      {"ptr vs number", P(nullptr), N(1), 1},
      {"number vs struct", N(1), ids.Struct(0), -1},
      {"struct vs number", ids.Struct(0), N(1), 1},
      {"number vs null", N(1), Kind(RVK_NULL), -1},
      {"number vs vec3", N(1), Kind(RVK_VEC3), -1},
      {"number vs accessor", N(1), Kind(RVK_ACCESSOR), -1},
      {"null vs null", Kind(RVK_NULL), Kind(RVK_NULL), 1},
      {"accessor vs accessor", Kind(RVK_ACCESSOR), Kind(RVK_ACCESSOR), 1},
      {"iterator vs iterator", Kind(RVK_ITERATOR), Kind(RVK_ITERATOR), 1},
      {"int32 vs ref", I(1), R(1), 1},
      {"ref vs int32", R(1), I(1), 1},
      {"string vs array", S("a"), ids.Array(0), 1},
      {"array vs string", ids.Array(0), S("a"), 1},
      {"string vs ptr", S("a"), P(nullptr), 1},
      {"struct vs string", ids.Struct(0), S("a"), 1},
      {"unset vs string", Unset(), S("a"), 1},
      {"string vs unset", S("a"), Unset(), 1},
      {"unset vs undefined", Unset(), U(), 1},
      {"ptr vs unset", P(nullptr), Unset(), 1},
      {"number vs unknown kind", N(1), Kind(99), -1},
      {"unknown kind vs number", Kind(99), N(1), 1},
  };
}

TEST(Compare, EveryKindPairFollowsItsRule) {
  Identities ids;
  for (const Case& c : Cases(ids)) {
    SCOPED_TRACE(c.name);
    Held left(c.left);
    Held right(c.right);
    EXPECT_EQ(RValueCompare(&left.value, &right.value, g_CompareEpsilon, false), c.result);
    // Arrays against scalars and failed parses report when asked; nothing else here does.
    if (c.left.kind == RVK_ARRAY || c.right.kind == RVK_ARRAY) continue;
    if (c.left.kind == RVK_STRING || c.right.kind == RVK_STRING) continue;
    EXPECT_EQ(RValueCompare(&left.value, &right.value, g_CompareEpsilon, true), c.result);
  }
}

TEST(Compare, MarkerBitsDoNotChangeTheRule) {
  Held left(I(INT32_MAX));
  Held right(I(-1));
  left.value.kind |= 0x80000000u;
  right.value.kind |= 0x01000000u;
  EXPECT_EQ(RValueCompare(&left.value, &right.value, g_CompareEpsilon, true), 1);
  Held a(N(1));
  Held b(N(2));
  a.value.kind |= 0x02000000u;
  EXPECT_EQ(RValueCompare(&a.value, &b.value, g_CompareEpsilon, true), -1);
}

TEST(Compare, TheCallersEpsilonDecides) {
  Held one(N(1));
  Held near(N(1.05));
  Held i1(I(1));
  Held l1(L(1));
  EXPECT_EQ(RValueCompare(&one.value, &near.value, 0.1, false), 0);
  EXPECT_EQ(RValueCompare(&near.value, &i1.value, 0.1, false), 0);
  EXPECT_EQ(RValueCompare(&near.value, &l1.value, 0.1, false), 0);
  EXPECT_EQ(RValueCompare(&one.value, &near.value, 0.01, false), -1);
  EXPECT_EQ(RValueCompare(&near.value, &i1.value, 0.01, false), 1);
  Held text(S("1.05"));
  EXPECT_EQ(RValueCompare(&one.value, &text.value, 0.1, false), -1);  // texts compare exactly
}

TEST(Compare, ReportsWhenAsked) {
  Identities ids;
  const struct {
    V left;
    V right;
    const char* message;
  } cases[] = {
      {ids.Array(0), N(1), "Illegal array use"},
      {B(1), ids.Array(0), "Illegal array use"},
      {ids.Array(-1), ids.Struct(0), "Illegal array use"},
      {N(5), S("five"), "unable to convert string \"five\" to float"},
      {S(nullptr), N(5), "unable to convert string \"\" to float"},
      {S("x"), I(1), "unable to convert string \"x\" to int64"},
      {L(1), S("x"), "unable to convert string \"x\" to int64"},
      {S("maybe"), B(1), "unable to convert string \"maybe\" to bool"},
  };
  for (const auto& c : cases) {
    Held left(c.left);
    Held right(c.right);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Raised([&] { RValueCompare(&left.value, &right.value, g_CompareEpsilon, true); }), c.message);
    EXPECT_EQ(Raised([&] { EXPECT_EQ(RValueCompare(&left.value, &right.value, g_CompareEpsilon, false), 1); }),
              "");
    Suppressed quiet;
    EXPECT_EQ(RValueCompare(&left.value, &right.value, g_CompareEpsilon, true), 1);
    EXPECT_TRUE(quiet.reported());
  }
}

TEST(Compare, UnsetRaisesWhateverReportSays) {
  Identities ids;
  const V others[] = {N(0), ids.Array(0), ids.Struct(0), I(0), L(0), B(0), R(0), Unset()};
  for (const V& other : others) {
    Held unset(Unset());
    Held value(other);
    SCOPED_TRACE(Describe(value.value));
    for (bool report : {false, true}) {
      EXPECT_EQ(Raised([&] { RValueCompare(&unset.value, &value.value, g_CompareEpsilon, report); }),
                "Cannot compare unset variables");
      EXPECT_EQ(Raised([&] { RValueCompare(&value.value, &unset.value, g_CompareEpsilon, report); }),
                "Cannot compare unset variables");
    }
    Suppressed quiet;
    EXPECT_EQ(RValueCompare(&unset.value, &value.value, g_CompareEpsilon, false), 0);
    EXPECT_TRUE(quiet.reported());
  }
}

TEST(Compare, TheInlineNumberPathAgreesWithTheFullRule) {
  const double samples[] = {0, -0.0, 1, 1.000001, -1, 1e300, -1e300, kInf, -kInf, kNaN, 0.1 + 0.2, 0.3};
  for (double a : samples) {
    for (double b : samples) {
      Held left(N(a));
      Held right(N(b));
      Held boolRight(B(b));
      EXPECT_EQ(RValueCompare(&left.value, &right.value, g_CompareEpsilon, false),
                RValueCompareSlow(&left.value, &boolRight.value, g_CompareEpsilon, false))
          << a << " vs " << b;
    }
  }
}

}  // namespace
