// Extension packages: the EXTN reader, binding, start and end calls, dispatch and options.
#include "engine/runner/extensions/extension_package.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/vm.h"
#include "engine/core/vm_call.h"
#include "engine/lib/base64.h"
#include "engine/platform/console.h"
#include "engine/runner/extensions/dll_calls.h"
#include "engine/runner/extensions/runner_interface.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/runner_services.h"

namespace {

std::vector<CExtensionPackage*> s_Packages;  // by place in the chunk; a slot may be null
int32_t s_MaxFunctionId = 0;
std::vector<int32_t> s_DllIndex;  // per id: the native function, -1 none
std::vector<int32_t> s_Binding;   // per id: 0 bound, -1 not

// Reads the chunk in place. Records and lists must lie inside the chunk, texts inside the image.
class ChunkReader {
 public:
  ChunkReader(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size)
      : image_(image), imageSize_(imageSize), begin_(payload), end_(uint64_t{payload} + size) {}

  bool Word(uint64_t at, uint32_t* out) {
    if (at < begin_ || at + 4 > end_) return Fail("a record lies outside the chunk");
    std::memcpy(out, image_ + at, 4);
    return true;
  }
  bool Int(uint64_t at, int32_t* out) {
    uint32_t w;
    if (!Word(at, &w)) return false;
    *out = static_cast<int32_t>(w);
    return true;
  }
  // A word holding a text offset: 0 is none (the empty text).
  bool Text(uint64_t at, std::string* out) {
    uint32_t offset;
    if (!Word(at, &offset)) return false;
    out->clear();
    if (offset == 0) return true;
    if (offset >= imageSize_) return Fail("a text lies outside the file");
    const void* nul = std::memchr(image_ + offset, 0, imageSize_ - offset);
    if (!nul) return Fail("a text runs past the end of the file");
    out->assign(reinterpret_cast<const char*>(image_ + offset), static_cast<const uint8_t*>(nul) - (image_ + offset));
    return true;
  }
  bool Inside(uint64_t at, uint64_t bytes) const { return at >= begin_ && at <= end_ && bytes <= end_ - at; }
  // A list of count offsets starting at `at`, all inside the chunk.
  bool List(uint64_t at, uint32_t* count) {
    if (!Word(at, count)) return false;
    if (uint64_t{*count} * 4 > end_ - (at + 4)) return Fail("a list claims more entries than its chunk holds");
    return true;
  }
  bool Fail(const char* what) {
    if (!error) error = what;
    return false;
  }
  const char* error = nullptr;

 private:
  const uint8_t* image_;
  uint32_t imageSize_;
  uint64_t begin_, end_;
};

bool ReadFunction(ChunkReader& r, uint32_t at, CExtensionFunction* f) {
  int32_t argCount;
  if (!r.Text(at, &f->name) || !r.Int(at + 4, &f->id) || !r.Int(at + 8, &f->kind) || !r.Int(at + 12, &f->returnType) ||
      !r.Text(at + 16, &f->externalName) || !r.Int(at + 20, &argCount))
    return false;
  f->argCount = argCount;
  uint32_t types = argCount > 0 ? static_cast<uint32_t>(argCount) : 0;
  if (!r.Inside(uint64_t{at} + 24, uint64_t{types} * 4))  // all of them, though only 16 are kept
    return r.Fail("a function record claims more types than its chunk holds");
  for (uint32_t i = 0; i < types && i < EXTENSION_MAX_STORED_TYPES; ++i)
    if (!r.Int(at + 24 + 4 * i, &f->argTypes[i])) return false;
  return true;
}

bool ReadFile(ChunkReader& r, uint32_t at, CExtensionFile* file) {
  if (!r.Text(at, &file->fileName) || !r.Text(at + 4, &file->finalFunction) || !r.Text(at + 8, &file->initFunction) ||
      !r.Int(at + 12, &file->kind))
    return false;
  uint32_t count;
  if (!r.Word(uint64_t{at} + 16, &count)) return false;
  if (!r.Inside(uint64_t{at} + 20, uint64_t{count} * 4))
    return r.Fail("a file record claims more functions than its chunk holds");
  file->Resize(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset;
    if (!r.Word(uint64_t{at} + 20 + 4 * i, &offset)) return false;
    if (offset && !ReadFunction(r, offset, file->functions[i])) return false;
  }
  return true;
}

bool ReadOption(ChunkReader& r, uint32_t at, CExtensionOption* o) {
  return r.Text(at, &o->name) && r.Text(at + 4, &o->value) && r.Int(at + 8, &o->kind);
}

bool ReadPackage(ChunkReader& r, uint32_t at, CExtensionPackage* p) {
  uint32_t files, options;
  std::string folder;
  if (!r.Text(at, &folder) || !r.Text(at + 4, &p->name) || !r.Text(at + 8, &p->auxiliaryName) ||
      !r.Word(at + 12, &files) || !r.Word(at + 16, &options))
    return false;
  if (!folder.empty()) p->folderName = folder;
  uint32_t count = 0;
  if (files && !r.List(files, &count)) return false;
  p->ResizeFiles(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset;
    if (!r.Word(uint64_t{files} + 4 + 4 * i, &offset)) return false;
    if (offset && !ReadFile(r, offset, p->files[i])) return false;
  }
  count = 0;
  if (options && !r.List(options, &count)) return false;
  p->ResizeOptions(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset;
    if (!r.Word(uint64_t{options} + 4 + 4 * i, &offset)) return false;
    if (offset && !ReadOption(r, offset, p->options[i])) return false;
  }
  return true;
}

bool Unbound(const CExtensionPackage* p) { return p->folderName == EXTENSION_UNBOUND_FOLDER; }

// A script file's extension begins with "tsl"; a name without '.' is a library.
bool ScriptFile(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot != std::string::npos && fileName.compare(dot + 1, 3, "tsl") == 0;
}

int32_t FindFunctionIdIn(const CExtensionPackage* p, const std::string& name) {
  for (int32_t f = 0; f < p->fileCount; ++f) {
    const CExtensionFile* file = p->files[f];
    for (int32_t i = 0; i < file->functionCount; ++i)
      if (file->functions[i]->name == name) return file->functions[i]->id;
  }
  return -1;
}

int32_t LookupFunction(const char* name) { return Extension_FindFunctionId(name); }

bool CallById(int32_t id, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args, RValue* result) {
  return Extension_CallFunction(self, other, id, argc, args, result);
}

void CallEntryPoint(const std::string& fileName) {
  static const char* const kEntryPoints[] = {"_Z21KXExtensionInitialisePK17KXRunnerInterfacem",
                                             "KXExtensionInitialise"};
  for (const char* symbol : kEntryPoints) {
    const int32_t index = DLL_Define(fileName.c_str(), symbol, 0, 0, nullptr, false);
    const DLL_RFunction* f = DLL_GetFunction(index);
    if (!f || !f->proc) continue;
    KXRunnerInterface table;
    RunnerInterface_Fill(&table);
    reinterpret_cast<void (*)(const KXRunnerInterface*, size_t)>(f->proc)(&table, KX_RUNNER_INTERFACE_SIZE);
    return;
  }
}

// Runs one start or end function of a package; false when it is missing or fails.
bool RunPackageFunction(const CExtensionPackage* p, const std::string& name, const char* missing) {
  auto* self = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
  GC_AddRootObject(self);
  struct Release {
    CInstance* in;
    ~Release() { GC_RemoveRootObject(in); }
  } release{self};
  RValue result;
  result.flags = 0;
  RValueInitUnset(&result);
  struct Clear {
    RValue* v;
    ~Clear() { RValueDestroy(v); }
  } clear{&result};
  const std::string scriptName = "tsl_Script_" + name;
  const int32_t script = Script_FindByName(scriptName.c_str());
  if (script >= 0) {
    if (!Script_Perform(script, self, self, 0, &result, nullptr)) {
      Error_Raise("%s", Script_LastError());
      return false;
    }
    return true;
  }
  const int32_t id = FindFunctionIdIn(p, name);
  if (id < 0) {
    Error_Raise(missing, name.c_str());
    return false;
  }
  Extension_CallFunction(self, self, id, 0, nullptr, &result);
  return true;
}

bool RunAll(bool start) {
  for (const CExtensionPackage* p : s_Packages) {
    if (!p) continue;
    for (int32_t f = 0; f < p->fileCount; ++f) {
      const std::string& name = start ? p->files[f]->initFunction : p->files[f]->finalFunction;
      if (name.empty()) continue;
      if (!RunPackageFunction(p, name, start ? "Could not locate initialization function %s"
                                             : "Could not locate finalization function %s"))
        return false;
    }
  }
  return true;
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

const CExtensionPackage* PackageAt(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(s_Packages.size()) ? s_Packages[index] : nullptr;
}

CExtensionOption* OptionIn(const CExtensionPackage* p, const char* name) {
  if (!p || !name) return nullptr;
  for (int32_t i = 0; i < p->optionCount; ++i)
    if (p->options[i]->name == name) return p->options[i];
  return nullptr;
}

void SetUndefined(RValue* v) {
  RValueDestroy(v);
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
}

// Grows or shrinks an owned pointer array, making new entries and deleting dropped ones.
template <typename T>
void ResizeOwned(T**& items, int32_t& have, int32_t count) {
  if (count < 0) count = 0;
  auto** next = count ? new T*[count] : nullptr;
  for (int32_t i = 0; i < count; ++i) next[i] = i < have ? items[i] : new T();
  for (int32_t i = count; i < have; ++i) delete items[i];
  delete[] items;
  items = next;
  have = count;
}

}  // namespace

CExtensionFile::~CExtensionFile() { Resize(0); }

void CExtensionFile::Resize(int32_t count) {
  ResizeOwned(functions, functionCount, count);
}

CExtensionPackage::~CExtensionPackage() {
  ResizeFiles(0);
  ResizeOptions(0);
}

void CExtensionPackage::ResizeFiles(int32_t count) {
  ResizeOwned(files, fileCount, count);
}

void CExtensionPackage::ResizeOptions(int32_t count) {
  ResizeOwned(options, optionCount, count);
}

bool Extension_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size,
                         const char** error) {
  Extension_Clear();
  ChunkReader r(image, imageSize, payload, size);
  uint32_t count;
  if (!r.List(payload, &count)) {
    *error = r.error;
    return false;
  }
  s_Packages.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset;
    if (!r.Word(uint64_t{payload} + 4 + 4 * i, &offset)) break;
    if (!offset) continue;
    s_Packages[i] = new CExtensionPackage();
    s_Packages[i]->folderName = "temp" + std::to_string(std::rand() % 999);  // until the record names it
    if (!ReadPackage(r, offset, s_Packages[i])) break;
  }
  if (r.error) {
    *error = r.error;
    Extension_Clear();
    return false;
  }
  return true;
}

void Extension_BindFunctions() {
  s_MaxFunctionId = 0;
  for (const CExtensionPackage* p : s_Packages) {
    if (!p || Unbound(p)) continue;
    for (int32_t f = 0; f < p->fileCount; ++f)
      for (int32_t i = 0; i < p->files[f]->functionCount; ++i)
        if (p->files[f]->functions[i]->id > s_MaxFunctionId) s_MaxFunctionId = p->files[f]->functions[i]->id;
  }
  s_DllIndex.assign(static_cast<size_t>(s_MaxFunctionId) + 1, -1);
  s_Binding.assign(static_cast<size_t>(s_MaxFunctionId) + 1, -1);
  g_FunctionExtensionLookup = LookupFunction;
  g_VMCallExtension = CallById;
  for (CExtensionPackage* p : s_Packages) {
    if (!p || Unbound(p)) continue;
    for (int32_t f = 0; f < p->fileCount; ++f) {
      CExtensionFile* file = p->files[f];
      if (ScriptFile(file->fileName)) continue;
      if (file->fileName.empty()) continue;  // nothing to load
      for (int32_t i = 0; i < file->functionCount; ++i) {
        CExtensionFunction* fn = file->functions[i];
        fn->package = p;
        int32_t flags[EXTENSION_MAX_STORED_TYPES + 1];
        for (int32_t t = 0; t <= EXTENSION_MAX_STORED_TYPES; ++t) flags[t] = fn->ArgType(t) == EXTENSION_TYPE_STRING;
        const int32_t index = DLL_Define(file->fileName.c_str(), fn->externalName.c_str(), fn->kind == 12 ? 0 : 1,
                                         fn->argCount, flags, fn->returnType == EXTENSION_TYPE_STRING);
        if (fn->id < 0) continue;  // no slot to record it in
        s_DllIndex[fn->id] = index;
        s_Binding[fn->id] = 0;
      }
      CallEntryPoint(file->fileName);
    }
  }
}

bool Extension_Initialize() { return RunAll(true); }
bool Extension_Finalize() { return RunAll(false); }

void Extension_Clear() {
  for (CExtensionPackage* p : s_Packages) delete p;
  s_Packages.clear();
  s_MaxFunctionId = 0;
  s_DllIndex.clear();
  s_Binding.clear();
  if (g_FunctionExtensionLookup == LookupFunction) g_FunctionExtensionLookup = nullptr;
  if (g_VMCallExtension == CallById) g_VMCallExtension = nullptr;
}

int32_t Extension_Count() { return static_cast<int32_t>(s_Packages.size()); }
const CExtensionPackage* Extension_Get(int32_t index) { return PackageAt(index); }
int32_t Extension_MaxFunctionId() { return s_MaxFunctionId; }

int32_t Extension_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_Packages.size(); ++i)
    if (s_Packages[i] && s_Packages[i]->name == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t Extension_FindFunctionId(const char* name) {
  if (!name) return -1;
  for (const CExtensionPackage* p : s_Packages) {
    if (!p) continue;
    const int32_t id = FindFunctionIdIn(p, name);
    if (id >= 0) return id;
  }
  return -1;
}

bool Extension_CallFunction(KXObjectBase* self, KXObjectBase* other, int32_t id, int argc, RValue* args,
                            RValue* result) {
  if (id < 0 || id > s_MaxFunctionId || static_cast<size_t>(id) >= s_Binding.size()) return false;
  if (s_Binding[id] != 0) return false;
  DLL_Call(self, other, s_DllIndex[id], argc, args, result);
  return true;
}

void Extension_ConvertOption(CExtensionOption* o, RValue* result) {
  const size_t capacity = o->value.size() * 3 / 4 + 4;
  std::vector<char> block(capacity, 0);
  base64_decode(o->value.c_str(), static_cast<int32_t>(capacity), block.data(), true);
  o->decoded = block.data();
  switch (o->kind) {
    case EXTENSION_OPTION_BOOL: RValueAssignBool(result, o->decoded == "True"); break;
    case EXTENSION_OPTION_NUMBER: RValueAssignReal(result, strtod_l(o->decoded.c_str(), nullptr, CLocale())); break;
    case EXTENSION_OPTION_STRING: RValueSetString(result, o->decoded.c_str()); break;
    default: SetUndefined(result); break;
  }
}

CExtensionOption* Extension_FindOption(const char* package, const char* option) {
  return OptionIn(PackageAt(Extension_FindByName(package)), option);
}

int32_t Extension_GetOptionCount(int32_t package) {
  const CExtensionPackage* p = PackageAt(package);
  return p ? p->optionCount : -1;
}

void Extension_GetOptionNames(int32_t package, RValue* result) {
  const CExtensionPackage* p = PackageAt(package);
  SetUndefined(result);
  if (!p) return;
  RefDynamicArrayOfRValue* array = Array_CreateEmpty();
  if (!array) return;
  if (Array_SetLength(array, p->optionCount))
    for (int32_t i = 0; i < p->optionCount; ++i) RValueSetString(&array->items[i], p->options[i]->name.c_str());
  result->kind = RVK_ARRAY;
  result->pArray = array;
}

void Extension_GetOptions(int32_t package, RValue* result) {
  const CExtensionPackage* p = PackageAt(package);
  SetUndefined(result);
  if (!p) return;
  RValueNewStruct(result);
  for (int32_t i = 0; i < p->optionCount; ++i) {
    RValue value;
    value.flags = 0;
    RValueInitUnset(&value);
    value.kind = RVK_UNDEFINED;
    if (CExtensionOption* o = OptionIn(p, p->options[i]->name.c_str())) Extension_ConvertOption(o, &value);
    result->pObj->AddRValue(p->options[i]->name.c_str(), &value, 0);
    RValueDestroy(&value);
  }
}

void Extension_GetOptionValue(int32_t package, const char* option, RValue* result) {
  CExtensionOption* o = OptionIn(PackageAt(package), option);
  if (!o) {
    SetUndefined(result);
    return;
  }
  Extension_ConvertOption(o, result);
}

void Extension_FillRunnerServices(RunnerServices* services) {
  services->initExtensions = Extension_Initialize;
  services->finalizeExtensions = Extension_Finalize;
}
