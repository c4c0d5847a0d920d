// File built-ins: text and binary slots over whole-file handles, file and directory operations
// in the save area and the bundle, listings, name splitting, the command line and CSV grids.
#include "engine/runner/builtins/file_builtins.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/directories.h"
#include "engine/io/file_access.h"
#include "engine/io/file_system.h"
#include "engine/io/http_request.h"
#include "engine/io/ini_builtins.h"
#include "engine/io/json_builtins.h"
#include "engine/io/load_save_file.h"
#include "engine/io/path_mapping.h"
#include "engine/io/path_text.h"
#include "engine/io/support.h"
#include "engine/io/zip_unpack.h"
#include "engine/lib/buffer.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/platform/console.h"
#include "engine/runner/command_line.h"

namespace {

#define FILE_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, int argc, RValue* args)

constexpr int32_t kSlots = 32;  // slots 1 to 31 are handed out
constexpr size_t kPath = 2048;
constexpr const char* kMaximum = "Cannot open another file (maximum exceeded).";
constexpr const char* kNotOpened = "File is not opened.";
constexpr const char* kNotReading = "File is not opened for reading.";
constexpr const char* kNotWriting = "File not opened for writing.";

enum TextState { TEXT_CLOSED = 0, TEXT_READ = 1, TEXT_WRITE = 2 };

struct BinarySlot {
  char* path;
  int32_t mode;
  CLoadSaveFile* file;
  bool open;
};
struct TextSlot {
  char* path;
  CLoadSaveFile* file;
  int32_t state;
};

BinarySlot s_Binary[kSlots];
TextSlot s_Text[kSlots];
std::vector<std::string> s_Listing;
size_t s_ListingAt = 0;
bool s_ListingActive = false;

// Closes a handle; a failed save is reported, and the old file is then left as it was.
// The handle's path is already mapped, so it is written as it is: mapping it again could move a
// save area that lies inside the current directory into itself.
void CloseHandle(CLoadSaveFile* file, const char* path) {
  if (!file) return;
  if (file->write && file->path) {
    const IBuffer* b = file->buffer;
    const bool ok = File_CreateDirectoryOfPath(file->path) &&
                    File_WriteWhole(file->path, b->data, static_cast<size_t>(b->usedSize));
    if (!ok) g_DebugConsole->Output("Error saving file %s: the file was not written\n", path ? path : "");
    file->write = false;
  }
  LoadSaveFile_Close(file);
}

// Drops a handle without saving it.
void DropHandle(CLoadSaveFile* file) {
  if (!file) return;
  file->write = false;
  LoadSaveFile_Close(file);
}

// A handle over bytes (taken, or null for none), saved under savePath on close when given.
CLoadSaveFile* MakeHandle(void* block, int64_t size, bool text, const char* savePath) {
  if (!block) {
    block = VN_ALLOC(1);
    size = 0;
  }
  char* path = savePath ? MemoryManager_StrDup(savePath) : nullptr;
  auto* file = static_cast<CLoadSaveFile*>(VN_ALLOC(sizeof(CLoadSaveFile)));
  if (!block || !file || size > INT32_MAX - 1 || (savePath && !path)) {
    VN_FREE(block);
    VN_FREE(path);
    VN_FREE(file);
    return nullptr;
  }
  file->buffer = new Buffer_Standard(block, static_cast<int32_t>(size), buffer_grow, 1, true);
  file->buffer->usedSize = file->buffer->size;
  const uint8_t* d = file->buffer->data;
  if (text && size >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) file->buffer->position = 3;
  file->text = text;
  file->path = path;
  file->write = savePath != nullptr;
  return file;
}

// Opens a resolved path: reading modes load it whole (null when that fails), writing modes
// start empty; both save to the path on close when they write.
CLoadSaveFile* OpenResolved(const std::string& path, bool read, bool write, bool text) {
  if (path.empty()) return nullptr;
  void* block = nullptr;
  int64_t size = 0;
  if (read) {
    block = File_ReadWhole(path.c_str(), &size);
    if (!block) return nullptr;
  }
  return MakeHandle(block, size, text, write ? path.c_str() : nullptr);
}

int32_t FreeSlot(bool binary) {
  for (int32_t i = 1; i < kSlots; ++i)
    if (binary ? !s_Binary[i].open : s_Text[i].state == TEXT_CLOSED) return i;
  Error_Raise("%s", kMaximum);
  return -1;
}

std::string SavePath(const char* name) {
  char path[kPath];
  LoadSave_ResolveSavePath(path, sizeof path, name ? name : "");
  return path;
}
std::string BundlePath(const char* name) {
  char path[kPath];
  LoadSave_ResolveBundlePath(path, sizeof path, name ? name : "");
  return path;
}

// The save-area path when the file is there, else the bundle path when it is there, else "".
std::string ResolveExisting(const char* name) {
  if (!name || !*name) return "";
  if (LoadSave_SaveFileExists(name)) return SavePath(name);
  if (LoadSave_BundleFileExists(name)) return BundlePath(name);
  return "";
}

void SetText(RValue& result, const char* text) { RValueSetString(&result, text ? text : ""); }
void SetText(RValue& result, const std::string& text) { RValueSetString(&result, text.c_str()); }

BinarySlot* OpenBinary(const RValue* args, const char* message) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (slot < 1 || slot >= kSlots || !s_Binary[slot].open || !s_Binary[slot].file) {
    Error_Raise("%s", message);
    return nullptr;
  }
  return &s_Binary[slot];
}

TextSlot* OpenText(const RValue* args, int32_t state, const char* message) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (slot < 1 || slot >= kSlots || s_Text[slot].state != state || !s_Text[slot].file) {
    Error_Raise("%s", message);
    return nullptr;
  }
  return &s_Text[slot];
}

void ClearTables() {
  for (BinarySlot& s : s_Binary) {
    DropHandle(s.file);
    VN_FREE(s.path);
    s = BinarySlot{};
  }
  for (TextSlot& s : s_Text) {
    DropHandle(s.file);
    VN_FREE(s.path);
    s = TextSlot{};
  }
  s_Listing.clear();
  s_ListingAt = 0;
  s_ListingActive = false;
}

// ---- binary files ----

FILE_BUILTIN(F_FileBinOpen) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t slot = FreeSlot(true);
  if (slot < 0) return;
  const char* name = Arg_GetString(args, 0);
  const int32_t mode = Arg_GetInt32(args, 1);
  BinarySlot& s = s_Binary[slot];
  CloseHandle(s.file, s.path);
  VN_FREE(s.path);
  s = BinarySlot{};
  const std::string source = ResolveExisting(name);
  // Writes always go to the save area: a file found only in the bundle is read from there and
  // saved under its save-area name.
  const std::string target = mode == 0 ? source : SavePath(name);
  CLoadSaveFile* file = nullptr;
  if (mode == 0) {
    file = OpenResolved(source, true, false, false);
  } else if (!target.empty()) {
    File_CreateDirectoryOfPath(target.c_str());
    void* block = nullptr;
    int64_t size = 0;
    if (mode != 1 && !source.empty()) {
      block = File_ReadWhole(source.c_str(), &size);
      if (!block) size = 0;
    }
    file = MakeHandle(block, size, false, target.c_str());
  }
  if (!file) {
    g_DebugConsole->Output("Error opening binary file %s\n", name ? name : "");
    return;
  }
  s.path = MemoryManager_StrDup(target.c_str());
  s.mode = mode;
  s.file = file;
  s.open = true;
  RValueAssignReal(&result, slot);
}

FILE_BUILTIN(F_FileBinRewrite) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  BinarySlot* s = OpenBinary(args, "Trying to rewrite unopened file.");
  if (!s) return;
  CloseHandle(s->file, s->path);
  s->file = OpenResolved(s->path, false, true, false);
  s->mode = 1;
  if (!s->file) {  // only when memory ran out: the slot is given back
    g_DebugConsole->Output("Error opening binary file %s\n", s->path);
    VN_FREE(s->path);
    *s = BinarySlot{};
  }
}

FILE_BUILTIN(F_FileBinClose) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  BinarySlot* s = OpenBinary(args, "Trying to close unopened file.");
  if (!s) return;
  CloseHandle(s->file, s->path);
  VN_FREE(s->path);
  *s = BinarySlot{};
}

FILE_BUILTIN(F_FileBinPosition) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (BinarySlot* s = OpenBinary(args, kNotOpened)) RValueAssignReal(&result, LoadSaveFile_Tell(s->file));
}

FILE_BUILTIN(F_FileBinSize) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (BinarySlot* s = OpenBinary(args, kNotOpened)) RValueAssignReal(&result, s->file->buffer->usedSize);
}

FILE_BUILTIN(F_FileBinSeek) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  if (BinarySlot* s = OpenBinary(args, kNotOpened)) LoadSaveFile_Seek(s->file, Arg_GetInt32(args, 1), 0);
}

FILE_BUILTIN(F_FileBinReadByte) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  BinarySlot* s = OpenBinary(args, kNotOpened);
  if (!s) return;
  const IBuffer* b = s->file->buffer;
  if (s->mode == 1 || b->position < 0 || b->position >= b->usedSize) {
    Error_Raise("Error reading byte.");
    return;
  }
  RValueAssignReal(&result, LoadSaveFile_ReadByte(s->file));
}

FILE_BUILTIN(F_FileBinWriteByte) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  BinarySlot* s = OpenBinary(args, kNotOpened);
  if (!s || s->mode == 0) return;
  const uint8_t byte = static_cast<uint8_t>(Arg_GetInt64(args, 1) & 0xFF);
  LoadSaveFile_Write(&byte, 1, 1, s->file);
}

// ---- text files ----

int32_t TakeText(CLoadSaveFile* file, const char* path, int32_t state, int32_t slot) {
  s_Text[slot].file = file;
  s_Text[slot].path = MemoryManager_StrDup(path);
  s_Text[slot].state = state;
  return slot;
}

FILE_BUILTIN(F_FileTextOpenFromString) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t slot = FreeSlot(false);
  if (slot < 0) return;
  if (RValueKindOf(&args[0]) != RVK_STRING) {
    g_DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  const char* text = Arg_GetString(args, 0);
  const size_t n = text ? std::strlen(text) : 0;
  void* copy = VN_ALLOC(n + 1);
  if (copy && n) std::memcpy(copy, text, n);
  CLoadSaveFile* file = copy ? MakeHandle(copy, static_cast<int64_t>(n), false, nullptr) : nullptr;
  if (!file) return;
  RValueAssignReal(&result, TakeText(file, "FileFromString", TEXT_READ, slot));
}

FILE_BUILTIN(F_FileTextOpenRead) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t slot = FreeSlot(false);
  if (slot < 0) return;
  const char* name = Arg_GetString(args, 0);
  const std::string path = ResolveExisting(name);
  if (path.empty()) {
    g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
    return;
  }
  CLoadSaveFile* file = OpenResolved(path, true, false, true);
  if (!file) {
    g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  RValueAssignReal(&result, TakeText(file, path.c_str(), TEXT_READ, slot));
}

void OpenTextForWriting(RValue& result, int argc, RValue* args, bool append) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t slot = FreeSlot(false);
  if (slot < 0) return;
  const char* name = Arg_GetString(args, 0);
  const std::string path = SavePath(name);
  if (path.empty()) {
    g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
    return;
  }
  File_CreateDirectoryOfPath(path.c_str());
  // Appending to a file only the bundle has first copies the bundle's file into the save area.
  void* block = nullptr;
  int64_t size = 0;
  if (append) {
    block = File_ReadWhole(path.c_str(), &size);
    if (!block && !LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
      block = LoadSave_ReadBundleFile(name, &size);
      if (block && !File_WriteWhole(path.c_str(), block, static_cast<size_t>(size)))
        g_DebugConsole->Output("Error saving file %s: the file was not written\n", path.c_str());
    }
  }
  CLoadSaveFile* file = MakeHandle(block, block ? size : 0, true, path.c_str());
  if (file && append) file->buffer->position = file->buffer->size;
  if (!file) {
    g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  RValueAssignReal(&result, TakeText(file, path.c_str(), TEXT_WRITE, slot));
}

FILE_BUILTIN(F_FileTextOpenWrite) { OpenTextForWriting(result, argc, args, false); }
FILE_BUILTIN(F_FileTextOpenAppend) { OpenTextForWriting(result, argc, args, true); }

FILE_BUILTIN(F_FileTextClose) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t slot = Arg_GetInt32(args, 0);
  if (slot < 1 || slot >= kSlots) {
    Error_Raise("Trying to close text file that has not been opened.");
    return;
  }
  TextSlot& s = s_Text[slot];
  if (s.state == TEXT_READ) DropHandle(s.file);
  if (s.state == TEXT_WRITE) CloseHandle(s.file, s.path);
  VN_FREE(s.path);
  s = TextSlot{};
}

FILE_BUILTIN(F_FileTextReadString) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 1)) return;
  TextSlot* s = OpenText(args, TEXT_READ, kNotReading);
  if (!s) return;
  IBuffer* b = s->file->buffer;
  std::string text;
  int32_t at = b->position < 0 ? 0 : b->position;
  for (; at < b->size && b->data[at] != '\r' && b->data[at] != '\n'; ++at)
    if (b->data[at] != 0xFF) text.push_back(static_cast<char>(b->data[at]));
  if (at > b->position) b->position = at;
  SetText(result, text);
}

FILE_BUILTIN(F_FileTextReadReal) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  TextSlot* s = OpenText(args, TEXT_READ, kNotReading);
  if (!s) return;
  double value = 0;
  LoadSaveFile_ReadReal(s->file, &value);
  RValueAssignReal(&result, value);
}

FILE_BUILTIN(F_FileTextReadln) {
  // The empty answer is made only when no line is read: this is the save loader's inner loop.
  TextSlot* s = Builtin_HasArgs(argc, 1) ? OpenText(args, TEXT_READ, kNotReading) : nullptr;
  IBuffer* b = s ? s->file->buffer : nullptr;
  const int32_t start = !b || b->position < 0 ? 0 : b->position;
  if (!b || start >= b->size) {
    SetText(result, "");
    return;
  }
  const void* lf = std::memchr(b->data + start, '\n', static_cast<size_t>(b->size - start));
  const int32_t end = lf ? static_cast<int32_t>(static_cast<const uint8_t*>(lf) - b->data) + 1 : b->size;
  // The line's bytes go straight into a string record: this is the save loader's inner loop.
  RefString* line = RefString_CreateBytes(reinterpret_cast<const char*>(b->data + start), end - start);
  if (RValueHoldsReference(&result)) RValueFree(&result);
  result.pRefString = line;
  result.kind = RVK_STRING;
  b->position = end;
}

FILE_BUILTIN(F_FileTextEof) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (TextSlot* s = OpenText(args, TEXT_READ, kNotReading)) RValueAssignReal(&result, LoadSaveFile_AtEnd(s->file));
}

FILE_BUILTIN(F_FileTextEoln) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (TextSlot* s = OpenText(args, TEXT_READ, kNotReading))
    RValueAssignReal(&result, LoadSaveFile_AtLineEnd(s->file));
}

FILE_BUILTIN(F_FileTextWriteString) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  if (TextSlot* s = OpenText(args, TEXT_WRITE, kNotWriting)) LoadSaveFile_WriteText(s->file, Arg_GetString(args, 1));
}

FILE_BUILTIN(F_FileTextWriteReal) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  TextSlot* s = OpenText(args, TEXT_WRITE, kNotWriting);
  if (!s) return;
  char number[64];
  const int n = std::snprintf(number, sizeof number, "%g ", Arg_GetReal(args, 1));
  if (n > 0) LoadSaveFile_Write(number, 1, n, s->file);
}

FILE_BUILTIN(F_FileTextWriteln) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (TextSlot* s = OpenText(args, TEXT_WRITE, kNotWriting)) LoadSaveFile_Write("\r\n", 1, 2, s->file);
}

// ---- files and directories ----

FILE_BUILTIN(F_FileExists) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name || !*name) return;
  RValueAssignReal(&result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name));
}

FILE_BUILTIN(F_FileDelete) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name || !*name || !LoadSave_SaveFileExists(name)) return;
  RValueAssignReal(&result, LoadSave_DeleteSaveFile(name));
}

FILE_BUILTIN(F_FileRename) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* from = Arg_GetString(args, 0);
  if (!from || !*from || !LoadSave_SaveFileExists(from)) return;
  const std::string a = SavePath(from);
  const std::string b = SavePath(Arg_GetString(args, 1));
  if (a.empty() || b.empty()) return;
  RValueAssignReal(&result, File_Rename(a.c_str(), b.c_str()) == 0);
}

FILE_BUILTIN(F_FileCopy) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* src = Arg_GetString(args, 0);
  std::string from = ResolveExisting(src);
  const char* dst = Arg_GetString(args, 1);
  const std::string to = SavePath(dst);
  int64_t size = 0;
  void* block = from.empty() ? nullptr : File_ReadWhole(from.c_str(), &size);
  if (!block && src && *src) block = LoadSave_ReadBundleFile(src, &size);
  if (!block) {
    g_DebugConsole->Output("Unable to open source file %s\n", src ? src : "");
    return;
  }
  const bool ok = !to.empty() && File_CreateDirectoryOfPath(to.c_str()) &&
                  File_WriteWhole(to.c_str(), block, static_cast<size_t>(size));
  VN_FREE(block);
  if (!ok) {
    g_DebugConsole->Output("Unable to open destination file %s\n", dst ? dst : "");
    return;
  }
  RValueAssignReal(&result, 0);
}

FILE_BUILTIN(F_DirectoryExists) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name || !*name) return;
  RValueAssignReal(&result, Directory_Exists(SavePath(name).c_str()) || Directory_Exists(BundlePath(name).c_str()));
}

FILE_BUILTIN(F_DirectoryCreate) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  const std::string path = SavePath(Arg_GetString(args, 0));
  if (path.empty()) return;
  Directory_CreateTree(path.c_str());
  RValueAssignReal(&result, Directory_Exists(path.c_str()));
}

FILE_BUILTIN(F_DirectoryDestroy) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  std::string path = SavePath(Arg_GetString(args, 0));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Only folders strictly inside the save area: a name that maps onto the area itself (".",
  // "", "a/..") or outside it deletes nothing.
  const char* rest = path.empty() ? nullptr : Path_RestIn(GetSaveDirectory(), path.c_str());
  if (!rest || !*rest) return;
  Directory_DeleteTree(path.c_str());
}

// ---- listings and attributes ----

int32_t Attributes(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
  int32_t attr = 0;
  if (!(st.st_mode & S_IWUSR)) attr |= 1;
  const size_t slash = path.find_last_of('/');
  const char* leaf = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  if (leaf[0] == '.') attr |= 2;
  if (S_ISDIR(st.st_mode)) attr |= 16;
  else if (S_ISREG(st.st_mode)) attr |= 32;
  return attr & 0x37;
}

void Collect(const std::string& pattern, int32_t attr) {
  const size_t slash = pattern.find_last_of('/');
  if (pattern.empty() || slash == std::string::npos) return;
  const std::string dir = pattern.substr(0, slash + 1);
  const std::string mask = pattern.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || fnmatch(mask.c_str(), name.c_str(), 0) != 0) continue;
    const int32_t a = Attributes(dir + name);
    bool take;
    if (a & 16) take = (attr & 16) != 0;
    else if (attr & ~16) take = (a & attr & ~16) != 0;
    else take = true;
    if (!take) continue;
    bool seen = false;
    for (const std::string& n : s_Listing) seen = seen || n == name;
    if (!seen) s_Listing.push_back(name);
  }
  closedir(d);
}

FILE_BUILTIN(F_FileFindFirst) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 2)) return;
  s_Listing.clear();
  s_ListingAt = 0;
  s_ListingActive = false;
  const char* mask = Arg_GetString(args, 0);
  const int32_t attr = Arg_GetInt32(args, 1);
  if (!mask || !*mask) return;
  Collect(SavePath(mask), attr);
  Collect(BundlePath(mask), attr);
  if (s_Listing.empty()) return;
  s_ListingActive = true;
  SetText(result, s_Listing[s_ListingAt++]);
}

FILE_BUILTIN(F_FileFindNext) {
  (void)argc;
  (void)args;
  SetText(result, "");
  if (s_ListingActive && s_ListingAt < s_Listing.size()) SetText(result, s_Listing[s_ListingAt++]);
}

FILE_BUILTIN(F_FileFindClose) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, 0);
  s_Listing.clear();
  s_ListingAt = 0;
  s_ListingActive = false;
}

FILE_BUILTIN(F_FileAttributes) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name || !*name) return;
  struct stat st;
  std::string path = SavePath(name);
  if (path.empty() || stat(path.c_str(), &st) != 0) path = BundlePath(name);
  RValueAssignReal(&result, Attributes(path) & Arg_GetInt32(args, 1));
}

// ---- file names ----

const char* AfterLastSeparator(const char* name) {
  const char* leaf = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/') leaf = p + 1;
  return leaf;
}

FILE_BUILTIN(F_FilenameName) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (name) SetText(result, AfterLastSeparator(name));
}

std::string DirOf(const char* name, bool include) {
  char* dir = FileName_GetDir(name, include);
  std::string s = dir ? dir : "";
  VN_FREE(dir);
  return s;
}

FILE_BUILTIN(F_FilenamePath) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name) {
    Error_Raise("null string passed to filename_path");
    return;
  }
  if (!*name) return;
  std::string dir = DirOf(name, true);
  if (dir.empty()) {
    const std::string resolved = ResolveExisting(name);
    if (resolved.empty()) return;
    dir = DirOf(resolved.c_str(), true);
  }
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir.push_back('/');
  SetText(result, dir);
}

FILE_BUILTIN(F_FilenameDir) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name) {
    Error_Raise("null string passed to filename_dir");
    return;
  }
  if (!*name) return;
  std::string dir = DirOf(name, false);
  if (dir.empty()) {
    const std::string resolved = ResolveExisting(name);
    if (resolved.empty()) return;
    dir = DirOf(resolved.c_str(), false);
  }
  if (dir.size() >= 2 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  SetText(result, dir);
}

FILE_BUILTIN(F_FilenameDrive) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  const bool letter = name && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (letter && name[1] == ':') SetText(result, std::string(name, 2));
}

FILE_BUILTIN(F_FilenameExt) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (dot) SetText(result, dot);
}

FILE_BUILTIN(F_FilenameChangeExt) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name) return;
  const std::string file = name;
  const char* ext = Arg_GetString(args, 1);
  const std::string e = ext ? ext : "";
  const size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) SetText(result, file.substr(0, dot) + e);
  else if (!e.empty() && e[0] != '.') SetText(result, file + "." + e);
  else SetText(result, file + e);
}

// ---- command line, environment, CSV ----

FILE_BUILTIN(F_ParameterCount) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, CommandLine_WordCount());
}

FILE_BUILTIN(F_ParameterString) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t n = Arg_GetInt32(args, 0);
  if (n >= 0 && n < Parameter_Count()) SetText(result, Parameter_Get(n));
}

FILE_BUILTIN(F_EnvironmentGetVariable) {
  SetText(result, "");
  if (!Builtin_HasArgs(argc, 1)) return;
  char* value = Env_GetVariableUtf8(Arg_GetString(args, 0));
  SetText(result, value);
  VN_FREE(value);
}

FILE_BUILTIN(F_LoadCsv) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (RValueKindOf(&args[0]) != RVK_STRING) {
    Error_Raise("load_csv - parameter should be a filename");
    return;
  }
  RValueAssignReal(&result, CSV_LoadGrid(Arg_GetString(args, 0)));
}

FILE_BUILTIN(F_ZipUnzip) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* file = Arg_GetString(args, 0);
  std::string archive = ResolveExisting(file);
  if (archive.empty()) archive = SavePath(file);
  RValueAssignReal(&result, Zip_Unpack(archive.c_str(), Arg_GetString(args, 1)));
}

FILE_BUILTIN(F_HttpGet) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 1)) return;
  RValueAssignReal(&result, HttpBuiltin_Get(Arg_GetString(args, 0)));
}

FILE_BUILTIN(F_HttpPostString) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 2)) return;
  RValueAssignReal(&result, HttpBuiltin_PostString(Arg_GetString(args, 0), Arg_GetString(args, 1)));
}

FILE_BUILTIN(F_HttpRequest) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 4)) return;
  RValueAssignReal(&result, HttpBuiltin_Request(Arg_GetString(args, 0), Arg_GetString(args, 1),
                                                Arg_GetInt32(args, 2), &args[3]));
}

FILE_BUILTIN(F_HttpGetFile) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 2)) return;
  RValueAssignReal(&result, HttpBuiltin_GetFile(Arg_GetString(args, 0), Arg_GetString(args, 1)));
}

// Cross-origin settings have no meaning outside a browser.
FILE_BUILTIN(F_HttpGetRequestCrossorigin) {
  (void)argc;
  (void)args;
  SetText(result, "");
}

FILE_BUILTIN(F_HttpSetRequestCrossorigin) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, 0);
}

struct Entry {
  const char* name;
  TSLBuiltinFn function;
  int32_t args;
};

const Entry kFileBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    {"load_csv", F_LoadCsv, 1},
};

const Entry kLaterBuiltins[] = {
    {"zip_unzip", F_ZipUnzip, 2},
    {"http_get", F_HttpGet, 1},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0},
    {"http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1},
};

}  // namespace

void File_RegisterBuiltins() {
  ClearTables();
  for (const Entry& e : kFileBuiltins) Function_Add(e.name, e.function, e.args);
  Ini_RegisterBuiltins();
  Json_RegisterBuiltins();
  for (const Entry& e : kLaterBuiltins) Function_Add(e.name, e.function, e.args);
}

void File_CloseAll() {
  for (BinarySlot& s : s_Binary) {
    if (s.open) CloseHandle(s.file, s.path);
    else DropHandle(s.file);
    VN_FREE(s.path);
    s = BinarySlot{};
  }
  ClearTables();
}

int32_t CommandLine_WordCount() { return Parameter_Count(); }

char* CommandLine_WordCopy(int32_t n) {
  if (n < 0 || n >= Parameter_Count()) return nullptr;
  const char* word = Parameter_Get(n);
  return word ? MemoryManager_StrDup(word) : nullptr;
}
