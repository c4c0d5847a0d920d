// Array built-ins: length and element access, creation, copying, editing in place, comparison
// and sorting, with the sizes they refuse and the comparisons that misbehave.
#include "engine/lib/array_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/lib/array_test_calls.h"

namespace {

using arraytest::Bool;
using arraytest::BuiltinFn;
using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;

class ArrayBuiltins : public arraytest::Calls {};

// Callbacks and comparisons the tests hand over as methods.
std::vector<double> g_Calls;
RefDynamicArrayOfRValue* g_Victim = nullptr;  // the array a misbehaving comparison changes
int g_CompareCalls = 0;

double NumberOf(const RValue* v) { return RValueKindOf(v) == RVK_NUMBER ? v->val : 0; }

void Squares(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  g_Calls.push_back(args[0].val);
  ASSERT_EQ(argc, 1);
  RValueAssignReal(&result, args[0].val * args[0].val);
}

RValue* Ascending(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue** args) {
  ++g_CompareCalls;
  RValueAssignReal(result, NumberOf(args[0]) - NumberOf(args[1]));
  return result;
}

// Answers at random: no consistent order at all.
RValue* Coin(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  static std::mt19937 rng(12345);
  ++g_CompareCalls;
  RValueAssignReal(result, static_cast<double>(static_cast<int>(rng() % 3) - 1));
  return result;
}

RValue* RaisesOnTheTenthCall(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue** args) {
  if (++g_CompareCalls == 10) Error_Raise("comparison gave up");
  RValueAssignReal(result, NumberOf(args[0]) - NumberOf(args[1]));
  return result;
}

RValue* ShrinksTheArray(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue** args) {
  if (++g_CompareCalls == 3) Array_SetLength(g_Victim, 2);
  RValueAssignReal(result, NumberOf(args[0]) - NumberOf(args[1]));
  return result;
}

TEST_F(ArrayBuiltins, LengthsAndHeights) {
  EXPECT_EQ(RValueKindOf(&Call("array_length", F_ArrayLength, {Num(5)})), RVK_UNDEFINED);
  EXPECT_EQ(Real("array_length", F_ArrayLength, {Nums({1, 2})}), 2);
  const RValue grid = List({Nums({1, 2, 3}), Num(5)});
  const struct {
    RValue array;
    double i;
    double length;
  } rows[] = {{grid, 0, 3}, {grid, 1, 0}, {grid, -1, 0}, {grid, 2, 0}, {Num(1), 0, 0}};
  for (const auto& row : rows) EXPECT_EQ(Real("array_length_2d", F_ArrayLength2D, {row.array, Num(row.i)}), row.length);
  EXPECT_EQ(Real("array_height_2d", F_ArrayHeight2D, {grid}), 2);
  EXPECT_EQ(Real("array_height_2d", F_ArrayHeight2D, {grid, Num(0)}), 0);
}

TEST_F(ArrayBuiltins, GetAndSetWithTheirReports) {
  const RValue a = Nums({1, 2, 3});
  EXPECT_EQ(Real("array_get", F_ArrayGet, {a, Num(2)}), 3);
  EXPECT_EQ(Raised("array_get", F_ArrayGet, {a, Num(3)}), "array_get :: Index [3] out of range [3]");
  EXPECT_EQ(Raised("array_get", F_ArrayGet, {Num(1), Num(0)}), "array_get :: argument 0 is not an array 0(00000000)");
  // An element's address would dangle once the array grows: the by-reference form is refused.
  EXPECT_EQ(Raised("array_get", F_ArrayGet, {a, Num(1), Bool(true)}),
            "array_get :: references to elements are not supported");
  EXPECT_EQ(Real("array_get", F_ArrayGet, {a, Num(1), Bool(false)}), 2);

  Call("array_set", F_ArraySet, {a, Num(4), Num(9)});  // grows, the gap reads 0
  EXPECT_EQ(Reals(a), (std::vector<double>{1, 2, 3, 0, 9}));
  EXPECT_EQ(Raised("array_set", F_ArraySet, {a, Num(-1), Num(0)}), "array_set :: variable Index [-1] out of range [5]");
  EXPECT_EQ(Raised("array_set", F_ArraySet, {a, Num(0)}), "array_set :: takes 3 arguments");
  EXPECT_EQ(Real("array_set_pre", F_ArraySetPre, {a, Num(0), Num(7)}), 7);
  EXPECT_EQ(Real("array_set_post", F_ArraySetPost, {a, Num(0), Num(8)}), 7);
  EXPECT_EQ(Raised("array_set_post", F_ArraySetPost, {a, Num(5), Num(0)}),
            "array_set_post :: variable Index [5] out of range [5]");
  EXPECT_EQ(a.pArray->length, 5) << "the post form never grows the array";
  EXPECT_EQ(a.pArray->items[0].val, 8);

  RValue slot = a;  // a pointer to the value holding the array serves as the array
  RValue pointer = Blank(RVK_PTR);
  pointer.ptr = &slot;
  EXPECT_EQ(Real("array_get", F_ArrayGet, {pointer, Num(4)}), 9);
}

TEST_F(ArrayBuiltins, TwoDimensionalForms) {
  const RValue grid = List({Nums({1, 2}), Num(5)});
  EXPECT_EQ(Real("array_get_2D", F_ArrayGet2D, {grid, Num(0), Num(1)}), 2);
  EXPECT_EQ(Raised("array_get_2D", F_ArrayGet2D, {grid, Num(1), Num(0)}),
            "array_get_2D :: first referenced entry is not an array");
  EXPECT_EQ(Raised("array_get_2D", F_ArrayGet2D, {grid, Num(0), Num(2)}),
            "array_get_2d :: variable Index [2] out of range [2]");
  EXPECT_EQ(Raised("array_get_2D", F_ArrayGet2D, {grid, Num(0)}), "array_get_2D :: takes 3 arguments");
  EXPECT_EQ(Raised("array_set_2D", F_ArraySet2D, {grid, Num(0), Num(1)}), "array_set_2d :: takes 4 arguments");
  Call("array_set_2D", F_ArraySet2D, {grid, Num(0), Num(3), Num(6)});
  EXPECT_EQ(Reals(grid.pArray->items[0]), (std::vector<double>{1, 2, 0, 6}));
  EXPECT_EQ(Real("array_set_2D_post", F_ArraySet2DPost, {grid, Num(0), Num(0), Num(4)}), 1);
  EXPECT_EQ(Real("array_set_2D_pre", F_ArraySet2DPre, {grid, Num(0), Num(1), Num(3)}), 3);
  EXPECT_EQ(Reals(grid.pArray->items[0]), (std::vector<double>{4, 3, 0, 6}));
  EXPECT_EQ(Raised("array_set_2D_post", F_ArraySet2DPost, {grid, Num(0), Num(9), Num(0)}),
            "array_set_2d_post :: variable Index [9] out of range [4]");
}

TEST_F(ArrayBuiltins, Creation) {
  EXPECT_EQ(RealsOf("array_create", F_ArrayCreate, {Num(3)}), (std::vector<double>{0, 0, 0}));
  EXPECT_TRUE(RealsOf("array_create", F_ArrayCreate, {Num(0)}).empty());
  EXPECT_TRUE(RealsOf("array_create", F_ArrayCreate, {Num(-2)}).empty());
  EXPECT_TRUE(RealsOf("array_create", F_ArrayCreate, {}).empty());
  const RValue& texts = Call("array_create", F_ArrayCreate, {Num(3), S("a")});
  ASSERT_EQ(texts.pArray->length, 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(objtest::Text(texts.pArray->items[i]), "a");
  EXPECT_EQ(texts.pArray->items[0].pRefString->referenceCount, 4) << "three elements and the argument";

  g_Calls.clear();
  EXPECT_EQ(RealsOf("array_create_ext", F_ArrayCreateExt, {Num(3), Method(Squares)}),
            (std::vector<double>{0, 1, 4}));
  EXPECT_EQ(g_Calls, (std::vector<double>{2, 1, 0}));
}

// Lengths the array record cannot have are refused as the element routines refuse them, never
// wrapped to a small or negative length.
TEST_F(ArrayBuiltins, SizesPastTheLargestLengthAreRefused) {
  const std::string refused = "Unable to grow array to hold index 2147483647";
  EXPECT_EQ(Raised("array_create", F_ArrayCreate, {Num(2147483648.0)}), refused);
  EXPECT_EQ(Raised("array_create", F_ArrayCreate, {Num(1e300), Num(1)}), refused);
  EXPECT_EQ(Raised("array_create_ext", F_ArrayCreateExt, {Num(4294967296.0), Method(Squares)}), refused);
  const RValue a = Nums({1, 2});
  EXPECT_EQ(Raised("array_resize", F_ArrayResize, {a, Num(3e9)}), refused);
  EXPECT_EQ(Raised("array_insert", F_ArrayInsert, {a, Num(2147483647), Num(1)}), refused);
  EXPECT_EQ(Raised("array_insert", F_ArrayInsert, {a, Num(2147483646), Num(1), Num(2)}), refused);
  EXPECT_EQ(Reals(a), (std::vector<double>{1, 2})) << "a refused size changes nothing";
}

TEST_F(ArrayBuiltins, CopyReadsTheSourceAsItWas) {
  const struct {
    double to, from, count;
    std::vector<double> after;
  } rows[] = {
      {1, 0, 3, {1, 1, 2, 3}},  // to a higher index
      {0, 1, 3, {2, 3, 4, 4}},  // to a lower one: no element read after it was overwritten
      {2, 0, 4, {1, 2, 1, 2, 3, 4}},  // grows
      {-1, 0, 3, {2, 3, 3, 4}},  // negative destinations store nothing
      {0, -2, 4, {1, 2, 1, 2}},  // source indices outside are skipped: (-2, -1, 0, 1) -> 2, 3
      {0, 2, 9, {3, 4, 3, 4}},
      {0, 0, -1, {1, 2, 3, 4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.to + 10 * row.from);
    const RValue a = Nums({1, 2, 3, 4});
    Call("array_copy", F_ArrayCopy, {a, Num(row.to), a, Num(row.from), Num(row.count)});
    EXPECT_EQ(Reals(a), row.after);
  }
  const RValue dest = Nums({9});
  Call("array_copy", F_ArrayCopy, {dest, Num(2), Nums({1, 2, 3}), Num(1), Num(5)});
  EXPECT_EQ(Reals(dest), (std::vector<double>{9, 0, 2, 3}));
  EXPECT_EQ(Raised("array_copy", F_ArrayCopy, {dest, Num(0), dest, Num(0)}), "array_copy :: takes 5 arguments");
  // An array value without storage is reported as a wrong count.
  EXPECT_EQ(Raised("array_copy", F_ArrayCopy, {Blank(RVK_ARRAY), Num(0), dest, Num(0), Num(1)}),
            "array_copy :: takes 5 arguments");
  EXPECT_EQ(Raised("array_set_2D", F_ArraySet2D, {Blank(RVK_ARRAY), Num(0), Num(0), Num(1)}),
            "array_set_2d :: takes 4 arguments");
}

TEST_F(ArrayBuiltins, ResizeConcatPushPop) {
  RValue a = Nums({1, 2});
  Call("array_resize", F_ArrayResize, {a, Num(4)});
  EXPECT_EQ(Reals(a), (std::vector<double>{1, 2, 0, 0}));
  Call("array_resize", F_ArrayResize, {a, Num(4)});
  EXPECT_EQ(a.pArray->length, 4);
  Call("array_resize", F_ArrayResize, {a, Num(-3)});
  EXPECT_EQ(a.pArray->length, 0);

  EXPECT_EQ(RealsOf("array_concat", F_ArrayConcat, {Nums({1}), Nums({2, 3}), Nums({})}),
            (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Raised("array_concat", F_ArrayConcat, {Nums({1})}),
            "array_concat :: needs at least 2 arguments to operate on");
  EXPECT_EQ(Raised("array_concat", F_ArrayConcat, {Nums({1}), Num(2)}), "array_concat :: argument 1 is not an array");

  const RValue shared = Nums({1});
  const RValue alias = shared;  // a second holder of the same array
  Call("array_push", F_ArrayPush, {shared, Num(2), Num(3)});
  EXPECT_EQ(Reals(alias), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Real("array_pop", F_ArrayPop, {shared}), 3);
  EXPECT_EQ(Reals(alias), (std::vector<double>{1, 2}));
  const RValue empty = Nums({});
  EXPECT_EQ(RValueKindOf(&Call("array_pop", F_ArrayPop, {empty})), RVK_UNDEFINED);
  EXPECT_EQ(empty.pArray->length, 0);
  EXPECT_EQ(Real("array_first", F_ArrayFirst, {alias}), 1);
  EXPECT_EQ(Real("array_last", F_ArrayLast, {alias}), 2);
  EXPECT_EQ(RValueKindOf(&Call("array_last", F_ArrayLast, {empty})), RVK_UNDEFINED);

  RValue frozen = Nums({1});
  frozen.pArray->flags |= ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(Raised("array_push", F_ArrayPush, {frozen, Num(1)}), "array_push :: argument 0 cannot be an immutable array");
  EXPECT_EQ(Raised("array_set", F_ArraySet, {frozen, Num(0), Num(1)}), "Unable to write to immutable array");
  EXPECT_EQ(Real("array_first", F_ArrayFirst, {frozen}), 1) << "readers accept immutable arrays";
}

TEST_F(ArrayBuiltins, InsertAndDelete) {
  const RValue a = Nums({1, 2, 3});
  Call("array_insert", F_ArrayInsert, {a, Num(1), Num(7), Num(8)});
  EXPECT_EQ(Reals(a), (std::vector<double>{1, 7, 8, 2, 3}));
  const RValue b = Nums({1, 2, 3});
  Call("array_insert", F_ArrayInsert, {b, Num(10), Num(5)});
  EXPECT_EQ(Reals(b), (std::vector<double>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 5}));
  EXPECT_EQ(Raised("array_insert", F_ArrayInsert, {b, Num(-1), Num(5)}), "array_insert :: base index cannot be negative");

  const RValue c = Nums({1, 2, 3});
  EXPECT_EQ(Raised("array_delete", F_ArrayDelete, {c, Num(3), Num(5)}), "");
  EXPECT_EQ(c.pArray->length, 3);
  EXPECT_EQ(Raised("array_delete", F_ArrayDelete, {c, Num(4), Num(1)}),
            "array_delete :: index is not within the array bounds");
  EXPECT_EQ(Raised("array_delete", F_ArrayDelete, {c, Num(-1), Num(1)}),
            "array_delete :: base index cannot be negative");
  EXPECT_EQ(Raised("array_delete", F_ArrayDelete, {c, Num(0), Num(-1)}),
            "array_delete :: count delete cannot be negative");
  Call("array_delete", F_ArrayDelete, {c, Num(1), Num(9)});
  EXPECT_EQ(Reals(c), (std::vector<double>{1}));

  const RValue texts = List({S("x"), S("y"), S("z")});
  RefString* y = texts.pArray->items[1].pRefString;
  Call("array_delete", F_ArrayDelete, {texts, Num(0), Num(2)});
  ASSERT_EQ(texts.pArray->length, 1);
  EXPECT_EQ(objtest::Text(texts.pArray->items[0]), "z");
  EXPECT_EQ(y->referenceCount, 1) << "the deleted element's reference was released";
}

TEST_F(ArrayBuiltins, EqualsComparesNestedArrays) {
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {List({Num(1), Nums({2, 3})}), List({Num(1), Nums({2, 3})})}), 1);
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {Nums({1}), Nums({1, 1})}), 0);
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {Nums({1, 2}), Nums({1, 2.000001})}), 1) << "within the epsilon";
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {Nums({1}), Num(1)}), 0);
  EXPECT_EQ(Raised("array_equals", F_ArrayEquals, {Nums({1})}), "array_equals :: takes 2 arguments");
}

RValue SelfContaining(double first) {
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  Array_SetLength(a, 2);
  RValueFromReal(&a->items[0], first);
  a->items[1].pArray = a;
  a->items[1].kind = RVK_ARRAY;
  ++a->referenceCount;
  RValue v = Blank(RVK_ARRAY);
  v.pArray = a;
  return v;
}

TEST_F(ArrayBuiltins, EqualsEndsOnArraysThatContainThemselves) {
  const RValue a = SelfContaining(1);
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {a, a}), 1);
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {a, SelfContaining(1)}), 1);
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {a, SelfContaining(2)}), 0);
  // Through another array: a = [1, b], b = [a].
  const RValue b = List({a});
  const RValue outer = List({Num(1), b});
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {outer, a}), 0) << "[a] against a: lengths 1 and 2";

  // Nesting that shares its parts: 64 levels of [x, x] are compared once per level.
  RValue left = Nums({1});
  RValue right = Nums({1});
  for (int i = 0; i < 64; ++i) {
    left = List({left, left});
    right = List({right, right});
  }
  EXPECT_EQ(Truth("array_equals", F_ArrayEquals, {left, right}), 1);
}

TEST_F(ArrayBuiltins, SortByOrderAndBySortFunction) {
  const RValue a = Nums({3, 1, 2, 1});
  Call("array_sort", F_ArraySort, {a, Bool(true)});
  EXPECT_EQ(Reals(a), (std::vector<double>{1, 1, 2, 3}));
  Call("array_sort", F_ArraySort, {a, Bool(false)});
  EXPECT_EQ(Reals(a), (std::vector<double>{3, 2, 1, 1}));
  g_CompareCalls = 0;
  Call("array_sort", F_ArraySort, {a, ScriptMethod(Ascending)});
  EXPECT_EQ(Reals(a), (std::vector<double>{1, 1, 2, 3}));
  EXPECT_GT(g_CompareCalls, 0);
  // A number is a function index, never an order; no function table here names it.
  EXPECT_EQ(Raised("array_sort", F_ArraySort, {a, Num(1)}), "array_sort :: argument 1 is neither a method or a function");

  // Undefined and values within the epsilon have no consistent order; the sort stays in bounds.
  const RValue mixed = List({Num(1), Blank(), Num(0.000001), Num(0), Blank(), Num(0.000005)});
  Call("array_sort", F_ArraySort, {mixed, Bool(true)});
  EXPECT_EQ(mixed.pArray->length, 6);
}

// 10,000 elements (strings among them, whose counts the sanitizers watch) under a comparison
// that answers at random: the result is a permutation of what was there.
TEST_F(ArrayBuiltins, SortWithARandomComparisonStaysInBounds) {
  std::vector<RValue> items;
  for (int i = 0; i < 10000; ++i) items.push_back(i % 10 == 0 ? S(std::to_string(i).c_str()) : Num(i));
  const RValue a = List(items);
  g_CompareCalls = 0;
  Call("array_sort", F_ArraySort, {a, ScriptMethod(Coin)});
  EXPECT_GT(g_CompareCalls, 10000);
  ASSERT_EQ(a.pArray->length, 10000);
  std::vector<std::string> before, after;
  for (const RValue& v : items) before.push_back(RValueKindOf(&v) == RVK_STRING ? objtest::Text(v) : std::to_string(v.val));
  for (int32_t i = 0; i < 10000; ++i) {
    const RValue& v = a.pArray->items[i];
    after.push_back(RValueKindOf(&v) == RVK_STRING ? objtest::Text(v) : std::to_string(v.val));
    if (RValueKindOf(&v) == RVK_STRING) {
      EXPECT_EQ(v.pRefString->referenceCount, 2) << "the array and the test";
    }
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
}

TEST_F(ArrayBuiltins, AComparisonThatRaisesOrResizesLeavesTheArrayAsItWas) {
  const RValue a = List({Num(5), S("x"), Num(3), Num(9), Num(1), Num(7), Num(2), Num(8), Num(4), Num(6), Num(0)});
  RefString* x = a.pArray->items[1].pRefString;
  const int32_t count = x->referenceCount;
  g_CompareCalls = 0;
  EXPECT_EQ(Raised("array_sort", F_ArraySort, {a, ScriptMethod(RaisesOnTheTenthCall)}), "comparison gave up");
  EXPECT_EQ(a.pArray->items[0].val, 5);
  EXPECT_EQ(a.pArray->items[1].pRefString, x);
  EXPECT_EQ(a.pArray->items[10].val, 0);
  EXPECT_EQ(x->referenceCount, count) << "the private copy was released";

  const RValue b = Nums({5, 4, 3, 2, 1});
  g_Victim = b.pArray;
  g_CompareCalls = 0;
  Call("array_sort", F_ArraySort, {b, ScriptMethod(ShrinksTheArray)});
  EXPECT_EQ(Reals(b), (std::vector<double>{5, 4}));
  g_Victim = nullptr;
}

}  // namespace
