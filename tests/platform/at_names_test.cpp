// The '@' tidy of a directory: files move into the directories their names describe, and never
// out of the directory they start in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/at_names.h"

namespace fs = std::filesystem;

namespace {

class AtNames : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vnatXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = fs::path(name) / "run";
    fs::create_directory(root);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, ec);
    fs::remove_all(root.parent_path(), ec);
  }
  void Write(const std::string& name) { std::ofstream(root / name) << name; }
  fs::path root;
};

TEST_F(AtNames, MovesWhatStaysInsideAndRefusesTheRest) {
  struct Case {
    const char* name;
    const char* expected;  // where it ends up, relative to the directory
  };
  const Case cases[] = {
      {"a@b@c", "a/b/c"},
      {"levels@map", "levels/map"},
      {"plain", "plain"},
      {"a@..@..@x", "a@..@..@x"},  // would climb out
      {"@x", "@x"},                // would become "/x"
      {"x@", "x@"},                // no file name
      {"a@@b", "a@@b"},
      {"a@.@b", "a@.@b"},
  };
  for (const Case& c : cases) Write(c.name);
  Platform_TidyAtNames(root.c_str());
  for (const Case& c : cases) {
    EXPECT_TRUE(fs::is_regular_file(root / c.expected)) << c.name;
    std::ifstream in(root / c.expected);
    std::string text;
    in >> text;
    EXPECT_EQ(text, c.name);
  }
  EXPECT_FALSE(fs::exists(root.parent_path() / "x"));
}

TEST_F(AtNames, ReadOnlyHiddenDirectoriesAndLinkedPartsStay) {
  Write("ro@f");
  fs::permissions(root / "ro@f", fs::perms::owner_read);
  Write(".hidden@f");
  fs::create_directory(root / "dir@f");
  // A link in place of a directory part would lead outside.
  fs::create_directory(root.parent_path() / "outside");
  fs::create_directory_symlink(root.parent_path() / "outside", root / "link");
  Write("link@f");
  Platform_TidyAtNames(root.c_str());
  EXPECT_TRUE(fs::exists(root / "ro@f"));
  EXPECT_TRUE(fs::exists(root / ".hidden@f"));
  EXPECT_TRUE(fs::is_directory(root / "dir@f"));
  EXPECT_TRUE(fs::exists(root / "link@f"));
  EXPECT_FALSE(fs::exists(root.parent_path() / "outside" / "f"));

  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Platform_MoveAtName(fd, "link@f"), AT_NAME_REFUSED);
  EXPECT_EQ(Platform_MoveAtName(fd, "plain"), AT_NAME_NO_AT);
  EXPECT_EQ(Platform_MoveAtName(fd, "missing@f"), AT_NAME_FAILED);
  close(fd);
}

}  // namespace
