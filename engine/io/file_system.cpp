// File system: opening, whole-file reads, replace-by-rename writes and directory helpers on POSIX.
// Paths in the save or program area are resolved beneath the area's root.
#include "engine/io/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/io/directories.h"
#include "engine/io/path_text.h"

FileWriteHook g_FileWriteTestHook = nullptr;
bool g_FileBeneathByWalk = false;

namespace {

constexpr size_t kReadBuffer = 0x8000;
constexpr size_t kWriteChunk = 64 * 1024;
constexpr int kMaxTreeDepth = 64;
constexpr size_t kNameMax = 256;

void Hook(FileWriteStep step) {
  if (g_FileWriteTestHook) g_FileWriteTestHook(step);
}

// A descriptor closed when the scope ends.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// --- Areas ------------------------------------------------------------------------------------

// The area a full path lies in: the save or the program directory, the deeper one when one
// holds the other. rest is the path below the root, without its leading '/'.
bool FindArea(const char* path, const char** root, const char** rest) {
  if (path[0] != '/') return false;
  const char* best = nullptr;
  const char* bestRest = nullptr;
  for (const char* dir : {Directories_SaveIfKnown(), Directories_ProgramIfKnown()}) {
    if (!dir || !dir[0] || (dir[0] == '/' && !dir[1])) continue;  // the whole disk is no area
    const char* r = Path_RestIn(dir, path);
    if (r && (!best || std::strlen(dir) > std::strlen(best))) {
      best = dir;
      bestRest = r;
    }
  }
  if (!best) return false;
  while (*bestRest == '/') ++bestRest;
  *root = best;
  *rest = bestRest;
  return true;
}

// Component by component from dir, following no link: a link anywhere on the way refuses it.
int WalkBeneath(int dir, const char* rest, int flags, mode_t mode) {
  Fd here(fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (here.fd < 0) return -1;
  const char* p = rest;
  for (;;) {
    while (*p == '/') ++p;
    const char* end = std::strchr(p, '/');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    const char* after = end;
    while (after && *after == '/') ++after;
    const bool last = !end || !*after;
    char name[kNameMax];
    if (n >= sizeof name) {
      errno = ENAMETOOLONG;
      return -1;
    }
    if (n == 0) {
      name[0] = '.';
      name[1] = '\0';
    } else {
      std::memcpy(name, p, n);
      name[n] = '\0';
    }
    if (std::strcmp(name, "..") == 0) {
      errno = EXDEV;
      return -1;
    }
    if (last) return openat(here.fd, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int next = openat(here.fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    close(here.fd);
    here.fd = next;
    p = after;
  }
}

// rest opened beneath the directory dir: a link is followed only while it stays inside.
int OpenBeneath(int dir, const char* rest, int flags, mode_t mode) {
  if (!rest[0]) rest = ".";
  static std::atomic<bool> s_NoOpenat2{false};
  if (!g_FileBeneathByWalk && !s_NoOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, dir, rest, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    s_NoOpenat2.store(true, std::memory_order_relaxed);
  }
  return WalkBeneath(dir, rest, flags, mode);
}

// Opens a path: beneath its area when it lies in one, else as it is.
int AreaOpen(const char* path, int flags, mode_t mode = 0) {
  const char* root;
  const char* rest;
  if (!FindArea(path, &root, &rest)) return open(path, flags | O_CLOEXEC, mode);
  Fd top(open(root, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (top.fd < 0) return -1;
  return OpenBeneath(top.fd, rest, flags, mode);
}

// The folder a path lies in, opened as AreaOpen would, and the path's last name in leaf.
int AreaOpenParent(const char* path, char* leaf) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const size_t n = std::strlen(name);
  if (n == 0 || n >= kNameMax || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return -1;
  std::memcpy(leaf, name, n + 1);
  if (!slash) return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const size_t dirLength = slash == path ? 1 : static_cast<size_t>(slash - path);
  char* dir = static_cast<char*>(VN_ALLOC(dirLength + 1));
  if (!dir) return -1;
  std::memcpy(dir, path, dirLength);
  dir[dirLength] = '\0';
  const int fd = AreaOpen(dir, O_PATH | O_DIRECTORY);
  VN_FREE(dir);
  return fd;
}

// Deletes the folder name in parent with everything in it, by descriptors: no link is followed.
bool RemoveTreeAt(int parent, const char* name, int depth) {
  if (depth > kMaxTreeDepth) return false;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (ok) {
    const dirent* e = readdir(d);
    if (!e) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      ok = false;
    else if (S_ISDIR(st.st_mode))
      ok = RemoveTreeAt(dirfd(d), e->d_name, depth + 1);
    else
      ok = unlinkat(dirfd(d), e->d_name, 0) == 0;
  }
  closedir(d);
  return ok && unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// A temporary of File_WriteWhole whose writer is gone: another process's, and that process is
// no more.
bool StaleTemporary(const char* name) {
  long pid = 0;
  unsigned counter = 0;
  int used = 0;
  if (std::sscanf(name, ".vn_write_%ld_%u.tmp%n", &pid, &counter, &used) != 2 || used == 0 || name[used] != '\0')
    return false;
  if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveStaleIn(int dir, int depth) {
  if (depth > kMaxTreeDepth) return;
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && StaleTemporary(e->d_name)) {
      unlinkat(dirfd(d), e->d_name, 0);
    } else if (S_ISDIR(st.st_mode)) {
      Fd sub(openat(dirfd(d), e->d_name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd >= 0) RemoveStaleIn(sub.fd, depth + 1);
    }
  }
  closedir(d);
}

// --- Files ------------------------------------------------------------------------------------

// Opens without blocking on a FIFO or device, and keeps the descriptor only for a regular file.
int OpenRegularForReading(const char* path) {
  const int fd = AreaOpen(path, O_RDONLY | O_NONBLOCK);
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

// A name of our own in dir, beside the target, created exclusively so no two writers share it.
// The process id in it tells a later start whether its writer is still alive.
int OpenTempBeside(int dir, char* temp, size_t capacity) {
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int n = std::snprintf(temp, capacity, ".vn_write_%ld_%u.tmp", static_cast<long>(getpid()),
                                counter.fetch_add(1));
    if (n < 0 || static_cast<size_t>(n) >= capacity) return -1;
    const int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes name in dir, or finds it there as a folder; answers it opened.
int MakeFolderAt(int dir, const char* name) {
  if (mkdirat(dir, name, 0777) != 0 && errno != EEXIST) return -1;
  return OpenBeneath(dir, name, O_PATH | O_DIRECTORY, 0);
}

// Creates a folder and its missing parents by their texts: for paths outside the areas, and
// for an area's own root.
bool CreateTreeByText(const char* path) {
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


}  // namespace

FILE* File_FOpen(const char* path, const char* mode) {
  if (!path || !mode || !path[0]) return nullptr;
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags;
  switch (mode[0]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
  }
  const int fd = AreaOpen(path, flags, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

bool File_ExistsUtf8(const char* path) {
  if (!path || !path[0]) return false;
  const int fd = AreaOpen(path, O_RDONLY | O_NONBLOCK);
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
  char leaf[kNameMax];
  Fd dir(AreaOpenParent(path, leaf));
  if (dir.fd < 0) return false;
  char temp[64];
  const int fd = OpenTempBeside(dir.fd, temp, sizeof temp);
  if (fd < 0) return false;
  struct stat old;
  if (fstatat(dir.fd, leaf, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
  Hook(FileWriteStep::TempOpened);
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size);
  ok = ok && fsync(fd) == 0;  // the bytes are on disk before the name points at them
  ok = close(fd) == 0 && ok;
  if (ok) Hook(FileWriteStep::TempComplete);
  // A link in the target's place is replaced, never written through.
  ok = ok && renameat(dir.fd, temp, dir.fd, leaf) == 0;
  if (!ok) {
    unlinkat(dir.fd, temp, 0);
    return false;
  }
  const Fd folder(openat(dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd >= 0) fsync(folder.fd);  // the rename reaches the disk; a failure here does not undo a finished write
  Hook(FileWriteStep::Replaced);
  return true;
}

bool File_Delete(const char* path) {
  if (!path || !path[0]) return false;
  char leaf[kNameMax];
  const Fd dir(AreaOpenParent(path, leaf));
  return dir.fd >= 0 && unlinkat(dir.fd, leaf, 0) == 0;
}

void File_RemoveStaleTemporaries(const char* dir) {
  if (!dir || !dir[0]) return;
  const Fd top(open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (top.fd >= 0) RemoveStaleIn(top.fd, 0);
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
  const char* root;
  const char* rest;
  if (FindArea(path, &root, &rest)) {
    // Down from the area's root, each folder made in the one resolved before it.
    Fd dir(open(root, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 && errno == ENOENT && CreateTreeByText(root)) dir.fd = open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const char* p = rest; dir.fd >= 0 && *p;) {
      const char* end = std::strchr(p, '/');
      const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
      if (n >= kNameMax) return false;
      if (n > 0) {
        char name[kNameMax];
        std::memcpy(name, p, n);
        name[n] = '\0';
        const int next = MakeFolderAt(dir.fd, name);
        close(dir.fd);
        dir.fd = next;
      }
      p += end ? n + 1 : n;
    }
    return dir.fd >= 0;
  }
  return CreateTreeByText(path);
}

bool Directory_Create(const char* path) {
  if (!path || !path[0]) return false;
  char leaf[kNameMax];
  const Fd dir(AreaOpenParent(path, leaf));
  return dir.fd >= 0 && mkdirat(dir.fd, leaf, 0777) == 0;
}

bool Directory_DeleteTree(const char* path) {
  if (!path || !path[0]) return false;
  char leaf[kNameMax];
  const Fd dir(AreaOpenParent(path, leaf));
  struct stat st;
  if (dir.fd < 0 || fstatat(dir.fd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
  return RemoveTreeAt(dir.fd, leaf, 0);
}

bool Directory_Exists(const char* path) {
  if (!path || !path[0]) return false;
  const Fd fd(AreaOpen(path, O_PATH | O_DIRECTORY));
  return fd.fd >= 0;
}

bool File_IsRegular(const char* path) {
  if (!path || !path[0]) return false;
  const Fd fd(AreaOpen(path, O_PATH));
  struct stat st;
  return fd.fd >= 0 && fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode);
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
