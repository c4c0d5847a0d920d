// The runner interface: each slot forwards to the runtime's own service.
#include "engine/runner/extensions/runner_interface.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/operators.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/io/allow_list.h"
#include "engine/io/async_requests.h"
#include "engine/io/directories.h"
#include "engine/io/file_access.h"
#include "engine/io/http_request.h"
#include "engine/io/path_mapping.h"
#include "engine/lib/base64.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"
#include "engine/platform/message_box.h"
#include "engine/platform/mutex.h"
#include "engine/platform/timing.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/extensions/extension_package.h"

const ExtensionSpriteSeam* g_ExtensionSpriteSeam = nullptr;

namespace {

constexpr size_t kDebugTextMax = 1024;
constexpr uint32_t kHeaderExtensionFlag = 0x10000;
int32_t s_ReservedFlag = 0;  // never set by this runner

void DebugPrintf(const char* format, ...) {
  char text[kDebugTextMax];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_DebugConsole->Output("%s", text);
}

void OutputPrintf(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n >= 0) {
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    g_ReleaseConsole->Output("%s", text.c_str());
  }
  va_end(again);
}

void ShowMessage(const char* text) { ShowMessageBox(text ? text : ""); }

void RaiseError(const char* format, ...) {
  char text[ERROR_TEXT_MAX];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Error_Raise("%s", text);
}

void* MemAlloc(size_t size) { return VN_ALLOC(size); }
void* MemRealloc(void* block, size_t size) { return MemoryManager_Realloc(block, size, __FILE__, __LINE__); }
void MemFree(void* block) { VN_FREE(block); }

bool ArgBool(RValue* args, int i) { return Arg_GetBool(args, i); }
float ArgFloat(RValue* args, int i) { return Arg_GetFloat(args, i); }
double ArgReal(RValue* args, int i) { return Arg_GetReal(args, i); }
int32_t ArgInt32(RValue* args, int i) { return Arg_GetInt32(args, i); }
uint32_t ArgUInt32(RValue* args, int i) { return Arg_GetUInt32(args, i); }
int64_t ArgInt64(RValue* args, int i) { return Arg_GetInt64(args, i); }
int64_t ArgPointerOrInteger(RValue* args, int i) { return Arg_GetPtrOrNumber(args, i); }
const char* ArgText(RValue* args, int i) { return Arg_GetString(args, i); }

void* ArgPointer(RValue* args, int i) {
  if (RValueKindOf(&args[i]) == RVK_PTR) return args[i].ptr;
  Error_Raise("%s argument %d incorrect type (%s) expecting a Pointer", Builtin_CurrentName(), i + 1,
              RValueKindName(&args[i]));
  return nullptr;
}

RValue* ArgStruct(RValue* args, int i) {
  if (RValueKindOf(&args[i]) == RVK_STRUCT && args[i].pObj) return &args[i];
  Error_Raise("%s argument %d incorrect type (%s) expecting a struct (object)", Builtin_CurrentName(), i + 1,
              RValueKindName(&args[i]));
  return nullptr;
}

bool ValueBool(RValue* v) { return RValueToBool(v); }
double ValueReal(RValue* v) { return RValueAsReal(v); }
int64_t ValueInt64(RValue* v) { return RValueToInt64(v); }
int32_t ValueInt32(RValue* v) { return RValueToInt32(v); }
int32_t ValueHash(RValue* v) { return static_cast<int32_t>(RValueHash(v)); }
int32_t ValueKind(RValue* v) { return static_cast<int32_t>(RValueKindOf(v)); }
const char* ValueKindName(RValue* v) { return RValueKindName(v); }

int64_t ValuePointer(RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER: case RVK_BOOL: return static_cast<int64_t>(v->val);
    case RVK_STRING:
      return v->pRefString && v->pRefString->text ? static_cast<int64_t>(std::strtoull(v->pRefString->text, nullptr, 16))
                                                  : 0;
    case RVK_ARRAY: case RVK_PTR: case RVK_STRUCT: case RVK_INT64: return v->v64;
    case RVK_INT32: case RVK_REF: return v->v32;
    case RVK_UNDEFINED: Error_Raise("PTR argument is undefined"); return 0;
    case RVK_UNSET: Error_Raise("PTR argument is unset"); return 0;
    default: Error_Raise("PTR argument incorrect type %d", static_cast<int>(RValueKindOf(v))); return 0;
  }
}

void ValueCopy(RValue* target, const RValue* source) {
  RValueDestroy(target);
  target->flags = source->flags;
  RValueCopy(target, source);
}

void ValueFree(RValue* v) {
  RValueDestroy(v);
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
}

void ValueSetText(RValue* v, const char* text) { RValueSetString(v, text); }

void ValueSetRealArray(RValue* v, int32_t count, const double* reals) {
  RefDynamicArrayOfRValue* array = Array_CreateEmpty();
  RValueDestroy(v);
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
  if (!array) return;
  if (count > 0 && reals && Array_SetLength(array, count))
    for (int32_t i = 0; i < count; ++i) RValueFromReal(&array->items[i], reals[i]);
  v->kind = RVK_ARRAY;
  v->pArray = array;
}

int32_t ScriptFindId(const char* name) { return name ? Script_FindIdByName(name) : -1; }
bool FunctionFindId(const char* name, int32_t* id) { return Function_FindByName(name, id); }

void HttpGet(const char* url, int32_t, KXHttpProcessFn process, KXHttpCleanupFn cleanup, void* user) {
  HttpRequest_Get(url, process, cleanup, user);
}
void HttpPost(const char* url, const char* body, KXHttpProcessFn process, KXHttpCleanupFn cleanup, void* user) {
  HttpRequest_PostString(url, body, process, cleanup, user);
}
void HttpStart(const char* url, const char* method, const char* headers, const void* body, KXHttpProcessFn process,
               KXHttpCleanupFn cleanup, void* user, int32_t bodySize) {
  HttpRequest_Start(url, method, headers, body, process, cleanup, user, bodySize, false);
}

int SpriteLoadProcess(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex) {
  if (g_ExtensionSpriteSeam && g_ExtensionSpriteSeam->process)
    return g_ExtensionSpriteSeam->process(request, user, mapIndex);
  if (mapIndex) *mapIndex = -1;
  return 0;
}
void SpriteLoadCleanup(HTTP_REQ_CONTEXT* request) {
  if (g_ExtensionSpriteSeam && g_ExtensionSpriteSeam->cleanup) g_ExtensionSpriteSeam->cleanup(request);
}
void* SpriteLoadBegin(int32_t* index, int32_t originX, int32_t originY, int32_t frames, int32_t flags) {
  if (g_ExtensionSpriteSeam && g_ExtensionSpriteSeam->begin)
    return g_ExtensionSpriteSeam->begin(index, originX, originY, frames, flags);
  return nullptr;
}

void MutexDestroy(Mutex* m) {
  if (!m) return;
  Mutex_Destroy(m);
  m->~Mutex();
  std::free(m);
}
void MutexLockFn(Mutex* m) { Mutex_Lock(m); }
void MutexUnlockFn(Mutex* m) { Mutex_Unlock(m); }

void AsyncEvent(int32_t map, int32_t subtype) { AsyncEvent_Create(map, subtype); }
void AsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype) {
  AsyncEvent_CreateWithBuffer(map, buffer, subtype);
}

bool MapAddInt64(int32_t map, const char* key, int64_t value) {
  DsMutexLock lock;
  return DsMap_AddInt64(map, key, value);
}

bool BufferCopyOut(int32_t index, void** block, int32_t* size) {
  MutexLock lock(Buffer_GetMutex());
  IBuffer* b = Buffer_Get(index);
  if (!b) return false;
  *block = nullptr;
  *size = 0;
  if (b->usedSize > 0 && b->data) {
    *block = VN_ALLOC(static_cast<size_t>(b->usedSize));
    if (!*block) return false;
    std::memcpy(*block, b->data, static_cast<size_t>(b->usedSize));
    *size = b->usedSize;
  }
  return true;
}

int32_t BufferCopyIn(int32_t index, int32_t offset, const void* source, int32_t size, bool grow, bool wrap) {
  MutexLock lock(Buffer_GetMutex());
  IBuffer* b = Buffer_Get(index);
  if (!b || !source || size < 0) return -1;
  return Buffer_CopyBytesIn(b, static_cast<const uint8_t*>(source), size, 0, size, offset, grow, wrap, false);
}

int32_t BufferCreate(int32_t size, int32_t type, int32_t alignment) { return Buffer_Create(size, type, alignment); }

int32_t ListCreate() { return DsList_Create(); }
void MapAddList(int32_t map, const char* key, int32_t list) {
  DsMutexLock lock;
  DsMap_AddListIndex(map, key, list);
}
void ListAddMap(int32_t list, int32_t map) {
  DsMutexLock lock;
  DsList_AddMapIndex(list, map);
}
void MapClear(int32_t map) {
  DsMutexLock lock;
  DsMap_ClearIndex(map);
}
void ListClear(int32_t list) {
  DsMutexLock lock;
  DsList_ClearIndex(list);
}
void ListAddInt64(int32_t list, int64_t value) { DsList_AddInt64(list, value); }
void MapAddBool(int32_t map, const char* key, bool value) {
  if (key) DsMap_AddBool(map, key, value);
}
void MapAddValue(int32_t map, const char* key, RValue* value) {
  if (!key || !value) return;
  DsMutexLock lock;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return;
  RValue k;
  k.flags = 0;
  RValueInitString(&k, key);
  m->Add(&k, value);
  RValueDestroy(&k);
}
void MapDestroy(int32_t map) {
  DsMutexLock lock;
  DsMap_DestroyIndex(map);
}

bool BundleFileExists(const char* name) { return name && LoadSave_BundleFileExists(name); }
bool SaveFileExists(const char* name) { return name && LoadSave_SaveFileExists(name); }

bool BundleFilePath(char* out, int32_t outSize, const char* name) {
  if (!out || outSize <= 0) return false;
  out[0] = '\0';
  if (!name) return false;
  LoadSave_ResolveBundlePath(out, static_cast<size_t>(outSize), name);
  return true;
}
bool SaveFilePath(char* out, int32_t outSize, const char* name) {
  if (!out || outSize <= 0) return false;
  out[0] = '\0';
  if (!name || !*name) return false;
  LoadSave_ResolveSavePath(out, static_cast<size_t>(outSize), name);
  return true;
}

bool Base64Encode(const void* source, size_t size, char* out, size_t outSize) {
  if (outSize < 4 || size > INT32_MAX || (!source && size)) return false;
  const size_t groups = (size + 2) / 3;
  if (outSize / 4 - 1 < groups) return false;
  base64_encode(source, static_cast<int32_t>(size), out, outSize > INT32_MAX ? INT32_MAX : static_cast<int32_t>(outSize));
  return true;
}

void ReadListAddDirectory(const char* path) {
  if (path && !AllowList_MatchPrefix(&g_ReadAllowList, path)) AllowList_Add(&g_ReadAllowList, path, true);
}
void ReadListAddFile(const char* path) {
  if (path && !AllowList_Match(&g_ReadAllowList, path)) AllowList_Add(&g_ReadAllowList, path, false);
}
void WriteListAddDirectory(const char* path) {
  if (path && !AllowList_MatchPrefix(&g_WriteAllowList, path)) AllowList_Add(&g_WriteAllowList, path, true);
}
void WriteListAddFile(const char* path) {
  if (path && !AllowList_Match(&g_WriteAllowList, path)) AllowList_Add(&g_WriteAllowList, path, false);
}
bool ReadListCoversDirectory(const char* path) { return path && AllowList_MatchPrefix(&g_ReadAllowList, path); }
bool WriteListCovers(const char* path) { return path && AllowList_Match(&g_WriteAllowList, path); }
const char* ReadListAdd(const char* path, bool prefix) {
  if (!path) return nullptr;
  AllowList_Add(&g_ReadAllowList, path, prefix);
  return AllowList_NewestText(&g_ReadAllowList);
}

bool DirectoryExists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

IBuffer* BufferByIndex(int32_t index) { return Buffer_Get(index); }
int32_t BufferPosition(IBuffer* b) { return b ? b->position : 0; }
void* BufferAddress(IBuffer* b) { return b ? b->data : nullptr; }
const char* SaveDirectory() { return GetSaveDirectory(); }

KXObjectBase* StructOf(RValue* v) {
  return v && RValueKindOf(v) == RVK_STRUCT && v->pObj ? v->pObj : nullptr;
}

void StructCreate(RValue* v) {
  if (!v) return;
  RValueDestroy(v);
  RValueNewStruct(v);
}
void StructAddBool(RValue* s, const char* name, bool value) {
  if (KXObjectBase* o = StructOf(s); o && name) o->AddBool(name, value, 0);
}
void StructAddReal(RValue* s, const char* name, double value) {
  if (KXObjectBase* o = StructOf(s); o && name) o->AddReal(name, value, 0);
}
void StructAddInt(RValue* s, const char* name, int32_t value) {
  if (KXObjectBase* o = StructOf(s); o && name) o->AddInt(name, value, 0);
}
void StructAddValue(RValue* s, const char* name, RValue* value) {
  if (KXObjectBase* o = StructOf(s); o && name && value) o->AddRValue(name, value, 0);
}
void StructAddText(RValue* s, const char* name, const char* text) {
  if (KXObjectBase* o = StructOf(s); o && name) o->AddString(name, text, 0);
}
void StructAddInt64(RValue* s, const char* name, int64_t value) {
  if (KXObjectBase* o = StructOf(s); o && name) o->AddInt64(name, value, 0);
}
RValue* StructGetMember(RValue* s, const char* name) {
  KXObjectBase* o = StructOf(s);
  return o && name ? Variable_GetByName(o, name) : nullptr;
}

int32_t StructGetKeys(RValue* s, const char** names, int32_t* count) {
  KXObjectBase* o = StructOf(s);
  const int32_t room = count && *count > 0 && names ? *count : 0;
  int32_t members = 0, written = 0;
  auto visit = [&](int32_t id) {
    if (written < room) names[written++] = VarName_GetName(id);
    ++members;
  };
  if (o && o->slots)
    for (int32_t i = 0; i < o->slotCount; ++i)
      if (RValueKindOf(&o->slots[i]) != RVK_UNSET) visit(i);
  if (o && o->variables)
    for (int32_t i = 0; i < o->variables->capacity; ++i) {
      const IntHashSlot* slot = &o->variables->slots[i];
      if (slot->hash > 0 && RValueKindOf(static_cast<const RValue*>(slot->value)) != RVK_UNSET) visit(slot->key);
    }
  if (count) *count = written;
  return members;
}

void OptionValue(RValue* result, const char* package, const char* option) {
  if (!result) return;
  if (CExtensionOption* o = Extension_FindOption(package, option)) {
    Extension_ConvertOption(o, result);
    return;
  }
  RValueDestroy(result);
  result->v64 = 0;
  result->kind = RVK_UNDEFINED;
}

const char* OptionText(const char* package, const char* option) {
  RValue v;
  v.flags = 0;
  v.v64 = 0;
  v.kind = RVK_UNDEFINED;
  CExtensionOption* o = Extension_FindOption(package, option);
  if (o) Extension_ConvertOption(o, &v);
  const bool text = RValueKindOf(&v) == RVK_STRING;
  const char* out = text ? o->decoded.c_str() : Arg_GetString(&v, 0);  // the option keeps its text
  RValueDestroy(&v);
  return out;
}

double OptionReal(const char* package, const char* option) {
  CExtensionOption* o = Extension_FindOption(package, option);
  if (!o) return 0.0;
  RValue v;
  v.flags = 0;
  v.v64 = 0;
  v.kind = RVK_UNDEFINED;
  Extension_ConvertOption(o, &v);
  const uint32_t kind = RValueKindOf(&v);
  const double out = kind == RVK_NUMBER || kind == RVK_BOOL ? v.val : 0.0;
  RValueDestroy(&v);
  return out;
}

bool HeaderFlag() { return (Data_GetHeader().windowFlags & kHeaderExtensionFlag) != 0; }

int32_t ArrayLength(RValue* v) {
  return v && RValueKindOf(v) == RVK_ARRAY && v->pArray ? v->pArray->length : -1;
}

}  // namespace

void RunnerInterface_Fill(KXRunnerInterface* t) {
  *t = KXRunnerInterface{};
  t->debugPrintf = DebugPrintf;
  t->outputPrintf = OutputPrintf;
  t->showMessage = ShowMessage;
  t->raiseError = RaiseError;
  t->memAlloc = MemAlloc;
  t->memRealloc = MemRealloc;
  t->memFree = MemFree;
  t->textDup = VM_StrDup;
  t->argBool = ArgBool;
  t->argFloat = ArgFloat;
  t->argReal = ArgReal;
  t->argInt32 = ArgInt32;
  t->argUInt32 = ArgUInt32;
  t->argInt64 = ArgInt64;
  t->argPointer = ArgPointer;
  t->argPointerOrInteger = ArgPointerOrInteger;
  t->argText = ArgText;
  t->valueBool = ValueBool;
  t->valueReal = ValueReal;
  t->valuePointer = ValuePointer;
  t->valueInt64 = ValueInt64;
  t->valueInt32 = ValueInt32;
  t->valueHash = ValueHash;
  t->valueSetElement = RValueSetElement;
  t->valueGetElement = RValueGetElement;
  t->valueCopy = ValueCopy;
  t->valueKind = ValueKind;
  t->valueFree = ValueFree;
  t->valueSetText = ValueSetText;
  t->valueSetRealArray = ValueSetRealArray;
  t->scriptFindId = ScriptFindId;
  t->empty31 = nullptr;
  t->functionFindId = FunctionFindId;
  t->httpGet = HttpGet;
  t->httpPost = HttpPost;
  t->httpRequest = HttpStart;
  t->spriteLoadProcess = SpriteLoadProcess;
  t->spriteLoadCleanup = SpriteLoadCleanup;
  t->spriteLoadBegin = SpriteLoadBegin;
  t->timeUs = Timing_GetTimeUs;
  t->sleepUs = Timing_SleepUs;
  t->mutexCreate = Mutex_Create;
  t->mutexDestroy = MutexDestroy;
  t->mutexLock = MutexLockFn;
  t->mutexUnlock = MutexUnlockFn;
  t->asyncEvent = AsyncEvent;
  t->asyncEventWithBuffer = AsyncEventWithBuffer;
  t->mapCreate = DsMap_CreateFromPairs;
  t->mapAddReal = DsMap_AddReal;
  t->mapAddText = DsMap_AddString;
  t->mapAddInt64 = MapAddInt64;
  t->bufferCopyOut = BufferCopyOut;
  t->bufferCopyIn = BufferCopyIn;
  t->bufferCreate = BufferCreate;
  t->reservedFlag = &s_ReservedFlag;
  t->asyncIdCounter = HttpRequests_IdCounter();
  t->listCreate = ListCreate;
  t->mapAddList = MapAddList;
  t->listAddMap = ListAddMap;
  t->mapClear = MapClear;
  t->listClear = ListClear;
  t->bundleFileExists = BundleFileExists;
  t->bundleFilePath = BundleFilePath;
  t->saveFileExists = SaveFileExists;
  t->saveFilePath = SaveFilePath;
  t->base64Encode = Base64Encode;
  t->listAddInt64 = ListAddInt64;
  t->readListAddDirectory = ReadListAddDirectory;
  t->readListAddFile = ReadListAddFile;
  t->writeListAddDirectory = WriteListAddDirectory;
  t->writeListAddFile = WriteListAddFile;
  t->valueKindName = ValueKindName;
  t->mapAddBool = MapAddBool;
  t->mapAddValue = MapAddValue;
  t->mapDestroy = MapDestroy;
  t->structCreate = StructCreate;
  t->structAddBool = StructAddBool;
  t->structAddReal = StructAddReal;
  t->structAddInt = StructAddInt;
  t->structAddValue = StructAddValue;
  t->structAddText = StructAddText;
  t->readListCoversDirectory = ReadListCoversDirectory;
  t->writeListCovers = WriteListCovers;
  t->readListAdd = ReadListAdd;
  t->directoryExists = DirectoryExists;
  t->bufferByIndex = BufferByIndex;
  t->bufferPosition = BufferPosition;
  t->bufferAddress = BufferAddress;
  t->saveDirectory = SaveDirectory;
  t->structAddInt32 = StructAddInt;
  t->structAddInt64 = StructAddInt64;
  t->structGetMember = StructGetMember;
  t->structGetKeys = StructGetKeys;
  t->argStruct = ArgStruct;
  t->optionValue = OptionValue;
  t->optionText = OptionText;
  t->optionReal = OptionReal;
  t->headerFlag = HeaderFlag;
  t->arrayLength = ArrayLength;
}

void RunnerInterface_FillCallbacks(void* out[4]) {
  out[0] = reinterpret_cast<void*>(AsyncEvent);
  out[1] = reinterpret_cast<void*>(DsMap_CreateFromPairs);
  out[2] = reinterpret_cast<void*>(DsMap_AddReal);
  out[3] = reinterpret_cast<void*>(DsMap_AddString);
}
