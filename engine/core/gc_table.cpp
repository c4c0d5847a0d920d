// Object table: the slot of every registered object, the free-index stack, generation slot
// ranges and the compaction after an old-generation collection.
#include "engine/core/gc_internal.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"

namespace {

// The first 128 slots, with the free-index stack handing out 0 first. The table is made
// before start-up (the memory manager is constant-initialised, so this depends on no other
// initialiser) and made again by GCObjectSlots_Init when the runtime globals are set up.
constexpr int32_t kInitialSlots = 128;

struct ObjectTable {
  KXObjectBase** slots = nullptr;
  int32_t capacity = 0;
  int32_t live = 0;
  int32_t hint = 0;
  int32_t* freeStack = nullptr;  // room for capacity entries
  int32_t freeCount = 0;

  ObjectTable() { Make(); }

  bool Make() {
    slots = static_cast<KXObjectBase**>(VN_ALLOC_CLEAR(kInitialSlots * sizeof(KXObjectBase*)));
    freeStack = static_cast<int32_t*>(VN_ALLOC(kInitialSlots * sizeof(int32_t)));
    if (!slots || !freeStack) {
      Release();
      return false;
    }
    capacity = kInitialSlots;
    for (int32_t i = kInitialSlots - 1; i >= 0; --i) freeStack[freeCount++] = i;
    return true;
  }

  void Release() {
    VN_FREE(slots);
    VN_FREE(freeStack);
    slots = nullptr;
    freeStack = nullptr;
    capacity = live = hint = freeCount = 0;
  }
};
ObjectTable s_Table;

// Slots of an unfinished collection are never handed out: it would sweep the newcomer.
bool Reserved(int32_t i) { return GC_InCollectedRange(i); }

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
  const int32_t rangeStart = g_GC.rangeStart, rangeEnd = g_GC.rangeEnd;
  const int32_t reserved = rangeEnd - rangeStart;
  const int32_t firstEnd = t->capacity < rangeStart ? t->capacity : rangeStart;
  int32_t found = ScanEmpty(t, t->hint, firstEnd - t->hint);
  if (found >= 0) return found;
  const int32_t start = t->hint > rangeEnd ? t->hint : rangeEnd;
  if (start < t->capacity) {
    found = ScanEmpty(t, start, t->capacity + rangeEnd - start - reserved);
    if (found >= 0) return found;
  }
  const int32_t lastEnd = t->capacity < t->hint ? t->capacity : t->hint;
  return ScanEmpty(t, rangeEnd, lastEnd - rangeEnd);
}

}  // namespace

int32_t GCObjectSlots_Alloc(KXObjectBase* object) {
  if (!g_GC.enabled) return -1;
  ObjectTable* t = &s_Table;
  if (t->capacity == 0 && !t->Make()) return -1;  // destroyed and not made again yet
  const int32_t reserved = g_GC.rangeEnd - g_GC.rangeStart;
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
bool GCObjectSlots_Init() {
  if (s_Table.live > 0) return false;  // registered objects keep their slots
  s_Table.Release();
  return s_Table.Make();
}

void GCObjectSlots_FreeTable() { s_Table.Release(); }

int32_t GCObjectSlots_LiveCount() { return s_Table.live; }
int32_t GCObjectSlots_Capacity() { return s_Table.capacity; }

void GCObjectSlots_Compact(int32_t first, int32_t last, int32_t promoteBelow) {
  ObjectTable* t = &s_Table;
  if (first < 0) first = 0;
  if (last >= t->capacity) last = t->capacity - 1;
  int32_t to = first;
  for (int32_t i = first; i <= last; ++i) {
    KXObjectBase* o = t->slots[i];
    if (!o) continue;
    if (o->generation < promoteBelow) ++o->generation;
    if (to < i) {
      t->slots[to] = o;
      t->slots[i] = nullptr;
      o->gcSlot = to;
    }
    GC_GenerationAddSlot(o->generation, to);
    ++to;
  }
  t->freeCount = 0;  // later allocations scan from the hint
}

void GCObjectSlots_CountGenerations(int32_t counts[GC_GENERATION_COUNT]) {
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) counts[g] = 0;
  for (int32_t i = 0; i < s_Table.capacity; ++i) {
    const KXObjectBase* o = s_Table.slots[i];
    if (o && o->generation >= 0 && o->generation < GC_GENERATION_COUNT) ++counts[o->generation];
  }
}

void GC_GenerationAddSlot(int32_t generation, int32_t slot) {
  if (generation < 0 || generation >= GC_GENERATION_COUNT || slot < 0) return;
  GCGeneration* g = &g_GC.gens[generation];
  if (slot < g->minSlot) g->minSlot = slot;
  if (slot > g->maxSlot) g->maxSlot = slot;
}

void GC_ResetGenerationRange(int32_t generation) {
  g_GC.gens[generation].minSlot = 0x7FFFFFFF;
  g_GC.gens[generation].maxSlot = -1;
}

void GC_GetGenerationSlotRange(int32_t generation, int32_t* minSlot, int32_t* maxSlot) {
  const bool ok = generation >= 0 && generation < GC_GENERATION_COUNT;
  *minSlot = ok ? g_GC.gens[generation].minSlot : 0x7FFFFFFF;
  *maxSlot = ok ? g_GC.gens[generation].maxSlot : -1;
}
