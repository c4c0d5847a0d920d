// Allow-lists: whole names without letter case, prefixes on whole components, newest first.
#include "engine/io/allow_list.h"

#include <gtest/gtest.h>

namespace {

class AllowListTest : public ::testing::Test {
 protected:
  void TearDown() override { AllowList_Clear(&list); }
  AllowList list;
};

TEST_F(AllowListTest, EmptyListMatchesNothing) {
  EXPECT_FALSE(AllowList_Match(&list, "/a"));
  EXPECT_FALSE(AllowList_MatchPrefix(&list, "/a"));
  EXPECT_FALSE(AllowList_Match(&list, nullptr));
}

TEST_F(AllowListTest, EntriesMatchByKind) {
  AllowList_Add(&list, "/Home/U/Pick.TXT", false);
  AllowList_Add(&list, "/data/dir", true);
  AllowList_Add(&list, "/shared/", true);
  AllowList_Add(&list, "/x/./y/../Tidy.txt", false);
  const struct {
    const char* path;
    bool match;
    bool prefix;
  } cases[] = {
      {"/home/u/pick.txt", true, false},  // whole names ignore ASCII letter case
      {"/home/u/pick.txt2", false, false},
      {"/data/dir", true, true},
      {"/data/dir/a/b", true, true},
      {"/data/dir2", false, false},       // a prefix covers whole components only
      {"/data/dir2/a", false, false},
      {"/DATA/dir/a", false, false},      // and is exact about case
      {"/shared/f", true, true},
      {"/sharedx", false, false},
      {"/x/tidy.txt", true, false},       // absolute entries are kept normalised
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AllowList_Match(&list, c.path), c.match) << c.path;
    EXPECT_EQ(AllowList_MatchPrefix(&list, c.path), c.prefix) << c.path;
  }
}

TEST_F(AllowListTest, EmptyPrefixAllowsNothing) {
  AllowList_Add(&list, "", true);
  EXPECT_FALSE(AllowList_Match(&list, "/etc/passwd"));
}

TEST_F(AllowListTest, ClearForgetsEveryEntry) {
  AllowList_Add(&list, "/a", false);
  AllowList_Add(&list, "/b", true);
  AllowList_Clear(&list);
  EXPECT_FALSE(AllowList_Match(&list, "/a"));
  EXPECT_FALSE(AllowList_Match(&list, "/b/c"));
}

}  // namespace
