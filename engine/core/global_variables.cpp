// Global variables: reads and writes on the global object, the flag table, and the saved block.
#include "engine/core/global_variables.h"

#include <cstring>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "engine/core/value_stream.h"

KXObjectBase* g_GlobalObject = nullptr;

namespace {

constexpr uint32_t kNewGlobalFlags = 7;

int32_t s_SaveSlotCount = 0;
uint8_t* s_Flags = nullptr;
int32_t s_FlagCount = 0;

class WriteOwnerScope {
 public:
  explicit WriteOwnerScope(KXObjectBase* owner) { GC_PushWriteOwner(owner); }
  ~WriteOwnerScope() { GC_PopWriteOwner(); }
  WriteOwnerScope(const WriteOwnerScope&) = delete;
  WriteOwnerScope& operator=(const WriteOwnerScope&) = delete;
};

RValue* OwnSlot(KXObjectBase* object, int32_t id) {
  if (object->slots && id >= 0 && id < object->slotCount) return &object->slots[id];
  return object->FindHashedVariable(id);
}

void InitValue(RValue* v, uint32_t kind) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = kind;
}

bool WriteS32(IValueStream* b, int32_t i) {
  RValue w;
  InitValue(&w, RVK_INT32);
  w.v32 = i;
  return b->Write(buffer_s32, &w) == BUFFER_OK;
}

bool ReadS32(IValueStream* b, int32_t* i) {
  RValue r;
  InitValue(&r, RVK_UNDEFINED);
  if (b->Read(buffer_s32, &r) != BUFFER_OK) return false;
  *i = RValueKindOf(&r) == RVK_INT32 ? r.v32 : RValueToInt32(&r);
  return true;
}

void MakeBuiltinMethod(RValue* out, const char* name) {
  const BuiltinFunctionEntry* entry = Function_GetEntry(Function_FindBuiltIn(name));
  if (!entry) return;
  auto* method = new CScriptRef();
  method->builtin = entry->function;
  method->name = entry->name;
  RValueDestroy(out);
  out->pObj = method;
  out->flags = 0;
  out->kind = RVK_STRUCT;
}

// A record names no object, so a struct or accessor read back holds none: it stays undefined.
void DropEmptyObject(RValue* v) {
  if (RValueKindIn(v->kind, RVK_SET_COLLECTED) && RValueKindOf(v) != RVK_ARRAY && !v->pObj)
    InitValue(v, RVK_UNDEFINED);
}

// Nothing else has seen what a refused load read, so its arrays go at once.
void Discard(RValue* v) {
  if (RValueKindOf(v) == RVK_ARRAY && v->pArray) {
    RefDynamicArrayOfRValue* a = v->pArray;
    for (int32_t i = 0; i < a->length; ++i) Discard(&a->items[i]);
    delete a;
  } else {
    RValueDestroy(v);
  }
  InitValue(v, RVK_UNDEFINED);
}

void DiscardAll(RValue* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) Discard(&values[i]);
  VN_FREE(values);
}

}  // namespace

void Variable_Global_SetSaveSlotCount(int32_t count) { s_SaveSlotCount = count > 0 ? count : 0; }
int32_t Variable_Global_SaveSlotCount() { return s_SaveSlotCount; }

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out, bool writeMode, bool grow) {
  RValueDestroy(out);
  RValueInitUnset(out);
  if (!g_GlobalObject) return false;
  RValue* slot = writeMode ? g_GlobalObject->GetVariableSlot(id) : OwnSlot(g_GlobalObject, id);
  bool ok = true;
  if (slot) {
    if (writeMode && RValueKindOf(slot) != RVK_ARRAY) {
      RValueDestroy(slot);
      RefDynamicArrayOfRValue* array = Array_CreateEmpty();
      slot->pArray = array;
      slot->kind = RVK_ARRAY;
      GC_WriteBarrier(g_GlobalObject, array);
    }
    ok = RValueGetElement(out, slot, g_GlobalObject, arrayIndex, writeMode, grow);
  }
  if (RValueKindOf(out) == RVK_UNSET) MakeBuiltinMethod(out, VarName_GetName(id));
  return ok;
}

void Variable_SetGlobal(int32_t id, int32_t arrayIndex, const RValue* value) {
  if (!g_GlobalObject) return;
  WriteOwnerScope owner(g_GlobalObject);
  RValue* slot = g_GlobalObject->GetVariableSlot(id);
  if (!slot) return;
  const bool wasUnset = RValueKindOf(slot) == RVK_UNSET;
  const uint32_t flags = slot->flags;
  RValueSetElement(slot, value, g_GlobalObject, arrayIndex);
  slot->flags = wasUnset ? kNewGlobalFlags : flags;
}

void Variable_Global_Init() {
  Variable_Global_Free();
  s_Flags = static_cast<uint8_t*>(VN_ALLOC_CLEAR(GLOBAL_FLAG_TABLE_SIZE));
  if (s_Flags) s_FlagCount = GLOBAL_FLAG_TABLE_SIZE;
}

void Variable_Global_Free() {
  VN_FREE(s_Flags);
  s_Flags = nullptr;
  s_FlagCount = 0;
}

uint8_t Variable_GlobalFlag(int32_t id) {
  const int64_t i = static_cast<int64_t>(id) - VARIABLE_ID_NAMED_BASE;
  return i >= 0 && i < s_FlagCount ? s_Flags[i] : 0;
}

void Variable_SetGlobalFlag(int32_t id, uint8_t flag) {
  const int64_t i = static_cast<int64_t>(id) - VARIABLE_ID_NAMED_BASE;
  if (i >= 0 && i < s_FlagCount) s_Flags[i] = flag;
}

int32_t Variable_GlobalFlagCount() { return s_FlagCount; }

bool Variable_SaveGlobals(IValueStream* buffer) {
  if (!WriteS32(buffer, s_SaveSlotCount)) return false;
  RValue unset;
  InitValue(&unset, RVK_UNSET);
  for (int32_t i = 0; i < s_SaveSlotCount; ++i) {
    const RValue* slot =
        g_GlobalObject ? OwnSlot(g_GlobalObject, VARIABLE_ID_NAMED_BASE + i) : nullptr;
    if (!RValueSerialise(slot ? slot : &unset, buffer)) return false;
  }
  if (!WriteS32(buffer, s_FlagCount)) return false;
  for (int32_t i = 0; i < s_FlagCount; ++i)
    if (!WriteS32(buffer, s_Flags[i])) return false;
  return true;
}

// Everything is read into temporaries first: a cut or hostile block changes no global.
bool Variable_LoadGlobals(IValueStream* buffer) {
  int32_t count = 0;
  if (!ReadS32(buffer, &count)) return false;
  if (count != s_SaveSlotCount) {
    Error_Raise("Save game format has changed");
    return false;
  }
  if (!g_GlobalObject) return false;
  auto* values = static_cast<RValue*>(VN_ALLOC_CLEAR(static_cast<size_t>(count + 1) * sizeof(RValue)));
  if (!values) return false;
  for (int32_t i = 0; i < count; ++i) {
    InitValue(&values[i], RVK_UNDEFINED);
    if (!RValueDeserialise(&values[i], buffer)) {
      DiscardAll(values, i);
      return false;
    }
    DropEmptyObject(&values[i]);
  }
  int32_t flagCount = 0;
  const int64_t left = buffer->Remaining();
  if (!ReadS32(buffer, &flagCount) || flagCount < 0 || flagCount > left / 4) {
    DiscardAll(values, count);
    return false;
  }
  auto* flags = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(flagCount) + 1));
  if (!flags) {
    DiscardAll(values, count);
    return false;
  }
  for (int32_t i = 0; i < flagCount; ++i) {
    int32_t stored = 0;
    if (!ReadS32(buffer, &stored)) {
      VN_FREE(flags);
      DiscardAll(values, count);
      return false;
    }
    flags[i] = stored > 0 ? 1 : 0;
  }

  WriteOwnerScope owner(g_GlobalObject);
  for (int32_t i = 0; i < count; ++i) {
    RValue* v = &values[i];
    const int32_t id = VARIABLE_ID_NAMED_BASE + i;
    RValue* slot = OwnSlot(g_GlobalObject, id);
    if (!slot && RValueKindOf(v) == RVK_UNSET) continue;  // was never set: stays absent
    if (!slot) slot = g_GlobalObject->GetVariableSlot(id);
    if (!slot) {
      RValueDestroy(v);
      continue;
    }
    const uint32_t slotFlags = RValueKindOf(slot) == RVK_UNSET ? kNewGlobalFlags : slot->flags;
    RValueDestroy(slot);
    *slot = *v;  // the read value's reference moves into the slot
    slot->flags = slotFlags;
    if (RValueKindOf(slot) == RVK_ARRAY && slot->pArray) GC_WriteBarrier(g_GlobalObject, slot->pArray);
  }
  VN_FREE(values);
  VN_FREE(s_Flags);
  s_Flags = flags;
  s_FlagCount = flagCount;
  return true;
}
