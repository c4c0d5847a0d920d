// ds_list: growth, positions in and out of range, set past the end, marks, searching,
// sorting, shuffling, copying and the errors of every built-in.
#include "engine/lib/ds_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/lib/ds_nested.h"
#include "engine/core/random.h"
#include "engine/platform/console_capture.h"
#include "tests/lib/ds_call.h"

namespace {

using namespace dstest;
using testvalues::ReportedQuietly;

class DsList : public DsFixture {
 protected:
  double NewList(std::vector<double> numbers = {}) {
    const double l = Real("ds_list_create", {});
    for (double d : numbers) Do("ds_list_add", {Num(l), Num(d)});
    return l;
  }
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  static CDS_List* ListAt(double index) { return DsList_Find(static_cast<int32_t>(index)); }
  static std::vector<double> Numbers(double index) {
    std::vector<double> out;
    CDS_List* l = ListAt(index);
    for (int32_t i = 0; l && i < l->count; ++i) {
      EXPECT_EQ(RValueKindOf(&l->items[i]), RVK_NUMBER) << "item " << i;
      out.push_back(l->items[i].val);
    }
    return out;
  }
};

TEST_F(DsList, AddGrowsBySixteenUpTo128ThenByAnEighth) {
  const double l = NewList();
  std::vector<int32_t> capacities;
  for (int i = 0; i < 200; ++i) {
    Do("ds_list_add", {Num(l), Num(i)});
    if (capacities.empty() || capacities.back() != ListAt(l)->capacity) capacities.push_back(ListAt(l)->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
  EXPECT_EQ(Real("ds_list_size", {Num(l)}), 200.0);
  EXPECT_EQ(Real("ds_list_find_value", {Num(l), Num(199)}), 199.0);
}

TEST_F(DsList, InsertAndSetGrowToCountPlusSixteen) {
  const double a = NewList();
  for (int i = 0; i < 16; ++i) Do("ds_list_insert", {Num(a), Num(0), Num(i)});
  EXPECT_EQ(ListAt(a)->capacity, 16);
  Do("ds_list_insert", {Num(a), Num(0), Num(99)});
  EXPECT_EQ(ListAt(a)->capacity, 32) << "count 16 + 16";
  const double b = NewList();
  Do("ds_list_set", {Num(b), Num(40), Num(1)});
  EXPECT_EQ(ListAt(b)->capacity, 57);
}

TEST_F(DsList, SetPastTheEndFillsWithWhatTheStorageHolds) {
  const double fresh = NewList();
  Do("ds_list_set", {Num(fresh), Num(5), Num(7)});
  EXPECT_EQ(Numbers(fresh), (std::vector<double>{0, 0, 0, 0, 0, 7}));

  const double cleared = NewList({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  Do("ds_list_clear", {Num(cleared)});
  EXPECT_EQ(Real("ds_list_size", {Num(cleared)}), 0.0);
  Do("ds_list_set", {Num(cleared), Num(5), Num(7)});
  CDS_List* l = ListAt(cleared);
  ASSERT_EQ(l->count, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RValueKindOf(&l->items[i]), RVK_UNDEFINED) << i;
  EXPECT_EQ(l->items[5].val, 7.0);
}

TEST_F(DsList, PositionsOutsideTheListChangeNothing) {
  const double l = NewList({10, 20});
  Do("ds_list_insert", {Num(l), Num(2), Num(30)});
  EXPECT_EQ(Numbers(l), (std::vector<double>{10, 20, 30})) << "inserting at the count appends";
  Do("ds_list_insert", {Num(l), Num(4), Num(40)});
  Do("ds_list_insert", {Num(l), Num(-1), Num(40)});
  Do("ds_list_replace", {Num(l), Num(3), Num(40)});
  Do("ds_list_replace", {Num(l), Num(-1), Num(40)});
  Do("ds_list_delete", {Num(l), Num(3)});
  Do("ds_list_delete", {Num(l), Num(-1)});
  EXPECT_EQ(Numbers(l), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(KindOf("ds_list_find_value", {Num(l), Num(3)}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_list_find_value", {Num(l), Num(-1)}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_list_is_map", {Num(l), Num(3)}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_list_is_list", {Num(l), Num(-1)}), RVK_UNDEFINED);
  EXPECT_EQ(Real("ds_list_mark_as_list", {Num(l), Num(3)}), -1.0);
  Do("ds_list_replace", {Num(l), Num(1), Num(25)});
  EXPECT_EQ(Real("ds_list_find_value", {Num(l), Num(1.9)}), 25.0) << "positions are truncated";
}

TEST_F(DsList, DeleteMovesTheTailDownAndLeavesTheVacatedSlotReal0) {
  const double l = NewList();
  Do("ds_list_add", {Num(l), values.Str("a"), values.Str("b"), values.Str("c")});
  Do("ds_list_delete", {Num(l), Num(0)});
  CDS_List* list = ListAt(l);
  ASSERT_EQ(list->count, 2);
  EXPECT_STREQ(list->items[0].pRefString->text, "b");
  EXPECT_STREQ(list->items[1].pRefString->text, "c");
  EXPECT_EQ(list->items[2].kind, RVK_NUMBER);
  EXPECT_EQ(list->items[2].v64, 0);
  Do("ds_list_delete", {Num(l), Num(1)});
  Do("ds_list_delete", {Num(l), Num(0)});
  EXPECT_EQ(Real("ds_list_size", {Num(l)}), 0.0);
  EXPECT_EQ(Real("ds_list_empty", {Num(l)}), 1.0);
}

TEST_F(DsList, FindIndexGivesTheFirstEqualItem) {
  const double l = NewList({4, 5, 4});
  EXPECT_EQ(Real("ds_list_find_index", {Num(l), Num(4)}), 0.0);
  EXPECT_EQ(Real("ds_list_find_index", {Num(l), testvalues::I32(5)}), 1.0) << "numbers of any kind by value";
  EXPECT_EQ(Real("ds_list_find_index", {Num(l), Num(6)}), -1.0);
  EXPECT_EQ(Real("ds_list_find_index", {Num(l), values.Str("4")}), 0.0) << "a text is read as a number";
}

TEST_F(DsList, SetPreAndPostAnswerTheNewAndTheOldValue) {
  const double l = NewList({1, 2});
  EXPECT_EQ(Real("ds_list_set_post", {Num(l), Num(1), Num(20)}), 2.0);
  EXPECT_EQ(Real("ds_list_set_pre", {Num(l), Num(0), Num(10)}), 10.0);
  EXPECT_EQ(Real("ds_list_set_post", {Num(l), Num(3), Num(40)}), 0.0) << "the slot past the end held real 0";
  EXPECT_EQ(Numbers(l), (std::vector<double>{10, 20, 0, 40}));
  RValue r = Call("ds_list_set", {Num(l), Num(0), Num(11)});
  EXPECT_EQ(r.kind, RVK_UNDEFINED);
  EXPECT_EQ(Numbers(l)[0], 11.0);
}

TEST_F(DsList, NegativePositionsInSetPrintOrRaise) {
  const double l = NewList({1});
  {
    ConsoleCapture capture(&g_DebugConsole);
    EXPECT_EQ(RaisedBy("ds_list_set", {Num(l), Num(-3), Num(9)}), "");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"LIST 0 index is negative (-3)\n"}));
  }
  EXPECT_EQ(RaisedBy("ds_list_set_pre", {Num(l), Num(-3), Num(9)}), "DS_LIST index is negative (-3)\n");
  EXPECT_EQ(RaisedBy("ds_list_set_post", {Num(l), Num(-3), Num(9)}), "DS_LIST index is negative (-3)\n");
  EXPECT_EQ(Numbers(l), (std::vector<double>{1}));
}

// The count and its 16 spare slots must fit an int32: such positions are refused, not
// wrapped into a negative capacity.
TEST_F(DsList, HugePositionsAreRefused) {
  const double l = NewList({1});
  for (const char* name : {"ds_list_set", "ds_list_set_pre", "ds_list_set_post"}) {
    for (int32_t position : {INT_MAX, INT_MAX - 16}) {
      EXPECT_EQ(RaisedBy(name, {Num(l), Num(position), Num(9)}),
                "DS_LIST index is too large (" + std::to_string(position) + ")\n")
          << name << " " << position;
    }
  }
  EXPECT_EQ(Numbers(l), (std::vector<double>{1}));
  EXPECT_EQ(ListAt(l)->capacity, 16);
}

TEST_F(DsList, AddWithoutAValueRaisesTheMissingIndexError) {
  const double l = NewList();
  EXPECT_EQ(RaisedBy("ds_list_add", {Num(l)}), kMissing);
  EXPECT_EQ(RaisedBy("ds_list_add", {}), kMissing);
  Do("ds_list_add", {Num(l), Num(1), Num(2), Num(3)});
  EXPECT_EQ(Numbers(l), (std::vector<double>{1, 2, 3})) << "every value after the list, in order";
}

TEST_F(DsList, MarksAreReportedAndNeverHandedBack) {
  const double l = NewList({7, 8});
  EXPECT_EQ(Real("ds_list_mark_as_list", {Num(l), Num(0)}), 7.0);
  EXPECT_EQ(KindOf("ds_list_is_list", {Num(l), Num(0)}), RVK_BOOL);
  EXPECT_EQ(Real("ds_list_find_value", {Num(l), Num(0)}), 7.0) << "the kind comes back without the mark";
  RValue isList = Call("ds_list_is_list", {Num(l), Num(0)});
  RValue isMap = Call("ds_list_is_map", {Num(l), Num(0)});
  EXPECT_EQ(isList.val, 1.0);
  EXPECT_EQ(isMap.val, 0.0);
  EXPECT_EQ(Real("ds_list_mark_as_map", {Num(l), Num(0)}), 7.0);
  isList = Call("ds_list_is_list", {Num(l), Num(0)});
  isMap = Call("ds_list_is_map", {Num(l), Num(0)});
  EXPECT_EQ(isList.val, 1.0) << "a list mark stays when a map mark is added";
  EXPECT_EQ(isMap.val, 1.0);
  EXPECT_EQ(ListAt(l)->items[0].kind, RVK_NUMBER | 0xC0000000u);
  isMap = Call("ds_list_is_map", {Num(l), Num(1)});
  EXPECT_EQ(isMap.val, 0.0);
}

TEST_F(DsList, SortOrdersNumbersAndTextsBothWays) {
  const double l = NewList({3, 1, 2});
  Do("ds_list_sort", {Num(l), testvalues::Bool(1)});
  EXPECT_EQ(Numbers(l), (std::vector<double>{1, 2, 3}));
  Do("ds_list_sort", {Num(l), Num(0)});
  EXPECT_EQ(Numbers(l), (std::vector<double>{3, 2, 1}));

  const double t = NewList();
  Do("ds_list_add", {Num(t), values.Str("a"), values.Str("B"), values.Str("ab"), values.Str("A")});
  Do("ds_list_sort", {Num(t), Num(1)});
  std::vector<std::string> texts;
  for (int32_t i = 0; i < ListAt(t)->count; ++i) texts.push_back(ListAt(t)->items[i].pRefString->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "B", "a", "ab"})) << "by bytes";
}

TEST_F(DsList, SortKeepsMarksWithTheirItems) {
  const double l = NewList({5, 3, 4});
  Do("ds_list_mark_as_list", {Num(l), Num(0)});
  Do("ds_list_sort", {Num(l), Num(1)});
  EXPECT_EQ(Numbers(l), (std::vector<double>{3, 4, 5}));
  RValue r = Call("ds_list_is_list", {Num(l), Num(2)});
  EXPECT_EQ(r.val, 1.0);
}

// Undefined is less on either side: the sort must still end with every item present.
TEST_F(DsList, SortWithUnorderedItemsKeepsEveryItem) {
  const double l = NewList();
  for (int i = 0; i < 300; ++i)
    Do("ds_list_add", {Num(l), i % 3 == 0 ? Make(RVK_UNDEFINED) : Num(300 - i)});
  Do("ds_list_sort", {Num(l), Num(1)});
  Do("ds_list_sort", {Num(l), Num(0)});
  CDS_List* list = ListAt(l);
  ASSERT_EQ(list->count, 300);
  int undefinedCount = 0;
  double sum = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (RValueKindOf(&list->items[i]) == RVK_UNDEFINED) {
      ++undefinedCount;
    } else {
      sum += list->items[i].val;
    }
  }
  EXPECT_EQ(undefinedCount, 100);
  double expected = 0;
  for (int i = 0; i < 300; ++i)
    if (i % 3 != 0) expected += 300 - i;
  EXPECT_EQ(sum, expected);
}

TEST_F(DsList, ASortThatRaisesLeavesTheListAsItWas) {
  const double l = NewList({3, 1});
  Do("ds_list_add", {Num(l), Make(RVK_UNSET)});
  Do("ds_list_add", {Num(l), Num(2)});
  EXPECT_EQ(RaisedBy("ds_list_sort", {Num(l), Num(1)}), "Cannot compare unset variables");
  CDS_List* list = ListAt(l);
  EXPECT_EQ(list->items[0].val, 3.0);
  EXPECT_EQ(list->items[1].val, 1.0);
  EXPECT_EQ(list->items[2].kind, RVK_UNSET);
  EXPECT_EQ(list->items[3].val, 2.0);
}

TEST_F(DsList, ShuffleDrawsTwicePerSwapEightSwapsPerItem) {
  const double one = NewList({42});
  Random_SetSeed(77);
  RandomState before, after;
  Random_SaveState(&before);
  Do("ds_list_shuffle", {Num(one)});
  Random_SaveState(&after);
  Random_RestoreState(&before);
  for (int i = 0; i < 16; ++i) Random_Next();
  RandomState expected;
  Random_SaveState(&expected);
  EXPECT_EQ(std::memcmp(&after, &expected, sizeof after), 0);
  EXPECT_EQ(Numbers(one), (std::vector<double>{42}));

  const double empty = NewList();
  Random_SaveState(&before);
  Do("ds_list_shuffle", {Num(empty)});
  Random_SaveState(&after);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "an empty list draws nothing";

  const double many = NewList({1, 2, 3, 4, 5, 6, 7, 8});
  Do("ds_list_shuffle", {Num(many)});
  std::vector<double> shuffled = Numbers(many);
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(DsList, CopyTakesCountCapacityAndMarks) {
  const double src = NewList();
  for (int i = 0; i < 20; ++i) Do("ds_list_add", {Num(src), Num(i)});
  Do("ds_list_mark_as_map", {Num(src), Num(3)});
  const double dst = NewList({100, 101});
  Do("ds_list_copy", {Num(dst), Num(src)});
  EXPECT_EQ(ListAt(dst)->count, 20);
  EXPECT_EQ(ListAt(dst)->capacity, ListAt(src)->capacity);
  RValue r = Call("ds_list_is_map", {Num(dst), Num(3)});
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(Numbers(dst)[19], 19.0);

  // A larger destination shrinks onto the source's capacity.
  const double big = NewList();
  for (int i = 0; i < 100; ++i) Do("ds_list_add", {Num(big), values.Str("text")});
  Do("ds_list_copy", {Num(big), Num(src)});
  EXPECT_EQ(ListAt(big)->capacity, 32);
  EXPECT_EQ(ListAt(big)->count, 20);

  Do("ds_list_copy", {Num(src), Num(src)});
  EXPECT_EQ(ListAt(src)->count, 20);
  EXPECT_EQ(Numbers(src)[5], 5.0);
}

TEST_F(DsList, DestroyOfAnEmptySlotIsSilent) {
  const double a = NewList();
  NewList();
  Do("ds_list_destroy", {Num(a)});
  EXPECT_EQ(RaisedBy("ds_list_destroy", {Num(a)}), "");
  EXPECT_EQ(RaisedBy("ds_list_destroy", {Num(Ds_GetTable(DS_KIND_LIST)->length)}), kMissing);
  EXPECT_EQ(RaisedBy("ds_list_destroy", {Num(-1)}), kMissing);
}

struct MissingRow {
  const char* name;
  int extraArgs;
  uint32_t quietKind;  // the result when errors are suppressed
  double quietValue;
};

const MissingRow kMissingRows[] = {
    {"ds_list_clear", 0, RVK_UNDEFINED, 0},        {"ds_list_size", 0, RVK_NUMBER, 0},
    {"ds_list_empty", 0, RVK_UNDEFINED, 0},        {"ds_list_add", 1, RVK_UNDEFINED, 0},
    {"ds_list_insert", 2, RVK_UNDEFINED, 0},       {"ds_list_replace", 2, RVK_UNDEFINED, 0},
    {"ds_list_delete", 1, RVK_UNDEFINED, 0},       {"ds_list_find_index", 1, RVK_UNDEFINED, 0},
    {"ds_list_find_value", 1, RVK_UNDEFINED, 0},   {"ds_list_is_map", 1, RVK_UNDEFINED, 0},
    {"ds_list_is_list", 1, RVK_UNDEFINED, 0},      {"ds_list_mark_as_list", 1, RVK_NUMBER, -1},
    {"ds_list_mark_as_map", 1, RVK_NUMBER, -1},    {"ds_list_sort", 1, RVK_UNDEFINED, 0},
    {"ds_list_shuffle", 0, RVK_UNDEFINED, 0},      {"ds_list_set", 2, RVK_UNDEFINED, 0},
    {"ds_list_set_post", 2, RVK_UNDEFINED, 0},     {"ds_list_set_pre", 2, RVK_UNDEFINED, 0},
    {"ds_list_copy", 1, RVK_UNDEFINED, 0},
};

TEST_F(DsList, EveryBuiltInRaisesForAMissingList) {
  NewList();
  const double gone = NewList();
  Do("ds_list_destroy", {Num(gone)});
  for (const MissingRow& row : kMissingRows) {
    for (double index : {gone, -1.0, 99.0}) {
      std::vector<RValue> args{Num(index)};
      for (int i = 0; i < row.extraArgs; ++i) args.push_back(Num(0));
      EXPECT_EQ(RaisedBy(row.name, args), kMissing) << row.name << " " << index;
      RValue r = Make(RVK_UNDEFINED);
      EXPECT_TRUE(ReportedQuietly([&] { r = Call(row.name, args); })) << row.name;
      EXPECT_EQ(r.kind, row.quietKind) << row.name;
      if (r.kind == RVK_NUMBER) {
        EXPECT_EQ(r.val, row.quietValue) << row.name;
      }
      RValueDestroy(&r);
    }
  }
  // The destination is tested before the source.
  EXPECT_EQ(RaisedBy("ds_list_copy", {Num(0), Num(gone)}), kMissing);
}

TEST_F(DsList, NativeFunctions) {
  const int32_t l = DsList_Create();
  DsList_AddInt64(l, int64_t(1) << 40);
  DsList_AddMapIndex(l, 3);
  CDS_List* list = DsList_Get(l);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->items[0].kind, RVK_INT64);
  EXPECT_EQ(list->items[0].v64, int64_t(1) << 40);
  EXPECT_EQ(list->items[1].kind, RVK_NUMBER | DS_MARK_MAP);
  DsList_ClearIndex(l);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(testvalues::Raised([] { DsList_Get(57); }), kMissing);
  EXPECT_EQ(testvalues::Raised([] { DsList_AddInt64(57, 1); }), kMissing);
  EXPECT_EQ(testvalues::Raised([] { DsList_AddMapIndex(57, 1); }), kMissing);
  EXPECT_EQ(testvalues::Raised([] { DsList_ClearIndex(57); }), kMissing);
}

}  // namespace
