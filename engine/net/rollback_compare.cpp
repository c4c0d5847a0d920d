// Comparing two rollback states field by field and value by value (for hunting the
// non-determinism a sync test found), and the warning about references a state cannot carry.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "engine/lib/buffer.h"
#include "engine/net/rollback_state.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"

namespace {

template <typename... A>
void Out(const char* format, A... args) {
  if (g_DebugConsole) g_DebugConsole->Output(format, args...);
}

// Frees the copies however the comparison ends (a value of an unknown kind raises).
struct CopyLists {
  std::vector<CInstance*> base, rollback;
  ~CopyLists() {
    RollbackFreeInstances(&base);
    RollbackFreeInstances(&rollback);
  }
};

bool IsNumeric(uint32_t kind) {
  return kind == RVK_NUMBER || kind == RVK_BOOL || kind == RVK_INT32 || kind == RVK_INT64;
}

double NumberOf(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER: case RVK_BOOL: return v->val;
    case RVK_INT32: return v->v32;
    case RVK_INT64: return static_cast<double>(v->v64);
    default: return std::nan("");
  }
}

int32_t IntOf(const RValue* v) {
  const double d = NumberOf(v);
  if (std::isnan(d) || d >= 2147483648.0 || d < -2147483648.0) return IsNumeric(RValueKindOf(v)) ? INT32_MIN : 0;
  return static_cast<int32_t>(d);
}

// A side without text reads as the empty text.
const char* TextOf(const RValue* v) {
  if (RValueKindOf(v) == RVK_STRING && v->pRefString && v->pRefString->text) return v->pRefString->text;
  return "";
}

bool FloatsDiffer(float a, float b) { return a != b || std::isnan(a) || std::isnan(b); }

class StateDiff {
 public:
  void DiffInstances(int32_t i, CInstance* a, CInstance* b) {
    index_ = i;
    name_ = Object_GetName(a->objectIndex);
    if (!name_) name_ = "<undefined>";
    DiffUnsigned("m_Instflags", a->flags, b->flags);
    DiffInts("i_objectindex", a->objectIndex, b->objectIndex);
    DiffInts("i_spriteindex", a->spriteIndex, b->spriteIndex);
    DiffFloats("i_sequencePos", a->sequencePosition, b->sequencePosition);
    DiffFloats("i_lastSequencePos", a->previousSequencePosition, b->previousSequencePosition);
    DiffFloats("i_sequenceDir", a->sequenceSpeedFactor, b->sequenceSpeedFactor);
    DiffFloats("i_imageindex", a->imageIndex, b->imageIndex);
    DiffFloats("i_imagespeed", a->imageSpeed, b->imageSpeed);
    DiffFloats("i_imagescalex", a->xscale, b->xscale);
    DiffFloats("i_imagescaley", a->yscale, b->yscale);
    DiffFloats("i_imageangle", a->angle, b->angle);
    DiffFloats("i_imagealpha", a->alpha, b->alpha);
    DiffUnsigned("i_imageblend", a->blend, b->blend);
    DiffInts("i_maskindex", a->maskIndex, b->maskIndex);
    DiffFloats("i_depth", a->depth, b->depth);
    DiffFloats("i_x", a->x, b->x);
    DiffFloats("i_y", a->y, b->y);
    DiffFloats("i_xstart", a->xstart, b->xstart);
    DiffFloats("i_ystart", a->ystart, b->ystart);
    DiffFloats("i_xprevious", a->xprevious, b->xprevious);
    DiffFloats("i_yprevious", a->yprevious, b->yprevious);
    DiffFloats("i_direction", a->direction, b->direction);
    DiffFloats("i_speed", a->speed, b->speed);
    DiffFloats("i_friction", a->friction, b->friction);
    DiffFloats("i_gravitydir", a->gravityDirection, b->gravityDirection);
    DiffFloats("i_gravity", a->gravity, b->gravity);
    DiffFloats("i_hspeed", a->hspeed, b->hspeed);
    DiffFloats("i_vspeed", a->vspeed, b->vspeed);
    DiffFloats("i_bbox.left", a->bboxLeft, b->bboxLeft);
    DiffFloats("i_bbox.right", a->bboxRight, b->bboxRight);
    DiffFloats("i_bbox.top", a->bboxTop, b->bboxTop);
    DiffFloats("i_bbox.bottom", a->bboxBottom, b->bboxBottom);
    DiffInts("persistent", (a->flags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0, (b->flags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    for (int32_t k = 0; k < INSTANCE_ALARM_COUNT; ++k) DiffInts("timer[]", a->alarms[k], b->alarms[k]);
    const CPathAndTimeline* p = a->pathTimeline;
    const CPathAndTimeline* q = b->pathTimeline;
    if (!p != !q) {
      Out("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", i, p ? 1 : 0, q ? 1 : 0);
    } else if (p) {
      DiffInts("pPath->i_pathindex", p->pathIndex, q->pathIndex);
      DiffFloats("pPath->i_pathposition", p->pathPosition, q->pathPosition);
      DiffFloats("pPath->i_pathpositionprevious", p->pathPositionPrevious, q->pathPositionPrevious);
      DiffFloats("pPath->i_pathspeed", p->pathSpeed, q->pathSpeed);
      DiffFloats("pPath->i_pathscale", p->pathScale, q->pathScale);
      DiffFloats("pPath->i_pathorientation", p->pathOrientation, q->pathOrientation);
      DiffInts("pPath->i_pathend", p->pathEndAction, q->pathEndAction);
      DiffFloats("pPath->i_pathxstart", p->pathXStart, q->pathXStart);
      DiffFloats("pPath->i_pathystart", p->pathYStart, q->pathYStart);
      DiffInts("pPath->i_timelineindex", p->timelineIndex, q->timelineIndex);
      DiffFloats("pPath->i_timelineprevposition", p->timelinePrevPosition, q->timelinePrevPosition);
      DiffFloats("pPath->i_timelineposition", p->timelinePosition, q->timelinePosition);
      DiffFloats("pPath->i_timelinespeed", p->timelineSpeed, q->timelineSpeed);
    }
    DiffInts("m_nMouseOver", static_cast<int16_t>(a->mouseState), static_cast<int16_t>(b->mouseState));
    DiffFloats("i_lastImageNumber", a->frameCountSeen, b->frameCountSeen);
    std::vector<RollbackVariable> va, vb;
    Rollback_CollectVariables(a, &va);
    Rollback_CollectVariables(b, &vb);
    if (!va.empty() && !vb.empty()) DiffVarMaps("varMap", va, vb);
    else if (va.empty() != vb.empty())
      Out("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", i, va.empty() ? 0u : 1u,
          vb.empty() ? 0u : 1u);
  }

 private:
  void DiffUnsigned(const char* path, uint32_t a, uint32_t b) {
    if (a != b) Out("Instance %d (%s) diff in %s: %u %u\n", index_, name_, path, a, b);
  }
  void DiffInts(const std::string& path, int32_t a, int32_t b) {
    if (a != b) Out("Instance %d (%s) diff in %s: %d %d\n", index_, name_, path.c_str(), a, b);
  }
  void DiffFloats(const std::string& path, float a, float b) {
    if (FloatsDiffer(a, b))
      Out("Instance %d (%s) diff in %s: %f %f\n", index_, name_, path.c_str(), static_cast<double>(a),
          static_cast<double>(b));
  }
  void DiffStrings(const std::string& path, const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    if (std::strcmp(a, b) != 0) Out("Instance %d (%s) diff in %s: %s %s\n", index_, name_, path.c_str(), a, b);
  }
  void DiffRawValues(const std::string& path, const RValue* a, const RValue* b) {
    const auto x = static_cast<unsigned long>(a->v64), y = static_cast<unsigned long>(b->v64);
    if (x != y) Out("Instance %d (%s) diff in %s: %lu %lu\n", index_, name_, path.c_str(), x, y);
  }

  void DiffValues(const std::string& path, const RValue* a, const RValue* b) {
    if (a->kind != b->kind)
      Out("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", index_, name_, path.c_str(),
          static_cast<int32_t>(a->kind), static_cast<int32_t>(b->kind));
    const bool seenA = !seen_.insert(a).second;
    const bool seenB = !seen_.insert(b).second;
    if (seenA && seenB) return;
    if (seenA != seenB) {
      Out("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", index_,
          name_, seenA ? 1u : 0u, seenB ? 1u : 0u);
      return;
    }
    const uint32_t kb = RValueKindOf(b);
    switch (RValueKindOf(a)) {
      case RVK_NUMBER:
        DiffFloats(path, static_cast<float>(a->val), static_cast<float>(NumberOf(b)));
        break;
      case RVK_STRING:
        DiffStrings(path, TextOf(a), TextOf(b));
        break;
      case RVK_ARRAY:
        DiffArrays(path, a->pArray, kb == RVK_ARRAY ? b->pArray : nullptr);
        break;
      case RVK_PTR: case RVK_INT64: case RVK_REF:
        DiffRawValues(path, a, b);
        break;
      case RVK_UNDEFINED: case RVK_NULL:
        break;
      case RVK_STRUCT:
        DiffObjects(path, a->pObj, kb == RVK_STRUCT ? b->pObj : nullptr);
        break;
      case RVK_INT32: case RVK_BOOL:
        DiffInts(path, IntOf(a), IntOf(b));
        break;
      default:
        Error_Raise("Type unknown\n");
    }
  }

  void DiffArrays(const std::string& path, RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b) {
    if (!a && !b) return;
    if (!a || !b) {
      Out("Instance %d (%s) diff in %s arrays: %d %d\n", index_, name_, path.c_str(), a ? 1 : 0, b ? 1 : 0);
      return;
    }
    if (a->length != b->length) {
      Out("Instance %d (%s) diff in %s array lengths: %d %d\n", index_, name_, path.c_str(), a->length, b->length);
      return;
    }
    for (int32_t i = 0; i < a->length; ++i)
      DiffValues(path + "[" + std::to_string(i) + "]", &a->items[i], &b->items[i]);
  }

  void DiffObjects(const std::string& path, KXObjectBase* a, KXObjectBase* b) {
    if (!a && !b) return;
    if (!a || !b) {
      Out("Instance %d (%s) diff in %s ojbs: %d %d\n", index_, name_, path.c_str(), a ? 1 : 0, b ? 1 : 0);
      return;
    }
    if (a->objectKind != b->objectKind) {
      Out("Instance %d (%s) diff in %s kind: %u %u\n", index_, name_, path.c_str(),
          static_cast<uint32_t>(a->objectKind), static_cast<uint32_t>(b->objectKind));
      return;
    }
    // DiffInstances inside values are references, not contents.
    if (a->objectKind == OBJECT_KIND_INSTANCE) return;
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    switch (a->objectKind) {
      case OBJECT_KIND_METHOD:
        DiffValues(path, &static_cast<CScriptRef*>(a)->boundSelf, &static_cast<CScriptRef*>(b)->boundSelf);
        break;
      case OBJECT_KIND_ANIMCURVE:
        if (c) DiffCurves(path, a, b);
        break;
      case OBJECT_KIND_ANIMCURVE_CHANNEL:
        if (c) DiffCurveChannels(path, a, b);
        break;
      case OBJECT_KIND_CURVE_POINT:
        if (c) DiffCurvePoints(path, a, b);
        break;
      default:
        break;
    }
    std::vector<RollbackVariable> va, vb;
    Rollback_CollectVariables(a, &va);
    Rollback_CollectVariables(b, &vb);
    if (!va.empty() && !vb.empty()) DiffVarMaps(path + ".varMap", va, vb);
    else if (va.empty() != vb.empty())
      Out("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", index_, name_, path.c_str(), va.empty() ? 0u : 1u,
          vb.empty() ? 0u : 1u);
  }

  void DiffVarMaps(const std::string& path, const std::vector<RollbackVariable>& a, const std::vector<RollbackVariable>& b) {
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      if (i >= a.size() || i >= b.size()) {
        Out("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", index_,
            i < a.size() ? 1u : 0u, i < b.size() ? 1u : 0u);
        return;
      }
      const std::string name = path + "." + VarName_GetName(a[i].id);
      if (a[i].id != b[i].id)
        Out("Instance %d (%s) diff in variable ids %s: %d %d\n", index_, name_, name.c_str(), a[i].id, b[i].id);
      else
        DiffValues(name, a[i].value, b[i].value);
    }
  }

  void DiffCurves(const std::string& path, KXObjectBase* a, KXObjectBase* b) {
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    DiffStrings(path, c->curveName(a), c->curveName(b));
    const int32_t na = c->curveChannelCount(a), nb = c->curveChannelCount(b);
    DiffInts(path, na, nb);
    DiffInts(path, c->curveFromDataFile(a) ? 1 : 0, c->curveFromDataFile(b) ? 1 : 0);
    if (na != nb) return;
    for (int32_t i = 0; i < na; ++i)
      DiffCurveChannels(path + ".channels[" + std::to_string(i) + "]", c->curveChannel(a, i), c->curveChannel(b, i));
  }

  void DiffCurveChannels(const std::string& path, KXObjectBase* a, KXObjectBase* b) {
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    DiffStrings(path, c->channelName(a), c->channelName(b));
    DiffInts(path, c->channelType(a), c->channelType(b));
    DiffInts(path, c->channelIterations(a), c->channelIterations(b));
    const int32_t na = c->channelPointCount(a), nb = c->channelPointCount(b);
    DiffInts(path, na, nb);
    if (na != nb) return;
    for (int32_t j = 0; j < na; ++j)
      DiffCurvePoints(path + ".points[" + std::to_string(j) + "]", c->channelPoint(a, j), c->channelPoint(b, j));
  }

  void DiffCurvePoints(const std::string& path, KXObjectBase* a, KXObjectBase* b) {
    float fa[6], fb[6];
    g_RollbackCurveSeam->pointValues(a, fa);
    g_RollbackCurveSeam->pointValues(b, fb);
    for (int k = 0; k < 6; ++k) DiffFloats(path, fa[k], fb[k]);
  }

  int32_t index_ = 0;
  const char* name_ = "";
  std::unordered_set<const RValue*> seen_;
};

struct Header {
  uint64_t frame = 0;
};

Header HeaderOf(const uint8_t* bytes, int32_t size) {
  Header h;
  if (size >= 8) std::memcpy(&h.frame, bytes, 8);
  return h;
}

bool ReadCopies(const uint8_t* bytes, int32_t size, std::vector<CInstance*>* out) {
  if (size < 12) return false;
  Buffer_Standard buffer(size, buffer_fixed, 1);
  std::memcpy(buffer.data, bytes, static_cast<size_t>(size));
  buffer.position = 12;
  return RollbackReadInstancesFresh(&buffer, out);
}

}  // namespace

void RollbackDiffStates(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize) {
  Out("============= Diff =============\n");
  int32_t common = 0;
  const int32_t shorter = std::min(baseSize, rollbackSize);
  while (common < shorter && base[common] == rollback[common]) ++common;
  Out("Diff at byte position %d\n", common);
  const Header a = HeaderOf(base, baseSize), b = HeaderOf(rollback, rollbackSize);
  if (a.frame != b.frame)
    Out("Diff in current frame: base: %llu rollback: %llu\n", static_cast<unsigned long long>(a.frame),
        static_cast<unsigned long long>(b.frame));
  if (baseSize != rollbackSize) Out("Diff in state len: base: %d rollback: %d\n", baseSize, rollbackSize);
  {
    CopyLists copies;
    const bool readA = ReadCopies(base, baseSize, &copies.base);
    const bool readB = ReadCopies(rollback, rollbackSize, &copies.rollback);
    if (readA && readB) {
      if (copies.base.size() != copies.rollback.size()) {
        Out("Diff in number of instances: %d != %d\n", static_cast<int32_t>(copies.base.size()),
            static_cast<int32_t>(copies.rollback.size()));
      } else {
        StateDiff diff;
        for (size_t i = 0; i < copies.base.size(); ++i)
          diff.DiffInstances(static_cast<int32_t>(i), copies.base[i], copies.rollback[i]);
      }
    }
  }
  Out("=========== End Diff ===========\n");
}

// ---------------------------------------------------------------------------------------

ForeignRefCheck::ForeignRefCheck(const std::vector<CInstance*>& instances) {
  for (CInstance* in : instances) roomIds_.Set(in->id, true);
}

void ForeignRefCheck::ScanInstance(CInstance* instance) { ScanVarMap(instance, instance); }

void ForeignRefCheck::ScanVarMap(CInstance* owner, KXObjectBase* object) {
  std::vector<RollbackVariable> vars;
  Rollback_CollectVariables(object, &vars);
  for (const RollbackVariable& v : vars) ScanValue(owner, v.id, v.value);
}

bool ForeignRefCheck::IsVisited(CInstance* owner, const void* object) {
  return object == owner || visited_.Find(object) != nullptr;
}

void ForeignRefCheck::ScanValue(CInstance* owner, int32_t variableId, const RValue* value) {
  if (depth_ > ROLLBACK_MAX_DEPTH) return;
  ++depth_;
  switch (RValueKindOf(value)) {
    case RVK_ARRAY: {
      RefDynamicArrayOfRValue* a = value->pArray;
      if (!a || IsVisited(owner, a)) break;
      visited_.Set(a, true);
      for (int32_t i = 0; i < a->length; ++i) ScanValue(owner, variableId, &a->items[i]);
      break;
    }
    case RVK_STRUCT: {
      KXObjectBase* o = value->pObj;
      if (!o || o->objectKind == OBJECT_KIND_INSTANCE || IsVisited(owner, o)) break;
      visited_.Set(o, true);
      ScanVarMap(owner, o);
      break;
    }
    case RVK_REF:
      if (!roomIds_.Find(static_cast<int32_t>(value->v64 & 0xFFFFFFFF)))
        Out("Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by "
            "creating the object in a different room. This reference will be replaced with 'undefined' in Rollback "
            "state.\n",
            VarName_GetName(variableId));
      break;
    default:
      break;
  }
  --depth_;
}

void RollbackCheckForeignRefs() {
  CRoom* room = Room_Current();
  if (!room) return;
  std::vector<CInstance*> managed;
  for (CInstance* in = room->active.first; in; in = in->roomNext)
    if ((in->flags & INSTANCE_FLAG_MANAGED) && !(in->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING)))
      managed.push_back(in);
  ForeignRefCheck check(managed);
  for (CInstance* in : managed)
    if (in->flags & INSTANCE_FLAG_PERSISTENT) check.ScanInstance(in);
}
