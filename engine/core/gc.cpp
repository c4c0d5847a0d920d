// Collector: the write-owner stack, the object table, generation ranges and the root set.
#include "engine/core/gc.h"

#include "engine/core/gc_object_container.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"

namespace {

KXObjectBase** s_Owners = nullptr;
int32_t s_OwnerCount = 0;
int32_t s_OwnerCapacity = 0;

// The object table. Its first 128 slots exist before start-up, with the free-index stack
// handing out 0 first.
struct ObjectTable {
  KXObjectBase** slots = nullptr;
  int32_t capacity = 0;
  int32_t live = 0;
  int32_t hint = 0;
  int32_t* freeStack = nullptr;  // room for capacity entries
  int32_t freeCount = 0;

  ObjectTable() {
    constexpr int32_t kInitial = 128;
    slots = static_cast<KXObjectBase**>(VN_ALLOC_CLEAR(kInitial * sizeof(KXObjectBase*)));
    freeStack = static_cast<int32_t*>(VN_ALLOC(kInitial * sizeof(int32_t)));
    if (!slots || !freeStack) return;
    capacity = kInitial;
    for (int32_t i = kInitial - 1; i >= 0; --i) freeStack[freeCount++] = i;
  }
};
ObjectTable s_Table;

// Slots [s_RangeStart, s_RangeEnd) belong to an unfinished collection; none is handed out
// there. Empty while no collection runs.
int32_t s_RangeStart = 0;
int32_t s_RangeEnd = 0;

int32_t s_MinSlot[GC_GENERATION_COUNT] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
int32_t s_MaxSlot[GC_GENERATION_COUNT] = {-1, -1, -1, -1, -1};
int32_t s_AllocGeneration = 0;
uint32_t s_Epoch = 1;

GCObjectContainer* s_RootContainer = nullptr;

bool Reserved(int32_t i) { return i >= s_RangeStart && i < s_RangeEnd; }

bool Grow(ObjectTable* t, int32_t reserved) {
  const int32_t old = t->capacity;
  const int32_t capacity = (old + reserved) * 3 / 2;
  void* slots = VN_REALLOC(t->slots, static_cast<size_t>(capacity) * sizeof(KXObjectBase*));
  if (!slots) return false;
  t->slots = static_cast<KXObjectBase**>(slots);  // realloc zero-fills the new slots
  void* stack = VN_REALLOC(t->freeStack, static_cast<size_t>(capacity) * sizeof(int32_t));
  if (!stack) return false;
  t->freeStack = static_cast<int32_t*>(stack);
  t->capacity = capacity;
  for (int32_t i = capacity - 1; i >= old; --i) t->freeStack[t->freeCount++] = i;
  return true;
}

int32_t ScanEmpty(const ObjectTable* t, int32_t from, int32_t count) {
  for (int32_t n = 0, i = from; n < count; ++n, i = i + 1 == t->capacity ? 0 : i + 1)
    if (!t->slots[i] && !Reserved(i)) return i;
  return -1;
}

int32_t FindSlot(ObjectTable* t) {
  while (t->freeCount > 0) {  // stale or reserved indexes are dropped
    const int32_t i = t->freeStack[--t->freeCount];
    if (!Reserved(i) && !t->slots[i]) return i;
  }
  const int32_t reserved = s_RangeEnd - s_RangeStart;
  const int32_t firstEnd = t->capacity < s_RangeStart ? t->capacity : s_RangeStart;
  int32_t found = ScanEmpty(t, t->hint, firstEnd - t->hint);
  if (found >= 0) return found;
  const int32_t start = t->hint > s_RangeEnd ? t->hint : s_RangeEnd;
  if (start < t->capacity) {
    found = ScanEmpty(t, start, t->capacity + s_RangeEnd - start - reserved);
    if (found >= 0) return found;
  }
  const int32_t lastEnd = t->capacity < t->hint ? t->capacity : t->hint;
  return ScanEmpty(t, s_RangeEnd, lastEnd - s_RangeEnd);
}

}  // namespace

void GC_PushWriteOwner(KXObjectBase* object) {
  if (s_OwnerCount == s_OwnerCapacity) {
    const int32_t capacity = s_OwnerCapacity ? s_OwnerCapacity * 2 : 1;
    void* grown = VN_REALLOC(s_Owners, static_cast<size_t>(capacity) * sizeof(KXObjectBase*));
    if (!grown) return;
    s_Owners = static_cast<KXObjectBase**>(grown);
    s_OwnerCapacity = capacity;
  }
  s_Owners[s_OwnerCount++] = object;
}

void GC_PopWriteOwners(int32_t n) { s_OwnerCount = n < s_OwnerCount ? s_OwnerCount - n : 0; }
void GC_PopWriteOwner() { GC_PopWriteOwners(1); }
KXObjectBase* GCRootStack_Top() { return s_OwnerCount > 0 ? s_Owners[s_OwnerCount - 1] : nullptr; }

// Remembered sets exist only once objects have generations; until the collector gives them
// one there is nothing a store has to record.
void GC_WriteBarrier(KXObjectBase* container, KXObjectBase* stored) {
  (void)container;
  (void)stored;
}

int32_t GCObjectSlots_Alloc(KXObjectBase* object) {
  ObjectTable* t = &s_Table;
  const int32_t reserved = s_RangeEnd - s_RangeStart;
  if (t->live >= t->capacity - reserved && !Grow(t, reserved)) return -1;
  const int32_t slot = FindSlot(t);
  if (slot < 0) return -1;
  t->slots[slot] = object;
  ++t->live;
  t->hint = slot;
  return slot;
}

void GCObjectSlots_Free(int32_t slot) {
  ObjectTable* t = &s_Table;
  if (slot < 0 || slot >= t->capacity || !t->slots[slot]) return;
  t->slots[slot] = nullptr;
  t->freeStack[t->freeCount++] = slot;
  if (slot < t->hint) t->hint = slot;
  --t->live;
}

KXObjectBase* GCObjectSlots_Get(int32_t slot) {
  return slot >= 0 && slot < s_Table.capacity ? s_Table.slots[slot] : nullptr;
}
int32_t GCObjectSlots_LiveCount() { return s_Table.live; }
int32_t GCObjectSlots_Capacity() { return s_Table.capacity; }

void GC_GenerationAddSlot(int32_t generation, int32_t slot) {
  if (generation < 0 || generation >= GC_GENERATION_COUNT || slot < 0) return;
  if (slot < s_MinSlot[generation]) s_MinSlot[generation] = slot;
  if (slot > s_MaxSlot[generation]) s_MaxSlot[generation] = slot;
}

void GC_GetGenerationSlotRange(int32_t generation, int32_t* minSlot, int32_t* maxSlot) {
  const bool ok = generation >= 0 && generation < GC_GENERATION_COUNT;
  *minSlot = ok ? s_MinSlot[generation] : 0x7FFFFFFF;
  *maxSlot = ok ? s_MaxSlot[generation] : -1;
}

int32_t GC_GetAllocGeneration() { return s_AllocGeneration; }
void GC_SetAllocGeneration(int32_t generation) { s_AllocGeneration = generation; }
uint32_t GC_GetEpoch() { return s_Epoch; }

GCObjectContainer* GC_GetRootContainer() {
  if (!s_RootContainer) s_RootContainer = new GCObjectContainer();
  return s_RootContainer;
}

void GC_AddRootObject(KXObjectBase* object) {
  if (!object) return;
  GCObjectContainer* root = GC_GetRootContainer();
  PtrHashMap_Insert(root->members, reinterpret_cast<uint64_t>(object), Hash_ObjectPointer(object),
                    object);
  GC_WriteBarrier(root, object);
}

void GC_RemoveRootObject(KXObjectBase* object) {
  if (!object || !s_RootContainer) return;
  PtrHashMap* set = s_RootContainer->members;
  PtrHashMap_Remove(set, reinterpret_cast<uint64_t>(object), Hash_ObjectPointer(object));
  PtrHashMap_ShrinkRootSet(set);
}

KXObjectBase* GC_GetGlobalRootObject() { return s_RootContainer; }

bool GC_IsRootObject(const KXObjectBase* object) {
  if (!object || !s_RootContainer) return false;
  return PtrHashMap_Find(s_RootContainer->members, reinterpret_cast<uint64_t>(object),
                         Hash_ObjectPointer(object)) != nullptr;
}
