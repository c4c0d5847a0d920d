// Fixture for collision tests: in-memory sprites with rectangle masks, a room whose active list
// is a vector, and pixel tests that record what they were handed.
#pragma once
#include <map>
#include <set>
#include <vector>

#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/collision_tree.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_seam.h"
#include "tests/core/script_values.h"

namespace colltest {

class CollisionTest : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    Instance_GetPrototype();  // shared, so made before the collector stand-in's snapshot
    ObjectsTest::SetUp();
    current_ = this;
    Object_InitTable();
    g_InstanceSpriteSeam = &kSprites;
    g_CollisionMaskSeam = &kMasks;
    g_CollisionSkeletonSeam = &kSkeletons;
    g_RoomSeam = &kRoom;
    CollisionIndex_InstallInstanceSeam();
    g_CollisionCompatibility = false;
    g_CollisionAllInTree = false;
    CollisionTree_Reset();
  }
  void TearDown() override {
    InstanceIdTable_Clear();
    room.clear();
    ObjectsTest::TearDown();  // frees the instances while their objects and the tree exist
    Object_FreeAll();
    delete g_CollisionTree;
    g_CollisionTree = nullptr;
    g_InstanceSpriteSeam = nullptr;
    g_InstanceCollisionSeam = nullptr;
    g_CollisionMaskSeam = nullptr;
    g_CollisionSkeletonSeam = nullptr;
    g_RoomSeam = nullptr;
    g_CollisionCompatibility = false;
    g_CollisionAllInTree = false;
    current_ = nullptr;
  }

  // A sprite with an inclusive pixel box and an origin.
  void AddSprite(int32_t index, int32_t l, int32_t t, int32_t r, int32_t b, int32_t ox = 0, int32_t oy = 0,
                 bool precise = false, bool rotatedRect = false, int32_t frames = 1) {
    sprites[index] = CollisionSpriteInfo{frames, l, t, r, b, ox, oy, precise, rotatedRect, false};
  }
  int32_t AddObject(uint32_t objectFlags, int32_t sprite = -1, int32_t parent = -1) {
    const int32_t index = Object_CreateInternal();
    CObjectDef* def = Object_FindByIndex(index);
    def->flags = objectFlags;
    def->spriteIndex = sprite;
    if (parent >= 0) Object_SetParent(index, parent);
    return index;
  }
  // An instance in the room's active list and the id table.
  CInstance* New(int32_t objectIndex, float x, float y) {
    auto* in = new CInstance(x, y, nextId_++, objectIndex, true);
    InstanceIdTable_Add(in);
    room.push_back(in);
    CollisionTree_EnsureInstance(in);
    return in;
  }

  std::map<int32_t, CollisionSpriteInfo> sprites;
  std::set<int32_t> skeletal;       // sprites posed by a skeleton
  CollisionBox skeletonBounds{};    // where a posed skeleton lies, relative to the position
  bool skeletonHasBounds = true;
  int32_t skeletonCalls = 0;        // skeleton shape and pair tests
  std::vector<CInstance*> room;
  // Pixel tests: calls, the last poses and shape, and the answer they give.
  int32_t pixelCalls = 0;
  CollisionPose lastPose{}, lastOther{};
  float lastShape[4] = {};
  bool lastWholePixel = false;
  bool pixelAnswer = true;

 private:
  static const CollisionSpriteInfo* Sprite(int32_t i) {
    auto it = current_->sprites.find(i);
    return it == current_->sprites.end() ? nullptr : &it->second;
  }
  static bool Record(const CollisionPose& p, float a, float b, float c, float d) {
    auto* t = current_;
    ++t->pixelCalls;
    t->lastPose = p;
    t->lastShape[0] = a, t->lastShape[1] = b, t->lastShape[2] = c, t->lastShape[3] = d;
    return t->pixelAnswer;
  }
  static bool Point(const CollisionPose& p, float x, float y) { return Record(p, x, y, x, y); }
  static bool Masks(const CollisionPose& a, const CollisionPose& b, bool wholePixel) {
    current_->lastOther = b;
    current_->lastWholePixel = wholePixel;
    return Record(a, 0, 0, 0, 0);
  }
  static bool Exists(int32_t s) { return current_->sprites.count(s) != 0; }
  static int32_t Frames(int32_t s) { return current_->sprites.at(s).frameCount; }
  static bool Skeletal(int32_t s) { return current_->skeletal.count(s) != 0; }
  static CSkeletonInstance* MakeSkeleton(int32_t) {
    static char token;
    return reinterpret_cast<CSkeletonInstance*>(&token);  // never dereferenced
  }
  static void DropSkeleton(CSkeletonInstance*) {}
  static bool Bounds(CSkeletonInstance*, const CollisionPose& p, CollisionBox* out) {
    const CollisionBox& b = current_->skeletonBounds;
    *out = {p.x + b.left, p.y + b.top, p.x + b.right, p.y + b.bottom};
    return current_->skeletonHasBounds;
  }
  static bool SkeletonPoint(CSkeletonInstance*, const CollisionPose& p, float x, float y) {
    ++current_->skeletonCalls;
    return Record(p, x, y, x, y);
  }
  static bool SkeletonPair(CSkeletonInstance*, const CollisionPose& a, CSkeletonInstance*, const CollisionPose& b) {
    ++current_->skeletonCalls;
    current_->lastOther = b;
    return Record(a, 0, 0, 0, 0);
  }
  static bool SkeletonSprite(CSkeletonInstance*, const CollisionPose& a, const CollisionPose& b) {
    ++current_->skeletonCalls;
    current_->lastOther = b;
    return Record(a, 0, 0, 0, 0);
  }

  static bool RoomExists() { return true; }
  static bool NotPersistent() { return false; }
  static int32_t NoRoomCode() { return -1; }
  static KXObjectBase* First(RoomInstanceList list) {
    auto& r = current_->room;
    return list == ROOM_LIST_ACTIVE && !r.empty() ? r.front() : nullptr;
  }
  static KXObjectBase* Next(RoomInstanceList list, KXObjectBase* in) {
    auto& r = current_->room;
    if (list != ROOM_LIST_ACTIVE) return nullptr;
    for (size_t i = 0; i + 1 < r.size(); ++i)
      if (r[i] == in) return r[i + 1];
    return nullptr;
  }

  int32_t nextId_ = 100001;
  static inline CollisionTest* current_ = nullptr;
  static constexpr InstanceSpriteSeam kSprites{Exists, Frames, Skeletal, MakeSkeleton, nullptr, DropSkeleton, nullptr, nullptr};
  static constexpr CollisionSkeletonSeam kSkeletons{Bounds, SkeletonPoint, nullptr, nullptr, nullptr, SkeletonPair,
                                                    SkeletonSprite};
  static constexpr CollisionMaskSeam kMasks{Sprite, nullptr, Point, Record, Record, Record, Masks};
  static constexpr RoomSeam kRoom{RoomExists, NotPersistent, NoRoomCode, First, Next, nullptr, nullptr, nullptr, nullptr};
};

}  // namespace colltest
