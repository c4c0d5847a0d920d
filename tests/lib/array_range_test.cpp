// Array built-ins over ranges: the range rule in every family, callbacks, new arrays, in-place
// changes, set operations, and callbacks that change the array they visit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/lib/array_builtins.h"
#include "engine/core/random.h"
#include "tests/lib/array_test_calls.h"

namespace {

using arraytest::Bool;
using arraytest::BuiltinFn;
using objtest::Blank;
using objtest::Num;

std::vector<double> g_Indexes;  // the index argument of every callback call
std::vector<std::string> g_Texts;
RefDynamicArrayOfRValue* g_Victim = nullptr;  // the array a callback changes

void Note(int argc, RValue* args) { g_Indexes.push_back(args[argc - 1].val); }

// Answers the element (the second of three for reductions).
void Identity(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  RValueSet(&result, &args[argc == 3 ? 1 : 0]);
}
void TimesTen(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  RValueAssignReal(&result, args[0].val * 10);
}
void Always(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  RValueAssignBool(&result, true);
}
void Never(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  RValueAssignBool(&result, false);
}
void IsEven(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  RValueAssignBool(&result, std::fmod(args[0].val, 2) == 0);
}
void BelowThree(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  RValueAssignBool(&result, args[0].val < 3);
}
void Sum(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  RValueAssignReal(&result, args[0].val + args[1].val);
}
// Cuts the visited array to one element on its first call.
void CutsToOne(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  if (g_Victim->length > 1) Array_SetLength(g_Victim, 1);
  RValueAssignBool(&result, true);
}
// Empties the visited array, then reads the text it was handed.
void EmptiesThenReads(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  Array_SetLength(g_Victim, 0);
  g_Texts.push_back(objtest::Text(args[0]));
  RValueAssignBool(&result, true);
}
// Appends to the visited array, which moves its storage.
void Appends(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Note(argc, args);
  Array_SetLength(g_Victim, g_Victim->length + 100);
  RValueSet(&result, &args[0]);
}

class ArrayRanges : public arraytest::Calls {
 protected:
  void SetUp() override {
    Calls::SetUp();
    g_Indexes.clear();
    g_Texts.clear();
  }
  void TearDown() override {
    g_Victim = nullptr;
    Calls::TearDown();
  }
  // args, then the offset and length when given.
  static std::vector<RValue> With(std::vector<RValue> args, std::optional<double> offset, std::optional<double> length) {
    if (offset) args.push_back(Num(*offset));
    if (length) args.push_back(Num(*length));
    return args;
  }
};

std::vector<double> Times(const std::vector<double>& v, double f) {
  std::vector<double> out;
  for (double d : v) out.push_back(d * f);
  return out;
}
std::vector<double> Reversed(std::vector<double> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// The range rule on [10, 20, 30, 40, 50], through every family that takes a range.
TEST_F(ArrayRanges, TheRangeRuleInEveryFamily) {
  const struct {
    std::optional<double> offset, length;
    std::vector<double> visits;  // indexes in visiting order
  } rows[] = {
      {{}, {}, {0, 1, 2, 3, 4}},
      {-1, {}, {4}},
      {1, {}, {1, 2, 3, 4}},
      {1, -2, {1, 0}},
      {9, {}, {4}},
      {-9, {}, {0, 1, 2, 3, 4}},
      {2, 2, {2, 3}},
      {2, 10, {2, 3, 4}},
      {-2, -10, {3, 2, 1, 0}},
      {-1, -3, {4, 3, 2}},
      {4, -1, {4}},
      {0.9, 1, {0}},
      {0, 0, {}},
      {3, -0.5, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << (row.offset ? *row.offset : -99) << ", " << (row.length ? *row.length : -99));
    const RValue a = Nums({10, 20, 30, 40, 50});
    std::vector<double> elements;
    for (double i : row.visits) elements.push_back(10 * (i + 1));
    const auto visits = [&](const char* name, BuiltinFn fn, std::vector<RValue> args) {
      g_Indexes.clear();
      Call(name, fn, With(std::move(args), row.offset, row.length));
      EXPECT_EQ(g_Indexes, row.visits) << name;
    };
    visits("array_foreach", F_ArrayForeach, {a, Method(Identity)});
    visits("array_find_index", F_ArrayFindIndex, {a, Method(Never)});
    visits("array_any", F_ArrayAny, {a, Method(Never)});
    visits("array_all", F_ArrayAll, {a, Method(Always)});
    visits("array_map", F_ArrayMap, {a, Method(TimesTen)});
    EXPECT_EQ(Reals(result_), Times(elements, 10));
    visits("array_filter", F_ArrayFilter, {a, Method(Always)});
    EXPECT_EQ(Reals(result_), elements);
    visits("array_copy_while", F_ArrayCopyWhile, {a, Method(Always)});
    EXPECT_EQ(Reals(result_), elements);
    visits("array_reduce", F_ArrayReduce, {a, Method(Sum), Num(0)});
    double sum = 0;
    for (double e : elements) sum += e;
    EXPECT_EQ(result_.val, sum);

    EXPECT_EQ(RealsOf("array_reverse", F_ArrayReverse, With({a}, row.offset, row.length)), Reversed(elements));
    EXPECT_EQ(RealsOf("array_unique", F_ArrayUnique, With({a}, row.offset, row.length)), elements);
    const double last = elements.empty() ? 99 : elements.back();
    EXPECT_EQ(Truth("array_contains", F_ArrayContains, With({a, Num(last)}, row.offset, row.length)),
              elements.empty() ? 0 : 1);
    EXPECT_EQ(Real("array_get_index", F_ArrayGetIndex, With({a, Num(last)}, row.offset, row.length)),
              elements.empty() ? -1 : row.visits.back());
    EXPECT_EQ(Truth("array_contains_ext", F_ArrayContainsExt, With({a, Nums({last}), Bool(false)}, row.offset, row.length)),
              elements.empty() ? 0 : 1);

    std::vector<double> sorted = row.visits;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> after{10, 20, 30, 40, 50};
    for (size_t k = 0; k < sorted.size(); ++k) after[static_cast<size_t>(sorted[k])] = 10 * (sorted[sorted.size() - 1 - k] + 1);
    EXPECT_EQ(Real("array_reverse_ext", F_ArrayReverseExt, With({a}, row.offset, row.length)),
              static_cast<double>(row.visits.size()));
    EXPECT_EQ(Reals(a), after);
  }
}

TEST_F(ArrayRanges, SearchingAndTesting) {
  EXPECT_EQ(Truth("array_any", F_ArrayAny, {Nums({}), Method(Always)}), 0);
  EXPECT_EQ(Truth("array_all", F_ArrayAll, {Nums({}), Method(Never)}), 1);
  EXPECT_TRUE(g_Indexes.empty()) << "neither calls the predicate on an empty array";
  EXPECT_EQ(Truth("array_any", F_ArrayAny, {Nums({1, 2, 3}), Method(IsEven)}), 1);
  EXPECT_EQ(g_Indexes, (std::vector<double>{0, 1})) << "the visit stops at the first true";
  EXPECT_EQ(Truth("array_all", F_ArrayAll, {Nums({2, 3, 4}), Method(IsEven)}), 0);
  EXPECT_EQ(Real("array_find_index", F_ArrayFindIndex, {Nums({1, 3, 4, 6}), Method(IsEven)}), 2);
  EXPECT_EQ(Real("array_find_index", F_ArrayFindIndex, {Nums({1, 3}), Method(IsEven)}), -1);
  EXPECT_EQ(Real("array_get_index", F_ArrayGetIndex, {Nums({5, 6, 5}), Num(5), Num(1)}), 2);
  EXPECT_EQ(Real("array_get_index", F_ArrayGetIndex, {Nums({5, 6}), Num(7)}), -1);

  EXPECT_EQ(Truth("array_contains_ext", F_ArrayContainsExt, {Nums({1}), Nums({})}), 1);
  EXPECT_EQ(Truth("array_contains_ext", F_ArrayContainsExt, {Nums({5, 6}), Nums({7, 6})}), 1);
  EXPECT_EQ(Truth("array_contains_ext", F_ArrayContainsExt, {Nums({1, 2, 3}), Nums({1, 2}), Bool(true)}), 1);
  EXPECT_EQ(Truth("array_contains_ext", F_ArrayContainsExt, {Nums({1, 1, 2}), Nums({1, 2}), Bool(true)}), 0);
  EXPECT_EQ(Truth("array_contains_ext", F_ArrayContainsExt, {Nums({1, 2, 3}), Nums({4}), Bool(true)}), 0);
  EXPECT_EQ(Truth("array_contains", F_ArrayContains, {List({S("a"), S("b")}), S("b")}), 1);
  EXPECT_EQ(Raised("array_contains", F_ArrayContains, {Num(1), Num(1)}), "array_contains :: argument 0 is not an array");
  EXPECT_EQ(Raised("array_any", F_ArrayAny, {Nums({1}), S("x")}), "array_any :: argument 1 is neither a method or a function");
}

TEST_F(ArrayRanges, ReduceAndItsStart) {
  EXPECT_EQ(Real("array_reduce", F_ArrayReduce, {Nums({}), Method(Sum), Num(5)}), 5);
  EXPECT_EQ(Real("array_reduce", F_ArrayReduce, {Nums({7}), Method(Sum)}), 7);
  EXPECT_TRUE(g_Indexes.empty());
  EXPECT_EQ(Real("array_reduce", F_ArrayReduce, {Nums({1, 2, 3}), Method(Sum)}), 6);
  EXPECT_EQ(g_Indexes, (std::vector<double>{1, 2}));
  EXPECT_EQ(Real("array_reduce", F_ArrayReduce, {Nums({1, 2, 3}), Method(Sum), Num(10), Num(-1), Num(-2)}), 15);
  EXPECT_EQ(Raised("array_reduce", F_ArrayReduce, {Nums({}), Method(Sum)}),
            "array_reduce :: called with both empty array and no initial value");
  EXPECT_EQ(Raised("array_reduce", F_ArrayReduce, {Nums({1, 2}), Method(Sum), Num(0), Num(0), Num(0)}), "");
}

TEST_F(ArrayRanges, NewArraysAndInPlaceForms) {
  EXPECT_EQ(RealsOf("array_map", F_ArrayMap, {Nums({1, 2, 3}), Method(TimesTen), Num(-1), Num(-3)}),
            (std::vector<double>{30, 20, 10}));
  EXPECT_EQ(g_Indexes, (std::vector<double>{2, 1, 0}));
  EXPECT_EQ(RealsOf("array_copy_while", F_ArrayCopyWhile, {Nums({1, 2, 5, 1}), Method(BelowThree)}),
            (std::vector<double>{1, 2}));
  EXPECT_EQ(RealsOf("array_filter", F_ArrayFilter, {Nums({1, 2, 3, 4}), Method(IsEven)}), (std::vector<double>{2, 4}));

  const RValue a = Nums({1, 2, 3, 4});
  EXPECT_EQ(Real("array_filter_ext", F_ArrayFilterExt, {a, Method(IsEven)}), 2);
  EXPECT_EQ(Reals(a), (std::vector<double>{2, 4, 3, 4}));
  const RValue b = Nums({1, 2, 3, 4, 6});
  EXPECT_EQ(Real("array_filter_ext", F_ArrayFilterExt, {b, Method(IsEven), Num(3), Num(-4)}), 2);
  EXPECT_EQ(Reals(b), (std::vector<double>{1, 2, 2, 4, 6})) << "written back from the start, backwards";

  const RValue c = Nums({1, 2, 3});
  EXPECT_EQ(Real("array_map_ext", F_ArrayMapExt, {c, Method(TimesTen), Num(1)}), 2);
  EXPECT_EQ(Reals(c), (std::vector<double>{1, 20, 30}));
  EXPECT_EQ(Real("array_map_ext", F_ArrayMapExt, {c, Method(TimesTen), Num(0), Num(0)}), 0);

  const RValue d = Nums({1, 2, 1, 3, 2});
  EXPECT_EQ(Real("array_unique_ext", F_ArrayUniqueExt, {d}), 3);
  EXPECT_EQ(Reals(d), (std::vector<double>{1, 2, 3, 3, 2}));
  const RValue e = List({S("b"), S("a"), S("b"), S("a")});
  EXPECT_EQ(Real("array_unique_ext", F_ArrayUniqueExt, {e, Num(-1), Num(-4)}), 2);
  EXPECT_EQ(objtest::Text(e.pArray->items[3]), "a");
  EXPECT_EQ(objtest::Text(e.pArray->items[2]), "b");
  EXPECT_EQ(RealsOf("array_unique", F_ArrayUnique, {Nums({3, 1, 3, 1, 2})}), (std::vector<double>{3, 1, 2}));

  RValue frozen = Nums({1, 2});
  frozen.pArray->flags |= ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(Raised("array_map_ext", F_ArrayMapExt, {frozen, Method(TimesTen)}),
            "array_map_ext :: argument 0 cannot be an immutable array");
  EXPECT_EQ(RealsOf("array_map", F_ArrayMap, {frozen, Method(TimesTen)}), (std::vector<double>{10, 20}));
}

TEST_F(ArrayRanges, ShufflesPermuteOnlyTheirRange) {
  Random_SetSeed(7);
  const RValue a = Nums({0, 1, 2, 3, 4, 5});
  bool moved = false;
  for (int round = 0; round < 20; ++round) {
    Call("array_shuffle_ext", F_ArrayShuffleExt, {a, Num(1), Num(3)});
    std::vector<double> v = Reals(a);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[4], 4);
    EXPECT_EQ(v[5], 5);
    moved = moved || v[1] != 1 || v[2] != 2;
    std::sort(v.begin() + 1, v.begin() + 4);
    EXPECT_EQ(v, (std::vector<double>{0, 1, 2, 3, 4, 5}));
  }
  EXPECT_TRUE(moved);

  const RValue source = Nums({0, 1, 2, 3, 4, 5});
  std::vector<double> copy = RealsOf("array_shuffle", F_ArrayShuffle, {source, Num(4), Num(-3)});
  std::sort(copy.begin(), copy.end());
  EXPECT_EQ(copy, (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(Reals(source), (std::vector<double>{0, 1, 2, 3, 4, 5})) << "the source is unchanged";

  // The same seed gives the same order: every draw comes from the one generator.
  Random_SetSeed(99);
  const std::vector<double> first = RealsOf("array_shuffle", F_ArrayShuffle, {source});
  Random_SetSeed(99);
  EXPECT_EQ(RealsOf("array_shuffle", F_ArrayShuffle, {source}), first);
  EXPECT_TRUE(RealsOf("array_shuffle", F_ArrayShuffle, {Nums({})}).empty());
}

TEST_F(ArrayRanges, UnionAndIntersection) {
  EXPECT_EQ(RealsOf("array_union", F_ArrayUnion, {Nums({1, 2}), Nums({2, 3, 1})}), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(RealsOf("array_intersection", F_ArrayIntersection, {Nums({1, 2, 2, 3}), Nums({2, 3}), Nums({3, 2})}),
            (std::vector<double>{2, 3}));
  // A value missing from a middle argument is not restored by a later one.
  EXPECT_EQ(RealsOf("array_intersection", F_ArrayIntersection, {Nums({1, 2}), Nums({1, 2}), Nums({2}), Nums({1, 2})}),
            (std::vector<double>{2}));
  EXPECT_TRUE(RealsOf("array_intersection", F_ArrayIntersection, {Nums({1}), Nums({})}).empty());
  EXPECT_EQ(Raised("array_union", F_ArrayUnion, {Nums({1})}), "array_union :: needs at least 2 arguments to operate on");
  EXPECT_EQ(Raised("array_intersection", F_ArrayIntersection, {Nums({1})}),
            "array_intersection :: needs at least 2 arguments to operate on");
  EXPECT_EQ(Raised("array_union", F_ArrayUnion, {Nums({1}), Nums({2}), Num(3)}), "array_union :: argument 2 is not an array");
  g_ErrorsSuppressed = true;
  EXPECT_TRUE(RealsOf("array_union", F_ArrayUnion, {Nums({1}), Num(3)}).empty()) << "nothing added before the report";
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
}

// A callback that cuts the array short: the visit keeps its count, skips what is gone, and
// neither reads nor writes past the new end.
TEST_F(ArrayRanges, CallbacksThatShrinkTheArray) {
  const struct {
    const char* name;
    BuiltinFn fn;
    double answer;  // NaN: an array, whose length is checked
  } rows[] = {
      {"array_map_ext", F_ArrayMapExt, 1},     {"array_filter_ext", F_ArrayFilterExt, 1},
      {"array_foreach", F_ArrayForeach, NAN},  {"array_map", F_ArrayMap, NAN},
      {"array_filter", F_ArrayFilter, NAN},    {"array_copy_while", F_ArrayCopyWhile, NAN},
      {"array_all", F_ArrayAll, NAN},          {"array_find_index", F_ArrayFindIndex, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const RValue a = Nums({1, 2, 3, 4, 5});
    g_Victim = a.pArray;
    g_Indexes.clear();
    const RValue& r = Call(row.name, row.fn, {a, Method(CutsToOne)});
    EXPECT_EQ(g_Indexes, (std::vector<double>{0}));
    EXPECT_EQ(a.pArray->length, 1);
    if (!std::isnan(row.answer)) {
      EXPECT_EQ(r.val, row.answer);
    }
    if (RValueKindOf(&r) == RVK_ARRAY) {
      EXPECT_LE(r.pArray->length, 1);
    }
  }
  // Backwards, the elements below the cut are still visited.
  const RValue b = Nums({1, 2, 3, 4, 5});
  g_Victim = b.pArray;
  g_Indexes.clear();
  EXPECT_EQ(Real("array_map_ext", F_ArrayMapExt, {b, Method(CutsToOne), Num(-1), Num(-5)}), 2);
  EXPECT_EQ(g_Indexes, (std::vector<double>{4, 0}));
  EXPECT_EQ(b.pArray->length, 1);

  const RValue c = Nums({1, 2, 3});
  g_Victim = c.pArray;
  g_Indexes.clear();
  EXPECT_EQ(Truth("array_reduce", F_ArrayReduce, {c, Method(CutsToOne), Num(0)}), 1) << "the last answer";
  EXPECT_EQ(g_Indexes, (std::vector<double>{0}));
}

TEST_F(ArrayRanges, AnElementDroppedDuringItsCallIsStillReadable) {
  std::string long_text(100, 'q');
  RValue text = objtest::Str(long_text.c_str());
  const RValue a = List({text});
  RValueDestroy(&text);  // the array holds the only reference
  g_Victim = a.pArray;
  Call("array_foreach", F_ArrayForeach, {a, Method(EmptiesThenReads)});
  EXPECT_EQ(g_Texts, (std::vector<std::string>{long_text}));
}

TEST_F(ArrayRanges, CallbacksThatMoveTheStorage) {
  const RValue a = Nums({1, 2, 3});
  g_Victim = a.pArray;
  EXPECT_EQ(RealsOf("array_map", F_ArrayMap, {a, Method(Appends)}), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(g_Indexes, (std::vector<double>{0, 1, 2})) << "the count taken at the start";
  EXPECT_EQ(a.pArray->length, 303);
}

}  // namespace
