// Variables by id: choosing the instances a target names, element reads and writes on their
// slots, built-in variables through instances, and the reports of failed reads.
#include "engine/core/variables.h"

#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/instance_seam.h"
#include "engine/core/intrinsics.h"
#include "engine/core/object.h"
#include "engine/core/property.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"

const InstanceSeam* g_InstanceSeam = nullptr;

namespace {

constexpr uint32_t kTargetKinds = RVK_SET_NUMERIC | (1u << RVK_REF);

class WriteOwnerScope {  // balanced even when a setter throws
 public:
  explicit WriteOwnerScope(KXObjectBase* owner) { GC_PushWriteOwner(owner); }
  ~WriteOwnerScope() { GC_PopWriteOwner(); }
  WriteOwnerScope(const WriteOwnerScope&) = delete;
  WriteOwnerScope& operator=(const WriteOwnerScope&) = delete;
};

class CurrentSelfScope {  // arrays read for writing attach to the object being read
 public:
  explicit CurrentSelfScope(KXObjectBase* self) : saved_(g_CurrentSelf) { g_CurrentSelf = self; }
  ~CurrentSelfScope() { g_CurrentSelf = saved_; }
  CurrentSelfScope(const CurrentSelfScope&) = delete;
  CurrentSelfScope& operator=(const CurrentSelfScope&) = delete;

 private:
  KXObjectBase* saved_;
};

bool IsObjectIndex(int32_t target) { return target >= 0 && target < TARGET_INSTANCE_ID_BASE; }

uint32_t FlagsOf(const KXObjectBase* instance) {
  return g_InstanceSeam && g_InstanceSeam->flags ? g_InstanceSeam->flags(instance) : 0;
}
bool Eligible(const KXObjectBase* instance) { return !(FlagsOf(instance) & INSTANCE_GONE_MASK); }
bool Alive(const KXObjectBase* instance) { return !(FlagsOf(instance) & INSTANCE_DEAD_MASK); }

KXObjectBase* FindById(int32_t id) {
  return g_InstanceSeam && g_InstanceSeam->findById ? g_InstanceSeam->findById(id) : nullptr;
}

bool ForEachInRoom(InstanceVisitFn visit, void* context) {
  return g_InstanceSeam && g_InstanceSeam->forEachInRoom &&
         g_InstanceSeam->forEachInRoom(visit, context);
}

void ForEachOfObject(int32_t index, InstanceSource source, InstanceVisitFn visit, void* context) {
  if (g_InstanceSeam && g_InstanceSeam->forEachOfObject)
    g_InstanceSeam->forEachOfObject(index, source, visit, context);
}

const char* ObjectName(int32_t index) {
  return g_InstanceSeam && g_InstanceSeam->objectName && IsObjectIndex(index)
             ? g_InstanceSeam->objectName(index)
             : nullptr;
}

bool TakeFirstEligible(KXObjectBase* instance, void* context) {
  if (!Eligible(instance)) return true;
  *static_cast<KXObjectBase**>(context) = instance;
  return false;
}

KXObjectBase* FirstEligibleInRoom(bool* hasRoom) {
  KXObjectBase* found = nullptr;
  const bool room = ForEachInRoom(TakeFirstEligible, &found);
  if (hasRoom) *hasRoom = room;
  return found;
}

KXObjectBase* FirstEligibleFrom(int32_t index, InstanceSource source) {
  KXObjectBase* found = nullptr;
  ForEachOfObject(index, source, TakeFirstEligible, &found);
  return found;
}

KXObjectBase* FirstEligibleOfObject(int32_t index) {
  for (InstanceSource source : {INSTANCES_LISTED, INSTANCES_CHANGED_OBJECT, INSTANCES_ACTIVATED})
    if (KXObjectBase* found = FirstEligibleFrom(index, source)) return found;
  return nullptr;
}

// The instances a write reaches: listed ones are unique, pending ones may repeat them.
struct Gathered {
  std::vector<KXObjectBase*> instances;
  bool anyPending = false;
  bool unique = false;
};

bool GatherEligible(KXObjectBase* instance, void* context) {
  auto* g = static_cast<Gathered*>(context);
  g->anyPending = true;
  if (!Eligible(instance)) return true;
  if (g->unique)
    for (KXObjectBase* seen : g->instances)
      if (seen == instance) return true;
  g->instances.push_back(instance);
  return true;
}

void GatherOfObject(int32_t index, InstanceSource source, Gathered* g) {
  g->unique = source != INSTANCES_LISTED;
  ForEachOfObject(index, source, GatherEligible, g);
}

RValue* OwnSlot(KXObjectBase* object, int32_t id) {
  if (object->slots && id >= 0 && id < object->slotCount) return &object->slots[id];
  return object->FindHashedVariable(id);
}

bool IsInstance(const KXObjectBase* object) {
  return object->objectKind == OBJECT_KIND_INSTANCE;
}

bool IsBuiltInThroughInstance(const KXObjectBase* object, int32_t id) {
  return id >= 0 && id < Variable_BuiltInBoundary() && IsInstance(object);
}

void SetUndefined(RValue* v) {
  RValueDestroy(v);
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_UNDEFINED;
}

void StoreInto(KXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value) {
  WriteOwnerScope owner(object);
  if (RValue* slot = object->GetVariableSlot(id)) RValueSetElement(slot, value, object, arrayIndex);
}

// What a failed read by target reports.
struct ReadFailure {
  bool report = false;      // some reads fail without a message
  bool noInstance = false;  // the choice of instance failed
  KXObjectBase* chosen = nullptr;
};

void RaiseNoInstance(int32_t target) {
  const char* name = ObjectName(target);
  Error_Raise("Unable to find any instance for object index '%d' name '%s'", target,
              name ? name : "<undefined>");
}

// The index report when the element read failed on its bounds, else no instance, else last.
bool RaiseReadFailure(int32_t target, int32_t id, int32_t arrayIndex, const ReadFailure& f,
                      const RValue* owner) {
  if (g_ArrayIndexError.set) {
    Error_Raise("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index,
                g_ArrayIndexError.length, target, id, id, arrayIndex);
  } else if (f.noInstance) {
    RaiseNoInstance(target);
  } else if (owner) {
    Error_Raise("Unable to get variable %s from object %p\n", VarName_GetName(id),
                static_cast<void*>(f.chosen));
  } else {
    Error_Raise("Variable Get %d (%d, %d)", target, id, arrayIndex);
  }
  return false;
}

void ClearReadFlags() { g_ArrayIndexError.set = false; }

bool GetByIdChosen(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool writeMode,
                   bool grow, ReadFailure* f) {
  ClearReadFlags();
  if (target == TARGET_ALL) {
    bool hasRoom = false;
    KXObjectBase* first = FirstEligibleInRoom(&hasRoom);
    if (!hasRoom) return false;
    if (!first) {
      f->report = true;
      return false;
    }
    f->chosen = first;
    return Variable_GetSelf(first, id, arrayIndex, out, writeMode, grow);
  }
  if (target == TARGET_NOONE) {
    SetUndefined(out);
    return true;
  }
  KXObjectBase* chosen = nullptr;
  if (target == TARGET_GLOBAL) {
    chosen = g_GlobalObject;
  } else if (IsObjectIndex(target)) {
    chosen = FirstEligibleOfObject(target);
    if (!chosen) return true;  // no instance: nothing read, out as it was
  } else if (target >= TARGET_INSTANCE_ID_BASE) {
    chosen = FindById(target);
    if (!chosen || !Alive(chosen)) return true;
  }
  f->report = true;
  if (!chosen) {
    f->noInstance = true;
    return false;
  }
  f->chosen = chosen;
  return Variable_GetSelf(chosen, id, arrayIndex, out, writeMode, grow);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// One object

bool Variable_GetSelf(KXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out,
                      bool writeMode, bool grow) {
  RValueDestroy(out);
  RValueInitUnset(out);
  if (!object) return false;
  if (IsBuiltInThroughInstance(object, id))
    return Variable_GetBuiltIn(object, id, arrayIndex, out);
  CurrentSelfScope owner(object);
  if (RValue* slot = OwnSlot(object, id))
    return RValueGetElement(out, slot, object, arrayIndex, writeMode, grow);
  // An inherited accessor reads for the object asked, whose data it serves.
  for (KXObjectBase* p = object->prototype; p; p = p->prototype)
    if (RValue* slot = OwnSlot(p, id))
      return RValueGetElement(out, slot, RValueIsProperty(slot) ? object : p, arrayIndex, writeMode, grow);
  if (!writeMode) return false;
  RValue* slot = object->GetVariableSlot(id);
  if (!slot) return false;
  RValueDestroy(slot);
  RefDynamicArrayOfRValue* array = Array_CreateEmpty();
  slot->pArray = array;
  slot->kind = RVK_ARRAY;
  GC_WriteBarrier(object, array);
  return RValueGetElement(out, slot, object, arrayIndex, writeMode, grow);
}

bool Variable_SetSelf(KXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (!object) return false;
  if (IsBuiltInThroughInstance(object, id)) {
    if (Variable_BuiltInSettable(id)) return Variable_SetBuiltIn(object, id, arrayIndex, value);
    Error_Raise("unable to set built in variable %s\n", Variable_BuiltInName(id));
    return false;
  }
  WriteOwnerScope owner(object);
  RValue* slot = OwnSlot(object, id);
  if (!slot && object->prototype) {
    RValue* inherited = OwnSlot(object->prototype, id);
    if (inherited && RValueIsProperty(inherited)) {
      RValueAssignThroughProperty(inherited, value, object, arrayIndex);
      return true;
    }
  }
  if (!slot) slot = object->GetVariableSlot(id);
  if (!slot) return false;
  RValueSetElement(slot, value, object, arrayIndex);
  return true;
}

// ---------------------------------------------------------------------------------------
// Targets

bool Variable_GetById(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool writeMode,
                      bool grow) {
  ReadFailure f;
  if (GetByIdChosen(target, id, arrayIndex, out, writeMode, grow, &f)) return true;
  return f.report ? RaiseReadFailure(target, id, arrayIndex, f, nullptr) : false;
}

bool Variable_ReadById(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
  ClearReadFlags();
  KXObjectBase* chosen = nullptr;
  if (target == TARGET_ALL) {
    chosen = FirstEligibleInRoom(nullptr);
  } else if (IsObjectIndex(target)) {
    chosen = FirstEligibleOfObject(target);
  } else if (target >= TARGET_INSTANCE_ID_BASE) {
    KXObjectBase* instance = FindById(target);
    if (instance && Alive(instance)) chosen = instance;
  }
  ReadFailure f;
  f.chosen = chosen;
  f.noInstance = chosen == nullptr;
  if (chosen && Variable_GetSelf(chosen, id, arrayIndex, out, false, false)) return true;
  return RaiseReadFailure(target, id, arrayIndex, f, nullptr);
}

bool Variable_SetById(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  Gathered g;
  if (target == TARGET_ALL) {
    if (!ForEachInRoom(GatherEligible, &g)) return false;
    if (g.instances.empty()) {
      Error_Raise("Unable to find any instance for object index '%d'", target);
      return false;
    }
  } else if (IsObjectIndex(target)) {
    GatherOfObject(target, INSTANCES_LISTED, &g);
    const bool listed = !g.instances.empty();
    g.anyPending = false;
    GatherOfObject(target, INSTANCES_CHANGED_OBJECT, &g);
    GatherOfObject(target, INSTANCES_ACTIVATED, &g);
    if (!listed && !g.anyPending) {
      const char* name = ObjectName(target);
      Error_Raise("Unable to find any instance for object index '%d' name '%s'", target,
                  name ? name : "(null)");
      return false;
    }
  } else if (target >= TARGET_INSTANCE_ID_BASE) {
    KXObjectBase* instance = FindById(target);
    if (!instance) {
      Error_Raise("Unable to find any instance for object index '%d'", target);
      return false;
    }
    if (Alive(instance)) g.instances.push_back(instance);
  } else {
    return false;
  }
  for (KXObjectBase* instance : g.instances) Variable_SetSelf(instance, id, arrayIndex, value);
  return true;
}

bool Variable_SetSlotById(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  Gathered g;
  if (target == TARGET_ALL) {
    ForEachInRoom(GatherEligible, &g);
  } else if (IsObjectIndex(target)) {
    GatherOfObject(target, INSTANCES_LISTED, &g);
    GatherOfObject(target, INSTANCES_CHANGED_OBJECT, &g);
  } else if (target >= TARGET_INSTANCE_ID_BASE) {
    KXObjectBase* instance = FindById(target);
    if (instance && Alive(instance)) g.instances.push_back(instance);
  } else {
    return false;
  }
  for (KXObjectBase* instance : g.instances) StoreInto(instance, id, arrayIndex, value);
  return true;
}

// ---------------------------------------------------------------------------------------
// Values

bool Variable_GetOnValue(const RValue* owner, int32_t id, int32_t arrayIndex, RValue* out,
                         bool writeMode, bool grow) {
  ReadFailure f;
  int32_t target = 0;
  bool ok;
  if (RValueKindOf(owner) == RVK_STRUCT) {
    ClearReadFlags();
    f.report = true;
    f.chosen = owner->pObj;
    ok = Variable_GetSelf(owner->pObj, id, arrayIndex, out, writeMode, grow);
  } else {
    target = RValueToInt32(owner);
    ok = GetByIdChosen(target, id, arrayIndex, out, writeMode, grow, &f);
  }
  if (ok) return true;
  return f.report ? RaiseReadFailure(target, id, arrayIndex, f, owner) : false;
}

bool Variable_ReadOnValue(const RValue* owner, int32_t id, int32_t arrayIndex, RValue* out) {
  const uint32_t kind = RValueKindOf(owner);
  if (kind == RVK_STRUCT) return Variable_GetSelf(owner->pObj, id, arrayIndex, out, false, false);
  if (RValueKindIn(kind, kTargetKinds))
    return Variable_ReadById(RValueToInt32(owner), id, arrayIndex, out);
  return false;
}

bool Variable_SetOnValue(const RValue* owner, int32_t id, int32_t arrayIndex, const RValue* value) {
  const uint32_t kind = RValueKindOf(owner);
  if (kind == RVK_STRUCT) return Variable_SetSelf(owner->pObj, id, arrayIndex, value);
  if (RValueKindIn(kind, kTargetKinds))
    return Variable_SetById(RValueToInt32(owner), id, arrayIndex, value);
  return false;
}

bool Variable_SetSlotOnValue(const RValue* owner, int32_t id, int32_t arrayIndex,
                             const RValue* value) {
  if (RValueKindOf(owner) == RVK_STRUCT) return Variable_SetSelf(owner->pObj, id, arrayIndex, value);
  return Variable_SetSlotById(RValueToInt32(owner), id, arrayIndex, value);
}

KXObjectBase* Instance_FindFirstOfObject(int32_t index) {
  if (IsObjectIndex(index)) {
    if (KXObjectBase* listed = FirstEligibleFrom(index, INSTANCES_LISTED)) {
      if (KXObjectBase* activated = FirstEligibleFrom(index, INSTANCES_ACTIVATED)) return activated;
      if (KXObjectBase* changed = FirstEligibleFrom(index, INSTANCES_CHANGED_OBJECT)) return changed;
      return listed;
    }
  }
  if (KXObjectBase* instance = FindById(index)) return instance;
  RaiseNoInstance(index);
  return nullptr;
}

const char* Variable_TargetName(KXObjectBase* self, KXObjectBase* other, int32_t target) {
  static const char kUnknown[] = "<unknown_object>";
  RValue t;
  t.v64 = 0;
  t.flags = 0;
  RValueFromReal(&t, target);
  KXObjectBase* o = Target_FirstInstance(self, other, &t);
  if (!o) return kUnknown;
  switch (o->objectKind) {
    case OBJECT_KIND_INSTANCE: {
      const int32_t index =
          g_InstanceSeam && g_InstanceSeam->objectIndex ? g_InstanceSeam->objectIndex(o) : -1;
      const char* name = index >= 0 ? ObjectName(index) : nullptr;
      return name ? name : kUnknown;
    }
    case OBJECT_KIND_PROPERTY_PAIR:
    case OBJECT_KIND_ACCESSOR: return "accessor";
    case OBJECT_KIND_METHOD: return "function";
    default: break;
  }
  const char* name = o->className;
  if (!name) return kUnknown;
  if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
  if (std::strncmp(name, "tsl_Script_", 11) == 0) return name + 11;
  return name;
}
