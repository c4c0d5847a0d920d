// Fixture for instance tests: a small object table, fake sprites and a fake collision index
// that count what instances ask of them; instances are freed by the collector stand-in.
#pragma once
#include <map>
#include <vector>

#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/paths/path.h"
#include "tests/core/script_values.h"

namespace insttest {

// A sprite of the fake sprite table.
struct FakeSprite {
  int32_t frames;
  bool skeletal;
};

class InstanceTest : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    Instance_GetPrototype();  // shared, so made before the collector stand-in's snapshot
    ObjectsTest::SetUp();
    current_ = this;
    Object_InitTable();
    Path_FreeAll();
    g_InstanceSpriteSeam = &kSprites;
    g_InstanceCollisionSeam = &kCollisions;
  }
  void TearDown() override {
    InstanceIdTable_Clear();
    for (int32_t w = 0; w < 3; ++w) InstancePending_Clear(static_cast<InstancePendingArray>(w));
    ObjectsTest::TearDown();  // frees the instances while their objects still exist
    Object_FreeAll();
    Path_FreeAll();
    g_InstanceSpriteSeam = nullptr;
    g_InstanceCollisionSeam = nullptr;
    current_ = nullptr;
  }

  // A new object definition with these flags, sprite, depth and mask.
  int32_t AddObject(uint32_t objectFlags, int32_t sprite = -1, int32_t depth = 0, int32_t mask = -1) {
    const int32_t index = Object_CreateInternal();
    CObjectDef* def = Object_FindByIndex(index);
    def->flags = objectFlags;
    def->spriteIndex = sprite;
    def->depth = depth;
    def->maskIndex = mask;
    return index;
  }
  CInstance* New(int32_t objectIndex = -1, float x = 0.0f, float y = 0.0f, int32_t id = 100001) {
    return new CInstance(x, y, id, objectIndex, true);
  }

  std::map<int32_t, FakeSprite> sprites;
  int32_t queued = 0;         // collision-index refreshes asked for
  int32_t treeRemovals = 0;
  int32_t boxesComputed = 0;
  int32_t skeletonsMade = 0;
  float lastSkeletonFactor = 0.0f;
  bool treeHoldsAll = false;
  std::map<int32_t, float> sequenceStarts;  // sprites animated by a sequence

 private:
  static bool Exists(int32_t s) { return current_->sprites.count(s) != 0; }
  static int32_t Frames(int32_t s) { return current_->sprites.at(s).frames; }
  static bool Skeletal(int32_t s) { return current_->sprites.at(s).skeletal; }
  static CSkeletonInstance* Make(int32_t) {
    ++current_->skeletonsMade;
    static char token;
    return reinterpret_cast<CSkeletonInstance*>(&token);  // never dereferenced
  }
  static void Destroy(CSkeletonInstance*) {}
  static CSkeletonInstance* Copy(const CSkeletonInstance* s) {
    ++current_->skeletonsMade;
    return const_cast<CSkeletonInstance*>(s);
  }
  static bool Restart(int32_t s, float* position) {
    auto it = current_->sequenceStarts.find(s);
    if (it == current_->sequenceStarts.end()) return false;
    *position = it->second;
    return true;
  }
  static bool HoldsAll() { return current_->treeHoldsAll; }
  static void Rescale(CSkeletonInstance*, float factor) { current_->lastSkeletonFactor = factor; }
  static void Queue(CInstance*) { ++current_->queued; }
  static void Remove(CInstance*) { ++current_->treeRemovals; }
  static void Compute(CInstance* in) {
    ++current_->boxesComputed;
    in->bboxLeft = in->x - 8.0f;
    in->bboxRight = in->x + 8.0f;
    in->bboxTop = in->y - 8.0f;
    in->bboxBottom = in->y + 8.0f;
    in->flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  }

  static inline InstanceTest* current_ = nullptr;
  static constexpr InstanceSpriteSeam kSprites{Exists, Frames, Skeletal, Make, Copy, Destroy, Rescale, Restart};
  static constexpr InstanceCollisionSeam kCollisions{Queue, Remove, HoldsAll, Compute};
};

}  // namespace insttest
