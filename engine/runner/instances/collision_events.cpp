// The collision-event pass over the check list and the index, and the events of one pair.
#include "engine/runner/instances/collision_events.h"

#include <algorithm>
#include <vector>

#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/collision_tree.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/profiler.h"

namespace {

int32_t s_PassNumber = 0;
std::vector<CollisionPair> s_Pairs;
CollisionPassStats s_Stats{};
int32_t s_Candidates = 0;
int32_t s_Collisions = 0;

struct Region {
  bool on;
  Region() : on(g_ProfilingActive) {
    if (on) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_HANDLE_COLLISION);
  }
  ~Region() {
    if (on) Profiler_EndRegion();
  }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
};

bool Gone(const CInstance* in) { return (in->flags & INSTANCE_GONE_MASK) != 0; }

bool HasCollisionEvent(const CInstance* self, const CInstance* with) {
  return self->objectDef && self->objectDef->FindEvent(EVENT_COLLISION, with->objectIndex) != nullptr;
}

void Append(CollisionPair pair) {
  if (s_Pairs.size() == s_Pairs.capacity()) s_Pairs.reserve(2 * std::max<size_t>(32, s_Pairs.capacity()));
  s_Pairs.push_back(pair);
}

struct Query {
  CInstance* self;
  std::vector<CInstance*> hits;
};

bool Gather(CInstance* item, void* context) {
  static_cast<Query*>(context)->hits.push_back(item);
  return true;
}

void MoveBack(CInstance* in) {
  in->SetPosition(in->xprevious, in->yprevious);
  if (CPathAndTimeline* p = in->pathTimeline) p->pathPosition = p->pathPositionPrevious;
}

// A mask that can change without the instance moving brings it back next step.
bool MayChangeInPlace(const CInstance* in) {
  if (!(in->flags & INSTANCE_FLAG_PRECISE)) return false;
  int32_t index;
  const CollisionSpriteInfo* sprite = Instance_CollisionSprite(in, &index);
  return sprite && sprite->frameCount > 1;
}

}  // namespace

void CollisionPair::Perform() {
  if ((a->flags & INSTANCE_FLAG_DEACTIVATED) || (b->flags & INSTANCE_FLAG_DEACTIVATED)) return;
  if (!Collision_Instance(a, b, false)) return;
  ++s_Collisions;
  Instance_QueueCollisionCheck(b);  // still overlapping next step: found again from b
  const bool solid = ((a->flags | b->flags) & INSTANCE_FLAG_SOLID) != 0;
  if (solid) {
    MoveBack(a);
    MoveBack(b);
  }
  Event_Perform(a, b, EVENT_COLLISION, b->objectIndex);
  Event_Perform(b, a, EVENT_COLLISION, a->objectIndex);
  if (!solid) return;
  for (CInstance* in : {a, b}) {
    in->AdvanceOnPath();
    in->SetPosition(in->x + in->hspeed, in->y + in->vspeed);
  }
  if (Collision_Instance(a, b, true)) {
    MoveBack(a);
    MoveBack(b);
  }
}

void Collision_HandleEvents() {
  Region region;
  s_Pairs.clear();
  std::vector<CInstance*> recheck;
  if (g_CollisionTree) {
    Collision_RefreshTree();
    Query query;
    for (CInstance* s = CollisionCheckList_First(); s;) {
      CInstance* following = CollisionCheckList_Next(s);
      if (Gone(s)) {
        CollisionCheckList_Unlink(s);
        s = following;
        continue;
      }
      const RTreeRect box{std::min(s->bboxLeft, s->bboxRight), std::min(s->bboxTop, s->bboxBottom),
                          std::max(s->bboxLeft, s->bboxRight), std::max(s->bboxTop, s->bboxBottom)};
      query.self = s;
      query.hits.clear();
      g_CollisionTree->Search(box, Gather, &query);
      for (CInstance* t : query.hits) {
        ++s_Candidates;
        if (t == s || t->collisionStamp == s_PassNumber) continue;
        if (!HasCollisionEvent(s, t) && !HasCollisionEvent(t, s)) continue;
        Append(CollisionPair{s, t});
      }
      CollisionCheckList_Unlink(s);
      if (MayChangeInPlace(s)) recheck.push_back(s);
      s->collisionStamp = s_PassNumber;
      s = following;
    }
  }
  ++s_PassNumber;
  while (CInstance* left = CollisionCheckList_First()) CollisionCheckList_Unlink(left);
  for (CInstance* in : recheck) Instance_QueueCollisionCheck(in);
  const size_t count = s_Pairs.size();
  s_Collisions = 0;
  for (size_t i = 0; i < count; ++i) s_Pairs[i].Perform();
  s_Stats = CollisionPassStats{s_Candidates, static_cast<int32_t>(count), s_Collisions};
  s_Candidates = 0;
  s_Collisions = 0;
}

int32_t Collision_PassNumber() { return s_PassNumber; }
CollisionPassStats Collision_LastPassStats() { return s_Stats; }

void Collision_FreePairs() {
  std::vector<CollisionPair>().swap(s_Pairs);
}
