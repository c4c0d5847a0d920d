// The room seam and the instance seam over the current room: what event dispatch, instance
// iteration, `with` and variables by id ask of rooms and instances; and what the method
// built-ins ask of an instance.
#include "engine/lib/method_builtins.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"

namespace {

CInstance* AsInstance(KXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

bool HasRoom() { return Room_Current() != nullptr; }
bool RoomPersistent() { return Room_Current() && Room_Current()->persistent; }
int32_t NewRoomCode() { return g_NewRoomCode; }

KXObjectBase* ListFirst(RoomInstanceList list) {
  CRoom* room = Room_Current();
  if (!room) return nullptr;
  return list == ROOM_LIST_ACTIVE ? room->active.first : room->inactive.first;
}

KXObjectBase* ListNext(RoomInstanceList, KXObjectBase* o) {
  CInstance* in = AsInstance(o);
  return in ? in->roomNext : nullptr;
}

InstancePendingArray PendingOf(RoomPendingArray which) {
  return which == ROOM_PENDING_OBJECT_CHANGES ? INSTANCE_PENDING_OBJECT_CHANGES : INSTANCE_PENDING_ACTIVATIONS;
}
int32_t PendingCount(RoomPendingArray which) { return InstancePending_Count(PendingOf(which)); }
KXObjectBase* PendingAt(RoomPendingArray which, int32_t i) { return InstancePending_At(PendingOf(which), i); }

bool OnInactiveList(KXObjectBase* o) {
  CInstance* in = AsInstance(o);
  return in && (in->flags & INSTANCE_FLAG_ON_INACTIVE_LIST);
}

bool ForEachInRoom(InstanceVisitFn visit, void* context) {
  CRoom* room = Room_Current();
  if (!room) return false;
  for (CInstance* in = room->active.first; in;) {
    CInstance* following = in->roomNext;
    if (!visit(in, context)) break;
    in = following;
  }
  return true;
}

bool Belongs(const CInstance* in, int32_t object) {
  if (in->objectIndex == object) return in->objectDef != nullptr;
  return Object_IsChildOf(in->objectDef, object);
}

void ForEachOfObject(int32_t object, InstanceSource source, InstanceVisitFn visit, void* context) {
  const CObjectDef* def = Object_FindByIndex(object);
  if (!def) return;
  if (source == INSTANCES_LISTED) {
    for (const InstanceListNode* n = def->instancesWithDescendants.first; n;) {
      const InstanceListNode* following = n->next;
      if (!visit(n->instance, context)) return;
      n = following;
    }
    return;
  }
  const InstancePendingArray which =
      source == INSTANCES_CHANGED_OBJECT ? INSTANCE_PENDING_OBJECT_CHANGES : INSTANCE_PENDING_ACTIVATIONS;
  for (int32_t i = 0; i < InstancePending_Count(which); ++i) {
    CInstance* in = InstancePending_At(which, i);
    if (!in || !Belongs(in, object)) continue;
    if (source == INSTANCES_ACTIVATED && !(in->flags & INSTANCE_FLAG_ON_INACTIVE_LIST)) continue;
    if (!visit(in, context)) return;
  }
}

const char* ObjectName(int32_t object) {
  const CObjectDef* def = Object_FindByIndex(object);
  return def ? def->name : nullptr;
}

constexpr RoomSeam kRoomSeam{HasRoom,      RoomPersistent, NewRoomCode,    ListFirst,
                             ListNext,     PendingCount,   PendingAt,      OnInactiveList,
                             Instance_SeamObjectIndex};
constexpr InstanceSeam kInstanceSeam{Instance_SeamFindById, Instance_SeamFlags, ForEachInRoom, ForEachOfObject,
                                     ObjectName, Instance_SeamObjectIndex};

int32_t MethodInstanceId(const KXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<const CInstance*>(o)->id : -1;
}

const char* MethodInstanceObjectName(const KXObjectBase* o) {
  if (!o || o->objectKind != OBJECT_KIND_INSTANCE) return nullptr;
  const CObjectDef* def = static_cast<const CInstance*>(o)->objectDef;
  return def ? def->name : ObjectName(static_cast<const CInstance*>(o)->objectIndex);
}

constexpr MethodInstanceSeam kMethodSeam{MethodInstanceId, MethodInstanceObjectName};

}  // namespace

void Room_InstallSeams() {
  g_RoomSeam = &kRoomSeam;
  g_InstanceSeam = &kInstanceSeam;
  g_MethodInstanceSeam = &kMethodSeam;
}
