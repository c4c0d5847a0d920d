// Nested containers: marks destroy what they name once per operation, cycles end, copies of
// marks share their containers but never destroy one that took a slot later, and long chains
// do not exhaust the stack.
#include "engine/lib/ds_nested.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/ref_string.h"
#include "engine/lib/ds_list.h"
#include "tests/lib/ds_call.h"

namespace {

using namespace dstest;

class DsNested : public DsFixture {
 protected:
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  static double NewList() { return Real("ds_list_create", {}); }
  static int32_t NewMap() { return static_cast<int32_t>(Real("ds_map_create", {})); }
  static bool MapExists(double i) { return Real("ds_exists", {Num(i), Num(DS_KIND_MAP)}) == 1.0; }
  // Stores index in the map under a key of its own, marked as a nested list or map.
  static void PutMarked(int32_t map, double index, const char* addAs) {
    Do(addAs, {Num(map), Num(1000 + Real("ds_map_size", {Num(map)})), Num(index)});
  }
  // Appends index to list and marks it.
  static void AddMarked(double list, double index, const char* markAs) {
    Do("ds_list_add", {Num(list), Num(index)});
    Do(markAs, {Num(list), Num(Real("ds_list_size", {Num(list)}) - 1)});
  }
  static bool ListExists(double i) { return Real("ds_exists", {Num(i), Num(DS_KIND_LIST)}) == 1.0; }
  static int32_t LiveLists() { return Ds_CountLive(DS_KIND_LIST, nullptr, nullptr); }
};

TEST_F(DsNested, TwoListsMarkingEachOtherAreEachDestroyedOnce) {
  const double a = NewList(), b = NewList();
  AddMarked(a, b, "ds_list_mark_as_list");
  AddMarked(b, a, "ds_list_mark_as_list");
  Do("ds_list_destroy", {Num(a)});
  EXPECT_FALSE(ListExists(a));
  EXPECT_FALSE(ListExists(b));
  EXPECT_EQ(LiveLists(), 0);
}

TEST_F(DsNested, AListMarkedInsideItselfCanBeClearedAndDestroyed) {
  const double a = NewList();
  AddMarked(a, a, "ds_list_mark_as_list");
  Do("ds_list_clear", {Num(a)});
  EXPECT_TRUE(ListExists(a)) << "clearing does not destroy the list being cleared";
  AddMarked(a, a, "ds_list_mark_as_list");
  Do("ds_list_destroy", {Num(a)});
  EXPECT_FALSE(ListExists(a));
}

TEST_F(DsNested, ClearDestroysMarkedListsAndReleasesTheirValues) {
  const double holder = NewList(), inner = NewList(), plain = NewList();
  RValue text = Make(RVK_UNDEFINED);
  RValueSetString(&text, "owned by the inner list");
  Do("ds_list_add", {Num(inner), text});
  RValueDestroy(&text);
  AddMarked(holder, inner, "ds_list_mark_as_list");
  Do("ds_list_add", {Num(holder), Num(plain)});  // a number naming a list, but not marked
  Do("ds_list_clear", {Num(holder)});
  EXPECT_FALSE(ListExists(inner));
  EXPECT_TRUE(ListExists(plain));
  EXPECT_EQ(Real("ds_list_size", {Num(holder)}), 0.0);
  CDS_List* list = DsList_Find(static_cast<int32_t>(holder));
  EXPECT_EQ(list->items[0].kind, RVK_UNDEFINED) << "cleared items are undefined";
  EXPECT_EQ(list->items[1].kind, RVK_UNDEFINED);
}

TEST_F(DsNested, DeleteAndReplaceReleaseMarkedItemsWithoutDestroying) {
  const double holder = NewList(), a = NewList(), b = NewList();
  AddMarked(holder, a, "ds_list_mark_as_list");
  AddMarked(holder, b, "ds_list_mark_as_list");
  Do("ds_list_delete", {Num(holder), Num(0)});
  Do("ds_list_replace", {Num(holder), Num(0), Num(1)});
  Do("ds_list_destroy", {Num(holder)});
  EXPECT_TRUE(ListExists(a));
  EXPECT_TRUE(ListExists(b));
}

TEST_F(DsNested, AMapMarkOnAListMarkDestroysTheMapOfThatIndex) {
  const double holder = NewList();
  const double list1 = NewList();
  ASSERT_EQ(list1, 1.0);
  const int32_t map0 = NewMap(), map1 = NewMap();
  ASSERT_EQ(map1, 1);
  AddMarked(holder, 1, "ds_list_mark_as_list");
  Do("ds_list_mark_as_map", {Num(holder), Num(0)});
  Do("ds_list_clear", {Num(holder)});
  EXPECT_FALSE(MapExists(map1));
  EXPECT_TRUE(ListExists(list1));
  EXPECT_TRUE(MapExists(map0));
}

TEST_F(DsNested, AListHoldingAMapThatHoldsTheListEndsTheCycle) {
  const double list = NewList();
  const int32_t map = NewMap();
  AddMarked(list, map, "ds_list_mark_as_map");
  PutMarked(map, list, "ds_map_add_list");
  PutMarked(map, map, "ds_map_add_map");  // and the map inside itself
  Do("ds_list_destroy", {Num(list)});
  EXPECT_FALSE(MapExists(map));
  EXPECT_FALSE(ListExists(list));
  EXPECT_EQ(Ds_CountLive(DS_KIND_MAP, nullptr, nullptr), 0);
}

// The fault this guards: a copy shares the nested list; destroying the original destroys
// it, a new list takes its slot, and destroying the copy must leave that new list alone.
TEST_F(DsNested, ACopiedMarkNeverDestroysALaterContainerInTheSameSlot) {
  const double original = NewList(), nested = NewList();
  AddMarked(original, nested, "ds_list_mark_as_list");
  const double copy = NewList();
  Do("ds_list_copy", {Num(copy), Num(original)});
  RValue isList = Call("ds_list_is_list", {Num(copy), Num(0)});
  EXPECT_EQ(isList.val, 1.0) << "the copy still knows the item as a nested list";

  Do("ds_list_destroy", {Num(original)});
  EXPECT_FALSE(ListExists(nested));
  ASSERT_EQ(NewList(), original) << "the original's slot is refilled first";
  const double later = NewList();
  ASSERT_EQ(later, nested) << "the nested list's slot is handed out again";
  Do("ds_list_add", {Num(later), Num(5)});
  Do("ds_list_destroy", {Num(copy)});
  EXPECT_TRUE(ListExists(later));
  EXPECT_EQ(Real("ds_list_find_value", {Num(later), Num(0)}), 5.0);
}

TEST_F(DsNested, ACopiedMarkStillDestroysTheSharedContainerWhenItIsDestroyedFirst) {
  const double original = NewList(), nested = NewList();
  AddMarked(original, nested, "ds_list_mark_as_list");
  const double copy = NewList();
  Do("ds_list_copy", {Num(copy), Num(original)});
  Do("ds_list_destroy", {Num(copy)});
  EXPECT_FALSE(ListExists(nested));
  Do("ds_list_destroy", {Num(original)});  // finds the slot empty
  EXPECT_EQ(LiveLists(), 0);
}

TEST_F(DsNested, AMarkMadeBeforeItsListExistsNamesTheNextListThere) {
  const double holder = NewList();
  AddMarked(holder, 1, "ds_list_mark_as_list");
  const double made = NewList();
  ASSERT_EQ(made, 1.0);
  Do("ds_list_destroy", {Num(holder)});
  EXPECT_FALSE(ListExists(made));
}

TEST_F(DsNested, MarkedTextsNameTheListTheyReadAsAndOthersNone) {
  const double holder = NewList(), target = NewList();
  Do("ds_list_add", {Num(holder), values.Str("1"), values.Str("not a number")});
  Do("ds_list_mark_as_list", {Num(holder), Num(0)});
  Do("ds_list_mark_as_list", {Num(holder), Num(1)});
  ASSERT_EQ(target, 1.0);
  EXPECT_EQ(testvalues::Raised([&] { Do("ds_list_destroy", {Num(holder)}); }), "")
      << "a mark on a text that is not a number is released quietly";
  EXPECT_FALSE(ListExists(target));
}

TEST_F(DsNested, ALongChainIsDestroyedWithoutDeepRecursion) {
  constexpr int kLength = 20000;
  std::vector<double> lists;
  for (int i = 0; i < kLength; ++i) lists.push_back(NewList());
  for (int i = 0; i + 1 < kLength; ++i) AddMarked(lists[i], lists[i + 1], "ds_list_mark_as_list");
  Do("ds_list_destroy", {Num(lists[0])});
  EXPECT_EQ(LiveLists(), 0);
}

TEST_F(DsNested, ShutdownDestroysNestedContainersOnce) {
  const double a = NewList(), b = NewList();
  const int32_t map = NewMap();
  AddMarked(a, b, "ds_list_mark_as_list");
  AddMarked(b, map, "ds_list_mark_as_map");
  PutMarked(map, a, "ds_map_add_list");
  DsTables_DestroyAll();
  EXPECT_EQ(LiveLists(), 0);
  EXPECT_EQ(Ds_CountLive(DS_KIND_MAP, nullptr, nullptr), 0);
}

TEST_F(DsNested, ValuesHandedBackCarryNoMarkAndNoBookkeeping) {
  const double holder = NewList(), nested = NewList();
  AddMarked(holder, nested, "ds_list_mark_as_list");
  EXPECT_NE(DsList_Find(static_cast<int32_t>(holder))->items[0].flags, 0u) << "the stamp is kept";
  for (const char* name : {"ds_list_find_value", "ds_list_mark_as_map", "ds_list_set_post"}) {
    std::vector<RValue> args{Num(holder), Num(0)};
    if (std::string(name) == "ds_list_set_post") args.push_back(Num(nested));
    RValue r = Call(name, args);
    EXPECT_EQ(r.kind, RVK_NUMBER) << name;
    EXPECT_EQ(r.flags, 0u) << name;
    EXPECT_EQ(r.val, nested) << name;
  }
}

}  // namespace
