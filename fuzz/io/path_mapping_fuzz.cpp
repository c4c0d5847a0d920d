// Fuzz target: script file names through the bundle and save mappings, which must only ever give
// a clean full path inside the area the name is mapped into, or an allowed one, or nothing.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/io/allow_list.h"
#include "engine/io/directories.h"
#include "engine/io/path_mapping.h"
#include "engine/io/path_text.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Absolute, one '/' between components, no "." or ".." component.
void CheckClean(const char* path) {
  Check(path[0] == '/');
  const char* p = path;
  while (*p) {
    Check(*p == '/');
    const char* start = ++p;
    while (*p && *p != '/') ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (n == 0) {
      Check(start[0] == '\0');  // a folder itself may end in '/'
      return;
    }
    Check(!(n == 1 && start[0] == '.'));
    Check(!(n == 2 && start[0] == '.' && start[1] == '.'));
  }
}

// dir ends in '/'; the folder itself counts, with or without it.
bool Inside(const char* dir, const char* path) {
  const size_t n = std::strlen(dir);
  return std::strncmp(path, dir, n) == 0 || (std::strncmp(path, dir, n - 1) == 0 && path[n - 1] == '\0');
}

}  // namespace

// Byte 0: bit 0 lifts the restriction, bit 1 puts the second text on the read list, bit 2 on
// the write list, bit 3 as a prefix entry; bits 4-7 pick the output capacity. Then the name, a
// zero byte, and the allow-list text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = rest.substr(0, rest.find('\0'));
  const std::string listed = rest.find('\0') == std::string::npos ? "" : rest.substr(rest.find('\0') + 1);

  Directories_Use("/fz/cwd", "/fz/work", "/fz/prog", "/fz/save");
  Options_NoFileRestriction = flags & 1;
  const bool prefix = flags & 8;
  if (flags & 2) AllowList_Add(&g_ReadAllowList, listed.c_str(), prefix);
  if (flags & 4) AllowList_Add(&g_WriteAllowList, listed.c_str(), prefix);
  const size_t capacity = 16 + static_cast<size_t>(flags >> 4) * 160;

  char full[8192];
  if (Path_MakeFull("/fz/cwd", name.c_str(), full, sizeof full)) CheckClean(full);

  char out[2600];  // the largest capacity picked is 2416
  std::memset(out, 'Z', sizeof out);
  const int b = LoadSave_ResolveBundlePath(out, capacity, name.c_str());
  Check(b == 0 || b == -1);
  Check(std::strlen(out) < capacity);
  if (out[0]) {
    CheckClean(out);
    Check(Inside("/fz/prog/", out) || Options_NoFileRestriction || AllowList_Match(&g_ReadAllowList, out));
  }
  std::memset(out, 'Z', sizeof out);
  const int s = LoadSave_ResolveSavePath(out, capacity, name.c_str());
  Check(s == 0 || s == -1);
  Check(std::strlen(out) < capacity);
  if (out[0]) {
    CheckClean(out);
    Check(Inside("/fz/save/", out) || Options_NoFileRestriction || AllowList_Match(&g_WriteAllowList, out));
  }

  Options_NoFileRestriction = false;
  AllowList_Clear(&g_ReadAllowList);
  AllowList_Clear(&g_WriteAllowList);
  return 0;
}
