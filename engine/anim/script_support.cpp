// The shared side of the sequence classes' accessor properties.
#include "engine/anim/script_support.h"

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/platform/console.h"

namespace seqscript {

bool Whole(int64_t index) { return index == ARRAY_INDEX_WHOLE; }
int64_t GetterIndex(int argc, RValue** args) { return argc >= 1 && args[0] ? args[0]->v64 : ARRAY_INDEX_WHOLE; }
int64_t SetterIndex(RValue** args) { return args[1] ? args[1]->v64 : ARRAY_INDEX_WHOLE; }

bool NotIndexed(int64_t index) {
  if (Whole(index)) return true;
  Error_Raise("trying to index a property which is not an array");
  return false;
}

void ObjectOrMinusOne(RValue* result, KXObjectBase* object) {
  RValueDestroy(result);
  if (!object) {
    RValueFromReal(result, -1);
    return;
  }
  result->v64 = 0;
  result->pObj = object;
  result->flags = 0;
  result->kind = RVK_STRUCT;
}

void ObjectArray(RValue* result, const std::vector<KXObjectBase*>& objects) {
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(result);
  result->v64 = 0;
  result->pArray = a;
  result->flags = 0;
  result->kind = RVK_ARRAY;
  if (!Array_SetLength(a, static_cast<int32_t>(objects.size()))) return;
  for (size_t i = 0; i < objects.size(); ++i) {
    RValue& item = a->items[i];
    item.v64 = 0;
    item.pObj = objects[i];
    item.flags = 0;
    item.kind = RVK_STRUCT;
    GC_WriteBarrier(a, objects[i]);
  }
}

bool IndexInside(int64_t index, int32_t length) {
  if (index >= 0 && index < length) return true;
  Error_Raise("trying to access index %d from an array with %d elements", static_cast<int32_t>(index), length);
  return false;
}

float ToFloat(const RValue* v) { return static_cast<float>(RValueToReal(v)); }
int32_t ToInt32(const RValue* v) { return RValueToInt32(v); }
bool ToBool(const RValue* v) { return RValueToBool(v); }

bool ToInt32InRange(const RValue* v, int32_t low, int32_t high, const char* property, const char* owner,
                    int32_t* out) {
  const int32_t n = ToInt32(v);
  if (n < low || n > high) {
    g_DebugConsole->Output("Trying to set %s property of %s to out-of-bounds value %f\n", property, owner,
                           RValueToReal(v));
    return false;
  }
  *out = n;
  return true;
}

std::string TextOf(const RValue* v) {
  const char* text = Arg_GetString(v, 0);
  return text ? text : "";
}

bool StringOf(const RValue* v, std::string* out) {
  if (RValueKindOf(v) != RVK_STRING || !v->pRefString || !v->pRefString->text) return false;
  *out = v->pRefString->text;
  return true;
}

bool IsNumeric(const RValue* v) {
  const uint32_t k = RValueKindOf(v);
  return k == RVK_NUMBER || k == RVK_BOOL || k == RVK_INT32 || k == RVK_INT64;
}

KXObjectBase* StructOfKind(const RValue* v, int32_t kind) {
  if (RValueKindOf(v) != RVK_STRUCT || !v->pObj || v->pObj->objectKind != kind) return nullptr;
  return v->pObj;
}

bool TakeObjects(const RValue* v, int64_t index, int32_t kind, const char* indexMessage, const char* storageMessage,
                 const char* entryMessage, std::vector<KXObjectBase*>* out) {
  if (!Whole(index)) {
    Error_Raise("%s", indexMessage);
    return false;
  }
  if (RValueKindOf(v) != RVK_ARRAY || !v->pArray) return false;
  const RefDynamicArrayOfRValue* a = v->pArray;
  if (a->length > 0 && !a->items) {
    Error_Raise("%s", storageMessage);
    return false;
  }
  std::vector<KXObjectBase*> taken;
  for (int32_t i = 0; i < a->length; ++i) {
    KXObjectBase* o = StructOfKind(&a->items[i], kind);
    if (!o) {
      Error_Raise(entryMessage, i);
      return false;
    }
    taken.push_back(o);
  }
  *out = std::move(taken);
  return true;
}

KXObjectBase** LivePrototype(KXObjectBase** cell, const char* member) {
  if (!*cell) return cell;
  if (!GC_IsRootObject(*cell)) {
    *cell = nullptr;
  } else if (!(*cell)->FindHashedVariable(VarName_FindOrAdd(member))) {
    GC_RemoveRootObject(*cell);
    *cell = nullptr;
  }
  return cell;
}

void InitPrototype(KXObjectBase* object, KXObjectBase** cell, const char* className, const char* prototypeClass,
                   const KXAccessorEntry* table, int count) {
  KXObjectBase::InitAccessorPrototype(object, LivePrototype(cell, table[0].name), className, prototypeClass, table,
                                      count);
}

}  // namespace seqscript
