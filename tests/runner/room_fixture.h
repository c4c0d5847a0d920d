// Fixture for room and instance life-cycle tests: objects with logged events, a current room,
// the real room and instance seams, and a collision seam that counts what it is asked.
#pragma once
#include <vector>

#include "engine/core/code.h"
#include "engine/core/variables.h"
#include "engine/runner/instance.h"
#include "engine/runner/instance_lifecycle.h"
#include "engine/runner/instance_services.h"
#include "engine/runner/object_def.h"
#include "engine/runner/room.h"
#include "tests/core/script_values.h"
#include "tests/runner/event_log.h"
#include "tests/runner/objt_bytes.h"

namespace roomtest {

// Objects: 0 A and 1 B log Pre-Create, Create, Destroy and Clean Up (codes 0-3 and 4-7);
// 2 is a child of A; 3 has no events.
constexpr int32_t kA = 0, kB = 1, kChildOfA = 2, kPlain = 3;
constexpr int32_t kPreCreateA = 0, kCreateA = 1, kDestroyA = 2, kCleanUpA = 3;
constexpr int32_t kPreCreateB = 4, kCreateB = 5, kDestroyB = 6, kCleanUpB = 7;

class RoomTest : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    Instance_GetPrototype();
    ObjectsTest::SetUp();
    eventlog::Install();
    Code_InitTable(0);
    std::vector<objtbytes::ObjectSpec> o(4);
    o[kA].events = {{EVENT_PRECREATE, 0, kPreCreateA}, {EVENT_CREATE, 0, kCreateA},
                    {EVENT_DESTROY, 0, kDestroyA},     {EVENT_CLEANUP, 0, kCleanUpA}};
    o[kB].events = {{EVENT_PRECREATE, 0, kPreCreateB}, {EVENT_CREATE, 0, kCreateB},
                    {EVENT_DESTROY, 0, kDestroyB},     {EVENT_CLEANUP, 0, kCleanUpB}};
    o[kChildOfA].parent = kA;
    payload_ = objtbytes::Objects(o, 17);
    ASSERT_TRUE(Object_Load(payload_.bytes.b.data(), payload_.bytes.Size(), payload_.offset, payload_.size, 17));
    current_ = this;
    g_InstanceCollisionSeam = &kCollisions;
    g_LastInstanceId = 100000;
    g_DestroyedInstanceCount = 0;
    room = new CRoom();
    Room_SetCurrent(room);
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    delete room;
    InstanceIdTable_Clear();
    for (int32_t w = 0; w < 3; ++w) InstancePending_Clear(static_cast<InstancePendingArray>(w));
    Instance_FreeCachedLists();
    ObjectsTest::TearDown();
    Object_FreeAll();
    eventlog::Uninstall();
    g_InstanceCollisionSeam = nullptr;
    g_RoomSeam = nullptr;
    g_InstanceSeam = nullptr;
    g_DestroyedInstanceCount = 0;
    current_ = nullptr;
  }

  // The instances of a room list, head to tail.
  static std::vector<CInstance*> List(const RoomInstances& list) {
    std::vector<CInstance*> out;
    for (CInstance* i = list.first; i; i = i->roomNext) out.push_back(i);
    return out;
  }
  static std::vector<KXObjectBase*> Listed(int32_t object) {
    std::vector<KXObjectBase*> out;
    for (InstanceListNode* n = Object_FindByIndex(object)->instances.first; n; n = n->next) out.push_back(n->instance);
    return out;
  }
  CInstance* Make(int32_t object, float x = 0.0f, float y = 0.0f) {
    return Instance_CreateDepth(object, x, y, 0.0f, nullptr, nullptr);
  }

  CRoom* room = nullptr;
  int32_t queued = 0;
  int32_t removed = 0;

 private:
  static void Queue(CInstance*) { ++current_->queued; }
  static void Remove(CInstance*) { ++current_->removed; }
  static void Compute(CInstance* in) {  // a 16 x 16 box around the position
    in->bboxLeft = in->x - 8.0f;
    in->bboxRight = in->x + 8.0f;
    in->bboxTop = in->y - 8.0f;
    in->bboxBottom = in->y + 8.0f;
    in->flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  }
  static inline RoomTest* current_ = nullptr;
  static constexpr InstanceCollisionSeam kCollisions{Queue, Remove, nullptr, Compute};
  objtbytes::Payload payload_;
};

}  // namespace roomtest
