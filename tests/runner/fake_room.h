// Test fake of the current room behind the room seam and the instance seam: active and inactive
// lists, the two pending arrays, instance flags and objects, and the room's own state.
#pragma once
#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/instance_seam.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_seam.h"

namespace fakeroom {

class FakeRoom {
 public:
  FakeRoom() {
    current_ = this;
    g_RoomSeam = &kRoomSeam;
    g_InstanceSeam = &kInstanceSeam;
  }
  ~FakeRoom() {
    g_RoomSeam = nullptr;
    g_InstanceSeam = nullptr;
    current_ = nullptr;
  }
  FakeRoom(const FakeRoom&) = delete;
  FakeRoom& operator=(const FakeRoom&) = delete;

  // An instance of objectIndex; an active one joins the tail of the active list and its
  // object's instance lists.
  KXObjectBase* Add(int32_t objectIndex, uint32_t flags = 0, bool active = true) {
    KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    o->objectKind = OBJECT_KIND_INSTANCE;
    info_[o] = Info{nextId_++, objectIndex, flags};
    if (active) {
      this->active.push_back(o);
      Object_AddInstance(Object_FindByIndex(objectIndex), o);
    } else {
      inactive.push_back(o);
    }
    return o;
  }
  int32_t IdOf(const KXObjectBase* o) const { return info_.at(o).id; }
  void SetFlags(const KXObjectBase* o, uint32_t flags) { info_.at(o).flags = flags; }
  // Instances go back to plain structs before the collector stand-in frees them.
  void Release() {
    for (auto& [o, info] : info_) {
      Object_RemoveInstance(Object_FindByIndex(info.objectIndex), const_cast<KXObjectBase*>(o));
      const_cast<KXObjectBase*>(o)->objectKind = OBJECT_KIND_STRUCT;
    }
  }

  bool hasRoom = true;
  bool persistent = false;
  int32_t newRoomCode = -1;
  std::vector<KXObjectBase*> active, inactive, changed, activations;

 private:
  struct Info {
    int32_t id;
    int32_t objectIndex;
    uint32_t flags;
  };

  std::vector<KXObjectBase*>& List(RoomInstanceList list) { return list == ROOM_LIST_ACTIVE ? active : inactive; }
  std::vector<KXObjectBase*>& Pending(RoomPendingArray which) {
    return which == ROOM_PENDING_OBJECT_CHANGES ? changed : activations;
  }

  static bool HasRoom() { return current_->hasRoom; }
  static bool Persistent() { return current_->persistent; }
  static int32_t NewRoomCode() { return current_->newRoomCode; }
  static KXObjectBase* First(RoomInstanceList list) {
    auto& l = current_->List(list);
    return l.empty() ? nullptr : l.front();
  }
  // By position, so instances appended during a walk are reached too.
  static KXObjectBase* Next(RoomInstanceList list, KXObjectBase* o) {
    auto& l = current_->List(list);
    auto it = std::find(l.begin(), l.end(), o);
    return it == l.end() || it + 1 == l.end() ? nullptr : *(it + 1);
  }
  static int32_t PendingCount(RoomPendingArray which) {
    return static_cast<int32_t>(current_->Pending(which).size());
  }
  static KXObjectBase* PendingAt(RoomPendingArray which, int32_t i) {
    return current_->Pending(which)[static_cast<size_t>(i)];
  }
  static bool OnInactive(KXObjectBase* o) {
    auto& l = current_->inactive;
    return std::find(l.begin(), l.end(), o) != l.end();
  }
  static int32_t ObjectIndex(const KXObjectBase* o) {
    auto it = current_->info_.find(o);
    return it == current_->info_.end() ? -1 : it->second.objectIndex;
  }
  static KXObjectBase* FindById(int32_t id) {
    for (auto& [o, info] : current_->info_)
      if (info.id == id) return const_cast<KXObjectBase*>(o);
    return nullptr;
  }
  static uint32_t Flags(const KXObjectBase* o) {
    auto it = current_->info_.find(o);
    return it == current_->info_.end() ? 0 : it->second.flags;
  }

  static inline FakeRoom* current_ = nullptr;
  static constexpr RoomSeam kRoomSeam{HasRoom,      Persistent, NewRoomCode, First,      Next,
                                      PendingCount, PendingAt,  OnInactive,  ObjectIndex};
  static constexpr InstanceSeam kInstanceSeam{FindById, Flags, nullptr, nullptr, nullptr, nullptr};

  std::map<const KXObjectBase*, Info> info_;
  int32_t nextId_ = 100001;
};

}  // namespace fakeroom
