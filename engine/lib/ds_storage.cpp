// Value storage of the containers: one growth and copy path for every kind.
#include "engine/lib/ds_storage.h"

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/lib/ds_gc_proxy.h"

// Realloc zero-fills what it adds, so new slots read as real 0.
bool DsStorage_Grow(RValue** items, int32_t* capacity, int64_t newCapacity, const char* what) {
  if (newCapacity <= *capacity) return true;
  void* grown = newCapacity <= INT32_MAX
                    ? VN_REALLOC(*items, static_cast<size_t>(newCapacity) * sizeof(RValue))
                    : nullptr;
  if (!grown) {
    Error_Raise("Out of memory growing %s to %lld items", what, static_cast<long long>(newCapacity));
    return false;
  }
  *items = static_cast<RValue*>(grown);
  *capacity = static_cast<int32_t>(newCapacity);
  return true;
}

void DsStorage_Release(RValue* items, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    RValueFree(&items[i]);
    items[i].v64 = 0;
    items[i].flags = 0;
    items[i].kind = RVK_NUMBER;
  }
}

bool DsStorage_CopySlots(RValue** items, int32_t* capacity, const RValue* source,
                         int32_t sourceCapacity, DS_GCProxy* owner, const char* what) {
  if (*items == source) return true;
  if (sourceCapacity < *capacity) {
    // Released before the storage shrinks onto them.
    DsStorage_Release(*items, sourceCapacity, *capacity);
    if (sourceCapacity == 0) {
      DsStorage_Free(items, capacity);
      return true;
    }
    void* shrunk = VN_REALLOC(*items, static_cast<size_t>(sourceCapacity) * sizeof(RValue));
    if (shrunk) {
      *items = static_cast<RValue*>(shrunk);
      *capacity = sourceCapacity;
    }
  } else if (!DsStorage_Grow(items, capacity, sourceCapacity, what)) {
    return false;
  }
  DsWriteOwner writeOwner(owner);
  for (int32_t i = 0; i < sourceCapacity; ++i) RValueSet(&(*items)[i], &source[i]);
  return true;
}

void DsStorage_Free(RValue** items, int32_t* capacity) {
  VN_FREE(*items);
  *items = nullptr;
  *capacity = 0;
}
