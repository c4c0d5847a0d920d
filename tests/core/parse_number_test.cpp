// Text to number: the C-library parsers with their "ref " form and saturation, the script
// language's stricter number conversion, and independence from the process locale.
#include "engine/core/parse_number.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "engine/core/js_number.h"
#include "engine/core/value_text.h"
#include "engine/core/memory_manager.h"
#include "tests/core/test_values.h"

namespace {

using namespace testvalues;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ParseNumber, Real) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"12abc", true, 12},     {"  -1.5e2x", true, -150}, {"ref 12", true, 12},   {"ref -0.5", true, -0.5},
      {"ref x", false, 0},     {" ref 12", false, 0},     {"refs 1", false, 0},   {"", false, 0},
      {"abc", false, 0},       {"0x1p4", true, 16},       {"inf", true, kInf},    {"1,5", true, 1},
      {".", false, 0},         {"-", false, 0},
  };
  for (const Case& c : cases) {
    double d = -1;
    EXPECT_EQ(String_ParseReal(c.text, &d), c.ok) << c.text;
    EXPECT_EQ(d, c.value) << c.text;
  }
  double d = -1;
  EXPECT_FALSE(String_ParseReal(nullptr, &d));
  EXPECT_TRUE(String_ParseReal("nan", &d));
  EXPECT_TRUE(std::isnan(d));
}

TEST(ParseNumber, Bool) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  };
  const Case cases[] = {
      {"0.6", true, true},  {"0.5", true, false},  {"2x", true, true},      {"TrUe", true, true},
      {"FALSE", true, false}, {"true ", false, false}, {" true", false, false}, {"yes", false, false},
      {"", false, false},   {"truex", false, false}, {"ref 1", true, true},
  };
  for (const Case& c : cases) {
    bool b = !c.value;
    EXPECT_EQ(String_ParseBool(c.text, &b), c.ok) << c.text;
    EXPECT_EQ(b, c.value) << c.text;
  }
}

TEST(ParseNumber, Integers) {
  struct Case {
    const char* text;
    bool ok;
    int32_t i32;
    int64_t i64;
  };
  const Case cases[] = {
      {"  -42x", true, -42, -42},
      {"+7", true, 7, 7},
      {"1.9", true, 1, 1},
      {"3000000000", true, INT32_MAX, 3000000000},
      {"-3000000000", true, INT32_MIN, -3000000000},
      {"9223372036854775808", true, INT32_MAX, INT64_MAX},
      {"-9223372036854775809", true, INT32_MIN, INT64_MIN},
      {"0x10", true, 0, 0},  // base 10 reads the 0 only
      {"ref 5", false, 0, 0},
      {"x", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t i = -1;
    int64_t l = -1;
    EXPECT_EQ(String_ParseInt32(c.text, &i), c.ok) << c.text;
    EXPECT_EQ(i, c.i32) << c.text;
    EXPECT_EQ(String_ParseInt64(c.text, &l), c.ok) << c.text;
    EXPECT_EQ(l, c.i64) << c.text;
  }
}

TEST(JSToNumber, Texts) {
  struct Case {
    const char* text;
    double value;  // NaN: expect NaN
  };
  const Case cases[] = {
      {" 0x1F ", 31},
      {"0X7fffffff", 2147483647.0},
      {"AX", kNaN},
      {"", 0},
      {" \t\n ", 0},
      {"12abc", kNaN},
      {"12", 12},
      {"\xC2\xA0" "7" "\xE3\x80\x80", 7},  // no-break space before, ideographic space after
      {"-12.5e1", -125},
      {".5", 0.5},
      {"5.", 5},
      {"+.5e-1", 0.05},
      {"1e", kNaN},
      {"1 2", kNaN},
      {"0x", kNaN},
      {"0xG", kNaN},
      {"-0x10", kNaN},
      {"Infinity", kInf},
      {"+Infinity", kInf},
      {"-Infinity", -kInf},
      {"infinity", kNaN},
      {"inf", kNaN},
      {"nan", kNaN},
      {"1,5", kNaN},
      {"ref 1", kNaN},
  };
  Values values;
  for (const Case& c : cases) {
    RValue s = values.Str(c.text), out;
    EXPECT_EQ(JS_ToNumber(&out, &s, false), 0) << c.text;
    ASSERT_EQ(RValueKindOf(&out), RVK_NUMBER) << c.text;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(out.val)) << c.text;
    } else {
      EXPECT_EQ(out.val, c.value) << c.text;
    }
  }
}

TEST(JSToNumber, HexadecimalBeyondInt32IsInt64) {
  struct Case {
    const char* text;
    bool allowInt64;
    uint32_t kind;
    int64_t value;
  };
  const Case cases[] = {
      {"0xFFFFFFFF", false, RVK_INT64, 0xFFFFFFFF},
      {"0x80000000", false, RVK_INT64, 0x80000000},
      {"0x10", true, RVK_INT64, 16},
      {"0xFFFFFFFFFFFFFFFF", true, RVK_INT64, -1},
      {"0x1FFFFFFFFFFFFFFFF", true, RVK_INT64, -1},  // past 64 bits the high digits drop off
      {"0x10", false, RVK_NUMBER, 16},
  };
  Values values;
  for (const Case& c : cases) {
    RValue s = values.Str(c.text), out;
    JS_ToNumber(&out, &s, c.allowInt64);
    EXPECT_EQ(RValueKindOf(&out), c.kind) << c.text;
    EXPECT_EQ(c.kind == RVK_INT64 ? out.v64 : static_cast<int64_t>(out.val), c.value) << c.text;
  }
}

TEST(JSToNumber, OtherKinds) {
  RValue out;
  RValue undefined = Make(RVK_UNDEFINED), null = Make(RVK_NULL), noText = Make(RVK_STRING);
  EXPECT_EQ(JS_ToNumber(&out, &undefined, false), 0);
  EXPECT_TRUE(std::isnan(out.val));
  EXPECT_EQ(JS_ToNumber(&out, &null, false), 0);
  EXPECT_EQ(out.val, 0.0);
  EXPECT_EQ(JS_ToNumber(&out, &noText, false), 0);  // the empty text
  EXPECT_EQ(out.val, 0.0);
  RValue b = Bool(1.0), i = I32(-3), r = Ref(8), l = I64(INT64_MAX);
  JS_ToNumber(&out, &b, false);
  EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER);
  EXPECT_EQ(out.val, 1.0);
  JS_ToNumber(&out, &i, false);
  EXPECT_EQ(out.val, -3.0);
  JS_ToNumber(&out, &r, false);
  EXPECT_EQ(out.val, 8.0);
  JS_ToNumber(&out, &l, false);
  EXPECT_EQ(out.val, 9223372036854775808.0);
  JS_ToNumber(&out, &l, true);
  EXPECT_EQ(RValueKindOf(&out), RVK_INT64);
  EXPECT_EQ(out.v64, INT64_MAX);
  RValue array = Make(RVK_ARRAY), unset = Make(RVK_UNSET);
  EXPECT_EQ(JS_ToNumber(&out, &array, false), 1);
  EXPECT_TRUE(std::isnan(out.val));
  EXPECT_EQ(JS_ToNumber(&out, &unset, false), 1);
}

// A locale whose decimal point is a comma, built for the test in a temporary directory.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vn_locale_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                         "grouping 3;3\nEND LC_NUMERIC\n";
    std::string command = "localedef -c -i '" + (dir_ / "comma.src").string() +
                          "' -f /usr/share/i18n/charmaps/ANSI_X3.4-1968.gz '" + (dir_ / "xx_XX").string() +
                          "' >/dev/null 2>&1";
    (void)std::system(command.c_str());  // succeeds with warnings about the missing categories
    setenv("LOCPATH", dir_.c_str(), 1);
    active_ = setlocale(LC_NUMERIC, "xx_XX") != nullptr && strtod("1,5", nullptr) == 1.5;
  }
  void TearDown() override {
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  bool active_ = false;
};

TEST_F(CommaLocale, ParsersAndPrintingKeepThePoint) {
  if (!active_) GTEST_SKIP() << "could not build a comma locale (localedef or charmaps missing)";
  double d = 0;
  EXPECT_TRUE(String_ParseReal("2.75", &d));
  EXPECT_EQ(d, 2.75);
  EXPECT_TRUE(String_ParseReal("1,5", &d));
  EXPECT_EQ(d, 1.0);
  bool b = false;
  EXPECT_TRUE(String_ParseBool("0.75", &b));
  EXPECT_TRUE(b);
  Values values;
  RValue s = values.Str(" 0.25 "), out;
  JS_ToNumber(&out, &s, false);
  EXPECT_EQ(out.val, 0.25);
  RValue n = Num(2.5);
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  RValueAppendText(&write, &start, &capacity, &n);
  EXPECT_STREQ(start, "2.50");
  VN_FREE(start);
}

}  // namespace
