// Path mapping: names under the current or working directory move into the bundle or save area;
// other names pass only when allowed.
#include "engine/io/path_mapping.h"

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/io/allow_list.h"
#include "engine/io/directories.h"
#include "engine/io/path_text.h"
#include "engine/platform/console.h"

bool Options_NoFileRestriction = false;

namespace {

constexpr size_t kCwdMax = 4096;

// The name's full path and the current directory. The full path is on the heap: a script's
// name can be of any length, and only its normalised form has to fit the caller's buffer.
struct Resolved {
  char cwd[kCwdMax];
  char* full = nullptr;
  ~Resolved() { VN_FREE(full); }

  bool Make(const char* name) {
    char raw[kCwdMax];
    if (!Directories_Current(raw, sizeof raw)) return false;
    if (!Path_MakeFullSystem(raw, nullptr, cwd, sizeof cwd)) return false;
    const size_t capacity = std::strlen(cwd) + std::strlen(name) + 3;
    full = static_cast<char*>(VN_ALLOC(capacity));
    return full && Path_MakeFull(cwd, name, full, capacity);
  }
};

int Put(char* out, size_t capacity, const char* text) {
  const size_t n = std::strlen(text);
  if (n + 1 > capacity) {
    out[0] = '\0';
    return -1;
  }
  std::memcpy(out, text, n + 1);
  return 0;
}

int Refuse(char* out, size_t capacity, int code) {
  if (capacity) out[0] = '\0';
  return code;
}

}  // namespace

int LoadSave_ResolveBundlePath(char* out, size_t capacity, const char* name) {
  if (!out || capacity == 0) return -1;
  if (!name || !name[0]) return Refuse(out, capacity, -1);
  Resolved r;
  if (!r.Make(name)) return Refuse(out, capacity, -1);
  const char* program = GetProgramDirectory();
  const char* working = Directories_Working();
  if (const char* rest = Path_RestIn(r.cwd, r.full)) {
    if (Path_RestIn(program, r.full)) return Put(out, capacity, r.full);
    return Path_Join(program, rest, out, capacity) ? 0 : Refuse(out, capacity, -1);
  }
  if (const char* rest = Path_RestIn(working, r.full))
    return Path_Join(program, rest, out, capacity) ? 0 : Refuse(out, capacity, -1);
  if (Options_NoFileRestriction || AllowList_Match(&g_ReadAllowList, r.full))
    return Put(out, capacity, r.full);
  return Refuse(out, capacity, 0);
}

int LoadSave_ResolveSavePath(char* out, size_t capacity, const char* name) {
  if (!out || capacity == 0) return -1;
  if (!name || !name[0]) return Refuse(out, capacity, -1);
  Resolved r;
  if (!r.Make(name)) return Refuse(out, capacity, -1);
  const bool listed = AllowList_Match(&g_WriteAllowList, r.full);
  const char* save = GetSaveDirectory();
  const char* rest = Path_RestIn(r.cwd, r.full);
  if (!rest) rest = Path_RestIn(Directories_Working(), r.full);
  int result;
  if (rest) {
    result = Path_Join(save, rest, out, capacity) ? 0 : Refuse(out, capacity, -1);
  } else if (Path_RestIn(save, r.full)) {
    result = Put(out, capacity, r.full);
  } else if (Options_NoFileRestriction || listed) {
    return Put(out, capacity, r.full);
  } else {
    g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", r.full);
    return Refuse(out, capacity, 0);
  }
  if (listed && result == 0) g_DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", out);
  return result;
}
