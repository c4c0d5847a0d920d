// What event dispatch and instance iteration ask of the current room and its instances: the
// room layer fills in these operations, tests plug in a fake. Instance flags and lookups by id
// come through the variable layer's instance seam.
#pragma once
#include <cstdint>

class KXObjectBase;

// Instance flag: the instance survives room changes.
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;

enum RoomInstanceList : int32_t {
  ROOM_LIST_ACTIVE = 0,
  ROOM_LIST_INACTIVE = 1,
};

enum RoomPendingArray : int32_t {
  ROOM_PENDING_OBJECT_CHANGES = 0,  // instances whose object changed this step
  ROOM_PENDING_ACTIVATIONS = 1,     // pending activation changes
};

struct RoomSeam {
  bool (*hasRoom)();
  bool (*roomPersistent)();
  // The pending room code: -1 when no room change is pending.
  int32_t (*newRoomCode)();
  // A list of the current room from its head; listNext answers the successor, null at the end.
  KXObjectBase* (*listFirst)(RoomInstanceList list);
  KXObjectBase* (*listNext)(RoomInstanceList list, KXObjectBase* instance);
  int32_t (*pendingCount)(RoomPendingArray which);
  KXObjectBase* (*pendingAt)(RoomPendingArray which, int32_t index);
  bool (*onInactiveList)(KXObjectBase* instance);
  // The index of the instance's object (its definition), -1 when it has none.
  int32_t (*objectIndex)(const KXObjectBase* instance);
};

// Null until the room layer installs its operations: there is no current room then.
extern const RoomSeam* g_RoomSeam;
