// String built-ins: argument reading and results through the bindings, UTF-8 positions,
// printed values, arrays made by splitting, joins over ranges, per-character calls, and every
// reported misuse with what the result holds when the report returns.
#include "engine/lib/string_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/current_builtin.h"
#include "engine/core/memory_manager.h"
#include "engine/core/operators.h"
#include "engine/core/ref_string.h"
#include "engine/core/scratch.h"
#include "engine/core/script_ref.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using BuiltinFn = void (*)(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*);

// A built-in record as the table lays it out: the name first.
struct FakeBuiltin {
  char name[64];
};

const std::string kE = "\xC3\xA9";  // U+00E9

// Arrays, methods and strings made here are freed at each test's end as the collector would.
class StringBuiltins : public objtest::ObjectsTest {
 protected:
  void TearDown() override {
    g_CurrentBuiltin = nullptr;
    RValueDestroy(&result_);
    for (RValue& v : held_) RValueDestroy(&v);
    ScratchArena_Reset();
    ObjectsTest::TearDown();
  }

  // Values that live until the test ends.
  RValue S(const std::string& text) {
    RValue v = Blank();
    String_SetBytes(&v, text);
    held_.push_back(v);
    return v;
  }
  static void String_SetBytes(RValue* v, const std::string& text) {
    v->pRefString = RefString_CreateBytes(text.data(), static_cast<int32_t>(text.size()));
    v->kind = RVK_STRING;
  }
  RValue List(std::vector<RValue> items) {
    RefDynamicArrayOfRValue* a = Array_CreateEmpty();
    Array_SetLength(a, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValueCopyConstruct(&a->items[i], &items[i]);
    RValue v = Blank(RVK_ARRAY);
    v.pArray = a;
    return v;
  }
  static RValue Method(TSLBuiltinFn fn) { return objtest::StructOf(NewMethod(fn)); }
  static CScriptRef* NewMethod(TSLBuiltinFn fn) {
    auto* m = new CScriptRef();
    m->builtin = fn;
    return m;
  }

  // Calls fn as the built-in called name; the result is kept until the next call.
  const RValue& Call(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    std::strncpy(builtin_.name, name, sizeof builtin_.name - 1);
    g_CurrentBuiltin = reinterpret_cast<const BuiltinFunctionEntry*>(&builtin_);
    RValueDestroy(&result_);
    result_ = Blank();
    fn(result_, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result_;
  }
  std::string Text(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    const RValue& r = Call(name, fn, std::move(args));
    EXPECT_EQ(RValueKindOf(&r), RVK_STRING) << name;
    if (RValueKindOf(&r) != RVK_STRING || !r.pRefString || !r.pRefString->text) return "<none>";
    EXPECT_EQ(RefString_Length(r.pRefString), static_cast<int32_t>(std::strlen(r.pRefString->text))) << name;
    return r.pRefString->text;
  }
  double Real(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    const RValue& r = Call(name, fn, std::move(args));
    EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
    return r.val;
  }
  // The result as the texts of its elements; a non-string element shows as "#kind".
  std::vector<std::string> Texts(const RValue& r) {
    std::vector<std::string> out;
    EXPECT_EQ(RValueKindOf(&r), RVK_ARRAY);
    if (RValueKindOf(&r) != RVK_ARRAY) return out;
    for (int32_t i = 0; i < r.pArray->length; ++i) {
      const RValue& e = r.pArray->items[i];
      out.push_back(RValueKindOf(&e) == RVK_STRING ? objtest::Text(e) : "#" + std::to_string(RValueKindOf(&e)));
    }
    return out;
  }

  FakeBuiltin builtin_{};
  RValue result_ = Blank();
  std::vector<RValue> held_;
};

// The message Error_Raise threw, or "".
std::string Raised(const std::function<void()>& f) { return objtest::RaisedBy(f); }

bool ReportedQuietly(const std::function<void()>& f) {
  g_ErrorsSuppressed = true;
  g_ErrorOccurred = false;
  f();
  const bool reported = g_ErrorOccurred;
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
  return reported;
}

// Five characters, the second U+00E9: six bytes.
TEST_F(StringBuiltins, Utf8PositionsThroughTheBindings) {
  const RValue text = S("a" + kE + "bcd");
  EXPECT_EQ(Real("string_length", F_StringLength, {text}), 5);
  EXPECT_EQ(Real("string_byte_length", F_StringByteLength, {text}), 6);
  struct Row {
    double position;
    std::string character;
    double ord;
  };
  const Row rows[] = {
      {-1, "a", 'a'}, {0, "a", 'a'}, {1, "a", 'a'}, {2, kE, 233}, {2.9, kE, 233},  // truncated
      {5, "d", 'd'},  {6, "", 0},    {7, "", -1},   {4294967298.0, kE, 233},  // the low 32 bits: 2
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.position);
    EXPECT_EQ(Text("string_char_at", F_StringCharAt, {text, Num(row.position)}), row.character);
    EXPECT_EQ(Real("string_ord_at", F_StringOrdAt, {text, Num(row.position)}), row.ord);
  }
  EXPECT_EQ(Text("string_copy", F_StringCopy, {text, Num(2), Num(2)}), kE + "b");
  EXPECT_EQ(Text("string_copy", F_StringCopy, {text, Num(0), Num(2)}), "a" + kE);
  EXPECT_EQ(Text("string_delete", F_StringDelete, {text, Num(0), Num(2)}), "a" + kE + "bcd");
  EXPECT_EQ(Text("string_delete", F_StringDelete, {text, Num(2), Num(1)}), "abcd");
  EXPECT_EQ(Text("string_insert", F_StringInsert, {S("XY"), text, Num(3)}), "a" + kE + "XYbcd");
  EXPECT_EQ(Real("string_byte_at", F_StringByteAt, {text, Num(2)}), 0xC3);
  EXPECT_EQ(Real("string_byte_at", F_StringByteAt, {text, Num(99)}), 'd');
  EXPECT_EQ(Real("string_byte_at", F_StringByteAt, {S(""), Num(1)}), 0);
  EXPECT_EQ(Real("string_length", F_StringLength, {Num(12345)}), 5);  // other kinds as printed
  EXPECT_EQ(Real("string_length", F_StringLength, {S("")}), 0);
}

// A real prints without decimals when it equals its 64-bit truncation, else with two.
TEST_F(StringBuiltins, StringOfValues) {
  const double two63 = 9223372036854775808.0;
  struct Row {
    double value;
    const char* text;
  };
  const Row rows[] = {
      {5, "5"},
      {2.5, "2.50"},
      {-0.333, "-0.33"},
      {-0.0, "0"},
      {1e18, "1000000000000000000"},
      {1e20, "100000000000000000000.00"},
      {two63, "9223372036854775808.00"},
      {-two63, "-9223372036854775808"},  // still inside the int64 range
      {std::nan(""), "NaN"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const Row& row : rows) EXPECT_EQ(Text("string", F_String, {Num(row.value)}), row.text) << row.value;

  EXPECT_EQ(Text("string", F_String, {S("{0} and {1}"), Num(1), S("x")}), "1 and x");
  EXPECT_EQ(Text("string", F_String, {S("{0}")}), "{0}");  // one argument is printed, not substituted
  EXPECT_EQ(Text("string", F_String, {S("{1}{0}"), S("a"), S("b")}), "ba");
  EXPECT_EQ(Text("string", F_String, {Num(7), S("ignored")}), "7");
  EXPECT_EQ(Text("string", F_String, {}), "");
  EXPECT_EQ(Text("string", F_String, {S(kE)}), kE);
  EXPECT_EQ(Raised([&] { Call("string", F_String, {Blank(RVK_UNSET)}); }), "STRING argument is unset");

  EXPECT_EQ(Text("string_ext", F_StringExt, {S("{0}-{1}-{2}"), List({Num(1), S("b")})}), "1-b-{2}");
  EXPECT_EQ(Text("string_format", F_StringFormat, {Num(3.14159), Num(5), Num(2)}), "    3.14");
  EXPECT_EQ(Text("string_format", F_StringFormat, {Num(42), Num(0), Num(0)}), "42");
  EXPECT_EQ(Text("string_format", F_StringFormat, {S("as is"), Num(10), Num(3)}), "as is");
  EXPECT_EQ(Text("string_format", F_StringFormat, {Num(1e300), Num(2147483647), Num(2147483647)}).size(), 255u);
}

TEST_F(StringBuiltins, SearchesEditsAndFilters) {
  EXPECT_EQ(Real("string_pos", F_StringPos, {S(""), S("abc")}), 1);
  EXPECT_EQ(Real("string_last_pos", F_StringLastPos, {S("b"), S("abcb")}), 4);
  EXPECT_EQ(Real("string_last_pos_ext", F_StringLastPosExt, {S("b"), S("abcb"), Num(3)}), 2);
  EXPECT_EQ(Real("string_last_pos_ext", F_StringLastPosExt, {S("c"), S("abc"), Num(10)}), 3);
  EXPECT_EQ(Real("string_pos_ext", F_StringPosExt, {S("b"), S("abcb"), Num(3)}), 4);
  EXPECT_EQ(Real("string_count", F_StringCount, {S("aa"), S("aaaa")}), 3);
  EXPECT_EQ(Real("string_pos", F_StringPos, {Num(3), Num(1234)}), 3);  // numbers as printed
  EXPECT_EQ(Text("string_replace_all", F_StringReplaceAll, {S("aaaa"), S("aa"), S("b")}), "bb");
  EXPECT_EQ(Text("string_replace", F_StringReplace, {S("aaaa"), S("aa"), S("b")}), "baa");
  EXPECT_EQ(Text("string_repeat", F_StringRepeat, {S(kE), Num(3)}), kE + kE + kE);
  EXPECT_EQ(Text("string_repeat", F_StringRepeat, {S("ab"), Num(-1)}), "");
  EXPECT_EQ(Text("string_digits", F_StringDigits, {S("a1" + kE + "2")}), "12");
  EXPECT_EQ(Text("string_letters", F_StringLetters, {S("a1" + kE + "Z")}), "aZ");
  EXPECT_EQ(Text("string_lettersdigits", F_StringLettersDigits, {S("a-1_" + kE)}), "a1");
  EXPECT_EQ(Text("string_hash_to_newline", F_StringHashToNewline, {S("a#b\\#c")}), "a\r\nb#c");
  EXPECT_EQ(Text("string_upper", F_StringUpper, {S("abc-1")}), "ABC-1");
  EXPECT_EQ(Text("string_lower", F_StringLower, {S("ABC-1")}), "abc-1");

  struct Bool {
    BuiltinFn fn;
    const char* name;
    std::string text;
    std::string affix;
    bool expected;
  };
  for (const Bool& row : {Bool{F_StringStartsWith, "string_starts_with", "abc", "ab", true},
                          Bool{F_StringStartsWith, "string_starts_with", "abc", "", true},
                          Bool{F_StringStartsWith, "string_starts_with", "ab", "abc", false},
                          Bool{F_StringEndsWith, "string_ends_with", "abc", "bc", true},
                          Bool{F_StringEndsWith, "string_ends_with", "abc", "ab", false}}) {
    const RValue& r = Call(row.name, row.fn, {S(row.text), S(row.affix)});
    EXPECT_EQ(RValueKindOf(&r), RVK_BOOL);
    EXPECT_EQ(r.val, row.expected ? 1.0 : 0.0) << row.text << "/" << row.affix;
  }
}

// A result too long for a string record is refused as the allocator refuses a block: its
// report, and a string without text.
std::string g_OutOfMemory;
void RecordOutOfMemory(const char* message, int) { g_OutOfMemory = message; }

TEST_F(StringBuiltins, RepeatRefusesTooLongAResult) {
  const MemoryOutOfMemoryHandler saved = g_MemoryOutOfMemoryHandler;
  g_MemoryOutOfMemoryHandler = RecordOutOfMemory;
  struct Row {
    double count;
    const char* report;
  };
  const Row rows[] = {
      {1 << 30, "Memory allocation failed: Attempting to allocate 2147483649 bytes\n"},  // 2^31 bytes
      {2147483647, "Memory allocation failed: Attempting to allocate 4294967295 bytes\n"},
  };
  for (const Row& row : rows) {
    g_OutOfMemory.clear();
    const RValue& r = Call("string_repeat", F_StringRepeat, {S("ab"), Num(row.count)});
    EXPECT_EQ(g_OutOfMemory, row.report);
    ASSERT_EQ(RValueKindOf(&r), RVK_STRING);
    EXPECT_EQ(r.pRefString->text, nullptr);
  }
  g_MemoryOutOfMemoryHandler = saved;
}

// A zero byte written into the copy ends its text, and the string's length says so.
TEST_F(StringBuiltins, SetByteAtCopies) {
  const RValue text = S("abc");
  EXPECT_EQ(Text("string_set_byte_at", F_StringSetByteAt, {text, Num(2), Num(0x158)}), "aXc");
  EXPECT_EQ(Text("string_set_byte_at", F_StringSetByteAt, {text, Num(2), Num(0)}), "a");
  EXPECT_EQ(RefString_Length(result_.pRefString), 1);
  EXPECT_EQ(objtest::Text(text), "abc");  // the argument is untouched
}

TEST_F(StringBuiltins, TrimmingWhiteSpaceAndListedStrings) {
  EXPECT_EQ(Text("string_trim", F_StringTrim, {S(" \t\nx y\n ")}), "x y");
  EXPECT_EQ(Text("string_trim_start", F_StringTrimStart, {S("  x ")}), "x ");
  EXPECT_EQ(Text("string_trim_end", F_StringTrimEnd, {S("  x ")}), "  x");
  EXPECT_EQ(Text("string_trim", F_StringTrim, {S("--x--"), List({S("-")})}), "x");
  EXPECT_EQ(Text("string_trim", F_StringTrim, {S("--x--"), List({S(""), S("-")})}), "x");
  EXPECT_EQ(Text("string_trim_start", F_StringTrimStart, {S("--x--"), List({S("-")})}), "x--");
  EXPECT_EQ(Text("string_trim_end", F_StringTrimEnd, {S("--x--"), List({S("-")})}), "--x");
  // The end never reaches back before the new start.
  EXPECT_EQ(Text("string_trim", F_StringTrim, {S("aaa"), List({S("aa")})}), "a");

  // A trimmed string joins with others by the script operator at its own byte length.
  RValue joined = Blank();
  RValueCopyConstruct(&joined, &Call("string_trim", F_StringTrim, {S(" a ")}));
  const RValue b = S("b");
  RValueAddAssign(&joined, &b);
  EXPECT_EQ(objtest::Text(joined), "ab");
  EXPECT_EQ(RefString_Length(joined.pRefString), 2);
  RValueDestroy(&joined);
}

TEST_F(StringBuiltins, SplittingIntoArrays) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(Texts(Call("string_split", F_StringSplit, {S("a,,b"), S(",")})), (Pieces{"a", "", "b"}));
  EXPECT_EQ(Texts(Call("string_split", F_StringSplit, {S("a,,b"), S(","), Num(1)})), (Pieces{"a", "b"}));
  EXPECT_EQ(Texts(Call("string_split", F_StringSplit, {S("a,,b"), S(","), Num(0), Num(1)})),
            (Pieces{"a", ",b"}));
  EXPECT_EQ(Texts(Call("string_split", F_StringSplit, {S("a" + kE + "b"), S(kE)})), (Pieces{"a", "b"}));
  // An empty delimiter or a maximum of 0 gives the first argument itself, not its text.
  EXPECT_EQ(Texts(Call("string_split", F_StringSplit, {Num(12), S("")})), (Pieces{"#0"}));
  EXPECT_EQ(result_.pArray->items[0].val, 12);
  const RValue text = S("a,b");
  EXPECT_EQ(Texts(Call("string_split", F_StringSplit, {text, S(","), Num(0), Num(0)})), (Pieces{"a,b"}));
  EXPECT_EQ(result_.pArray->items[0].pRefString, text.pRefString);
  EXPECT_EQ(result_.pArray->referenceCount, 1);

  EXPECT_EQ(Texts(Call("string_split_ext", F_StringSplitExt, {S("a;b,c"), List({S(","), S(";")})})),
            (Pieces{"a", "b", "c"}));
  EXPECT_EQ(Texts(Call("string_split_ext", F_StringSplitExt, {S("a;;b"), List({S(";")}), Num(1)})),
            (Pieces{"a", "b"}));
  EXPECT_EQ(Texts(Call("string_split_ext", F_StringSplitExt, {S("a;b"), List({})})), (Pieces{"a;b"}));
  EXPECT_EQ(Texts(Call("string_split_ext", F_StringSplitExt, {S("a;b"), List({S(";")}), Num(0), Num(-1)})),
            (Pieces{"a;b"}));
}

TEST_F(StringBuiltins, JoiningArgumentsAndRanges) {
  EXPECT_EQ(Text("string_join", F_StringJoin, {S(", "), Num(1), Num(2), Num(3)}), "1, 2, 3");
  EXPECT_EQ(Text("string_join", F_StringJoin, {S(", ")}), "");
  EXPECT_EQ(Text("string_join", F_StringJoin, {S("-"), S("a")}), "a");
  EXPECT_EQ(Text("string_concat", F_StringConcat, {S("a"), Num(1), S(kE)}), "a1" + kE);

  const RValue abc = List({S("a"), S("b"), S("c")});
  struct Row {
    std::vector<double> range;
    std::string concat;
    std::string join;
  };
  const Row rows[] = {
      {{}, "abc", "a-b-c"},
      {{1}, "bc", "b-c"},
      {{-1, -2}, "cb", "c-b"},
      {{0, 0}, "", ""},
      {{-1}, "c", "c"},
      {{1, 100}, "bc", "b-c"},
      {{2, -100}, "cba", "c-b-a"},
  };
  for (const Row& row : rows) {
    std::vector<RValue> concatArgs = {abc};
    std::vector<RValue> joinArgs = {S("-"), abc};
    for (double d : row.range) {
      concatArgs.push_back(Num(d));
      joinArgs.push_back(Num(d));
    }
    EXPECT_EQ(Text("string_concat_ext", F_StringConcatExt, concatArgs), row.concat);
    EXPECT_EQ(Text("string_join_ext", F_StringJoinExt, joinArgs), row.join);
  }
  EXPECT_EQ(Text("string_concat_ext", F_StringConcatExt, {List({})}), "");
  EXPECT_EQ(Text("string_join_ext", F_StringJoinExt, {S("-")}), "");
  EXPECT_EQ(Text("string_join_ext", F_StringJoinExt, {S("-"), List({Num(1), Num(2.5)})}), "1-2.50");
}

// Calls the foreach callback records: (character, position) pairs.
std::vector<std::pair<std::string, double>> g_Calls;
void RecordCall(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  ASSERT_EQ(argc, 2);
  g_Calls.emplace_back(objtest::Text(args[0]), args[1].val);
  RValueSetString(&result, "dropped");  // the answer is released by the caller
}

TEST_F(StringBuiltins, ForeachCallsPerCharacter) {
  using Calls = std::vector<std::pair<std::string, double>>;
  const RValue text = S("a" + kE + "c");
  const RValue method = Method(RecordCall);
  struct Row {
    std::vector<double> range;
    Calls calls;
  };
  const Row rows[] = {
      {{}, {{"a", 1}, {kE, 2}, {"c", 3}}},
      {{2, 1}, {{kE, 2}}},
      {{0}, {{"a", 1}, {kE, 2}, {"c", 3}}},
      {{-1, -2}, {{"c", 3}, {kE, 2}}},   // backwards from the last character
      {{3, -10}, {{"c", 3}, {kE, 2}, {"a", 1}}},
      {{10}, {{"c", 3}}},
      {{1, 0}, {}},
  };
  for (const Row& row : rows) {
    g_Calls.clear();
    std::vector<RValue> args = {text, method};
    for (double d : row.range) args.push_back(Num(d));
    const RValue& r = Call("string_foreach", F_StringForeach, args);
    EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);
    EXPECT_EQ(g_Calls, row.calls);
  }
  g_Calls.clear();
  Call("string_foreach", F_StringForeach, {S(""), method});
  EXPECT_TRUE(g_Calls.empty());
}

// Every reported misuse, and what the result holds when the report returns.
TEST_F(StringBuiltins, MisuseReports) {
  const RValue ptr = objtest::Blank(RVK_PTR);
  struct Row {
    const char* name;
    BuiltinFn fn;
    std::function<std::vector<RValue>()> args;
    const char* message;
    uint32_t kindAfter;  // of the result once a suppressed report returns
  };
  const Row rows[] = {
      {"string_set_byte_at", F_StringSetByteAt, [&] { return std::vector<RValue>{S("abc"), Num(4), Num(65)}; },
       "string_set_byte_at : index beyond end of string", RVK_STRING},
      {"string_set_byte_at", F_StringSetByteAt, [&] { return std::vector<RValue>{S("abc"), Num(0), Num(65)}; },
       "string_set_byte_at : index beyond end of string", RVK_STRING},
      {"string_ext", F_StringExt, [&] { return std::vector<RValue>{Num(1), List({})}; },
       "string_ext :: argument 0 is not a string", RVK_UNDEFINED},
      {"string_ext", F_StringExt, [&] { return std::vector<RValue>{S("{0}"), S("x")}; },
       "string_ext :: argument 1 is not an array", RVK_UNDEFINED},
      {"string_trim", F_StringTrim, [&] { return std::vector<RValue>{}; },
       "string_trim :: function expects either 1 or 2 arguments", RVK_UNDEFINED},
      {"string_trim", F_StringTrim, [&] { return std::vector<RValue>{S("a"), List({}), S("b")}; },
       "string_trim :: function expects either 1 or 2 arguments", RVK_UNDEFINED},
      {"string_trim_start", F_StringTrimStart, [&] { return std::vector<RValue>{}; },
       "string_trim_start:: function expects either 1 or 2 arguments", RVK_UNDEFINED},
      {"string_trim_end", F_StringTrimEnd, [&] { return std::vector<RValue>{}; },
       "string_trim_end :: function expects either 1 or 2 arguments", RVK_UNDEFINED},
      {"string_trim", F_StringTrim, [&] { return std::vector<RValue>{S("-a-"), List({S("-"), Num(1)})}; },
       "string_trim :: argument1 should be an array of strings", RVK_UNDEFINED},
      {"string_trim_start", F_StringTrimStart, [&] { return std::vector<RValue>{S("-a-"), List({Num(1)})}; },
       "string_trim_start :: argument1 should be an array of strings", RVK_UNDEFINED},
      {"string_trim_end", F_StringTrimEnd, [&] { return std::vector<RValue>{S("-a-"), List({Num(1)})}; },
       "string_trim_end :: argument1 should be an array of strings", RVK_UNDEFINED},
      {"string_trim", F_StringTrim, [&] { return std::vector<RValue>{S("a"), S("-")}; },
       "string_trim :: argument 1 is not an array", RVK_UNDEFINED},
      {"string_trim", F_StringTrim, [&] { return std::vector<RValue>{ptr}; },
       "string_trim argument 1 incorrect type (ptr) expecting a String (KXGS)", RVK_UNDEFINED},
      {"string_split_ext", F_StringSplitExt, [&] { return std::vector<RValue>{S("a,b"), S(",")}; },
       "string_split_ext :: argument 1 is not an array", RVK_ARRAY},
      {"string_concat", F_StringConcat, [&] { return std::vector<RValue>{}; },
       "string_contact :: needs at least 1 argument to operate on", RVK_UNDEFINED},
      {"string_concat_ext", F_StringConcatExt, [&] { return std::vector<RValue>{S("abc")}; },
       "string_build_ext :: argument 0 is not an array", RVK_UNDEFINED},
      {"string_join_ext", F_StringJoinExt, [&] { return std::vector<RValue>{S("-"), S("abc")}; },
       "string_build_ext :: argument 1 is not an array", RVK_STRING},
      {"string_foreach", F_StringForeach, [&] { return std::vector<RValue>{S("abc"), S("f")}; },
       "string_foreach :: argument 1 is neither a method or a function", RVK_UNDEFINED},
      {"string_length", F_StringLength, [&] { return std::vector<RValue>{ptr}; },
       "string_length argument 1 incorrect type (ptr) expecting a String (KXGS)", RVK_NUMBER},
      {"string_pos", F_StringPos, [&] { return std::vector<RValue>{S(""), ptr}; },
       "string_pos argument 2 incorrect type (ptr) expecting a String (KXGS)", RVK_NUMBER},
      {"string_char_at", F_StringCharAt, [&] { return std::vector<RValue>{S("abc")}; },
       "string_char_at() - wrong number of arguments", RVK_UNDEFINED},
      {"string_copy", F_StringCopy, [&] { return std::vector<RValue>{S("abc"), Blank(), Num(1)}; },
       "string_copy argument 2 incorrect type (undefined) expecting a Number (KXGI32)", RVK_STRING},
      {"string_split", F_StringSplit, [&] { return std::vector<RValue>{S("a")}; },
       "string_split() - wrong number of arguments", RVK_ARRAY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(Raised([&] { Call(row.name, row.fn, row.args()); }), row.message);
    EXPECT_TRUE(ReportedQuietly([&] { Call(row.name, row.fn, row.args()); }));
    EXPECT_EQ(RValueKindOf(&result_), row.kindAfter);
  }

  // What the results hold once the reports return.
  ReportedQuietly([&] { Call("string_set_byte_at", F_StringSetByteAt, {S("abc"), Num(9), Num(65)}); });
  EXPECT_EQ(objtest::Text(result_), "abc");
  ReportedQuietly([&] { Call("string_split_ext", F_StringSplitExt, {S("a,b"), S(",")}); });
  EXPECT_EQ(result_.pArray->length, 0);
  ReportedQuietly([&] { Call("string_pos", F_StringPos, {S(""), ptr}); });
  EXPECT_EQ(result_.val, 0);  // no text: not found, although the empty text is found everywhere
  ReportedQuietly([&] { Call("string_join", F_StringJoin, {S("-"), S("a"), ptr, S("b")}); });
  EXPECT_EQ(objtest::Text(result_), "a-b");  // an argument without text is skipped with its delimiter
  ReportedQuietly([&] { Call("string_starts_with", F_StringStartsWith, {ptr, S("")}); });
  EXPECT_EQ(RValueKindOf(&result_), RVK_BOOL);
  EXPECT_EQ(result_.val, 0);
}

}  // namespace
