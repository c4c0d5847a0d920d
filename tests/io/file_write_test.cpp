// Whole-file writes: a save replaces the old file completely or not at all, and failures are
// reported, even when the process dies part-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/directories.h"
#include "engine/io/file_access.h"
#include "engine/io/file_system.h"
#include "tests/io/file_roots.h"

namespace {

namespace fs = std::filesystem;

FileWriteStep g_killAt;

void KillSelfAt(FileWriteStep step) {
  if (step == g_killAt) raise(SIGKILL);
}

class FileWriteTest : public FileRootsTest {
 protected:
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs body in a child process and returns its wait status.
  template <typename Body>
  int InChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(FileWriteTest, ReplacesTheFileAndLeavesNothingElse) {
  const std::string path = save + "f.dat";
  WriteFile(path, "old contents that are longer");
  EXPECT_TRUE(File_WriteWhole(path.c_str(), "new", 3));
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(Names(save), std::vector<std::string>{"f.dat"});
  EXPECT_TRUE(File_WriteWhole(path.c_str(), nullptr, 0));
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(FileWriteTest, KeepsTheOldFilesPermissions) {
  const std::string path = save + "f.dat";
  WriteFile(path, "old");
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(File_WriteWhole(path.c_str(), "new", 3));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A process killed before the rename, or in the middle of writing the bytes, leaves the old file.
TEST_F(FileWriteTest, DeathPartWayLeavesTheOldFileIntact) {
  const std::string path = save + "slot.sav";
  const std::string big(256 * 1024, 'n');  // several write pieces, so there is a middle
  for (FileWriteStep step : {FileWriteStep::TempComplete, FileWriteStep::ChunkWritten}) {
    fs::remove_all(save);
    fs::create_directories(save);
    WriteFile(path, "the good old save");
    g_killAt = step;
    const int status = InChild([&] {
      g_FileWriteTestHook = KillSelfAt;
      File_WriteWhole(path.c_str(), big.data(), big.size());
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the hook did not fire";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(ReadFile(path), "the good old save");
    // The dead writer's own file is all that is left beside it, complete or cut short.
    const std::vector<std::string> names = Names(save);
    ASSERT_EQ(names.size(), 2u);
    const std::string temp = save + (names[0] == "slot.sav" ? names[1] : names[0]);
    const uintmax_t written = fs::file_size(temp);
    if (step == FileWriteStep::TempComplete) {
      EXPECT_EQ(written, big.size());
    } else {
      EXPECT_LT(written, big.size());
    }
    // Opening the area again clears what the dead writer left.
    Directories_Use(nullptr, nullptr, nullptr, save.c_str());
    EXPECT_EQ(Names(save), std::vector<std::string>{"slot.sav"});
  }
}

// Only the temporaries of writers that are gone are removed, in every folder of the area.
TEST_F(FileWriteTest, OpeningTheSaveAreaRemovesTheTemporariesOfDeadWritersOnly) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string own = ".vn_write_" + std::to_string(getpid()) + "_1.tmp";
  const std::string gone = ".vn_write_" + std::to_string(dead) + "_4.tmp";
  WriteFile(save + own, "mine, still being written");
  WriteFile(save + gone, "left by a dead writer");
  WriteFile(save + "deep/er/" + gone, "left by a dead writer");
  WriteFile(save + gone + ".bak", "not a temporary");
  WriteFile(save + "keep.sav", "a save");
  Directories_Use(nullptr, nullptr, nullptr, save.c_str());
  std::vector<std::string> expected{own, gone + ".bak", "deep", "keep.sav"};
  std::sort(expected.begin(), expected.end());  // the names hold process ids: their order varies
  EXPECT_EQ(Names(save), expected);
  EXPECT_TRUE(Names(save + "deep/er").empty());
}

// A disk that fills up: the file-size limit makes the write fail part-way.
TEST_F(FileWriteTest, FailedWriteIsReportedAndCleanedUp) {
  const std::string path = save + "slot.sav";
  WriteFile(path, "the good old save");
  const std::string big(100000, 'n');
  const int status = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    return File_WriteWhole(path.c_str(), big.data(), big.size()) ? 1 : 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as done";
  EXPECT_EQ(ReadFile(path), "the good old save");
  EXPECT_EQ(Names(save), std::vector<std::string>{"slot.sav"});
}

TEST_F(FileWriteTest, UnwritablePlacesFail) {
  fs::create_directories(save + "is_a_dir");
  const struct {
    std::string path;
  } cases[] = {{save + "missing/f.dat"}, {save + "is_a_dir"}, {""}};
  for (const auto& c : cases) EXPECT_FALSE(File_WriteWhole(c.path.c_str(), "x", 1)) << c.path;
  EXPECT_EQ(Names(save), std::vector<std::string>{"is_a_dir"});
}

}  // namespace
