// Maths built-ins: rounding and signs, the reported misuses, statistics, single-precision
// geometry, the epsilon and character codes.
#include "engine/lib/math_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/compare.h"
#include "engine/core/current_builtin.h"
#include "engine/core/ref_string.h"
#include "engine/core/scratch.h"
#include "engine/lib/maths.h"
#include "tests/core/test_values.h"

namespace {

using namespace testvalues;

using BuiltinFn = void (*)(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwo63 = 9223372036854775808.0;

// A built-in record as the table lays it out: the name first.
struct FakeBuiltin {
  char name[64];
};

bool SignBit(double d) { return std::signbit(d); }
// True when the double is a widened float: the result was computed in single precision.
bool IsSingle(double d) { return std::isnan(d) || static_cast<double>(static_cast<float>(d)) == d; }

class MathBuiltins : public ::testing::Test {
 protected:
  void SetUp() override { g_CompareEpsilon = COMPARE_EPSILON_DEFAULT; }
  void TearDown() override {
    g_CurrentBuiltin = nullptr;
    g_CompareEpsilon = COMPARE_EPSILON_DEFAULT;
    RValueDestroy(&result_);
    ScratchArena_Reset();
  }

  // Calls fn as the built-in called name; the result is kept until the next call.
  const RValue& Call(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    std::strncpy(builtin_.name, name, sizeof builtin_.name - 1);
    g_CurrentBuiltin = reinterpret_cast<const BuiltinFunctionEntry*>(&builtin_);
    RValueDestroy(&result_);
    result_ = Make(RVK_UNDEFINED);
    fn(result_, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result_;
  }
  double Real(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    const RValue& r = Call(name, fn, std::move(args));
    EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
    return r.val;
  }
  std::string Text(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    const RValue& r = Call(name, fn, std::move(args));
    EXPECT_EQ(RValueKindOf(&r), RVK_STRING) << name;
    return r.pRefString && r.pRefString->text ? r.pRefString->text : "<none>";
  }

  FakeBuiltin builtin_{};
  RValue result_ = Make(RVK_UNDEFINED);
  Values values_;
};

struct UnaryRow {
  const char* name;
  BuiltinFn fn;
  double x;
  double expected;
  bool negative;  // the sign bit of the result (of NaN too)
};

TEST_F(MathBuiltins, OneArgumentResultsWithTheirSigns) {
  const UnaryRow rows[] = {
      {"abs", F_Abs, -0.0, 0.0, false},
      {"abs", F_Abs, -3.5, 3.5, false},
      {"abs", F_Abs, -kNaN, kNaN, false},
      {"round", F_Round, 0.5, 0.0, false},
      {"round", F_Round, 1.5, 2.0, false},
      {"round", F_Round, 2.5, 2.0, false},
      {"round", F_Round, 3.5, 4.0, false},
      {"round", F_Round, -1.5, -2.0, true},
      {"round", F_Round, -0.5, 0.0, false},  // through an integer: a positive zero
      {"round", F_Round, -0.0, 0.0, false},
      {"round", F_Round, 2.4999999999999996, 2.0, false},
      {"round", F_Round, kNaN, kNaN, false},
      {"round", F_Round, -kNaN, kNaN, true},
      {"round", F_Round, kInf, kInf, false},
      {"round", F_Round, -kInf, -kInf, true},
      {"round", F_Round, 4503599627370497.0, 4503599627370497.0, false},
      {"round", F_Round, kTwo63, kTwo63, false},  // kept, not converted to 0
      {"round", F_Round, -kTwo63, -kTwo63, true},
      {"round", F_Round, 1e300, 1e300, false},
      {"round", F_Round, -1e300, -1e300, true},
      {"floor", F_Floor, -1.5, -2.0, true},
      {"ceil", F_Ceil, -1.5, -1.0, true},
      {"ceil", F_Ceil, -0.5, -0.0, true},
      {"frac", F_Frac, -1.25, -0.25, true},
      {"frac", F_Frac, 3.75, 0.75, false},
      {"sign", F_Sign, -0.0, 0.0, false},
      {"sign", F_Sign, kNaN, -1.0, true},
      {"sign", F_Sign, -kInf, -1.0, true},
      {"sign", F_Sign, 1e-300, 1.0, false},
      {"sqr", F_Sqr, -3.0, 9.0, false},
      {"sqrt", F_Sqrt, -0.0, -0.0, true},
      {"sqrt", F_Sqrt, 16.0, 4.0, false},
      {"exp", F_Exp, 0.0, 1.0, false},
      {"ln", F_Ln, 0.0, -kInf, true},  // domain errors give floating-point results
      {"ln", F_Ln, 1.0, 0.0, false},
      {"log10", F_Log10, 1000.0, 3.0, false},
      {"degtorad", F_DegToRad, 180.0, MATH_PI, false},
      {"radtodeg", F_RadToDeg, MATH_PI, 180.0, false},
      {"arctan", F_ArcTan, 0.0, 0.0, false},
      {"dsin", F_DSin, 0.0, 0.0, false},
  };
  for (const UnaryRow& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "(" + std::to_string(row.x) + ")");
    const double got = Real(row.name, row.fn, {Num(row.x)});
    if (std::isnan(row.expected)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, row.expected);
    }
    EXPECT_EQ(SignBit(got), row.negative);
  }
  EXPECT_TRUE(std::isnan(Real("ln", F_Ln, {Num(-1.0)})));
}

// Degrees go through x * pi / 180 and back through x * 180 / pi; the rest are near the
// textbook values.
TEST_F(MathBuiltins, TrigonometryAndLogarithms) {
  struct Row {
    const char* name;
    BuiltinFn fn;
    std::vector<double> args;
    double expected;
  };
  const Row rows[] = {
      {"sin", F_Sin, {MATH_PI / 2}, 1.0},
      {"cos", F_Cos, {0.0}, 1.0},
      {"tan", F_Tan, {MATH_PI / 4}, 1.0},
      {"arctan2", F_ArcTan2, {1.0, 0.0}, MATH_PI / 2},
      {"dsin", F_DSin, {30.0}, 0.5},
      {"dcos", F_DCos, {60.0}, 0.5},
      {"dtan", F_DTan, {45.0}, 1.0},
      {"darctan", F_DArcTan, {1.0}, 45.0},
      {"darctan2", F_DArcTan2, {-1.0, 0.0}, -90.0},
      {"darcsin", F_DArcSin, {0.5}, 30.0},
      {"darccos", F_DArcCos, {0.5}, 60.0},
      {"log2", F_Log2, {1024.0}, 10.0},
      {"logn", F_Logn, {2.0, 8.0}, 3.0},  // the base comes first
      {"logn", F_Logn, {10.0, 0.001}, -3.0},
      {"power", F_Power, {2.0, 10.0}, 1024.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<RValue> args;
    for (double a : row.args) args.push_back(Num(a));
    EXPECT_NEAR(Real(row.name, row.fn, args), row.expected, 1e-12);
  }
  EXPECT_TRUE(std::isnan(Real("power", F_Power, {Num(-8.0), Num(1.0 / 3.0)})));
}

TEST_F(MathBuiltins, SqrtRefusesNaNAndNegativeNumbers) {
  struct Row {
    double x;
    const char* report;
  };
  const Row rows[] = {
      {kNaN, "Cannot apply sqrt to NaN"},
      {-1.0, "Cannot apply sqrt to negative number."},
      {-kInf, "Cannot apply sqrt to negative number."},
      {-1e-300, "Cannot apply sqrt to negative number."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Raised([&] { Call("sqrt", F_Sqrt, {Num(row.x)}); }), row.report);
    EXPECT_TRUE(ReportedQuietly([&] { Call("sqrt", F_Sqrt, {Num(row.x)}); }));
    EXPECT_EQ(RValueKindOf(&result_), RVK_NUMBER);
    EXPECT_EQ(result_.val, 0.0);
  }
}

// arcsin reads its argument in single precision, darcsin in double; both accept a margin of
// epsilon beyond +-1 and clamp.
TEST_F(MathBuiltins, ArcsineFamilyPrecisionMarginAndReports) {
  const float tenth = 0.1f;
  EXPECT_EQ(Real("arcsin", F_ArcSin, {Num(0.1)}), std::asin(static_cast<double>(tenth)));
  EXPECT_NE(Real("arcsin", F_ArcSin, {Num(0.1)}), std::asin(0.1));
  EXPECT_EQ(Real("darcsin", F_DArcSin, {Num(0.1)}), std::asin(0.1) * 180.0 / MATH_PI);
  EXPECT_EQ(Real("arccos", F_ArcCos, {Num(0.1)}), std::acos(0.1));

  EXPECT_EQ(Real("arccos", F_ArcCos, {Num(1.000001)}), 0.0);  // clamped to 1
  EXPECT_EQ(Real("arccos", F_ArcCos, {Num(-1.000001)}), std::acos(-1.0));
  EXPECT_EQ(Real("darccos", F_DArcCos, {Num(1.000001)}), 0.0);
  EXPECT_EQ(Real("arcsin", F_ArcSin, {Num(1.000001)}), std::asin(1.0));

  struct Row {
    const char* name;
    BuiltinFn fn;
    double x;
    const char* report;
  };
  const Row rows[] = {
      {"arccos", F_ArcCos, 1.1, "Error in function arccos()."},
      {"arccos", F_ArcCos, kNaN, "Error in function arccos()."},
      {"darccos", F_DArcCos, -1.1, "Error in function arccos()."},
      {"arcsin", F_ArcSin, 1.1, "Error in function arcsin()."},
      {"darcsin", F_DArcSin, -1.1, "Error in function arcsin()."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Raised([&] { Call(row.name, row.fn, {Num(row.x)}); }), row.report);
    EXPECT_TRUE(ReportedQuietly([&] { Call(row.name, row.fn, {Num(row.x)}); }));
    EXPECT_EQ(result_.val, 0.0);
  }

  // A wider epsilon widens the margin.
  Call("math_set_epsilon", F_MathSetEpsilon, {Num(0.2)});
  EXPECT_EQ(Real("arccos", F_ArcCos, {Num(1.1)}), 0.0);
}

TEST_F(MathBuiltins, ClampLerpMeanMedian) {
  struct Row {
    const char* name;
    BuiltinFn fn;
    std::vector<double> args;
    double expected;
  };
  const Row rows[] = {
      {"clamp", F_Clamp, {5, 10, 0}, 0.0},  // lo > hi: hi
      {"clamp", F_Clamp, {-1, 0, 10}, 0.0},
      {"clamp", F_Clamp, {11, 0, 10}, 10.0},
      {"clamp", F_Clamp, {5, 0, 10}, 5.0},
      {"lerp", F_Lerp, {2, 4, 0.5}, 3.0},
      {"lerp", F_Lerp, {0, 10, 2}, 20.0},
      {"lerp", F_Lerp, {1e16, 1, 1}, 0.0},  // t * (b - a) + a, not (1 - t) * a + t * b
      {"mean", F_Mean, {}, 0.0},
      {"mean", F_Mean, {1, 2}, 1.5},
      {"median", F_Median, {}, 0.0},
      {"median", F_Median, {5}, 5.0},
      {"median", F_Median, {1, 2, 3, 4}, 3.0},  // the upper middle, not the mean
      {"median", F_Median, {4, 3, 2, 1}, 3.0},
      {"median", F_Median, {3, -7, 2}, 2.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<RValue> args;
    for (double a : row.args) args.push_back(Num(a));
    EXPECT_EQ(Real(row.name, row.fn, args), row.expected);
  }
  EXPECT_TRUE(std::isnan(Real("clamp", F_Clamp, {Num(kNaN), Num(0), Num(1)})));
}

// NaN makes the order inconsistent; the sort must still finish and give one of the values.
TEST_F(MathBuiltins, MedianSortsManyValuesAndSurvivesNaN) {
  std::vector<RValue> args;
  for (int i = 0; i < 1001; ++i) args.push_back(Num((i * 389) % 1001));  // 0..1000 shuffled
  EXPECT_EQ(Real("median", F_Median, args), 500.0);

  std::vector<RValue> mixed;
  for (int i = 0; i < 300; ++i) mixed.push_back(Num(i % 3 == 0 ? kNaN : (i * 7919) % 300));
  const double got = Real("median", F_Median, mixed);
  bool found = std::isnan(got);
  for (const RValue& v : mixed) found = found || v.val == got;
  EXPECT_TRUE(found);
}

TEST_F(MathBuiltins, MinAndMaxReturnACopyOfTheChosenArgument) {
  EXPECT_EQ(Real("max", F_Max, {}), 0.0);
  EXPECT_EQ(Real("min", F_Min, {}), 0.0);
  EXPECT_EQ(Real("min", F_Min, {Num(3), Num(-2), Num(8)}), -2.0);

  // The earliest wins ties: the kinds tell which one was copied.
  const RValue& low = Call("min", F_Min, {Num(3), I32(1), Num(1)});
  EXPECT_EQ(RValueKindOf(&low), RVK_INT32);
  const RValue& high = Call("max", F_Max, {I64(5), Num(5), I32(4)});
  EXPECT_EQ(RValueKindOf(&high), RVK_INT64);

  // max(2, "10") is the string itself, sharing its record.
  RValue ten = values_.Str("10");
  const int32_t before = ten.pRefString->referenceCount;
  const RValue& text = Call("max", F_Max, {Num(2), ten});
  ASSERT_EQ(RValueKindOf(&text), RVK_STRING);
  EXPECT_EQ(text.pRefString, ten.pRefString);
  EXPECT_EQ(ten.pRefString->referenceCount, before + 1);
  EXPECT_EQ(Text("min", F_Min, {ten, Num(11)}), "10");

  // NaN first is never beaten; NaN later never replaces.
  EXPECT_TRUE(std::isnan(Real("min", F_Min, {Num(kNaN), Num(1)})));
  EXPECT_EQ(Real("max", F_Max, {Num(1), Num(kNaN)}), 1.0);

  EXPECT_EQ(Raised([&] { Call("min", F_Min, {Num(1), Make(RVK_UNDEFINED)}); }),
            "min argument 2 incorrect type (undefined) expecting a Number (KXGR)");
}

TEST_F(MathBuiltins, MinAndMaxEntriesForCompiledCode) {
  RValue a = Num(4), b = I32(9), c = Num(9);
  RValue* values[] = {&a, &b, &c};
  RValue out = Make(RVK_UNDEFINED);
  Math_Max(&out, 3, values);
  EXPECT_EQ(RValueKindOf(&out), RVK_INT32);
  EXPECT_EQ(out.v32, 9);
  Math_Min(&out, 3, values);
  EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER);
  EXPECT_EQ(out.val, 4.0);
  Math_Min(&out, 0, values);
  EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER);
  EXPECT_EQ(out.val, 0.0);

  RValue s = values_.Str("x");
  RValue* texts[] = {&s};
  EXPECT_EQ(Raised([&] { Math_Max(&out, 1, texts); }).find("incorrect type (string)") != std::string::npos,
            true);
  RValueDestroy(&out);
}

// Single-precision geometry: arguments are read as floats and results are floats widened.
TEST_F(MathBuiltins, PointDirectionAndDistance) {
  struct Row {
    std::vector<double> args;
    double expected;
  };
  const Row directions[] = {
      {{0, 0, 0, 10}, 270.0},  // y grows downwards
      {{0, 0, 0, -10}, 90.0},
      {{0, 0, -1, 0}, 180.0},
      {{3, 3, 3, 3}, 0.0},
      {{0, 0, 1, -1}, 45.0},
      {{0, 0, 1, 1}, 315.0},
      {{0, 0, 1, 1e-8}, 360.0},  // 360 - r rounds up to 360 in single precision
  };
  for (const Row& row : directions) {
    std::vector<RValue> args;
    for (double a : row.args) args.push_back(Num(a));
    const double got = Real("point_direction", F_PointDirection, args);
    EXPECT_EQ(got, row.expected) << row.args[2] << "," << row.args[3];
    EXPECT_TRUE(IsSingle(got));
  }
  const double d = Real("point_direction", F_PointDirection, {Num(0), Num(0), Num(3), Num(-1)});
  EXPECT_TRUE(IsSingle(d));
  EXPECT_NEAR(d, std::atan2(1.0, 3.0) * 180.0 / MATH_PI, 1e-5);

  // sqrt(2) in single precision, not the double value.
  const double root2 = Real("point_distance", F_PointDistance, {Num(0), Num(0), Num(1), Num(1)});
  EXPECT_EQ(root2, static_cast<double>(std::sqrt(2.0f)));
  EXPECT_NE(root2, std::sqrt(2.0));
  EXPECT_EQ(Real("point_distance", F_PointDistance, {Num(0), Num(0), Num(0.1), Num(0)}),
            static_cast<double>(0.1f));
  EXPECT_EQ(Real("point_distance_3d", F_PointDistance3D,
                 {Num(1), Num(1), Num(1), Num(2), Num(3), Num(3)}),
            3.0);
}

TEST_F(MathBuiltins, LengthdirSnapsJustPastIntegers) {
  struct Row {
    const char* name;
    BuiltinFn fn;
    double len, dir;
    double expected;
    bool negative;
  };
  const Row rows[] = {
      {"lengthdir_x", F_LengthdirX, 10, 90, 0.0, true},  // cos of a hair past pi/2: -0
      {"lengthdir_y", F_LengthdirY, 10, 90, -10.0, true},
      {"lengthdir_x", F_LengthdirX, 10, 0, 10.0, false},
      {"lengthdir_x", F_LengthdirX, 10, 180, -10.0, true},
      {"lengthdir_y", F_LengthdirY, 10, 270, 10.0, false},
      {"lengthdir_x", F_LengthdirX, 2.00003, 0, 2.0, false},
      {"lengthdir_x", F_LengthdirX, -2.00003, 0, -2.0, true},
      {"lengthdir_x", F_LengthdirX, 1.99997, 0, static_cast<double>(1.99997f), false},
      {"lengthdir_x", F_LengthdirX, 0.5, 0, 0.5, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.len) + " " + std::to_string(row.dir));
    const double got = Real(row.name, row.fn, {Num(row.len), Num(row.dir)});
    EXPECT_EQ(got, row.expected);
    EXPECT_EQ(SignBit(got), row.negative);
    EXPECT_TRUE(IsSingle(got));
  }
  EXPECT_EQ(Math_LengthdirX(10.0f, 90.0f), 0.0f);
  EXPECT_TRUE(std::signbit(Math_LengthdirX(10.0f, 90.0f)));
}

TEST_F(MathBuiltins, AngleDifferenceInSinglePrecision) {
  struct Row {
    double a, b, expected;
  };
  const Row rows[] = {
      {10, 350, 20}, {350, 10, -20}, {180, 0, -180}, {0, 180, -180},
      {720, 0, 0},   {-190, 0, 170}, {45, 45, 0},    {1000, -1000, -160},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Real("angle_difference", F_AngleDifference, {Num(row.a), Num(row.b)}), row.expected)
        << row.a << " " << row.b;
  // 0.1 + 540 loses bits in single precision: the result is a float, not the double 0.1.
  const double tenth = Real("angle_difference", F_AngleDifference, {Num(0.1), Num(0)});
  EXPECT_TRUE(IsSingle(tenth));
  EXPECT_NE(tenth, static_cast<double>(0.1f));
  EXPECT_NEAR(tenth, 0.1, 1e-4);
}

TEST_F(MathBuiltins, DotProducts) {
  EXPECT_EQ(Real("dot_product", F_DotProduct, {Num(1), Num(2), Num(3), Num(4)}), 11.0);
  EXPECT_EQ(Real("dot_product", F_DotProduct, {Num(0.1), Num(0), Num(0.1), Num(0)}), 0.1 * 0.1);
  EXPECT_EQ(Real("dot_product_3d", F_DotProduct3D, {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)}),
            32.0);
  EXPECT_EQ(Real("dot_product_normalised", F_DotProductNormalised, {Num(3), Num(4), Num(3), Num(4)}),
            1.0);
  EXPECT_EQ(Real("dot_product_normalised", F_DotProductNormalised, {Num(1), Num(0), Num(0), Num(5)}),
            0.0);
  const double diagonal =
      Real("dot_product_normalised", F_DotProductNormalised, {Num(1), Num(1), Num(1), Num(0)});
  EXPECT_TRUE(IsSingle(diagonal));
  EXPECT_NEAR(diagonal, std::sqrt(0.5), 1e-7);
  EXPECT_EQ(Real("dot_product_3d_normalised", F_DotProduct3DNormalised,
                 {Num(0), Num(0), Num(2), Num(0), Num(0), Num(-7)}),
            -1.0);
  // A zero vector divides zero by zero, without a report.
  EXPECT_EQ(Raised([&] {
              EXPECT_TRUE(std::isnan(Real("dot_product_normalised", F_DotProductNormalised,
                                          {Num(0), Num(0), Num(1), Num(1)})));
              EXPECT_TRUE(std::isnan(Real("dot_product_3d_normalised", F_DotProduct3DNormalised,
                                          {Num(1), Num(1), Num(1), Num(0), Num(0), Num(0)})));
            }),
            "");
}

TEST_F(MathBuiltins, EpsilonSetterTakesOnlyZeroToOne) {
  struct Row {
    double e;
    double expected;
  };
  const Row rows[] = {
      {0.5, 0.5}, {0.0, 1e-11}, {-0.0, 1e-11}, {1.0, COMPARE_EPSILON_DEFAULT},
      {-0.5, COMPARE_EPSILON_DEFAULT}, {kNaN, COMPARE_EPSILON_DEFAULT}, {0.999, 0.999},
  };
  for (const Row& row : rows) {
    g_CompareEpsilon = COMPARE_EPSILON_DEFAULT;
    const RValue& r = Call("math_set_epsilon", F_MathSetEpsilon, {Num(row.e)});
    EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);
    EXPECT_EQ(Real("math_get_epsilon", F_MathGetEpsilon, {}), row.expected) << row.e;
  }
  // It is the tolerance of value comparisons.
  Call("math_set_epsilon", F_MathSetEpsilon, {Num(0.25)});
  RValue a = Num(1.0), b = Num(1.2);
  EXPECT_EQ(RValueCompare(&a, &b, g_CompareEpsilon, false), 0);
}

TEST_F(MathBuiltins, CharacterCodes) {
  struct Row {
    const char* name;
    BuiltinFn fn;
    RValue code;
    const char* text;
  };
  const Row rows[] = {
      {"chr", F_Chr, Num(65), "A"},
      {"chr", F_Chr, Num(0), ""},
      {"chr", F_Chr, Num(233), "\xC3\xA9"},
      {"chr", F_Chr, Num(0x7FF), "\xDF\xBF"},
      {"chr", F_Chr, Num(0x800), "\xE0\xA0\x80"},
      {"chr", F_Chr, Num(0x20AC), "\xE2\x82\xAC"},
      {"chr", F_Chr, Num(0xFFFF), "\xEF\xBF\xBF"},
      {"chr", F_Chr, Num(128512), "\xF0\x9F\x98\x80"},
      {"chr", F_Chr, Num(0x3FFFFF), "\xF7\xBF\xBF\xBF"},  // only the low 21 bits
      {"chr", F_Chr, Num(4294967361.0), "A"},            // read as an int32: low 32 bits
      {"chr", F_Chr, Num(65.9), "A"},
      {"ansi_char", F_AnsiChar, Num(321), "A"},
      {"ansi_char", F_AnsiChar, Num(0), ""},
      {"ansi_char", F_AnsiChar, Num(256), ""},
      {"ansi_char", F_AnsiChar, Num(233), "\xE9"},  // one byte, not UTF-8
  };
  for (const Row& row : rows) EXPECT_EQ(Text(row.name, row.fn, {row.code}), row.text) << row.name;

  struct OrdRow {
    RValue text;
    double code;
  };
  const OrdRow ords[] = {
      {values_.Str(""), 0},         {values_.Str("A"), 65},
      {values_.Str("\xC3\xA9t\xC3\xA9"), 233}, {values_.Str("\xE2\x82\xACuro"), 0x20AC},
      {values_.Str("\xF0\x9F\x98\x80"), 128512}, {Num(65), 54},  // ord(65) reads the text "65"
      {values_.Str(nullptr), 0},
  };
  for (const OrdRow& row : ords) EXPECT_EQ(Real("ord", F_Ord, {row.text}), row.code);
}

// Argument kinds the getters refuse are reported in the built-in's name; a call with fewer
// arguments than the built-in reads is refused before anything is read.
TEST_F(MathBuiltins, MisusesAreReportedWithTheBuiltinsName) {
  struct Row {
    const char* name;
    BuiltinFn fn;
    std::vector<RValue> args;
    const char* report;
  };
  const std::vector<Row> rows = {
      {"sqrt", F_Sqrt, {values_.Str("abc")}, "sqrt argument 1 incorrect type (string) expecting a Number (KXGR)"},
      {"point_distance", F_PointDistance, {Num(0), Num(0), Make(RVK_UNDEFINED), Num(0)},
       "point_distance argument 3 incorrect type (undefined) expecting a Number (KXGF)"},
      {"chr", F_Chr, {values_.Array({})}, "chr argument 1 incorrect type (array) expecting a Number (KXGI32)"},
      {"clamp", F_Clamp, {Num(1), Num(2)}, "clamp() - wrong number of arguments"},
      {"angle_difference", F_AngleDifference, {Num(1)}, "angle_difference() - wrong number of arguments"},
      {"abs", F_Abs, {}, "abs() - wrong number of arguments"},
      {"math_set_epsilon", F_MathSetEpsilon, {}, "math_set_epsilon() - wrong number of arguments"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Raised([&] { Call(row.name, row.fn, row.args); }), row.report);
    EXPECT_TRUE(ReportedQuietly([&] { Call(row.name, row.fn, row.args); }));
  }
  // With reports suppressed the refused argument reads as 0.
  EXPECT_TRUE(ReportedQuietly([&] { Call("abs", F_Abs, {Make(RVK_UNDEFINED)}); }));
  EXPECT_EQ(result_.val, 0.0);
  // Texts that begin with a digit are numbers to the getters; a leading minus is not a digit.
  EXPECT_EQ(Real("abs", F_Abs, {values_.Str("12.5")}), 12.5);
  EXPECT_EQ(Raised([&] { Call("abs", F_Abs, {values_.Str("-5")}); }),
            "abs argument 1 incorrect type (string) expecting a Number (KXGR)");
  EXPECT_EQ(Real("lengthdir_y", F_LengthdirY, {values_.Str("-5"), Num(90)}), 5.0);  // floats take it
}

TEST_F(MathBuiltins, PlainEntries) {
  EXPECT_EQ(Math_Abs(-2.5), 2.5);
  EXPECT_EQ(Math_Cos(0.0), 1.0);
  EXPECT_EQ(Math_DegToRad(90.0), 90.0 * MATH_PI / 180.0);
  EXPECT_EQ(Math_Sign(kNaN), -1.0);
  EXPECT_EQ(Math_PointDirection(0, 0, 0, 10), 270.0f);
  EXPECT_EQ(Math_LengthdirY(10.0f, 90.0f), -10.0f);
}

}  // namespace
