// The '@' tidy of the working directory, done with descriptors so that no part of the path can
// be swapped for a link between the check and the move.
#include "engine/platform/at_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool UnsafePart(const std::string& part) { return part.empty() || part == "." || part == ".."; }

}  // namespace

AtNameResult Platform_MoveAtName(int dirFd, const char* name) {
  if (!name || !std::strchr(name, '@')) return AT_NAME_NO_AT;
  if (std::strchr(name, '/')) return AT_NAME_REFUSED;
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = name; *p; ++p) {
    if (*p == '@') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(*p);
    }
  }
  parts.push_back(part);
  for (const std::string& s : parts)
    if (UnsafePart(s)) return AT_NAME_REFUSED;

  int at = dirFd;
  AtNameResult result = AT_NAME_MOVED;
  for (size_t i = 0; i + 1 < parts.size() && result == AT_NAME_MOVED; ++i) {
    if (mkdirat(at, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
      result = AT_NAME_FAILED;
      break;
    }
    // O_NOFOLLOW: an existing link in place of a directory is refused, not followed.
    const int next = openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      result = (errno == ELOOP || errno == ENOTDIR) ? AT_NAME_REFUSED : AT_NAME_FAILED;
      break;
    }
    if (at != dirFd) close(at);
    at = next;
  }
  if (result == AT_NAME_MOVED && renameat(dirFd, name, at, parts.back().c_str()) != 0) result = AT_NAME_FAILED;
  if (at != dirFd) close(at);
  return result;
}

int32_t Platform_TidyAtNames(const char* directory) {
  const int dirFd = open(directory && *directory ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  std::vector<std::string> names;
  const int listFd = dup(dirFd);
  DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!d && listFd >= 0) close(listFd);
  if (d) {
    while (dirent* e = readdir(d)) {
      const char* n = e->d_name;
      if (n[0] == '.' || !std::strchr(n, '@')) continue;  // hidden files stay
      struct stat st;
      if (fstatat(dirFd, n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      if (!(st.st_mode & S_IWUSR)) continue;  // read-only files stay
      names.emplace_back(n);
    }
    closedir(d);
  }
  int32_t moved = 0;
  for (const std::string& n : names)
    if (Platform_MoveAtName(dirFd, n.c_str()) == AT_NAME_MOVED) ++moved;
  close(dirFd);
  return moved;
}
