// The rollback state reader. A check pass walks the whole stream first (every count, length,
// kind, RefID and object index against the bytes and against what the stream itself made),
// so a malformed state raises its message before any instance or object is touched; the
// build pass then restores into the room or into detached copies.
#include <algorithm>
#include <cstring>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"
#include "engine/lib/buffer.h"
#include "engine/lib/method_builtins.h"
#include "engine/net/rollback_state.h"
#include "engine/net/rollback_stream.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_layers.h"

namespace {

using rollback_stream::FlatMap;
using rollback_stream::Reader;

// Bytes of a record without its path block and variables: flags .. i_lastImageNumber.
constexpr size_t kRecordFixedBytes = 4 + 4 + 4 + 9 * 4 + 4 + 4 + 18 * 4 + 4 + 12 * 4 + 4 + 2 + 4 + 4;
constexpr size_t kPathBytes = 13 * 4;
// Flags a record never carries: what the room and its lists say about the instance now.
constexpr uint32_t kKeptFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_ON_INACTIVE_LIST | INSTANCE_FLAG_CHANGE_PENDING;
constexpr uint32_t kNeverRead = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING | INSTANCE_FLAG_IN_TREE;

bool CurveKind(int32_t kind) {
  return kind == OBJECT_KIND_ANIMCURVE || kind == OBJECT_KIND_ANIMCURVE_CHANNEL || kind == OBJECT_KIND_CURVE_POINT;
}

bool Creatable(int32_t kind) { return kind == OBJECT_KIND_STRUCT || (CurveKind(kind) && g_RollbackCurveSeam); }

bool FunctionIndexValid(int32_t index) {
  if (index >= 0 && index < Function_Count()) return true;
  return index >= SCRIPT_ID_BASE && Script_Get(index - SCRIPT_ID_BASE) != nullptr;
}

// ---------------------------------------------------------------------------------------
// The check pass. It raises the first fault's message and answers false; a ref position
// outside the id list is raised too but is no fault (the number is kept as the id).

class Checker {
 public:
  Checker(Reader& r, int32_t idCount) : r_(r), idCount_(idCount) {}

  bool Fail(const char* format, int32_t a) {
    Error_Raise(format, a);
    return false;
  }
  bool Cut() {
    Error_Raise("Rollback data ends early (malformed input?).");
    return false;
  }

  bool Record() {
    if (r_.Left() < kRecordFixedBytes) return Cut();
    r_.U32();
    const int32_t object = r_.I32();
    if (!Object_FindByIndex(object)) return Fail("Invalid object index %d in rollback data (malformed input?).", object);
    r_.pos += 4 + 9 * 4 + 4 + 4 + 18 * 4 + 4 + 12 * 4;
    const int32_t path = r_.I32();
    if (path) {
      if (r_.Left() < kPathBytes) return Cut();
      r_.pos += kPathBytes;
    }
    r_.I16();
    r_.F32();
    return r_.ok ? Variables(0, true) : Cut();
  }

  bool Variables(int32_t depth, bool hasSelf) {
    const int32_t n = r_.I32();
    if (!r_.ok) return Cut();
    if (n < 0 || static_cast<size_t>(n) > r_.Left() / 8)
      return Fail("Invalid variable count %d in rollback data (malformed input?).", n);
    int64_t previous = INT64_MIN;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t id = r_.I32();
      if (id <= previous) return Fail("Variable %d out of order in rollback data (malformed input?).", id);
      previous = id;
      if (!Value(depth + 1, hasSelf)) return false;
    }
    return true;
  }

  bool Value(int32_t depth, bool hasSelf) {
    if (depth > ROLLBACK_MAX_DEPTH) return Fail("Rollback data nested more than %d deep (malformed input?).", ROLLBACK_MAX_DEPTH);
    const uint32_t word = r_.U32();
    if (!r_.ok) return Cut();
    switch (word & RVK_KIND_MASK) {
      case RVK_NUMBER: case RVK_BOOL: r_.F64(); break;
      case RVK_STRING: r_.Str(); break;
      case RVK_PTR: case RVK_INT64: r_.U64(); break;
      case RVK_UNDEFINED: case RVK_NULL: break;
      case RVK_INT32: r_.I32(); break;
      case RVK_REF: {
        const int32_t n = r_.I32();
        if (r_.ok && idCount_ > 0 && (n < 0 || n >= idCount_))
          Error_Raise("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in [0, %d].",
                      n, idCount_);
        break;
      }
      case RVK_ARRAY: return Array(depth, hasSelf);
      case RVK_STRUCT: return Object(depth, hasSelf);
      default:
        Error_Raise("Invalid RValue in deserialisation.");
        return false;
    }
    return r_.ok || Cut();
  }

  bool Array(int32_t depth, bool hasSelf) {
    const uint8_t kind = r_.U8();
    if (!r_.ok) return Cut();
    if (kind == ROLLBACK_REF_SEEN) {
      const int32_t id = r_.I32();
      if (!r_.ok) return Cut();
      const bool* isArray = refs_.Find(id);
      if (!isArray || !*isArray) return Fail("RefID %d has no object (malformed input?).", id);
      return true;
    }
    if (kind == ROLLBACK_REF_NEW) {
      const int32_t id = r_.I32();
      refs_.Set(id, true);
    } else if (kind != ROLLBACK_REF_ANONYMOUS) {
      return Fail("Invalid ReferenceKind %d (malformed input?).", kind);
    }
    const int32_t n = r_.I32();
    if (!r_.ok) return Cut();
    if (n < 0 || static_cast<size_t>(n) > r_.Left() / 4)
      return Fail("Invalid array length %d in rollback data (malformed input?).", n);
    for (int32_t i = 0; i < n; ++i)
      if (!Value(depth + 1, hasSelf)) return false;
    return true;
  }

  bool Object(int32_t depth, bool hasSelf) {
    const int32_t isNull = r_.I32();
    if (!r_.ok) return Cut();
    if (isNull) return true;
    const int32_t kind = r_.I32();
    if (kind == OBJECT_KIND_INSTANCE) {
      r_.I32();
      r_.I32();
      return r_.ok || Cut();
    }
    const uint8_t ref = r_.U8();
    if (!r_.ok) return Cut();
    switch (ref) {
      case ROLLBACK_REF_SEEN: {
        const int32_t id = r_.I32();
        if (!r_.ok) return Cut();
        const bool* isArray = refs_.Find(id);
        if (!isArray || *isArray) return Fail("RefID %d has no object (malformed input?).", id);
        return true;
      }
      case ROLLBACK_REF_SELF:
        if (!hasSelf) return Fail("Invalid ReferenceKind %d (malformed input?).", ref);
        return true;
      case ROLLBACK_REF_NEW: {
        const int32_t id = r_.I32();
        if (!r_.ok) return Cut();
        if (kind == OBJECT_KIND_METHOD) {
          const int32_t function = r_.I32();
          if (!r_.ok) return Cut();
          if (!FunctionIndexValid(function))
            return Fail("Method function index %d names no function (malformed input?).", function);
          refs_.Set(id, false);
          const int32_t bound = r_.I32();
          if (!r_.ok) return Cut();
          if (bound) {
            uint32_t word = 0;
            if (r_.Left() >= 4) std::memcpy(&word, r_.data + r_.pos, 4);
            if ((word & RVK_KIND_MASK) != RVK_STRUCT)
              return Fail("Method bound to a value of kind %d (malformed input?).", static_cast<int32_t>(word));
            if (!Value(depth + 1, hasSelf)) return false;
          }
          return Variables(depth, hasSelf);
        }
        if (!Creatable(kind)) return Fail("No idea how to create OBJECT_KIND=%d.", kind);
        refs_.Set(id, false);
        break;
      }
      case ROLLBACK_REF_ANONYMOUS:
        if (!Creatable(kind)) return Fail("No idea how to create OBJECT_KIND=%d.", kind);
        break;
      default:
        return Fail("Invalid ReferenceKind %d (malformed input?).", ref);
    }
    if (kind == OBJECT_KIND_ANIMCURVE) {
      r_.Str();
      const int32_t channels = r_.I32();
      r_.I32();
      if (!r_.ok) return Cut();
      if (channels < 0 || static_cast<size_t>(channels) > r_.Left() / 13)
        return Fail("Invalid channel count %d in rollback data (malformed input?).", channels);
      for (int32_t i = 0; i < channels; ++i)
        if (!Channel()) return false;
    } else if (kind == OBJECT_KIND_ANIMCURVE_CHANNEL) {
      if (!Channel()) return false;
    } else if (kind == OBJECT_KIND_CURVE_POINT) {
      if (r_.Left() < 24) return Cut();
      r_.pos += 24;
    }
    return Variables(depth, hasSelf);
  }

  bool Channel() {
    r_.Str();
    r_.I32();
    r_.I32();
    const int32_t points = r_.I32();
    if (!r_.ok) return Cut();
    if (points < 0 || static_cast<size_t>(points) > r_.Left() / 24)
      return Fail("Invalid point count %d in rollback data (malformed input?).", points);
    r_.pos += static_cast<size_t>(points) * 24;
    return true;
  }

 private:
  Reader& r_;
  int32_t idCount_;
  FlatMap<int32_t, bool> refs_;  // RefID -> is an array
};

// ---------------------------------------------------------------------------------------
// The build pass, over a stream the check pass accepted.

struct PendingInstanceRef {
  RValue* slot;
  KXObjectBase* owner;
  int32_t id;
  int32_t objectIndex;
};

void SetObjectValue(RValue* slot, KXObjectBase* owner, KXObjectBase* object) {
  slot->v64 = 0;
  slot->pObj = object;
  slot->kind = RVK_STRUCT;
  if (object && owner) GC_WriteBarrier(owner, object);
}

class RollbackDeserializer {
 public:
  // ids: the saved id list's ids (the mapping), empty for none; current: the id each saved
  // id has now (a recreated instance has a new one).
  RollbackDeserializer(Reader& r, std::vector<int32_t> mapping, FlatMap<int32_t, int32_t>* renamed)
      : r_(r), mapping_(std::move(mapping)), renamed_(renamed) {}

  int32_t CurrentId(int32_t id) {
    if (renamed_)
      if (const int32_t* now = renamed_->Find(id)) return *now;
    return id;
  }

  bool RollbackDeserializeInstance(CInstance* in, bool bind, bool addToObjectLists) {
    const uint32_t flags = r_.U32();
    const int32_t object = r_.I32();
    if (bind) in->SetObjectIndex(object, addToObjectLists && !(flags & INSTANCE_FLAG_DEACTIVATED));
    in->flags = (flags & ~(kKeptFlags | kNeverRead)) | (in->flags & kKeptFlags);
    in->spriteIndex = r_.I32();
    for (float* f : {&in->sequencePosition, &in->previousSequencePosition, &in->sequenceSpeedFactor, &in->imageIndex,
                     &in->imageSpeed, &in->xscale, &in->yscale, &in->angle, &in->alpha})
      *f = r_.F32();
    in->blend = r_.U32();
    in->maskIndex = r_.I32();
    for (float* f : {&in->depth, &in->x, &in->y, &in->xstart, &in->ystart, &in->xprevious, &in->yprevious,
                     &in->direction, &in->speed, &in->friction, &in->gravityDirection, &in->gravity, &in->hspeed,
                     &in->vspeed, &in->bboxLeft, &in->bboxRight, &in->bboxTop, &in->bboxBottom})
      *f = r_.F32();
    if (r_.I32()) in->flags |= INSTANCE_FLAG_PERSISTENT;
    else in->flags &= ~INSTANCE_FLAG_PERSISTENT;
    for (int32_t& a : in->alarms) a = r_.I32();
    if (r_.I32()) {
      CPathAndTimeline* p = in->Record();
      p->pathIndex = r_.I32();
      in->SetPathPosition(r_.F32());
      in->SetPathPositionPrevious(r_.F32());
      p->pathSpeed = r_.F32();
      p->pathScale = r_.F32();
      p->pathOrientation = r_.F32();
      p->pathEndAction = r_.I32();
      p->pathXStart = r_.F32();
      p->pathYStart = r_.F32();
      p->timelineIndex = r_.I32();
      p->timelinePrevPosition = r_.F32();
      p->timelinePosition = r_.F32();
      p->timelineSpeed = r_.F32();
    }
    in->mouseState = static_cast<uint16_t>(r_.I16());
    in->frameCountSeen = r_.F32();
    return RollbackDeserializeVariables(in, in) && r_.ok;
  }

  bool RollbackDeserializeVariables(KXObjectBase* self, KXObjectBase* object) {
    const int32_t n = r_.I32();
    for (int32_t i = 0; i < n && r_.ok; ++i) {
      RValue* slot = object->GetVariableSlot(r_.I32());
      if (!slot) return false;
      RValueDestroy(slot);
      slot->v64 = 0;
      slot->flags = 0;
      slot->kind = RVK_UNDEFINED;
      if (!RollbackDeserializeValue(self, object, slot)) return false;
    }
    return r_.ok;
  }

  bool RollbackDeserializeValue(KXObjectBase* self, KXObjectBase* owner, RValue* slot) {
    slot->v64 = 0;
    const uint32_t word = r_.U32();
    slot->kind = word;
    switch (word & RVK_KIND_MASK) {
      case RVK_NUMBER: case RVK_BOOL: slot->val = r_.F64(); break;
      case RVK_STRING: {
        slot->kind = RVK_UNDEFINED;
        RValueSetString(slot, r_.Str());
        slot->kind = word;
        break;
      }
      case RVK_PTR: case RVK_INT64: slot->v64 = static_cast<int64_t>(r_.U64()); break;
      case RVK_INT32: slot->v32 = r_.I32(); break;
      case RVK_REF: {
        int32_t n = r_.I32();
        if (!mapping_.empty() && n >= 0 && n < static_cast<int32_t>(mapping_.size()))
          n = CurrentId(mapping_[static_cast<size_t>(n)]);
        slot->v64 = static_cast<int64_t>(n) | static_cast<int64_t>(0x7FF8000000000000ll);
        break;
      }
      case RVK_ARRAY: return RollbackDeserializeArray(self, owner, slot);
      case RVK_STRUCT: return RollbackDeserializeObject(self, owner, slot);
      default: break;  // undefined, null
    }
    return r_.ok;
  }

  bool RollbackDeserializeArray(KXObjectBase* self, KXObjectBase* owner, RValue* slot) {
    slot->pArray = nullptr;
    const uint8_t kind = r_.U8();
    if (kind == ROLLBACK_REF_SEEN) {
      RefDynamicArrayOfRValue** found = arrays_.Find(r_.I32());
      if (!found) return false;
      RefDynamicArrayOfRValue* a = *found;
      slot->pArray = a;
      ++a->referenceCount;
      if (owner) GC_WriteBarrier(owner, a);
      return r_.ok;
    }
    RefDynamicArrayOfRValue* a = Array_CreateEmpty();
    if (kind == ROLLBACK_REF_NEW) arrays_.Set(r_.I32(), a);
    slot->pArray = a;
    if (owner) GC_WriteBarrier(owner, a);
    const int32_t n = r_.I32();
    if (!r_.ok || !Array_SetLength(a, n)) return false;
    for (int32_t i = 0; i < n; ++i)
      if (!RollbackDeserializeValue(self, a, &a->items[i])) return false;
    return r_.ok;
  }

  bool RollbackDeserializeObject(KXObjectBase* self, KXObjectBase* owner, RValue* slot) {
    slot->pObj = nullptr;
    if (r_.I32()) return r_.ok;
    const int32_t kind = r_.I32();
    if (kind == OBJECT_KIND_INSTANCE) {
      const int32_t saved = r_.I32();
      const int32_t objectIndex = r_.I32();
      if (saved == -1) {
        SetObjectValue(slot, owner, self);
      } else {
        const int32_t id = CurrentId(saved);
        if (CInstance* in = InstanceIdTable_Find(id)) SetObjectValue(slot, owner, in);
        else pending_.push_back({slot, owner, id, objectIndex});
      }
      return r_.ok;
    }
    const uint8_t ref = r_.U8();
    KXObjectBase* o = nullptr;
    switch (ref) {
      case ROLLBACK_REF_SEEN: {
        KXObjectBase** found = objects_.Find(r_.I32());
        if (!found) return false;
        SetObjectValue(slot, owner, *found);
        return r_.ok;
      }
      case ROLLBACK_REF_SELF:
        SetObjectValue(slot, owner, self);
        return r_.ok;
      case ROLLBACK_REF_NEW: {
        const int32_t id = r_.I32();
        if (kind == OBJECT_KIND_METHOD) return RollbackDeserializeMethod(self, owner, slot, id);
        o = RollbackCreateObject(kind);
        if (!o) return false;
        objects_.Set(id, o);
        break;
      }
      default:
        o = RollbackCreateObject(kind);
        if (!o) return false;
        break;
    }
    SetObjectValue(slot, owner, o);
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    if (kind == OBJECT_KIND_ANIMCURVE) {
      const char* name = r_.Str();
      const int32_t channels = r_.I32();
      const bool asset = r_.I32() != 0;
      c->setCurve(o, name, asset);
      for (int32_t i = 0; i < channels && r_.ok; ++i) {
        KXObjectBase* channel = c->newChannel();
        RollbackDeserializeCurveChannel(channel);
        c->addChannel(o, channel);
        GC_WriteBarrier(o, channel);
      }
    } else if (kind == OBJECT_KIND_ANIMCURVE_CHANNEL) {
      RollbackDeserializeCurveChannel(o);
    } else if (kind == OBJECT_KIND_CURVE_POINT) {
      float f[6];
      for (float& x : f) x = r_.F32();
      c->setPoint(o, f);
    }
    return RollbackDeserializeVariables(self, o);
  }

  void RollbackDeserializeCurveChannel(KXObjectBase* channel) {
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    const char* name = r_.Str();
    const int32_t type = r_.I32();
    const int32_t iterations = r_.I32();
    c->setChannel(channel, name, type, iterations);
    const int32_t points = r_.I32();
    for (int32_t j = 0; j < points && r_.ok; ++j) {
      KXObjectBase* point = c->newPoint();
      float f[6];
      for (float& x : f) x = r_.F32();
      c->setPoint(point, f);
      c->addPoint(channel, point);
      GC_WriteBarrier(channel, point);
    }
  }

  bool RollbackDeserializeMethod(KXObjectBase* self, KXObjectBase* owner, RValue* slot, int32_t refId) {
    const int32_t function = r_.I32();
    RValue made;
    made.kind = RVK_UNDEFINED;
    if (!Method_CreateFromIndex(&made, function)) return false;
    auto* m = static_cast<CScriptRef*>(made.pObj);
    SetObjectValue(slot, owner, m);
    objects_.Set(refId, m);
    RValueInitUnset(&m->boundSelf);
    if (r_.I32()) {
      if (!RollbackDeserializeValue(self, m, &m->boundSelf)) return false;
      if (!m->boundSelf.pObj) RValueInitUnset(&m->boundSelf);
    }
    return RollbackDeserializeVariables(self, m);
  }

  KXObjectBase* RollbackCreateObject(int32_t kind) {
    if (kind == OBJECT_KIND_STRUCT) {
      KXObjectBase* o = KXObjectBase_Alloc(0, static_cast<int32_t>(RVK_UNSET), OBJECT_KIND_STRUCT, false);
      Struct_InitAsObject(o);
      o->className = "___struct___";
      return o;
    }
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    if (!c) return nullptr;
    if (kind == OBJECT_KIND_ANIMCURVE) return c->newCurve();
    if (kind == OBJECT_KIND_ANIMCURVE_CHANNEL) return c->newChannel();
    if (kind == OBJECT_KIND_CURVE_POINT) return c->newPoint();
    return nullptr;
  }

  // Every pending reference is resolved before the first miss is raised, so no slot that
  // could be filled stays empty.
  void RollbackResolveInstanceRefs() {
    std::vector<const PendingInstanceRef*> missing;
    for (const PendingInstanceRef& p : pending_) {
      if (CInstance* in = InstanceIdTable_Find(p.id)) SetObjectValue(p.slot, p.owner, in);
      else missing.push_back(&p);
    }
    for (const PendingInstanceRef* p : missing) {
      const char* name = Object_GetName(p->objectIndex);
      Error_Raise("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p->id, p->objectIndex,
                  name ? name : "<undefined>");
    }
  }

 private:
  Reader& r_;
  std::vector<int32_t> mapping_;
  FlatMap<int32_t, int32_t>* renamed_;
  FlatMap<int32_t, KXObjectBase*> objects_;
  FlatMap<int32_t, RefDynamicArrayOfRValue*> arrays_;
  std::vector<PendingInstanceRef> pending_;
};

Reader ReaderAt(IBuffer* buffer) {
  const size_t end = static_cast<size_t>(std::max(buffer->size, 0));
  const size_t at = std::min(static_cast<size_t>(std::max(buffer->position, 0)), end);
  return Reader(buffer->data + at, end - at);
}

void Advance(IBuffer* buffer, const Reader& r) { buffer->position += static_cast<int32_t>(r.pos); }

// The saved ids of an id list, checked against its size; false (message raised) when broken.
bool IdsOf(const int32_t* ids, int32_t idBytes, std::vector<int32_t>* out) {
  out->clear();
  if (!ids) return true;
  if (idBytes < 4 || ids[0] < 0 || static_cast<int64_t>(ids[0]) * 4 + 4 != idBytes) {
    Error_Raise("Rollback instance id list is malformed.");
    return false;
  }
  out->assign(ids + 1, ids + 1 + ids[0]);
  FlatMap<int32_t, bool> seen;
  for (int32_t id : *out) {
    if (seen.Find(id)) {
      Error_Raise("Rollback instance id list is malformed.");
      return false;
    }
    seen.Set(id, true);
  }
  return true;
}

// Checks the instance section at the reader's position: N, then records records (or N when
// records is negative). The reader is left where it started.
bool CheckSection(const Reader& at, int32_t records, int32_t idCount) {
  Reader r = at;
  Checker check(r, idCount);
  const int32_t n = r.I32();
  if (!r.ok) return check.Cut();
  if (records < 0) {
    if (n < 0 || static_cast<size_t>(n) > r.Left() / kRecordFixedBytes)
      return check.Fail("Invalid instance count %d in rollback data (malformed input?).", n);
    records = n;
  }
  for (int32_t i = 0; i < records; ++i)
    if (!check.Record()) return false;
  return true;
}

void FixLayer(CRoom* room, CInstance* in) {
  if (in->layerId == -1 || !g_RoomLayerSeam || !g_RoomLayerSeam->instanceLayerId) return;
  const int32_t holding = g_RoomLayerSeam->instanceLayerId(room, in->id);
  if (holding == in->layerId) return;
  const int32_t wanted = in->layerId;
  in->layerId = holding;
  if (!(in->flags & INSTANCE_FLAG_ON_LAYER) && g_RoomLayerSeam->addInstanceToLayer)
    g_RoomLayerSeam->addInstanceToLayer(room, wanted, in);
}

}  // namespace

bool RollbackLoadInstances(IBuffer* buffer, const int32_t* ids, int32_t idBytes) {
  CRoom* room = Room_Current();
  if (!room) return false;
  std::vector<int32_t> saved;
  if (!IdsOf(ids, idBytes, &saved)) return false;
  Reader r = ReaderAt(buffer);
  if (!CheckSection(r, ids ? static_cast<int32_t>(saved.size()) : -1, static_cast<int32_t>(saved.size())))
    return false;

  // Managed instances the state does not name go (Clean Up only), unless their deferred
  // destroy was recorded at or before the loaded frame.
  FlatMap<int32_t, bool> named;
  for (int32_t id : saved) named.Set(id, true);
  FlatMap<int32_t, CInstance*> live;
  std::vector<CInstance*> doomed;
  const int64_t frame = Run_GetRollbackFrame(false);
  for (CInstance* in = room->active.first; in; in = in->roomNext) {
    if (!(in->flags & INSTANCE_FLAG_MANAGED) || (in->flags & INSTANCE_FLAG_DESTROYED)) continue;
    if (named.Find(in->id)) {
      live.Set(in->id, in);
    } else if (in->flags & INSTANCE_FLAG_DEACTIVATED) {
      continue;
    } else if (!(in->flags & INSTANCE_FLAG_DESTROY_PENDING) || in->deferredDestroyFrame > frame) {
      doomed.push_back(in);
    }
  }
  for (CInstance* in : doomed) Instance_Destroy(in, in, in->id, false, true);

  // Saved instances that are gone are made again first, so references to them (by position
  // or by id) reach the new instance.
  FlatMap<int32_t, int32_t> renamed;
  std::vector<CInstance*> targets;
  std::vector<bool> made;
  const int32_t n = r.I32();
  const size_t records = ids ? saved.size() : static_cast<size_t>(n);
  for (size_t i = 0; i < records; ++i) {
    CInstance** found = ids ? live.Find(saved[i]) : nullptr;
    if (found) {
      targets.push_back(*found);
      made.push_back(false);
      continue;
    }
    CInstance* in = room->AddNewInstance(0.0f, 0.0f, Object_InternalIndex());
    if (ids) renamed.Set(saved[i], in->id);
    targets.push_back(in);
    made.push_back(true);
  }

  RollbackDeserializer build(r, saved, &renamed);
  for (size_t i = 0; i < records; ++i) {
    CInstance* in = targets[i];
    Instance_CollisionTreeRemove(in);
    if (!build.RollbackDeserializeInstance(in, made[i], true)) return false;
    if (!made[i]) FixLayer(room, in);
    Instance_QueueCollisionUpdate(in);
  }
  g_ActiveListDirty = true;
  Advance(buffer, r);
  build.RollbackResolveInstanceRefs();
  return true;
}

bool RollbackReadInstancesFresh(IBuffer* buffer, std::vector<CInstance*>* out) {
  Reader r = ReaderAt(buffer);
  if (!CheckSection(r, -1, 0)) return false;
  const int32_t n = r.I32();
  RollbackDeserializer build(r, {}, nullptr);
  const size_t first = out->size();
  bool ok = true;
  for (int32_t i = 0; i < n && ok; ++i) {
    auto* in = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    GC_AddRootObject(in);
    out->push_back(in);
    ok = build.RollbackDeserializeInstance(in, true, false);
  }
  // Detached copies take no part in the collision index.
  for (size_t i = first; i < out->size(); ++i) Instance_CollisionTreeRemove((*out)[i]);
  Advance(buffer, r);
  return ok;
}

void RollbackFreeInstances(std::vector<CInstance*>* instances) {
  for (CInstance* in : *instances) {
    Instance_CollisionTreeRemove(in);
    GC_RemoveRootObject(in);
  }
  instances->clear();
}

bool RollbackReadValueAlone(const uint8_t* bytes, int32_t size, RValue* out) {
  Reader r(bytes, static_cast<size_t>(std::max(size, 0)));
  {
    Reader probe = r;
    Checker check(probe, 0);
    if (!check.Value(0, false)) return false;
  }
  RValueDestroy(out);
  out->flags = 0;
  RollbackDeserializer build(r, {}, nullptr);
  return build.RollbackDeserializeValue(nullptr, nullptr, out);
}

bool RollbackLoadState(const uint8_t* bytes, int32_t size, const int32_t* ids, int32_t idBytes, int32_t inputBytes,
                       uint64_t* frame, uint8_t* input) {
  const int64_t header = 12;
  if (size < header + std::max(inputBytes, 0) + ROLLBACK_RANDOM_STATE_BYTES) {
    Error_Raise("Rollback data ends early (malformed input?).");
    return false;
  }
  std::memcpy(frame, bytes, 8);
  // The instance section may not run into the input block and the random state.
  const int32_t tail = std::max(inputBytes, 0) + ROLLBACK_RANDOM_STATE_BYTES;
  Buffer_Standard buffer(const_cast<uint8_t*>(bytes), size - tail, buffer_fixed, 1, false);
  buffer.position = static_cast<int32_t>(header);
  if (!RollbackLoadInstances(&buffer, ids, idBytes)) return false;
  if (inputBytes > 0 && input) std::memcpy(input, bytes + buffer.position, static_cast<size_t>(inputBytes));
  RandomState random;
  std::memcpy(&random, bytes + size - ROLLBACK_RANDOM_STATE_BYTES, sizeof random);
  random.index &= 15u;
  Random_RestoreState(&random);
  return true;
}
