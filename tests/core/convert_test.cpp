// Value conversions: every kind through each conversion, with the misuse texts, plus hashes,
// kind names and the shared double-to-integer rules.
#include "engine/core/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/double_convert.h"
#include "engine/core/js_number.h"
#include "tests/core/test_values.h"

namespace {

using namespace testvalues;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A struct's own number conversion, standing in for the object intrinsics.
double s_StructNumber;
int StructNumber(RValue* out, KXObjectBase*, bool) {
  out->val = s_StructNumber;
  out->kind = RVK_NUMBER;
  return 0;
}

class Conversions : public ::testing::Test {
 protected:
  void SetUp() override {
    g_JSStructToNumber = StructNumber;
    s_StructNumber = 7.9;
    object_ = values_.Object();
    pointee_ = reinterpret_cast<void*>(uintptr_t{0x1234567890});
  }
  void TearDown() override { g_JSStructToNumber = nullptr; }

  // One row: a value, the expected result, and the expected report ("" for none). A row with
  // a report must also give the neutral result when errors are suppressed.
  template <typename T>
  struct Row {
    const char* what;
    RValue value;
    T expected;
    const char* report;
  };

  template <typename T, typename F>
  void Check(const std::vector<Row<T>>& rows, F convert) {
    for (const Row<T>& row : rows) {
      SCOPED_TRACE(row.what);
      T got{};
      EXPECT_EQ(Raised([&] { got = convert(&row.value); }), row.report);
      if (*row.report) {
        EXPECT_TRUE(ReportedQuietly([&] { got = convert(&row.value); }));
        EXPECT_EQ(got, T{});
      } else if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(row.expected)) {
          EXPECT_TRUE(std::isnan(got));
        } else {
          EXPECT_EQ(got, row.expected);
        }
      } else {
        EXPECT_EQ(got, row.expected);
      }
    }
  }

  Values values_;
  KXObjectBase* object_ = nullptr;
  void* pointee_ = nullptr;
};

TEST_F(Conversions, ToBool) {
  Check<bool>(
      {
          {"0.6", Num(0.6), true, ""},
          {"0.5 is not above one half", Num(0.5), false, ""},
          {"NaN", Num(kNaN), false, ""},
          {"bool", Bool(1.0), true, ""},
          {"text true in any case", values_.Str("TrUe"), true, ""},
          {"text false", values_.Str("false"), false, ""},
          {"number in text", values_.Str("0.7"), true, ""},
          {"text no bool", values_.Str("yes"), false, "unable to convert string \"yes\" to bool"},
          {"record without text", values_.Str(nullptr), false, ""},
          {"no record", Make(RVK_STRING), false, ""},
          {"array", values_.Array({}), false, "bool argument is array"},
          {"ptr", Ptr(pointee_), true, ""},
          {"null ptr", Ptr(nullptr), false, ""},
          {"undefined", Make(RVK_UNDEFINED), false, ""},
          {"struct", Obj(object_), true, ""},
          {"null struct", Obj(nullptr), false, ""},
          {"int32", I32(5), true, ""},
          {"int32 negative", I32(-1), false, ""},
          {"ref", Ref(3), true, ""},
          {"int64", I64(int64_t{1} << 40), true, ""},
          {"int64 negative", I64(-5), false, ""},
          {"unset", Make(RVK_UNSET), false, "bool argument is unset"},
          {"null", Make(RVK_NULL), false, "bool argument incorrect type 12"},
          {"vec3", Make(RVK_VEC3), false, "bool argument incorrect type 4"},
          {"marker bits", Make(RVK_INT32 | 0x80000000u, 2), true, ""},
      },
      RValueToBool);
}

TEST_F(Conversions, ToInt32) {
  Check<int32_t>(
      {
          {"3.9", Num(3.9), 3, ""},
          {"-3.9", Num(-3.9), -3, ""},
          {"bool", Bool(1.0), 1, ""},
          {"smallest", Num(-2147483648.0), INT32_MIN, ""},
          {"2^31", Num(2147483648.0), INT32_MIN, ""},
          {"2^32", Num(4294967296.0), INT32_MIN, ""},
          {"1e30", Num(1e30), INT32_MIN, ""},
          {"-inf", Num(-kInf), INT32_MIN, ""},
          {"NaN", Num(kNaN), INT32_MIN, ""},
          {"text with tail", values_.Str(" 42xyz"), 42, ""},
          {"text beyond int32", values_.Str("99999999999"), INT32_MAX, ""},
          {"text below int32", values_.Str("-99999999999"), INT32_MIN, ""},
          {"text not a number", values_.Str("abc"), 0, "unable to convert string \"abc\" to integer"},
          {"no ref form", values_.Str("ref 5"), 0, "unable to convert string \"ref 5\" to integer"},
          {"record without text", values_.Str(nullptr), 0, ""},
          {"array", values_.Array({}), 0, "I32 argument is array"},
          {"ptr: low 32 bits", Ptr(pointee_), 0x34567890, ""},
          {"undefined", Make(RVK_UNDEFINED), 0, "I32 argument is undefined"},
          {"struct: its number", Obj(object_), 7, ""},
          {"int32", I32(-9), -9, ""},
          {"ref", Ref(12), 12, ""},
          {"int64: low 32 bits", I64(0x100000005), 5, ""},
          {"unset", Make(RVK_UNSET), 0, "I32 argument is unset"},
          {"null", Make(RVK_NULL), 0, "I32 argument incorrect type 12"},
      },
      RValueToInt32);
}

TEST_F(Conversions, ToInt64) {
  Check<int64_t>(
      {
          {"-2.5", Num(-2.5), -2, ""},
          {"2^53", Num(9007199254740992.0), int64_t{1} << 53, ""},
          {"smallest", Num(-9223372036854775808.0), INT64_MIN, ""},
          {"2^63", Num(9223372036854775808.0), INT64_MIN, ""},
          {"1e30", Num(1e30), INT64_MIN, ""},
          {"-1e30", Num(-1e30), INT64_MIN, ""},
          {"+inf", Num(kInf), INT64_MAX, ""},
          {"-inf", Num(-kInf), INT64_MIN, ""},
          {"NaN", Num(kNaN), 0, ""},
          {"bool +inf", Bool(kInf), INT64_MAX, ""},
          {"text", values_.Str("123456789012"), 123456789012, ""},
          {"text beyond int64", values_.Str("9223372036854775808"), INT64_MAX, ""},
          {"text not a number", values_.Str("x"), 0, "unable to convert string \"x\" to int64"},
          {"no record", Make(RVK_STRING), 0, ""},
          {"array", values_.Array({}), 0, "INT64 argument is array"},
          {"ptr", Ptr(pointee_), 0x1234567890, ""},
          {"undefined", Make(RVK_UNDEFINED), 0, "I64 argument is undefined"},
          {"struct", Obj(object_), 7, ""},
          {"int32", I32(-7), -7, ""},
          {"int64", I64(INT64_MIN), INT64_MIN, ""},
          {"unset", Make(RVK_UNSET), 0, "I64 argument is unset"},
          {"iterator", Make(RVK_ITERATOR), 0, "I64 argument incorrect type 14"},
      },
      RValueToInt64);
}

TEST_F(Conversions, ToReal) {
  Check<double>(
      {
          {"number", Num(-0.25), -0.25, ""},
          {"bool", Bool(1.0), 1.0, ""},
          {"text with tail", values_.Str("12abc"), 12.0, ""},
          {"text after ref", values_.Str("ref 12"), 12.0, ""},
          {"text with space and exponent", values_.Str("  1e3"), 1000.0, ""},
          {"hexadecimal text", values_.Str("0x10"), 16.0, ""},
          {"text inf", values_.Str("-inf"), -kInf, ""},
          {"text not a number", values_.Str("abc"), 0.0, "unable to convert string \"abc\" to number"},
          {"record without text", values_.Str(nullptr), 0.0, ""},
          {"array", values_.Array({}), 0.0, "REAL argument incorrect type array"},
          {"ptr", Ptr(pointee_), 0.0, "REAL argument incorrect type ptr"},
          {"undefined", Make(RVK_UNDEFINED), 0.0, "REAL argument incorrect type undefined"},
          {"struct", Obj(object_), 7.9, ""},
          {"int32", I32(-3), -3.0, ""},
          {"ref", Ref(4), 4.0, ""},
          {"int64", I64(int64_t{1} << 60), 1152921504606846976.0, ""},
          {"unset", Make(RVK_UNSET), 0.0, "REAL argument is unset"},
          {"null", Make(RVK_NULL), 0.0, "REAL argument incorrect type null"},
          {"unknown kind", Make(99), 0.0, "REAL argument incorrect type unknown"},
      },
      RValueToReal);
}

TEST_F(Conversions, ToPtr) {
  Check<int64_t>(
      {
          {"number", Num(12.7), 12, ""},
          {"1e30", Num(1e30), INT64_MIN, ""},
          {"NaN", Num(kNaN), INT64_MIN, ""},
          {"hexadecimal text", values_.Str("ff"), 255, ""},
          {"hexadecimal text with prefix", values_.Str("0x10"), 16, ""},
          {"text no number: no report", values_.Str("zz"), 0, ""},
          {"no record", Make(RVK_STRING), 0, ""},
          {"ptr", Ptr(pointee_), 0x1234567890, ""},
          {"struct", Obj(object_), static_cast<int64_t>(reinterpret_cast<intptr_t>(object_)), ""},
          {"undefined", Make(RVK_UNDEFINED), 0, "PTR argument is undefined"},
          {"int32", I32(-1), -1, ""},
          {"int64", I64(-5), -5, ""},
          {"unset", Make(RVK_UNSET), 0, "PTR argument is unset"},
          {"null", Make(RVK_NULL), 0, "PTR argument incorrect type 12"},
      },
      RValueToPtr);
  RValue array = values_.Array({});
  EXPECT_EQ(RValueToPtr(&array), static_cast<int64_t>(reinterpret_cast<intptr_t>(array.pArray)));
}

TEST_F(Conversions, StructsWithoutAConversionAreNaN) {
  g_JSStructToNumber = nullptr;
  RValue s = Obj(object_);
  EXPECT_TRUE(std::isnan(RValueToReal(&s)));
  EXPECT_EQ(RValueToInt32(&s), INT32_MIN);
  EXPECT_EQ(RValueToInt64(&s), 0);
  RValue none = Obj(nullptr);  // the null object converts as null does
  EXPECT_EQ(RValueToReal(&none), 0.0);
}

TEST_F(Conversions, Hash) {
  // The CRC-32 register of "abc" without the final inversion (the usual CRC is 0x352441C2).
  RValue abc = values_.Str("abc");
  RValue noText = values_.Str(nullptr);
  RValue noRecord = Make(RVK_STRING);
  RValue p = Ptr(pointee_);
  struct Case {
    const char* what;
    RValue value;
    uint32_t hash;
  };
  const Case cases[] = {
      {"number", Num(3.9), 3u},
      {"negative number", Num(-1.0), 0xFFFFFFFFu},
      {"NaN", Num(kNaN), 0x80000000u},
      {"1e30", Num(1e30), 0x80000000u},
      {"text", abc, ~0x352441C2u},
      {"record without text", noText, 0xFFFFFFFFu},
      {"no record", noRecord, 0u},
      {"undefined", Make(RVK_UNDEFINED), 1u},
      {"int32", I32(-2), 0xFFFFFFFEu},
      {"int64", I64(0x100000009), 9u},
      {"ptr", p, 0x34567890u},
      {"bool 1.0: the payload's low word", Bool(1.0), 0u},
      {"no array", Make(RVK_ARRAY), 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(RValueHash(&c.value), c.hash) << c.what;

  RValue unset = Make(RVK_UNSET);
  EXPECT_EQ(Raised([&] { RValueHash(&unset); }), "HASH argument is unset");
  uint32_t quiet = 1;
  EXPECT_TRUE(ReportedQuietly([&] { quiet = RValueHash(&unset); }));
  EXPECT_EQ(quiet, 0u);
}

TEST_F(Conversions, ArrayHashFollowsTheStorage) {
  RValue array = values_.Array({Num(1)});
  uint32_t before = RValueHash(&array);
  EXPECT_EQ(before, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array.pArray->items)));
  RValue* oldItems = array.pArray->items;
  ASSERT_TRUE(Array_SetLength(array.pArray, 1000));
  ASSERT_NE(array.pArray->items, oldItems);  // growth moved the elements
  EXPECT_EQ(RValueHash(&array), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array.pArray->items)));
  EXPECT_NE(RValueHash(&array), before);
}

TEST_F(Conversions, KindNames) {
  const char* names[] = {"number", "string", "array", "ptr",   "vec3", "undefined", "struct",   "int32",
                         "vec4",   "vec44",  "int64", "accessor", "null", "bool",   "iterator", "ref"};
  for (uint32_t kind = 0; kind < 16; ++kind) {
    RValue v = Make(kind);
    EXPECT_STREQ(RValueKindName(&v), names[kind]) << kind;
    v.kind |= 0x01000000u;  // container marks do not change the kind
    EXPECT_STREQ(RValueKindName(&v), names[kind]) << kind;
  }
  RValue unset = Make(RVK_UNSET), other = Make(16);
  EXPECT_STREQ(RValueKindName(&unset), "unknown");
  EXPECT_STREQ(RValueKindName(&other), "unknown");
  RValue method = Obj(values_.Object(OBJECT_KIND_METHOD));
  EXPECT_STREQ(RValueKindName(&method), "method");
  RValue instance = Obj(values_.Object(OBJECT_KIND_INSTANCE));
  EXPECT_STREQ(RValueKindName(&instance), "struct");
}

// The shared double-to-integer rules, at and around every edge.
TEST(DoubleConvert, DefinedForEveryInput) {
  struct Case {
    double d;
    int64_t toInt64;
    int32_t toInt32;
    int32_t low32;
    int64_t saturating;
  };
  const Case cases[] = {
      {0.0, 0, 0, 0, 0},
      {-0.0, 0, 0, 0, 0},
      {2.9, 2, 2, 2, 2},
      {-2.9, -2, -2, -2, -2},
      {2147483647.9, 2147483647, INT32_MAX, INT32_MAX, 2147483647},
      {-2147483648.9, -2147483648, INT32_MIN, INT32_MIN, -2147483648},
      {2147483648.0, 2147483648, INT32_MIN, INT32_MIN, 2147483648},
      {-2147483649.0, -2147483649, INT32_MIN, INT32_MAX, -2147483649},
      {4294967295.0, 4294967295, INT32_MIN, -1, 4294967295},
      {4294967296.0, 4294967296, INT32_MIN, 0, 4294967296},
      {9223372036854774784.0, 9223372036854774784, INT32_MIN, -1024, 9223372036854774784},
      {9223372036854775808.0, INT64_MIN, INT32_MIN, 0, INT64_MAX},
      {-9223372036854775808.0, INT64_MIN, INT32_MIN, 0, INT64_MIN},
      {-9223372036854777856.0, INT64_MIN, INT32_MIN, 0, INT64_MIN},
      {1e30, INT64_MIN, INT32_MIN, 0, INT64_MAX},
      {kInf, INT64_MIN, INT32_MIN, 0, INT64_MAX},
      {-kInf, INT64_MIN, INT32_MIN, 0, INT64_MIN},
      {kNaN, INT64_MIN, INT32_MIN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Double_TruncateToInt64(c.d), c.toInt64) << c.d;
    EXPECT_EQ(Double_TruncateToInt32(c.d), c.toInt32) << c.d;
    EXPECT_EQ(Double_TruncateToLow32(c.d), c.low32) << c.d;
    EXPECT_EQ(Double_TruncateToInt64Saturating(c.d), c.saturating) << c.d;
  }
  EXPECT_TRUE(Double_IsInfOrNaN(kInf));
  EXPECT_TRUE(Double_IsInfOrNaN(-kNaN));
  EXPECT_FALSE(Double_IsInfOrNaN(1.7976931348623157e308));
  EXPECT_FALSE(Double_IsInfOrNaN(0.0));
}

}  // namespace
