// Path mapping: names read from the bundle and written to the save area; names outside are refused
// unless allowed.
#include "engine/io/path_mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/io/file_roots.h"

namespace {

class PathMappingTest : public FileRootsTest {
 protected:
  // "{R}" in a table text stands for the temporary root.
  std::string Sub(const char* text) const {
    std::string s = text;
    for (size_t at; (at = s.find("{R}")) != std::string::npos;) s.replace(at, 3, root);
    return s;
  }
  std::string Bundle(const std::string& name, int* code = nullptr) {
    char out[2048];
    const int r = LoadSave_ResolveBundlePath(out, sizeof out, name.c_str());
    if (code) *code = r;
    return out;
  }
  std::string Save(const std::string& name, int* code = nullptr) {
    char out[2048];
    const int r = LoadSave_ResolveSavePath(out, sizeof out, name.c_str());
    if (code) *code = r;
    return out;
  }
  std::string Refusal(const std::string& full) const {
    return "Error! not allowing file operation with filename '" + full + "'.\n";
  }
};

struct MapCase {
  const char* name;
  const char* bundle;   // "" = refused
  const char* save;     // "" = refused
  const char* refused;  // the full path on the refusal line, or null when nothing is written
};

TEST_F(PathMappingTest, NamesMapIntoTheBundleAndTheSaveArea) {
  const MapCase cases[] = {
      {"scores.txt", "{R}/program/scores.txt", "{R}/save/scores.txt", nullptr},
      {"sub/a.txt", "{R}/program/sub/a.txt", "{R}/save/sub/a.txt", nullptr},
      {"sub\\a.txt", "{R}/program/sub/a.txt", "{R}/save/sub/a.txt", nullptr},
      {"./a/../b.txt", "{R}/program/b.txt", "{R}/save/b.txt", nullptr},
      {"{R}/cwd/c.txt", "{R}/program/c.txt", "{R}/save/c.txt", nullptr},
      {"{R}/work/w.txt", "{R}/program/w.txt", "{R}/save/w.txt", nullptr},
      {"{R}/save/s.txt", "", "{R}/save/s.txt", nullptr},  // already in the save area
      {"{R}/program/p.txt", "", "", "{R}/program/p.txt"},
      {"../x", "", "", "{R}/x"},
      {"..\\x", "", "", "{R}/x"},
      {"sub/../../x", "", "", "{R}/x"},
      {"../cwd2/x", "", "", "{R}/cwd2/x"},    // shares the current directory's first letters
      {"{R}/work2/x", "", "", "{R}/work2/x"},  // and the working directory's
      {"{R}/save2/x", "", "", "{R}/save2/x"},  // and the save directory's
      {"/etc/passwd", "", "", "/etc/passwd"},
  };
  for (const MapCase& c : cases) {
    debug.console.lines.clear();
    const std::string name = Sub(c.name);
    int code = 1;
    EXPECT_EQ(Bundle(name, &code), Sub(c.bundle)) << name;
    EXPECT_EQ(code, 0) << name;
    EXPECT_TRUE(debug.lines().empty()) << name << ": bundle refusals are silent";
    EXPECT_EQ(Save(name, &code), Sub(c.save)) << name;
    EXPECT_EQ(code, 0) << name;
    std::vector<std::string> expected;
    if (c.refused) expected.push_back(Refusal(Sub(c.refused)));
    EXPECT_EQ(debug.lines(), expected) << name;
  }
}

TEST_F(PathMappingTest, CurrentDirectoryAsProgramDirectory) {
  Directories_Use(program.c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(Bundle("scores.txt"), program + "scores.txt");
  EXPECT_EQ(Save("scores.txt"), save + "scores.txt");
}

TEST_F(PathMappingTest, RootAsCurrentDirectory) {
  Directories_Use("/", nullptr, nullptr, nullptr);
  EXPECT_EQ(Save("x.txt"), save + "x.txt");
  EXPECT_EQ(Bundle("x.txt"), program + "x.txt");
}

TEST_F(PathMappingTest, WithoutWorkingDirectoryItsFilesAreOutside) {
  Directories_Use(nullptr, "", nullptr, nullptr);
  EXPECT_EQ(Bundle(work + "w.txt"), "");
  EXPECT_EQ(Save(work + "w.txt"), "");
}

TEST_F(PathMappingTest, NullOrEmptyNameGivesMinusOne) {
  char out[64] = "junk";
  EXPECT_EQ(LoadSave_ResolveBundlePath(out, sizeof out, nullptr), -1);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "junk");
  EXPECT_EQ(LoadSave_ResolveSavePath(out, sizeof out, ""), -1);
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(debug.lines().empty());
}

TEST_F(PathMappingTest, ResultThatDoesNotFitIsRefusedWhole) {
  char out[16] = "junk";
  EXPECT_EQ(LoadSave_ResolveSavePath(out, sizeof out, "scores.txt"), -1);
  EXPECT_STREQ(out, "");
  const std::string longName = std::string(3000, 'a') + "/../b.txt";  // long, but short once resolved
  EXPECT_EQ(Save(longName), save + "b.txt");
}

TEST_F(PathMappingTest, PickedForReadingIsReadableButNotWritable) {
  const std::string picked = root + "/elsewhere/picked.txt";
  AllowList_Add(&g_ReadAllowList, picked.c_str(), false);
  EXPECT_EQ(Bundle(picked), picked);
  EXPECT_EQ(Save(picked), "");
  EXPECT_EQ(debug.lines(), std::vector<std::string>{Refusal(picked)});
}

TEST_F(PathMappingTest, WriteListAllowsOutsideAndWarnsWhenRedirecting) {
  const std::string picked = root + "/elsewhere/out.txt";
  AllowList_Add(&g_WriteAllowList, picked.c_str(), false);
  AllowList_Add(&g_WriteAllowList, (cwd + "/inside.txt").c_str(), false);
  EXPECT_EQ(Save(picked), picked);
  EXPECT_TRUE(debug.lines().empty());
  EXPECT_EQ(Save("inside.txt"), save + "inside.txt");
  EXPECT_EQ(debug.lines(), std::vector<std::string>{"Warning! Save location - redirected to: '" + save +
                                                    "inside.txt'\n"});
}

TEST_F(PathMappingTest, PrefixEntryCoversItsFolderOnly) {
  AllowList_Add(&g_WriteAllowList, (root + "/shared").c_str(), true);
  EXPECT_EQ(Save(root + "/shared/a/b.txt"), root + "/shared/a/b.txt");
  EXPECT_EQ(Save(root + "/shared2/b.txt"), "");
  // ".." is resolved before the list is asked, so it cannot climb out of a listed folder.
  EXPECT_EQ(Save(root + "/shared/../secret.txt"), "");
}

TEST_F(PathMappingTest, NoFileRestrictionTakesOutsideNamesAsTheyAre) {
  Options_NoFileRestriction = true;
  EXPECT_EQ(Bundle("../x"), root + "/x");
  EXPECT_EQ(Save("../x"), root + "/x");
  EXPECT_TRUE(debug.lines().empty());
  EXPECT_EQ(Save("in.txt"), save + "in.txt");  // names inside still map
}

TEST_F(PathMappingTest, UnknownSaveDirectoryLeavesNamesRelative) {
  Directories_Use(nullptr, nullptr, nullptr, "");
  Directories_SetGameName("");  // no name: no save directory
  EXPECT_EQ(Save("sub/f.txt"), "sub/f.txt");
}

}  // namespace
