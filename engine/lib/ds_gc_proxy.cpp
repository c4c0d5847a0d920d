// DS_GCProxy: creation, dropping, marking a container's values, and the write-owner scope.
#include "engine/lib/ds_gc_proxy.h"

#include "engine/core/gc.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "engine/lib/ds_table.h"

DS_GCProxy::DS_GCProxy(int32_t kind_, void* container_)
    : KXObjectBase(0, RVK_UNSET), kind(kind_), container(container_) {
  KXObjectBase_Register(this, OBJECT_KIND_CONTAINER);
  GC_AddRootObject(this);
}

bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  if (!container) return true;
  switch (kind) {
    case DS_KIND_MAP: static_cast<const CDS_Map*>(container)->MarkValues(); break;
    case DS_KIND_LIST: static_cast<const CDS_List*>(container)->MarkValues(); break;
    case DS_KIND_STACK: static_cast<const CDS_Stack*>(container)->MarkValues(); break;
    case DS_KIND_QUEUE: static_cast<const CDS_Queue*>(container)->MarkValues(); break;
    case DS_KIND_GRID:
      if (g_DsGridKind.markValues) g_DsGridKind.markValues(container);
      break;
    case DS_KIND_PRIORITY: static_cast<const CDS_Priority*>(container)->MarkValues(); break;
    default: break;  // dropped
  }
  return true;
}

void DS_GCProxy::Free(bool keepSmallMap) {
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void DS_GCProxy::FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

void DsGCProxy_Ensure(DS_GCProxy** proxy, int32_t kind, void* container) {
  if (!*proxy) *proxy = new DS_GCProxy(kind, container);
}

void DsGCProxy_Drop(DS_GCProxy** proxy) {
  DS_GCProxy* p = *proxy;
  if (!p) return;
  *proxy = nullptr;
  p->kind = -1;
  p->container = nullptr;
  GC_RemoveRootObject(p);
  // Made while the collector was off, it sits in no table the collector walks: nothing but
  // its container ever knew it.
  if (p->gcSlot < 0) delete p;
}

DsWriteOwner::DsWriteOwner(DS_GCProxy* proxy) : pushed_(GC_IsEnabled()) {
  // The owner stack takes nothing while the collector is off, so only what was pushed is popped.
  if (pushed_) GC_PushWriteOwner(proxy);
}

DsWriteOwner::~DsWriteOwner() {
  if (pushed_) GC_PopWriteOwner();
}
