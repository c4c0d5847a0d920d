// External library calls: the function table, loading, export lookup, calls and inspection.
#include "engine/runner/extensions/dll_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/directories.h"
#include "engine/io/path_mapping.h"
#include "engine/io/path_text.h"
#include "engine/platform/console.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/extensions/dll_invoke.h"
#include "engine/runner/extensions/runner_interface.h"

namespace {

constexpr int32_t kTableGrowth = 5;

void* SystemOpen(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* SystemSymbol(void* module, const char* name) { return dlsym(module, name); }
void SystemClose(void* module) { dlclose(module); }
const char* SystemError() { return dlerror(); }

const DllSystem kSystem = {SystemOpen, SystemSymbol, SystemClose, SystemError};

std::vector<DLL_RFunction*> s_Functions;  // the index is the function id scripts hold
std::string s_InspectedPath, s_Inspection;

char* Dup(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(VN_ALLOC(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void Copy(char* out, size_t capacity, const char* text) {
  if (!capacity) return;
  std::snprintf(out, capacity, "%s", text);
}

bool RegularFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// ELF e_machine values and their names.
const char* MachineName(uint32_t machine) {
  switch (machine) {
    case 2: return "SPARC";
    case 3: return "x86/I386";
    case 8: return "MIPS";
    case 20: return "POWERPC";
    case 21: return "POWERPC64";
    case 40: return "ARM";
    case 50: return "IA64";
    case 62: return "x64/AMD64";
    case 183: return "ARM64";
    case 243: return "RISCV";
    default: return "Unknown";
  }
}

#if defined(__x86_64__)
constexpr uint32_t kOwnMachine = 62;
#elif defined(__aarch64__)
constexpr uint32_t kOwnMachine = 183;
#elif defined(__i386__)
constexpr uint32_t kOwnMachine = 3;
#elif defined(__arm__)
constexpr uint32_t kOwnMachine = 40;
#else
constexpr uint32_t kOwnMachine = 0;
#endif
constexpr uint8_t kOwnClass = sizeof(void*) == 8 ? 2 : 1;

std::string Inspect(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return "File doesn't exist.";
  if (S_ISDIR(st.st_mode)) return "Path points to a directory, not a file.";
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "Couldn't open the file for inspection.";
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (st.st_size == 0) return "The file is empty.";
  if (st.st_size <= 64) return "The file is too small to be a valid DLL.";
  uint8_t head[20];
  if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
    return "Couldn't check the ELF signature for the file.";
  const uint32_t magic = head[0] | head[1] << 8 | head[2] << 16 | uint32_t{head[3]} << 24;
  char text[192];
  if (magic != 0x464C457Fu) {
    const uint16_t low = static_cast<uint16_t>(magic), high = static_cast<uint16_t>(magic >> 16);
    const char* suffix = "";
    if (low == 0x5A4D) {
      suffix = " Looks like a Windows binary (PE).";
    } else if (((low == 0xFACE || low == 0xFACF) && high == 0xFEED) || (low == 0xFECA && high == 0xBEBA)) {
      suffix = " Looks like a Mac binary (DyLib).";
    }
    std::snprintf(text, sizeof text, "The file is not a valid DLL (expected a 0x464c457f signature, got 0x%08x).%s",
                  magic, suffix);
    return text;
  }
  // e_machine sits at byte 18 in both classes; the data byte says its order.
  const uint32_t machine = head[5] == 2 ? (uint32_t{head[18]} << 8 | head[19]) : (head[18] | uint32_t{head[19]} << 8);
  if (machine != kOwnMachine) {
    const bool known = machine == 3 || machine == 40 || machine == 62 || machine == 183;
    std::snprintf(text, sizeof text, "%s mismatch - DLL is type %u (%s), game is type %u (%s).",
                  known ? "Machine type" : "Possible machine type", machine, MachineName(machine), kOwnMachine,
                  MachineName(kOwnMachine));
    return text;
  }
  if (head[4] != kOwnClass) {
    std::snprintf(text, sizeof text, "Class mismatch - DLL is %d-bit, game is %d-bit.", head[4] == 1 ? 32 : 64,
                  kOwnClass == 1 ? 32 : 64);
    return text;
  }
  return "";
}

// The file part cut at its first '.', for the name variants.
bool BaseName(const char* path, std::string* dir, std::string* base) {
  const char* slash = std::strrchr(path, '/');
  const char* file = slash ? slash + 1 : path;
  const char* dot = std::strchr(file, '.');
  if (!dot) return false;
  dir->assign(path, file - path);
  base->assign(file, dot - file);
  return !base->empty();
}

void ReportLoadFailure(const char* path, const char* functionName, int code, const char* systemText) {
  if (s_InspectedPath != path) {
    s_Inspection = Inspect(path);
    s_InspectedPath = path;
  }
  const char* why = s_Inspection.c_str();
  g_ReleaseConsole->Output("LoadLibraryW(\"%s\") for function \"%s\" failed with error code %d (\"%s\")%s%s\n", path,
                           functionName ? functionName : "", code, systemText && *systemText ? systemText : "?",
                           *why ? ". " : "", why);
}

void AppendTypes(std::string* out, const int32_t* flags, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (i) *out += ", ";
    *out += std::to_string(flags[i]);
  }
}

void ReadArgument(const RValue* v, DllArgument* out) {
  out->real = 0.0;
  out->text = nullptr;
  switch (RValueKindOf(v)) {
    case RVK_NUMBER: case RVK_INT32: case RVK_INT64: case RVK_BOOL: case RVK_REF:
      out->real = Arg_GetReal(v, 0);
      break;
    case RVK_PTR: out->text = static_cast<const char*>(v->ptr); break;
    case RVK_STRING: out->text = v->pRefString ? v->pRefString->text : nullptr; break;
    default: break;
  }
}

}  // namespace

const DllSystem* g_DllSystem = &kSystem;

void DLL_BuiltinSymbol(const char* functionName, char* out, size_t capacity) {
  // void f(RValue&, CInstance*, CInstance*, int, RValue*): S_ is RValue, S2_ is CInstance*.
  std::snprintf(out, capacity, "_Z%zu%sR6RValueP9CInstanceS2_iPS_", std::strlen(functionName), functionName);
}

bool DLL_ResolvePath(const char* name, char* out, size_t capacity) {
  if (!capacity) return false;
  out[0] = '\0';
  if (!name || !*name) return false;
  if (LoadSave_ResolveBundlePath(out, capacity, name) != 0 || !out[0]) return false;
  const char* rest = Path_RestIn(GetProgramDirectory(), out);
  if (!rest || !*rest || std::strcmp(rest, "/") == 0) {  // outside the program folder, or the folder itself
    out[0] = '\0';
    return false;
  }
  return true;
}

void* DLL_Load(const char* dllName, const char* functionName, bool reuse, char* out, size_t capacity) {
  char path[DLL_PATH_MAX];
  if (!DLL_ResolvePath(dllName, path, sizeof path)) {
    Copy(out, capacity, "");
    g_ReleaseConsole->Output("Library \"%s\" for function \"%s\" refused: only a file inside the program folder is loaded\n",
                             dllName ? dllName : "", functionName ? functionName : "");
    return nullptr;
  }
  Copy(out, capacity, path);
  if (reuse) {
    void* found = nullptr;
    for (const DLL_RFunction* f : s_Functions)
      if (f->path && std::strcmp(f->path, path) == 0) found = f->module;
    if (found) return found;
  }
  errno = 0;
  void* module = g_DllSystem->open(path);
  int code = errno;
  std::string systemText;
  if (!module) {
    if (const char* e = g_DllSystem->lastError()) systemText = e;
    std::string dir, base;
    if (BaseName(path, &dir, &base)) {
      static const char* const kVariants[] = {"lib%s.so",     "%s_x64.so",     "lib%s_x64.so",  "%s_arm.so",
                                              "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"};
      for (const char* form : kVariants) {
        char file[DLL_PATH_MAX];
        std::snprintf(file, sizeof file, form, base.c_str());
        const std::string candidate = dir + file;  // the same folder: still inside the program folder
        if (candidate.size() >= DLL_PATH_MAX) continue;
        module = g_DllSystem->open(candidate.c_str());
        if (module) break;
      }
    }
  }
  if (!module) ReportLoadFailure(path, functionName, code, systemText.c_str());
  return module;
}

void* DLL_FindFunction(void* module, const char* path, const char* functionName, int32_t* binding, int32_t argCount,
                       const int32_t* stringFlags) {
  if (void* p = g_DllSystem->symbol(module, functionName)) {
    *binding = DLL_BINDING_PLAIN;
    return p;
  }
  char mangled[DLL_PATH_MAX];
  DLL_BuiltinSymbol(functionName, mangled, sizeof mangled);
  if (void* p = g_DllSystem->symbol(module, mangled)) {
    *binding = DLL_BINDING_BUILTIN;
    return p;
  }
  if (stringFlags) {
    std::string types;
    AppendTypes(&types, stringFlags, argCount < 0 ? 0 : (argCount > DLL_MAX_ARGUMENTS ? DLL_MAX_ARGUMENTS : argCount));
    g_ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", functionName, path,
                             types.c_str());
  }
  return nullptr;
}

const char* DLL_InspectFile(const char* path) {
  s_Inspection = Inspect(path);
  s_InspectedPath = path;
  return s_Inspection.c_str();
}

int32_t DLL_Define(const char* dllName, const char* functionName, int32_t callConvention, int32_t argCount,
                   const int32_t* stringFlags, bool returnsString) {
  (void)callConvention;
  if (!dllName || !functionName) return -1;
  if (argCount > DLL_MAX_ARGUMENTS) {
    g_DebugConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                           functionName, argCount);
    return -1;
  }
  if (argCount < 0) argCount = 0;
  bool anyText = false;
  for (int32_t i = 0; stringFlags && i < argCount; ++i) anyText = anyText || stringFlags[i] == 1;
  if (argCount > DLL_MAX_TEXT_ARGUMENTS && anyText) {
    g_DebugConsole->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                           functionName);
    return -1;
  }
  char path[DLL_PATH_MAX];
  void* module = DLL_Load(dllName, functionName, true, path, sizeof path);
  if (!module) return -1;
  int32_t index = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(s_Functions.size()); ++i) {
    const DLL_RFunction* f = s_Functions[i];
    if (std::strcmp(f->path, path) == 0 && std::strcmp(f->name, functionName) == 0) index = i;
  }
  DLL_RFunction* f;
  if (index >= 0) {
    f = s_Functions[index];
    if (!f->module) f->module = module;  // defined again after a free
  } else {
    int32_t binding = DLL_BINDING_PLAIN;
    void* proc = DLL_FindFunction(module, path, functionName, &binding, argCount, stringFlags);
    if (!proc) return -1;
    f = new DLL_RFunction();
    f->path = Dup(path);
    f->name = Dup(functionName);
    f->module = module;
    f->proc = proc;
    f->binding = binding;
    if (s_Functions.size() == s_Functions.capacity()) s_Functions.reserve(s_Functions.capacity() + kTableGrowth);
    s_Functions.push_back(f);
    index = static_cast<int32_t>(s_Functions.size()) - 1;
  }
  f->argCount = argCount;
  for (int32_t i = 0; i < DLL_MAX_ARGUMENTS; ++i) f->argTypes[i] = stringFlags && i < argCount && stringFlags[i] == 1;
  f->returnsString = returnsString ? 1 : 0;
  if (std::strstr(functionName, "RegisterCallbacks")) {
    void* callbacks[4];
    RunnerInterface_FillCallbacks(callbacks);
    reinterpret_cast<void (*)(void*, void*, void*, void*)>(f->proc)(callbacks[0], callbacks[1], callbacks[2],
                                                                      callbacks[3]);
  }
  return index;
}

void DLL_Call(KXObjectBase* self, KXObjectBase* other, int32_t index, int argc, RValue* args, RValue* result) {
  RValueAssignReal(result, 0.0);
  if (index < 0 || index >= static_cast<int32_t>(s_Functions.size())) return;
  const DLL_RFunction* f = s_Functions[index];
  if (!f || !f->module || !f->proc) return;
  if (f->binding == DLL_BINDING_BUILTIN) {
    using BuiltinFn = void (*)(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*);
    reinterpret_cast<BuiltinFn>(f->proc)(*result, self, other, argc, args);
    return;
  }
  if (argc != f->argCount) return;
  DllArgument native[DLL_MAX_ARGUMENTS];
  for (int i = 0; i < argc; ++i) ReadArgument(&args[i], &native[i]);
  if (g_RunnerOptions.externalFlag) return;  // "-ext": nothing native runs
  if (f->returnsString) {
    const char* text = nullptr;
    if (argc <= DLL_MAX_TEXT_ARGUMENTS) {
      text = DllInvoke_Text(f->proc, native, f->argTypes, argc);
    } else {
      bool called;
      text = DllInvoke_RealsText(f->proc, native, argc, &called);
    }
    RValueSetString(result, text);  // copied; a null text is a string without text
    return;
  }
  double value;
  if (argc <= DLL_MAX_TEXT_ARGUMENTS) {
    value = DllInvoke_Real(f->proc, native, f->argTypes, argc);
  } else {
    bool called;
    value = DllInvoke_Reals(f->proc, native, argc, &called);
  }
  RValueAssignReal(result, value);
}

void DLL_Free(const char* path) {
  if (!path) return;
  void* closed = nullptr;
  for (DLL_RFunction* f : s_Functions) {
    if (!f->module || std::strcmp(f->path, path) != 0) continue;
    if (!closed) {
      closed = f->module;
      g_DllSystem->close(closed);
    }
    f->module = nullptr;
  }
}

int32_t DLL_CallExport(const char* dllName, const char* functionName, const char* argument) {
  char path[DLL_PATH_MAX];
  void* module = DLL_Load(dllName, functionName, false, path, sizeof path);
  if (!module) return -1;
  const int32_t textFlag = 1;
  int32_t binding = DLL_BINDING_PLAIN;
  void* proc = DLL_FindFunction(module, path, functionName, &binding, 1, &textFlag);
  if (!proc || binding != DLL_BINDING_PLAIN) return -1;
  if (g_RunnerOptions.externalFlag) return 0;
  reinterpret_cast<void (*)(const char*)>(proc)(argument ? argument : "");
  return 0;
}

int32_t DLL_PreGraphicsInit(const char* fileList, const char* functionName, const char* argument) {
  if (!fileList) return -1;
  const std::string list = fileList;
  size_t start = 0;
  while (start <= list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    const std::string name = list.substr(start, bar - start);
    start = bar + 1;
    if (name.empty()) continue;
    char path[DLL_PATH_MAX];
    if (DLL_ResolvePath(name.c_str(), path, sizeof path) && RegularFile(path))
      return DLL_CallExport(name.c_str(), functionName, argument);
  }
  g_DebugConsole->Output("Failed to initialized extension, tried files: %s.\n", fileList);
  return -1;
}

int32_t DLL_FunctionCount() { return static_cast<int32_t>(s_Functions.size()); }
int32_t DLL_FunctionCapacity() { return static_cast<int32_t>(s_Functions.capacity()); }

const DLL_RFunction* DLL_GetFunction(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(s_Functions.size()) ? s_Functions[index] : nullptr;
}

void DLL_Reset() {
  std::vector<void*> closed;
  for (DLL_RFunction* f : s_Functions) {
    if (f->module) {
      bool seen = false;
      for (void* m : closed) seen = seen || m == f->module;
      if (!seen) {
        closed.push_back(f->module);
        g_DllSystem->close(f->module);
      }
    }
    VN_FREE(f->path);
    VN_FREE(f->name);
    delete f;
  }
  s_Functions.clear();
  s_Functions.shrink_to_fit();
  s_InspectedPath.clear();
  s_Inspection.clear();
}
