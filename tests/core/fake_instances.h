// Test fake of the rooms, objects and instances behind the variable layer's instance seam.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/instance_seam.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"

namespace fakeworld {

// Objects with parents, instances with ids and flags, one room, and the two pending arrays.
// Installs itself as the seam while it lives; Release() must run before the collector
// stand-in frees the objects.
class FakeWorld {
 public:
  FakeWorld() {
    current_ = this;
    g_InstanceSeam = &kSeam;
  }
  ~FakeWorld() {
    g_InstanceSeam = nullptr;
    current_ = nullptr;
  }
  FakeWorld(const FakeWorld&) = delete;
  FakeWorld& operator=(const FakeWorld&) = delete;

  void AddObject(int32_t index, const char* name, int32_t parent = -1) {
    objects_[index] = ObjectDef{name, parent};
  }
  // A listed instance of the room unless listed is false (e.g. activated this step only).
  KXObjectBase* AddInstance(int32_t id, int32_t objectIndex, uint32_t flags = 0, bool listed = true) {
    KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    o->objectKind = OBJECT_KIND_INSTANCE;
    instances_.push_back(Instance{o, id, objectIndex, flags, listed});
    return o;
  }
  void SetFlags(KXObjectBase* o, uint32_t flags) { Find(o)->flags = flags; }
  void MarkChanged(KXObjectBase* o) { changed_.push_back(o); }
  void MarkActivated(KXObjectBase* o) { activated_.push_back(o); }
  bool hasRoom = true;

  // The stand-in collector frees plain structs only.
  void Release() {
    for (Instance& i : instances_) i.object->objectKind = OBJECT_KIND_STRUCT;
  }

 private:
  struct ObjectDef {
    std::string name;
    int32_t parent;
  };
  struct Instance {
    KXObjectBase* object;
    int32_t id;
    int32_t objectIndex;
    uint32_t flags;
    bool listed;
  };

  Instance* Find(const KXObjectBase* o) {
    for (Instance& i : instances_)
      if (i.object == o) return &i;
    return nullptr;
  }
  bool Belongs(int32_t objectIndex, int32_t target) const {
    for (int guard = 0; objectIndex >= 0 && guard < 64; ++guard) {
      if (objectIndex == target) return true;
      auto it = objects_.find(objectIndex);
      if (it == objects_.end()) return false;
      objectIndex = it->second.parent;
    }
    return false;
  }

  static KXObjectBase* FindById(int32_t id) {
    for (Instance& i : current_->instances_)
      if (i.id == id) return i.object;
    return nullptr;
  }
  static uint32_t Flags(const KXObjectBase* o) {
    const Instance* i = current_->Find(o);
    return i ? i->flags : 0;
  }
  static bool ForEachInRoom(InstanceVisitFn visit, void* context) {
    if (!current_->hasRoom) return false;
    for (Instance& i : current_->instances_)
      if (i.listed && !visit(i.object, context)) break;
    return true;
  }
  static void ForEachOfObject(int32_t index, InstanceSource source, InstanceVisitFn visit,
                              void* context) {
    FakeWorld* w = current_;
    if (!w->objects_.count(index)) return;
    if (source == INSTANCES_LISTED) {
      for (Instance& i : w->instances_)
        if (i.listed && w->Belongs(i.objectIndex, index) && !visit(i.object, context)) return;
      return;
    }
    const std::vector<KXObjectBase*>& pending =
        source == INSTANCES_CHANGED_OBJECT ? w->changed_ : w->activated_;
    for (KXObjectBase* o : pending)
      if (w->Belongs(w->Find(o)->objectIndex, index) && !visit(o, context)) return;
  }
  static const char* ObjectName(int32_t index) {
    auto it = current_->objects_.find(index);
    return it == current_->objects_.end() ? nullptr : it->second.name.c_str();
  }
  static int32_t ObjectIndexOf(const KXObjectBase* o) {
    const Instance* i = current_->Find(o);
    return i ? i->objectIndex : -1;
  }

  static inline FakeWorld* current_ = nullptr;
  static constexpr InstanceSeam kSeam{FindById, Flags, ForEachInRoom, ForEachOfObject, ObjectName,
                                      ObjectIndexOf};

  std::map<int32_t, ObjectDef> objects_;
  std::vector<Instance> instances_;
  std::vector<KXObjectBase*> changed_;
  std::vector<KXObjectBase*> activated_;
};

}  // namespace fakeworld
