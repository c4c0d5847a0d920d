// What instances ask of sprites, the collision index and physics: those subsystems fill in
// these operations, tests plug in fakes. A null table or entry means the service is absent.
#pragma once
#include <cstdint>

class CInstance;
class CSkeletonInstance;
class CPhysicsObject;

struct InstanceSpriteSeam {
  bool (*exists)(int32_t sprite);
  // Frames of the sprite; for a skeletal one the length of the animation on its first track.
  int32_t (*frameCount)(int32_t sprite);
  bool (*isSkeletal)(int32_t sprite);
  CSkeletonInstance* (*makeSkeleton)(int32_t sprite);
  CSkeletonInstance* (*copySkeleton)(const CSkeletonInstance* source);
  void (*destroySkeleton)(CSkeletonInstance* skeleton);
  // The skeleton's frame scaled by factor (its animation changed length).
  void (*rescaleSkeletonFrame)(CSkeletonInstance* skeleton, float factor);
  // When the sprite's animation sequence has a frames track with keyframes: the start of the
  // keyframe holding position 0, and true.
  bool (*sequenceRestart)(int32_t sprite, float* position);
};

struct InstanceCollisionSeam {
  void (*queueUpdate)(CInstance* instance);
  void (*treeRemove)(CInstance* instance);
  bool (*treeHoldsAll)();
  // Recomputes a dirty bounding box and clears the dirty flag.
  void (*computeBoundingBox)(CInstance* instance);
};

struct InstancePhysicsSeam {
  // Destroys the body in the current room's world and frees the wrapper.
  void (*destroyBody)(CPhysicsObject* body);
};

extern const InstanceSpriteSeam* g_InstanceSpriteSeam;
extern const InstanceCollisionSeam* g_InstanceCollisionSeam;
extern const InstancePhysicsSeam* g_InstancePhysicsSeam;
