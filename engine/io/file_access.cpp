// File access: the mapped whole-file operations behind the file built-ins.
#include "engine/io/file_access.h"


#include "engine/core/job_workers.h"
#include "engine/core/memory_manager.h"
#include "engine/io/file_system.h"
#include "engine/io/path_mapping.h"

namespace {

constexpr size_t kMapped = 2048;

struct AsyncRead {
  LoadSaveReadCallback callback;
  void* user;
  char path[kMapped];
};

void RunAsyncRead(void* argument) {
  auto* job = static_cast<AsyncRead*>(argument);
  int64_t size = 0;
  void* block = File_ReadWhole(job->path, &size);
  job->callback(block, block ? size : 0, job->user);
  VN_FREE(job);
}

}  // namespace

void* LoadSave_ReadBundleFile(const char* name, int64_t* size) {
  char path[kMapped];
  LoadSave_ResolveBundlePath(path, sizeof path, name);
  return File_ReadWhole(path, size);
}

void* LoadSave_ReadSaveFile(const char* name, int64_t* size) {
  char path[kMapped];
  LoadSave_ResolveSavePath(path, sizeof path, name);
  return File_ReadWhole(path, size);
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size) {
  char path[kMapped];
  LoadSave_ResolveSavePath(path, sizeof path, name);
  if (!path[0]) return false;
  File_CreateDirectoryOfPath(path);
  return File_WriteWhole(path, data, size);
}

bool LoadSave_BundleFileExists(const char* name) {
  char path[kMapped];
  LoadSave_ResolveBundlePath(path, sizeof path, name);
  return File_ExistsUtf8(path);
}

bool LoadSave_SaveFileExists(const char* name) {
  char path[kMapped];
  LoadSave_ResolveSavePath(path, sizeof path, name);
  return File_ExistsUtf8(path);
}

bool LoadSave_DeleteSaveFile(const char* name) {
  char path[kMapped];
  LoadSave_ResolveSavePath(path, sizeof path, name);
  return path[0] && File_Delete(path);
}

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* user) {
  if (!name || !callback) return false;
  auto* job = static_cast<AsyncRead*>(VN_ALLOC(sizeof(AsyncRead)));
  if (!job) return false;
  job->callback = callback;
  job->user = user;
  LoadSave_ResolveBundlePath(job->path, sizeof job->path, name);  // on this thread: it reads the cwd
  if (JobWorkers_Submit(&g_JobWorkerPool, RunAsyncRead, 0, job) < 0) {
    VN_FREE(job);
    return false;
  }
  return true;
}
