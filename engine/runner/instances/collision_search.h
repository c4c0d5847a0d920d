// Collision and placement searches: the instances of a target that meet a shape, found through
// the collision index or by walking the instances directly.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;
class CObjectDef;
class KXObjectBase;

// Targets: -3 every instance of the room, 0..99999 an object with its descendants, 100000 and
// above one instance id.
enum CollisionStrategy : int32_t {
  COLLISION_NOTHING = -1,
  COLLISION_USE_INDEX = 1,
  COLLISION_WALK = 2,
};
CollisionStrategy CollisionIndex_PrepareTarget(int32_t target, CObjectDef** def);

// A search without a list answers the first instance found; with one it appends every
// instance found and answers null.
using CollisionList = std::vector<CInstance*>;

CInstance* Instance_Place(KXObjectBase* self, float x, float y, int32_t target, CollisionList* list);
bool Instance_PlaceMeeting(KXObjectBase* self, int32_t target, float x, float y);
bool Instance_PlaceEmpty(KXObjectBase* self, float x, float y, int32_t target);
bool Instance_PlaceFree(KXObjectBase* self, float x, float y);
CInstance* Instance_Position(float x, float y, int32_t target, CollisionList* list);
bool Instance_PositionOccupied(float x, float y, int32_t target);
bool Instance_PositionMeeting(KXObjectBase* self, KXObjectBase* other, float x, float y, int32_t target);

CInstance* Collision_Point(KXObjectBase* self, float x, float y, int32_t target, bool precise, bool notMe,
                           CollisionList* list);
CInstance* Collision_Rectangle(KXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                               bool notMe, CollisionList* list);
CInstance* Collision_Ellipse(KXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                             bool notMe, CollisionList* list);
CInstance* Collision_Line(KXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                          bool notMe, CollisionList* list);

CInstance* Instance_Nearest(float x, float y, int32_t target);
CInstance* Instance_Furthest(float x, float y, int32_t target);
float Instance_BoxDistance(CInstance* a, CInstance* b);
