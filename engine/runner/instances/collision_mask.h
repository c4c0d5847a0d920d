// What collision tests ask of sprites, masks and skeletons: the sprites layer fills in these
// operations, tests plug in small in-memory masks. A null table or entry means the service is
// absent (no sprite exists; no skeleton can be posed).
#pragma once
#include <cstdint>

class CSkeletonInstance;

// Room-space box {left, top, right, bottom}.
struct CollisionBox {
  float left, top, right, bottom;
};

// The fields of a sprite that boxes and tests read.
struct CollisionSpriteInfo {
  int32_t frameCount;
  int32_t bboxLeft, bboxTop, bboxRight, bboxBottom;  // sprite pixels, inclusive
  int32_t originX, originY;
  bool precise;      // tested pixel by pixel
  bool rotatedRect;  // the mask is the rotated rectangle
  bool nineSlice;
};

// An instance as a pixel test sees it.
struct CollisionPose {
  int32_t sprite;
  float frame;
  CollisionBox box;
  float x, y, xscale, yscale, angle;
};

struct CollisionMaskSeam {
  // Null when the index names no sprite.
  const CollisionSpriteInfo* (*sprite)(int32_t index);
  // The nine-slice box for the scales, relative to the instance's position.
  CollisionBox (*nineSliceBox)(int32_t sprite, float xscale, float yscale);
  // Mask tests of one instance against a shape in room coordinates.
  bool (*collidePoint)(const CollisionPose& pose, float px, float py);
  bool (*collideRect)(const CollisionPose& pose, float x1, float y1, float x2, float y2);
  bool (*collideEllipse)(const CollisionPose& pose, float x1, float y1, float x2, float y2);
  bool (*collideLine)(const CollisionPose& pose, float x1, float y1, float x2, float y2);
  // Two masks inside the overlap of their boxes; wholePixel picks the compatibility variant.
  bool (*collideMasks)(const CollisionPose& a, const CollisionPose& b, bool wholePixel);
};

struct CollisionSkeletonSeam {
  // Poses the skeleton and gives its bounds; false when there is nothing to bound.
  bool (*boundingBox)(CSkeletonInstance* skeleton, const CollisionPose& pose, CollisionBox* out);
  bool (*collidePoint)(CSkeletonInstance* skeleton, const CollisionPose& pose, float px, float py);
  bool (*collideRect)(CSkeletonInstance* skeleton, const CollisionPose& pose, float x1, float y1, float x2, float y2);
  bool (*collideEllipse)(CSkeletonInstance* skeleton, const CollisionPose& pose, float x1, float y1, float x2,
                         float y2);
  bool (*collideLine)(CSkeletonInstance* skeleton, const CollisionPose& pose, float x1, float y1, float x2, float y2);
  bool (*collideSkeleton)(CSkeletonInstance* a, const CollisionPose& poseA, CSkeletonInstance* b,
                          const CollisionPose& poseB);
  bool (*collideSprite)(CSkeletonInstance* a, const CollisionPose& poseA, const CollisionPose& b);
};

extern const CollisionMaskSeam* g_CollisionMaskSeam;
extern const CollisionSkeletonSeam* g_CollisionSkeletonSeam;
