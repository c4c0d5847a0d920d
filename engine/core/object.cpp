// KXObjectBase: variables by id, freeing and recycling, native members and weak-reference lists.
#include "engine/core/object.h"

#include "engine/core/cell_pool.h"
#include "engine/core/gc.h"
#include "engine/core/gc_deferred.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/property.h"
#include "engine/core/runner_state.h"
#include "engine/core/rvalue.h"
#include "engine/core/scratch.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "engine/core/weak_ref.h"

KXObjectBase* g_CurrentSelf = nullptr;

namespace {

constexpr int32_t kMapSlots = 8;
constexpr int32_t kWholeValue = static_cast<int32_t>(0x80000000u);

KXObjectBase* s_RecycleHead[OBJECT_KIND_COUNT];

bool IsRecycledKind(int32_t kind) {
  return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_PROPERTY_PAIR ||
         kind == OBJECT_KIND_ACCESSOR;
}

void InitCell(RValue* cell, int32_t kind) {
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = static_cast<uint32_t>(kind);
}

// Releases by kind (a pointer value that owns its pointee deletes it), then undefined.
void Undefine(RValue* v) {
  RValueFree(v);
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
}

void DeletePointee(void* pointee) { delete static_cast<CRuntimeObject*>(pointee); }

// Off the main thread an owned pointee is handed to the drain: its destructor may reach
// main-thread state.
void Release(RValue* v, GCDeferredList* deferred) {
  if (deferred && RValueKindOf(v) == RVK_PTR && (v->flags & RVF_OWNS_POINTEE) && v->ptr) {
    GCDeferredList_AddTask(deferred, DeletePointee, v->ptr);
    v->ptr = nullptr;
  }
  Undefine(v);
}

// The slots a collector-thread free leaves holding strings and arrays: the main thread
// releases them and frees the block.
struct SlotBlock {
  RValue* slots;
  int32_t count;
};

void ReleaseSlotBlock(void* argument) {
  auto* block = static_cast<SlotBlock*>(argument);
  for (int32_t i = 0; i < block->count; ++i) Undefine(&block->slots[i]);
  VN_FREE(block->slots);
  VN_FREE(block);
}

void DeferSlotRelease(GCDeferredList* deferred, RValue* slots, int32_t count) {
  auto* block = static_cast<SlotBlock*>(VN_ALLOC(sizeof(SlotBlock)));
  if (!block) return;  // out of memory: the block and what it holds leak rather than race
  *block = SlotBlock{slots, count};
  const int32_t before = deferred->taskCount;
  GCDeferredList_AddTask(deferred, ReleaseSlotBlock, block);
  if (deferred->taskCount == before) VN_FREE(block);
}

bool DirectSlot(const KXObjectBase* o, int32_t id) { return o->slots && id >= 0 && id < o->slotCount; }

void FinishFree(KXObjectBase* object, bool keepSmallMap) {
  object->className = nullptr;
  object->prototype = nullptr;
  object->objFlags = OBJFLAG_ACCEPTS_MEMBERS;
  const int32_t kind = object->objectKind;
  object->Free(keepSmallMap);  // deletes every kind that is not recycled
  if (IsRecycledKind(kind)) {
    object->previous = nullptr;
    object->next = s_RecycleHead[kind];
    if (object->next) object->next->previous = object;
    s_RecycleHead[kind] = object;
  }
}

}  // namespace

CInstanceBase::~CInstanceBase() = default;

KXObjectBase::KXObjectBase(int32_t slotCount_, int32_t newVariableKind_)
    : slotCount(slotCount_),
      slotCapacity(slotCount_),
      birthEpoch(GC_GetEpoch()),
      newVariableKind(newVariableKind_) {}

KXObjectBase::~KXObjectBase() { Destroy(); }

// ---------------------------------------------------------------------------------------
// Variables

RValue* KXObjectBase::FindHashedVariable(int32_t id) {
  if (!variables) return nullptr;
  IntHashSlot* s = IntHashMap_Find(variables, id);
  return s ? static_cast<RValue*>(s->value) : nullptr;
}

RValue* KXObjectBase::GetVariableSlot(int32_t id) {
  if (DirectSlot(this, id)) return &slots[id];
  if (!variables) variables = IntHashMap_Create(kMapSlots);
  if (RValue* cell = FindHashedVariable(id)) return cell;
  RValue* cell = ValueCell_Alloc();
  if (!cell) return nullptr;
  InitCell(cell, newVariableKind);
  IntHashMap_InsertCell(variables, id, cell);
  return cell;
}

RValue* KXObjectBase::GetOwnVariable(int32_t id) { return GetVariableSlot(id); }

RValue* KXObjectBase::GetVariable(int32_t id) {
  RValue* result = nullptr;
  if (DirectSlot(this, id)) {
    result = &slots[id];
  } else {
    if (!variables) variables = IntHashMap_Create(kMapSlots);
    result = FindHashedVariable(id);
    for (KXObjectBase* p = prototype; !result && p; p = p->prototype)
      if (DirectSlot(p, id)) result = &p->slots[id];
      else if (p->variables) result = p->FindHashedVariable(id);
    if (!result) result = GetVariableSlot(id);
  }
  if (result && RValueIsProperty(result)) {
    auto* temp = static_cast<RValue*>(ScratchArena_Alloc(sizeof(RValue)));
    if (!temp) return nullptr;
    temp->kind = RVK_UNDEFINED;
    Property_Get(result->pObj, this, temp, kWholeValue);
    return temp;
  }
  return result;
}

bool KXObjectBase::HasMember(const char* name) {
  const int32_t id = VarName_Find(name);
  if (id < 0) return false;
  const RValue* v = DirectSlot(this, id) ? &slots[id] : FindHashedVariable(id);
  return v && RValueKindOf(v) != RVK_UNSET;
}

RValue* Variable_GetOrAddByName(KXObjectBase* object, const char* name) {
  const int32_t id = VarName_FindOrAdd(name);
  return id < 0 ? nullptr : object->GetVariableSlot(id);
}

RValue* Variable_GetByName(KXObjectBase* object, const char* name) {
  const int32_t id = VarName_Find(name);
  return id < 0 ? nullptr : object->GetVariableSlot(id);
}

// ---------------------------------------------------------------------------------------
// Native members

RValue* KXObjectBase::SetMemberSlot(const char* name, uint32_t /*flags*/) {
  if (!(objFlags & OBJFLAG_ACCEPTS_MEMBERS)) return nullptr;
  RValue* slot = Variable_GetOrAddByName(this, name);
  if (slot) RValueDestroy(slot);
  return slot;
}

void KXObjectBase::AddString(const char* name, const char* text, uint32_t flags) {
  if (RValue* slot = SetMemberSlot(name, flags)) {
    RValueInitString(slot, text);
    slot->flags = flags;
  }
}

void KXObjectBase::AddRValue(const char* name, const RValue* value, uint32_t flags) {
  if (!(objFlags & OBJFLAG_ACCEPTS_MEMBERS)) return;
  RValue* slot = Variable_GetOrAddByName(this, name);
  if (!slot) return;
  GC_PushWriteOwner(this);
  RValueAssign(slot, value);
  GC_PopWriteOwner();
  slot->flags = flags;
}

void KXObjectBase::AddInt(const char* name, int32_t value, uint32_t flags) {
  if (RValue* slot = SetMemberSlot(name, flags)) {
    RValueFromInt(slot, value);
    slot->flags = flags;
  }
}

void KXObjectBase::AddReal(const char* name, double value, uint32_t flags) {
  if (RValue* slot = SetMemberSlot(name, flags)) {
    RValueFromReal(slot, value);
    slot->flags = flags;
  }
}

void KXObjectBase::AddObject(const char* name, KXObjectBase* object, uint32_t flags) {
  if (RValue* slot = SetMemberSlot(name, flags)) {
    slot->pObj = object;
    slot->kind = RVK_STRUCT;
    slot->flags = flags;
    GC_WriteBarrier(this, object);
  }
}

void KXObjectBase::AddPtr(const char* name, void* pointer, uint32_t flags) {
  if (RValue* slot = SetMemberSlot(name, flags)) {
    slot->ptr = pointer;
    slot->kind = RVK_PTR;
    slot->flags = flags;
  }
}

void KXObjectBase::AddInt64(const char* name, int64_t value, uint32_t flags) {
  if (RValue* slot = SetMemberSlot(name, flags)) {
    slot->v64 = value;
    slot->kind = RVK_INT64;
    slot->flags = flags;
  }
}

void KXObjectBase::AddBool(const char* name, bool value, uint32_t flags) {
  if (RValue* slot = SetMemberSlot(name, flags)) {
    RValueFromBool(slot, value);
    slot->flags = flags;
  }
}

// ---------------------------------------------------------------------------------------
// Weak references

void KXObjectBase::AddWeakRef(KXObjectBase* target, CWeakRef* weakRef) {
  if (!target || !weakRef) return;
  // A second entry would dangle once the weak reference is freed: it leaves only one.
  for (uint32_t i = 0; i < target->weakRefCount; ++i)
    if (target->weakRefs[i] == weakRef) return;
  void* grown = VN_REALLOC(target->weakRefs, (target->weakRefCount + 1) * sizeof(CWeakRef*));
  if (!grown) return;
  target->weakRefs = static_cast<CWeakRef**>(grown);
  target->weakRefs[target->weakRefCount++] = weakRef;
  GC_WriteBarrier(target, weakRef);
}

void KXObjectBase::PreFree() {
  for (uint32_t i = 0; i < weakRefCount; ++i)
    if (weakRefs[i]) weakRefs[i]->target = nullptr;
  VN_FREE(weakRefs);
  weakRefs = nullptr;
  weakRefCount = 0;
  objFlags |= OBJFLAG_PREFREED;
}

// ---------------------------------------------------------------------------------------
// Freeing

void KXObjectBase::ClearVariables(bool keepSmallMap, GCDeferredList* deferred) {
  if (slots) {
    bool counted = false;  // a slot still holds a string or an array
    for (int32_t i = 0; i < slotCapacity; ++i) {
      const uint32_t kind = RValueKindOf(&slots[i]);
      if (deferred && (kind == RVK_STRING || kind == RVK_ARRAY)) counted = true;
      else Release(&slots[i], deferred);
    }
    if (!counted) VN_FREE(slots);
    else DeferSlotRelease(deferred, slots, slotCapacity);
    slots = nullptr;
    slotCount = slotCapacity = 0;
  }
  if (IntHashMap* map = variables) {
    for (int32_t i = 0; i < map->capacity && map->count > 0; ++i) {
      IntHashSlot* s = &map->slots[i];
      if (s->hash <= 0) continue;
      auto* cell = static_cast<RValue*>(s->value);
      *s = IntHashSlot{};
      --map->count;
      const uint32_t kind = RValueKindOf(cell);
      if (deferred && (kind == RVK_STRING || kind == RVK_ARRAY)) {
        GCDeferredList_AddValue(deferred, cell, true);
        continue;
      }
      Release(cell, deferred);
      if (deferred) GCDeferredList_AddCell(deferred, cell);
      else ValueCell_Release(cell);
    }
    if (!keepSmallMap || map->capacity > kMapSlots) {  // an 8-slot map stays for reuse
      IntHashMap_Delete(map);
      variables = nullptr;
    }
  }
  prototype = nullptr;
}

// Besides what the record owns, a direct delete also leaves the object table and detaches
// weak references, so no path leaves either pointing at freed memory.
void KXObjectBase::Destroy() {
  if (variables) {
    for (int32_t i = 0; i < variables->capacity; ++i) {
      IntHashSlot* s = &variables->slots[i];
      if (s->hash <= 0) continue;
      auto* cell = static_cast<RValue*>(s->value);
      Undefine(cell);
      ValueCell_Release(cell);
    }
    IntHashMap_Delete(variables);
    variables = nullptr;
  }
  if (slots) {
    for (int32_t i = 0; i < slotCapacity; ++i) Undefine(&slots[i]);
    VN_FREE(slots);
    slots = nullptr;
  }
  KXObjectBase::PreFree();
  weakRefCount = 0;
  slotCount = 0;
  prototype = nullptr;
  if (gcSlot >= 0 && GCObjectSlots_Get(gcSlot) == this) {  // deleted outside the collector
    GCObjectSlots_Free(gcSlot);
    GC_RemoveFromSets(this);
  }
  gcSlot = -1;
}

void KXObjectBase::Free(bool keepSmallMap) {
  PreFree();
  ClearVariables(keepSmallMap, nullptr);
}

void KXObjectBase::FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
}

RValue* KXObjectBase::GetDisposeMethod() {
  static int32_t s_DisposeId = -1;
  if (!g_RunnerRunning) return nullptr;
  if (s_DisposeId < 0) s_DisposeId = VarName_Find("@@Dispose@@");
  if (s_DisposeId < 0) return nullptr;
  RValue* v = DirectSlot(this, s_DisposeId) ? &slots[s_DisposeId] : FindHashedVariable(s_DisposeId);
  return v && RValueKindOf(v) == RVK_STRUCT ? v : nullptr;
}

// ---------------------------------------------------------------------------------------
// Allocation and recycling

void KXObjectBase_Register(KXObjectBase* object, int32_t objectKind) {
  object->objectKind = objectKind;
  object->gcSlot = GCObjectSlots_Alloc(object);
  object->generation = GC_GetAllocGeneration();
  object->birthEpoch = GC_GetEpoch();
  object->objFlags = OBJFLAG_ACCEPTS_MEMBERS;
  GC_GenerationAddSlot(object->generation, object->gcSlot);
}

KXObjectBase* KXObjectBase_Alloc(int32_t slotCount, int32_t newVariableKind, int32_t objectKind,
                                 bool makeSlots) {
  KXObjectBase* o = nullptr;
  const int32_t list = objectKind >= 0 && objectKind < OBJECT_KIND_COUNT ? objectKind : -1;
  if (list >= 0 && (o = s_RecycleHead[list]) != nullptr) {
    s_RecycleHead[list] = o->next;
    if (o->next) o->next->previous = nullptr;
    if (slotCount > o->slotCapacity) o->slotCapacity = slotCount;
    o->slotCount = slotCount;
    o->newVariableKind = newVariableKind;
    o->next = o->previous = o->prototype = nullptr;
  } else {
    o = new KXObjectBase(slotCount, newVariableKind);
  }
  if (makeSlots && slotCount > 0 && !o->slots) {
    o->slots = static_cast<RValue*>(VN_ALLOC(static_cast<size_t>(slotCount) * sizeof(RValue)));
    if (o->slots) {
      o->slotCapacity = slotCount;
      for (int32_t i = 0; i < slotCount; ++i) InitCell(&o->slots[i], newVariableKind);
    }
  }
  KXObjectBase_Register(o, objectKind);
  return o;
}

void KXObjectBase_DeleteRecycled() {
  for (KXObjectBase*& head : s_RecycleHead) {
    while (KXObjectBase* o = head) {
      head = o->next;
      delete o;
    }
  }
}

int32_t KXObjectBase_DeleteRecycledSome(int32_t most) {
  int32_t deleted = 0;
  for (KXObjectBase*& head : s_RecycleHead) {
    while (deleted < most && head) {
      KXObjectBase* o = head;
      head = o->next;
      delete o;
      ++deleted;
    }
  }
  return deleted;
}

int32_t KXObjectBase_RecycledCount(int32_t objectKind) {
  if (objectKind < 0 || objectKind >= OBJECT_KIND_COUNT) return 0;
  int32_t n = 0;
  for (KXObjectBase* o = s_RecycleHead[objectKind]; o; o = o->next) ++n;
  return n;
}

void GC_CallDisposeMember(KXObjectBase* object) {
  if (object->objectKind != OBJECT_KIND_STRUCT || object->slots ||
      (object->objFlags & OBJFLAG_DISPOSE_MEMBER_CALLED))
    return;
  object->objFlags |= OBJFLAG_DISPOSE_MEMBER_CALLED;  // once, even when the method throws
  const int32_t id = VarName_Find("dispose");
  RValue* dispose = id >= 0 ? object->FindHashedVariable(id) : nullptr;
  if (!dispose || RValueKindOf(dispose) != RVK_STRUCT || !dispose->pObj ||
      dispose->pObj->objectKind != OBJECT_KIND_METHOD)
    return;
  struct Result {  // discarded, even when the method throws
    RValue v{};
    ~Result() { RValueDestroy(&v); }
  } result;
  result.v.kind = RVK_UNDEFINED;
  Method_Invoke(object, object, &result.v, static_cast<CScriptRef*>(dispose->pObj), 0, nullptr);
}

void GC_FreeObject(KXObjectBase* object, bool keepSmallMap) {
  if (!object) return;
  if (object->objFlags & OBJFLAG_QUEUED) GC_UnqueueForMark(object);
  if (object->objectKind == OBJECT_KIND_METHOD) {
    if (object->gcSlot >= 0) GCObjectSlots_Free(object->gcSlot);
    object->gcSlot = -1;
    object->PreFree();
    delete object;
    return;
  }
  if (object->gcSlot >= 0) {
    GCObjectSlots_Free(object->gcSlot);
    object->gcSlot = -1;
    object->generation = 0;
  }
  try {
    GC_CallDisposeMember(object);
  } catch (...) {  // the object leaves the table: it is freed before the error goes on
    FinishFree(object, keepSmallMap);
    throw;
  }
  FinishFree(object, keepSmallMap);
}

void KXObjectBase_RecycleChain(int32_t objectKind, KXObjectBase* head, KXObjectBase* tail) {
  if (!head || !tail || !IsRecycledKind(objectKind)) return;
  tail->next = s_RecycleHead[objectKind];
  if (tail->next) tail->next->previous = tail;
  head->previous = nullptr;
  s_RecycleHead[objectKind] = head;
}
