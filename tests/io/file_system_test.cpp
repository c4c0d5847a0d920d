// File system helpers: whole-file reads, existence tests, folder trees and renames on full paths.
#include "engine/io/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/memory_manager.h"
#include "tests/io/file_roots.h"

namespace {

namespace fs = std::filesystem;

using FileSystemTest = FileRootsTest;

TEST_F(FileSystemTest, ReadWholeAddsAZeroAndGivesTheLength) {
  const std::string path = root + "/f.bin";
  WriteFile(path, std::string("ab\0cd", 5));
  int64_t size = -1;
  auto* block = static_cast<char*>(File_ReadWhole(path.c_str(), &size));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::string(block, 5), std::string("ab\0cd", 5));
  EXPECT_EQ(block[5], '\0');
  MemoryManager_Free(block);

  WriteFile(path, "");
  block = static_cast<char*>(File_ReadWhole(path.c_str(), nullptr));  // no place for the size
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], '\0');
  MemoryManager_Free(block);
}

TEST_F(FileSystemTest, OnlyRegularFilesAreReadOrExist) {
  const std::string fifo = root + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(root + "/plain", "x");
  const struct {
    std::string path;
    bool read;    // File_ReadWhole gives a block
    bool exists;  // File_ExistsUtf8
    bool regular;
    bool directory;
  } cases[] = {
      {root + "/plain", true, true, true, false},
      {root + "/missing", false, false, false, false},
      {root, false, false, false, true},
      {fifo, false, true, false, false},  // never blocks waiting for a writer
      {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    void* block = File_ReadWhole(c.path.c_str(), nullptr);
    EXPECT_EQ(block != nullptr, c.read) << c.path;
    MemoryManager_Free(block);
    EXPECT_EQ(File_ExistsUtf8(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(File_IsRegular(c.path.c_str()), c.regular) << c.path;
    EXPECT_EQ(Directory_Exists(c.path.c_str()), c.directory) << c.path;
  }
}

TEST_F(FileSystemTest, CreateTreeMakesEveryMissingLevel) {
  const std::string deep = root + "/a/b/c";
  EXPECT_TRUE(Directory_CreateTree(deep.c_str()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(Directory_CreateTree((deep + "/").c_str()));  // already there
  EXPECT_FALSE(Directory_CreateTree(""));
  EXPECT_TRUE(Directory_CreateTree("/"));
}

TEST_F(FileSystemTest, CreateTreeNeverCreatesASingleRelativeName) {
  const std::string before = fs::current_path();
  fs::current_path(root);
  EXPECT_FALSE(Directory_CreateTree("lone"));
  EXPECT_FALSE(fs::exists(root + "/lone"));
  EXPECT_FALSE(Directory_CreateTree("lone/child"));  // the first folder must exist
  EXPECT_FALSE(fs::exists(root + "/lone"));
  fs::create_directory(root + "/there");
  EXPECT_TRUE(Directory_CreateTree("there/x/y"));
  EXPECT_TRUE(fs::is_directory(root + "/there/x/y"));
  fs::current_path(before);
}

TEST_F(FileSystemTest, CreateTreeFailsUnderAFile) {
  WriteFile(root + "/file", "x");
  EXPECT_FALSE(Directory_CreateTree((root + "/file/sub").c_str()));
  EXPECT_FALSE(File_CreateDirectoryOfPath((root + "/file/sub/x.txt").c_str()));
}

TEST_F(FileSystemTest, CreateDirectoryOfPathMakesTheFoldersOnly) {
  const std::string file = root + "/p/q/r.txt";
  EXPECT_TRUE(File_CreateDirectoryOfPath(file.c_str()));
  EXPECT_TRUE(fs::is_directory(root + "/p/q"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(File_CreateDirectoryOfPath("no-separator.txt"));
}

TEST_F(FileSystemTest, DeleteTreeRemovesEverythingButFollowsNoLink) {
  const std::string outside = root + "/keep";
  WriteFile(outside + "/precious.txt", "keep me");
  const std::string tree = root + "/tree";
  WriteFile(tree + "/a.txt", "a");
  WriteFile(tree + "/sub/b.txt", "b");
  WriteFile(tree + "/sub/deeper/c.txt", "c");
  fs::create_directory_symlink(outside, tree + "/sub/link");
  chmod((tree + "/a.txt").c_str(), 0400);  // read-only files go too
  EXPECT_TRUE(Directory_DeleteTree(tree.c_str()));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(ReadFile(outside + "/precious.txt"), "keep me");
  EXPECT_FALSE(Directory_DeleteTree(tree.c_str()));  // nothing left to delete
  EXPECT_FALSE(Directory_DeleteTree((outside + "/precious.txt").c_str()));
}

TEST_F(FileSystemTest, CreateMakesOneFolder) {
  EXPECT_TRUE(Directory_Create((root + "/one").c_str()));
  EXPECT_FALSE(Directory_Create((root + "/one").c_str()));
  EXPECT_FALSE(Directory_Create((root + "/two/three").c_str()));
}

TEST_F(FileSystemTest, RenameRefusesToReplace) {
  WriteFile(root + "/old", "old");
  WriteFile(root + "/taken", "taken");
  EXPECT_NE(File_Rename((root + "/old").c_str(), (root + "/taken").c_str()), 0);
  EXPECT_EQ(ReadFile(root + "/taken"), "taken");
  EXPECT_EQ(File_Rename((root + "/old").c_str(), (root + "/new").c_str()), 0);
  EXPECT_EQ(ReadFile(root + "/new"), "old");
  EXPECT_FALSE(fs::exists(root + "/old"));
}

TEST_F(FileSystemTest, FOpenTakesAModeText) {
  FILE* f = File_FOpen((root + "/w.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("hi", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(root + "/w.txt"), "hi");
  EXPECT_EQ(File_FOpen((root + "/missing/x").c_str(), "rb"), nullptr);
}

}  // namespace
