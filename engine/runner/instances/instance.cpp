// CInstance: construction and clean-up, object binding, motion, image state, alarms, activation
// and the path and timeline record; the instance-id table and the pending-change arrays.
#include "engine/runner/instances/instance.h"

#include <cmath>
#include <vector>

#include "engine/core/compiled_game.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/runner_services.h"

const InstanceSpriteSeam* g_InstanceSpriteSeam = nullptr;
const InstanceCollisionSeam* g_InstanceCollisionSeam = nullptr;
const InstancePhysicsSeam* g_InstancePhysicsSeam = nullptr;

int64_t g_EventPassStamp = 0;
int32_t g_LastInstanceId = 0;
bool g_ActiveListDirty = true;
bool g_DeactiveListDirty = true;

namespace {

constexpr float kPi = 3.1415927f;

KXObjectBase* s_InstancePrototype = nullptr;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Rounds away float noise such as cos(90 degrees) so exact motions stay exact.
float Snap(float v) {
  const float r = std::nearbyint(v);
  return std::fabs(v - r) < 0.0001f ? r + 0.0f : v;  // + 0 turns -0 into 0
}

const InstanceSpriteSeam* Sprites() { return g_InstanceSpriteSeam; }

bool SpriteExists(int32_t sprite) { return Sprites() && Sprites()->exists && Sprites()->exists(sprite); }

void QueueCollisionUpdate(CInstance* instance) {
  if (g_InstanceCollisionSeam && g_InstanceCollisionSeam->queueUpdate) g_InstanceCollisionSeam->queueUpdate(instance);
}

void CollisionTreeRemove(CInstance* instance) {
  if (g_InstanceCollisionSeam && g_InstanceCollisionSeam->treeRemove) g_InstanceCollisionSeam->treeRemove(instance);
}

void DestroySkeleton(CSkeletonInstance*& skeleton) {
  if (skeleton && Sprites() && Sprites()->destroySkeleton) Sprites()->destroySkeleton(skeleton);
  skeleton = nullptr;
}

void MarkListsDirty() {
  g_ActiveListDirty = true;
  g_DeactiveListDirty = true;
}

// ---------------------------------------------------------------------------------------
// Instance-id table

struct IdNode {
  IdNode* previous;
  IdNode* next;
  int32_t id;
  CInstance* instance;
};
struct IdBucket {
  IdNode* first = nullptr;
  IdNode* last = nullptr;
};
constexpr int32_t kIdBuckets = 512;
IdBucket s_IdTable[kIdBuckets];

IdBucket& BucketOf(int32_t id) { return s_IdTable[static_cast<uint32_t>(id) & (kIdBuckets - 1)]; }

void UnlinkNode(IdBucket& b, IdNode* n) {
  (n->previous ? n->previous->next : b.first) = n->next;
  (n->next ? n->next->previous : b.last) = n->previous;
  delete n;
}

// ---------------------------------------------------------------------------------------
// Pending-change arrays

std::vector<CInstance*> s_Pending[3];

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and clean-up

KXObjectBase* Instance_GetPrototype() {
  if (!s_InstancePrototype) {
    s_InstancePrototype = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    s_InstancePrototype->className = "[[Instance]]";
    GC_AddRootObject(s_InstancePrototype);
  }
  return s_InstancePrototype;
}

CInstance::CInstance(float x_, float y_, int32_t id_, int32_t objectIndex_, bool addToObjectLists)
    : KXObjectBase(CompiledGame_StructSlotCount(), static_cast<int32_t>(RVK_UNSET)), passStamp(g_EventPassStamp) {
  for (int32_t& a : alarms) a = -1;
  KXObjectBase_Register(this, OBJECT_KIND_INSTANCE);
  className = "[[Instance]]";
  prototype = Instance_GetPrototype();
  GC_WriteBarrier(this, prototype);
  SetObjectIndex(objectIndex_, addToObjectLists);
  x = x_;
  y = y_;
  id = id_;
  imageIndex = 0.0f;
  imageSpeed = 1.0f;
  xscale = yscale = 1.0f;
  angle = 0.0f;
  alpha = 1.0f;
  blend = 0xFFFFFF;
  xstart = xprevious = x_;
  ystart = yprevious = y_;
}

CInstance::~CInstance() {
  if (!(objFlags & OBJFLAG_PREFREED)) CleanUp();
  delete pathTimeline;
  pathTimeline = nullptr;
  sequenceInstance = nullptr;
}

void CInstance::LeaveObject() {
  if (objectDef) Object_RemoveInstance(objectDef, this);
  objectDef = nullptr;
}

void CInstance::CleanUp() {
  Instance_RemoveFromGlobalLists(this);
  if (physicsObject && g_InstancePhysicsSeam && g_InstancePhysicsSeam->destroyBody)
    g_InstancePhysicsSeam->destroyBody(physicsObject);
  physicsObject = nullptr;
  CollisionTreeRemove(this);
  LeaveObject();
  DestroySkeleton(skeleton);
  CollisionTreeRemove(this);
  InstanceIdTable_Remove(this);  // no entry may outlive the instance
}

void CInstance::PreFree() {
  CleanUp();
  KXObjectBase::PreFree();
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitCount) {
  const bool marked = KXObjectBase::Mark(bitmap, bitCount);
  if (marked && sequenceInstance) GC_QueueForMark(sequenceInstance, false);
  return marked;
}

void CInstance::Free(bool keepSmallMap) {
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void CInstance::FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

void CInstance::Unlink() {
  Instance_RemoveFromGlobalLists(this);
  CollisionTreeRemove(this);
  LeaveObject();
}

void CInstance::ApplyObjectChange() {
  if (previousObject) {
    Object_RemoveInstance(previousObject, this);
    previousObject = nullptr;
  }
  if (objectDef) Object_AddInstance(objectDef, this);
}

void CInstance::SetObjectIndex(int32_t index, bool addToObjectLists) {
  objectIndex = index == -1 ? 0 : index;
  LeaveObject();
  CObjectDef* def = Object_FindByIndex(index);
  if (!def) return;
  objectDef = def;
  if (addToObjectLists) Object_AddInstance(def, this);
  maskIndex = def->maskIndex;
  depth = static_cast<float>(def->depth);
  if (def->flags & OBJECT_FLAG_SOLID) {
    flags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
    QueueCollisionUpdate(this);
  } else {
    flags &= ~INSTANCE_FLAG_SOLID;
    const bool holdsAll = g_InstanceCollisionSeam && g_InstanceCollisionSeam->treeHoldsAll &&
                          g_InstanceCollisionSeam->treeHoldsAll();
    if (!holdsAll && !(def->flags & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE))) CollisionTreeRemove(this);
  }
  flags = (flags & ~INSTANCE_FLAG_VISIBLE) | ((def->flags & OBJECT_FLAG_VISIBLE) ? INSTANCE_FLAG_VISIBLE : 0);
  flags = (flags & ~INSTANCE_FLAG_PERSISTENT) | ((def->flags & OBJECT_FLAG_PERSISTENT) ? INSTANCE_FLAG_PERSISTENT : 0);
  SetSpriteIndex(def->spriteIndex);
  flags = (flags & ~INSTANCE_FLAG_MANAGED) | ((def->flags & OBJECT_FLAG_MANAGED) ? INSTANCE_FLAG_MANAGED : 0);
  MarkBBoxDirty();
}

void CInstance::MarkBBoxDirty() {
  flags |= INSTANCE_FLAG_BBOX_DIRTY;
  QueueCollisionUpdate(this);
}

// ---------------------------------------------------------------------------------------
// Motion

void Instance_UpdateSpeedDirection(CInstance* in) {
  const float h = in->hspeed, v = in->vspeed;
  float d;
  if (h == 0.0f) {
    d = v > 0.0f ? 270.0f : v < 0.0f ? 90.0f : 0.0f;
  } else {
    const float c = std::atan2(v, h) * 180.0f / kPi;
    d = c <= 0.0f ? -c : 360.0f - c;
  }
  in->direction = std::fmod(Snap(d), 360.0f);
  in->speed = Snap(std::sqrt(h * h + v * v));
  in->MarkBBoxDirty();
}

void Instance_UpdateHVSpeed(CInstance* in) {
  const float r = Radians(in->direction);
  in->hspeed = Snap(std::cos(r) * in->speed);
  in->vspeed = Snap(std::sin(r) * -in->speed);
  in->MarkBBoxDirty();
}

void CInstance::SetPosition(float nx, float ny) {
  if (!GetSkeletonState() && nx == x && ny == y) return;
  flags |= INSTANCE_FLAG_BBOX_DIRTY;
  x = nx;
  y = ny;
  QueueCollisionUpdate(this);
}

void CInstance::SetDirection(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (!(d < 360.0f)) d = 0.0f;  // a tiny negative remainder rounds up to 360
  direction = d;
  Instance_UpdateHVSpeed(this);
}

void CInstance::SetSpeed(float s) {
  if (s == speed) return;
  speed = s;
  Instance_UpdateHVSpeed(this);
}

void CInstance::SetHSpeed(float h) {
  if (h == hspeed) return;
  hspeed = h;
  Instance_UpdateSpeedDirection(this);
}

void CInstance::SetVSpeed(float v) {
  if (v == vspeed) return;
  vspeed = v;
  Instance_UpdateSpeedDirection(this);
}

void CInstance::AddMotion(float d, float s) {
  const float r = Radians(d);
  hspeed += std::cos(r) * s;
  vspeed -= std::sin(r) * s;
  Instance_UpdateSpeedDirection(this);
}

void CInstance::ApplyFrictionAndGravity() {
  if (friction != 0.0f) {
    const float s = speed;
    const float n = s > 0.0f ? s - friction : s + friction;
    if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {  // friction stops, never reverses
      speed = 0.0f;
      Instance_UpdateHVSpeed(this);
    } else if (s != 0.0f && n != s) {
      speed = n;
      Instance_UpdateHVSpeed(this);
    }
  }
  if (gravity != 0.0f) {
    const float r = Radians(gravityDirection);
    hspeed += std::cos(r) * gravity;
    vspeed -= std::sin(r) * gravity;
    Instance_UpdateSpeedDirection(this);
  }
}

// ---------------------------------------------------------------------------------------
// Image state

CSkeletonInstance* CInstance::GetSkeletonState() {
  if (!skeleton && SpriteExists(spriteIndex) && Sprites()->isSkeletal && Sprites()->isSkeletal(spriteIndex) &&
      Sprites()->makeSkeleton)
    skeleton = Sprites()->makeSkeleton(spriteIndex);
  return skeleton;
}

void CInstance::SetSpriteIndex(int32_t sprite) {
  if (sprite == spriteIndex) return;
  frameCountSeen = -1.0f;
  spriteIndex = sprite;
  int32_t n = 0;
  if (SpriteExists(sprite)) {
    n = Sprites()->frameCount ? Sprites()->frameCount(sprite) : 0;
    DestroySkeleton(skeleton);
    if (Sprites()->isSkeletal && Sprites()->isSkeletal(sprite) && Sprites()->makeSkeleton)
      skeleton = Sprites()->makeSkeleton(sprite);
  }
  if (!(static_cast<double>(imageIndex) < n)) {  // also a NaN index
    float start = 0.0f;
    if (SpriteExists(sprite) && Sprites()->sequenceRestart && Sprites()->sequenceRestart(sprite, &start))
      sequencePosition = start;
    imageIndex = 0.0f;
  }
  MarkBBoxDirty();
}

float CInstance::GetImageIndex() {
  if (skeleton && SpriteExists(spriteIndex)) {
    const float n = static_cast<float>(Sprites()->frameCount ? Sprites()->frameCount(spriteIndex) : 0);
    if (n > 0.0f) {
      if (frameCountSeen > 0.0f && frameCountSeen != n) {
        const float factor = n / frameCountSeen;
        imageIndex = imageIndex * n / frameCountSeen;
        if (Sprites()->rescaleSkeletonFrame) Sprites()->rescaleSkeletonFrame(skeleton, factor);
      }
      frameCountSeen = n;
    }
  }
  return imageIndex;
}

float CInstance::GetImageNumber() {
  if (!SpriteExists(spriteIndex) || !Sprites()->frameCount) return 0.0f;
  return static_cast<float>(Sprites()->frameCount(spriteIndex));
}

void CInstance::UpdateSimpleDrawFlag() {
  const bool simple = xscale == 1.0f && yscale == 1.0f && angle == 0.0f && blend == 0xFFFFFF && alpha == 1.0f;
  flags = simple ? flags | INSTANCE_FLAG_SIMPLE_DRAW : flags & ~INSTANCE_FLAG_SIMPLE_DRAW;
}

void CInstance::SetImageXScale(float v) {
  if (v == xscale) return;
  xscale = v;
  UpdateSimpleDrawFlag();
  MarkBBoxDirty();
}

void CInstance::SetImageYScale(float v) {
  if (v == yscale) return;
  yscale = v;
  UpdateSimpleDrawFlag();
  MarkBBoxDirty();
}

void CInstance::SetImageAngle(float v) {
  if (v == angle) return;
  angle = v;
  UpdateSimpleDrawFlag();
  MarkBBoxDirty();
}

float CInstance::GetDepth() const { return depth; }

float Instance_DepthOf(const KXObjectBase* self) {
  if (self && self->objectKind == OBJECT_KIND_INSTANCE) return static_cast<const CInstance*>(self)->depth;
  return g_RunnerServices && g_RunnerServices->drawDepth ? g_RunnerServices->drawDepth() : 0.0f;
}

// ---------------------------------------------------------------------------------------
// Alarms and activation

int32_t CInstance::GetAlarm(int32_t i) const {
  return static_cast<uint32_t>(i) < INSTANCE_ALARM_COUNT ? alarms[i] : -1;
}

void CInstance::SetAlarm(int32_t i, int32_t value) {
  if (static_cast<uint32_t>(i) < INSTANCE_ALARM_COUNT) alarms[i] = value;
}

void CInstance::Deactivate() {
  if (!(flags & INSTANCE_FLAG_ON_INACTIVE_LIST)) InstancePending_Add(INSTANCE_PENDING_ACTIVATIONS, this);
  const uint32_t before = flags;
  flags |= INSTANCE_FLAG_DEACTIVATED;
  if (flags != before) MarkListsDirty();
}

void CInstance::Activate() {
  if (flags & INSTANCE_FLAG_ON_INACTIVE_LIST) InstancePending_Add(INSTANCE_PENDING_ACTIVATIONS, this);
  if (flags & INSTANCE_FLAG_DEACTIVATED) QueueCollisionUpdate(this);
  const uint32_t before = flags;
  flags &= ~INSTANCE_FLAG_DEACTIVATED;
  if (flags != before) MarkListsDirty();
}

void CInstance::SetDeactivated(bool on) {
  if (!on && (flags & INSTANCE_FLAG_DEACTIVATED)) QueueCollisionUpdate(this);
  const uint32_t before = flags;
  flags = on ? flags | INSTANCE_FLAG_DEACTIVATED : flags & ~INSTANCE_FLAG_DEACTIVATED;
  if (flags != before) MarkListsDirty();
}

// ---------------------------------------------------------------------------------------
// Path and timeline record

namespace {
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0
}  // namespace

CPathAndTimeline* CInstance::Record() {
  if (!pathTimeline) pathTimeline = new CPathAndTimeline();
  return pathTimeline;
}

void CInstance::SetPathIndex(int32_t v) { Record()->pathIndex = v; }
void CInstance::SetPathPosition(float v) { Record()->pathPosition = Clamp01(v); }
void CInstance::SetPathPositionPrevious(float v) { Record()->pathPositionPrevious = Clamp01(v); }
void CInstance::SetPathSpeed(float v) { Record()->pathSpeed = v; }
void CInstance::SetPathScale(float v) { Record()->pathScale = v; }
void CInstance::SetPathOrientation(float v) { Record()->pathOrientation = v; }
void CInstance::SetPathEndAction(int32_t v) { Record()->pathEndAction = v; }
void CInstance::SetPathXStart(float v) { Record()->pathXStart = v; }
void CInstance::SetPathYStart(float v) { Record()->pathYStart = v; }
void CInstance::SetTimelineIndex(int32_t v) { Record()->timelineIndex = v; }
void CInstance::SetTimelinePosition(float v) { Record()->timelinePosition = v; }
void CInstance::SetTimelinePrevPosition(float v) { Record()->timelinePrevPosition = v; }
void CInstance::SetTimelineSpeed(float v) { Record()->timelineSpeed = v; }

// ---------------------------------------------------------------------------------------
// Ids

int32_t Instance_NextId() { return ++g_LastInstanceId; }

void InstanceIdTable_Add(CInstance* instance) {
  InstanceIdTable_Remove(instance);
  IdBucket& b = BucketOf(instance->id);
  auto* n = new IdNode{b.last, nullptr, instance->id, instance};
  (b.last ? b.last->next : b.first) = n;
  b.last = n;
  instance->idTableNode = n;
}

void InstanceIdTable_Remove(CInstance* instance) {
  auto* n = static_cast<IdNode*>(instance->idTableNode);
  if (!n) return;
  instance->idTableNode = nullptr;
  UnlinkNode(BucketOf(n->id), n);  // the bucket of the id it was listed under
}

void InstanceIdTable_Clear() {
  for (IdBucket& b : s_IdTable) {
    while (b.first) {
      b.first->instance->idTableNode = nullptr;
      UnlinkNode(b, b.first);
    }
  }
}

CInstance* InstanceIdTable_Find(int32_t id) {
  if (id < 0) return nullptr;
  for (IdNode* n = BucketOf(id).first; n; n = n->next)
    if (n->id == id) return n->instance;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Pending changes

void InstancePending_Add(InstancePendingArray which, CInstance* instance) {
  std::vector<CInstance*>& a = s_Pending[which];
  for (CInstance* i : a)
    if (i == instance) return;
  if (a.size() == a.capacity()) a.reserve(a.empty() ? 16 : a.size() * 2);
  a.push_back(instance);
}

int32_t InstancePending_Count(InstancePendingArray which) { return static_cast<int32_t>(s_Pending[which].size()); }

CInstance* InstancePending_At(InstancePendingArray which, int32_t index) {
  const std::vector<CInstance*>& a = s_Pending[which];
  return index >= 0 && static_cast<size_t>(index) < a.size() ? a[static_cast<size_t>(index)] : nullptr;
}

void InstancePending_Clear(InstancePendingArray which) { s_Pending[which].clear(); }

void InstancePending_Remove(InstancePendingArray which, CInstance* instance) {
  std::vector<CInstance*>& a = s_Pending[which];
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] == instance) {
      a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void Instance_RemoveFromGlobalLists(CInstance* instance) {
  for (std::vector<CInstance*>& a : s_Pending)
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] == instance) {
        a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
}

// ---------------------------------------------------------------------------------------
// Seam helpers

uint32_t Instance_SeamFlags(const KXObjectBase* object) {
  if (!object || object->objectKind != OBJECT_KIND_INSTANCE) return 0;
  return static_cast<const CInstance*>(object)->flags;
}

int32_t Instance_SeamObjectIndex(const KXObjectBase* object) {
  if (!object || object->objectKind != OBJECT_KIND_INSTANCE) return -1;
  const auto* in = static_cast<const CInstance*>(object);
  return in->objectDef ? in->objectIndex : -1;
}

KXObjectBase* Instance_SeamFindById(int32_t id) { return InstanceIdTable_Find(id); }
