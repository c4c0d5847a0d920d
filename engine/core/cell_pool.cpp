// Value cells: a private 16-byte pool with 1 MiB pages and a released-cells list in front.
#include "engine/core/cell_pool.h"

#include "engine/core/bucket.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"

namespace {

using CellBucket = CBucket<16, 0x100000, true>;

constinit CellBucket s_Cells;
bool s_Registered = false;
bool s_PoolsOn = false;   // once the pools are on they stay on
RValue* s_Released = nullptr;
int64_t s_ReleasedCount = 0;

int64_t ReleasedBytes() { return s_ReleasedCount * static_cast<int64_t>(sizeof(RValue)); }

// With the pools off (sanitizer runs) every cell is its own block, so a stale cell
// pointer is caught; with them on cells come from the bucket's pages.
bool PoolsOn() {
  if (!s_PoolsOn) s_PoolsOn = MemoryManager_PoolsEnabled();
  return s_PoolsOn;
}

}  // namespace

RValue* ValueCell_Alloc() {
  if (RValue* cell = s_Released) {
    s_Released = ValueCell_Next(cell);
    --s_ReleasedCount;
    return cell;
  }
  if (!PoolsOn()) return static_cast<RValue*>(VN_ALLOC(sizeof(RValue)));
  if (!s_Registered) {
    s_Registered = true;
    MemoryManager_RegisterBucket(&s_Cells);
    MemoryManager_RegisterPrivatePool(ReleasedBytes);
  }
  return static_cast<RValue*>(s_Cells.Take());
}

void ValueCell_Release(RValue* cell) {
  if (!PoolsOn()) {
    VN_FREE(cell);
    return;
  }
  ValueCell_Next(cell) = s_Released;
  s_Released = cell;
  ++s_ReleasedCount;
}

void ValueCell_ReleaseChain(RValue* head, RValue* tail) {
  if (!head) return;
  if (!PoolsOn()) {
    for (RValue* c = head; c;) {
      RValue* next = c == tail ? nullptr : ValueCell_Next(c);
      VN_FREE(c);
      c = next;
    }
    return;
  }
  int64_t n = 1;
  for (RValue* c = head; c != tail; c = ValueCell_Next(c)) ++n;
  ValueCell_Next(tail) = s_Released;
  s_Released = head;
  s_ReleasedCount += n;
}

int64_t ValueCell_ReleasedCount() { return s_ReleasedCount; }
