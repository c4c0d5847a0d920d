// Event dispatch: the gates, the nesting limit and the published event globals.
#include "engine/runner/objects/event_dispatch.h"

#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/instance_seam.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_seam.h"
#include "engine/runner/objects/timeline.h"

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = 0;
int32_t g_EventDepth = 0;
bool g_ArgumentRelative = false;

const RoomSeam* g_RoomSeam = nullptr;

namespace {

// Sets the published event for a scope; restored however the scope ends.
class EventScope {
 public:
  EventScope(int32_t type, int32_t number, int32_t object)
      : type_(g_EventType), number_(g_EventNumber), object_(g_EventObject) {
    g_EventType = type;
    g_EventNumber = number;
    g_EventObject = object;
  }
  ~EventScope() {
    g_EventType = type_;
    g_EventNumber = number_;
    g_EventObject = object_;
  }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  int32_t type_, number_, object_;
};

class DepthScope {
 public:
  DepthScope() { ++g_EventDepth; }
  ~DepthScope() { --g_EventDepth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

bool HasRoom() { return g_RoomSeam && g_RoomSeam->hasRoom && g_RoomSeam->hasRoom(); }
bool RoomChangePending() { return g_RoomSeam && g_RoomSeam->newRoomCode && g_RoomSeam->newRoomCode() != -1; }
uint32_t FlagsOf(const KXObjectBase* instance) {
  return g_InstanceSeam && g_InstanceSeam->flags ? g_InstanceSeam->flags(instance) : 0;
}
int32_t ObjectOf(const KXObjectBase* instance) {
  return g_RoomSeam && g_RoomSeam->objectIndex ? g_RoomSeam->objectIndex(instance) : -1;
}

// Steps 4 to 7 of a dispatch: find, count, publish, run.
void Dispatch(KXObjectBase* self, KXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  const CObjectDef* def = Object_FindByIndex(objectIndex);
  if (!def) return;
  CEvent* event = def->FindEvent(type, subtype);
  if (!event) return;
  DepthScope depth;
  if (g_EventDepth > EVENT_DEPTH_LIMIT) {
    Error_Raise("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  EventScope scope(type, subtype, event->objectIndex);
  event->Execute(self, other);
}

// While a room change is pending only these run, and only where the instance outlives it.
bool PassesRoomChange(const KXObjectBase* instance, int32_t type) {
  if (!RoomChangePending()) return true;
  if (type != EVENT_CREATE && type != EVENT_DESTROY && type != EVENT_ALARM && type != EVENT_OTHER &&
      type != EVENT_PRECREATE)
    return false;
  if (FlagsOf(instance) & INSTANCE_FLAG_PERSISTENT) return true;
  return g_RoomSeam->roomPersistent && g_RoomSeam->roomPersistent();
}

}  // namespace

void CEvent::Execute(KXObjectBase* self, KXObjectBase* other) {
  const bool relative = g_ArgumentRelative;
  g_ArgumentRelative = false;
  RValue result;
  result.flags = 0;
  RValueInitUnset(&result);
  try {
    Code_Execute(self, other, code, &result, 0);
  } catch (...) {
    RValueDestroy(&result);
    g_ArgumentRelative = relative;
    throw;
  }
  RValueDestroy(&result);
  g_ArgumentRelative = relative;
}

void PerformEvent(KXObjectBase* instance, KXObjectBase* other, int32_t objectIndex, int32_t type,
                  int32_t subtype) {
  if (!instance || instance->objectKind != OBJECT_KIND_INSTANCE) {
    Error_Raise("Attempt to dispatch event on non-instance object");
    return;
  }
  if (!HasRoom()) return;
  if (type == EVENT_CLEANUP) {
    if (g_ErrorOccurred) return;
  } else if (!PassesRoomChange(instance, type)) {
    return;
  }
  Dispatch(instance, other, objectIndex, type, subtype);
}

void Event_Perform(KXObjectBase* instance, KXObjectBase* other, int32_t type, int32_t subtype) {
  if (!instance) return;
  try {
    PerformEvent(instance, other, ObjectOf(instance), type, subtype);
  } catch (const KXTSLException& e) {
    Exception_HandleUnhandled(e);
  }
}

void Event_PerformAll(int32_t type, int32_t subtype) {
  if (RoomChangePending() || !HasRoom()) return;
  KXObjectBase* instance = g_RoomSeam->listFirst(ROOM_LIST_ACTIVE);
  while (instance) {
    // Taken first: the event may destroy the instance; new ones join at the tail.
    KXObjectBase* following = g_RoomSeam->listNext(ROOM_LIST_ACTIVE, instance);
    if (!(FlagsOf(instance) & INSTANCE_GONE_MASK))
      PerformEvent(instance, instance, ObjectOf(instance), type, subtype);
    instance = following;
  }
}

void Event_PerformForObject(KXObjectBase* self, KXObjectBase* other, int32_t objectIndex, int32_t type,
                            int32_t subtype) {
  Dispatch(self, other, objectIndex, type, subtype);
}

void Event_PerformTimelineMoment(KXObjectBase* self, KXObjectBase* other, int32_t timelineIndex,
                                 int32_t position) {
  if (RoomChangePending()) return;
  CTimeLine* timeline = TimeLine_Find(timelineIndex);
  if (!timeline) return;
  const uintptr_t action = timeline->GetAction(position);
  if (action == 0) return;
  EventScope scope(EVENT_TYPE_TIMELINE, timeline->GetTime(position), timelineIndex);
  if (action & 1) {
    RValue result;
    result.flags = 0;
    RValueInitUnset(&result);
    try {
      Script_Perform(static_cast<int32_t>(action >> 1), self, other, 0, &result, nullptr);
    } catch (...) {
      RValueDestroy(&result);
      throw;
    }
    RValueDestroy(&result);
  } else {
    reinterpret_cast<CEvent*>(action)->Execute(self, other);
  }
}

void Event_PerformInherited(KXObjectBase* self, KXObjectBase* other) {
  const CObjectDef* running = Object_FindByIndex(g_EventObject);
  if (!running) {
    Error_Raise("Attempt to dispatch event on non-instance object");
    return;
  }
  PerformEvent(self, other, running->parent ? running->parent->objectIndex : -1, g_EventType, g_EventNumber);
}

void Event_PerformUser(KXObjectBase* self, KXObjectBase* other, int32_t n) {
  if (!self) return;
  PerformEvent(self, other, ObjectOf(self), EVENT_OTHER, n + 10);
}
