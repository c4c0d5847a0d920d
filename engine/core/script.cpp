// The script table: loading, linking, lookups, global code and running scripts by id.
#include "engine/core/script.h"

#include <cstdio>
#include <cstring>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"
#include "engine/core/vm_call.h"
#include "engine/platform/console.h"

RValue* g_ScriptArguments = nullptr;
int32_t g_ScriptArgumentCount = 0;
ScriptGameEndingFn g_ScriptGameEnding = nullptr;

namespace {

constexpr char kPrefix[] = "tsl_Script_";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

CScript** s_Scripts = nullptr;
char** s_Names = nullptr;
int32_t s_Count = 0;
bool s_HasBytecode = false;

int32_t* s_GlobalIndexes = nullptr;
int32_t s_GlobalCount = 0;
CCode** s_GlobalCode = nullptr;
int32_t s_GlobalCodeCount = 0;

char s_LastError[ERROR_TEXT_MAX] = "";

char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(VN_ALLOC(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// The zero-terminated text at offset, or null when it does not end inside the file.
const char* TextAt(const uint8_t* file, uint32_t fileSize, uint32_t offset) {
  if (offset >= fileSize) return nullptr;
  const void* end = std::memchr(file + offset, 0, fileSize - offset);
  return end ? reinterpret_cast<const char*>(file + offset) : nullptr;
}

bool ReadU32(const uint8_t* file, uint32_t fileSize, uint64_t offset, uint32_t* out) {
  if (offset + 4 > fileSize) return false;
  std::memcpy(out, file + offset, 4);  // little-endian host
  return true;
}

bool CompiledMode() { return Code_GetCompiledFunctions(nullptr) != nullptr; }

void FreeTable() {
  for (int32_t i = 0; i < s_Count; ++i) {
    delete s_Scripts[i];
    VN_FREE(s_Names[i]);
  }
  VN_FREE(s_Scripts);
  VN_FREE(s_Names);
  s_Scripts = nullptr;
  s_Names = nullptr;
  s_Count = 0;
}

void FreeGlobalCode() {
  for (int32_t i = 0; i < s_GlobalCodeCount; ++i) delete s_GlobalCode[i];
  VN_FREE(s_GlobalCode);
  s_GlobalCode = nullptr;
  s_GlobalCodeCount = 0;
}

bool Link(CScript* script) {
  const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(script->codeIndex) & ~SCRIPT_CONSTRUCTOR_BIT);
  int32_t count = 0;
  const CompiledFunctionEntry* table = Code_GetCompiledFunctions(&count);
  if (table) {
    if (index >= count) {
      Script_SetLastError("the code index names no compiled function");
      return false;
    }
    script->compiled = &table[index];
    return true;
  }
  if (s_HasBytecode) {
    script->code = new CCode(script->codeIndex, 0);
    return true;
  }
  Script_SetLastError("the data file holds no code");
  return false;
}

bool RunGlobalCode() {
  if (s_GlobalCount == 0) return true;
  s_GlobalCode = static_cast<CCode**>(VN_ALLOC(static_cast<size_t>(s_GlobalCount) * sizeof(CCode*)));
  if (!s_GlobalCode) return false;
  for (int32_t i = 0; i < s_GlobalCount; ++i) {
    if (g_ScriptGameEnding && g_ScriptGameEnding()) break;
    CCode* code = new CCode(s_GlobalIndexes[i], 0);
    s_GlobalCode[s_GlobalCodeCount++] = code;
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = RVK_UNDEFINED;
    const bool ran = Code_Execute(g_GlobalObject, g_GlobalObject, code, &result, 0);
    RValueDestroy(&result);
    if (!ran) Error_Raise("%s", s_LastError);
  }
  return true;
}

// Arguments of a compiled call: pointers to the caller's values.
class ArgumentPointers {
 public:
  ArgumentPointers(RValue* values, int argc) {
    p_ = argc <= kSmall ? small_ : static_cast<RValue**>(VN_ALLOC(static_cast<size_t>(argc) * sizeof(RValue*)));
    if (p_)
      for (int i = 0; i < argc; ++i) p_[i] = &values[i];
  }
  ~ArgumentPointers() {
    if (p_ != small_) VN_FREE(p_);
  }
  ArgumentPointers(const ArgumentPointers&) = delete;
  ArgumentPointers& operator=(const ArgumentPointers&) = delete;
  RValue** get() { return p_; }

 private:
  static constexpr int kSmall = 16;
  RValue* small_[kSmall];
  RValue** p_;
};

// Puts the bytecode argument globals back however the call ends.
class ArgumentScope {
 public:
  ArgumentScope(RValue* args, int32_t count) : args_(g_ScriptArguments), count_(g_ScriptArgumentCount) {
    g_ScriptArguments = args;
    g_ScriptArgumentCount = count;
  }
  ~ArgumentScope() {
    g_ScriptArguments = args_;
    g_ScriptArgumentCount = count_;
  }
  ArgumentScope(const ArgumentScope&) = delete;
  ArgumentScope& operator=(const ArgumentScope&) = delete;

 private:
  RValue* args_;
  int32_t count_;
};

}  // namespace

CScript::CScript(const char* name_, int32_t codeIndex_) : codeIndex(codeIndex_), name(name_) {}

CScript::~CScript() {
  delete code;
  VN_FREE(sourceText);
  if (functionObject) GC_RemoveRootObject(functionObject);  // the collector frees it
}

KXObjectBase* CScript::GetFunctionObject(const char* newClassName) {
  if (!functionObject) {
    functionObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    functionObject->className = newClassName;
    functionObject->prototype = Struct_GetObjectPrototype();
    GC_WriteBarrier(functionObject, functionObject->prototype);
    GC_AddRootObject(functionObject);
  }
  return functionObject;
}

const char* Script_LastError() { return s_LastError; }

void Script_SetLastError(const char* text) {
  const size_t keep = Error_CutLength(text ? text : "", sizeof s_LastError - 1);
  std::memmove(s_LastError, text ? text : "", keep);
  s_LastError[keep] = '\0';
}

void Script_Init() {
  g_DebugConsole->Output("Script_Init called with Script_Main_number %d\n", s_Count);
  FreeTable();
  g_FunctionScriptLookup = Script_FindByName;
}

void Script_SetDataHasBytecode(bool hasBytecode) { s_HasBytecode = hasBytecode; }

bool Script_Load(const uint8_t* file, uint32_t fileSize, uint32_t payloadOffset, uint32_t payloadSize) {
  FreeTable();
  if (!file || payloadOffset > fileSize || payloadSize > fileSize - payloadOffset) return false;
  uint32_t n = 0;
  if (payloadSize < 4 || !ReadU32(file, fileSize, payloadOffset, &n)) return false;
  if (n > (payloadSize - 4) / 4) return false;  // the offsets must fit the payload
  if (n == 0) return true;
  const bool codeIndexes = CompiledMode() || s_HasBytecode;
  s_Scripts = static_cast<CScript**>(VN_ALLOC_CLEAR(static_cast<size_t>(n) * sizeof(CScript*)));
  s_Names = static_cast<char**>(VN_ALLOC_CLEAR(static_cast<size_t>(n) * sizeof(char*)));
  if (!s_Scripts || !s_Names) {
    VN_FREE(s_Scripts);
    VN_FREE(s_Names);
    s_Scripts = nullptr;
    s_Names = nullptr;
    return false;
  }
  s_Count = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t record = 0;
    ReadU32(file, fileSize, payloadOffset + 4 + uint64_t{i} * 4, &record);
    if (record == 0) continue;
    uint32_t nameOffset = 0;
    uint32_t code = 0;
    const char* name = nullptr;
    bool ok = ReadU32(file, fileSize, record, &nameOffset) &&
              ReadU32(file, fileSize, uint64_t{record} + 4, &code);
    if (ok && nameOffset != 0) ok = (name = TextAt(file, fileSize, nameOffset)) != nullptr;
    const char* source = nullptr;
    if (ok && !codeIndexes) ok = (source = TextAt(file, fileSize, code)) != nullptr;
    if (!ok) {
      FreeTable();
      return false;
    }
    s_Names[i] = name ? CopyText(name) : nullptr;
    auto* script = new CScript(s_Names[i], codeIndexes ? static_cast<int32_t>(code) : 0);
    if (source) script->sourceText = CopyText(source);
    s_Scripts[i] = script;
  }
  return true;
}

void Script_SetGlobalCode(const int32_t* codeIndexes, int32_t count) {
  VN_FREE(s_GlobalIndexes);
  s_GlobalIndexes = nullptr;
  s_GlobalCount = 0;
  if (!codeIndexes || count <= 0) return;
  s_GlobalIndexes = static_cast<int32_t*>(VN_ALLOC(static_cast<size_t>(count) * sizeof(int32_t)));
  if (!s_GlobalIndexes) return;
  std::memcpy(s_GlobalIndexes, codeIndexes, static_cast<size_t>(count) * sizeof(int32_t));
  s_GlobalCount = count;
}

bool Script_Prepare() {
  Method_GetPrototype();
  for (int32_t i = 0; i < s_Count; ++i) {
    CScript* script = s_Scripts[i];
    if (!script || Link(script)) continue;
    Error_Raise("COMPILATION ERROR in Script: %s\n%s", script->name ? script->name : "<undefined>",
                s_LastError);
    return false;
  }
  return RunGlobalCode();
}

void Script_Free() {
  g_DebugConsole->Output("Script_Free called with %d and global %d\n", s_Count, s_GlobalCodeCount);
  VM_ClearCaches();
  FreeTable();
  FreeGlobalCode();
  Script_SetGlobalCode(nullptr, 0);
}

CScript* Script_Get(int32_t index) { return index >= 0 && index < s_Count ? s_Scripts[index] : nullptr; }

int32_t Script_Count() { return s_Count; }

bool Script_Exists(int32_t id) {
  if (id >= SCRIPT_ID_BASE) id -= SCRIPT_ID_BASE;
  return Script_Get(id) != nullptr;
}

int32_t Script_FindByName(const char* name) {
  if (!name) return -1;
  for (int32_t i = s_Count - 1; i >= 0; --i)
    if (s_Names[i] && std::strcmp(s_Names[i], name) == 0) return i;
  return -1;
}

int32_t Script_FindIdByName(const char* name) {
  if (!name) return -1;
  char prefixed[1024];
  std::snprintf(prefixed, sizeof prefixed, "%s%s", kPrefix, name);
  for (int32_t i = s_Count - 1; i >= 0; --i) {
    const char* own = s_Names[i];
    if (own && (std::strcmp(own, prefixed) == 0 || std::strcmp(own, name) == 0)) return SCRIPT_ID_BASE + i;
  }
  return -1;
}

const char* Script_GetName(int32_t id) {
  if (id >= SCRIPT_ID_BASE) id -= SCRIPT_ID_BASE;
  CScript* script = Script_Get(id);
  if (!script || !script->name) return "<undefined>";
  return std::strncmp(script->name, kPrefix, kPrefixLength) == 0 ? script->name + kPrefixLength : script->name;
}

CScript* Script_FindByFunction(TSLScriptFn function) {
  for (int32_t i = 0; i < s_Count; ++i) {
    CScript* s = s_Scripts[i];
    if (s && s->compiled && s->compiled->function.script == function) return s;
  }
  return nullptr;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex) {
  for (int32_t i = 0; i < s_Count; ++i) {
    CScript* s = s_Scripts[i];
    if (s && s->code && s->code->index == codeIndex) return s;
  }
  return nullptr;
}

bool Script_Perform(int32_t id, KXObjectBase* self, KXObjectBase* other, int argc, RValue* result,
                    RValue* args) {
  if (id >= SCRIPT_ID_BASE) id -= SCRIPT_ID_BASE;
  CScript* script = Script_Get(id);
  if (!script) return false;
  if (argc < 0 || (argc > 0 && !args)) argc = 0;
  bool answer = true;
  if (script->code && script->code->compiledEntry) return answer;
  ArgumentScope arguments(args, argc);
  if (script->code) {
    if (!Code_Execute(self, other, script->code, result, argc)) {
      RValueSetString(result, "ERROR");
      answer = false;
      char text[2 * ERROR_TEXT_MAX + 64];  // cut by Script_SetLastError at a character boundary
      std::snprintf(text, sizeof text, "In script %s:\n%s", script->name ? script->name : "<undefined>",
                    s_LastError);
      Script_SetLastError(text);
    }
    for (int i = 0; i < argc; ++i) {
      RValueDestroy(&args[i]);
      args[i].v64 = 0;
      args[i].kind = RVK_UNDEFINED;
    }
  } else if (script->compiled && script->compiled->function.script) {
    ArgumentPointers pointers(args, argc);
    if (!pointers.get()) return false;
    script->compiled->function.script(self, other, result, argc, pointers.get());
  }
  return answer;
}
