// Copying one instance's state into another, and the instance record of the room-state save.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/core/cell_pool.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/object_def.h"

namespace {

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Releases every hashed variable of the object and its map; direct slots stay.
void DropHashedVariables(KXObjectBase* o) {
  IntHashMap* map = o->variables;
  if (!map) return;
  for (int32_t i = 0; i < map->capacity; ++i) {
    IntHashSlot* s = &map->slots[i];
    if (s->hash <= 0) continue;
    auto* cell = static_cast<RValue*>(s->value);
    RValueFree(cell);
    ValueCell_Release(cell);
  }
  IntHashMap_Delete(map);
  o->variables = nullptr;
}

// Typed writes of one record; the first failure sticks.
struct Writer {
  IBuffer* buffer;
  bool ok = true;
  void Put(int32_t type, double value) {
    if (!ok) return;
    RValue v;
    RValueFromReal(&v, value);
    ok = buffer->Write(type, &v) == BUFFER_OK;
  }
  void S32(int32_t value) { Put(buffer_s32, value); }
  void U32(uint32_t value) { Put(buffer_u32, value); }
  void F32(float value) { Put(buffer_f32, value); }
};

// Typed reads; after the first failure nothing more is read.
struct Reader {
  IBuffer* buffer;
  bool ok = true;
  double Get(int32_t type) {
    if (!ok) return 0.0;
    RValue v;
    v.kind = RVK_UNDEFINED;
    v.flags = 0;
    ok = buffer->Read(type, &v) == BUFFER_OK;
    if (!ok) return 0.0;
    switch (RValueKindOf(&v)) {
      case RVK_NUMBER: return v.val;
      case RVK_INT32: return v.v32;
      case RVK_INT64: return static_cast<double>(v.v64);
      default: ok = false; return 0.0;
    }
  }
  int32_t S32() { return static_cast<int32_t>(Get(buffer_s32)); }
  uint32_t U32() { return static_cast<uint32_t>(Get(buffer_u32)); }
  float F32() { return static_cast<float>(Get(buffer_f32)); }
};

// The record as read, applied only once all of it has been read.
struct SavedInstance {
  int32_t id, objectIndex, spriteIndex, maskIndex, persistent, hasRecord, layerId;
  uint32_t flags, blend;
  float imageIndex, imageSpeed, xscale, yscale, angle, alpha, depth;
  float motion[13];
  float bbox[4];  // left, right, top, bottom
  int32_t alarms[INSTANCE_ALARM_COUNT];
  CPathAndTimeline record;
  struct Variable {
    int32_t id;
    RValue value;
  };
  std::vector<Variable> variables;

  ~SavedInstance() {
    for (Variable& v : variables) RValueDestroy(&v.value);
  }
};

// Every variable takes an id and at least a kind word.
constexpr int64_t kMinVariableBytes = 8;
constexpr int32_t kMaxVariables = 1 << 20;

}  // namespace

void CInstance::CopyFrom(CInstance* s, bool addToObjectLists) {
  if (!s || s == this) return;
  LeaveObject();
  frameCountSeen = -1.0f;
  id = s->id;
  spriteIndex = s->spriteIndex;
  sequencePosition = s->sequencePosition;
  previousSequencePosition = s->previousSequencePosition;
  sequenceSpeedFactor = s->sequenceSpeedFactor;
  imageIndex = s->imageIndex;
  imageSpeed = s->imageSpeed;
  xscale = s->xscale;
  yscale = s->yscale;
  angle = s->angle;
  alpha = s->alpha;
  blend = s->blend;
  maskIndex = s->maskIndex;
  depth = s->depth;
  x = s->x;
  y = s->y;
  xstart = s->xstart;
  ystart = s->ystart;
  xprevious = s->xprevious;
  yprevious = s->yprevious;
  direction = s->direction;
  speed = s->speed;
  friction = s->friction;
  gravityDirection = s->gravityDirection;
  gravity = s->gravity;
  hspeed = s->hspeed;
  vspeed = s->vspeed;
  if (s->flags & INSTANCE_FLAG_BBOX_DIRTY) MarkBBoxDirty();
  else flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  bboxLeft = s->bboxLeft;
  bboxTop = s->bboxTop;
  bboxRight = s->bboxRight;
  bboxBottom = s->bboxBottom;
  objectIndex = s->objectIndex;
  objectDef = s->objectDef;
  if (addToObjectLists && objectDef) Object_AddInstance(objectDef, this);
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) alarms[i] = s->alarms[i];
  if (const IntHashMap* map = s->variables) {
    DropHashedVariables(this);
    variables = IntHashMap_Create(map->capacity > 8 ? map->capacity : 8);
    GC_PushWriteOwner(this);  // struct values pass the barrier into this instance
    for (int32_t i = 0; i < map->capacity; ++i) {
      const IntHashSlot* slot = &map->slots[i];
      if (slot->hash <= 0) continue;
      RValue* cell = GetVariableSlot(slot->key);
      if (cell) RValueAssign(cell, static_cast<const RValue*>(slot->value));
    }
    GC_PopWriteOwner();
  }
  flags = s->flags;
  if (const CPathAndTimeline* from = s->pathTimeline) {
    CPathAndTimeline* r = Record();
    r->pathIndex = from->pathIndex;
    r->pathPosition = Clamp01(from->pathPosition);
    r->pathSpeed = from->pathSpeed;
    r->pathScale = from->pathScale;
    r->pathOrientation = from->pathOrientation;
    r->pathEndAction = from->pathEndAction;
    r->pathPositionPrevious = from->pathPositionPrevious;
    r->timelineIndex = from->timelineIndex;
    r->timelinePrevPosition = from->timelinePrevPosition;
    r->timelinePosition = from->timelinePosition;
    r->timelineSpeed = from->timelineSpeed;
  }
  creationCode = s->creationCode;
  preCreateCode = s->preCreateCode;
  if (s->skeleton && g_InstanceSpriteSeam && g_InstanceSpriteSeam->copySkeleton) {
    if (skeleton && g_InstanceSpriteSeam->destroySkeleton) g_InstanceSpriteSeam->destroySkeleton(skeleton);
    skeleton = g_InstanceSpriteSeam->copySkeleton(s->skeleton);
  }
  layerId = s->layerId;
}

bool CInstance::WriteState(IBuffer* buffer) {
  if (!buffer) return false;
  if ((flags & INSTANCE_FLAG_BBOX_DIRTY) && g_InstanceCollisionSeam && g_InstanceCollisionSeam->computeBoundingBox)
    g_InstanceCollisionSeam->computeBoundingBox(this);
  Writer w{buffer};
  w.S32(id);
  w.U32(flags);
  w.S32(objectIndex);
  w.S32(spriteIndex);
  for (float f : {imageIndex, imageSpeed, xscale, yscale, angle, alpha}) w.F32(f);
  w.U32(blend);
  w.S32(maskIndex);
  w.F32(depth);
  for (float f : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravityDirection, gravity,
                  hspeed, vspeed})
    w.F32(f);
  for (float f : {bboxLeft, bboxRight, bboxTop, bboxBottom}) w.F32(f);
  w.S32((flags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
  for (int32_t a : alarms) w.S32(a);
  w.S32(pathTimeline ? 1 : 0);
  if (const CPathAndTimeline* r = pathTimeline) {
    w.S32(r->pathIndex);
    for (float f : {r->pathPosition, r->pathPositionPrevious, r->pathSpeed, r->pathScale, r->pathOrientation})
      w.F32(f);
    w.S32(r->pathEndAction);
    w.F32(r->pathXStart);
    w.F32(r->pathYStart);
    w.S32(r->timelineIndex);
    for (float f : {r->timelinePrevPosition, r->timelinePosition, r->timelineSpeed}) w.F32(f);
  }
  w.S32(layerId);
  // Compiled games keep variables in direct slots; both stores are saved as (id, value) pairs.
  const IntHashMap* map = variables;
  int32_t setSlots = 0;
  for (int32_t i = 0; slots && i < slotCount; ++i)
    if (RValueKindOf(&slots[i]) != RVK_UNSET) ++setSlots;
  w.S32(setSlots + (map ? map->count : 0));
  for (int32_t i = 0; slots && i < slotCount && w.ok; ++i) {
    if (RValueKindOf(&slots[i]) == RVK_UNSET) continue;
    w.S32(i);
    if (w.ok) w.ok = RValueSerialise(&slots[i], buffer);
  }
  if (map) {
    // By id, not by table position: the table's order depends on the order of insertion, so a
    // record read back would otherwise be written in another order.
    std::vector<const IntHashSlot*> byId;
    byId.reserve(static_cast<size_t>(map->count));
    for (int32_t i = 0; i < map->capacity; ++i)
      if (map->slots[i].hash > 0) byId.push_back(&map->slots[i]);
    std::sort(byId.begin(), byId.end(), [](const IntHashSlot* a, const IntHashSlot* b) { return a->key < b->key; });
    for (const IntHashSlot* slot : byId) {
      if (!w.ok) break;
      w.S32(slot->key);
      if (w.ok) w.ok = RValueSerialise(static_cast<const RValue*>(slot->value), buffer);
    }
  }
  return w.ok;
}

// The whole record is read and checked before anything is stored, so a cut or broken record
// leaves the instance as it was.
bool CInstance::ReadState(IBuffer* buffer, bool addToObjectLists) {
  if (!buffer) return false;
  Reader rd{buffer};
  SavedInstance s{};
  s.id = rd.S32();
  s.flags = rd.U32();
  s.objectIndex = rd.S32();
  s.spriteIndex = rd.S32();
  s.imageIndex = rd.F32();
  s.imageSpeed = rd.F32();
  s.xscale = rd.F32();
  s.yscale = rd.F32();
  s.angle = rd.F32();
  s.alpha = rd.F32();
  s.blend = rd.U32();
  s.maskIndex = rd.S32();
  s.depth = rd.F32();
  for (float& f : s.motion) f = rd.F32();
  for (float& f : s.bbox) f = rd.F32();
  s.persistent = rd.S32();
  for (int32_t& a : s.alarms) a = rd.S32();
  s.hasRecord = rd.S32();
  if (rd.ok && s.hasRecord != 0 && s.hasRecord != 1) return false;
  if (s.hasRecord == 1) {
    CPathAndTimeline& r = s.record;
    r.pathIndex = rd.S32();
    r.pathPosition = rd.F32();
    r.pathPositionPrevious = rd.F32();
    r.pathSpeed = rd.F32();
    r.pathScale = rd.F32();
    r.pathOrientation = rd.F32();
    r.pathEndAction = rd.S32();
    r.pathXStart = rd.F32();
    r.pathYStart = rd.F32();
    r.timelineIndex = rd.S32();
    r.timelinePrevPosition = rd.F32();
    r.timelinePosition = rd.F32();
    r.timelineSpeed = rd.F32();
  }
  s.layerId = rd.S32();
  const int32_t count = rd.S32();
  if (!rd.ok) return false;
  const int64_t left = static_cast<int64_t>(buffer->size) - buffer->position;
  if (count < 0 || count > kMaxVariables || count > left / kMinVariableBytes) return false;
  s.variables.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t varId = rd.S32();
    if (!rd.ok || varId < 0) return false;
    if (slots && varId >= slotCount) return false;  // no direct slot of that id
    SavedInstance::Variable v{varId, {}};
    v.value.kind = RVK_UNDEFINED;
    v.value.flags = 0;
    if (!RValueDeserialise(&v.value, buffer)) return false;
    s.variables.push_back(v);
  }

  id = s.id;
  flags = (s.flags & ~INSTANCE_FLAG_ON_LAYER) | (flags & INSTANCE_FLAG_ON_LAYER);
  SetObjectIndex(s.objectIndex, addToObjectLists && !(s.flags & INSTANCE_FLAG_DEACTIVATED));
  frameCountSeen = -1.0f;
  spriteIndex = s.spriteIndex;
  imageIndex = s.imageIndex;
  imageSpeed = s.imageSpeed;
  xscale = s.xscale;
  yscale = s.yscale;
  angle = s.angle;
  alpha = s.alpha;
  blend = s.blend;
  maskIndex = s.maskIndex;
  depth = s.depth;
  float* motion[] = {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                     &gravityDirection, &gravity, &hspeed, &vspeed};
  for (int i = 0; i < 13; ++i) *motion[i] = s.motion[i];
  bboxLeft = s.bbox[0];
  bboxRight = s.bbox[1];
  bboxTop = s.bbox[2];
  bboxBottom = s.bbox[3];
  flags = s.persistent ? flags | INSTANCE_FLAG_PERSISTENT : flags & ~INSTANCE_FLAG_PERSISTENT;
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) alarms[i] = s.alarms[i];
  if (s.hasRecord == 1) {
    const CPathAndTimeline& r = s.record;
    SetPathIndex(r.pathIndex);
    SetPathPosition(r.pathPosition);
    SetPathPositionPrevious(r.pathPositionPrevious);
    SetPathSpeed(r.pathSpeed);
    SetPathScale(r.pathScale);
    SetPathOrientation(r.pathOrientation);
    SetPathEndAction(r.pathEndAction);
    SetPathXStart(r.pathXStart);
    SetPathYStart(r.pathYStart);
    SetTimelineIndex(r.timelineIndex);
    SetTimelinePrevPosition(r.timelinePrevPosition);
    SetTimelinePosition(r.timelinePosition);
    SetTimelineSpeed(r.timelineSpeed);
  }
  layerId = s.layerId;
  GC_PushWriteOwner(this);
  for (SavedInstance::Variable& v : s.variables) {
    RValue* cell = GetVariableSlot(v.id);  // a direct slot only below slotCount
    if (cell) RValueAssign(cell, &v.value);
  }
  GC_PopWriteOwner();
  return true;
}
