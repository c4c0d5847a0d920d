// Value to text: number formats, the words of each kind, arrays and nested quoting, structs
// through their toString, and the recursion guard.
#include "engine/core/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/property.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "tests/core/script_values.h"
#include "tests/core/test_values.h"

namespace {

using namespace testvalues;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A print buffer that frees its block.
struct Buffer {
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  ~Buffer() { VN_FREE(start); }
  std::string Text() const { return start ? std::string(start, write - start) : std::string(); }
};

std::string Print(const RValue& v) {
  Buffer b;
  RValueAppendText(&b.write, &b.start, &b.capacity, &v);
  if (b.start) {
    EXPECT_EQ(*b.write, '\0');
  }
  return b.Text();
}

class ValueText : public ::testing::Test {
 protected:
  void TearDown() override { g_CurrentSelf = nullptr; }
  Values values_;
};

TEST_F(ValueText, Numbers) {
  struct Case {
    double d;
    const char* text;
  };
  const Case cases[] = {
      {3, "3"},
      {2.5, "2.50"},
      {1.0 / 3, "0.33"},
      {-2.0 / 3, "-0.67"},
      {-0.0, "0"},
      {1e20, "100000000000000000000.00"},
      {kNaN, "NaN"},
      {-kNaN, "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {9223372036854775808.0, "9223372036854775808.00"},
      {4503599627370495.5, "4503599627370495.50"},
      {0.005, "0.01"},  // the double just above 0.005
      {0.125, "0.12"},  // an exact tie rounds to even
      {1e-300, "0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Print(Num(c.d)), c.text) << c.d;
  EXPECT_EQ(Print(Num(1.7976931348623157e308)).size(), 309u + 3u);  // every digit of the largest
}

// Fractions print as the C library's "%.2f" does in the C locale.
TEST_F(ValueText, FractionsMatchTheCLibrary) {
  const double values[] = {0.015, 0.025, 1.005, 2.675, 1234.5678, -99.995, 123456789.125, 123456789012.345,
                           6.02214076e23, -1.5e-5, 7.0 / 9, 1e15 / 7};
  for (double d : values) {
    char expected[512];
    std::snprintf(expected, sizeof expected, "%.2f", d);
    EXPECT_EQ(Print(Num(d)), expected) << d;
  }
}

TEST_F(ValueText, WordsOfEachKind) {
  int pointee = 0;
  char pointer[64];
  std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&pointee));
  struct Case {
    const char* what;
    RValue value;
    std::string text;
  };
  const Case cases[] = {
      {"string at top level is bare", values_.Str("a b"), "a b"},
      {"record without text", values_.Str(nullptr), ""},
      {"no record", Make(RVK_STRING), ""},
      {"int32", I32(-7), "-7"},
      {"int64", I64(INT64_MAX), "9223372036854775807"},
      {"ref", Ref(12), "ref 12"},
      {"true", Bool(1.0), "1"},
      {"false", Bool(0.0), "0"},
      {"bool 2", Bool(2.0), "1"},
      {"bool NaN", Bool(kNaN), "1"},
      {"ptr", Ptr(&pointee), pointer},
      {"null ptr", Ptr(nullptr), "null"},
      {"undefined", Make(RVK_UNDEFINED), "undefined"},
      {"null struct", Obj(nullptr), "null"},
      {"struct without toString", Obj(values_.Object()), ""},
      {"null", Make(RVK_NULL), ""},
      {"vec3", Make(RVK_VEC3), ""},
      {"accessor", Make(RVK_ACCESSOR), ""},
      {"iterator", Make(RVK_ITERATOR), ""},
      {"marked int32", Make(RVK_INT32 | 0x02000000u, 5), "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Print(c.value), c.text) << c.what;
}

TEST_F(ValueText, ArraysQuoteNestedStrings) {
  RValue a = values_.Str("a");
  struct Case {
    const char* what;
    RValue value;
    const char* text;
  };
  const Case cases[] = {
      {"mixed", values_.Array({Num(1), a, Make(RVK_UNDEFINED)}), "[ 1,\"a\",undefined ]"},
      {"empty", values_.Array({}), "[  ]"},
      {"nested", values_.Array({values_.Array({values_.Str("x")}), values_.Str("y"), Num(0.5)}),
       "[ [ \"x\" ],\"y\",0.50 ]"},
      {"string without text inside", values_.Array({values_.Str(nullptr), Num(2)}), "[ ,2 ]"},
      {"no array", Make(RVK_ARRAY), "\"Warning: recursive array found\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Print(c.value), c.text) << c.what;
  EXPECT_EQ(Print(a), "a");  // the same string outside any array stays bare
}

TEST_F(ValueText, AnArrayInsideItselfPrintsTheWarning) {
  RValue outer = values_.Array({Num(1), Num(0), Num(2)});
  RValueAssign(&outer.pArray->items[1], &outer);
  EXPECT_EQ(Print(outer), "[ 1,\"Warning: recursive array found\",2 ]");
  // Through another array too, and the same array twice side by side is no recursion.
  RValue inner = values_.Array({Num(0)});
  RValue pair = values_.Array({inner, inner});
  RValueAssign(&inner.pArray->items[0], &pair);
  EXPECT_EQ(Print(pair), "[ [ \"Warning: recursive array found\" ],[ \"Warning: recursive array found\" ] ]");
  RValue twice = values_.Array({values_.Array({Num(3)}), Num(0)});
  RValueAssign(&twice.pArray->items[1], &twice.pArray->items[0]);
  EXPECT_EQ(Print(twice), "[ [ 3 ],[ 3 ] ]");
}

TEST_F(ValueText, PrintingLeavesCountsAndGivesAnOwner) {
  RValue s = values_.Str("kept");
  RValue inner = values_.Array({Num(1)});
  RValue array = values_.Array({s, inner});
  int32_t strings = s.pRefString->referenceCount;
  int32_t arrays = inner.pArray->referenceCount;
  KXObjectBase* self = values_.Object();
  g_CurrentSelf = self;
  EXPECT_EQ(Print(array), "[ \"kept\",[ 1 ] ]");
  EXPECT_EQ(s.pRefString->referenceCount, strings);
  EXPECT_EQ(inner.pArray->referenceCount, arrays);
  EXPECT_EQ(array.pArray->owner, self);  // read like any element access by the current self
}

TEST_F(ValueText, UnsetRaisesAndLeavesNoNestingBehind) {
  RValue bad = values_.Array({values_.Str("x"), Make(RVK_UNSET)});
  EXPECT_EQ(Raised([&] { Print(bad); }), "STRING argument is unset");
  EXPECT_EQ(Print(values_.Str("x")), "x");                  // no quoting depth left over
  EXPECT_EQ(Print(bad.pArray->items[0]), "x");
  RValue good = values_.Array({Num(1)});
  EXPECT_EQ(Print(good), "[ 1 ]");
  std::string quiet = "not run";
  EXPECT_TRUE(ReportedQuietly([&] { quiet = Print(bad); }));
  EXPECT_EQ(quiet, "[ \"x\", ]");  // the reported element prints as nothing
}

TEST_F(ValueText, TheBufferGrowsAndKeepsItsText) {
  Buffer b;
  Text_AppendToBuffer(&b.write, &b.start, &b.capacity, "head:");
  std::string tail(10000, 'z');
  RValue s = values_.Str(tail.c_str());
  RValueAppendText(&b.write, &b.start, &b.capacity, &s);
  EXPECT_EQ(b.Text(), "head:" + tail);
  EXPECT_EQ(*b.write, '\0');
  EXPECT_GE(b.capacity, static_cast<int32_t>(b.Text().size() + 1));
  Text_AppendToBuffer(&b.write, &b.start, &b.capacity, nullptr);
  EXPECT_EQ(b.Text().size(), 10005u);
}

TEST_F(ValueText, VisitedSet) {
  KXObjectBase* objects[25];
  int32_t positions[25];
  for (int i = 0; i < 25; ++i) {
    objects[i] = values_.Object();
    positions[i] = PrintVisited_Insert(objects[i]);  // past 10 entries the set grows
  }
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(PrintVisited_Contains(objects[i]));
  PrintVisited_Remove(positions[24], objects[0]);  // not the entry there: nothing removed
  EXPECT_TRUE(PrintVisited_Contains(objects[24]));
  EXPECT_TRUE(PrintVisited_Contains(objects[0]));
  for (int i = 24; i >= 0; --i) PrintVisited_Remove(positions[i], objects[i]);
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(PrintVisited_Contains(objects[i]));
}

// Structs and methods of the object model, freed at each test's end as the collector would.
class ValueTextObjects : public objtest::ObjectsTest {
 protected:
  static KXObjectBase* NewStruct() { return KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false); }
  static CScriptRef* NewMethod(TSLBuiltinFn fn, const char* name = nullptr) {
    auto* m = new CScriptRef();
    m->builtin = fn;
    m->name = name;
    return m;
  }
  static void GiveToString(KXObjectBase* o, TSLBuiltinFn fn) { o->AddObject("toString", NewMethod(fn), 7); }
  // An array that takes the given values over; the collector's stand-in frees it.
  static RValue List(std::vector<RValue> items) {
    RefDynamicArrayOfRValue* a = Array_CreateEmpty();
    Array_SetLength(a, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) a->items[i] = items[i];
    RValue v = objtest::Blank(RVK_ARRAY);
    v.pArray = a;
    return v;
  }
};

KXObjectBase* s_CalledOn;
void PointText(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue*) {
  s_CalledOn = self;
  EXPECT_EQ(argc, 0);
  RValueSetString(&result, "point");
}
void NumberAnswer(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { RValueAssignReal(&result, 5); }
// Prints the struct's member "members" inside braces, as a struct printer does.
void BracedMembers(RValue& result, KXObjectBase* self, KXObjectBase*, int, RValue*) {
  Buffer b;
  RValueAppendText(&b.write, &b.start, &b.capacity, Variable_GetByName(self, "members"));
  RValueSetString(&result, ("{ " + b.Text() + " }").c_str());
}

TEST_F(ValueTextObjects, StructsPrintTheirToString) {
  KXObjectBase* point = NewStruct();
  GiveToString(point, PointText);
  s_CalledOn = nullptr;
  EXPECT_EQ(Print(objtest::StructOf(point)), "point");
  EXPECT_EQ(s_CalledOn, point);
  // Inherited from a prototype, and called on the struct itself.
  KXObjectBase* child = NewStruct();
  child->prototype = point;
  EXPECT_EQ(Print(objtest::StructOf(child)), "point");
  EXPECT_EQ(s_CalledOn, child);

  KXObjectBase* silent = NewStruct();  // no toString anywhere
  KXObjectBase* numeric = NewStruct();
  GiveToString(numeric, NumberAnswer);  // an answer that is not a string prints nothing
  KXObjectBase* notCallable = NewStruct();
  RValue text = objtest::Str("not a method");
  notCallable->AddRValue("toString", &text, 7);
  RValueDestroy(&text);
  RValue list = List({Num(1), objtest::StructOf(point), objtest::StructOf(silent), objtest::StructOf(numeric),
                      objtest::StructOf(notCallable), Num(2)});
  EXPECT_EQ(Print(list), "[ 1,point,,,,2 ]");  // toString's text is never quoted
}

TEST_F(ValueTextObjects, AStructInsideItselfPrintsTheWarning) {
  KXObjectBase* node = NewStruct();
  GiveToString(node, BracedMembers);
  RValue members = List({objtest::Str("name"), objtest::StructOf(node)});
  node->AddRValue("members", &members, 7);
  RValueDestroy(&members);  // the member keeps the array
  EXPECT_EQ(Print(objtest::StructOf(node)), "{ [ \"name\",\"Warning: recursive struct found\" ] }");
}

RValue* FortyTwo(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  RValueAssignReal(result, 42);
  return result;
}

TEST_F(ValueTextObjects, PropertyElementsPrintTheirGettersAnswer) {
  KXObjectBase* bound = NewStruct();
  RValue list = List({objtest::StructOf(Property_Create(bound, FortyTwo, nullptr)), Num(1)});
  EXPECT_EQ(Print(list), "[ 42,1 ]");
  // Elements are read without a self: a property bound to no object has nothing to answer for.
  RValue unbound = List({objtest::StructOf(Property_Create(nullptr, FortyTwo, nullptr))});
  EXPECT_EQ(Raised([&] { Print(unbound); }), "Dynamically bound property called with NULL self");
  EXPECT_EQ(Print(Num(7)), "7");
}

TEST_F(ValueTextObjects, FunctionToString) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {{"scr_player_move", "function scr_player_move"}, {nullptr, "function"}, {"", "function"}};
  for (const Case& c : cases) {
    RValue result = objtest::Blank();
    Function_ToString(&result, NewMethod(nullptr, c.name));
    EXPECT_EQ(objtest::Text(result), c.text);
    RValueDestroy(&result);
  }
}

}  // namespace
