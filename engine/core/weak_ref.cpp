// CWeakRef: construction, target lists and the "ref" getter.
#include "engine/core/weak_ref.h"

#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/property.h"
#include "engine/core/rvalue.h"
#include "engine/core/struct_object.h"

namespace {

constexpr int64_t kWholeValue = static_cast<int32_t>(0x80000000u);

void Leave(KXObjectBase* target, CWeakRef* weakRef) {
  for (uint32_t i = 0; i < target->weakRefCount; ++i) {
    if (target->weakRefs[i] != weakRef) continue;
    target->weakRefs[i] = target->weakRefs[--target->weakRefCount];  // the last moves in
    return;
  }
}

}  // namespace

CWeakRef::CWeakRef() : KXObjectBase(0, RVK_UNSET) {
  KXObjectBase_Register(this, OBJECT_KIND_WEAKREF);
  Struct_InitAsObject(this);
  className = "WeakRef";
  if (objFlags & OBJFLAG_ACCEPTS_MEMBERS)
    AddObject("ref", Property_Create(nullptr, WeakRef_GetRef, nullptr), 0);
}

CWeakRef::~CWeakRef() {
  if (target) Leave(target, this);
  target = nullptr;
}

void CWeakRef::Free(bool keepSmallMap) {
  PreFree();
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void CWeakRef::FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

void CWeakRef::PreFree() {
  KXObjectBase::PreFree();
  if (target) Leave(target, this);
  target = nullptr;
}

void CWeakRef::SetTarget(KXObjectBase* newTarget) {
  if (target && target != newTarget) Leave(target, this);
  target = newTarget;
  KXObjectBase::AddWeakRef(newTarget, this);  // no second entry when already listed
}

RValue* WeakRef_GetRef(KXObjectBase* self, KXObjectBase* /*other*/, RValue* result, int argc,
                       RValue** args) {
  const int64_t index = argc > 0 && args[0] ? args[0]->v64 : kWholeValue;
  if (index != kWholeValue) {
    Error_Raise("trying to index a property which is not an array");
    return result;
  }
  auto* weakRef = static_cast<CWeakRef*>(self);
  RValueDestroy(result);
  result->flags = 0;
  if (self && self->objectKind == OBJECT_KIND_WEAKREF && weakRef->target) {
    result->pObj = weakRef->target;
    result->kind = RVK_STRUCT;
  } else {
    result->v64 = 0;
    result->kind = RVK_UNDEFINED;
  }
  return result;
}
