// Rooms' calls into the collision index.
#include "engine/runner/room_collision.h"

#include "engine/runner/instance.h"
#include "engine/runner/instance_services.h"

void RoomCollision_Enter(CInstance* in) {
  if (g_InstanceCollisionSeam && g_InstanceCollisionSeam->queueUpdate) g_InstanceCollisionSeam->queueUpdate(in);
}
void RoomCollision_Remove(CInstance* in) {
  if (g_InstanceCollisionSeam && g_InstanceCollisionSeam->treeRemove) g_InstanceCollisionSeam->treeRemove(in);
}
bool RoomCollision_HoldsAll() {
  return g_InstanceCollisionSeam && g_InstanceCollisionSeam->treeHoldsAll && g_InstanceCollisionSeam->treeHoldsAll();
}
void RoomCollision_Discard() {}
void RoomCollision_Rebuild() {}
void RoomCollision_RoomCleared() {}
// The bounding box holds the point; destroyed and destroy-pending instances hold none.
bool RoomCollision_CollidePoint(CInstance* in, float x, float y) {
  if (in->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING)) return false;
  if ((in->flags & INSTANCE_FLAG_BBOX_DIRTY) && g_InstanceCollisionSeam && g_InstanceCollisionSeam->computeBoundingBox)
    g_InstanceCollisionSeam->computeBoundingBox(in);
  return x >= in->bboxLeft && x <= in->bboxRight && y >= in->bboxTop && y <= in->bboxBottom;
}
