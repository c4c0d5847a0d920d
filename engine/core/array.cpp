// RefDynamicArrayOfRValue: making, growing, copying on write and element access.
#include "engine/core/array.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/gc_deferred.h"
#include "engine/core/memory_manager.h"
#include "engine/core/property.h"
#include "engine/core/rvalue.h"

bool g_ArrayCopyOnWrite = true;
ArrayIndexError g_ArrayIndexError = {false, 0, 0, 0, -1};
RefDynamicArrayOfRValue* g_ArrayWriteParent = nullptr;

// Every count that fits the int32 length fits the allocator's byte count, so refusing an
// index whose index + 1 does not fit also refuses every byte overflow.
static_assert(static_cast<uint64_t>(INT32_MAX) * sizeof(RValue) <= SIZE_MAX);

namespace {

RefDynamicArrayOfRValue* HeldArray(const RValue* v) {
  return RValueKindOf(v) == RVK_ARRAY ? v->pArray : nullptr;
}

void MakeArrayValue(RValue* v, RefDynamicArrayOfRValue* a) {
  v->pArray = a;
  v->kind = RVK_ARRAY;
}

KXObjectBase* TopOrRoot() {
  KXObjectBase* top = GCRootStack_Top();
  return top ? top : GC_GetGlobalRootObject();
}

void SetIndexError(int32_t index, int32_t length) {
  g_ArrayIndexError = {true, index, 0, length, -1};
}

void SetNumber(RValue* v, double d) {
  RValueDestroy(v);
  v->flags = 0;
  RValueFromReal(v, d);
}

struct WriteOwnerScope {  // keeps the stack balanced when a setter throws
  explicit WriteOwnerScope(KXObjectBase* owner) { GC_PushWriteOwner(owner); }
  ~WriteOwnerScope() { GC_PopWriteOwner(); }
  WriteOwnerScope(const WriteOwnerScope&) = delete;
  WriteOwnerScope& operator=(const WriteOwnerScope&) = delete;
};

// The length becomes index + 1 when it is shorter. The capacity grows geometrically, so
// filling an array element by element costs amortised constant time per element; the
// first write to a high index still allocates exactly once.
bool GrowToHold(RefDynamicArrayOfRValue* a, int32_t index) {
  if (index < a->length) return true;
  if (index == INT32_MAX) {
    Error_Raise("Unable to grow array to hold index %d", index);
    return false;
  }
  const int32_t need = index + 1;
  if (need > a->capacity) {
    int64_t capacity = static_cast<int64_t>(a->capacity) * 2;
    if (capacity < need) capacity = need;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    // Realloc zero-fills what it adds: new elements read as the number 0.
    void* grown = VN_REALLOC(a->items, static_cast<size_t>(capacity) * sizeof(RValue));
    if (!grown) {
      Error_Raise("Out of memory growing array to %lld elements", static_cast<long long>(capacity));
      return false;
    }
    a->items = static_cast<RValue*>(grown);
    a->capacity = static_cast<int32_t>(capacity);
  }
  a->length = need;
  return true;
}

// The writer's own copy of a shared array, or null when it could not be made.
RefDynamicArrayOfRValue* CopyForWriter(RValue* value) {
  RefDynamicArrayOfRValue* copy = Array_Duplicate(value->pArray, g_CurrentSelf, 0, INT32_MAX);
  if (copy) {
    value->pArray = copy;
    GC_WriteBarrier(TopOrRoot(), copy);
  }
  return copy;
}

bool SharedWithOtherSelf(const RefDynamicArrayOfRValue* a) {
  return g_ArrayCopyOnWrite && a->owner != g_CurrentSelf && a->referenceCount != 1;
}

bool SourceInside(const RefDynamicArrayOfRValue* a, const RValue* source, int32_t* at) {
  const auto s = reinterpret_cast<uintptr_t>(source);
  const auto first = reinterpret_cast<uintptr_t>(a->items);
  if (!a->items || s < first || s >= first + static_cast<uintptr_t>(a->capacity) * sizeof(RValue))
    return false;
  *at = static_cast<int32_t>((s - first) / sizeof(RValue));
  return true;
}

void ReadThroughProperty(RValue* out, RValue* slot, KXObjectBase* self, int64_t index) {
  RValueDestroy(out);
  out->v64 = 0;
  out->flags = 0;
  out->kind = RVK_UNDEFINED;
  Property_Get(slot->pObj, self, out, index);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The record

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : KXObjectBase(0, RVK_UNSET) {
  KXObjectBase_Register(this, OBJECT_KIND_ARRAY);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  for (int32_t i = 0; i < length; ++i) RValueDestroy(&items[i]);
  VN_FREE(items);
  items = nullptr;
  length = capacity = 0;
}

void RefDynamicArrayOfRValue::Free(bool keepSmallMap) {
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

// Items holding strings or arrays are counted down by the main thread later; the array
// itself then goes one batch later still, since the deferred items live in its storage.
void RefDynamicArrayOfRValue::FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  for (int32_t i = 0; i < length; ++i) {
    RValue* item = &items[i];
    const uint32_t kind = RValueKindOf(item);
    if (deferred && (kind == RVK_STRING || kind == RVK_ARRAY)) {
      GCDeferredList_AddValue(deferred, item, false);
      continue;
    }
    RValueDestroy(item);
    item->v64 = 0;
    item->kind = RVK_UNDEFINED;
  }
  length = 0;
  if (deferred) GCDeferredList_AddArray(deferred, this);
  else delete this;
}

RefDynamicArrayOfRValue* Array_CreateEmpty() { return new RefDynamicArrayOfRValue(); }

bool Array_SetLength(RefDynamicArrayOfRValue* array, int32_t length) {
  if (length < 0) return false;
  if (length > array->capacity) {
    void* grown = VN_REALLOC(array->items, static_cast<size_t>(length) * sizeof(RValue));
    if (!grown) return false;
    array->items = static_cast<RValue*>(grown);
    array->capacity = length;
  }
  if (length >= array->length) {  // the spare capacity is already zero bytes
    array->length = length;
    return true;
  }
  for (int32_t i = length; i < array->length; ++i) RValueDestroy(&array->items[i]);
  std::memset(static_cast<void*>(array->items + length), 0,
              static_cast<size_t>(array->length - length) * sizeof(RValue));
  array->length = length;
  if (length == 0) {
    VN_FREE(array->items);
    array->items = nullptr;
    array->capacity = 0;
  } else if (void* shrunk = VN_REALLOC(array->items, static_cast<size_t>(length) * sizeof(RValue))) {
    array->items = static_cast<RValue*>(shrunk);
    array->capacity = length;
  }  // else the larger block simply stays
  return true;
}

RefDynamicArrayOfRValue* Array_Duplicate(RefDynamicArrayOfRValue* source, KXObjectBase* owner,
                                         int32_t start, int32_t count) {
  if (count == INT32_MAX) count = source->length - start;
  if (count < 0) count = 0;
  RefDynamicArrayOfRValue* copy = Array_CreateEmpty();
  copy->owner = owner;
  if (count > 0) {
    copy->items = static_cast<RValue*>(VN_ALLOC_CLEAR(static_cast<size_t>(count) * sizeof(RValue)));
    if (!copy->items) {
      delete copy;
      Error_Raise("Out of memory growing array to %lld elements", static_cast<long long>(count));
      return nullptr;
    }
    copy->capacity = count;
    WriteOwnerScope scope(copy);
    for (int32_t i = 0; i < count; ++i) RValueCopyConstruct(&copy->items[i], &source->items[start + i]);
    copy->length = count;
  }
  --source->referenceCount;
  return copy;
}

// ---------------------------------------------------------------------------------------
// Compiled code's element operations

RValue* RValueArrayPrepareWrite(RValue* value, int32_t index) {
  RefDynamicArrayOfRValue* a = HeldArray(value);
  if (!a) {
    RValueDestroy(value);
    a = Array_CreateEmpty();
    a->owner = g_CurrentSelf;
    MakeArrayValue(value, a);
    GC_WriteBarrier(TopOrRoot(), a);
  } else if (SharedWithOtherSelf(a)) {
    a = CopyForWriter(value);
    if (!a) return nullptr;
  }
  if (a->flags & ARRAY_FLAG_IMMUTABLE) {
    Error_Raise("Unable to write to immutable array");
    return nullptr;
  }
  if (index < 0) return nullptr;
  if (!GrowToHold(a, index)) return nullptr;
  return &a->items[index];
}

RValue* RValueArrayElementForWrite(RValue* value, int32_t index) {
  RValue* element = RValueArrayPrepareWrite(value, index);
  GC_PushWriteOwner(HeldArray(value));  // pushed even without an element: the caller pops
  return element;
}

RValue* RValueArrayGetElement(RValue* value, int32_t index) {
  if (RefDynamicArrayOfRValue* a = HeldArray(value)) {
    if (!a->owner) a->owner = g_CurrentSelf;
    if (index >= 0 && index < a->length) return &a->items[index];
    Error_Raise("index out of bounds request %d maximum size is %d", index, a->length);
    return nullptr;
  }
  Error_Raise("trying to index variable that is not an array");
  return value;
}

RValue* Array_GetElementPtr(RValue* value, int32_t index) {
  if (RValueKindOf(value) == RVK_UNSET) {
    Error_Raise("ARRAY argument is unset");
    return nullptr;
  }
  RefDynamicArrayOfRValue* a = HeldArray(value);
  return a && index >= 0 && index < a->length ? &a->items[index] : nullptr;
}

// ---------------------------------------------------------------------------------------
// The variable layer's element operations

void RValueAssignThroughProperty(RValue* slot, const RValue* source, KXObjectBase* self,
                                 int32_t index) {
  if (RValueIsProperty(slot)) {
    Property_Set(slot->pObj, self, source, index);
    return;
  }
  RValueAssign(slot, source);
}

void RValueSetElementFast(RValue* slot, const RValue* source, KXObjectBase* self, int32_t index) {
  RefDynamicArrayOfRValue* a = slot->pArray;
  if (a->flags & ARRAY_FLAG_IMMUTABLE) {
    Error_Raise("Unable to write to immutable array");
    return;
  }
  if (index >= a->length) {
    // An element may be assigned from another element of the same array while it grows.
    int32_t at = -1;
    const bool inside = SourceInside(a, source, &at);
    if (!GrowToHold(a, index)) return;
    if (inside) source = &a->items[at];
  }
  if (index < 0) {
    SetIndexError(index, a->length);
    return;
  }
  WriteOwnerScope scope(a);
  RValueAssignThroughProperty(&a->items[index], source, self, index);
}

void RValueSetElement(RValue* slot, const RValue* source, KXObjectBase* self, int32_t index) {
  RefDynamicArrayOfRValue* a = HeldArray(slot);
  if ((!a && index == ARRAY_INDEX_WHOLE) || RValueIsProperty(slot)) {
    RValueAssignThroughProperty(slot, source, self, index);
    return;
  }
  if (!a) {
    RValueDestroy(slot);
    a = Array_CreateEmpty();
    MakeArrayValue(slot, a);
    GC_WriteBarrier(TopOrRoot(), a);
  }
  if (index == ARRAY_INDEX_WHOLE) {
    if (RefDynamicArrayOfRValue* s = HeldArray(source); s && !s->owner) s->owner = g_CurrentSelf;
    RValue copy;  // taken first: source may be the slot itself or live inside its array
    RValueCopyConstruct(&copy, source);
    RValueDestroy(slot);
    *slot = copy;
    return;
  }
  if (SharedWithOtherSelf(a) && !(a = CopyForWriter(slot))) return;
  if (!a->owner) a->owner = g_CurrentSelf;
  RValueSetElementFast(slot, source, self, index);
}

// Reads (or, forWrite, prepares for a nested write) element index of the variable in slot:
// - the whole slot is copied into out for ARRAY_INDEX_WHOLE, or when the slot holds a
//   property, which is read through its getter;
// - a write to a slot that holds no array makes it one; with grow, the array grows to hold
//   index and is copied first when another self owns it;
// - a read copies the element into out (a property element through its getter); a write
//   makes the element an array when it is none and answers it as a ptr value in out,
//   remembering its array in g_ArrayWriteParent;
// - an index out of range sets g_ArrayIndexError, makes out the number 0 and answers false.
bool RValueGetElement(RValue* out, RValue* slot, KXObjectBase* self, int32_t index, bool forWrite,
                      bool grow) {
  RefDynamicArrayOfRValue* a = HeldArray(slot);
  if (a && index == ARRAY_INDEX_WHOLE) {
    if (!a->owner) a->owner = g_CurrentSelf;
    RValueAssign(out, slot);
    return true;
  }
  bool elementPath = a != nullptr;
  if (!a && index != ARRAY_INDEX_WHOLE) {
    if (forWrite) {
      RValueDestroy(slot);
      a = Array_CreateEmpty();
      MakeArrayValue(slot, a);
      GC_WriteBarrier(self ? self : GC_GetGlobalRootObject(), a);
      elementPath = true;
    } else if (!RValueIsProperty(slot)) {
      Error_Raise("trying to index a variable which is not an array");
    }
  }
  if (!elementPath) {
    if (RValueIsProperty(slot)) {
      ReadThroughProperty(out, slot, self, index);
      if (RValueKindIn(out->kind, RVK_SET_COLLECTED) && out->pObj)
        GC_WriteBarrier(GCRootStack_Top(), out->pObj);
    } else {
      RValueAssign(out, slot);
    }
    return true;
  }
  if (!a->owner) a->owner = g_CurrentSelf;
  if (index >= 0) {
    // Copied before it grows: the other holders keep their array as it was.
    if (g_ArrayCopyOnWrite && forWrite && grow && a->owner != g_CurrentSelf) {
      a = Array_Duplicate(a, g_CurrentSelf, 0, INT32_MAX);
      if (!a) return false;
      slot->pArray = a;
      GC_WriteBarrier(self ? self : GC_GetGlobalRootObject(), a);
    }
    if (forWrite && grow && index >= a->length && !GrowToHold(a, index)) return false;
    if (index < a->length) {
      RValue* element = &a->items[index];
      if (!forWrite) {
        if (RValueIsProperty(element)) ReadThroughProperty(out, element, self, index);
        else RValueAssign(out, element);
        return true;
      }
      if (!HeldArray(element)) {
        RValueDestroy(element);
        MakeArrayValue(element, Array_CreateEmpty());
        GC_WriteBarrier(a, element->pArray);
      }
      RValueDestroy(out);
      out->ptr = element;
      out->flags = 0;
      out->kind = RVK_PTR;
      g_ArrayWriteParent = a;
      return true;
    }
  }
  SetIndexError(index, a->length);
  SetNumber(out, 0.0);
  return false;
}
