// Instance creation, destruction, object change, activation and the counts that see them.
#include "engine/runner/instances/instance_lifecycle.h"

#include <cstring>

#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/variables.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_layers.h"
#include "engine/platform/console.h"

namespace {

constexpr uint32_t kSequenceFlags = 0x830000;
constexpr int32_t kWholeVariable = static_cast<int32_t>(0x80000000u);
constexpr uint32_t kDeadFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING;

bool Gone(const CInstance* in) { return (in->flags & INSTANCE_GONE_MASK) != 0; }

CInstance* AsInstance(KXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

bool Belongs(const CInstance* in, int32_t object) {
  if (in->objectIndex == object) return in->objectDef != nullptr;
  return Object_IsChildOf(in->objectDef, object);
}

struct Cached {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  void Append(CInstance* in) {
    if (count == capacity) {
      const int32_t grown = capacity ? capacity * 2 : 32;
      items = static_cast<CInstance**>(VN_REALLOC(items, static_cast<size_t>(grown) * sizeof(CInstance*)));
      capacity = grown;
    }
    items[count++] = in;
  }
};
Cached s_Active, s_Deactivated;

// The instances the active list holds, in order: the room's active list, then instances
// activated earlier in this step.
template <class Fn>
void WalkActive(Fn fn) {
  CRoom* room = Room_Current();
  if (!room) return;
  for (CInstance* in = room->active.first; in; in = in->roomNext)
    if (!Gone(in)) fn(in);
  if (InstancePending_Count(INSTANCE_PENDING_ACTIVATIONS) == 0) return;
  for (CInstance* in = room->inactive.first; in; in = in->roomNext)
    if (!Gone(in)) fn(in);
}

template <class Fn>
void WalkDeactivated(Fn fn) {
  CRoom* room = Room_Current();
  if (!room) return;
  auto deactivated = [](const CInstance* in) {
    return (in->flags & INSTANCE_FLAG_DEACTIVATED) && !(in->flags & kDeadFlags);
  };
  if (InstancePending_Count(INSTANCE_PENDING_ACTIVATIONS) != 0)
    for (CInstance* in = room->active.first; in; in = in->roomNext)
      if (deactivated(in)) fn(in);
  for (CInstance* in = room->inactive.first; in; in = in->roomNext)
    if (deactivated(in)) fn(in);
}

void PerformOn(CInstance* in, int32_t type) { Event_Perform(in, in, type, 0); }

// Steps 3 to 6 of a change, for an instance known to differ from the object.
void ChangeWithEvents(CInstance* in, int32_t object, bool runEvents) {
  if (runEvents && !(in->flags & INSTANCE_FLAG_EVENTS_DONE)) {
    PerformOn(in, EVENT_DESTROY);
    PerformOn(in, EVENT_CLEANUP);
  }
  Instance_ChangeObject(in, object);
  if (runEvents) {
    PerformOn(in, EVENT_PRECREATE);
    PerformOn(in, EVENT_CREATE);
  }
}

void DestroyMarked(CInstance* in) {
  in->flags |= INSTANCE_FLAG_EVENTS_DONE;
  PerformOn(in, EVENT_DESTROY);
  PerformOn(in, EVENT_CLEANUP);
  in->flags |= INSTANCE_FLAG_DESTROYED;
  ++g_DestroyedInstanceCount;
  if (in->flags & INSTANCE_FLAG_DEACTIVATED) g_DeactiveListDirty = true;
  else g_ActiveListDirty = true;
}

bool Outside(const CInstance* in, float l, float t, float r, float b) {
  return in->bboxTop > b || t > in->bboxBottom || in->bboxLeft > r || l > in->bboxRight;
}

void ComputeBox(CInstance* in) { Instance_RefreshBox(in); }

// Steps after the room made the instance: the sequence link, Pre-Create, the creation struct,
// Create.
CInstance* FinishCreation(CInstance* in, KXObjectBase* sequenceInstance, KXObjectBase* createStruct) {
  if (sequenceInstance) {
    in->flags |= kSequenceFlags;
    in->sequenceInstance = sequenceInstance;
    GC_WriteBarrier(in, sequenceInstance);
  }
  PerformOn(in, EVENT_PRECREATE);
  Instance_ApplyCreateStruct(in, createStruct);
  PerformOn(in, EVENT_CREATE);
  in->flags |= INSTANCE_FLAG_CREATED;
  return in;
}

bool SpriteExists(int32_t sprite) {
  return g_InstanceSpriteSeam && g_InstanceSpriteSeam->exists && g_InstanceSpriteSeam->exists(sprite);
}

}  // namespace

// --- Creation ----------------------------------------------------------------------------------

CInstance* Instance_CreateDepth(int32_t object, float x, float y, float depth, KXObjectBase* sequenceInstance,
                                KXObjectBase* createStruct) {
  CRoom* room = Room_Current();
  if (!room) return nullptr;
  if (!Object_Exists(object)) {
    Error_Raise("Creating instance for non-existing object: %d", object);
    return nullptr;
  }
  return FinishCreation(room->AddNewInstanceAtDepth(x, y, depth, object), sequenceInstance, createStruct);
}

CInstance* Instance_CreateOnLayer(int32_t object, float x, float y, int32_t layerId, KXObjectBase* sequenceInstance,
                                  KXObjectBase* createStruct) {
  CRoom* room = Room_Current();
  if (!room) return nullptr;
  if (!Object_Exists(object)) {
    Error_Raise("Creating instance for non-existing object: %d", object);
    return nullptr;
  }
  CInstance* in = room->AddNewInstanceOnLayer(x, y, layerId, object);
  if (!in) {
    g_ErrorConsole->Output("Specified layer does not exist\n");
    return nullptr;
  }
  return FinishCreation(in, sequenceInstance, createStruct);
}

CInstance* Instance_CreateOnNamedLayer(int32_t object, float x, float y, const char* layer,
                                       KXObjectBase* sequenceInstance, KXObjectBase* createStruct) {
  CRoom* room = Room_Current();
  if (!room) return nullptr;
  if (!Object_Exists(object)) {
    Error_Raise("Creating instance for non-existing object: %d", object);
    return nullptr;
  }
  const int32_t id = layer && g_RoomLayerSeam && g_RoomLayerSeam->findByName ? g_RoomLayerSeam->findByName(room, layer)
                                                                            : -1;
  CInstance* in = id == -1 ? nullptr : room->AddNewInstanceOnLayer(x, y, id, object);
  if (!in) {
    Error_Raise("instance_create_layer :: specified layer \"%s\" does not exist", layer ? layer : "");
    return nullptr;
  }
  return FinishCreation(in, sequenceInstance, createStruct);
}

void Instance_ApplyCreateStruct(CInstance* in, KXObjectBase* s) {
  if (!in || !s || !s->variables) return;
  const IntHashMap* map = s->variables;
  for (int32_t i = 0; i < map->capacity; ++i) {
    const IntHashSlot* slot = &map->slots[i];
    if (slot->hash <= 0) continue;
    const int32_t id = slot->key;
    auto* value = static_cast<RValue*>(slot->value);
    if (!Variable_SetSelf(in, id, kWholeVariable, value)) continue;
    RValue* held = in->GetVariableSlot(id);
    if (!held || RValueKindOf(held) != RVK_STRUCT || !held->pObj || held->pObj->objectKind != OBJECT_KIND_METHOD)
      continue;
    auto* method = static_cast<CScriptRef*>(held->pObj);
    if (RValueKindOf(&method->boundSelf) != RVK_STRUCT || method->boundSelf.pObj != s) continue;
    // A method bound to the struct is rebound to the instance, here and in the struct.
    auto* copy = new CScriptRef();
    copy->script = method->script;
    copy->builtin = method->builtin;
    copy->function = method->function;
    copy->functionObject = method->functionObject;
    copy->hasInstanceHook = method->hasInstanceHook;
    copy->constructHook = method->constructHook;
    copy->name = method->name;
    GC_PushWriteOwner(copy);
    RValueAssign(&copy->staticValue, &method->staticValue);
    RValue self;
    self.flags = 0;
    self.kind = RVK_STRUCT;
    self.pObj = in;
    RValueAssign(&copy->boundSelf, &self);
    GC_PopWriteOwner();
    GC_PushWriteOwner(method);
    RValueAssign(&method->boundSelf, &self);
    GC_PopWriteOwner();
    RValue stored;
    stored.flags = 0;
    stored.kind = RVK_STRUCT;
    stored.pObj = copy;
    GC_PushWriteOwner(in);
    RValueAssign(held, &stored);
    GC_PopWriteOwner();
  }
}

CInstance* Instance_Copy(CInstance* self, bool runEvents) {
  CRoom* room = Room_Current();
  if (!room || !self) return nullptr;
  const int32_t id = Instance_NextId();
  auto* in = new CInstance(self->x, self->y, id, self->objectIndex, false);
  in->CopyFrom(self, true);
  in->id = id;
  in->flags = self->flags & ~INSTANCE_FLAG_ON_LAYER;
  room->AddInstance(in);
  if (runEvents) {
    PerformOn(in, EVENT_PRECREATE);
    PerformOn(in, EVENT_CREATE);
    in->flags |= INSTANCE_FLAG_CREATED;
  }
  return in;
}

// --- Destruction -------------------------------------------------------------------------------

void Instance_Destroy(KXObjectBase* self, KXObjectBase* other, int32_t target, bool runDestroyEvent,
                      bool /*neverDefer*/) {
  InstanceIterator it;
  InstanceIterator_Init(&it, target, self, other, false);
  for (KXObjectBase* o; (o = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Next(&it)) {
    CInstance* in = AsInstance(o);
    if (!in || (in->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED))) continue;
    if (runDestroyEvent) {
      Instance_DestroyWithEvents(in);
    } else if (!(in->flags & INSTANCE_FLAG_EVENTS_DONE)) {
      in->flags |= INSTANCE_FLAG_EVENTS_DONE;  // Clean Up runs once
      PerformOn(in, EVENT_CLEANUP);
      in->flags |= INSTANCE_FLAG_DESTROYED;
      ++g_DestroyedInstanceCount;
      g_ActiveListDirty = true;
    } else {
      in->flags |= INSTANCE_FLAG_DESTROYED;
      ++g_DestroyedInstanceCount;
      g_ActiveListDirty = true;
    }
  }
}

void Instance_DestroyWithEvents(KXObjectBase* o) {
  CInstance* in = AsInstance(o);
  if (!in) {
    Error_Raise("not an instance");
    return;
  }
  if (in->flags & INSTANCE_FLAG_EVENTS_DONE) return;
  DestroyMarked(in);
}

void Instance_DestroyAtPosition(float x, float y) {
  CRoom* room = Room_Current();
  if (!room) return;
  for (CInstance* in = room->active.first; in;) {
    CInstance* following = in->roomNext;
    if (Instance_CollidePoint(in, x, y, true) && !(in->flags & INSTANCE_FLAG_EVENTS_DONE)) DestroyMarked(in);
    in = following;
  }
}

// --- Object change -----------------------------------------------------------------------------

void Instance_ChangeObject(CInstance* in, int32_t object) {
  InstancePending_Add(INSTANCE_PENDING_OBJECT_CHANGES, in);
  in->flags |= INSTANCE_FLAG_CHANGE_PENDING;
  in->objectIndex = object;
  if (!in->previousObject) in->previousObject = in->objectDef;
  CObjectDef* def = Object_FindByIndex(object);
  if (!def) {
    in->objectDef = nullptr;
    return;
  }
  in->objectDef = def;
  in->maskIndex = def->maskIndex;
  const bool newFormat = Data_NewFormat();
  if (!newFormat) in->depth = static_cast<float>(def->depth);
  if (def->flags & OBJECT_FLAG_SOLID) {
    in->flags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
  } else {
    in->flags &= ~INSTANCE_FLAG_SOLID;
    if (!g_CollisionAllInTree && !(def->flags & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE)))
      Instance_CollisionTreeRemove(in);
  }
  in->flags = (in->flags & ~INSTANCE_FLAG_VISIBLE) | ((def->flags & OBJECT_FLAG_VISIBLE) ? INSTANCE_FLAG_VISIBLE : 0);
  in->flags =
      (in->flags & ~INSTANCE_FLAG_PERSISTENT) | ((def->flags & OBJECT_FLAG_PERSISTENT) ? INSTANCE_FLAG_PERSISTENT : 0);
  in->SetSpriteIndex(def->spriteIndex);
  if (!newFormat) InstancePending_Add(INSTANCE_PENDING_DEPTH_CHANGES, in);
  in->MarkBBoxDirty();
}

void Instance_Change(KXObjectBase* o, int32_t object, bool runEvents) {
  if (!Object_Exists(object)) {
    Error_Raise("Asking to change into non-existing object: %d", object);
    return;
  }
  CInstance* in = AsInstance(o);
  if (in && in->objectIndex == object) return;
  if (!in) {
    Error_Raise("not an instance");
    return;
  }
  ChangeWithEvents(in, object, runEvents);
}

void Instance_ChangeAtPosition(float x, float y, int32_t object, bool runEvents) {
  if (!Object_Exists(object)) {
    Error_Raise("Asking to change into non-existing object: %d", object);
    return;
  }
  CRoom* room = Room_Current();
  if (!room) return;
  for (CInstance* in = room->active.first; in;) {
    CInstance* following = in->roomNext;
    if (Instance_CollidePoint(in, x, y, true)) {
      if (!Object_Exists(object)) Error_Raise("Asking to change into non-existing object: %d", object);
      else if (in->objectIndex != object) ChangeWithEvents(in, object, runEvents);
    }
    in = following;
  }
}

void Instance_ApplyPendingChanges() {
  for (int32_t i = 0; i < InstancePending_Count(INSTANCE_PENDING_OBJECT_CHANGES); ++i) {
    CInstance* in = InstancePending_At(INSTANCE_PENDING_OBJECT_CHANGES, i);
    if (in->flags & INSTANCE_FLAG_ON_INACTIVE_LIST) in->previousObject = nullptr;  // on no object list
    else in->ApplyObjectChange();
    in->flags &= ~INSTANCE_FLAG_CHANGE_PENDING;
  }
  InstancePending_Clear(INSTANCE_PENDING_OBJECT_CHANGES);
  if (InstancePending_Count(INSTANCE_PENDING_ACTIVATIONS) != 0) {
    if (CRoom* room = Room_Current()) room->UpdateInstanceLists();
    InstancePending_Clear(INSTANCE_PENDING_ACTIVATIONS);
  }
}

// --- Cached lists ------------------------------------------------------------------------------

InstanceArray Instance_GetActiveList(InstanceListVisitFn visit, void* context) {
  if (visit) {
    WalkActive([&](CInstance* in) { visit(in, context); });
    return InstanceArray{s_Active.items, s_Active.count};
  }
  if (g_ActiveListDirty) {
    s_Active.count = 0;
    g_ActiveListDirty = false;
    WalkActive([](CInstance* in) { s_Active.Append(in); });
  }
  return InstanceArray{s_Active.items, s_Active.count};
}

InstanceArray Instance_GetDeactivatedList(InstanceListVisitFn visit, void* context) {
  if (visit) {
    WalkDeactivated([&](CInstance* in) { visit(in, context); });
    return InstanceArray{s_Deactivated.items, s_Deactivated.count};
  }
  if (g_DeactiveListDirty) {
    s_Deactivated.count = 0;
    g_DeactiveListDirty = false;
    WalkDeactivated([](CInstance* in) { s_Deactivated.Append(in); });
  }
  return InstanceArray{s_Deactivated.items, s_Deactivated.count};
}

void Instance_FreeCachedLists() {
  VN_FREE(s_Active.items);
  VN_FREE(s_Deactivated.items);
  s_Active = Cached{};
  s_Deactivated = Cached{};
  g_ActiveListDirty = g_DeactiveListDirty = true;
}

// --- Deactivation and activation ---------------------------------------------------------------

void Instance_DeactivateAll(KXObjectBase* self, bool notMe) {
  const InstanceArray list = Instance_GetActiveList(nullptr, nullptr);
  // Deactivating marks the cache dirty, but the array stays as it was until the next rebuild.
  for (int32_t i = 0; i < list.count; ++i)
    if (!Gone(list.items[i])) list.items[i]->Deactivate();
  CInstance* me = AsInstance(self);
  if (me && notMe && !(me->flags & kDeadFlags)) me->Activate();
}

void Instance_DeactivateObject(KXObjectBase* self, KXObjectBase* other, int32_t target) {
  InstanceIterator it;
  InstanceIterator_Init(&it, target, self, other, false);
  for (KXObjectBase* o; (o = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Next(&it))
    if (CInstance* in = AsInstance(o); in && !Gone(in)) in->Deactivate();
}

void Instance_DeactivateRegion(KXObjectBase* self, float left, float top, float width, float height, bool inside,
                               bool notMe) {
  CRoom* room = Room_Current();
  if (!room) return;
  const float r = left + width, b = top + height;
  auto consider = [&](CInstance* in) {
    if (Gone(in)) return;
    ComputeBox(in);
    if (Outside(in, left, top, r, b) != inside) in->Deactivate();
  };
  for (CInstance* in = room->active.first; in; in = in->roomNext) consider(in);
  if (InstancePending_Count(INSTANCE_PENDING_ACTIVATIONS) != 0)
    for (CInstance* in = room->inactive.first; in; in = in->roomNext) consider(in);
  CInstance* me = AsInstance(self);
  if (me && notMe && !(me->flags & kDeadFlags) && (me->flags & INSTANCE_FLAG_DEACTIVATED)) me->Activate();
}

void Instance_ActivateAll() {
  const InstanceArray list = Instance_GetDeactivatedList(nullptr, nullptr);
  for (int32_t i = 0; i < list.count; ++i) {
    CInstance* in = list.items[i];
    if (!(in->flags & INSTANCE_FLAG_DEACTIVATED) || (in->flags & kDeadFlags)) continue;
    InstancePending_Add(INSTANCE_PENDING_ACTIVATIONS, in);
    in->SetDeactivated(false);
  }
}

void Instance_ActivateObject(KXObjectBase* self, KXObjectBase* other, int32_t target) {
  auto activate = [](CInstance* in) {
    if (in && (in->flags & INSTANCE_FLAG_DEACTIVATED) && !(in->flags & kDeadFlags)) in->Activate();
  };
  if (target == TARGET_SELF || target == TARGET_OTHER) {
    CInstance* in = AsInstance(target == TARGET_SELF ? self : other);
    if (in && !(in->flags & kDeadFlags)) in->Activate();
    return;
  }
  if (target >= TARGET_INSTANCE_ID_BASE) {
    activate(InstanceIdTable_Find(target));
    return;
  }
  if (target != TARGET_ALL && target < 0) return;
  const InstanceArray list = Instance_GetDeactivatedList(nullptr, nullptr);
  for (int32_t i = 0; i < list.count; ++i)
    if (target == TARGET_ALL || Belongs(list.items[i], target)) activate(list.items[i]);
}

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside) {
  struct Region {
    float l, t, r, b;
    bool inside;
  } region{left, top, left + width, top + height, inside};
  Instance_GetDeactivatedList(
      [](CInstance* in, void* context) {
        const Region& g = *static_cast<Region*>(context);
        bool outside;
        if (SpriteExists(in->spriteIndex) || SpriteExists(in->maskIndex)) {
          ComputeBox(in);
          outside = Outside(in, g.l, g.t, g.r, g.b);
        } else {
          outside = in->y > g.b || g.t > in->y || in->x > g.r || in->x < g.l;
        }
        if (outside != g.inside && (in->flags & INSTANCE_FLAG_DEACTIVATED) && !(in->flags & kDeadFlags))
          in->Activate();
      },
      &region);
}

// --- Counts ------------------------------------------------------------------------------------

int32_t Instance_Number(int32_t target) {
  CRoom* room = Room_Current();
  if (!room) return 0;
  if (target == TARGET_ALL) {
    int32_t n = 0;
    for (CInstance* in = room->active.first; in; in = in->roomNext) n += !Gone(in);
    return n;
  }
  if (target >= TARGET_INSTANCE_ID_BASE) {
    CInstance* in = InstanceIdTable_Find(target);
    return in && !Gone(in) ? 1 : 0;
  }
  if (target < 0) return 0;
  const CObjectDef* def = Object_FindByIndex(target);
  if (!def) return 0;
  int32_t n = 0;
  for (const InstanceListNode* node = def->instancesWithDescendants.first; node; node = node->next) {
    const CInstance* in = AsInstance(node->instance);
    if (in && !Gone(in) && !(in->flags & INSTANCE_FLAG_CHANGE_PENDING)) ++n;
  }
  for (int32_t i = 0; i < InstancePending_Count(INSTANCE_PENDING_OBJECT_CHANGES); ++i) {
    const CInstance* in = InstancePending_At(INSTANCE_PENDING_OBJECT_CHANGES, i);
    if (!Gone(in) && Belongs(in, target)) ++n;
  }
  for (int32_t i = 0; i < InstancePending_Count(INSTANCE_PENDING_ACTIVATIONS); ++i) {
    const CInstance* in = InstancePending_At(INSTANCE_PENDING_ACTIVATIONS, i);
    if ((in->flags & INSTANCE_FLAG_ON_INACTIVE_LIST) && !Gone(in) && Belongs(in, target)) ++n;
  }
  return n;
}

int32_t Instance_Exists(KXObjectBase* self, KXObjectBase* other, int32_t target) {
  if (target == TARGET_OTHER || target == TARGET_SELF) {
    const CInstance* in = AsInstance(target == TARGET_OTHER ? other : self);
    return in && !Gone(in) ? 1 : 0;
  }
  return Instance_Number(target);
}

KXObjectBase* Instance_Find(KXObjectBase* self, KXObjectBase* other, int32_t target, int32_t n) {
  InstanceIterator it;
  InstanceIterator_Init(&it, target, self, other, false);
  int32_t count = 0;
  for (KXObjectBase* o; (o = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Next(&it)) {
    const CInstance* in = AsInstance(o);
    if (!in || Gone(in)) continue;
    if (count++ == n) return o;
  }
  return nullptr;
}
