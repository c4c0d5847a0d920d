// Container tables: slot reuse, the table lock, precision, live counts and shutdown release.
#include "engine/lib/ds_table.h"

#include <cmath>

#include "engine/core/memory_manager.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "engine/platform/mutex.h"

double g_DsPrecision = DS_PRECISION_DEFAULT;
DsForeignKind g_DsGridKind = {nullptr, nullptr};

namespace {

DsTable s_Tables[6] = {};
MutexSlot s_DsMutex{nullptr};

// Capacity grows by exactly 16 entries; realloc zero-fills them, so new slots are empty and
// have had no container yet.
bool Grow(DsTable* t) {
  const int32_t capacity = t->capacity + DS_TABLE_GROWTH;
  void* items = VN_REALLOC(t->items, static_cast<size_t>(capacity) * sizeof(void*));
  if (!items) return false;
  t->items = static_cast<void**>(items);
  void* gens = VN_REALLOC(t->generations, static_cast<size_t>(capacity) * sizeof(uint32_t));
  if (!gens) return false;
  t->generations = static_cast<uint32_t*>(gens);
  t->capacity = capacity;
  return true;
}

}  // namespace

DsTable* Ds_GetTable(int32_t kind) {
  return kind >= DS_KIND_MAP && kind <= DS_KIND_PRIORITY ? &s_Tables[kind - 1] : nullptr;
}

int32_t DsTable_AllocSlot(DsTable* t) {
  int32_t slot = 0;
  while (slot < t->length && t->items[slot]) ++slot;
  if (slot == t->length) {
    if (t->length == t->capacity && (t->capacity > INT32_MAX - DS_TABLE_GROWTH || !Grow(t))) {
      MemoryManager_ReportFailure(static_cast<size_t>(t->capacity + 16u) * sizeof(void*));
      return -1;
    }
    ++t->length;
  }
  ++t->generations[slot];
  return slot;
}

void* DsTable_Get(const DsTable* t, int32_t index) {
  return DsTable_InRange(t, index) ? t->items[index] : nullptr;
}

int32_t DsMap_AllocSlot() {
  DsMutexLock lock;
  return DsTable_AllocSlot(Ds_GetTable(DS_KIND_MAP));
}

int32_t DsList_AllocSlot() { return DsTable_AllocSlot(Ds_GetTable(DS_KIND_LIST)); }

namespace {
void** ItemsOf(int32_t kind, int32_t* length) {
  const DsTable* t = Ds_GetTable(kind);
  if (length) *length = t->length;
  return t->items;
}
}  // namespace

void** DsGrid_GetTable(int32_t* length) { return ItemsOf(DS_KIND_GRID, length); }
void** DsPriority_GetTable(int32_t* length) { return ItemsOf(DS_KIND_PRIORITY, length); }
void** DsQueue_GetTable(int32_t* length) { return ItemsOf(DS_KIND_QUEUE, length); }
void** DsStack_GetTable(int32_t* length) { return ItemsOf(DS_KIND_STACK, length); }

int32_t Ds_CountLive(int32_t kind, int32_t* maxIndex, int32_t* length) {
  const DsTable* t = Ds_GetTable(kind);
  int32_t live = 0, highest = -1;
  for (int32_t i = 0; t && i < t->length; ++i) {
    if (!t->items[i]) continue;
    ++live;
    highest = i;
  }
  if (maxIndex) *maxIndex = highest;
  if (length) *length = t ? t->length : 0;
  return live;
}

void DsMutex_Lock() { Mutex_Lock(Mutex_GetNamed(s_DsMutex, "DsMutex")); }
void DsMutex_Unlock() { Mutex_Unlock(Mutex_GetNamed(s_DsMutex, "DsMutex")); }

double Ds_SetPrecision(double x) {
  g_DsPrecision = std::fabs(x);
  return g_DsPrecision;
}

bool Ds_Exists(int32_t index, int32_t kind) {
  DsMutexLock lock;
  const DsTable* t = Ds_GetTable(kind);
  return t && DsTable_Get(t, index) != nullptr;
}

void DsTables_DestroyAll() {
  {
    DsMutexLock lock;
    DsTable* maps = Ds_GetTable(DS_KIND_MAP);
    for (int32_t i = 0; i < maps->length; ++i) DsMap_DestroyIndex(i);
    DsTable* lists = Ds_GetTable(DS_KIND_LIST);
    for (int32_t i = 0; i < lists->length; ++i) DsList_DestroyAt(i);
    DsTable* stacks = Ds_GetTable(DS_KIND_STACK);
    for (int32_t i = 0; i < stacks->length; ++i) {
      delete static_cast<CDS_Stack*>(stacks->items[i]);
      stacks->items[i] = nullptr;
    }
    DsTable* queues = Ds_GetTable(DS_KIND_QUEUE);
    for (int32_t i = 0; i < queues->length; ++i) {
      delete static_cast<CDS_Queue*>(queues->items[i]);
      queues->items[i] = nullptr;
    }
  }
  DsTable* grids = Ds_GetTable(DS_KIND_GRID);
  for (int32_t i = 0; i < grids->length; ++i) {
    void* grid = grids->items[i];
    if (!grid || !g_DsGridKind.deleteContainer) continue;
    grids->items[i] = nullptr;
    g_DsGridKind.deleteContainer(grid);
  }
  DsTable* priorities = Ds_GetTable(DS_KIND_PRIORITY);
  for (int32_t i = 0; i < priorities->length; ++i) {
    delete static_cast<CDS_Priority*>(priorities->items[i]);
    priorities->items[i] = nullptr;
  }
}
