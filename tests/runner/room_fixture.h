// Fixture for room and instance life-cycle tests: objects with logged events, a current room,
// the real room and instance seams and collision index, and one 16 x 16 sprite whose origin is
// its centre.
#pragma once
#include <map>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/variables.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/collision_tree.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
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
  // The objects of the test; every one draws sprite 0.
  virtual std::vector<objtbytes::ObjectFixture> Objects() {
    std::vector<objtbytes::ObjectFixture> o(4);
    o[kA].events = {{EVENT_PRECREATE, 0, kPreCreateA}, {EVENT_CREATE, 0, kCreateA},
                    {EVENT_DESTROY, 0, kDestroyA},     {EVENT_CLEANUP, 0, kCleanUpA}};
    o[kB].events = {{EVENT_PRECREATE, 0, kPreCreateB}, {EVENT_CREATE, 0, kCreateB},
                    {EVENT_DESTROY, 0, kDestroyB},     {EVENT_CLEANUP, 0, kCleanUpB}};
    o[kChildOfA].parent = kA;
    return o;
  }

  void SetUp() override {
    Instance_GetPrototype();
    ObjectsTest::SetUp();
    eventlog::Install();
    Code_InitTable(0);
    std::vector<objtbytes::ObjectFixture> o = Objects();
    for (objtbytes::ObjectFixture& object : o) object.sprite = 0;
    payload_ = objtbytes::Objects(o, 17);
    ASSERT_TRUE(Object_Load(payload_.bytes.b.data(), payload_.bytes.Size(), payload_.offset, payload_.size, 17));
    CreateColPairs();  // marks the objects that take part in collision events
    current_ = this;
    g_InstanceSpriteSeam = &kSprites;
    g_CollisionMaskSeam = &kMasks;
    CollisionIndex_InstallInstanceSeam();
    g_CollisionAllInTree = false;
    CollisionTree_Reset();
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
    ObjectsTest::TearDown();  // frees the instances while their objects and the index exist
    Object_FreeAll();
    eventlog::Uninstall();
    CollisionTree_Reset();
    delete g_CollisionTree;
    g_CollisionTree = nullptr;
    g_InstanceCollisionSeam = nullptr;
    g_InstanceSpriteSeam = nullptr;
    g_CollisionMaskSeam = nullptr;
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
  int32_t pixelTests = 0;  // precise tests handed to the mask seam

 private:
  static const CollisionSpriteInfo* Sprite(int32_t i) { return i == 0 ? &kSprite : nullptr; }
  static bool Exists(int32_t s) { return s == 0; }
  static int32_t Frames(int32_t) { return 1; }
  static bool Skeletal(int32_t) { return false; }
  static bool Shape(const CollisionPose&, float, float, float, float) { return true; }
  static bool Point(const CollisionPose&, float, float) { return true; }
  static bool Masks(const CollisionPose&, const CollisionPose&, bool) {
    ++current_->pixelTests;
    return true;
  }
  static inline RoomTest* current_ = nullptr;
  static constexpr CollisionSpriteInfo kSprite{1, 0, 0, 15, 15, 8, 8, false, false, false};
  static constexpr InstanceSpriteSeam kSprites{Exists, Frames, Skeletal, nullptr, nullptr, nullptr, nullptr, nullptr};
  static constexpr CollisionMaskSeam kMasks{Sprite, nullptr, Point, Shape, Shape, Shape, Masks};
  objtbytes::Payload payload_;
};

}  // namespace roomtest
