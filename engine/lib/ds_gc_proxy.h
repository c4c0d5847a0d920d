// DS_GCProxy: the collected object that keeps the arrays, structs and accessors stored in a
// container alive, and the write-owner scope stores into a container run under.
#pragma once
#include <cstdint>

#include "engine/core/object.h"
#include "engine/core/rvalue.h"

class DS_GCProxy : public KXObjectBase {
 public:
  // Registered with the collector (object kind 7) and added to its roots.
  DS_GCProxy(int32_t kind, void* container);

  bool Mark(uint32_t* bitmap, int32_t bitCount) override;  // also queues the container's values
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  int32_t kind;     // 1-6 as the tables number them; -1 once its container dropped it
  void* container;  // null once dropped
};

// Arrays, structs and accessors: the values that need their container to have a proxy.
inline bool DsValue_NeedsProxy(const RValue* v) {
  return RValueKindIn(RValueKindOf(v), RVK_SET_COLLECTED) && RValueKindOf(v) <= RVK_ACCESSOR;
}

// Makes the container's proxy when it has none.
void DsGCProxy_Ensure(DS_GCProxy** proxy, int32_t kind, void* container);
// Marks the proxy dead, takes it out of the roots and forgets it; the collector frees it.
void DsGCProxy_Drop(DS_GCProxy** proxy);

// Stores into a container are made with its proxy (null when it has none) as the write
// barrier's referrer.
class DsWriteOwner {
 public:
  explicit DsWriteOwner(DS_GCProxy* proxy);
  ~DsWriteOwner();
  DsWriteOwner(const DsWriteOwner&) = delete;
  DsWriteOwner& operator=(const DsWriteOwner&) = delete;

 private:
  bool pushed_;
};
