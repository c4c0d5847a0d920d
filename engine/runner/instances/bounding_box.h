// Bounding boxes of instances and the tests of one instance against another, a point, a
// rectangle, an ellipse or a segment: boxes first, then the rotated rectangle, then the mask.
#pragma once
#include <cstdint>

class CInstance;
struct CollisionBox;
struct CollisionSpriteInfo;

// Whole-pixel boxes with inclusive right and bottom edges, and one-pixel tolerances.
extern bool g_CollisionCompatibility;
// The instance whose skeleton is being posed; the skeleton code reads it.
extern CInstance* Skeleton_CurrentInstance;

// Corners of the collision rectangle after scale and rotation, in the order (left, top),
// (right, top), (right, bottom), (left, bottom) of the unrotated rectangle.
struct OrientedBox {
  float x[4];
  float y[4];
};

// The sprite named by the mask index when that is 0 or more, else by the sprite index; null
// when it does not exist. *index receives the index looked up.
const CollisionSpriteInfo* Instance_CollisionSprite(const CInstance* in, int32_t* index);

void Compute_BoundingBox(CInstance* in, bool updateIndex);
OrientedBox Instance_GetOrientedBox(const CInstance* in);

bool OrientedBox_Overlaps(const OrientedBox& a, const OrientedBox& b);
bool OrientedBox_ContainsPoint(const OrientedBox& box, float px, float py);
bool OrientedBox_OverlapsSegment(const OrientedBox& box, float x1, float y1, float x2, float y2);
bool OrientedBox_OverlapsEllipse(const OrientedBox& box, float cx, float cy, float rx, float ry);

bool Collision_Instance(CInstance* a, CInstance* b, bool recompute);
bool Instance_CollideSkeleton(CInstance* a, CInstance* b, bool precise);
bool Instance_CollidePoint(CInstance* in, float x, float y, bool precise);
bool Instance_CollideRect(CInstance* in, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollideEllipse(CInstance* in, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollideLine(CInstance* in, float x1, float y1, float x2, float y2, bool precise);

// Recomputes the box when dirty, with the index following it.
void Instance_RefreshBox(CInstance* in);
