// Asynchronous buffer saves and loads: the pending group, its requests and their built-ins.
#include "engine/io/buffer_async.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/io/allow_list.h"
#include "engine/io/file_access.h"
#include "engine/io/path_mapping.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_file_seam.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/buffer_whole_builtins.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"

namespace {

char* s_Group = nullptr;  // the open group's name
BufferAsyncEntry* s_PendingSaves = nullptr;
BufferAsyncEntry* s_PendingLoads = nullptr;
BufferAsyncOptions s_Options = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, 0, 0,
                                0, -1, 0, false, false};

void SetReal(RValue& result, double d) { RValueAssignReal(&result, d); }

void ReleaseEntries(BufferAsyncEntry* e) {
  while (e) {
    BufferAsyncEntry* next = e->next;
    VN_FREE(e->fileName);
    VN_FREE(e->bytes);
    VN_FREE(e);
    e = next;
  }
}

// A load gives its buffer back: the count it took when it was queued.
void DropBufferUser(int32_t index) {
  int32_t capacity = 0;
  Buffer_CountInUse(nullptr, &capacity);
  if (index < 0 || index >= capacity) {
    g_DebugConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n",
                           index);
    return;
  }
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    g_DebugConsole->Output(
        "Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
    return;
  }
  if (--buffer->userCount < 0)
    g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
}

BufferAsyncEntry* NewEntry(const char* name) {
  auto* e = static_cast<BufferAsyncEntry*>(VN_ALLOC_CLEAR(sizeof(BufferAsyncEntry)));
  if (!e) return nullptr;
  e->fileName = MemoryManager_StrDup(name ? name : "");
  e->bufferIndex = -1;
  if (!e->fileName) {
    VN_FREE(e);
    return nullptr;
  }
  return e;
}

bool IsAbsolute(const char* name) {
  if (std::strlen(name) < 3) return false;
  if (name[1] == ':' && (name[2] == '\\' || name[2] == '/')) return true;
  if (name[0] == '\\' || name[0] == '/') return true;
  return std::strncmp(name, "\\\\?\\", 4) == 0;
}

// The entry's path under the directory text; false, with nothing done for the entry, when it
// would not fit.
bool EntryPath(const char* directory, const char* name, char (&path)[BUFFER_ASYNC_PATH_MAX + 1]) {
  const int n = !IsAbsolute(name) && directory[0]
                    ? std::snprintf(path, sizeof path, "%s/%s", directory, name)
                    : std::snprintf(path, sizeof path, "%s", name);
  return n >= 0 && n <= BUFFER_ASYNC_PATH_MAX;
}

// The save area first, then the program directory.
void* ReadEither(const char* name, int64_t* size) {
  if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
  return LoadSave_ReadBundleFile(name, size);
}

void StepSaves(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
  char directory[BUFFER_ASYNC_DIRECTORY_MAX + 1] = "";
  LoadSave_ResolveSavePath(directory, sizeof directory, r->groupName);
  // A named group that maps to nothing (too long, or refused) must not fall back to the top
  // of the save area.
  const bool lost = r->groupName[0] && !directory[0];
  for (BufferAsyncEntry* e = r->entries; e; e = e->next) {
    char path[BUFFER_ASYNC_PATH_MAX + 1];
    if (lost || !EntryPath(directory, e->fileName, path) ||
        !LoadSave_WriteSaveFile(path, e->bytes, static_cast<size_t>(e->count)))
      r->status = 0;
  }
}

void StepLoads(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
  const bool fits = std::strlen(r->groupName) <= static_cast<size_t>(BUFFER_ASYNC_DIRECTORY_MAX);
  for (BufferAsyncEntry* e = r->entries; e; e = e->next) {
    char path[BUFFER_ASYNC_PATH_MAX + 1];
    if (!fits || !EntryPath(r->groupName, e->fileName, path)) {
      r->status = 0;
      continue;
    }
    int64_t length = 0;
    void* file = ReadEither(path, &length);
    if (!file) file = ReadEither(e->fileName, &length);
    if (!file || length > INT32_MAX) {
      r->status = 0;
      VN_FREE(file);
      continue;
    }
    if (IBuffer* buffer = Buffer_Get(e->bufferIndex))  // deleted meanwhile: skipped
      Buffer_CopyBytesIn(buffer, static_cast<const uint8_t*>(file), static_cast<int32_t>(length),
                         0, e->count, e->offset, true, false, false);
    VN_FREE(file);
  }
}

void Push(BufferAsyncEntry** list, BufferAsyncEntry* e) {
  e->next = *list;
  *list = e;
}

// Arguments of buffer_save_async and buffer_load_async, in the order they are read.
struct AsyncArgs {
  const char* name;
  int32_t index;
  int32_t offset;
  int32_t size;
};

AsyncArgs ReadAsyncArgs(const RValue* args) {
  AsyncArgs a;
  a.name = Arg_GetString(args, 1);
  a.index = Arg_GetInt32(args, 0);
  a.offset = Arg_GetInt32(args, 2);
  a.size = Arg_GetInt32(args, 3);
  return a;
}

// The buffer an async save or load names; refused while the group holds the other kind.
IBuffer* GroupBuffer(const AsyncArgs& a, const BufferAsyncEntry* otherKind) {
  if (otherKind) {
    Error_Raise("mixing async save and loads in the same group");
    return nullptr;
  }
  IBuffer* buffer = Buffer_Get(a.index);
  if (!buffer) Error_Raise("Illegal Buffer Index %d", a.index);
  return buffer;
}

void KeepText(char** slot, const char* text, bool emptyClears) {
  VN_FREE(*slot);
  *slot = emptyClears && !text[0] ? nullptr : MemoryManager_StrDup(text);
}

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* entries_,
                                                         const char* groupName_, bool isSave_,
                                                         bool fromGroup_)
    : HTTP_REQ_CONTEXT(nullptr, 0, BufferAsync_Complete, nullptr, nullptr, false),
      entries(entries_),
      groupName(MemoryManager_StrDup(groupName_ ? groupName_ : "")),
      isSave(isSave_),
      fromGroup(fromGroup_) {
  hook = BufferAsync_Step;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  ReleaseEntries(entries);
  VN_FREE(groupName);
}

int32_t BufferAsync_Start(bool isSave, BufferAsyncEntry* entries, const char* groupName,
                          bool fromGroup) {
  s_PendingSaves = nullptr;
  s_PendingLoads = nullptr;
  if (!isSave) {
    int32_t files = 0;
    for (const BufferAsyncEntry* e = entries; e; e = e->next) ++files;
    int32_t inBundle = 0;
    if (files > 1) {
      for (const BufferAsyncEntry* e = entries; e && !inBundle; e = e->next) {
        g_DebugConsole->Output("LOAD: checking file %s\n", e->fileName);
        if (LoadSave_BundleFileExists(e->fileName)) inBundle = 1;
      }
    }
    g_DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, inBundle);
    if (inBundle) {
      for (const BufferAsyncEntry* e = entries; e; e = e->next) DropBufferUser(e->bufferIndex);
      ReleaseEntries(entries);
      Error_Raise("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(entries, groupName, isSave, fromGroup);
  return request->id;
}

void BufferAsync_Step(HTTP_REQ_CONTEXT* request) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  if (r->state == HTTP_STATE_FINISHED) return;
  if (r->isSave)
    StepSaves(r);
  else
    StepLoads(r);
  r->state = HTTP_STATE_FINISHED;
}

int BufferAsync_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  if (!r->isSave)
    for (const BufferAsyncEntry* e = r->entries; e; e = e->next) DropBufferUser(e->bufferIndex);
  *mapIndex = DsMap_CreateFromPairs(3, "id", static_cast<double>(r->id), nullptr, "status",
                                    static_cast<double>(r->status), nullptr, "error",
                                    static_cast<double>(r->error), nullptr);
  return BUFFER_ASYNC_SAVE_LOAD_SUBTYPE;
}

const BufferAsyncOptions* BufferAsync_Options() { return &s_Options; }

const char* BufferAsync_OpenGroup() { return s_Group; }

void BufferAsync_Reset() {
  VN_FREE(s_Group);
  s_Group = nullptr;
  for (const BufferAsyncEntry* e = s_PendingLoads; e; e = e->next) DropBufferUser(e->bufferIndex);
  ReleaseEntries(s_PendingLoads);
  ReleaseEntries(s_PendingSaves);
  s_PendingLoads = s_PendingSaves = nullptr;
  for (char** text : {&s_Options.subtitle, &s_Options.ps4TitleId, &s_Options.ps4Fingerprint,
                      &s_Options.ps5TitleId, &s_Options.ps5Fingerprint, &s_Options.slotTitle})
    VN_FREE(*text);
  s_Options = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, 0, 0, 0, -1, 0,
               false, false};
}

// ---- Built-ins ----

BUFFER_FILE_BUILTIN(F_BufferSaveAsync) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 4)) return;
  const AsyncArgs a = ReadAsyncArgs(args);
  IBuffer* buffer = GroupBuffer(a, s_PendingLoads);
  if (!buffer) return;
  const int64_t used = buffer->usedSize;
  const int64_t offset = a.offset < 0 ? 0 : (a.offset > used ? used : a.offset);
  int64_t size = a.size;
  if (size < 0 || offset + size > used) size = used - offset;
  BufferAsyncEntry* e = NewEntry(a.name);
  if (!e) return;
  e->bytes = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(size) + 1));
  if (!e->bytes) {
    ReleaseEntries(e);
    return;
  }
  if (size > 0) std::memcpy(e->bytes, buffer->data + offset, static_cast<size_t>(size));
  e->count = static_cast<int32_t>(size);
  e->offset = static_cast<int32_t>(offset);
  Push(&s_PendingSaves, e);
  if (!s_Group) SetReal(result, BufferAsync_Start(true, s_PendingSaves, "default", false));
}

BUFFER_FILE_BUILTIN(F_BufferLoadAsync) {
  SetReal(result, -1);
  if (!Builtin_HasArgs(argc, 4)) return;
  const AsyncArgs a = ReadAsyncArgs(args);
  IBuffer* buffer = GroupBuffer(a, s_PendingSaves);
  if (!buffer) return;
  BufferAsyncEntry* e = NewEntry(a.name);
  if (!e) return;
  ++buffer->userCount;  // it cannot be deleted until the load has finished
  e->bufferIndex = a.index;
  e->count = a.size;
  e->offset = a.offset;
  Push(&s_PendingLoads, e);
  if (!s_Group) SetReal(result, BufferAsync_Start(false, s_PendingLoads, "default", false));
}

BUFFER_FILE_BUILTIN(F_BufferAsyncGroupBegin) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (s_Group) {
    Error_Raise("only one buffer group at a time");
    return;
  }
  if (std::strpbrk(name, " \t\r\n\\/")) {
    Error_Raise("Group name should not contain whitespace or slash characters.");
    return;
  }
  s_Group = MemoryManager_StrDup(name);
}

BUFFER_FILE_BUILTIN(F_BufferAsyncGroupEnd) {
  SetReal(result, -1);
  if (!s_Group) {
    Error_Raise("no matching buffer_group_begin");
    return;
  }
  if (!s_PendingLoads && !s_PendingSaves) {
    Error_Raise("no content in group to save");  // the group stays open
    return;
  }
  // The group is closed before the request is made, so a refused load group does not leave
  // it open with nothing in it.
  char* group = s_Group;
  s_Group = nullptr;
  s_Options.accountIndex = -1;
  const bool isSave = !s_PendingLoads;
  struct Release {
    char* text;
    ~Release() { VN_FREE(text); }
  } release{group};
  SetReal(result, BufferAsync_Start(isSave, isSave ? s_PendingSaves : s_PendingLoads, group, true));
}

BUFFER_FILE_BUILTIN(F_BufferAsyncGroupOption) {
  SetReal(result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* option = Arg_GetString(args, 0);
  if (!option) return;
  struct TextOption {
    const char* name;
    char** slot;
    bool emptyClears;
  };
  const TextOption texts[] = {
      {"subtitle", &s_Options.subtitle, false},
      {"ps4_titleid", &s_Options.ps4TitleId, true},
      {"ps4_fingerprint", &s_Options.ps4Fingerprint, true},
      {"ps5_titleid", &s_Options.ps5TitleId, true},
      {"ps5_fingerprint", &s_Options.ps5Fingerprint, true},
      {"slottitle", &s_Options.slotTitle, false},
  };
  for (const TextOption& t : texts) {
    if (std::strcmp(option, t.name) == 0) {
      KeepText(t.slot, Arg_GetString(args, 1), t.emptyClears);
      SetReal(result, 1);
      return;
    }
  }
  if (std::strcmp(option, "showdialog") == 0) {
    s_Options.showDialog = Arg_GetBool(args, 1);
    SetReal(result, 1);
    return;
  }
  if (std::strcmp(option, "temprloc") == 0) {  // a folder later file operations may read from
    // Read only: a script-chosen folder on the write list would let later saves go anywhere.
    AllowList_Add(&g_ReadAllowList, Arg_GetString(args, 1), true);
    return;
  }
  struct IntOption {
    const char* name;
    int32_t* slot;
  };
  const IntOption ints[] = {
      {"savepadindex", &s_Options.savePadIndex},
      {"saveslotsize", &s_Options.saveSlotSize},
      {"vita_outofspace_msg", &s_Options.vitaOutOfSpaceMessage},
      {"accountindex", &s_Options.accountIndex},
      {"ps_create_backup", &s_Options.psCreateBackup},
  };
  for (const IntOption& o : ints) {
    if (std::strcmp(option, o.name) == 0) {
      *o.slot = Arg_GetInt32(args, 1);
      return;
    }
  }
  if (std::strcmp(option, "ps5_nospace_dialog") == 0) {
    s_Options.ps5NoSpaceDialog = Arg_GetInt32(args, 1) != 0;
    return;
  }
  if (std::strcmp(option, "ps5_retrysavewhennospace") == 0) {
    s_Options.ps5RetrySaveWhenNoSpace = Arg_GetInt32(args, 1) != 0;
    return;
  }
  g_DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
}

namespace {

const BufferFileSeam kBufferFiles = {LoadSave_WriteSaveFile, LoadSave_SaveFileExists,
                                     LoadSave_ReadSaveFile, LoadSave_BundleFileExists,
                                     LoadSave_ReadBundleFile};

}  // namespace

void BufferFiles_Install() {
  g_BufferFileSeam = &kBufferFiles;
  Function_ReplaceByName("buffer_save_async", F_BufferSaveAsync);
  Function_ReplaceByName("buffer_load_async", F_BufferLoadAsync);
  Function_ReplaceByName("buffer_async_group_begin", F_BufferAsyncGroupBegin);
  Function_ReplaceByName("buffer_async_group_end", F_BufferAsyncGroupEnd);
  Function_ReplaceByName("buffer_async_group_option", F_BufferAsyncGroupOption);
}
