// Mapped whole-file operations: reads from the bundle and the save area, writes and deletes in it.
#include "engine/io/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/job_workers.h"
#include "engine/core/memory_manager.h"
#include "engine/io/file_system.h"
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

// Links planted inside the areas lead no read, write, folder creation or delete out of them,
// whether the kernel resolves beneath the area or the component walk does.
TEST_F(FileAccessTest, LinksInsideTheAreasLeadNowhereOutside) {
  namespace fs = std::filesystem;
  const std::string outside = root + "/outside";
  WriteFile(outside + "/secret.txt", "secret");
  fs::create_directory_symlink(outside, save + "linkdir");
  fs::create_symlink(outside + "/secret.txt", save + "linkfile");
  fs::create_directory_symlink("/", save + "rootlink");
  fs::create_directory_symlink(outside, program + "linkdir");
  fs::create_symlink(outside + "/secret.txt", program + "linkfile");
  WriteFile(save + "real/inside.txt", "inside");
  fs::create_directory_symlink("real", save + "inner");  // relative: it stays inside
  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "component walk" : "openat2");
    g_FileBeneathByWalk = walk;
    for (const char* name : {"linkdir/secret.txt", "linkfile", "rootlink/etc/passwd"}) {
      EXPECT_EQ(Read(LoadSave_ReadSaveFile, name), "(null)") << name;
      EXPECT_EQ(Read(LoadSave_ReadBundleFile, name), "(null)") << name;
      EXPECT_FALSE(LoadSave_SaveFileExists(name)) << name;
      EXPECT_FALSE(LoadSave_BundleFileExists(name)) << name;
    }
    EXPECT_FALSE(LoadSave_WriteSaveFile("linkdir/new.txt", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("linkdir/sub/new.txt", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("rootlink/tmp/vn_escape.txt", "x", 1));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("linkdir/secret.txt"));
    EXPECT_FALSE(Directory_CreateTree((save + "linkdir/made").c_str()));
    EXPECT_FALSE(Directory_DeleteTree((save + "linkdir").c_str()));
    // A link in the target's own place is replaced by the save, never written through.
    EXPECT_TRUE(LoadSave_WriteSaveFile("linkfile", "mine", 4));
    EXPECT_FALSE(fs::is_symlink(save + "linkfile"));
    fs::remove(save + "linkfile");
    fs::create_symlink(outside + "/secret.txt", save + "linkfile");
    EXPECT_TRUE(LoadSave_DeleteSaveFile("linkfile")) << "the link itself goes";
    EXPECT_TRUE(fs::exists(outside + "/secret.txt"));
    fs::create_symlink(outside + "/secret.txt", save + "linkfile");
  }
  g_FileBeneathByWalk = false;
  EXPECT_EQ(ReadFile(outside + "/secret.txt"), "secret");
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside), fs::directory_iterator()).size(), 1u);
  EXPECT_FALSE(fs::exists("/tmp/vn_escape.txt"));
  // A link that stays inside the area is followed where the kernel resolves beneath it.
  EXPECT_EQ(Read(LoadSave_ReadSaveFile, "inner/inside.txt"), "inside");
  EXPECT_TRUE(LoadSave_WriteSaveFile("inner/more.txt", "more", 4));
  EXPECT_EQ(ReadFile(save + "real/more.txt"), "more");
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
