// What the variable layer asks of rooms, object definitions and instances: the runner fills
// in these operations, tests plug in a fake. Without them there is no room and no instance.
#pragma once
#include <cstdint>

class KXObjectBase;

// Instance flag bits the variable layer tests.
constexpr uint32_t INSTANCE_FLAG_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_DESTROY_PENDING = 0x100000;
// Eligible: none of these (destroyed, deactivated, destroy pending).
constexpr uint32_t INSTANCE_GONE_MASK = 0x100003;
// Alive: none of these (deactivated instances count).
constexpr uint32_t INSTANCE_DEAD_MASK = 0x100001;

// Answers false to stop the walk.
using InstanceVisitFn = bool (*)(KXObjectBase* instance, void* context);

// Where the instances of an object index are found, in the order they are asked for.
enum InstanceSource : int32_t {
  INSTANCES_LISTED = 0,          // the object's instance list with descendants
  INSTANCES_CHANGED_OBJECT = 1,  // instances whose object changed this step
  INSTANCES_ACTIVATED = 2,       // instances activated this step
};

struct InstanceSeam {
  // The instance with that id whatever its flags, or null.
  KXObjectBase* (*findById)(int32_t id);
  uint32_t (*flags)(const KXObjectBase* instance);
  // Walks the current room's active list in order; false when there is no current room.
  bool (*forEachInRoom)(InstanceVisitFn visit, void* context);
  // Walks one source of the instances of an object index. The pending sources give only the
  // instances whose object is the object or one of its descendants; nothing for an index
  // without an object.
  void (*forEachOfObject)(int32_t objectIndex, InstanceSource source, InstanceVisitFn visit,
                          void* context);
  // The object's name, or null when the index names no object.
  const char* (*objectName)(int32_t objectIndex);
  // The index of the instance's object, -1 when it has none.
  int32_t (*objectIndex)(const KXObjectBase* instance);
};

// Null until the runner installs its operations.
extern const InstanceSeam* g_InstanceSeam;
