// The "Object" prototype, native "Function" objects, property attributes and operations,
// accessors, "Array" and "Arguments" objects, error objects and the text of structs.
#include "engine/core/js_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/js_value.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/property.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/stack_trace.h"
#include "engine/core/value_text.h"
#include "engine/core/var_names.h"

namespace {

constexpr int32_t kGetterId = 0;  // accessor objects (kind 2)
constexpr int32_t kSetterId = 1;

KXObjectBase* s_ObjectPrototype = nullptr;
KXObjectBase* s_ReferenceErrorPrototype = nullptr;

void Fresh(RValue* v, uint32_t kind) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = kind;
}

struct Held {
  RValue v;
  Held() { Fresh(&v, RVK_UNDEFINED); }
  ~Held() { RValueDestroy(&v); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

struct OwnerScope {  // the write owner for a scope, popped however it ends
  explicit OwnerScope(KXObjectBase* o) { GC_PushWriteOwner(o); }
  ~OwnerScope() { GC_PopWriteOwner(); }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;
};

bool IsUnset(const RValue* v) { return RValueKindOf(v) == RVK_UNSET; }

RValue* FindOwnSlot(KXObjectBase* o, int32_t id) {
  if (id < 0) return nullptr;
  if (o->slots && id < o->slotCount) return &o->slots[id];
  return o->FindHashedVariable(id);
}

bool HasClass(const KXObjectBase* o, const char* name) {
  return o && o->className && std::strcmp(o->className, name) == 0;
}

bool IsElementObject(const KXObjectBase* o) { return HasClass(o, "Array") || HasClass(o, "Arguments"); }

// A member name that is a whole number from 0 (no sign, no fraction, no leading zero).
bool ElementIndex(const char* name, int32_t* index) {
  if (!name || !*name || (name[0] == '0' && name[1])) return false;
  int64_t v = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return false;
  }
  *index = static_cast<int32_t>(v);
  return true;
}

// "Array" and "Arguments" objects keep their elements in the direct slots of a store object.
int32_t ElementsId() { return VarName_FindOrAdd("@@Elements@@"); }

KXObjectBase* ElementStore(KXObjectBase* o) {
  RValue* v = o->FindHashedVariable(ElementsId());
  return v && RValueKindOf(v) == RVK_STRUCT ? v->pObj : nullptr;
}

int32_t ElementCount(KXObjectBase* o) {
  if (HasClass(o, "Arguments")) {
    RValue length;
    Property_GetOwn(o, &length, "length");
    return RValueKindOf(&length) == RVK_NUMBER ? static_cast<int32_t>(length.val) : 0;
  }
  KXObjectBase* store = ElementStore(o);
  return store ? store->slotCount : 0;
}

RValue* ElementSlot(KXObjectBase* o, int32_t index) {
  KXObjectBase* store = ElementStore(o);
  return store && store->slots && index >= 0 && index < store->slotCapacity ? &store->slots[index] : nullptr;
}

PropertyGetHook GetHookOf(KXObjectBase* o) {
  for (KXObjectBase* p = o; p; p = p->prototype)
    if (p->getOwnPropertyHook) return reinterpret_cast<PropertyGetHook>(p->getOwnPropertyHook);
  return Property_GetOwn;
}

PropertyPutHook PutHookOf(KXObjectBase* o) {
  for (KXObjectBase* p = o; p; p = p->prototype)
    if (p->definePropertyHook) return reinterpret_cast<PropertyPutHook>(p->definePropertyHook);
  return Property_Define;
}

// Where an accessor's getter or setter lives: the method of an accessor value.
CScriptRef* AccessorMethod(KXObjectBase* accessor, int32_t id) {
  RValue* v = accessor->FindHashedVariable(id);
  if (!v || (RValueKindOf(v) != RVK_ACCESSOR && RValueKindOf(v) != RVK_STRUCT) || !v->pObj) return nullptr;
  return v->pObj->objectKind == OBJECT_KIND_METHOD ? static_cast<CScriptRef*>(v->pObj) : nullptr;
}

void StoreAccessorMethod(KXObjectBase* accessor, int32_t id, const RValue* method) {
  if (!method || RValueKindOf(method) != RVK_STRUCT || !method->pObj ||
      method->pObj->objectKind != OBJECT_KIND_METHOD)
    return;  // none: the slot stays unset
  RValue* slot = accessor->GetVariableSlot(id);
  if (!slot) return;
  slot->v64 = 0;
  slot->pObj = method->pObj;
  slot->flags = 0;
  slot->kind = RVK_ACCESSOR;
  GC_WriteBarrier(accessor, method->pObj);
}

// Stores into an existing or new member whatever the object accepts.
void StoreMember(KXObjectBase* o, int32_t id, const RValue* value, uint32_t attributes) {
  RValue* slot = o->GetVariableSlot(id);
  if (!slot) return;
  OwnerScope owner(o);
  RValueAssign(slot, value);
  slot->flags = attributes;
}

void ConstructObject(RValue* result, KXObjectBase*, KXObjectBase*, int, RValue*) { Object_New(result); }

// Reading a numeric name of an "Arguments" object: its element inside the length.
void ArgumentsGet(KXObjectBase* object, RValue* out, const char* name) {
  int32_t index = 0;
  if (ElementIndex(name, &index) && index < ElementCount(object)) {
    if (RValue* slot = ElementSlot(object, index)) {
      *out = *slot;
      return;
    }
  }
  Property_GetOwn(object, out, name);
}

void ArrayGet(KXObjectBase* object, RValue* out, const char* name) {
  int32_t index = 0;
  if (ElementIndex(name, &index)) {
    if (index < ElementCount(object)) {
      if (RValue* slot = ElementSlot(object, index)) {
        *out = *slot;
        return;
      }
    }
    Fresh(out, RVK_UNDEFINED);
    out->kind = RVK_UNSET;
    return;
  }
  Property_GetOwn(object, out, name);
}

KXObjectBase* NewElementStore(int32_t capacity) {
  KXObjectBase* store = KXObjectBase_Alloc(capacity, RVK_UNSET, OBJECT_KIND_STRUCT, capacity > 0);
  store->className = "[[ArrayLike]]";
  store->slotCount = 0;
  return store;
}

}  // namespace

void Property_SetOrdinaryHooks(KXObjectBase* object) {
  object->getOwnPropertyHook = reinterpret_cast<KXPropertyHook>(&Property_GetOwn);
  object->definePropertyHook = reinterpret_cast<KXPropertyHook>(&Property_Define);
  object->deletePropertyHook = reinterpret_cast<KXPropertyHook>(&Property_Delete);
}

void Property_GetOwn(KXObjectBase* object, RValue* out, const char* name) {
  const RValue* slot = object ? FindOwnSlot(object, VarName_FindOrAdd(name)) : nullptr;
  if (slot) {
    *out = *slot;
  } else {
    out->v64 = 0;
    out->flags = 0;
    out->kind = RVK_UNSET;
  }
}

void Property_GetNearest(KXObjectBase* object, RValue* out, const char* name) {
  for (KXObjectBase* p = object; p; p = p->prototype) {
    if (p->getOwnPropertyHook) {
      reinterpret_cast<PropertyGetHook>(p->getOwnPropertyHook)(object, out, name);
      return;
    }
  }
  out->v64 = 0;
  out->flags = 0;
  out->kind = RVK_UNSET;
}

void Property_Get(KXObjectBase* object, RValue* out, const char* name) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = RVK_UNSET;
  for (KXObjectBase* p = object; p && IsUnset(out); p = p->prototype) GetHookOf(p)(p, out, name);
}

bool Property_Has(KXObjectBase* object, const char* name) {
  RValue v;
  Property_Get(object, &v, name);
  return !IsUnset(&v);
}

bool Property_CanPut(KXObjectBase* object, const char* name) {
  RValue own;
  GetHookOf(object)(object, &own, name);
  if (!IsUnset(&own)) {
    if (RValueIsAccessor(&own)) {
      KXObjectBase* a = own.pObj;
      return a->objectKind == OBJECT_KIND_ACCESSOR || AccessorMethod(a, kSetterId) != nullptr;
    }
    return (own.flags & PROPERTY_WRITABLE) != 0;
  }
  RValue inherited;
  Property_Get(object->prototype, &inherited, name);
  if (!IsUnset(&inherited) && !RValueIsAccessor(&inherited)) return (inherited.flags & PROPERTY_WRITABLE) != 0;
  return (object->objFlags & OBJFLAG_ACCEPTS_MEMBERS) != 0;
}

void Property_Put(KXObjectBase* object, const RValue* value, const char* name, bool strict) {
  if (IsElementObject(object)) {
    int32_t index = 0;
    if (ElementIndex(name, &index)) {
      if (HasClass(object, "Array")) {
        ArrayObject_SetElement(object, index, value);
        return;
      }
      if (RValue* slot = index < ElementCount(object) ? ElementSlot(object, index) : nullptr) {
        OwnerScope owner(ElementStore(object));
        RValueAssign(slot, value);
        slot->flags = PROPERTY_DATA;
        return;
      }
    }
  }
  if (!Property_CanPut(object, name)) {
    if (strict) Error_Raise("NoMessage");
    return;
  }
  RValue found;
  GetHookOf(object)(object, &found, name);
  const bool own = !IsUnset(&found);
  if (!own) Property_Get(object->prototype, &found, name);
  if (RValueIsAccessor(&found)) {
    Accessor_Set(object, value, &found);
    return;
  }
  RValue stored = *value;  // a view with the attributes the member gets
  stored.flags = own ? found.flags : PROPERTY_DATA;
  PutHookOf(object)(object, name, &stored, strict);
}

int Property_Define(KXObjectBase* object, const char* name, const RValue* value, bool strict) {
  if (IsUnset(value)) return 1;
  RValue current;
  GetHookOf(object)(object, &current, name);
  const uint32_t attributes = value->flags & PROPERTY_DATA;
  if (IsUnset(&current)) {
    if (!(object->objFlags & OBJFLAG_ACCEPTS_MEMBERS)) return strict ? 2 : 0;
    object->AddRValue(name, value, attributes);
    return 1;
  }
  const uint32_t had = current.flags & PROPERTY_DATA;
  if (Property_SameValue(&current, value) && had == attributes) return 1;
  const bool wasAccessor = RValueIsAccessor(&current);
  const bool isAccessor = RValueIsAccessor(value);
  if (!(had & PROPERTY_CONFIGURABLE)) {
    if (attributes & PROPERTY_CONFIGURABLE) return 0;
    if ((attributes ^ had) & PROPERTY_ENUMERABLE) return 0;
    if (wasAccessor != isAccessor) return 0;
  }
  if (wasAccessor && isAccessor) {
    Error_Raise("these are both accessors i guess??");
    return 0;
  }
  if (!wasAccessor && !(had & PROPERTY_WRITABLE) && !Property_SameValue(&current, value)) return 0;
  StoreMember(object, VarName_FindOrAdd(name), value, attributes);
  return 1;
}

void Property_Delete(KXObjectBase* object, RValue* out, const char* name, bool strict) {
  Fresh(out, RVK_BOOL);
  int32_t index = 0;
  if (IsElementObject(object) && ElementIndex(name, &index)) {
    RValue* slot = index < ElementCount(object) ? ElementSlot(object, index) : nullptr;
    if (slot) {
      RValueDestroy(slot);
      Fresh(slot, RVK_UNDEFINED);
    }
    out->val = slot ? 1.0 : 0.0;
    return;
  }
  RValue current;
  GetHookOf(object)(object, &current, name);
  if (IsUnset(&current)) {
    out->val = 1.0;
    return;
  }
  if (!(current.flags & PROPERTY_CONFIGURABLE)) {
    if (strict) Error_Raise("Trying to delete a non-configurable variable in a strict mode script.");
    out->val = 0.0;
    return;
  }
  if (RValue* slot = FindOwnSlot(object, VarName_FindOrAdd(name))) {
    RValueDestroy(slot);
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = RVK_UNSET;
  }
  out->val = 1.0;
}

bool Property_SameValue(const RValue* a, const RValue* b) {
  const uint32_t kind = RValueKindOf(a);
  if (kind != RValueKindOf(b)) return false;
  switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
      return a->val == b->val;
    case RVK_INT32:
    case RVK_REF:
      return a->v32 == b->v32;
    case RVK_INT64:
      return a->v64 == b->v64;
    case RVK_STRING: {
      const char* x = a->pRefString && a->pRefString->text ? a->pRefString->text : "";
      const char* y = b->pRefString && b->pRefString->text ? b->pRefString->text : "";
      return std::strcmp(x, y) == 0;
    }
    case RVK_UNDEFINED:
    case RVK_NULL:
      return true;
    default:
      return a->pObj == b->pObj;
  }
}

KXObjectBase* Object_GetPrototype() {
  if (!s_ObjectPrototype) {
    KXObjectBase* p = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    p->className = "Object";
    p->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
    Property_SetOrdinaryHooks(p);
    GC_AddRootObject(p);
    s_ObjectPrototype = p;
    p->AddObject("toString", Function_CreateNativeObject(Struct_ToTextBuiltin, 0, false), PROPERTY_HIDDEN);
  }
  return s_ObjectPrototype;
}

void Object_New(RValue* out) {
  KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  o->className = "Object";
  o->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
  Property_SetOrdinaryHooks(o);
  o->prototype = Object_GetPrototype();
  GC_WriteBarrier(o, o->prototype);
  Fresh(out, RVK_STRUCT);
  out->pObj = o;
}

KXObjectBase* Function_CreateNativeObject(TSLBuiltinFn fn, int32_t length, bool constructible) {
  auto* f = new CScriptRef();
  f->className = "Function";
  f->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
  Property_SetOrdinaryHooks(f);
  f->builtin = fn;
  f->hasInstanceHook = reinterpret_cast<void*>(&Function_HasInstance);
  if (constructible) f->constructHook = reinterpret_cast<void*>(&ConstructObject);
  f->AddReal("length", static_cast<double>(length), 0);
  return f;
}

int Function_HasInstance(KXObjectBase* function, const RValue* value) {
  if (RValueKindOf(value) != RVK_STRUCT || !value->pObj) return 0;
  RValue member;
  Property_GetOwn(function, &member, "prototype");
  KXObjectBase* prototype = RValueKindOf(&member) == RVK_STRUCT ? member.pObj : nullptr;
  if (!prototype && function->objectKind == OBJECT_KIND_METHOD)
    prototype = static_cast<CScriptRef*>(function)->functionObject;
  if (!prototype) return 2;
  for (KXObjectBase* p = value->pObj->prototype; p; p = p->prototype)
    if (p == prototype) return 1;
  return 0;
}

void Struct_ToText(RValue* result, KXObjectBase* self) {
  static const char kRecursive[] = "\"Warning: recursive struct found\"";
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  PrintNesting_Enter();
  struct Leave {
    ~Leave() { PrintNesting_Leave(); }
  } leave;
  const bool visiting = self && !PrintVisited_Contains(self);
  const int32_t position = visiting ? PrintVisited_Insert(self) : -1;
  struct Block {
    char** start;
    KXObjectBase* self;
    int32_t position;
    ~Block() {
      if (position >= 0) PrintVisited_Remove(position, self);
      VN_FREE(*start);
    }
  } block{&start, self, position};
  Text_AppendToBuffer(&write, &start, &capacity, "{ ");
  bool first = true;
  auto member = [&](int32_t id, const RValue* v) {
    if (IsUnset(v)) return;
    if (!first) Text_AppendToBuffer(&write, &start, &capacity, ", ");
    first = false;
    Text_AppendToBuffer(&write, &start, &capacity, VarName_GetName(id));
    Text_AppendToBuffer(&write, &start, &capacity, " : ");
    if (RValueKindOf(v) == RVK_UNDEFINED) {
      Text_AppendToBuffer(&write, &start, &capacity, "undefined");
    } else if (RValueKindOf(v) == RVK_STRUCT && v->pObj && PrintVisited_Contains(v->pObj)) {
      Text_AppendToBuffer(&write, &start, &capacity, kRecursive);
    } else {
      RValueAppendText(&write, &start, &capacity, v);
    }
  };
  if (self && self->slots)
    for (int32_t i = 0; i < self->slotCount; ++i) member(i, &self->slots[i]);
  if (self && self->variables) {
    // Members in map order; the map is read afresh after each member, whose text may run code.
    for (int32_t i = 0; self->variables && i < self->variables->capacity; ++i) {
      const IntHashSlot* s = &self->variables->slots[i];
      if (s->hash > 0) member(s->key, static_cast<const RValue*>(s->value));
    }
  }
  Text_AppendToBuffer(&write, &start, &capacity, " }");
  result->flags = 0;
  RValueInitString(result, start ? start : "{  }");
}

void Struct_ToTextBuiltin(RValue& result, KXObjectBase* self, KXObjectBase*, int, RValue*) {
  RValueDestroy(&result);
  Struct_ToText(&result, self);
}

KXObjectBase* Accessor_Create(const RValue* getter, const RValue* setter) {
  KXObjectBase* a = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_PROPERTY_PAIR, false);
  a->className = "[[Accessor]]";
  StoreAccessorMethod(a, kGetterId, getter);
  StoreAccessorMethod(a, kSetterId, setter);
  return a;
}

bool RValueIsAccessor(const RValue* value) {
  if (RValueKindOf(value) != RVK_STRUCT || !value->pObj) return false;
  const int32_t kind = value->pObj->objectKind;
  return kind == OBJECT_KIND_PROPERTY_PAIR || kind == OBJECT_KIND_ACCESSOR;
}

namespace {

// A getter or setter without code of its own runs the native routine its member
// "[[Call_Cpp_Builtin]]" points to (on the method, else on the accessor object).
bool HasNoCode(const CScriptRef* method) { return !method->script && !method->builtin && !method->function; }

bool CallCppBuiltin(KXObjectBase* self, CScriptRef* method, KXObjectBase* accessor, int argc, RValue* values) {
  const int32_t id = VarName_Find("[[Call_Cpp_Builtin]]");
  if (id < 0) return false;
  const RValue* routine = FindOwnSlot(method, id);
  if (!routine || RValueKindOf(routine) != RVK_PTR) routine = FindOwnSlot(accessor, id);
  if (!routine || RValueKindOf(routine) != RVK_PTR || !routine->ptr) return false;
  OwnerScope owner(self);
  reinterpret_cast<AccessorNativeRoutine>(routine->ptr)(self, argc, values);
  return true;
}

}  // namespace

void Accessor_Get(KXObjectBase* self, RValue* out, const RValue* accessor) {
  Fresh(out, RVK_UNDEFINED);
  if (!RValueIsAccessor(accessor)) return;
  KXObjectBase* a = accessor->pObj;
  if (a->objectKind == OBJECT_KIND_ACCESSOR) {
    Property_Get(a, self, out, ARRAY_INDEX_WHOLE);
    return;
  }
  CScriptRef* getter = AccessorMethod(a, kGetterId);
  if (!getter) return;
  if (HasNoCode(getter)) {
    CallCppBuiltin(self, getter, a, 0, out);
    return;
  }
  Method_Invoke(self, self, out, getter, 0, nullptr);
}

void Accessor_Set(KXObjectBase* self, const RValue* value, const RValue* accessor) {
  if (!RValueIsAccessor(accessor)) return;
  KXObjectBase* a = accessor->pObj;
  if (a->objectKind == OBJECT_KIND_ACCESSOR) {
    Property_Set(a, self, value, ARRAY_INDEX_WHOLE);
    return;
  }
  CScriptRef* setter = AccessorMethod(a, kSetterId);
  if (!setter) return;
  Held copy;
  RValueCopyConstruct(&copy.v, value);
  if (HasNoCode(setter)) {
    CallCppBuiltin(self, setter, a, 1, &copy.v);
    return;
  }
  Held ignored;
  Method_Invoke(self, self, &ignored.v, setter, 1, &copy.v);
}

void Property_GetThroughAccessor(KXObjectBase* object, RValue* value, const char*) {
  if (!RValueIsAccessor(value)) return;
  const RValue accessor = *value;
  Accessor_Get(object, value, &accessor);
}

bool ArrayObject_Get(const RValue* value, const RValue* key, RValue* out) {
  Fresh(out, RVK_UNDEFINED);
  if (RValueKindOf(value) != RVK_STRUCT || !value->pObj) return false;
  KXObjectBase* o = value->pObj;
  if (HasClass(o, "Array")) {
    const uint32_t kind = RValueKindOf(key);
    if (kind == RVK_UNDEFINED) return true;
    double d = 0;
    if (kind == RVK_INT32 || kind == RVK_REF) {
      d = key->v32;
    } else if (kind == RVK_INT64) {
      d = static_cast<double>(key->v64);
    } else if (kind == RVK_NUMBER || kind == RVK_BOOL) {
      d = key->val;
    } else {
      d = -1;
    }
    if (d >= 0 && d == std::floor(d)) {
      if (d < ElementCount(o)) {
        if (RValue* slot = ElementSlot(o, static_cast<int32_t>(d))) RValueCopyConstruct(out, slot);
      }
      return true;
    }
  }
  Held name;
  JS_ToString(&name.v, key);
  RValue member;
  Property_Get(o, &member, name.v.pRefString && name.v.pRefString->text ? name.v.pRefString->text : "");
  if (IsUnset(&member)) return false;
  RValueCopyConstruct(out, &member);
  return true;
}

void ArrayObject_SetElement(KXObjectBase* object, int32_t index, const RValue* value) {
  if (index < 0) return;
  KXObjectBase* store = ElementStore(object);
  if (!store) {
    store = NewElementStore(0);
    RValue v;
    Fresh(&v, RVK_STRUCT);
    v.pObj = store;
    StoreMember(object, ElementsId(), &v, PROPERTY_HIDDEN);
  }
  if (!store->slots) store->slotCapacity = 0;  // a recycled object keeps a capacity but no slots
  if (index >= store->slotCapacity) {
    const int64_t grown = std::max<int64_t>(int64_t{store->slotCapacity} * 3 / 2, int64_t{index} + 1);
    if (grown > INT32_MAX / static_cast<int64_t>(sizeof(RValue))) {
      Error_Raise("Out of memory growing an array object to %d elements", index + 1);
      return;
    }
    auto* slots = static_cast<RValue*>(VN_REALLOC(store->slots, static_cast<size_t>(grown) * sizeof(RValue)));
    if (!slots) {
      Error_Raise("Out of memory growing an array object to %d elements", index + 1);
      return;
    }
    for (int64_t i = store->slotCapacity; i < grown; ++i) {
      slots[i].v64 = 0;
      slots[i].flags = 0;
      slots[i].kind = RVK_UNSET;
    }
    store->slots = slots;
    store->slotCapacity = static_cast<int32_t>(grown);
  }
  // The skipped places read as undefined, all but the one just below the index.
  for (int32_t i = store->slotCount; i + 1 < index; ++i)
    if (IsUnset(&store->slots[i])) Fresh(&store->slots[i], RVK_UNDEFINED);
  if (index >= store->slotCount) store->slotCount = index + 1;
  OwnerScope owner(store);
  RValueAssign(&store->slots[index], value);
  store->slots[index].flags = PROPERTY_HIDDEN;
}

void ArrayObject_New(RValue* out) {
  Object_New(out);
  out->pObj->className = "Array";
  out->pObj->getOwnPropertyHook = reinterpret_cast<KXPropertyHook>(&ArrayGet);
}

void Arguments_Create(RValue* out, KXObjectBase* method, int32_t count, const RValue* values,
                      bool withoutCallee) {
  Object_New(out);
  KXObjectBase* o = out->pObj;
  o->className = "Arguments";
  o->getOwnPropertyHook = reinterpret_cast<KXPropertyHook>(&ArgumentsGet);
  if (count < 0) count = 0;
  o->AddReal("length", static_cast<double>(count), PROPERTY_HIDDEN);
  int32_t declared = 0;
  if (method) {
    RValue length;
    Property_Get(method, &length, "length");
    if (RValueKindOf(&length) == RVK_NUMBER && length.val > 0 && length.val < 65536)
      declared = static_cast<int32_t>(length.val);
  }
  const int32_t size = std::max(declared, count);
  KXObjectBase* store = NewElementStore(size);
  store->slotCount = size;
  for (int32_t i = 0; i < size; ++i) Fresh(&store->slots[i], RVK_UNDEFINED);
  RValue holder;
  Fresh(&holder, RVK_STRUCT);
  holder.pObj = store;
  StoreMember(o, ElementsId(), &holder, PROPERTY_HIDDEN);
  {
    OwnerScope owner(store);
    for (int32_t i = count - 1; i >= 0; --i) {
      RValueAssign(&store->slots[i], &values[i]);
      store->slots[i].flags = PROPERTY_DATA;
    }
  }
  if (!withoutCallee && method) {
    RValue callee;
    Fresh(&callee, RVK_STRUCT);
    callee.pObj = method;
    callee.flags = PROPERTY_DATA;
    PutHookOf(o)(o, "callee", &callee, false);
  }
}

RValue* Arguments_Element(KXObjectBase* arguments, int32_t index) {
  if (!arguments || !HasClass(arguments, "Arguments") || index < 0) return nullptr;
  KXObjectBase* store = ElementStore(arguments);
  if (!store || !store->slots || index >= store->slotCount) return nullptr;
  return &store->slots[index];
}

void Error_Create(RValue* out, const char* name, KXObjectBase* prototype, const char* message) {
  Object_New(out);
  KXObjectBase* e = out->pObj;
  e->className = "Error";
  if (prototype) {
    e->prototype = prototype;
    GC_WriteBarrier(e, prototype);
  }
  e->AddString("message", message ? message : "", PROPERTY_DATA);
  e->AddString("name", name ? name : "Error", PROPERTY_DATA);
  int32_t count = 0;
  char** texts = StackTrace_CollectTexts(&count);
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  for (int32_t i = 0; i < count; ++i) {
    Text_AppendToBuffer(&write, &start, &capacity, texts[i]);
    Text_AppendToBuffer(&write, &start, &capacity, "\n");
  }
  StackTrace_FreeTexts(texts, count);
  e->AddString("callstack", start ? start : "", PROPERTY_DATA);
  VN_FREE(start);
}

KXObjectBase* ReferenceError_GetPrototype() {
  if (!s_ReferenceErrorPrototype) {
    RValue p;
    Object_New(&p);
    p.pObj->className = "ReferenceError";
    GC_AddRootObject(p.pObj);
    s_ReferenceErrorPrototype = p.pObj;
  }
  return s_ReferenceErrorPrototype;
}

void Object_ReleasePrototypes() {
  KXObjectBase** cells[] = {&s_ReferenceErrorPrototype, &s_ObjectPrototype};
  for (KXObjectBase** cell : cells) {
    if (*cell) GC_RemoveRootObject(*cell);
    *cell = nullptr;
  }
}

void VM_ThrowReferenceError(const char* text) {
  Held error;
  Error_Create(&error.v, "ReferenceError", ReferenceError_GetPrototype(), text);
  VM_Throw(&error.v);
}
