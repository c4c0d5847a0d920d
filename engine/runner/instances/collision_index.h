// The collision index of the current room: the tree over instance boxes, the refresh and
// check lists of instances whose entries or collisions must be looked at again.
#pragma once
#include <cstdint>

class CInstance;
class RTree;
struct CollisionBox;

// Null until first needed in a room.
extern RTree* g_CollisionTree;
// Instances whose flags meet this mask are left out by a rebuild and by lazy entry.
extern uint32_t g_CollisionExclusionMask;
// Set once a query over all instances has entered every instance; cleared with the room.
extern bool g_CollisionAllInTree;
// Rollback mode: managed instances stay out of the index and are tested directly.
extern bool g_CollisionRollbackMode;

RTree* CollisionTree_Ensure();
void CollisionTree_Reset();
void CollisionTree_Rebuild(bool resetObjectMarks);
void CollisionTree_EnsureInstance(CInstance* in);
void CollisionTree_InsertInstance(const float min[2], const float max[2], CInstance* in);
// The tree entry follows the instance's box, which was old before.
void Instance_UpdateCollisionTreeEntry(CInstance* in, const CollisionBox& old);
void Instance_CollisionTreeRemove(CInstance* in);
// Enters an instance found by a query that names its object for the first time.
void CollisionTree_EnterLazily(CInstance* in);

void Instance_QueueCollisionUpdate(CInstance* in);
void Instance_QueueCollisionCheck(CInstance* in);
void Collision_RefreshTree();

// The check list from its head, for the collision pass; null at the end.
CInstance* CollisionCheckList_First();
CInstance* CollisionCheckList_Next(CInstance* in);
void CollisionCheckList_Unlink(CInstance* in);
int32_t CollisionRefreshList_Count();
int32_t CollisionCheckList_Count();

// Puts these operations where instances look for them.
void CollisionIndex_InstallInstanceSeam();
