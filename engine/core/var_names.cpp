// Variable names and ids: the local-name list, the instance-name and global-name tables
// (named ids from 100000) and the name map, each table owning copies of its names.
#include "engine/core/var_names.h"

#include <cstring>

#include "engine/core/builtin_variables.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"

namespace {

constexpr int32_t kMapSlots = 128;

struct NameTable {
  char** names;  // null entries are unnamed places
  int32_t count;
  int32_t capacity;
};

NameTable s_Local{};     // positions are the interpreter's local ids
NameTable s_Instance{};  // id - 100000 -> name
NameTable s_Global{};    // id - 100000 -> name of a global
StrHashMap* s_Map = nullptr;        // name -> named id; keys are s_Instance's copies
StrHashMap* s_LocalMap = nullptr;   // name -> local position; keys are s_Local's copies
StrHashMap* s_GlobalMap = nullptr;  // name -> global position; keys are s_Global's copies
int32_t s_InstanceFreeHint = 0;     // no unnamed place of s_Instance lies below this
int32_t s_BytecodeVersion = 17;

StrHashMap* MapOf(StrHashMap** map) {
  if (!*map) *map = StrHashMap_Create(kMapSlots);
  return *map;
}

bool Reserve(NameTable* t, int64_t needed) {
  if (needed <= t->capacity) return true;
  if (needed > INT32_MAX - VARIABLE_ID_NAMED_BASE) return false;  // ids must stay int32
  int64_t capacity = t->capacity > 0 ? t->capacity : 8;
  while (capacity < needed) capacity *= 2;
  if (capacity > INT32_MAX - VARIABLE_ID_NAMED_BASE) capacity = needed;
  void* grown = VN_REALLOC(t->names, static_cast<size_t>(capacity) * sizeof(char*));
  if (!grown) return false;
  t->names = static_cast<char**>(grown);
  t->capacity = static_cast<int32_t>(capacity);
  return true;
}

// Makes the table at least count entries long; new entries are unnamed.
bool Extend(NameTable* t, int32_t count) {
  if (count <= t->count) return true;
  if (!Reserve(t, count)) return false;
  memset(t->names + t->count, 0, static_cast<size_t>(count - t->count) * sizeof(char*));
  t->count = count;
  return true;
}

void FreeTable(NameTable* t) {
  for (int32_t i = 0; i < t->count; ++i) VN_FREE(t->names[i]);
  VN_FREE(t->names);
  *t = NameTable{};
}

void DeleteMap(StrHashMap** map) {
  if (*map) StrHashMap_Delete(*map);
  *map = nullptr;
}

// Appends a copy of name; its position, or -1.
int32_t Append(NameTable* t, const char* name) {
  if (!Reserve(t, static_cast<int64_t>(t->count) + 1)) return -1;
  char* copy = MemoryManager_StrDup(name);
  if (!copy) return -1;
  t->names[t->count] = copy;
  return t->count++;
}

// Puts a copy of name at position unless an equal name is there; the map entry whose key is
// a replaced copy goes with it.
char* Place(NameTable* t, StrHashMap* map, int32_t position, const char* name) {
  if (!Extend(t, position + 1)) return nullptr;
  char*& entry = t->names[position];
  if (entry && strcmp(entry, name) == 0) return entry;
  char* copy = MemoryManager_StrDup(name);
  if (!copy) return nullptr;
  if (entry && map) {
    const StrHashSlot* slot = StrHashMap_Find(map, entry);
    if (slot && slot->key == entry) StrHashMap_Remove(map, entry);
  }
  VN_FREE(entry);
  entry = copy;
  return copy;
}

int32_t NewInstanceId(const char* name, int32_t position) {
  char* copy = Place(&s_Instance, nullptr, position, name);
  if (!copy) return -1;
  const int32_t id = VARIABLE_ID_NAMED_BASE + position;
  StrHashMap_Insert(MapOf(&s_Map), copy, id);
  return id;
}

int32_t FirstUnnamedInstancePlace() {
  int32_t i = s_InstanceFreeHint;
  while (i < s_Instance.count && s_Instance.names[i]) ++i;
  s_InstanceFreeHint = i + 1;
  return i;
}

const char* NameOfMappedId(int32_t id) {
  if (!s_Map) return nullptr;
  for (int32_t i = 0; i < s_Map->capacity; ++i) {
    const StrHashSlot& slot = s_Map->slots[i];
    if (slot.hash > 0 && slot.value == id) return slot.key;
  }
  return nullptr;
}

}  // namespace

void VarName_InitTables(int32_t localCapacity, int32_t instanceCapacity) {
  DeleteMap(&s_Map);
  DeleteMap(&s_LocalMap);
  FreeTable(&s_Local);
  FreeTable(&s_Instance);
  s_InstanceFreeHint = 0;
  Reserve(&s_Local, localCapacity > 0 ? localCapacity : 0);
  Reserve(&s_Instance, instanceCapacity > 0 ? instanceCapacity : 0);
  s_Map = StrHashMap_Create(kMapSlots);
}

void VarName_InitGlobalTable(int32_t count) {
  DeleteMap(&s_GlobalMap);
  FreeTable(&s_Global);
  Extend(&s_Global, count > 0 ? count : 0);
}

void VarName_FreeTables() {
  DeleteMap(&s_Map);
  DeleteMap(&s_LocalMap);
  DeleteMap(&s_GlobalMap);
  FreeTable(&s_Local);
  FreeTable(&s_Instance);
  FreeTable(&s_Global);
  s_InstanceFreeHint = 0;
}

int32_t VarName_Find(const char* name) {
  if (!name || !s_Map) return -1;
  const StrHashSlot* slot = StrHashMap_Find(s_Map, name);
  return slot ? slot->value : -1;
}

int32_t VarName_FindOrAddLocal(const char* name) {
  if (!name) return -1;
  if (s_LocalMap) {
    if (const StrHashSlot* slot = StrHashMap_Find(s_LocalMap, name)) return slot->value;
  }
  int32_t id = VarName_Find(name);
  if (id < 0) id = Variable_FindBuiltIn(name);
  // The table was sized for the compiled code's names, but a longer list must still fit.
  if (id < 0) id = NewInstanceId(name, s_Instance.count);
  if (id < 0) return -1;
  const int32_t position = Append(&s_Local, name);
  if (position >= 0) StrHashMap_Insert(MapOf(&s_LocalMap), s_Local.names[position], position);
  return id;
}

int32_t VarName_FindOrAddGlobal(const char* name) {
  if (!name) return -1;
  const int32_t builtin = Variable_FindBuiltIn(name);
  if (builtin >= 0) return builtin;
  if (*name && s_GlobalMap) {
    if (const StrHashSlot* slot = StrHashMap_Find(s_GlobalMap, name))
      return VARIABLE_ID_NAMED_BASE + slot->value;
  }
  const int32_t position = Append(&s_Global, name);
  if (position < 0) return -1;
  if (*name) StrHashMap_Insert(MapOf(&s_GlobalMap), s_Global.names[position], position);
  return VARIABLE_ID_NAMED_BASE + position;
}

int32_t VarName_FindOrAdd(const char* name) {
  if (!name) return -1;
  const int32_t found = VarName_Find(name);
  if (found >= 0) return found;
  const int32_t builtin = Variable_FindBuiltIn(name);
  if (builtin >= 0) return builtin;
  return NewInstanceId(name, FirstUnnamedInstancePlace());
}

int32_t VarName_FindForKind(const char* name, int32_t kind) {
  const int32_t builtin = Variable_FindBuiltIn(name);
  if (builtin >= 0) return builtin;
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 4: return VarName_Find(name);
    default: return -1;
  }
}

void VarName_Add(const char* name, int32_t id) {
  if (!name || id < VARIABLE_ID_NAMED_BASE) return;
  const int32_t position = id - VARIABLE_ID_NAMED_BASE;
  if (char* global = Place(&s_Global, s_GlobalMap, position, name); global && *global)
    StrHashMap_Insert(MapOf(&s_GlobalMap), global, position);
  const int32_t before = s_Instance.count;
  char* copy = Place(&s_Instance, s_Map, position, name);
  if (!copy) return;
  if (position > before && s_InstanceFreeHint > before) s_InstanceFreeHint = before;
  StrHashMap_Insert(MapOf(&s_Map), copy, id);
}

const char* VarName_GetName(int32_t id) {
  const char* name = nullptr;
  if (id >= 0 && id < VARIABLE_ID_NAMED_BASE) return Variable_BuiltInName(id);
  const int32_t position = id - VARIABLE_ID_NAMED_BASE;
  if (position >= 0) {
    if (s_BytecodeVersion >= VARNAME_INSTANCE_TABLE_VERSION) {
      if (position < s_Instance.count) name = s_Instance.names[position];
      if (!name) name = NameOfMappedId(id);
    } else if (position < s_Global.count) {
      name = s_Global.names[position];
    }
  }
  return name ? name : "<unknown variable>";
}

void VarName_SetBytecodeVersion(int32_t version) { s_BytecodeVersion = version; }

int32_t VarName_LocalCount() { return s_Local.count; }
const char* VarName_LocalName(int32_t position) {
  return position >= 0 && position < s_Local.count ? s_Local.names[position] : nullptr;
}
int32_t VarName_InstanceTableLength() { return s_Instance.count; }
int32_t VarName_GlobalTableLength() { return s_Global.count; }
