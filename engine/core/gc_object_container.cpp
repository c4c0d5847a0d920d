// GCObjectContainer: construction, freeing and the member set's lifetime.
#include "engine/core/gc_object_container.h"

#include "engine/core/hash_map.h"
#include "engine/core/rvalue.h"

GCObjectContainer::GCObjectContainer() : KXObjectBase(0, RVK_UNSET) {
  members = PtrHashMap_Create(8);
  KXObjectBase_Register(this, OBJECT_KIND_CONTAINER);
}

GCObjectContainer::~GCObjectContainer() {
  PtrHashMap_Delete(members);
  members = nullptr;
}

void GCObjectContainer::Free(bool keepSmallMap) {
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void GCObjectContainer::FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}
