// Variable names and ids: a name map over the instance-name table (named ids from 100000).
#include "engine/core/var_names.h"

#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"

namespace {

StrHashMap* s_Map = nullptr;  // name -> id; keys are the table's own copies
char** s_Names = nullptr;     // instance-name table: id - 100000 -> name
int32_t s_Count = 0;
int32_t s_Capacity = 0;

}  // namespace

int32_t VarName_Find(const char* name) {
  if (!name || !s_Map) return -1;
  const StrHashSlot* slot = StrHashMap_Find(s_Map, name);
  return slot ? slot->value : -1;
}

// Built-in variable names answer with their registry index once that registry exists.
int32_t VarName_FindOrAdd(const char* name) {
  if (!name) return -1;
  const int32_t found = VarName_Find(name);
  if (found >= 0) return found;
  if (s_Count == s_Capacity) {
    const int32_t capacity = s_Capacity ? s_Capacity * 2 : 8;
    void* grown = VN_REALLOC(s_Names, static_cast<size_t>(capacity) * sizeof(char*));
    if (!grown) return -1;
    s_Names = static_cast<char**>(grown);
    s_Capacity = capacity;
  }
  char* copy = MemoryManager_StrDup(name);
  if (!copy) return -1;
  if (!s_Map) s_Map = StrHashMap_Create(128);
  const int32_t id = VARIABLE_ID_NAMED_BASE + s_Count;
  s_Names[s_Count++] = copy;
  StrHashMap_Insert(s_Map, copy, id);
  return id;
}

const char* VarName_GetName(int32_t id) {
  const int32_t i = id - VARIABLE_ID_NAMED_BASE;
  return i >= 0 && i < s_Count ? s_Names[i] : nullptr;
}
