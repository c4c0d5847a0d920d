// The script language's conversions and comparisons: number text, ToNumber, ToInt32/ToUint32,
// ToString, ToBoolean, strict and loose equality and ordering, structs through their methods.
#include "engine/core/js_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/js_number.h"
#include "tests/core/js_fixture.h"

namespace {

using jstest::JsTest;
using jstest::Native;
using jstest::NewObject;
using jstest::Take;
using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::Str;
using objtest::StructOf;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

RValue Kind(uint32_t kind, int64_t payload = 0) {
  RValue v = Blank(kind);
  v.v64 = payload;
  return v;
}
RValue I32(int32_t i) {
  RValue v = Blank(RVK_INT32);
  v.v32 = i;
  return v;
}
RValue Bool(bool b) {
  RValue v = Blank();
  RValueFromBool(&v, b);
  return v;
}

std::string NumberText(double d) {
  char text[JS_NUMBER_TEXT_SIZE];
  const int32_t n = JS_NumberToText(d, text, sizeof text);
  EXPECT_EQ(n, static_cast<int32_t>(std::strlen(text)));
  return text;
}

TEST(JsNumberText, LaysOutTheShortestDigitsByMagnitude) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123.456, "123.456"},
      {1e15, "1000000000000000"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e22, "1.5e+22"},
      {9007199254740993.0, "9007199254740992"},
      {1e-6, "0.000001"},
      {1.2345e-5, "0.000012345"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {4294967296.5, "4294967296.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

TEST(JsNumberText, RefusesABufferTooSmall) {
  char text[8] = "xxxxxxx";
  EXPECT_EQ(JS_NumberToText(1.5, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

class JsValues : public JsTest {};

TEST_F(JsValues, ToStringOfEveryKind) {
  RValue text = Str("héllo");
  RValue big = Kind(RVK_INT64, 9007199254740993LL);
  struct Case {
    RValue value;
    const char* expected;
  };
  const Case cases[] = {
      {Num(1e15), "1000000000000000"},
      {Num(1e21), "1e+21"},
      {Num(1e-7), "1e-7"},
      {Num(-0.0), "0"},
      {Num(kNaN), "NaN"},
      {Num(-kInf), "-Infinity"},
      {I32(-42), "-42"},
      {big, "9007199254740993"},
      {text, "héllo"},
      {Kind(RVK_UNDEFINED), "undefined"},
      {Kind(RVK_NULL), "null"},
      {Bool(true), "true"},
      {Bool(false), "false"},
      {Kind(RVK_PTR), "[[unknown]]"},
      {Kind(RVK_VEC3), "[[unknown]]"},
  };
  for (const Case& c : cases) {
    RValue out = Blank();
    EXPECT_EQ(JS_ToString(&out, &c.value), JS_OK);
    EXPECT_EQ(Take(&out), c.expected);
  }
  RValueDestroy(&text);
}

void AnswerPoint(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { RValueSetString(&result, "point"); }
void AnswerSeven(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { RValueAssignReal(&result, 7); }
void AnswerObject(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { Object_New(&result); }

TEST_F(JsValues, StructsConvertThroughToStringAndValueOf) {
  RValue plain = NewObject();
  plain.pObj->AddReal("a", 1, PROPERTY_DATA);
  RValue out = Blank();
  ASSERT_EQ(JS_ToString(&out, &plain), JS_OK);
  EXPECT_EQ(Take(&out), "{ a : 1 }");  // the "Object" prototype's toString

  RValue point = NewObject();
  RValue toString = Native(AnswerPoint);
  RValue valueOf = Native(AnswerSeven);
  point.pObj->AddRValue("toString", &toString, PROPERTY_HIDDEN);
  point.pObj->AddRValue("valueOf", &valueOf, PROPERTY_HIDDEN);
  ASSERT_EQ(JS_ToString(&out, &point), JS_OK);
  EXPECT_EQ(Take(&out), "point");  // the string hint asks toString first
  ASSERT_EQ(JS_ToNumber(&out, &point, false), JS_OK);
  EXPECT_EQ(out.val, 7);  // the number hint asks valueOf first

  RValue primitive = Blank();
  ASSERT_EQ(F_JS_ToPrimitive(&primitive, &point, JS_HINT_NONE), JS_OK);
  EXPECT_EQ(RValueKindOf(&primitive), RVK_NUMBER);
  EXPECT_EQ(primitive.val, 7);

  // Neither answers a primitive: NaN, no exception.
  RValue odd = NewObject();
  RValue object = Native(AnswerObject);
  odd.pObj->AddRValue("toString", &object, PROPERTY_HIDDEN);
  odd.pObj->AddRValue("valueOf", &object, PROPERTY_HIDDEN);
  ASSERT_EQ(F_JS_ToPrimitive(&primitive, &odd, JS_HINT_STRING), JS_OK);
  EXPECT_TRUE(std::isnan(primitive.val));
  ASSERT_EQ(JS_ToNumber(&out, &odd, false), JS_OK);
  EXPECT_TRUE(std::isnan(out.val));

  RValue array = Kind(RVK_ARRAY);
  EXPECT_EQ(RaisedBy([&] { F_JS_ToPrimitive(&primitive, &array, JS_HINT_NONE); }),
            "unhandled type for F_JS_ToPrimitive (2)");
}

TEST_F(JsValues, ToNumberOfTextsAndKinds) {
  struct Case {
    const char* text;
    double expected;  // NaN: NaN
  };
  const Case texts[] = {
      {" 0x1F ", 31},   {"AX", kNaN},       {"", 0},           {" \t\n", 0},       {"12abc", kNaN},
      {"0x", kNaN},     {"0xG", kNaN},      {"-Infinity", -kInf}, {"+Infinity", kInf}, {"Infinity", kInf},
      {"1e3", 1000},    {" -2.5 ", -2.5},   {".5", 0.5},       {"5.", 5},          {"1e", kNaN},
      {"--1", kNaN},    {"infinity", kNaN},
  };
  for (const Case& c : texts) {
    RValue s = Str(c.text);
    RValue out = Blank();
    EXPECT_EQ(JS_ToNumber(&out, &s, false), JS_OK);
    ASSERT_EQ(RValueKindOf(&out), RVK_NUMBER) << c.text;
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(out.val)) << c.text;
    } else {
      EXPECT_EQ(out.val, c.expected) << c.text;
    }
    RValueDestroy(&s);
  }
  const std::pair<RValue, double> kinds[] = {
      {Kind(RVK_UNDEFINED), kNaN}, {Kind(RVK_NULL), 0}, {Bool(true), 1}, {I32(-3), -3}, {Num(-0.0), -0.0},
  };
  for (const auto& [value, expected] : kinds) {
    RValue out = Blank();
    EXPECT_EQ(JS_ToNumber(&out, &value, false), JS_OK);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(out.val));
    } else {
      EXPECT_EQ(out.val, expected);
    }
  }
  // A hexadecimal text beyond 32 bits stays whole as an int64.
  RValue wide = Str("0x100000000");
  RValue out = Blank();
  JS_ToNumber(&out, &wide, false);
  EXPECT_EQ(RValueKindOf(&out), RVK_INT64);
  EXPECT_EQ(out.v64, 0x100000000LL);
  RValueDestroy(&wide);
}

TEST_F(JsValues, ToInt32AndToUint32WrapModulo2To32) {
  struct Case {
    double value;
    int32_t int32;
    uint32_t uint32;
  };
  const Case cases[] = {
      {2147483648.0, INT32_MIN, 2147483648u},
      {-1, -1, 4294967295u},
      {4294967296.5, 0, 0},
      {4294967297.9, 1, 1},
      {-2147483649.0, 2147483647, 2147483647u},
      {3.9, 3, 3},
      {-3.9, -3, 4294967293u},
      {kNaN, 0, 0},
      {kInf, 0, 0},
      {-kInf, 0, 0},
      {-0.0, 0, 0},
      {1e21, -559939584, 3735027712u},
  };
  for (const Case& c : cases) {
    RValue v = Num(c.value);
    int32_t i = 99;
    uint32_t u = 99;
    EXPECT_EQ(JS_ToInt32(&i, &v), JS_OK);
    EXPECT_EQ(JS_ToUint32(&u, &v), JS_OK);
    EXPECT_EQ(i, c.int32) << c.value;
    EXPECT_EQ(u, c.uint32) << c.value;
  }
  RValue text = Str(" 42 ");
  int32_t i = 0;
  JS_ToInt32(&i, &text);
  EXPECT_EQ(i, 42);
  RValueDestroy(&text);
}

TEST_F(JsValues, ToBooleanAndCallable) {
  RValue empty = Str("");
  RValue full = Str("0");
  RValue object = NewObject();
  RValue method = Native(AnswerSeven);
  const std::pair<RValue, bool> cases[] = {
      {Num(0), false},    {Num(-0.0), false}, {Num(kNaN), false}, {Num(2), true},  {empty, false},
      {full, true},       {object, true},     {Bool(true), true}, {Kind(RVK_UNDEFINED), false},
      {Kind(RVK_NULL), false}, {I32(0), false},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(JS_ToBoolean(&value), expected);
  RValue array = Kind(RVK_ARRAY);
  EXPECT_EQ(RaisedBy([&] { JS_ToBoolean(&array); }), "unhandled type (2) for JS_ToBoolean");

  EXPECT_TRUE(JS_IsCallable(&method));
  EXPECT_FALSE(JS_IsCallable(&object));
  EXPECT_FALSE(JS_IsCallable(&empty));
  const RValue unset = Kind(RVK_UNSET);
  EXPECT_FALSE(JS_IsCallable(&unset));
  EXPECT_EQ(RaisedBy([&] { JS_IsCallable(&array); }), "unhandled type for JS_IsCallable 2");
  RValueDestroy(&empty);
  RValueDestroy(&full);
}

TEST_F(JsValues, StrictAndLooseEquality) {
  RValue a1 = Str("a");
  RValue a2 = Str("a");
  RValue one = Str("1");
  RValue x = NewObject();
  RValue y = NewObject();
  RValue seven = NewObject();
  RValue valueOf = Native(AnswerSeven);
  seven.pObj->AddRValue("valueOf", &valueOf, PROPERTY_HIDDEN);
  struct Case {
    RValue a;
    RValue b;
    bool strict;
    int loose;
  };
  const Case cases[] = {
      {I32(3), Num(3), true, 1},
      {Num(kNaN), Num(kNaN), false, 0},
      {Num(0.0), Num(-0.0), true, 1},
      {a1, a2, true, 1},
      {Kind(RVK_UNDEFINED), Kind(RVK_UNDEFINED), true, 1},
      {Kind(RVK_NULL), Kind(RVK_NULL), true, 1},
      {Kind(RVK_UNDEFINED), Kind(RVK_NULL), false, 1},
      {Kind(RVK_NULL), Num(0), false, 0},
      {one, Num(1), false, 1},
      {Bool(true), Num(1), true, 1},
      {Bool(true), one, false, 1},
      {x, x, true, 1},
      {x, y, false, 0},
      {seven, Num(7), false, 1},
      {Num(7), seven, false, 1},
      {seven, Kind(RVK_UNDEFINED), false, 0},
      {Kind(RVK_INT64, 5), I32(5), true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JS_StrictEquals(&c.a, &c.b), c.strict) << &c - cases;
    int equal = -1;
    EXPECT_EQ(JS_Equals(&equal, &c.a, &c.b), JS_OK);
    EXPECT_EQ(equal, c.loose) << &c - cases;
  }
  RValueDestroy(&a1);
  RValueDestroy(&a2);
  RValueDestroy(&one);
}

TEST_F(JsValues, LessThanByNumberOrCodePoint) {
  struct Case {
    const char* x;  // null: use the numbers
    const char* y;
    double nx, ny;
    int expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, 1, 2, 1},
      {nullptr, nullptr, 2, 1, 0},
      {nullptr, nullptr, kNaN, 1, -1},
      {nullptr, nullptr, -kInf, 0, 1},
      {"a", "b", 0, 0, 1},
      {"ab", "a", 0, 0, 0},
      {"a", "ab", 0, 0, 1},
      {"a", "a", 0, 0, 0},
      {"z", "\xC3\xA9", 0, 0, 1},  // U+007A before U+00E9
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD", 0, 0, 0},  // by code point, not by 16-bit unit
  };
  for (const Case& c : cases) {
    RValue x = c.x ? Str(c.x) : Num(c.nx);
    RValue y = c.y ? Str(c.y) : Num(c.ny);
    int less = 99;
    EXPECT_EQ(JS_LessThan(&less, &x, &y, true), JS_OK);
    EXPECT_EQ(less, c.expected) << &c - cases;
    RValueDestroy(&x);
    RValueDestroy(&y);
  }
  RValue ten = Str("10");
  RValue nine = Num(9);
  int less = 99;
  JS_LessThan(&less, &nine, &ten, false);
  EXPECT_EQ(less, 1);
  RValueDestroy(&ten);
}

}  // namespace
