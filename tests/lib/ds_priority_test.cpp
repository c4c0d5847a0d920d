// ds_priority: the earliest entry wins ties, removal moves the last entry in, the container
// precision, empty queues, copies and the errors of the built-ins.
#include "engine/lib/ds_priority.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "tests/lib/ds_call.h"

namespace {

using namespace dstest;

class DsPriority : public DsFixture {
 protected:
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  static std::string Text(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    std::string text = RValueKindOf(&r) == RVK_STRING ? r.pRefString->text : "<kind " + std::to_string(r.kind) + ">";
    RValueDestroy(&r);
    return text;
  }
  static CDS_Priority* At(double i) {
    return static_cast<CDS_Priority*>(DsTable_Get(Ds_GetTable(DS_KIND_PRIORITY), static_cast<int32_t>(i)));
  }
  // a (5), b (1), c (5), d (1)
  double Abcd() {
    const double p = Real("ds_priority_create", {});
    const char* names[] = {"a", "b", "c", "d"};
    const double priorities[] = {5, 1, 5, 1};
    for (int i = 0; i < 4; ++i) Do("ds_priority_add", {Num(p), values.Str(names[i]), Num(priorities[i])});
    return p;
  }
};

TEST_F(DsPriority, TheEarliestEntryWinsTiesAndTheLastMovesIntoARemovedPlace) {
  const double p = Abcd();
  EXPECT_EQ(Text("ds_priority_find_max", {Num(p)}), "a");
  EXPECT_EQ(Text("ds_priority_find_min", {Num(p)}), "b");
  EXPECT_EQ(Text("ds_priority_delete_min", {Num(p)}), "b");
  EXPECT_EQ(Text("ds_priority_delete_min", {Num(p)}), "d") << "d took b's place";
  EXPECT_EQ(Text("ds_priority_find_max", {Num(p)}), "a");
  EXPECT_EQ(Real("ds_priority_size", {Num(p)}), 2.0);
}

TEST_F(DsPriority, RemovingTheMaximumMovesTheLastEntryToTheFront) {
  const double p = Abcd();
  EXPECT_EQ(Text("ds_priority_delete_max", {Num(p)}), "a");
  EXPECT_EQ(Text("ds_priority_find_min", {Num(p)}), "d") << "d is now entry 0";
  CDS_Priority* q = At(p);
  ASSERT_EQ(q->count, 3);
  for (int32_t i = q->count; i < q->valueCapacity; ++i) {
    EXPECT_EQ(q->values[i].kind, RVK_NUMBER);
    EXPECT_EQ(q->values[i].v64, 0) << "a vacated value slot holds nothing";
    EXPECT_EQ(q->priorities[i].kind, RVK_NUMBER);
    EXPECT_EQ(q->priorities[i].v64, 0);
  }
}

TEST_F(DsPriority, EmptyQueuesAnswerZeroForDeletesAndUndefinedForFinds) {
  const double p = Real("ds_priority_create", {});
  EXPECT_EQ(Real("ds_priority_delete_max", {Num(p)}), 0.0);
  EXPECT_EQ(Real("ds_priority_delete_min", {Num(p)}), 0.0);
  EXPECT_EQ(KindOf("ds_priority_find_max", {Num(p)}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_priority_find_min", {Num(p)}), RVK_UNDEFINED);
  EXPECT_EQ(Real("ds_priority_empty", {Num(p)}), 1.0);
}

TEST_F(DsPriority, ValueOperationsActOnTheFirstEqualEntryOnly) {
  const double p = Real("ds_priority_create", {});
  Do("ds_priority_add", {Num(p), Num(7), Num(1)});
  Do("ds_priority_add", {Num(p), Num(8), Num(2)});
  Do("ds_priority_add", {Num(p), Num(7), Num(3)});
  Do("ds_priority_change_priority", {Num(p), Num(7), Num(10)});
  EXPECT_EQ(Real("ds_priority_find_priority", {Num(p), Num(7)}), 10.0);
  EXPECT_EQ(At(p)->priorities[2].val, 3.0);
  Do("ds_priority_delete_value", {Num(p), Num(7)});
  EXPECT_EQ(Real("ds_priority_size", {Num(p)}), 2.0);
  EXPECT_EQ(Real("ds_priority_find_priority", {Num(p), Num(7)}), 3.0) << "the second 7 moved to the front";
  EXPECT_EQ(KindOf("ds_priority_find_priority", {Num(p), Num(9)}), RVK_UNDEFINED);
  Do("ds_priority_change_priority", {Num(p), Num(9), Num(1)});
  Do("ds_priority_delete_value", {Num(p), Num(9)});
  EXPECT_EQ(Real("ds_priority_size", {Num(p)}), 2.0);
}

TEST_F(DsPriority, PrioritiesWithinThePrecisionAreEqual) {
  const double p = Real("ds_priority_create", {});
  Do("ds_priority_add", {Num(p), Num(1), Num(2.000000001)});
  Do("ds_priority_add", {Num(p), Num(2), Num(2)});
  Do("ds_priority_add", {Num(p), Num(3), Num(2.000000002)});
  EXPECT_EQ(Real("ds_priority_find_max", {Num(p)}), 1.0);
  EXPECT_EQ(Real("ds_priority_find_min", {Num(p)}), 1.0);
  EXPECT_EQ(Real("ds_priority_find_priority", {Num(p), Num(2.000000000001)}), 2.0) << "values too";
  Ds_SetPrecision(0);
  EXPECT_EQ(Real("ds_priority_find_max", {Num(p)}), 3.0);
  EXPECT_EQ(Real("ds_priority_find_min", {Num(p)}), 2.0);
}

// Against undefined a comparison is unordered (-2), which counts as less on either side: the
// entry after the undefined priority becomes the least because 9 compared with undefined
// "is less".
TEST_F(DsPriority, AnUnorderedComparisonCountsAsLessOnEitherSide) {
  const double p = Real("ds_priority_create", {});
  Do("ds_priority_add", {Num(p), Num(1), Num(4)});
  Do("ds_priority_add", {Num(p), Num(2), Make(RVK_UNDEFINED)});
  Do("ds_priority_add", {Num(p), Num(3), Num(9)});
  EXPECT_EQ(Real("ds_priority_find_min", {Num(p)}), 3.0);
  EXPECT_EQ(Real("ds_priority_find_max", {Num(p)}), 3.0);
  Do("ds_priority_add", {Num(p), Num(4), Num(1)});
  EXPECT_EQ(Real("ds_priority_find_min", {Num(p)}), 4.0);
}

TEST_F(DsPriority, CopiesTakeEveryEntryAndSelfCopiesChangeNothing) {
  const double p = Abcd();
  Do("ds_priority_delete_min", {Num(p)});
  const double copy = Real("ds_priority_create", {});
  Do("ds_priority_add", {Num(copy), Num(0), Num(0)});
  Do("ds_priority_copy", {Num(copy), Num(p)});
  EXPECT_EQ(Real("ds_priority_size", {Num(copy)}), 3.0);
  EXPECT_EQ(Text("ds_priority_find_min", {Num(copy)}), "d");
  Do("ds_priority_copy", {Num(p), Num(p)});
  EXPECT_EQ(Real("ds_priority_size", {Num(p)}), 3.0);
  EXPECT_EQ(Text("ds_priority_delete_max", {Num(p)}), "a");
  EXPECT_EQ(Text("ds_priority_find_max", {Num(copy)}), "a") << "the copy keeps its own entries";
}

TEST_F(DsPriority, GrowsBothRunsBySixteenAndClearFreesThem) {
  const double p = Real("ds_priority_create", {});
  for (int i = 0; i < 17; ++i) Do("ds_priority_add", {Num(p), Num(i), Num(-i)});
  EXPECT_EQ(At(p)->valueCapacity, 32);
  EXPECT_EQ(At(p)->priorityCapacity, 32);
  EXPECT_EQ(Real("ds_priority_find_min", {Num(p)}), 16.0);
  Do("ds_priority_clear", {Num(p)});
  EXPECT_EQ(At(p)->valueCapacity, 0);
  EXPECT_EQ(Real("ds_priority_size", {Num(p)}), 0.0);
}

struct MissingRow {
  const char* name;
  int extraArgs;
};

const MissingRow kMissingRows[] = {
    {"ds_priority_destroy", 0},     {"ds_priority_clear", 0},       {"ds_priority_copy", 1},
    {"ds_priority_size", 0},        {"ds_priority_empty", 0},       {"ds_priority_add", 2},
    {"ds_priority_change_priority", 2}, {"ds_priority_find_priority", 1}, {"ds_priority_delete_value", 1},
    {"ds_priority_delete_min", 0},  {"ds_priority_find_min", 0},    {"ds_priority_delete_max", 0},
    {"ds_priority_find_max", 0},
};

TEST_F(DsPriority, EveryBuiltInRaisesForAMissingQueueAndAnswersUndefined) {
  Real("ds_priority_create", {});
  for (const MissingRow& row : kMissingRows) {
    std::vector<RValue> args{Num(1)};
    for (int i = 0; i < row.extraArgs; ++i) args.push_back(Num(0));
    EXPECT_EQ(RaisedBy(row.name, args), kMissing) << row.name;
    RValue r = Make(RVK_UNDEFINED);
    EXPECT_TRUE(testvalues::ReportedQuietly([&] { r = Call(row.name, args); }));
    EXPECT_EQ(r.kind, RVK_UNDEFINED) << row.name;
    RValueDestroy(&r);
  }
}

}  // namespace
