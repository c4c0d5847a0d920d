// CWeakRef: a reference that does not keep its target alive and reads undefined once the
// target is freed.
#pragma once
#include <cstdint>

#include "engine/core/object.h"

class CWeakRef : public KXObjectBase {
 public:
  // A struct of class "WeakRef" with a read-only member "ref" that gives the target.
  CWeakRef();
  ~CWeakRef() override;

  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;
  void PreFree() override;  // also leaves the target's list

  // Leaves the old target's list and joins the new one's; setting the same target again
  // changes nothing (AddWeakRef after it is harmless).
  void SetTarget(KXObjectBase* newTarget);

  KXObjectBase* target = nullptr;
};

// Getter of "ref": the whole value gives the target as a struct value, or undefined once
// it has been freed; an element index raises.
RValue* WeakRef_GetRef(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc,
                       RValue** args);
