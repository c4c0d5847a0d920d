// Directories: the program directory from the data file, the save directory from the environment,
// the current-directory context and the temporary directory.
#include "engine/io/directories.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "tests/io/file_roots.h"

namespace {

// Sets or unsets environment variables for one test and puts them back afterwards.
class EnvScope {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string Take(char* text) {
  std::string s = text ? text : "(null)";
  MemoryManager_Free(text);
  return s;
}

class DirectoriesTest : public FileRootsTest {
 protected:
  void SetUp() override {
    FileRootsTest::SetUp();
    Directories_Clear();
  }
  EnvScope env;
};

TEST_F(DirectoriesTest, ProgramAndWorkingDirectoryAreTheDataFilesFolder) {
  Directories_Use(cwd.c_str(), nullptr, nullptr, nullptr);
  const struct {
    const char* dataFile;
    std::string dir;
  } cases[] = {
      {"/games/demo/data.win", "/games/demo/"},
      {"/games/./demo/../other/data.win", "/games/other/"},
      {"data.win", cwd + "/"},          // a bare name lies in the current directory
      {"sub/data.win", cwd + "/sub/"},
      {"/data.win", "/"},
  };
  for (const auto& c : cases) {
    Directories_SetDataFile(c.dataFile);
    EXPECT_EQ(std::string(GetProgramDirectory()), c.dir) << c.dataFile;
    ASSERT_NE(Directories_Working(), nullptr);
    EXPECT_EQ(std::string(Directories_Working()), c.dir) << c.dataFile;
  }
}

TEST_F(DirectoriesTest, ProgramDirectoryDefaultsToTheExecutablesFolder) {
  EXPECT_EQ(Directories_Working(), nullptr);
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string dir(exe);
  dir.erase(dir.rfind('/') + 1);
  EXPECT_EQ(std::string(GetProgramDirectory()), dir);
}

TEST_F(DirectoriesTest, SaveDirectoryUnderTheDataHome) {
  env.Set("XDG_DATA_HOME", (root + "/data-home").c_str());
  Directories_SetGameName("Demo");
  EXPECT_EQ(std::string(GetSaveDirectory()), root + "/data-home/Demo/");
  EXPECT_EQ(debug.lines(), std::vector<std::string>{"SavePrePend = " + root + "/data-home/Demo/\n"});
}

TEST_F(DirectoriesTest, SaveDirectoryIsComputedOnceUntilReset) {
  env.Set("XDG_DATA_HOME", (root + "/one").c_str());
  Directories_SetGameName("Demo");
  const std::string first = GetSaveDirectory();
  env.Set("XDG_DATA_HOME", (root + "/two").c_str());
  EXPECT_EQ(std::string(GetSaveDirectory()), first);
  EXPECT_EQ(debug.lines().size(), 1u);
  Directories_ResetSave();  // a game change
  EXPECT_EQ(std::string(GetSaveDirectory()), root + "/two/Demo/");
}

TEST_F(DirectoriesTest, SaveDirectoryFallsBackToHome) {
  const struct {
    const char* dataHome;  // null: unset
    const char* home;
    std::string expected;
  } cases[] = {
      {nullptr, "/home/player", "/home/player/.local/share/Demo/"},
      {"", "/home/player", "/home/player/.local/share/Demo/"},
      {"relative/dir", "/home/player", "/home/player/.local/share/Demo/"},  // not trusted
  };
  for (const auto& c : cases) {
    env.Set("XDG_DATA_HOME", c.dataHome);
    env.Set("HOME", c.home);
    Directories_SetGameName("Demo");
    EXPECT_EQ(std::string(GetSaveDirectory()), c.expected);
  }
}

TEST_F(DirectoriesTest, GameNamesCannotClimbOutOfTheBaseFolder) {
  env.Set("XDG_DATA_HOME", "/base");
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"", ""}, {".", ""}, {"..", ""}, {"../../etc", "/base/.._.._etc/"}, {"a\\b", "/base/a_b/"},
  };
  for (const auto& c : cases) {
    Directories_SetGameName(c.name);
    EXPECT_STREQ(GetSaveDirectory(), c.expected) << c.name;
  }
}

TEST_F(DirectoriesTest, CurrentDirectoryFromTheContextElseTheProcess) {
  Directories_Use(cwd.c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(Take(File_GetCurrentDirectory()), cwd);
  Directories_Use("", nullptr, nullptr, nullptr);
  char real[4096];
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  EXPECT_EQ(Take(File_GetCurrentDirectory()), std::string(real));
}

TEST_F(DirectoriesTest, TempDirectoryFromTheEnvironment) {
  const std::string tooLong(300, 'x');
  const struct {
    const char* temp;
    const char* tmp;
    const char* tmpdir;
    std::string expected;
  } cases[] = {
      {"/t1", "/t2", "/t3", "/t1"},
      {nullptr, "/t2", "/t3", "/t2"},
      {nullptr, nullptr, "/t3", "/t3"},
      {nullptr, nullptr, nullptr, "/tmp"},
      {tooLong.c_str(), nullptr, nullptr, "/tmp"},  // too long to keep
  };
  for (const auto& c : cases) {
    env.Set("temp", c.temp);
    env.Set("tmp", c.tmp);
    env.Set("TMPDIR", c.tmpdir);
    TempDirectory_Init();
    EXPECT_EQ(Take(TempDirectory_Get()), c.expected);
  }
}

}  // namespace
