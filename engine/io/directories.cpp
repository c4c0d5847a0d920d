// Directories: the program and save directories, the current-directory context and the temp folder.
#include "engine/io/directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/io/file_system.h"
#include "engine/io/path_text.h"
#include "engine/platform/console.h"

namespace {

constexpr size_t kDirMax = 2048;
constexpr size_t kTempMax = 256;  // longer temp variables are not taken

struct FileDirectories {
  char current[kDirMax];  // "" = the process's own
  char working[kDirMax];  // "" = absent
  char program[kDirMax];  // "" = not known yet
  char save[kDirMax];
  bool saveComputed;
  char gameName[kDirMax];
  char temp[kTempMax + 1];
};

FileDirectories g_dirs;

void Copy(char* dst, const char* src, size_t capacity) {
  const size_t n = std::strlen(src);
  if (n >= capacity) {
    dst[0] = '\0';
    return;
  }
  std::memcpy(dst, src, n + 1);
}

// An absolute, normalised directory text; withSlash adds the trailing '/'. "" when it does not fit.
void SetDirectory(char* dst, const char* dir, bool withSlash) {
  if (!dir || !dir[0]) {
    dst[0] = '\0';
    return;
  }
  char cwd[kDirMax];
  const char* base = dir[0] == '/' ? "/" : (getcwd(cwd, sizeof cwd) ? cwd : "/");
  if (!Path_MakeFullSystem(base, dir, dst, kDirMax - 1)) return;
  const size_t n = std::strlen(dst);
  if (withSlash && dst[n - 1] != '/') {
    dst[n] = '/';
    dst[n + 1] = '\0';
  }
}

// The directory part of a path, with its '/', into dst.
void SetDirectoryOf(char* dst, const char* path) {
  char full[kDirMax];
  char cwd[kDirMax];
  if (!Directories_Current(cwd, sizeof cwd) || !Path_MakeFullSystem(cwd, path, full, sizeof full)) {
    dst[0] = '\0';
    return;
  }
  char* cut = std::strrchr(full, '/');
  cut[1] = '\0';  // Path_MakeFull always starts with '/'
  Copy(dst, full, kDirMax);
}

bool AbsoluteVariable(const char* name, const char** value) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return false;  // relative base folders are not to be trusted
  *value = v;
  return true;
}

// The folder saves live under: the data home, else the home folder's default for it.
bool FindSaveBase(char* out, size_t capacity) {
  const char* v = nullptr;
  if (AbsoluteVariable("XDG_DATA_HOME", &v)) {
    Copy(out, v, capacity);
    return out[0] != '\0';
  }
  const char* home = nullptr;
  if (!AbsoluteVariable("HOME", &home)) {
    static passwd entry;
    static char text[4096];
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, text, sizeof text, &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
      return false;
    home = found->pw_dir;
  }
  char joined[kDirMax];
  if (!Path_Join(home, "/.local/share", joined, sizeof joined)) return false;
  Copy(out, joined, capacity);
  return out[0] != '\0';
}

// A game name is one folder name: separators in it cannot climb out of the base folder.
bool SaveFolderName(const char* name, char* out, size_t capacity) {
  Copy(out, name, capacity);
  if (!out[0] || std::strcmp(out, ".") == 0 || std::strcmp(out, "..") == 0) return false;
  for (char* p = out; *p; ++p)
    if (*p == '/' || *p == '\\') *p = '_';
  return true;
}

}  // namespace

void Directories_SetDataFile(const char* dataFilePath) {
  if (!dataFilePath || !dataFilePath[0]) return;
  SetDirectoryOf(g_dirs.program, dataFilePath);
  Copy(g_dirs.working, g_dirs.program, kDirMax);
}

void Directories_SetGameName(const char* name) {
  Copy(g_dirs.gameName, name ? name : "", kDirMax);
  Directories_ResetSave();
}

void Directories_ResetSave() {
  g_dirs.save[0] = '\0';
  g_dirs.saveComputed = false;
}

const char* GetProgramDirectory() {
  if (!g_dirs.program[0]) {
    char exe[kDirMax];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = '\0';
      SetDirectoryOf(g_dirs.program, exe);
    }
  }
  return g_dirs.program;
}

const char* GetSaveDirectory() {
  if (g_dirs.saveComputed) return g_dirs.save;
  char folder[kDirMax];
  if (!SaveFolderName(g_dirs.gameName, folder, sizeof folder)) return "";
  char base[kDirMax];
  if (!FindSaveBase(base, sizeof base)) return "";
  char joined[kDirMax];
  if (!Path_Join(base, folder, joined, sizeof joined)) return "";
  SetDirectory(g_dirs.save, joined, true);
  g_dirs.saveComputed = true;
  g_DebugConsole->Output("SavePrePend = %s\n", g_dirs.save);
  File_RemoveStaleTemporaries(g_dirs.save);
  return g_dirs.save;
}

const char* Directories_ProgramIfKnown() { return g_dirs.program; }
const char* Directories_SaveIfKnown() { return g_dirs.saveComputed ? g_dirs.save : ""; }

const char* Directories_Working() { return g_dirs.working[0] ? g_dirs.working : nullptr; }

bool Directories_Current(char* out, size_t capacity) {
  if (g_dirs.current[0]) {
    Copy(out, g_dirs.current, capacity);
    return out[0] != '\0';
  }
  if (!getcwd(out, capacity)) {
    if (capacity) out[0] = '\0';
    return false;
  }
  return true;
}

char* File_GetCurrentDirectory() {
  char cwd[kDirMax];
  return Directories_Current(cwd, sizeof cwd) ? MemoryManager_StrDup(cwd) : nullptr;
}

void Directories_Use(const char* current, const char* working, const char* program, const char* save) {
  if (current) SetDirectory(g_dirs.current, current, false);
  if (working) SetDirectory(g_dirs.working, working, true);
  if (program) SetDirectory(g_dirs.program, program, true);
  if (save && !save[0]) Directories_ResetSave();
  if (save && save[0]) {
    SetDirectory(g_dirs.save, save, true);
    g_dirs.saveComputed = true;
    File_RemoveStaleTemporaries(g_dirs.save);
  }
}

void Directories_Clear() {
  g_dirs.current[0] = g_dirs.working[0] = g_dirs.program[0] = g_dirs.gameName[0] = '\0';
  Directories_ResetSave();
}

void TempDirectory_Init() {
  // The Windows names first, then the usual one here.
  static const char* const kNames[] = {"temp", "tmp", "TMPDIR"};
  for (const char* name : kNames) {
    const char* v = std::getenv(name);
    if (v && v[0] && std::strlen(v) <= kTempMax) {
      Copy(g_dirs.temp, v, sizeof g_dirs.temp);
      return;
    }
  }
  Copy(g_dirs.temp, "/tmp", sizeof g_dirs.temp);
}

char* TempDirectory_Get() {
  if (!g_dirs.temp[0]) TempDirectory_Init();
  return MemoryManager_StrDup(g_dirs.temp);
}
