// The collision index of the current room: the tree over instance boxes, the refresh and
// check lists of instances whose entries or collisions must be looked at again.
#include "engine/runner/instances/collision_index.h"

#include <algorithm>
#include <cstddef>

#include "engine/core/object.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/collision_tree.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_seam.h"

RTree* g_CollisionTree = nullptr;
uint32_t g_CollisionExclusionMask =
    INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_IN_TREE | INSTANCE_FLAG_DESTROY_PENDING;
bool g_CollisionAllInTree = false;
bool g_CollisionRollbackMode = false;

namespace {

constexpr uint32_t kGone = INSTANCE_GONE_MASK;

// Circular lists with a sentinel head; a linked node's owner is its list's head.
InstanceLink s_RefreshHead;
InstanceLink s_CheckHead;
// Where the two links sit inside an instance (the same for every instance).
std::ptrdiff_t s_RefreshOffset = -1;
std::ptrdiff_t s_CheckOffset = -1;

void LinkAtHead(InstanceLink* head, InstanceLink* node) {
  if (node->owner) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
  }
  node->next = head->next;
  node->prev = head;
  head->next->prev = node;
  head->next = node;
  node->owner = head;
}

void Unlink(InstanceLink* node) {
  if (!node->owner) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = node;
  node->owner = nullptr;
}

void UnlinkAll(InstanceLink* head) {
  while (head->next != head) Unlink(head->next);
}

CInstance* FromLink(InstanceLink* node, std::ptrdiff_t offset) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - offset);
}

void QueueRefresh(CInstance* in) {
  s_RefreshOffset = reinterpret_cast<char*>(&in->refreshLink) - reinterpret_cast<char*>(in);
  LinkAtHead(&s_RefreshHead, &in->refreshLink);
}

void QueueCheck(CInstance* in) {
  s_CheckOffset = reinterpret_cast<char*>(&in->collisionLink) - reinterpret_cast<char*>(in);
  LinkAtHead(&s_CheckHead, &in->collisionLink);
}

RTreeRect Normalised(const CollisionBox& b) {
  return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right), std::max(b.top, b.bottom)};
}

void RemoveEntry(CInstance* in, const CollisionBox& box) {
  if (g_CollisionTree->Remove(Normalised(box), in)) g_CollisionTree->Remove(RTree::NodeCover(g_CollisionTree->Root()), in);
}

uint32_t DefFlags(const CInstance* in) { return in->objectDef ? in->objectDef->flags : 0; }

CInstance* AsInstance(KXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

}  // namespace

RTree* CollisionTree_Ensure() {
  if (!g_CollisionTree) g_CollisionTree = new RTree;
  return g_CollisionTree;
}

void CollisionTree_Reset() {
  delete g_CollisionTree;
  g_CollisionTree = new RTree;
  UnlinkAll(&s_RefreshHead);
  UnlinkAll(&s_CheckHead);
}

void CollisionTree_Rebuild(bool resetObjectMarks) {
  delete g_CollisionTree;
  g_CollisionTree = new RTree;
  if (!g_RoomSeam || !g_RoomSeam->hasRoom()) return;
  if (resetObjectMarks)
    for (int32_t i = 0; i < Object_Count(); ++i)
      if (CObjectDef* def = Object_FindByIndex(i)) def->flags &= ~OBJECT_FLAG_IN_TREE;
  for (KXObjectBase* o = g_RoomSeam->listFirst(ROOM_LIST_ACTIVE); o; o = g_RoomSeam->listNext(ROOM_LIST_ACTIVE, o)) {
    CInstance* in = AsInstance(o);
    if (!in) continue;
    in->flags = (in->flags & ~INSTANCE_FLAG_IN_TREE) | INSTANCE_FLAG_BBOX_DIRTY;
    const uint32_t def = DefFlags(in);
    if ((def & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE)) || (in->flags & INSTANCE_FLAG_SOLID)) {
      QueueRefresh(in);
      if (def & OBJECT_FLAG_COLLISION_EVENT) QueueCheck(in);
    }
    if (!(in->flags & g_CollisionExclusionMask) && (def & OBJECT_FLAG_MAY_USE_TREE)) Compute_BoundingBox(in, true);
  }
  for (KXObjectBase* o = g_RoomSeam->listFirst(ROOM_LIST_INACTIVE); o;
       o = g_RoomSeam->listNext(ROOM_LIST_INACTIVE, o))
    if (CInstance* in = AsInstance(o)) in->flags &= ~INSTANCE_FLAG_IN_TREE;
}

void CollisionTree_EnsureInstance(CInstance* in) {
  CollisionTree_Ensure();
  Compute_BoundingBox(in, true);
  Instance_QueueCollisionCheck(in);
}

void CollisionTree_InsertInstance(const float min[2], const float max[2], CInstance* in) {
  CollisionTree_Ensure()->Insert(min, max, in);
}

void CollisionTree_EnterLazily(CInstance* in) {
  CollisionTree_Ensure();
  if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, false);
  RTreeRect r = Normalised({in->bboxLeft, in->bboxTop, in->bboxRight, in->bboxBottom});
  float lo[2] = {r.minX, r.minY}, hi[2] = {r.maxX, r.maxY};
  CollisionTree_InsertInstance(lo, hi, in);
  in->flags |= INSTANCE_FLAG_IN_TREE;
}

void Instance_UpdateCollisionTreeEntry(CInstance* in, const CollisionBox& old) {
  const bool inTree = (in->flags & INSTANCE_FLAG_IN_TREE) != 0;
  if (!inTree && (in->flags & kGone)) return;
  const uint32_t def = DefFlags(in);
  if (!(def & OBJECT_FLAG_MAY_USE_TREE)) return;
  if (!g_CollisionAllInTree && !(def & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE)) &&
      !(in->flags & INSTANCE_FLAG_SOLID))
    return;
  if (g_CollisionRollbackMode && (in->flags & INSTANCE_FLAG_MANAGED)) return;
  CollisionTree_Ensure();
  if (inTree) RemoveEntry(in, old);
  RTreeRect r = Normalised({in->bboxLeft, in->bboxTop, in->bboxRight, in->bboxBottom});
  float lo[2] = {r.minX, r.minY}, hi[2] = {r.maxX, r.maxY};
  g_CollisionTree->Insert(lo, hi, in);
  in->flags |= INSTANCE_FLAG_IN_TREE;
}

void Instance_CollisionTreeRemove(CInstance* in) {
  if ((in->flags & INSTANCE_FLAG_IN_TREE) && g_CollisionTree) {
    RemoveEntry(in, {in->bboxLeft, in->bboxTop, in->bboxRight, in->bboxBottom});
  }
  in->flags &= ~INSTANCE_FLAG_IN_TREE;
  Unlink(&in->refreshLink);
  Unlink(&in->collisionLink);
}

void Instance_QueueCollisionUpdate(CInstance* in) {
  if ((DefFlags(in) & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE)) || (in->flags & INSTANCE_FLAG_SOLID))
    QueueRefresh(in);
  Instance_QueueCollisionCheck(in);
}

void Instance_QueueCollisionCheck(CInstance* in) {
  if (DefFlags(in) & OBJECT_FLAG_COLLISION_EVENT) QueueCheck(in);
}

void Collision_RefreshTree() {
  while (s_RefreshHead.next != &s_RefreshHead) {
    InstanceLink* node = s_RefreshHead.next;
    CInstance* in = FromLink(node, s_RefreshOffset);
    Unlink(node);
    if (in->flags & kGone) continue;
    CSkeletonInstance* skeleton = in->GetSkeletonState();
    if (skeleton && g_CollisionSkeletonSeam && g_CollisionSkeletonSeam->boundingBox) {
      const CollisionBox old{in->bboxLeft, in->bboxTop, in->bboxRight, in->bboxBottom};
      CInstance* previous = Skeleton_CurrentInstance;
      Skeleton_CurrentInstance = in;
      CollisionPose pose{in->spriteIndex, in->imageIndex, old, in->x, in->y, in->xscale, in->yscale, in->angle};
      CollisionBox box;
      if (g_CollisionSkeletonSeam->boundingBox(skeleton, pose, &box)) {
        in->bboxLeft = box.left;
        in->bboxTop = box.top;
        in->bboxRight = box.right;
        in->bboxBottom = box.bottom;
        in->flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
      } else {
        Compute_BoundingBox(in, false);
      }
      Skeleton_CurrentInstance = previous;
      Instance_UpdateCollisionTreeEntry(in, old);
    } else {
      Compute_BoundingBox(in, true);
    }
  }
}

CInstance* CollisionCheckList_First() {
  return s_CheckHead.next == &s_CheckHead ? nullptr : FromLink(s_CheckHead.next, s_CheckOffset);
}

CInstance* CollisionCheckList_Next(CInstance* in) {
  InstanceLink* next = in->collisionLink.next;
  return next == &s_CheckHead || !in->collisionLink.owner ? nullptr : FromLink(next, s_CheckOffset);
}

void CollisionCheckList_Unlink(CInstance* in) { Unlink(&in->collisionLink); }

int32_t CollisionRefreshList_Count() {
  int32_t n = 0;
  for (InstanceLink* l = s_RefreshHead.next; l != &s_RefreshHead; l = l->next) ++n;
  return n;
}

int32_t CollisionCheckList_Count() {
  int32_t n = 0;
  for (InstanceLink* l = s_CheckHead.next; l != &s_CheckHead; l = l->next) ++n;
  return n;
}

namespace {

bool HoldsAll() { return g_CollisionAllInTree; }
void ComputeDirty(CInstance* in) { Compute_BoundingBox(in, true); }

constexpr InstanceCollisionSeam kInstanceSeam{Instance_QueueCollisionUpdate, Instance_CollisionTreeRemove, HoldsAll,
                                              ComputeDirty};

}  // namespace

void CollisionIndex_InstallInstanceSeam() { g_InstanceCollisionSeam = &kInstanceSeam; }
