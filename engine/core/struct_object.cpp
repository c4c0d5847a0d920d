// Plain structs of class "Object": set-up and the shared prototype.
#include "engine/core/struct_object.h"

#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"

namespace {
KXObjectBase* s_ObjectPrototype = nullptr;
}  // namespace

KXObjectBase* Struct_GetObjectPrototype() {
  if (!s_ObjectPrototype) {
    s_ObjectPrototype = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    s_ObjectPrototype->className = "[[Object]]";
    GC_AddRootObject(s_ObjectPrototype);
  }
  return s_ObjectPrototype;
}

void Struct_InitAsObject(KXObjectBase* object) {
  object->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
  object->className = "Object";
  object->prototype = Struct_GetObjectPrototype();
  GC_WriteBarrier(object, object->prototype);
}
