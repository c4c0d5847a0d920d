// The rollback state writer: the instance section of the current room in one pass, shared
// objects written once and referred to by RefID afterwards, counts back-patched in place.
#include <algorithm>
#include <cstring>

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/hash_map.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/lib/buffer.h"
#include "engine/lib/method_builtins.h"
#include "engine/net/rollback_state.h"
#include "engine/net/rollback_stream.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"

const RollbackCurveSeam* g_RollbackCurveSeam = nullptr;

RollbackSerializer::RollbackSerializer(const std::vector<CInstance*>& instances) {
  hasMapping_ = !instances.empty();
  for (size_t i = 0; i < instances.size(); ++i) mapping_.Set(instances[i]->id, static_cast<int32_t>(i));
}

int32_t RollbackSerializer::PositionOf(int32_t id) {
  const int32_t* position = mapping_.Find(id);
  return position ? *position : -1;
}

void Rollback_CollectVariables(KXObjectBase* object, std::vector<RollbackVariable>* out) {
  out->clear();
  Rollback_AppendVariables(object, out);
}

void Rollback_AppendVariables(KXObjectBase* object, std::vector<RollbackVariable>* out) {
  const size_t first = out->size();
  if (object->slots)
    for (int32_t i = 0; i < object->slotCount; ++i)
      if (RValueKindOf(&object->slots[i]) != RVK_UNSET) out->push_back({i, &object->slots[i]});
  if (IntHashMap* map = object->variables)
    for (int32_t i = 0; i < map->capacity; ++i) {
      const IntHashSlot& slot = map->slots[i];
      if (slot.hash <= 0) continue;
      auto* v = static_cast<RValue*>(slot.value);
      if (v && RValueKindOf(v) != RVK_UNSET) out->push_back({slot.key, v});
    }
  std::sort(out->begin() + static_cast<ptrdiff_t>(first), out->end(),
            [](const RollbackVariable& a, const RollbackVariable& b) { return a.id < b.id; });
}

namespace {

using rollback_stream::Writer;

bool CurveKind(int32_t kind) {
  return kind == OBJECT_KIND_ANIMCURVE || kind == OBJECT_KIND_ANIMCURVE_CHANNEL || kind == OBJECT_KIND_CURVE_POINT;
}

// Why a value cannot be written (its message raised), or false when it can. Checked before
// anything of the value is written, so a refused value never leaves the stream out of step.
bool Refused(const RollbackSerializer* s, const RValue* v) {
  const uint32_t kind = RValueKindOf(v);
  switch (kind) {
    case RVK_NUMBER: case RVK_STRING: case RVK_PTR: case RVK_UNDEFINED: case RVK_INT32:
    case RVK_INT64: case RVK_NULL: case RVK_BOOL: case RVK_REF:
      return false;
    case RVK_ARRAY:
    case RVK_STRUCT:
      break;
    default:
      Error_Raise("Can't serialize RValue with kind=%d (%s).", static_cast<int32_t>(v->kind), RValueKindName(v));
      return true;
  }
  if (s->depth >= ROLLBACK_MAX_DEPTH) {
    Error_Raise("Can't serialize values nested more than %d deep.", ROLLBACK_MAX_DEPTH);
    return true;
  }
  if (kind == RVK_ARRAY || !v->pObj) return false;
  const int32_t objectKind = v->pObj->objectKind;
  if (objectKind == OBJECT_KIND_STRUCT || objectKind == OBJECT_KIND_INSTANCE) return false;
  if (objectKind == OBJECT_KIND_METHOD) {
    if (Method_GetFunctionIndex(v) >= 0) return false;
    Error_Raise("Can't serialize a method that names no function.");
    return true;
  }
  if (CurveKind(objectKind) && g_RollbackCurveSeam) return false;
  Error_Raise("Can't serialize OBJECT_KIND=%d.", objectKind);
  return true;
}

bool RollbackSerializeObject(RollbackSerializer* s, Writer& w, KXObjectBase* self, const RValue* v);

// The header of an object or array: true when it alone stands for it.
bool RollbackSerializeReference(RollbackSerializer* s, Writer& w, KXObjectBase* self, const void* object) {
  if (self && object == self) {
    w.U8(ROLLBACK_REF_SELF);
    return true;
  }
  if (const int32_t* found = s->objects.Find(object)) {
    w.U8(ROLLBACK_REF_SEEN);
    w.I32(*found);
    return true;
  }
  w.U8(ROLLBACK_REF_NEW);
  w.I32(s->nextRefId);
  s->objects.Set(object, s->nextRefId++);
  return false;
}

bool RollbackSerializeVariables(RollbackSerializer* s, Writer& w, KXObjectBase* self, KXObjectBase* object) {
  const size_t at = w.Position();
  w.I32(0);
  // Nested objects append their own entries behind these and take them off again.
  const size_t first = s->variables.size();
  Rollback_AppendVariables(object, &s->variables);
  const size_t end = s->variables.size();
  bool ok = true;
  for (size_t i = first; ok && i < end; ++i) {
    const RollbackVariable e = s->variables[i];
    w.I32(e.id);
    ok = RollbackSerializeValue(s, w.buffer, self, e.value);
  }
  s->variables.resize(first);
  if (ok) w.PatchI32(at, static_cast<int32_t>(end - first));
  return ok;
}

bool RollbackSerializeCurveChannel(RollbackSerializer* s, Writer& w, KXObjectBase* channel) {
  (void)s;
  const RollbackCurveSeam* c = g_RollbackCurveSeam;
  w.Str(c->channelName(channel));
  w.I32(c->channelType(channel));
  w.I32(c->channelIterations(channel));
  const int32_t n = c->channelPointCount(channel);
  w.I32(n);
  for (int32_t i = 0; i < n; ++i) {
    float f[6];
    c->pointValues(c->channelPoint(channel, i), f);
    for (float x : f) w.F32(x);
  }
  return true;
}

bool RollbackSerializeObject(RollbackSerializer* s, Writer& w, KXObjectBase* self, const RValue* v) {
  KXObjectBase* o = v->pObj;
  w.I32(o ? 0 : 1);
  if (!o) return true;
  w.I32(o->objectKind);
  if (o->objectKind == OBJECT_KIND_INSTANCE) {
    auto* in = static_cast<CInstance*>(o);
    w.I32(o == self ? -1 : in->id);
    w.I32(in->objectIndex);
    return true;
  }
  if (RollbackSerializeReference(s, w, self, o)) return true;
  const RollbackCurveSeam* c = g_RollbackCurveSeam;
  switch (o->objectKind) {
    case OBJECT_KIND_METHOD: {
      auto* m = static_cast<CScriptRef*>(o);
      w.I32(Method_GetFunctionIndex(v));
      const bool bound = RValueKindOf(&m->boundSelf) != RVK_UNSET;
      w.I32(bound ? 1 : 0);
      if (bound && !RollbackSerializeValue(s, w.buffer, self, &m->boundSelf)) return false;
      break;
    }
    case OBJECT_KIND_ANIMCURVE: {
      w.Str(c->curveName(o));
      const int32_t n = c->curveChannelCount(o);
      w.I32(n);
      w.I32(c->curveFromDataFile(o) ? 1 : 0);
      for (int32_t i = 0; i < n; ++i)
        if (!RollbackSerializeCurveChannel(s, w, c->curveChannel(o, i))) return false;
      break;
    }
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
      if (!RollbackSerializeCurveChannel(s, w, o)) return false;
      break;
    case OBJECT_KIND_CURVE_POINT: {
      float f[6];
      c->pointValues(o, f);
      for (float x : f) w.F32(x);
      break;
    }
    default:
      break;
  }
  return RollbackSerializeVariables(s, w, self, o);
}

}  // namespace

bool RollbackSerializeValue(RollbackSerializer* s, IBuffer* buffer, KXObjectBase* self, const RValue* v) {
  Writer w(buffer);
  const uint32_t kind = RValueKindOf(v);
  if (Refused(s, v)) {
    w.U32(RVK_UNDEFINED);
    return true;
  }
  if (kind == RVK_REF) {
    const int32_t id = static_cast<int32_t>(v->v64 & 0xFFFFFFFF);
    if (s->HasMapping()) {
      const int32_t position = s->PositionOf(id);
      if (position < 0) {
        w.U32(RVK_UNDEFINED);
        return true;
      }
      w.U32(v->kind);
      w.I32(position);
    } else {
      w.U32(v->kind);
      w.I32(id);
    }
    return true;
  }
  w.U32(v->kind);
  switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
      w.F64(v->val);
      return true;
    case RVK_STRING:
      w.Str(v->pRefString ? v->pRefString->text : nullptr);
      return true;
    case RVK_PTR:
    case RVK_INT64:
      w.U64(static_cast<uint64_t>(v->v64));
      return true;
    case RVK_INT32:
      w.I32(v->v32);
      return true;
    case RVK_ARRAY: {
      RefDynamicArrayOfRValue* a = v->pArray;
      if (!a) {
        w.U8(ROLLBACK_REF_ANONYMOUS);
        w.I32(0);
        return true;
      }
      if (RollbackSerializeReference(s, w, nullptr, a)) return true;
      w.I32(a->length);
      ++s->depth;
      bool ok = true;
      for (int32_t i = 0; ok && i < a->length; ++i) ok = RollbackSerializeValue(s, buffer, self, &a->items[i]);
      --s->depth;
      return ok;
    }
    case RVK_STRUCT: {
      ++s->depth;
      const bool ok = RollbackSerializeObject(s, w, self, v);
      --s->depth;
      return ok;
    }
    default:  // undefined, null
      return true;
  }
}

bool RollbackSerializeInstance(RollbackSerializer* s, IBuffer* buffer, CInstance* in) {
  if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, false);
  Writer w(buffer);
  w.U32(in->flags & ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_TREE));
  w.I32(in->objectIndex);
  w.I32(in->spriteIndex);
  for (float f : {in->sequencePosition, in->previousSequencePosition, in->sequenceSpeedFactor, in->imageIndex,
                  in->imageSpeed, in->xscale, in->yscale, in->angle, in->alpha})
    w.F32(f);
  w.U32(in->blend);
  w.I32(in->maskIndex);
  for (float f : {in->depth, in->x, in->y, in->xstart, in->ystart, in->xprevious, in->yprevious, in->direction,
                  in->speed, in->friction, in->gravityDirection, in->gravity, in->hspeed, in->vspeed, in->bboxLeft,
                  in->bboxRight, in->bboxTop, in->bboxBottom})
    w.F32(f);
  w.I32((in->flags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
  for (int32_t a : in->alarms) w.I32(a);
  if (const CPathAndTimeline* p = in->pathTimeline) {
    w.I32(1);
    w.I32(p->pathIndex);
    for (float f : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
      w.F32(f);
    w.I32(p->pathEndAction);
    w.F32(p->pathXStart);
    w.F32(p->pathYStart);
    w.I32(p->timelineIndex);
    w.F32(p->timelinePrevPosition);
    w.F32(p->timelinePosition);
    w.F32(p->timelineSpeed);
  } else {
    w.I32(0);
  }
  w.I16(static_cast<int16_t>(in->mouseState));
  w.F32(in->frameCountSeen);
  return RollbackSerializeVariables(s, w, in, in);
}

namespace {

constexpr uint32_t kNotSaved = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING;

std::vector<CInstance*> ManagedInstances() {
  std::vector<CInstance*> list;
  if (CRoom* room = Room_Current())
    for (CInstance* in = room->active.first; in; in = in->roomNext)
      if ((in->flags & INSTANCE_FLAG_MANAGED) && !(in->flags & kNotSaved) && !(in->flags & INSTANCE_FLAG_DEACTIVATED))
        list.push_back(in);
  return list;
}

}  // namespace

bool RollbackSaveInstances(IBuffer* buffer, int32_t** ids, int32_t* idBytes, int32_t* count) {
  const std::vector<CInstance*> list = ManagedInstances();
  const int32_t n = static_cast<int32_t>(list.size());
  *count = n;
  *ids = new int32_t[list.size() + 1];
  (*ids)[0] = n;
  for (int32_t i = 0; i < n; ++i) (*ids)[i + 1] = list[static_cast<size_t>(i)]->id;
  *idBytes = 4 * n + 4;
  RollbackSerializer s(list);
  Writer w(buffer);
  w.I32(n);
  for (CInstance* in : list)
    if (!RollbackSerializeInstance(&s, buffer, in)) return false;
  return true;
}

bool RollbackSaveState(uint64_t frame, const uint8_t* input, int32_t inputBytes, RollbackSavedState* out) {
  *out = RollbackSavedState{};
  Buffer_Standard buffer(128, buffer_grow, 1);
  Writer w(&buffer);
  w.U64(frame);
  w.I32(Room_CurrentIndex());
  int32_t count = 0;
  const bool ok = RollbackSaveInstances(&buffer, &out->ids, &out->idBytes, &count);
  if (inputBytes > 0 && input) buffer.WriteBytes(input, 1, inputBytes);
  RandomState random;
  Random_SaveState(&random);
  static_assert(sizeof(RandomState) == ROLLBACK_RANDOM_STATE_BYTES, "the random record is 72 bytes");
  buffer.WriteBytes(&random, 1, sizeof random);
  out->size = buffer.position;
  out->bytes = new uint8_t[static_cast<size_t>(out->size)];
  std::memcpy(out->bytes, buffer.data, static_cast<size_t>(out->size));
  return ok;
}

void RollbackSavedState_Free(RollbackSavedState* state) {
  delete[] state->bytes;
  delete[] state->ids;
  *state = RollbackSavedState{};
}
