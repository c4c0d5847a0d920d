// CDS_Priority: linear searches at the container precision, removal by moving the last
// entry in, clearing and copying.
#include "engine/lib/ds_priority.h"

#include "engine/core/compare.h"
#include "engine/core/gc.h"
#include "engine/lib/ds_gc_proxy.h"
#include "engine/lib/ds_storage.h"
#include "engine/lib/ds_table.h"

namespace {

void Vacate(RValue* slot) {
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = RVK_NUMBER;
}

}  // namespace

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  const RValue v = *value, p = *priority;
  // Each run is grown on its own test, so a failure between the two never leaves one short.
  const int64_t grown = static_cast<int64_t>(count) + 16;
  if (count >= valueCapacity && !DsStorage_Grow(&values, &valueCapacity, grown, "ds_priority")) return;
  if (count >= priorityCapacity && !DsStorage_Grow(&priorities, &priorityCapacity, grown, "ds_priority"))
    return;
  if (DsValue_NeedsProxy(&v) || DsValue_NeedsProxy(&p)) DsGCProxy_Ensure(&proxy, DS_KIND_PRIORITY, this);
  DsWriteOwner owner(proxy);
  RValueCopyConstruct(&values[count], &v);
  RValueCopyConstruct(&priorities[count], &p);
  ++count;
}

int32_t CDS_Priority::FindEntry(const RValue* value) const {
  for (int32_t i = 0; i < count; ++i)
    if (RValueCompare(&values[i], value, g_DsPrecision, false) == 0) return i;
  return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  const int32_t i = FindEntry(value);
  if (i < 0) return;
  if (DsValue_NeedsProxy(value) || DsValue_NeedsProxy(priority))
    DsGCProxy_Ensure(&proxy, DS_KIND_PRIORITY, this);
  DsWriteOwner owner(proxy);
  RValueSet(&priorities[i], priority);
}

const RValue* CDS_Priority::FindPriority(const RValue* value) const {
  const int32_t i = FindEntry(value);
  return i >= 0 ? &priorities[i] : nullptr;
}

void CDS_Priority::DeleteValue(const RValue* value) {
  const int32_t i = FindEntry(value);
  if (i >= 0) RemoveEntry(i, nullptr);
}

// Among equal priorities the earliest entry stays the candidate; an unordered comparison
// (-2) counts as less.
int32_t CDS_Priority::MaxEntry() const {
  if (count == 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i)
    if (RValueCompare(&priorities[i], &priorities[best], g_DsPrecision, false) > 0) best = i;
  return best;
}

int32_t CDS_Priority::MinEntry() const {
  if (count == 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i)
    if (RValueCompare(&priorities[i], &priorities[best], g_DsPrecision, false) < 0) best = i;
  return best;
}

const RValue* CDS_Priority::FindMax() const {
  const int32_t i = MaxEntry();
  return i >= 0 ? &values[i] : nullptr;
}

const RValue* CDS_Priority::FindMin() const {
  const int32_t i = MinEntry();
  return i >= 0 ? &values[i] : nullptr;
}

void CDS_Priority::DeleteMax(RValue* out) {
  Vacate(out);
  const int32_t i = MaxEntry();
  if (i >= 0) RemoveEntry(i, out);
}

void CDS_Priority::DeleteMin(RValue* out) {
  Vacate(out);
  const int32_t i = MinEntry();
  if (i >= 0) RemoveEntry(i, out);
}

void CDS_Priority::RemoveEntry(int32_t i, RValue* out) {
  if (out) {
    *out = values[i];
  } else {
    RValueFree(&values[i]);
  }
  RValueFree(&priorities[i]);
  const int32_t last = count - 1;
  if (i != last) {
    values[i] = values[last];
    priorities[i] = priorities[last];
  }
  Vacate(&values[last]);
  Vacate(&priorities[last]);
  --count;
}

void CDS_Priority::Clear() {
  DsStorage_Release(values, 0, valueCapacity);
  DsStorage_Release(priorities, 0, priorityCapacity);
  count = 0;
  DsStorage_Free(&values, &valueCapacity);
  DsStorage_Free(&priorities, &priorityCapacity);
  DsGCProxy_Drop(&proxy);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
  if (source == this) return;
  // Both runs get their room before either is copied, so the entries stay paired.
  if (!DsStorage_Grow(&values, &valueCapacity, source->valueCapacity, "ds_priority") ||
      !DsStorage_Grow(&priorities, &priorityCapacity, source->priorityCapacity, "ds_priority"))
    return;
  if (source->proxy) DsGCProxy_Ensure(&proxy, DS_KIND_PRIORITY, this);
  DsStorage_CopySlots(&values, &valueCapacity, source->values, source->valueCapacity, proxy, "ds_priority");
  DsStorage_CopySlots(&priorities, &priorityCapacity, source->priorities, source->priorityCapacity, proxy,
                      "ds_priority");
  count = source->count;
}

void CDS_Priority::MarkValues() const {
  for (int32_t i = 0; i < count; ++i) GC_QueueValueForMark(&values[i]);
  for (int32_t i = 0; i < count; ++i) GC_QueueValueForMark(&priorities[i]);
}
