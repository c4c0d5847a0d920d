// Built-in function table: registration in one growing array, lookups by name, checked calls.
#include "engine/core/builtins.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"

FunctionNameLookupFn g_FunctionScriptLookup = nullptr;
FunctionNameLookupFn g_FunctionExtensionLookup = nullptr;

namespace {

BuiltinFunctionEntry* s_Table = nullptr;
int32_t s_Count = 0;
int32_t s_Capacity = 0;

// The first index of every name, so lookups (each function record at load) need no scan.
std::unordered_map<std::string, int32_t>& ByName() {
  static auto* byName = new std::unordered_map<std::string, int32_t>();  // outlives exit-time lookups
  return *byName;
}

// Restores the current built-in when the call returns or throws.
class CurrentBuiltinScope {
 public:
  explicit CurrentBuiltinScope(const BuiltinFunctionEntry* entry) : saved_(g_CurrentBuiltin) {
    g_CurrentBuiltin = entry;
  }
  ~CurrentBuiltinScope() { g_CurrentBuiltin = saved_; }
  CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
  CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

 private:
  const BuiltinFunctionEntry* saved_;
};

}  // namespace

int32_t Function_Add(const char* name, TSLBuiltinFn function, int32_t argumentCount) {
  if (!name) return -1;
  const size_t length = strlen(name);
  if (length >= static_cast<size_t>(BUILTIN_NAME_SIZE)) return -1;  // would no longer equal itself
  if (s_Count == s_Capacity) {
    const int32_t capacity = s_Capacity + BUILTIN_TABLE_GROWTH;
    void* grown = VN_REALLOC(s_Table, static_cast<size_t>(capacity) * sizeof(BuiltinFunctionEntry));
    if (!grown) return -1;
    s_Table = static_cast<BuiltinFunctionEntry*>(grown);
    s_Capacity = capacity;
  }
  BuiltinFunctionEntry* entry = &s_Table[s_Count];
  memset(entry->name, 0, sizeof entry->name);
  memcpy(entry->name, name, length);
  entry->function = function;
  entry->argumentCount = argumentCount;
  entry->reserved = -1;
  ByName().emplace(entry->name, s_Count);  // a repeated name keeps its first index
  return s_Count++;
}

int32_t Function_FindBuiltIn(const char* name) {
  if (!name) return -1;
  const auto found = ByName().find(name);
  return found == ByName().end() ? -1 : found->second;
}

bool Function_FindByName(const char* name, int32_t* id) {
  *id = -1;
  if (!name || !*name) return false;
  if (g_FunctionScriptLookup) {
    const int32_t script = g_FunctionScriptLookup(name);
    if (script >= 0) {
      *id = FUNCTION_ID_SCRIPT_BASE + script;
      return true;
    }
  }
  if (g_FunctionExtensionLookup) {
    const int32_t extension = g_FunctionExtensionLookup(name);
    if (extension >= 0) {
      *id = FUNCTION_ID_EXTENSION_BASE + extension;
      return true;
    }
  }
  const int32_t index = Function_FindBuiltIn(name);
  if (index < 0) return false;
  *id = index;
  return true;
}

void Function_Get(int32_t index, const char** name, TSLBuiltinFn* function, int32_t* argumentCount) {
  const BuiltinFunctionEntry* entry = Function_GetEntry(index);
  if (!entry) return;
  if (name) *name = entry->name;
  if (function) *function = entry->function;
  if (argumentCount) *argumentCount = entry->argumentCount;
}

const BuiltinFunctionEntry* Function_GetEntry(int32_t index) {
  return index >= 0 && index < s_Count ? &s_Table[index] : nullptr;
}

void Function_ReplaceByName(const char* name, TSLBuiltinFn function) {
  const int32_t index = Function_FindBuiltIn(name);
  if (index >= 0) s_Table[index].function = function;
}

int32_t Function_Count() { return s_Count; }
int32_t Function_Capacity() { return s_Capacity; }

void Function_Free() {
  VN_FREE(s_Table);
  s_Table = nullptr;
  ByName().clear();
  s_Count = 0;
  s_Capacity = 0;
}

void Function_CallByIndex(int32_t index, RValue& result, KXObjectBase* self, KXObjectBase* other,
                          int argc, RValue* args) {
  const BuiltinFunctionEntry* entry = Function_GetEntry(index);
  if (!entry) {
    Error_Raise("Built-in function index %d is outside the table of %d functions", index, s_Count);
    return;
  }
  if (!entry->function) return;
  CurrentBuiltinScope current(entry);
  entry->function(result, self, other, argc, args);
}
