// Collision and placement searches: the instances of a target that meet a shape, found through
// the collision index or by walking the instances directly.
//
// An index search only gathers candidates while it walks the tree; the shape tests run after
// the walk, because a test may recompute a dirty box and so move the candidate's tree entry.
#include "engine/runner/instances/collision_search.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "engine/core/error.h"
#include "engine/core/object.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/collision_tree.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_seam.h"

namespace {

constexpr uint32_t kGone = INSTANCE_GONE_MASK;
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kAllInstances = -3;

bool HasRoom() { return g_RoomSeam && g_RoomSeam->hasRoom && g_RoomSeam->hasRoom(); }

CInstance* AsInstance(KXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

bool Gone(const CInstance* in) { return (in->flags & kGone) != 0; }

// Candidate lists, one per search in progress; searches do not nest, but a list per depth keeps
// it safe should one ever start from inside another's tests.
std::vector<std::unique_ptr<CollisionList>> s_Scratch;
size_t s_ScratchDepth = 0;

struct Candidates {
  CollisionList* list;
  Candidates() {
    if (s_ScratchDepth == s_Scratch.size()) s_Scratch.push_back(std::make_unique<CollisionList>());
    list = s_Scratch[s_ScratchDepth++].get();
    list->clear();
  }
  ~Candidates() { --s_ScratchDepth; }
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;
};

bool PassesTarget(CInstance* in, int32_t target, bool placeSpelling) {
  if (Gone(in)) return false;
  if (target == kAllInstances) return true;
  if (target >= kFirstInstanceId) return in->id == target;
  if (target < 0 && g_ErrorConsole)
    g_ErrorConsole->Output(placeSpelling ? "Not sure if this should happen\n" : "not sure if this should happen\n");
  return in->objectIndex == target || Object_IsChildOf(in->objectDef, target);
}

struct GatherContext {
  CollisionList* out;
  int32_t target;
  bool placeSpelling;
  CInstance* skip;  // not me
};

bool GatherVisit(CInstance* in, void* c) {
  auto* g = static_cast<GatherContext*>(c);
  if (in != g->skip && PassesTarget(in, g->target, g->placeSpelling)) g->out->push_back(in);
  return true;
}

RTreeRect BoxOf(const CInstance* in) {
  return {std::fmin(in->bboxLeft, in->bboxRight), std::fmin(in->bboxTop, in->bboxBottom),
          std::fmax(in->bboxLeft, in->bboxRight), std::fmax(in->bboxTop, in->bboxBottom)};
}

void Gather(const RTreeRect& rect, int32_t target, bool placeSpelling, CInstance* skip, CollisionList* out) {
  GatherContext g{out, target, placeSpelling, skip};
  CollisionTree_Ensure()->Search(rect, GatherVisit, &g);
}

// Records a hit; true when the search is over.
bool Take(CInstance* in, CollisionList* list, CInstance** found) {
  if (list) {
    list->push_back(in);
    return false;
  }
  *found = in;
  return true;
}

void SaveBox(const CInstance* in, float box[4]) {
  box[0] = in->bboxLeft, box[1] = in->bboxTop, box[2] = in->bboxRight, box[3] = in->bboxBottom;
}
void RestoreBox(CInstance* in, const float box[4]) {
  in->bboxLeft = box[0], in->bboxTop = box[1], in->bboxRight = box[2], in->bboxBottom = box[3];
}

// Walks the candidates of a target directly: the room's active list, one instance, or an
// object's instances with descendants; gone instances are skipped. visit answers true to stop.
template <typename Visit>
void WalkTarget(int32_t target, Visit visit) {
  if (target == kAllInstances) {
    if (!g_RoomSeam || !g_RoomSeam->listFirst) return;
    for (KXObjectBase* o = g_RoomSeam->listFirst(ROOM_LIST_ACTIVE); o; o = g_RoomSeam->listNext(ROOM_LIST_ACTIVE, o)) {
      CInstance* in = AsInstance(o);
      if (in && !Gone(in) && visit(in)) return;
    }
  } else if (target >= kFirstInstanceId) {
    CInstance* in = InstanceIdTable_Find(target);
    if (in && !Gone(in)) visit(in);
  } else if (CObjectDef* def = Object_FindByIndex(target)) {
    for (InstanceListNode* n = def->instancesWithDescendants.first; n; n = n->next) {
      CInstance* in = AsInstance(n->instance);
      if (in && !Gone(in) && visit(in)) return;
    }
  }
}

bool IndexHolds(const CInstance* in) { return !(in->flags & g_CollisionExclusionMask); }

CInstance* SelfInstance(KXObjectBase* self) {
  CInstance* in = AsInstance(self);
  if (!in) Error_Raise("current self is not an instance");
  return in;
}

}  // namespace

CollisionStrategy CollisionIndex_PrepareTarget(int32_t target, CObjectDef** defOut) {
  CObjectDef* def = target >= 0 && target < kFirstInstanceId ? Object_FindByIndex(target) : nullptr;
  if (defOut) *defOut = def;
  if ((g_CollisionRollbackMode && def && (def->flags & OBJECT_FLAG_MANAGED)) || target >= kFirstInstanceId)
    return COLLISION_WALK;
  if (target == kAllInstances) {
    if (g_CollisionAllInTree) return COLLISION_USE_INDEX;
    g_CollisionAllInTree = true;
    for (int32_t i = 0; i < Object_Count(); ++i) {
      CObjectDef* d = Object_FindByIndex(i);
      if (!d || (d->flags & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE))) continue;
      d->flags |= OBJECT_FLAG_IN_TREE;
      for (InstanceListNode* n = d->instances.first; n; n = n->next) {
        CInstance* in = AsInstance(n->instance);
        if (in && IndexHolds(in) && Instance_CollisionSprite(in, nullptr)) CollisionTree_EnterLazily(in);
      }
    }
    return COLLISION_USE_INDEX;
  }
  if (!def || def->instancesWithDescendants.count == 0) return COLLISION_NOTHING;
  if (g_CollisionTree && def->instancesWithDescendants.count < g_CollisionTree->RootLevel()) return COLLISION_WALK;
  if ((def->flags & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE)) || g_CollisionAllInTree)
    return COLLISION_USE_INDEX;
  Object_MarkInCollisionTree(def);
  for (InstanceListNode* n = def->instancesWithDescendants.first; n; n = n->next) {
    CInstance* in = AsInstance(n->instance);
    if (in && IndexHolds(in)) CollisionTree_EnterLazily(in);
  }
  return COLLISION_USE_INDEX;
}

CInstance* Instance_Place(KXObjectBase* self, float x, float y, int32_t target, CollisionList* list) {
  if (!HasRoom()) return nullptr;
  CInstance* me = SelfInstance(self);
  if (!me) return nullptr;
  CObjectDef* def;
  const CollisionStrategy strategy = CollisionIndex_PrepareTarget(target, &def);
  if (strategy == COLLISION_NOTHING) return nullptr;
  const float ox = me->x, oy = me->y;
  CInstance* found = nullptr;
  if (strategy == COLLISION_USE_INDEX) {
    Collision_RefreshTree();
    Instance_RefreshBox(me);
    float box[4];
    SaveBox(me, box);
    me->SetPosition(x, y);
    Compute_BoundingBox(me, false);
    Candidates c;
    Gather(BoxOf(me), target, true, me, c.list);
    for (CInstance* in : *c.list)
      if (Collision_Instance(in, me, false) && Take(in, list, &found)) break;
    me->SetPosition(ox, oy);
    RestoreBox(me, box);
    return found;
  }
  me->SetPosition(x, y);
  WalkTarget(target, [&](CInstance* in) { return Collision_Instance(in, me, true) && Take(in, list, &found); });
  me->SetPosition(ox, oy);
  return found;
}

bool Instance_PlaceMeeting(KXObjectBase* self, int32_t target, float x, float y) {
  if (!AsInstance(self)) {
    Error_Raise("current self is not an instance");
    return false;
  }
  return Instance_Place(self, x, y, target, nullptr) != nullptr;
}

bool Instance_PlaceEmpty(KXObjectBase* self, float x, float y, int32_t target) {
  if (!HasRoom()) return true;
  CInstance* me = SelfInstance(self);
  if (!me) return true;
  CObjectDef* def;
  const CollisionStrategy strategy = CollisionIndex_PrepareTarget(target, &def);
  const float ox = me->x, oy = me->y;
  bool empty = true;
  if (strategy == COLLISION_USE_INDEX) {
    Collision_RefreshTree();
    me->SetPosition(x, y);
    Instance_RefreshBox(me);
    Candidates c;
    Gather(BoxOf(me), target, false, me, c.list);
    for (CInstance* in : *c.list)
      if (Collision_Instance(in, me, false)) {
        empty = false;
        break;
      }
  } else {
    me->SetPosition(x, y);
    if (strategy == COLLISION_WALK || target >= kFirstInstanceId)
      WalkTarget(target, [&](CInstance* in) {
        empty = !Collision_Instance(in, me, true);
        return !empty;
      });
  }
  me->SetPosition(ox, oy);
  return empty;
}

bool Instance_PlaceFree(KXObjectBase* self, float x, float y) {
  CInstance* me = SelfInstance(self);
  if (!me) return true;
  const float ox = me->x, oy = me->y;
  bool free = true;
  if (g_CollisionRollbackMode) {
    me->SetPosition(x, y);
    WalkTarget(kAllInstances, [&](CInstance* in) {
      if (in->flags & INSTANCE_FLAG_SOLID) free = !Collision_Instance(in, me, true);
      return !free;
    });
  } else {
    Collision_RefreshTree();
    me->SetPosition(x, y);
    Instance_RefreshBox(me);
    Candidates c;
    Gather(BoxOf(me), kAllInstances, false, me, c.list);
    for (CInstance* in : *c.list)
      if ((in->flags & INSTANCE_FLAG_SOLID) && Collision_Instance(in, me, false)) {
        free = false;
        break;
      }
  }
  me->SetPosition(ox, oy);
  return free;
}

CInstance* Instance_Position(float x, float y, int32_t target, CollisionList* list) {
  if (!HasRoom()) return nullptr;
  CInstance* found = nullptr;
  WalkTarget(target, [&](CInstance* in) { return Instance_CollidePoint(in, x, y, true) && Take(in, list, &found); });
  return found;
}

bool Instance_PositionOccupied(float x, float y, int32_t target) {
  return Instance_Position(x, y, target, nullptr) != nullptr;
}

bool Instance_PositionMeeting(KXObjectBase* self, KXObjectBase* other, float x, float y, int32_t target) {
  if (target == -1 || target == -2) {
    CInstance* named = AsInstance(target == -1 ? self : other);
    target = named ? named->id : -4;
  }
  const CollisionStrategy strategy = CollisionIndex_PrepareTarget(target, nullptr);
  if (strategy == COLLISION_NOTHING) return false;
  if (strategy == COLLISION_WALK) return Instance_PositionOccupied(x, y, target);
  Collision_RefreshTree();
  float qx = x, qy = y;
  if (g_CollisionCompatibility) qx = std::trunc(qx), qy = std::trunc(qy);
  Candidates c;
  Gather({qx, qy, qx, qy}, target, false, nullptr, c.list);
  for (CInstance* in : *c.list)
    if (Instance_CollidePoint(in, x, y, true)) return true;
  return false;
}

namespace {

// The walk shared by the point and ellipse searches and the fallbacks of the others.
template <typename Shape>
CInstance* WalkShape(CInstance* me, int32_t target, bool notMe, CollisionList* list, Shape shape) {
  if (target >= kFirstInstanceId && notMe && me && me->id == target) return nullptr;
  CInstance* found = nullptr;
  WalkTarget(target, [&](CInstance* in) {
    if (notMe && in == me) return false;
    return shape(in) && Take(in, list, &found);
  });
  return found;
}

template <typename Shape>
CInstance* TestCandidates(const CollisionList& candidates, CollisionList* list, Shape shape) {
  CInstance* found = nullptr;
  for (CInstance* in : candidates)
    if (shape(in) && Take(in, list, &found)) break;
  return found;
}

}  // namespace

CInstance* Collision_Point(KXObjectBase* self, float x, float y, int32_t target, bool precise, bool notMe,
                           CollisionList* list) {
  if (!HasRoom()) return nullptr;
  return WalkShape(AsInstance(self), target, notMe, list,
                   [&](CInstance* in) { return Instance_CollidePoint(in, x, y, precise); });
}

CInstance* Collision_Ellipse(KXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                             bool notMe, CollisionList* list) {
  if (!HasRoom()) return nullptr;
  return WalkShape(AsInstance(self), target, notMe, list,
                   [&](CInstance* in) { return Instance_CollideEllipse(in, x1, y1, x2, y2, precise); });
}

CInstance* Collision_Rectangle(KXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                               bool notMe, CollisionList* list) {
  if (!HasRoom()) return nullptr;
  CInstance* me = AsInstance(self);
  auto shape = [&](CInstance* in) { return Instance_CollideRect(in, x1, y1, x2, y2, precise); };
  const CollisionStrategy strategy = CollisionIndex_PrepareTarget(target, nullptr);
  if (strategy == COLLISION_NOTHING) return nullptr;
  if (strategy != COLLISION_USE_INDEX) return WalkShape(me, target, notMe, list, shape);
  Collision_RefreshTree();
  if (notMe && me && target == me->id) return nullptr;
  Candidates c;
  Gather({std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)}, target, false,
         notMe ? me : nullptr, c.list);
  return TestCandidates(*c.list, list, shape);
}

CInstance* Collision_Line(KXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                          bool notMe, CollisionList* list) {
  if (!HasRoom()) return nullptr;
  CInstance* me = AsInstance(self);
  auto shape = [&](CInstance* in) { return Instance_CollideLine(in, x1, y1, x2, y2, precise); };
  const CollisionStrategy strategy = CollisionIndex_PrepareTarget(target, nullptr);
  if (strategy == COLLISION_NOTHING) return nullptr;
  if (strategy != COLLISION_USE_INDEX) return WalkShape(me, target, notMe, list, shape);
  Collision_RefreshTree();
  if (notMe && me && target == me->id) return nullptr;
  const bool firstLeft = x1 <= x2;
  RTreeSegment seg{firstLeft ? x1 : x2, firstLeft ? y1 : y2, std::fabs(x2 - x1), firstLeft ? y2 - y1 : y1 - y2};
  Candidates c;
  GatherContext g{c.list, target, false, notMe ? me : nullptr};
  CollisionTree_Ensure()->SearchSegment(seg, GatherVisit, &g);
  return TestCandidates(*c.list, list, shape);
}

namespace {

template <typename Better>
CInstance* Extreme(float x, float y, int32_t target, float start, Better better) {
  if (!HasRoom() || target >= kFirstInstanceId) return nullptr;
  if (target != kAllInstances && !Object_FindByIndex(target)) return nullptr;
  CInstance* best = nullptr;
  float bestDistance = start;
  WalkTarget(target, [&](CInstance* in) {
    const float dx = in->x - x, dy = in->y - y;
    const float d = dx * dx + dy * dy;
    if (better(d, bestDistance)) {
      bestDistance = d;
      best = in;
    }
    return false;
  });
  return best;
}

}  // namespace

CInstance* Instance_Nearest(float x, float y, int32_t target) {
  return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Instance_Furthest(float x, float y, int32_t target) {
  return Extreme(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}

float Instance_BoxDistance(CInstance* a, CInstance* b) {
  if (!a || !b || a == b || Gone(a)) return 1000000.0f;
  Instance_RefreshBox(a);
  Instance_RefreshBox(b);
  float dx = 0.0f, dy = 0.0f;
  if (a->bboxRight < b->bboxLeft)
    dx = a->bboxRight - b->bboxLeft;
  else if (a->bboxLeft > b->bboxRight)
    dx = a->bboxLeft - b->bboxRight;
  if (a->bboxBottom < b->bboxTop)
    dy = a->bboxBottom - b->bboxTop;
  else if (a->bboxTop > b->bboxBottom)
    dy = a->bboxTop - b->bboxBottom;
  return std::sqrt(dx * dx + dy * dy);
}
