// CInstance: one live copy of an object definition, with its motion, image, alarm, path and
// timeline state; the instance-id table and the pending-change arrays.
#pragma once
#include <cstdint>

#include "engine/core/instance_seam.h"
#include "engine/core/object.h"
#include "engine/runner/rooms/room_seam.h"

class CCode;
class CObjectDef;
class CSkeletonInstance;
class CPhysicsObject;
class IBuffer;

// Flag bits (the gone mask, destroyed, deactivated and destroy pending are core's, persistent
// the room seam's).
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_EVENTS_DONE = 0x80;
constexpr uint32_t INSTANCE_FLAG_PRECISE = 0x200;
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_FLAG_SIMPLE_DRAW = 0x4000;
constexpr uint32_t INSTANCE_FLAG_IN_TREE = 0x8000;
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_CREATED = 0x10000;
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_FLAG_CHANGE_PENDING = 0x40000;
constexpr uint32_t INSTANCE_FLAG_ON_INACTIVE_LIST = 0x80000;
constexpr uint32_t INSTANCE_FLAG_MANAGED = 0x200000;
constexpr uint32_t INSTANCE_FLAG_DEFERRED_DESTROY_EVENT = 0x400000;
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_TAKEN = 0x800000;
constexpr uint32_t INSTANCE_FLAG_DRAWN_BY_SEQUENCE = 0x1000000;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

enum PathEndAction : int32_t {
  PATH_END_STOP = 0,
  PATH_END_RESTART = 1,
  PATH_END_CONTINUE = 2,
  PATH_END_REVERSE = 3,
};

// Made on first use by any path or timeline setter.
struct CPathAndTimeline {
  int32_t pathIndex = -1;
  float pathPosition = 0.0f;
  float pathPositionPrevious = 0.0f;
  float pathSpeed = 0.0f;
  float pathScale = 0.0f;
  float pathOrientation = 0.0f;
  int32_t pathEndAction = PATH_END_STOP;
  float pathXStart = 0.0f;
  float pathYStart = 0.0f;
  int32_t timelineIndex = -1;
  float timelinePrevPosition = 0.0f;
  float timelinePosition = 0.0f;
  float timelineSpeed = 1.0f;
};

// An intrusive link; empty when it points at itself with no owner.
struct InstanceLink {
  InstanceLink* next;
  InstanceLink* prev;
  void* owner;
  InstanceLink() : next(this), prev(this), owner(nullptr) {}
  InstanceLink(const InstanceLink&) = delete;
  InstanceLink& operator=(const InstanceLink&) = delete;
  bool Empty() const { return next == this && owner == nullptr; }
};

class CInstance : public KXObjectBase {
 public:
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
  ~CInstance() override;  // the instance clean-up, then the base

  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;
  void PreFree() override;

  void SetObjectIndex(int32_t objectIndex, bool addToObjectLists);
  void Unlink();
  void ApplyObjectChange();

  // Motion.
  void SetPosition(float x, float y);
  void SetDirection(float d);
  void SetSpeed(float s);
  void SetHSpeed(float h);
  void SetVSpeed(float v);
  void AddMotion(float direction, float speed);
  void ApplyFrictionAndGravity();

  // Image and drawing state.
  void SetSpriteIndex(int32_t sprite);
  float GetImageIndex();
  float GetImageNumber();
  void SetImageXScale(float v);
  void SetImageYScale(float v);
  void SetImageAngle(float v);
  void UpdateSimpleDrawFlag();
  CSkeletonInstance* GetSkeletonState();
  float GetDepth() const;

  int32_t GetAlarm(int32_t i) const;
  void SetAlarm(int32_t i, int32_t value);

  void Deactivate();
  void Activate();
  void SetDeactivated(bool on);

  // Path and timeline record.
  CPathAndTimeline* Record();  // made with its defaults when missing
  void SetPathIndex(int32_t v);
  void SetPathPosition(float v);          // clamped to [0, 1]
  void SetPathPositionPrevious(float v);  // clamped to [0, 1]
  void SetPathSpeed(float v);
  void SetPathScale(float v);
  void SetPathOrientation(float v);
  void SetPathEndAction(int32_t v);
  void SetPathXStart(float v);
  void SetPathYStart(float v);
  void SetTimelineIndex(int32_t v);
  void SetTimelinePosition(float v);
  void SetTimelinePrevPosition(float v);
  void SetTimelineSpeed(float v);
  void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
  // True when an end was reached this step with a non-zero path speed.
  bool AdvanceOnPath();

  void CopyFrom(CInstance* source, bool addToObjectLists);
  // The room-state record. ReadState stops at the first failed read and answers false; what
  // it had stored by then stays.
  bool WriteState(IBuffer* buffer);
  bool ReadState(IBuffer* buffer, bool addToObjectLists);

  void MarkBBoxDirty();  // sets the dirty flag and queues a collision-index refresh

  int64_t passStamp;
  CObjectDef* objectDef = nullptr;
  CPhysicsObject* physicsObject = nullptr;
  CSkeletonInstance* skeleton = nullptr;
  KXObjectBase* sequenceInstance = nullptr;
  uint32_t flags = INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
  int32_t id = 0;
  int32_t objectIndex = 0;
  int32_t spriteIndex = -1;
  float sequencePosition = 0.0f;
  float previousSequencePosition = 0.0f;
  float sequenceSpeedFactor = 1.0f;
  float imageIndex = 0.0f;
  float imageSpeed = 1.0f;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float angle = 0.0f;
  float alpha = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float x = 0.0f;
  float y = 0.0f;
  float xstart = 0.0f;
  float ystart = 0.0f;
  float xprevious = 0.0f;
  float yprevious = 0.0f;
  float direction = 0.0f;
  float speed = 0.0f;
  float friction = 0.0f;
  float gravityDirection = 270.0f;
  float gravity = 0.0f;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  float bboxLeft = 0.0f;
  float bboxTop = 0.0f;
  float bboxRight = 0.0f;
  float bboxBottom = 0.0f;
  int32_t alarms[INSTANCE_ALARM_COUNT];
  int64_t deferredDestroyFrame = -1;
  CPathAndTimeline* pathTimeline = nullptr;
  CCode* creationCode = nullptr;
  CCode* preCreateCode = nullptr;
  CObjectDef* previousObject = nullptr;
  int32_t layerId = -1;
  int32_t maskIndex = -1;
  uint16_t mouseState = 2;
  CInstance* roomNext = nullptr;
  CInstance* roomPrevious = nullptr;
  InstanceLink collisionLink;
  InstanceLink refreshLink;
  InstanceLink iterationLink;
  float depth = 0.0f;
  float frameCountSeen = -1.0f;
  int32_t collisionStamp = -1;
  void* idTableNode = nullptr;  // its node in the instance-id table, null when not listed

 private:
  void CleanUp();
  void LeaveObject();
};

// The shared "[[Instance]]" prototype, made on first use and kept by the root container.
KXObjectBase* Instance_GetPrototype();

// The motion halves recomputed from each other.
void Instance_UpdateSpeedDirection(CInstance* instance);
void Instance_UpdateHVSpeed(CInstance* instance);

// The stamp event passes take; instances record it at construction.
extern int64_t g_EventPassStamp;
// The last instance id given out; new script-made instances take the next one.
extern int32_t g_LastInstanceId;
int32_t Instance_NextId();

// Instance-id table: 512 chained buckets. An instance is listed once, under the id it had when
// added; adding it again moves it to its current id.
void InstanceIdTable_Add(CInstance* instance);
void InstanceIdTable_Remove(CInstance* instance);  // nothing when it is not listed
void InstanceIdTable_Clear();
// What the variable layer's findById is: null for a negative id or one not there.
CInstance* InstanceIdTable_Find(int32_t id);
// The depth of self: an instance's own, else the depth the room draw pass draws at now (0
// without a draw layer).
float Instance_DepthOf(const KXObjectBase* self);

// Pending-change arrays.
enum InstancePendingArray : int32_t {
  INSTANCE_PENDING_ACTIVATIONS = 0,
  INSTANCE_PENDING_OBJECT_CHANGES = 1,
  INSTANCE_PENDING_DEPTH_CHANGES = 2,
};
void InstancePending_Add(InstancePendingArray which, CInstance* instance);  // once per instance
int32_t InstancePending_Count(InstancePendingArray which);
CInstance* InstancePending_At(InstancePendingArray which, int32_t index);
void InstancePending_Clear(InstancePendingArray which);
void InstancePending_Remove(InstancePendingArray which, CInstance* instance);  // nothing when absent
void Instance_RemoveFromGlobalLists(CInstance* instance);

// Cached active and deactivated instance lists: only their dirty flags live here.
extern bool g_ActiveListDirty;
extern bool g_DeactiveListDirty;

// Instance-seam helpers the room layer puts into its tables: flags and object index of a
// KXObjectBase that is an instance (0 and -1 for other objects).
uint32_t Instance_SeamFlags(const KXObjectBase* object);
int32_t Instance_SeamObjectIndex(const KXObjectBase* object);
KXObjectBase* Instance_SeamFindById(int32_t id);
