// Built-in variable registry: 500 records in registration order with a name index.
#include "engine/core/builtin_variables.h"

#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/platform/message_box.h"

namespace {

BuiltinVariableEntry s_Entries[BUILTIN_VARIABLE_MAX];
int32_t s_Count = 0;
int32_t s_Boundary = 0;
StrHashMap* s_Names = nullptr;  // keys are the records' own copies

const BuiltinVariableEntry* EntryOf(int32_t id) {
  return id >= 0 && id < s_Count ? &s_Entries[id] : nullptr;
}

}  // namespace

void Variable_BuiltInRegistry_Init() {
  Variable_BuiltInRegistry_Free();
  s_Names = StrHashMap_Create(128);
}

void Variable_BuiltInRegistry_Free() {
  if (s_Names) StrHashMap_Delete(s_Names);
  s_Names = nullptr;
  for (BuiltinVariableEntry& e : s_Entries) {
    VN_FREE(e.name);
    e = BuiltinVariableEntry{};
  }
  s_Count = 0;
  s_Boundary = 0;
}

void Variable_BuiltInRegistry_MarkBoundary() { s_Boundary = s_Count; }
int32_t Variable_BuiltInBoundary() { return s_Boundary; }
int32_t Variable_BuiltInCount() { return s_Count; }

void Variable_RegisterBuiltIn(const char* name, BuiltinVariableGetter getter,
                              BuiltinVariableSetter setter) {
  if (s_Count >= BUILTIN_VARIABLE_MAX) {
    ShowMessageBox("INTERNAL ERROR: Adding too many variables");
    return;
  }
  if (!name) return;
  char* copy = MemoryManager_StrDup(name);
  if (!copy) return;
  if (!s_Names) s_Names = StrHashMap_Create(128);
  BuiltinVariableEntry& e = s_Entries[s_Count];
  VN_FREE(e.name);  // a name left there by an earlier run
  e.name = copy;
  e.getter = getter;
  e.setter = setter;
  e.settable = setter != nullptr;
  StrHashMap_Insert(s_Names, copy, s_Count);
  ++s_Count;
}

int32_t Variable_FindBuiltIn(const char* name) {
  if (!name || !s_Names) return -1;
  const StrHashSlot* slot = StrHashMap_Find(s_Names, name);
  return slot ? slot->value : -1;
}

const char* Variable_BuiltInName(int32_t id) {
  const BuiltinVariableEntry* e = EntryOf(id);
  return e ? e->name : "<unknown built-in variable>";
}

bool Variable_BuiltInSettable(int32_t id) {
  const BuiltinVariableEntry* e = EntryOf(id);
  return e && e->settable;
}

bool Variable_GetBuiltIn(KXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out) {
  RValueDestroy(out);
  RValueInitUnset(out);
  const BuiltinVariableEntry* e = EntryOf(id);
  if (!e || !e->getter) return false;
  return e->getter(self, arrayIndex, out);
}

bool Variable_SetBuiltIn(KXObjectBase* self, int32_t id, int32_t arrayIndex, const RValue* value) {
  const BuiltinVariableEntry* e = EntryOf(id);
  if (!e || !e->settable) return false;
  return e->setter(self, arrayIndex, value);
}
