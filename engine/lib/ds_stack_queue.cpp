// CDS_Stack and CDS_Queue: growth by 16 slots, taking values out, the queue's compaction,
// clearing and copying.
#include "engine/lib/ds_stack_queue.h"

#include <cstring>

#include "engine/core/gc.h"
#include "engine/lib/ds_gc_proxy.h"
#include "engine/lib/ds_storage.h"
#include "engine/lib/ds_table.h"

namespace {

// A vacated slot no longer belongs to the container: it reads as real 0, so copies and the
// collector never meet a value the container gave away.
void Vacate(RValue* slot) {
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = RVK_NUMBER;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Stack

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
  const RValue v = *value;
  if (count >= capacity && !DsStorage_Grow(&items, &capacity, static_cast<int64_t>(count) + 16, "ds_stack"))
    return;
  if (DsValue_NeedsProxy(&v)) DsGCProxy_Ensure(&proxy, DS_KIND_STACK, this);
  DsWriteOwner owner(proxy);
  RValueCopyConstruct(&items[count], &v);
  ++count;
}

bool CDS_Stack::Pop(RValue* out) {
  if (count == 0) return false;
  --count;
  *out = items[count];
  Vacate(&items[count]);
  return true;
}

const RValue* CDS_Stack::Top() const { return count > 0 ? &items[count - 1] : nullptr; }

void CDS_Stack::Clear() {
  DsStorage_Release(items, 0, capacity);
  count = 0;
  DsStorage_Free(&items, &capacity);
  DsGCProxy_Drop(&proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
  if (source == this) return;
  if (source->proxy) DsGCProxy_Ensure(&proxy, DS_KIND_STACK, this);
  if (!DsStorage_CopySlots(&items, &capacity, source->items, source->capacity, proxy, "ds_stack")) return;
  count = source->count;
}

void CDS_Stack::MarkValues() const {
  for (int32_t i = 0; i < count; ++i) GC_QueueValueForMark(&items[i]);
}

// ---------------------------------------------------------------------------------------
// Queue

CDS_Queue::~CDS_Queue() { Clear(); }

void CDS_Queue::Enqueue(const RValue* value) {
  const RValue v = *value;
  if (tail >= capacity && !DsStorage_Grow(&items, &capacity, static_cast<int64_t>(tail) + 16, "ds_queue"))
    return;
  if (DsValue_NeedsProxy(&v)) DsGCProxy_Ensure(&proxy, DS_KIND_QUEUE, this);
  DsWriteOwner owner(proxy);
  RValueCopyConstruct(&items[tail], &v);
  ++tail;
}

bool CDS_Queue::Dequeue(RValue* out) {
  if (head == tail) return false;
  *out = items[head];
  Vacate(&items[head]);
  ++head;
  if (head > 16 && head > tail / 2) {
    // Records move as they are (ownership with them); the slots they leave read as real 0.
    const int32_t size = tail - head;
    std::memmove(static_cast<void*>(items), &items[head], static_cast<size_t>(size) * sizeof(RValue));
    for (int32_t i = size; i < tail; ++i) Vacate(&items[i]);
    tail = size;
    head = 0;
  }
  return true;
}

const RValue* CDS_Queue::Head() const { return head < tail ? &items[head] : nullptr; }
const RValue* CDS_Queue::Tail() const { return head < tail ? &items[tail - 1] : nullptr; }

void CDS_Queue::Clear() {
  DsStorage_Release(items, 0, capacity);
  head = tail = 0;
  DsStorage_Free(&items, &capacity);
  DsGCProxy_Drop(&proxy);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
  if (source == this) return;
  if (source->proxy) DsGCProxy_Ensure(&proxy, DS_KIND_QUEUE, this);
  if (!DsStorage_CopySlots(&items, &capacity, source->items, source->capacity, proxy, "ds_queue")) return;
  head = source->head;
  tail = source->tail;
}

void CDS_Queue::MarkValues() const {
  for (int32_t i = head; i < tail; ++i) GC_QueueValueForMark(&items[i]);
}
