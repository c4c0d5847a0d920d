// Marking: the work list, the mark bitmap and the Mark operations of every collected class.
#include "engine/core/array.h"
#include "engine/core/gc_internal.h"
#include "engine/core/gc_object_container.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/weak_ref.h"

namespace {

GCMarkEntry* s_List = nullptr;
int32_t s_Count = 0;
int32_t s_Capacity = 0;
int32_t s_Processed = 0;

uint32_t* s_Bitmap = nullptr;
int32_t s_Words = 0;

constexpr int32_t kClockInterval = 32;

bool Grow() {
  const int32_t capacity = s_Capacity ? s_Capacity * 2 : 1;
  void* grown = VN_REALLOC(s_List, static_cast<size_t>(capacity) * sizeof(GCMarkEntry));
  if (!grown) return false;
  s_List = static_cast<GCMarkEntry*>(grown);
  s_Capacity = capacity;
  return true;
}

void SetBit(uint32_t* bitmap, int32_t bitCount, int32_t slot) {
  if (slot >= 0 && slot < bitCount) bitmap[slot >> 5] |= 1u << (slot & 31);
}

// Takes the forced flag for this one Mark call.
bool TakeForce() {
  const bool forced = g_GC.forceMarkFlag;
  g_GC.forceMarkFlag = false;
  return forced;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The work list

void GC_QueueForMark(KXObjectBase* object, bool forced) {
  if (!object || (object->objFlags & OBJFLAG_QUEUED) || object->markEpoch == g_GC.epoch) return;
  if (!forced && object->generation > g_GC.maxGenToMark) return;
  if (s_Count == s_Capacity && !Grow()) return;
  object->objFlags |= OBJFLAG_QUEUED;
  s_List[s_Count++] = GCMarkEntry{object, forced};
}

void GC_QueueValueForMark(const RValue* value) {
  switch (RValueKindOf(value)) {
    case RVK_ARRAY:
      if (value->pArray) GC_QueueForMark(value->pArray, false);
      break;
    case RVK_STRUCT:
    case RVK_ACCESSOR:
      if (value->pObj) GC_QueueForMark(value->pObj, false);
      break;
    default: break;
  }
}

void GC_UnqueueForMark(KXObjectBase* object) {
  for (int32_t i = s_Processed; i < s_Count; ++i)
    if (s_List[i].object == object) s_List[i].object = nullptr;
  object->objFlags &= ~OBJFLAG_QUEUED;
}

void GCMark_ResetList() {
  for (int32_t i = s_Processed; i < s_Count; ++i)
    if (s_List[i].object) s_List[i].object->objFlags &= ~OBJFLAG_QUEUED;
  s_Count = s_Processed = 0;
}

bool GCMark_Run(bool forced) {
  int32_t done = 0;
  while (s_Processed < s_Count) {
    const GCMarkEntry entry = s_List[s_Processed];  // Mark may grow the list
    if (entry.object) {
      g_GC.forceMarkFlag = entry.forced;
      entry.object->Mark(s_Bitmap, s_Words * 32);
      entry.object->objFlags &= ~OBJFLAG_QUEUED;
    }
    ++s_Processed;
    ++done;
    if (!forced && done >= g_GC.minWork && done % kClockInterval == 0 &&
        GC_Now() > g_GC.deadline)
      return false;
  }
  s_Count = s_Processed = 0;
  return true;
}

// ---------------------------------------------------------------------------------------
// The bitmap

void GCMark_SizeBitmap(bool fresh) {
  const int32_t words = (GCObjectSlots_Capacity() + 31) / 32;
  if (words != s_Words) {
    void* grown = VN_REALLOC(s_Bitmap, static_cast<size_t>(words) * sizeof(uint32_t));
    if (!grown) return;
    s_Bitmap = static_cast<uint32_t*>(grown);
    for (int32_t i = fresh ? 0 : s_Words; i < words; ++i) s_Bitmap[i] = 0;
    s_Words = words;
  } else if (fresh) {
    for (int32_t i = 0; i < words; ++i) s_Bitmap[i] = 0;
  }
}

bool GCMark_IsSet(int32_t slot) {
  return slot >= 0 && slot < s_Words * 32 && (s_Bitmap[slot >> 5] >> (slot & 31)) & 1u;
}

uint32_t GCMark_Word(int32_t word) { return word >= 0 && word < s_Words ? s_Bitmap[word] : 0; }

// ---------------------------------------------------------------------------------------
// Mark operations

bool KXObjectBase::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!TakeForce() && generation > g_GC.maxGenToMark) return false;
  if (markEpoch == g_GC.epoch) return false;
  markEpoch = g_GC.epoch;
  ++g_GC.markedCount;
  objFlags &= ~OBJFLAG_DISPOSED;  // reachable again: a later death disposes it again
  if (objectKind == OBJECT_KIND_METHOD) {
    auto* method = static_cast<CScriptRef*>(this);
    GC_QueueValueForMark(&method->staticValue);
    GC_QueueValueForMark(&method->boundSelf);
    GC_QueueForMark(method->functionObject, false);
  }
  SetBit(bitmap, bitCount, gcSlot);
  GC_QueueForMark(prototype, false);
  if (const IntHashMap* map = variables) {
    for (int32_t i = 0; i < map->capacity; ++i)
      if (map->slots[i].hash > 0) GC_QueueValueForMark(static_cast<RValue*>(map->slots[i].value));
  }
  if (slots)
    for (int32_t i = 0; i < slotCapacity; ++i) GC_QueueValueForMark(&slots[i]);
  for (uint32_t i = 0; i < weakRefCount; ++i) GC_QueueForMark(weakRefs[i], false);
  return true;
}

bool KXObjectBase::MarkThisOnly(uint32_t* bitmap, int32_t bitCount) {
  markEpoch = g_GC.epoch;
  SetBit(bitmap, bitCount, gcSlot);
  return true;
}

void KXObjectBase::MarkChildren(uint32_t* bitmap, int32_t bitCount) {
  if (prototype) prototype->MarkThisOnly(bitmap, bitCount);
  auto markHeld = [&](const RValue* v) {
    const uint32_t kind = RValueKindOf(v);
    if ((kind == RVK_STRUCT || kind == RVK_ACCESSOR) && v->pObj) v->pObj->MarkThisOnly(bitmap, bitCount);
  };
  if (const IntHashMap* map = variables) {
    for (int32_t i = 0; i < map->capacity; ++i)
      if (map->slots[i].hash > 0) markHeld(static_cast<RValue*>(map->slots[i].value));
  }
  if (slots)
    for (int32_t i = 0; i < slotCapacity; ++i) markHeld(&slots[i]);
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  for (int32_t i = 0; members && i < members->capacity; ++i)
    if (members->slots[i].hash > 0)
      GC_QueueForMark(static_cast<KXObjectBase*>(members->slots[i].value), false);
  return true;
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  for (int32_t i = 0; i < length; ++i) GC_QueueValueForMark(&items[i]);
  return true;
}
