// File system: opening, whole-file reads, replace-by-rename writes and directory helpers on POSIX.
#include "engine/io/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/core/memory_manager.h"

FileWriteHook g_FileWriteTestHook = nullptr;

namespace {

constexpr size_t kReadBuffer = 0x8000;
constexpr size_t kWriteChunk = 64 * 1024;

void Hook(FileWriteStep step) {
  if (g_FileWriteTestHook) g_FileWriteTestHook(step);
}

// Opens without blocking on a FIFO or device, and keeps the descriptor only for a regular file.
int OpenRegularForReading(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const size_t piece = n < kWriteChunk ? n : kWriteChunk;
    const ssize_t w = write(fd, p, piece);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    Hook(FileWriteStep::ChunkWritten);
  }
  return true;
}

// A name of our own beside the target, created exclusively so no two writers share it.
int OpenTempBeside(const char* path, char* temp, size_t capacity) {
  static std::atomic<uint32_t> counter{0};
  const char* slash = std::strrchr(path, '/');
  const int dirLen = slash ? static_cast<int>(slash - path + 1) : 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int n = std::snprintf(temp, capacity, "%.*s.vn_write_%ld_%u.tmp", dirLen, path,
                                static_cast<long>(getpid()), counter.fetch_add(1));
    if (n < 0 || static_cast<size_t>(n) >= capacity) return -1;
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void SyncDirectoryOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  char dir[4096];
  if (!slash) {
    std::strcpy(dir, ".");
  } else {
    const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (n >= sizeof dir) return;
    std::memcpy(dir, path, n);
    dir[n] = '\0';
  }
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename reaches the disk; a failure here does not undo a finished write
  close(fd);
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : 1;
}

}  // namespace

FILE* File_FOpen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(path, mode);
}

bool File_ExistsUtf8(const char* path) {
  if (!path || !path[0]) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return ok;
}

void* File_ReadWhole(const char* path, int64_t* size) {
  if (!path || !path[0]) return nullptr;
  const int fd = OpenRegularForReading(path);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return nullptr;
  }
  setvbuf(f, nullptr, _IOFBF, kReadBuffer);
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(length) + 1));
  if (!block) {
    std::fclose(f);
    return nullptr;
  }
  const size_t got = std::fread(block, 1, static_cast<size_t>(length), f);  // less if it shrank
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    VN_FREE(block);
    return nullptr;
  }
  block[got] = 0;
  if (size) *size = static_cast<int64_t>(got);
  return block;
}

bool File_WriteWhole(const char* path, const void* data, size_t size) {
  if (!path || !path[0] || (!data && size)) return false;
  char temp[4096 + 64];
  const int fd = OpenTempBeside(path, temp, sizeof temp);
  if (fd < 0) return false;
  struct stat old;
  if (stat(path, &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
  Hook(FileWriteStep::TempOpened);
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size);
  ok = ok && fsync(fd) == 0;  // the bytes are on disk before the name points at them
  ok = close(fd) == 0 && ok;
  if (ok) Hook(FileWriteStep::TempComplete);
  ok = ok && rename(temp, path) == 0;
  if (!ok) {
    unlink(temp);
    return false;
  }
  SyncDirectoryOf(path);
  Hook(FileWriteStep::Replaced);
  return true;
}

bool File_CreateDirectoryOfPath(const char* path) {
  if (!path) return false;
  const char* slash = std::strrchr(path, '/');
  if (!slash) return false;
  if (slash == path) return true;  // in the root
  const size_t n = static_cast<size_t>(slash - path);
  if (n >= 2048) return false;
  char dir[2048];
  std::memcpy(dir, path, n);
  dir[n] = '\0';
  return Directory_CreateTree(dir);
}

bool Directory_CreateTree(const char* path) {
  if (!path || !path[0]) return false;
  const size_t length = std::strlen(path);
  char* dir = static_cast<char*>(VN_ALLOC(length + 1));
  if (!dir) return false;
  std::memcpy(dir, path, length + 1);
  size_t n = length;
  if (dir[n - 1] == '/') dir[--n] = '\0';
  bool ok = true;
  if (n > 0 && !Directory_Exists(dir)) {
    char* last = std::strrchr(dir, '/');
    ok = last != nullptr;  // a single relative name is never created
    // Walk down from the top, creating what is missing; a relative path's first folder must exist.
    for (char* p = std::strchr(dir + 1, '/'); ok && p && p <= last; p = std::strchr(p + 1, '/')) {
      *p = '\0';
      const bool first = std::strchr(dir, '/') == nullptr;
      if (!Directory_Exists(dir))
        ok = !first && (mkdir(dir, 0777) == 0 || (errno == EEXIST && Directory_Exists(dir)));
      *p = '/';
    }
    ok = ok && (mkdir(dir, 0777) == 0 || (errno == EEXIST && Directory_Exists(dir)));
  }
  VN_FREE(dir);
  return ok;
}

bool Directory_Create(const char* path) { return path && path[0] && mkdir(path, 0777) == 0; }

bool Directory_DeleteTree(const char* path) {
  if (!path || !path[0]) return false;
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return nftw(path, RemoveEntry, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

bool Directory_Exists(const char* path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool File_IsRegular(const char* path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int File_Rename(const char* from, const char* to) {
  if (!from || !to) return -1;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: look first.
  struct stat st;
  if (lstat(to, &st) == 0) return -1;
  return rename(from, to) == 0 ? 0 : -1;
}
