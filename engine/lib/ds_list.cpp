// CDS_List: growth, storing with the collector proxy, nested destroy on clear, copying,
// sorting and shuffling, and the native list functions.
#include "engine/lib/ds_list.h"

#include <cstring>

#include "engine/core/compare.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/lib/ds_gc_proxy.h"
#include "engine/lib/ds_nested.h"
#include "engine/lib/ds_sort.h"
#include "engine/lib/ds_storage.h"
#include "engine/lib/ds_table.h"
#include "engine/core/random.h"

namespace {

constexpr const char* kMissing = "Data structure with index does not exist.";

void MakeReal0(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_NUMBER;
}

int32_t SortCompare(const RValue* a, const RValue* b, void* context) {
  return RValueCompare(a, b, g_DsPrecision, false) * *static_cast<const int32_t*>(context);
}

}  // namespace

CDS_List::~CDS_List() {
  Clear();
  DsStorage_Free(&items, &capacity);
  DsGCProxy_Drop(&proxy);
}

bool CDS_List::GrowTo(int64_t newCapacity) {
  return DsStorage_Grow(&items, &capacity, newCapacity, "ds_list");
}

void CDS_List::Store(RValue* slot, const RValue* value, bool releaseOld) {
  if (DsValue_NeedsProxy(value)) DsGCProxy_Ensure(&proxy, DS_KIND_LIST, this);
  DsWriteOwner owner(proxy);
  // Flags travel with the copy: a mark's stamp stays with its mark.
  if (releaseOld) {
    RValueSet(slot, value);
  } else {
    RValueCopyConstruct(slot, value);
  }
}

void CDS_List::Add(const RValue* value) {
  const RValue v = *value;  // growing may move the storage value points into
  if (count >= capacity) {
    const int64_t step = capacity < 128 ? 16 : capacity / 8;
    if (!GrowTo(static_cast<int64_t>(count) + step)) return;
  }
  Store(&items[count], &v, false);
  ++count;
}

void CDS_List::Insert(int32_t index, const RValue* value) {
  if (index < 0 || index > count) return;
  const RValue v = *value;
  if (count >= capacity && !GrowTo(static_cast<int64_t>(count) + 16)) return;
  std::memmove(static_cast<void*>(&items[index + 1]), &items[index],
               static_cast<size_t>(count - index) * sizeof(RValue));
  Store(&items[index], &v, false);
  ++count;
}

void CDS_List::Delete(int32_t index) {
  if (index < 0 || index >= count) return;
  RValueFree(&items[index]);
  std::memmove(static_cast<void*>(&items[index]), &items[index + 1],
               static_cast<size_t>(count - 1 - index) * sizeof(RValue));
  MakeReal0(&items[count - 1]);
  --count;
}

void CDS_List::Replace(int32_t index, const RValue* value) {
  if (index < 0 || index >= count) return;
  Store(&items[index], value, true);
}

void CDS_List::Set(int32_t index, const RValue* value, RValue* old) {
  if (index < 0) {
    Error_Raise("DS_LIST index is negative (%d)\n", index);
    return;
  }
  // The new count and its 16 spare slots must fit the int32 capacity.
  if (index > INT32_MAX - 17) {
    Error_Raise("DS_LIST index is too large (%d)\n", index);
    return;
  }
  const RValue v = *value;
  const int32_t newCount = index >= count ? index + 1 : count;
  if (newCount >= capacity && !GrowTo(static_cast<int64_t>(newCount) + 16)) return;
  count = newCount;
  if (old) RValueCopyConstruct(old, &items[index]);
  Store(&items[index], &v, true);
}

int32_t CDS_List::FindIndex(const RValue* value) const {
  for (int32_t i = 0; i < count; ++i)
    if (RValueCompare(&items[i], value, g_DsPrecision, false) == 0) return i;
  return -1;
}

RValue* CDS_List::GetItem(int32_t index) {
  return index >= 0 && index < count ? &items[index] : nullptr;
}

void CDS_List::Clear() {
  {
    DsNestedDestroy destroy(this);
    // The work list may destroy other lists but never this one, so items stays put.
    for (int32_t i = 0; i < count; ++i) destroy.Release(&items[i]);
    count = 0;
  }
  DsGCProxy_Drop(&proxy);
}

void CDS_List::CopyFrom(const CDS_List* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  if (source->proxy) DsGCProxy_Ensure(&proxy, DS_KIND_LIST, this);
  // Old values are released, never destroyed as nested containers.
  if (!DsStorage_CopySlots(&items, &capacity, source->items, source->capacity, proxy, "ds_list")) return;
  count = source->count;
}

void CDS_List::Sort(bool ascending) {
  int32_t sign = ascending ? 1 : -1;
  DsSort_Values(items, count, SortCompare, &sign);
}

void CDS_List::Shuffle() {
  if (count <= 0) return;
  const int64_t swaps = static_cast<int64_t>(count) * 8;
  for (int64_t i = 1; i <= swaps; ++i) {
    const uint32_t a = Random_Below(count);
    const uint32_t b = Random_Below(count);
    const RValue t = items[a];
    items[a] = items[b];
    items[b] = t;
  }
}

void CDS_List::MarkValues() const {
  for (int32_t i = 0; i < count; ++i) GC_QueueValueForMark(&items[i]);
}

// ---------------------------------------------------------------------------------------
// Native list functions

CDS_List* DsList_Find(int32_t index) {
  return static_cast<CDS_List*>(DsTable_Get(Ds_GetTable(DS_KIND_LIST), index));
}

CDS_List* DsList_Get(int32_t index) {
  CDS_List* list = DsList_Find(index);
  if (!list) Error_Raise("%s", kMissing);
  return list;
}

int32_t DsList_Create() {
  DsMutexLock lock;
  const int32_t slot = DsList_AllocSlot();
  if (slot >= 0) Ds_GetTable(DS_KIND_LIST)->items[slot] = new CDS_List();
  return slot;
}

bool DsList_DestroyAt(int32_t index) {
  DsTable* t = Ds_GetTable(DS_KIND_LIST);
  if (!DsTable_InRange(t, index)) return false;
  auto* list = static_cast<CDS_List*>(t->items[index]);
  t->items[index] = nullptr;
  delete list;
  return true;
}

void DsList_AddInt64(int32_t index, int64_t value) {
  CDS_List* list = DsList_Get(index);
  if (!list) return;
  RValue v;
  v.v64 = value;
  v.flags = 0;
  v.kind = RVK_INT64;
  list->Add(&v);
}

void DsList_AddMapIndex(int32_t index, int32_t mapIndex) {
  DsMutexLock lock;
  CDS_List* list = DsList_Get(index);
  if (!list) return;
  RValue v;
  v.val = static_cast<double>(mapIndex);
  v.flags = 0;
  v.kind = RVK_NUMBER;
  const int32_t before = list->count;
  list->Add(&v);
  if (list->count > before) DsValue_Mark(&list->items[list->count - 1], DS_MARK_MAP);
}

void DsList_ClearIndex(int32_t index) {
  DsMutexLock lock;
  if (CDS_List* list = DsList_Get(index)) list->Clear();
}
