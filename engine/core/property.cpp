// Property objects: making accessors and calling through their getter and setter.
#include "engine/core/property.h"

#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"

namespace {

constexpr int32_t kBoundSlot = 0;
constexpr int32_t kGetterSlot = 1;
constexpr int32_t kSetterSlot = 2;

void* SlotPointer(KXObjectBase* property, int32_t slot) {
  RValue* v = property->FindHashedVariable(slot);
  return v && RValueKindOf(v) == RVK_PTR ? v->ptr : nullptr;
}

void StorePointer(KXObjectBase* property, int32_t slot, void* pointer) {
  RValue* v = property->GetVariableSlot(slot);
  if (!v) return;
  RValueDestroy(v);
  v->ptr = pointer;
  v->flags = 0;
  v->kind = RVK_PTR;
}

// An object value, so marking keeps the bound object alive as long as the accessor.
void StoreBound(KXObjectBase* property, KXObjectBase* bound) {
  RValue* v = property->GetVariableSlot(kBoundSlot);
  if (!v) return;
  RValueDestroy(v);
  v->flags = 0;
  if (!bound) {
    v->ptr = nullptr;
    v->kind = RVK_PTR;
    return;
  }
  v->pObj = bound;
  v->kind = RVK_STRUCT;
  GC_WriteBarrier(property, bound);
}

KXObjectBase* BoundObject(KXObjectBase* property, KXObjectBase* self) {
  RValue* v = property->FindHashedVariable(kBoundSlot);
  KXObjectBase* bound = v && RValueKindOf(v) == RVK_STRUCT ? v->pObj : nullptr;
  if (!bound) bound = self;
  if (!bound) Error_Raise("Dynamically bound property called with NULL self");
  return bound;
}

RValue IndexArgument(int64_t index) {
  RValue v;
  v.v64 = index;
  v.flags = 0;
  v.kind = RVK_INT64;
  return v;
}

}  // namespace

KXObjectBase* Property_Create(KXObjectBase* bound, TSLScriptFn getter, TSLScriptFn setter) {
  KXObjectBase* p = KXObjectBase_Alloc(3, RVK_UNSET, OBJECT_KIND_ACCESSOR, false);
  p->className = "Property";
  StoreBound(p, bound);
  StorePointer(p, kGetterSlot, reinterpret_cast<void*>(getter));
  StorePointer(p, kSetterSlot, reinterpret_cast<void*>(setter));
  return p;
}

bool RValueIsProperty(const RValue* v) {
  return RValueKindOf(v) == RVK_STRUCT && v->pObj && v->pObj->objectKind == OBJECT_KIND_ACCESSOR;
}

bool Property_Get(KXObjectBase* property, KXObjectBase* self, RValue* out, int64_t index) {
  auto getter = reinterpret_cast<TSLScriptFn>(SlotPointer(property, kGetterSlot));
  if (!getter) {
    Error_Raise("Unable to get property");
    return false;
  }
  KXObjectBase* bound = BoundObject(property, self);
  if (!bound) return false;
  RValue argument = IndexArgument(index);
  RValue* args[1] = {&argument};
  getter(bound, bound, out, 1, args);
  return true;
}

bool Property_Set(KXObjectBase* property, KXObjectBase* self, const RValue* source, int64_t index) {
  auto setter = reinterpret_cast<TSLScriptFn>(SlotPointer(property, kSetterSlot));
  if (!setter) {
    Error_Raise("Unable to set property");
    return false;
  }
  KXObjectBase* bound = BoundObject(property, self);
  if (!bound) return false;
  RValue argument = IndexArgument(index);
  struct Scratch {  // released even when the setter throws
    RValue v{};
    ~Scratch() { RValueDestroy(&v); }
  } result;
  result.v.kind = RVK_UNDEFINED;
  // The setter reads the source and never changes it.
  RValue* args[2] = {const_cast<RValue*>(source), &argument};
  setter(bound, bound, &result.v, 1, args);
  return true;
}

// Built-in variable names will take their registry index here once the registry exists.
void KXObjectBase::InitAccessorPrototype(KXObjectBase* object, KXObjectBase** prototypeCell,
                                         const char* className, const char* prototypeClass,
                                         const KXAccessorEntry* table, int count) {
  object->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
  object->className = className;
  if (!*prototypeCell) {
    KXObjectBase* prototype = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    prototype->className = prototypeClass;
    for (int i = 0; i < count; ++i)
      prototype->AddObject(table[i].name, Property_Create(nullptr, table[i].getter, table[i].setter), 0);
    GC_AddRootObject(prototype);
    *prototypeCell = prototype;
  }
  object->prototype = *prototypeCell;
  GC_WriteBarrier(object, object->prototype);
}
