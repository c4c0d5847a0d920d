// KXObjectBase: construction and destruction of the base record.
#include "engine/core/object.h"

#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"

KXObjectBase* g_CurrentSelf = nullptr;

CInstanceBase::~CInstanceBase() = default;

KXObjectBase::KXObjectBase(int32_t slotCount_, int32_t newVariableKind_)
    : slotCount(slotCount_), slotCapacity(slotCount_), newVariableKind(newVariableKind_) {}

// The variable map and its cells belong to the object model's cell pool, which empties
// them before the base record goes; here only what the record allocated itself is freed.
KXObjectBase::~KXObjectBase() {
  if (slots) {
    for (int32_t i = 0; i < slotCapacity; ++i) RValueDestroy(&slots[i]);
    VN_FREE(slots);
    slots = nullptr;
  }
  VN_FREE(weakRefs);
  weakRefs = nullptr;
  weakRefCount = 0;
  slotCount = 0;
  prototype = nullptr;
}
