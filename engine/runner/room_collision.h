// What rooms and the instance life cycle ask of the collision index.
#pragma once

class CInstance;

// An instance entered the current room: queued for the index.
void RoomCollision_Enter(CInstance* instance);
void RoomCollision_Remove(CInstance* instance);
bool RoomCollision_HoldsAll();
// A mass destruction drops the index and rebuilds it once the instances are gone.
void RoomCollision_Discard();
void RoomCollision_Rebuild();
// A room was reset: the index is rebuilt from the current room with the object marks cleared.
void RoomCollision_RoomCleared();
// Whether the instance's collision area holds the point (precise; gone instances never do).
bool RoomCollision_CollidePoint(CInstance* instance, float x, float y);
