// Typed argument getters: accepted kinds, digit texts and structs, and the reports that name
// the built-in, the argument and the kind found.
#include "engine/core/args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/convert.h"
#include "engine/core/current_builtin.h"
#include "engine/core/js_number.h"
#include "engine/core/scratch.h"
#include "tests/core/test_values.h"

namespace {

using namespace testvalues;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double s_StructNumber;
int StructNumber(RValue* out, KXObjectBase*, bool) {
  out->val = s_StructNumber;
  out->kind = RVK_NUMBER;
  return 0;
}

// A built-in record as the table lays it out: the name comes first.
struct FakeBuiltin {
  char name[64];
};

class ArgGetters : public ::testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(builtin_.name, "string_repeat");
    g_CurrentBuiltin = reinterpret_cast<const BuiltinFunctionEntry*>(&builtin_);
    g_JSStructToNumber = StructNumber;
    s_StructNumber = 6.5;
    ScratchArena_Reset();
  }
  void TearDown() override {
    g_CurrentBuiltin = nullptr;
    g_JSStructToNumber = nullptr;
    g_ArgIsFunctionIndex = nullptr;
    g_ArgMethodBuiltin = nullptr;
    ScratchArena_Reset();
  }

  // A value placed as argument n of a three-argument call.
  template <typename F>
  auto At(int n, const RValue& v, F getter) {
    RValue args[3] = {Make(RVK_UNDEFINED), Make(RVK_UNDEFINED), Make(RVK_UNDEFINED)};
    args[n] = v;
    return getter(args, n);
  }

  // Rows of one getter: the value, the result, and the report ("" for none). A reported row
  // gives its stated result with errors suppressed.
  template <typename T>
  struct Row {
    const char* what;
    RValue value;
    T expected;
    std::string report;
  };

  template <typename T, typename F>
  void Check(const std::vector<Row<T>>& rows, F getter) {
    for (const Row<T>& row : rows) {
      SCOPED_TRACE(row.what);
      T got{};
      EXPECT_EQ(Raised([&] { got = At(1, row.value, getter); }), row.report);
      if (!row.report.empty()) {
        EXPECT_TRUE(ReportedQuietly([&] { got = At(1, row.value, getter); }));
      } else {
        EXPECT_FALSE(ReportedQuietly([&] { got = At(1, row.value, getter); }));
      }
      if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(row.expected)) {
          EXPECT_TRUE(std::isnan(got));
          continue;
        }
      }
      EXPECT_EQ(got, row.expected);
    }
  }

  static std::string Report(const char* kind, const char* expecting) {
    return std::string("string_repeat argument 2 incorrect type (") + kind + ") " + expecting;
  }

  FakeBuiltin builtin_;
  Values values_;
};

TEST_F(ArgGetters, Real) {
  const char* kx = "expecting a Number (KXGR)";
  Check<double>(
      {
          {"number", Num(2.5), 2.5, ""},
          {"bool", Bool(1.0), 1.0, ""},
          {"int32", I32(-4), -4.0, ""},
          {"ref", Ref(9), 9.0, ""},
          {"int64", I64(int64_t{1} << 40), 1099511627776.0, ""},
          {"digit text", values_.Str("12"), 12.0, ""},
          {"digit text with a tail is NaN", values_.Str("12abc"), kNaN, ""},
          {"hexadecimal text", values_.Str("0x1F"), 31.0, ""},
          {"digit text with trailing space", values_.Str("5 "), 5.0, ""},
          {"minus is not a digit", values_.Str("-5"), 0.0, Report("string", kx)},
          {"leading space is not a digit", values_.Str(" 5"), 0.0, Report("string", kx)},
          {"word", values_.Str("abc"), 0.0, Report("string", kx)},
          {"record without text", values_.Str(nullptr), 0.0, Report("string", kx)},
          {"struct", Obj(values_.Object()), 6.5, ""},
          {"array", values_.Array({}), 0.0, Report("array", kx)},
          {"undefined", Make(RVK_UNDEFINED), 0.0, Report("undefined", kx)},
          {"ptr", Ptr(nullptr), 0.0, Report("ptr", kx)},
          {"unset", Make(RVK_UNSET), 0.0, Report("unknown", kx)},
      },
      Arg_GetReal);
}

TEST_F(ArgGetters, Float) {
  Check<float>(
      {
          {"number rounds to float", Num(0.1), 0.1f, ""},
          {"minus and a digit", values_.Str("-5"), -5.0f, ""},
          {"minus alone", values_.Str("-x"), 0.0f, Report("string", "expecting a Number (KXGF)")},
          {"huge", Num(1e300), std::numeric_limits<float>::infinity(), ""},
          {"null", Make(RVK_NULL), 0.0f, Report("null", "expecting a Number (KXGF)")},
      },
      Arg_GetFloat);
}

TEST_F(ArgGetters, Int32) {
  const char* kx = "expecting a Number (KXGI32)";
  Check<int32_t>(
      {
          {"2^32 keeps its low bits", Num(4294967296.0), 0, ""},
          {"2^32 - 1", Num(4294967295.0), -1, ""},
          {"-1.5", Num(-1.5), -1, ""},
          {"NaN", Num(kNaN), 0, ""},
          {"1e30", Num(1e30), 0, ""},
          {"int64 low bits", I64(0x100000003), 3, ""},
          {"hexadecimal text past int32", values_.Str("0xFFFFFFFF"), -1, ""},
          {"digit text", values_.Str("12"), 12, ""},
          {"struct", Obj(values_.Object()), 6, ""},
          {"ptr", Ptr(nullptr), 0, Report("ptr", kx)},
      },
      Arg_GetInt32);
}

TEST_F(ArgGetters, UInt32) {
  Check<uint32_t>(
      {
          {"-1", Num(-1.0), 0xFFFFFFFFu, ""},
          {"-0.5", Num(-0.5), 0u, ""},
          {"-3e9 below int32", Num(-3e9), 0x80000000u, ""},
          {"2^32 - 1", Num(4294967295.0), 0xFFFFFFFFu, ""},
          {"2^32", Num(4294967296.0), 0u, ""},
          {"NaN", Num(kNaN), 0u, ""},
          {"int32", I32(-2), 0xFFFFFFFEu, ""},
          {"undefined", Make(RVK_UNDEFINED), 0u, Report("undefined", "expecting a Number (KXGU32)")},
      },
      Arg_GetUInt32);
}

TEST_F(ArgGetters, Int64) {
  Check<int64_t>(
      {
          {"1e30", Num(1e30), INT64_MIN, ""},
          {"-2.9", Num(-2.9), -2, ""},
          {"int32", I32(-8), -8, ""},
          {"int64", I64(INT64_MAX), INT64_MAX, ""},
          {"hexadecimal text keeps 64 bits", values_.Str("0xFFFFFFFFFFFFFFFF"), -1, ""},
          {"small hexadecimal text", values_.Str("0x10"), 16, ""},
          {"decimal text goes through a double", values_.Str("9007199254740993"), 9007199254740992, ""},
          {"string", values_.Str("x1"), 0, Report("string", "expecting a Number")},
      },
      Arg_GetInt64);
}

TEST_F(ArgGetters, Bool) {
  const char* kx = "expecting a Boolean (KXGB)";
  int pointee = 0;
  Check<bool>(
      {
          {"0.6", Num(0.6), true, ""},
          {"0.5", Num(0.5), false, ""},
          {"bool NaN counts as true", Bool(kNaN), true, ""},
          {"bool 0", Bool(0.0), false, ""},
          {"int32", I32(1), true, ""},
          {"int64 negative", I64(-1), false, ""},
          {"ptr", Ptr(&pointee), true, ""},
          {"null struct", Obj(nullptr), false, ""},
          {"undefined", Make(RVK_UNDEFINED), false, ""},
          {"text true", values_.Str("true"), false, Report("string", kx)},
          {"digit text", values_.Str("1"), false, Report("string", kx)},
          {"null", Make(RVK_NULL), false, Report("null", kx)},
      },
      Arg_GetBool);
}

TEST_F(ArgGetters, PointersAndPointerOrNumber) {
  int pointee = 0;
  RValue p = Ptr(&pointee);
  EXPECT_EQ(At(0, p, Arg_GetPtr), &pointee);
  Check<void*>({{"number", Num(1), nullptr, Report("number", "expecting a Pointer")}}, Arg_GetPtr);
  const char* kx = "expecting a Number or Pointer";
  Check<int64_t>(
      {
          {"number", Num(12.9), 12, ""},
          {"ptr", p, static_cast<int64_t>(reinterpret_cast<intptr_t>(&pointee)), ""},
          {"int32", I32(-3), -3, ""},
          {"bool", Bool(1.0), -1, Report("bool", kx)},
          {"digit text", values_.Str("5"), -1, Report("string", kx)},
      },
      Arg_GetPtrOrNumber);
}

TEST_F(ArgGetters, String) {
  RValue s = values_.Str("text");
  EXPECT_EQ(At(0, s, Arg_GetString), s.pRefString->text);  // a string's own text, not a copy
  RValue array = values_.Array({Num(1), values_.Str("a")});
  struct Case {
    const char* what;
    RValue value;
    const char* text;
  };
  const Case cases[] = {
      {"record without text", values_.Str(nullptr), ""},
      {"no record", Make(RVK_STRING), ""},
      {"3", Num(3), "3"},
      {"2.5", Num(2.5), "2.50"},
      {"array", array, "[ 1,\"a\" ]"},
      {"undefined", Make(RVK_UNDEFINED), "undefined"},
      {"struct without toString", Obj(values_.Object()), ""},
      {"int32", I32(-7), "-7"},
      {"int64", I64(INT64_MIN), "-9223372036854775808"},
      {"bool", Bool(1.0), "1"},
      {"ref", Ref(4), "ref 4"},
  };
  for (const Case& c : cases) EXPECT_STREQ(At(2, c.value, Arg_GetString), c.text) << c.what;

  const char* kx = "expecting a String (KXGS)";
  int pointee = 0;
  for (RValue bad : {Ptr(&pointee), Make(RVK_NULL), Make(RVK_UNSET), Make(RVK_VEC4)}) {
    EXPECT_EQ(Raised([&] { At(1, bad, Arg_GetString); }), Report(RValueKindName(&bad), kx));
    const char* quiet = nullptr;
    EXPECT_TRUE(ReportedQuietly([&] { quiet = At(1, bad, Arg_GetString); }));
    EXPECT_STREQ(quiet, "");
  }
}

TEST_F(ArgGetters, PrintedStringsLastUntilTheFrameEnds) {
  const char* a = At(0, Num(2.5), Arg_GetString);
  const char* b = At(0, Num(-1.25), Arg_GetString);
  for (int i = 0; i < 100; ++i) ScratchArena_Alloc(1000);  // the arena grows in between
  EXPECT_STREQ(a, "2.50");
  EXPECT_STREQ(b, "-1.25");
  EXPECT_NE(a, b);
}

TEST_F(ArgGetters, Struct) {
  KXObjectBase* plain = values_.Object();
  EXPECT_EQ(At(0, Obj(plain), Arg_GetStruct), plain);
  KXObjectBase* method = values_.Object(OBJECT_KIND_METHOD);
  EXPECT_EQ(At(0, Obj(method), Arg_GetStruct), method);
  RValue marked = Obj(plain);
  marked.kind |= 0x01000000u;
  std::string kx = "needs to be a struct";
  Check<KXObjectBase*>(
      {
          {"instance", Obj(values_.Object(OBJECT_KIND_INSTANCE)), nullptr, Report("struct", kx.c_str())},
          {"null object", Obj(nullptr), nullptr, Report("struct", kx.c_str())},
          {"kind word with marks", marked, nullptr, Report("struct", kx.c_str())},
          {"number", Num(1), nullptr, Report("number", kx.c_str())},
      },
      Arg_GetStruct);
}

TEST_F(ArgGetters, ArraysCountArgumentsFromZero) {
  RValue array = values_.Array({Num(1)});
  auto get = [](bool refuse) {
    return [refuse](const RValue* args, int n) { return Arg_GetArray(args, n, refuse); };
  };
  EXPECT_EQ(At(2, array, get(true)), array.pArray);
  array.pArray->flags |= ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(At(2, array, get(false)), array.pArray);
  EXPECT_EQ(Raised([&] { At(2, array, get(true)); }), "string_repeat :: argument 2 cannot be an immutable array");
  EXPECT_EQ(Raised([&] { At(2, Num(1), get(false)); }), "string_repeat :: argument 2 is not an array");
  RefDynamicArrayOfRValue* quiet = array.pArray;
  EXPECT_TRUE(ReportedQuietly([&] { quiet = At(2, array, get(true)); }));
  EXPECT_EQ(quiet, nullptr);
}

// The `method` built-in and the function table, standing in until they exist.
KXObjectBase* s_MadeMethod;
RValue s_MethodArgs[2];
int s_MethodCalls;
bool FunctionIndexExists(int64_t index) { return index == 5 || index == 100002; }
void MethodBuiltin(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  ++s_MethodCalls;
  EXPECT_EQ(argc, 2);
  s_MethodArgs[0] = args[0];
  s_MethodArgs[1] = args[1];
  result = Obj(s_MadeMethod);
}

TEST_F(ArgGetters, Method) {
  KXObjectBase* method = values_.Object(OBJECT_KIND_METHOD);
  RValue args[2] = {Obj(method), Num(5)};
  EXPECT_EQ(Arg_GetMethod(args, 0, nullptr, nullptr), &args[0]);  // a method value as it is
  const char* none = "string_repeat :: argument 1 is neither a method or a function";
  // Without a function table no number names a function.
  EXPECT_EQ(Raised([&] { Arg_GetMethod(args, 1, nullptr, nullptr); }), none);

  g_ArgIsFunctionIndex = FunctionIndexExists;
  g_ArgMethodBuiltin = MethodBuiltin;
  s_MadeMethod = values_.Object(OBJECT_KIND_METHOD);
  s_MethodCalls = 0;
  for (RValue index : {Num(5.7), I32(5), I64(100002), Bool(5.0)}) {
    args[1] = index;
    const RValue* made = Arg_GetMethod(args, 1, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, &args[1]);
    EXPECT_EQ(RValueKindOf(made), RVK_STRUCT);
    EXPECT_EQ(made->pObj, s_MadeMethod);
    EXPECT_EQ(RValueKindOf(&s_MethodArgs[0]), RVK_UNDEFINED);
    EXPECT_EQ(RValueKindOf(&s_MethodArgs[1]), RVK_NUMBER);
    EXPECT_EQ(s_MethodArgs[1].val, index.kind == RVK_INT64 ? 100002.0 : 5.0);
  }
  EXPECT_EQ(s_MethodCalls, 4);

  for (RValue bad : {Num(6), values_.Str("5"), Obj(values_.Object()), Make(RVK_UNDEFINED)}) {
    args[1] = bad;
    EXPECT_EQ(Raised([&] { Arg_GetMethod(args, 1, nullptr, nullptr); }), none);
    const RValue* quiet = &args[0];
    EXPECT_TRUE(ReportedQuietly([&] { quiet = Arg_GetMethod(args, 1, nullptr, nullptr); }));
    EXPECT_EQ(quiet, nullptr);
  }
  EXPECT_EQ(s_MethodCalls, 4);
}

TEST_F(ArgGetters, OutsideABuiltinCall) {
  g_CurrentBuiltin = nullptr;
  EXPECT_EQ(Raised([&] { At(0, Make(RVK_NULL), Arg_GetReal); }),
            "<unknown> argument 1 incorrect type (null) expecting a Number (KXGR)");
}

}  // namespace
