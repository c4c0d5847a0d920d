// Path texts: lexical normalisation, containment and joining of '/'-separated paths.
#include "engine/io/path_text.h"

#include <cstring>

namespace {

bool IsSeparator(char c, bool backslashSeparates) { return c == '/' || (backslashSeparates && c == '\\'); }

// Appends the components of text to out (which holds "/" or "/a/b"), resolving "." and "..".
bool AddComponents(const char* text, bool backslashSeparates, char* out, size_t* len, size_t capacity) {
  const char* p = text;
  while (*p) {
    while (*p && IsSeparator(*p, backslashSeparates)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p, backslashSeparates)) ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      while (*len > 1 && out[*len - 1] != '/') --*len;  // drop the last component
      if (*len > 1) --*len;                             // and its separator, unless at the root
      out[*len] = '\0';
      continue;
    }
    const size_t sep = *len > 1 ? 1 : 0;
    if (*len + sep + n + 1 > capacity) return false;
    if (sep) out[(*len)++] = '/';
    std::memcpy(out + *len, start, n);
    *len += n;
    out[*len] = '\0';
  }
  return true;
}

}  // namespace

namespace {

bool MakeFull(const char* base, const char* name, bool backslashSeparates, char* out, size_t capacity) {
  if (capacity < 2) {
    if (capacity) out[0] = '\0';
    return false;
  }
  out[0] = '/';
  out[1] = '\0';
  size_t len = 1;
  const bool absolute = name && IsSeparator(name[0], backslashSeparates);
  bool ok = true;
  if (!absolute && base) ok = AddComponents(base, false, out, &len, capacity);
  if (ok && name) ok = AddComponents(name, backslashSeparates, out, &len, capacity);
  if (!ok) out[0] = '\0';
  return ok;
}

}  // namespace

bool Path_MakeFull(const char* base, const char* name, char* out, size_t capacity) {
  return MakeFull(base, name, true, out, capacity);
}

bool Path_MakeFullSystem(const char* base, const char* path, char* out, size_t capacity) {
  return MakeFull(base, path, false, out, capacity);
}

const char* Path_RestIn(const char* dir, const char* full) {
  if (!dir || !full || !dir[0]) return nullptr;
  size_t n = std::strlen(dir);
  while (n > 1 && dir[n - 1] == '/') --n;
  if (n == 1 && dir[0] == '/') return full[0] == '/' ? full : nullptr;  // the root holds all
  if (std::strncmp(full, dir, n) != 0) return nullptr;
  return full[n] == '\0' || full[n] == '/' ? full + n : nullptr;
}

bool Path_Join(const char* dir, const char* rest, char* out, size_t capacity) {
  size_t n = std::strlen(dir);
  while (n > 1 && dir[n - 1] == '/') --n;
  while (*rest == '/') ++rest;
  const size_t r = std::strlen(rest);
  size_t need;
  if (n == 0) {
    need = r;
  } else {
    const bool root = n == 1 && dir[0] == '/';
    need = n + (root ? 0 : 1) + r;
  }
  if (need + 1 > capacity || (n == 0 && r == 0)) {
    if (capacity) out[0] = '\0';
    return false;
  }
  size_t len = 0;
  if (n) {
    std::memcpy(out, dir, n);
    len = n;
    if (!(n == 1 && dir[0] == '/')) out[len++] = '/';
  }
  std::memcpy(out + len, rest, r);
  out[len + r] = '\0';
  return true;
}
