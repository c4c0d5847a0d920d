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
  void Instances(int32_t i, CInstance* a, CInstance* b) {
    index_ = i;
    name_ = Object_GetName(a->objectIndex);
    if (!name_) name_ = "<undefined>";
    Unsigned("m_Instflags", a->flags, b->flags);
    Int("i_objectindex", a->objectIndex, b->objectIndex);
    Int("i_spriteindex", a->spriteIndex, b->spriteIndex);
    Float("i_sequencePos", a->sequencePosition, b->sequencePosition);
    Float("i_lastSequencePos", a->previousSequencePosition, b->previousSequencePosition);
    Float("i_sequenceDir", a->sequenceSpeedFactor, b->sequenceSpeedFactor);
    Float("i_imageindex", a->imageIndex, b->imageIndex);
    Float("i_imagespeed", a->imageSpeed, b->imageSpeed);
    Float("i_imagescalex", a->xscale, b->xscale);
    Float("i_imagescaley", a->yscale, b->yscale);
    Float("i_imageangle", a->angle, b->angle);
    Float("i_imagealpha", a->alpha, b->alpha);
    Unsigned("i_imageblend", a->blend, b->blend);
    Int("i_maskindex", a->maskIndex, b->maskIndex);
    Float("i_depth", a->depth, b->depth);
    Float("i_x", a->x, b->x);
    Float("i_y", a->y, b->y);
    Float("i_xstart", a->xstart, b->xstart);
    Float("i_ystart", a->ystart, b->ystart);
    Float("i_xprevious", a->xprevious, b->xprevious);
    Float("i_yprevious", a->yprevious, b->yprevious);
    Float("i_direction", a->direction, b->direction);
    Float("i_speed", a->speed, b->speed);
    Float("i_friction", a->friction, b->friction);
    Float("i_gravitydir", a->gravityDirection, b->gravityDirection);
    Float("i_gravity", a->gravity, b->gravity);
    Float("i_hspeed", a->hspeed, b->hspeed);
    Float("i_vspeed", a->vspeed, b->vspeed);
    Float("i_bbox.left", a->bboxLeft, b->bboxLeft);
    Float("i_bbox.right", a->bboxRight, b->bboxRight);
    Float("i_bbox.top", a->bboxTop, b->bboxTop);
    Float("i_bbox.bottom", a->bboxBottom, b->bboxBottom);
    Int("persistent", (a->flags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0, (b->flags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    for (int32_t k = 0; k < INSTANCE_ALARM_COUNT; ++k) Int("timer[]", a->alarms[k], b->alarms[k]);
    const CPathAndTimeline* p = a->pathTimeline;
    const CPathAndTimeline* q = b->pathTimeline;
    if (!p != !q) {
      Out("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", i, p ? 1 : 0, q ? 1 : 0);
    } else if (p) {
      Int("pPath->i_pathindex", p->pathIndex, q->pathIndex);
      Float("pPath->i_pathposition", p->pathPosition, q->pathPosition);
      Float("pPath->i_pathpositionprevious", p->pathPositionPrevious, q->pathPositionPrevious);
      Float("pPath->i_pathspeed", p->pathSpeed, q->pathSpeed);
      Float("pPath->i_pathscale", p->pathScale, q->pathScale);
      Float("pPath->i_pathorientation", p->pathOrientation, q->pathOrientation);
      Int("pPath->i_pathend", p->pathEndAction, q->pathEndAction);
      Float("pPath->i_pathxstart", p->pathXStart, q->pathXStart);
      Float("pPath->i_pathystart", p->pathYStart, q->pathYStart);
      Int("pPath->i_timelineindex", p->timelineIndex, q->timelineIndex);
      Float("pPath->i_timelineprevposition", p->timelinePrevPosition, q->timelinePrevPosition);
      Float("pPath->i_timelineposition", p->timelinePosition, q->timelinePosition);
      Float("pPath->i_timelinespeed", p->timelineSpeed, q->timelineSpeed);
    }
    Int("m_nMouseOver", static_cast<int16_t>(a->mouseState), static_cast<int16_t>(b->mouseState));
    Float("i_lastImageNumber", a->frameCountSeen, b->frameCountSeen);
    std::vector<RollbackVariable> va, vb;
    Rollback_CollectVariables(a, &va);
    Rollback_CollectVariables(b, &vb);
    if (!va.empty() && !vb.empty()) VarMaps("varMap", va, vb);
    else if (va.empty() != vb.empty())
      Out("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", i, va.empty() ? 0u : 1u,
          vb.empty() ? 0u : 1u);
  }

 private:
  void Unsigned(const char* path, uint32_t a, uint32_t b) {
    if (a != b) Out("Instance %d (%s) diff in %s: %u %u\n", index_, name_, path, a, b);
  }
  void Int(const std::string& path, int32_t a, int32_t b) {
    if (a != b) Out("Instance %d (%s) diff in %s: %d %d\n", index_, name_, path.c_str(), a, b);
  }
  void Float(const std::string& path, float a, float b) {
    if (FloatsDiffer(a, b))
      Out("Instance %d (%s) diff in %s: %f %f\n", index_, name_, path.c_str(), static_cast<double>(a),
          static_cast<double>(b));
  }
  void Text(const std::string& path, const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    if (std::strcmp(a, b) != 0) Out("Instance %d (%s) diff in %s: %s %s\n", index_, name_, path.c_str(), a, b);
  }
  void Raw(const std::string& path, const RValue* a, const RValue* b) {
    const auto x = static_cast<unsigned long>(a->v64), y = static_cast<unsigned long>(b->v64);
    if (x != y) Out("Instance %d (%s) diff in %s: %lu %lu\n", index_, name_, path.c_str(), x, y);
  }

  void Values(const std::string& path, const RValue* a, const RValue* b) {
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
        Float(path, static_cast<float>(a->val), static_cast<float>(NumberOf(b)));
        break;
      case RVK_STRING:
        Text(path, TextOf(a), TextOf(b));
        break;
      case RVK_ARRAY:
        Arrays(path, a->pArray, kb == RVK_ARRAY ? b->pArray : nullptr);
        break;
      case RVK_PTR: case RVK_INT64: case RVK_REF:
        Raw(path, a, b);
        break;
      case RVK_UNDEFINED: case RVK_NULL:
        break;
      case RVK_STRUCT:
        Objects(path, a->pObj, kb == RVK_STRUCT ? b->pObj : nullptr);
        break;
      case RVK_INT32: case RVK_BOOL:
        Int(path, IntOf(a), IntOf(b));
        break;
      default:
        Error_Raise("Type unknown\n");
    }
  }

  void Arrays(const std::string& path, RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b) {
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
      Values(path + "[" + std::to_string(i) + "]", &a->items[i], &b->items[i]);
  }

  void Objects(const std::string& path, KXObjectBase* a, KXObjectBase* b) {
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
    // Instances inside values are references, not contents.
    if (a->objectKind == OBJECT_KIND_INSTANCE) return;
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    switch (a->objectKind) {
      case OBJECT_KIND_METHOD:
        Values(path, &static_cast<CScriptRef*>(a)->boundSelf, &static_cast<CScriptRef*>(b)->boundSelf);
        break;
      case OBJECT_KIND_ANIMCURVE:
        if (c) Curves(path, a, b);
        break;
      case OBJECT_KIND_ANIMCURVE_CHANNEL:
        if (c) Channels(path, a, b);
        break;
      case OBJECT_KIND_CURVE_POINT:
        if (c) Points(path, a, b);
        break;
      default:
        break;
    }
    std::vector<RollbackVariable> va, vb;
    Rollback_CollectVariables(a, &va);
    Rollback_CollectVariables(b, &vb);
    if (!va.empty() && !vb.empty()) VarMaps(path + ".varMap", va, vb);
    else if (va.empty() != vb.empty())
      Out("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", index_, name_, path.c_str(), va.empty() ? 0u : 1u,
          vb.empty() ? 0u : 1u);
  }

  void VarMaps(const std::string& path, const std::vector<RollbackVariable>& a, const std::vector<RollbackVariable>& b) {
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
        Values(name, a[i].value, b[i].value);
    }
  }

  void Curves(const std::string& path, KXObjectBase* a, KXObjectBase* b) {
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    Text(path, c->curveName(a), c->curveName(b));
    const int32_t na = c->curveChannelCount(a), nb = c->curveChannelCount(b);
    Int(path, na, nb);
    Int(path, c->curveFromDataFile(a) ? 1 : 0, c->curveFromDataFile(b) ? 1 : 0);
    if (na != nb) return;
    for (int32_t i = 0; i < na; ++i)
      Channels(path + ".channels[" + std::to_string(i) + "]", c->curveChannel(a, i), c->curveChannel(b, i));
  }

  void Channels(const std::string& path, KXObjectBase* a, KXObjectBase* b) {
    const RollbackCurveSeam* c = g_RollbackCurveSeam;
    Text(path, c->channelName(a), c->channelName(b));
    Int(path, c->channelType(a), c->channelType(b));
    Int(path, c->channelIterations(a), c->channelIterations(b));
    const int32_t na = c->channelPointCount(a), nb = c->channelPointCount(b);
    Int(path, na, nb);
    if (na != nb) return;
    for (int32_t j = 0; j < na; ++j)
      Points(path + ".points[" + std::to_string(j) + "]", c->channelPoint(a, j), c->channelPoint(b, j));
  }

  void Points(const std::string& path, KXObjectBase* a, KXObjectBase* b) {
    float fa[6], fb[6];
    g_RollbackCurveSeam->pointValues(a, fa);
    g_RollbackCurveSeam->pointValues(b, fb);
    for (int k = 0; k < 6; ++k) Float(path, fa[k], fb[k]);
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
          diff.Instances(static_cast<int32_t>(i), copies.base[i], copies.rollback[i]);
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
