// Mapped whole-file operations: reads from the bundle and the save area, writes and deletes in it.
#include "engine/io/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/job_workers.h"
#include "engine/core/memory_manager.h"
#include "tests/io/file_roots.h"

namespace {

using FileAccessTest = FileRootsTest;

// The whole file a reader gives, as text; "(null)" when it gives nothing.
std::string Read(void* (*reader)(const char*, int64_t*), const char* name) {
  int64_t size = -1;
  void* block = reader(name, &size);
  std::string s = block ? std::string(static_cast<char*>(block), static_cast<size_t>(size)) : "(null)";
  MemoryManager_Free(block);
  return s;
}

TEST_F(FileAccessTest, ReadsComeFromTheirOwnArea) {
  WriteFile(program + "a.txt", "bundle");
  WriteFile(save + "a.txt", "save");
  EXPECT_EQ(Read(LoadSave_ReadBundleFile, "a.txt"), "bundle");
  EXPECT_EQ(Read(LoadSave_ReadSaveFile, "a.txt"), "save");
  EXPECT_EQ(Read(LoadSave_ReadBundleFile, "missing.txt"), "(null)");
  WriteFile(root + "/a.txt", "outside");
  EXPECT_EQ(Read(LoadSave_ReadBundleFile, "../a.txt"), "(null)");
  EXPECT_EQ(Read(LoadSave_ReadSaveFile, "../a.txt"), "(null)");
  EXPECT_TRUE(LoadSave_BundleFileExists("a.txt"));
  EXPECT_TRUE(LoadSave_SaveFileExists("a.txt"));
  EXPECT_FALSE(LoadSave_SaveFileExists("b.txt"));
}

TEST_F(FileAccessTest, WriteCreatesFoldersInTheSaveAreaOnly) {
  EXPECT_TRUE(LoadSave_WriteSaveFile("deep/er/f.txt", "abc", 3));
  EXPECT_EQ(ReadFile(save + "deep/er/f.txt"), "abc");
  EXPECT_FALSE(std::filesystem::exists(program + "deep"));
  EXPECT_FALSE(std::filesystem::exists(cwd + "/deep"));
}

TEST_F(FileAccessTest, RefusedNamesWriteNothing) {
  EXPECT_FALSE(LoadSave_WriteSaveFile("../escape.txt", "abc", 3));
  EXPECT_FALSE(std::filesystem::exists(root + "/escape.txt"));
  EXPECT_EQ(debug.lines(), std::vector<std::string>{"Error! not allowing file operation with filename '" +
                                                    root + "/escape.txt'.\n"});
  EXPECT_FALSE(LoadSave_WriteSaveFile(nullptr, "abc", 3));
}

TEST_F(FileAccessTest, DeleteRemovesSaveFilesOnly) {
  WriteFile(save + "d.txt", "x");
  WriteFile(program + "d.txt", "x");
  EXPECT_TRUE(LoadSave_DeleteSaveFile("d.txt"));
  EXPECT_FALSE(std::filesystem::exists(save + "d.txt"));
  EXPECT_TRUE(std::filesystem::exists(program + "d.txt"));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("d.txt"));
  WriteFile(root + "/outside.txt", "x");
  EXPECT_FALSE(LoadSave_DeleteSaveFile("../outside.txt"));
  EXPECT_TRUE(std::filesystem::exists(root + "/outside.txt"));
}

struct AsyncResult {
  int calls = 0;
  std::string text = "(not called)";
};

void KeepResult(void* block, int64_t size, void* user) {
  auto* r = static_cast<AsyncResult*>(user);
  ++r->calls;
  r->text = block ? std::string(static_cast<char*>(block), static_cast<size_t>(size)) : "(null)";
  MemoryManager_Free(block);
}

// The runner's pool is made but not started: the test runs the queued jobs itself, as a worker
// would.
TEST_F(FileAccessTest, AsyncReadMapsAtOnceAndReadsOnTheWorker) {
  AsyncResult none;
  EXPECT_FALSE(LoadSave_ReadBundleFileAsync("a.txt", KeepResult, &none)) << "no workers yet";
  JobWorkers_InitForProcessors(&g_JobWorkerPool, 3);  // one worker
  EXPECT_FALSE(LoadSave_ReadBundleFileAsync(nullptr, KeepResult, &none));
  EXPECT_FALSE(LoadSave_ReadBundleFileAsync("a.txt", nullptr, &none));

  WriteFile(program + "a.txt", "bundle");
  AsyncResult found, missing, refused;
  EXPECT_TRUE(LoadSave_ReadBundleFileAsync("a.txt", KeepResult, &found));
  EXPECT_TRUE(LoadSave_ReadBundleFileAsync("b.txt", KeepResult, &missing));
  EXPECT_TRUE(LoadSave_ReadBundleFileAsync("../a.txt", KeepResult, &refused));
  Directories_Use(nullptr, nullptr, (root + "/elsewhere").c_str(), nullptr);  // too late to matter
  EXPECT_EQ(found.calls, 0);
  while (JobWorker_RunNext(g_JobWorkerPool.workers[0])) {
  }
  EXPECT_EQ(found.calls, 1);
  EXPECT_EQ(found.text, "bundle");
  EXPECT_EQ(missing.text, "(null)");
  EXPECT_EQ(refused.text, "(null)");
  EXPECT_EQ(none.calls, 0);
  JobWorkers_Shutdown(&g_JobWorkerPool);
}

}  // namespace
