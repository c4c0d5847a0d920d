// Path texts: lexical full paths, whole-component containment and joining.
#include "engine/io/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FullCase {
  const char* base;
  const char* name;
  const char* full;
};

TEST(PathText, MakeFullResolvesLexically) {
  const FullCase cases[] = {
      {"/g", "a.txt", "/g/a.txt"},
      {"/g", "./a/./b", "/g/a/b"},
      {"/g/h", "../a", "/g/a"},
      {"/g", "../../../a", "/a"},          // ".." at the root stays there
      {"/g", "a\\b\\..\\c", "/g/a/c"},     // a script's '\' separates
      {"/g", "\\abs\\x", "/abs/x"},        // and a leading one makes it absolute
      {"/g", "/x//y/", "/x/y"},
      {"/g", "a/..", "/g"},
      {"/", "..", "/"},
      {"/g", "sub/../../x", "/x"},
      {"/g", "..a/b..", "/g/..a/b.."},     // only whole ".." components climb
  };
  for (const FullCase& c : cases) {
    char out[256];
    ASSERT_TRUE(Path_MakeFull(c.base, c.name, out, sizeof out)) << c.name;
    EXPECT_STREQ(out, c.full) << c.base << " + " << c.name;
  }
}

TEST(PathText, SystemPathsKeepBackslashes) {
  char out[64];
  ASSERT_TRUE(Path_MakeFullSystem("/g\\h", "a\\b", out, sizeof out));
  EXPECT_STREQ(out, "/g\\h/a\\b");
}

TEST(PathText, MakeFullRefusesWhatDoesNotFit) {
  char out[8];
  EXPECT_FALSE(Path_MakeFull("/abc", "defgh", out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(Path_MakeFull("/abc", "d", out, sizeof out));  // exactly fits with its zero
  EXPECT_STREQ(out, "/abc/d");
}

struct RestCase {
  const char* dir;
  const char* full;
  const char* rest;  // null: not inside
};

TEST(PathText, RestInMatchesWholeComponentsOnly) {
  const RestCase cases[] = {
      {"/data/dir", "/data/dir/x", "/x"},
      {"/data/dir/", "/data/dir/x", "/x"},
      {"/data/dir", "/data/dir", ""},
      {"/data/dir/", "/data/dir", ""},
      {"/data/dir", "/data/dir2", nullptr},
      {"/data/dir", "/data/dir2/x", nullptr},
      {"/data/dir", "/data", nullptr},
      {"/", "/x", "/x"},
      {"", "/x", nullptr},
  };
  for (const RestCase& c : cases) {
    const char* rest = Path_RestIn(c.dir, c.full);
    if (!c.rest) {
      EXPECT_EQ(rest, nullptr) << c.dir << " / " << c.full;
    } else {
      ASSERT_NE(rest, nullptr) << c.dir << " / " << c.full;
      EXPECT_STREQ(rest, c.rest);
    }
  }
}

TEST(PathText, JoinPutsOneSeparatorBetween) {
  const struct {
    const char* dir;
    const char* rest;
    const char* out;
  } cases[] = {
      {"/s/", "/x", "/s/x"}, {"/s", "/x", "/s/x"}, {"/s/", "", "/s/"},
      {"/", "/x", "/x"},     {"", "/x", "x"},      {"/s/", "a/b", "/s/a/b"},
  };
  for (const auto& c : cases) {
    char out[64];
    ASSERT_TRUE(Path_Join(c.dir, c.rest, out, sizeof out)) << c.dir << c.rest;
    EXPECT_STREQ(out, c.out);
  }
  char small[4];
  EXPECT_FALSE(Path_Join("/save/", "/x", small, sizeof small));
  EXPECT_STREQ(small, "");
}

}  // namespace
