// The high-score built-ins over the table, and "hiscore.dat" loaded from and saved into a
// temporary save area through the file layer.
#include "engine/runner/builtins/highscore_builtins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/platform/highscore.h"
#include "tests/core/test_values.h"
#include "tests/io/file_roots.h"

namespace {

using testvalues::Make;
using testvalues::Num;

RValue CallBuiltin(const char* name, std::vector<RValue> args) {
  static const bool registered = (HighScoreBuiltins_Register(), true);
  (void)registered;
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  RValue result = Make(RVK_UNDEFINED);
  if (index < 0) return result;
  const char* found = nullptr;
  TSLBuiltinFn fn = nullptr;
  int32_t count = 0;
  Function_Get(index, &found, &fn, &count);
  EXPECT_EQ(count, static_cast<int32_t>(args.size())) << name;
  fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (RValue& a : args) RValueDestroy(&a);
  return result;
}

RValue Text(const char* text) {
  RValue v = Make(RVK_UNDEFINED);
  RValueSetString(&v, text);
  return v;
}

std::string NameAt(int place) {
  RValue r = CallBuiltin("highscore_name", {Num(place)});
  std::string s = RValueKindOf(&r) == RVK_STRING && r.pRefString && r.pRefString->text ? r.pRefString->text : "?";
  RValueDestroy(&r);
  return s;
}

class HighScoreFile : public FileRootsTest {
 protected:
  void TearDown() override {
    HighScore_Clear();
    HighScore_SetChanged(false);
    FileRootsTest::TearDown();
  }
};

TEST_F(HighScoreFile, SavedWhenChangedAndLoadedBack) {
  HighScore_Load();  // no file: the cleared table
  EXPECT_EQ(NameAt(1), "<nobody>");
  HighScore_Save();  // unchanged: nothing written
  EXPECT_FALSE(std::filesystem::exists(save + "hiscore.dat"));

  CallBuiltin("highscore_add", {Text("ann"), Num(30)});
  CallBuiltin("highscore_add", {Text("bob"), Num(50)});
  HighScore_Save();
  ASSERT_TRUE(std::filesystem::exists(save + "hiscore.dat"));
  const std::string bytes = ReadFile(save + "hiscore.dat");
  EXPECT_EQ(bytes.substr(0, 4), "HISC");
  EXPECT_EQ(bytes.size(), 8u + 2 * 12 + 8 * 16);
  EXPECT_FALSE(HighScore_Changed());

  CallBuiltin("highscore_clear", {});
  EXPECT_EQ(NameAt(1), "<nobody>");
  HighScore_Load();
  EXPECT_EQ(NameAt(1), "bob");
  EXPECT_EQ(NameAt(2), "ann");
  RValue v = CallBuiltin("highscore_value", {Num(2)});
  EXPECT_EQ(v.val, 30);
  EXPECT_EQ(NameAt(3), "<nobody>");
  EXPECT_EQ(NameAt(0), "");  // outside the table: the empty name and 0
  v = CallBuiltin("highscore_value", {Num(11)});
  EXPECT_EQ(v.val, 0);
}

TEST_F(HighScoreFile, AShortOrForeignFileLeavesTheClearedTable) {
  WriteFile(save + "hiscore.dat", std::string("HISC\xff\x00\x00\x00", 8) + "\x03\x00\x00\x00" "abc");
  HighScore_Load();
  EXPECT_EQ(NameAt(1), "<nobody>");
  WriteFile(save + "hiscore.dat", "not a table at all");
  HighScore_Load();
  EXPECT_EQ(NameAt(1), "<nobody>");
  EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScoreFile, ASaveThatFailsLosesNothingAndStaysPending) {
  // A folder where the file should be: the save is refused and the folder left as it was.
  std::filesystem::create_directories(save + "hiscore.dat/keep");
  CallBuiltin("highscore_add", {Text("cy"), Num(90)});
  HighScore_Save();
  EXPECT_TRUE(std::filesystem::is_directory(save + "hiscore.dat/keep"));
  EXPECT_TRUE(HighScore_Changed());
  std::filesystem::remove_all(save + "hiscore.dat");
  HighScore_Save();
  EXPECT_FALSE(HighScore_Changed());
  HighScore_Load();
  EXPECT_EQ(NameAt(1), "cy");
}

}  // namespace
