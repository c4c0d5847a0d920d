// The collision-event pass over the real room and index: overlapping pairs every step, each
// pair once per pass, solid pairs moved back, and the rebuild after a mass destruction.
#include "engine/runner/instances/collision_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/runner/room_fixture.h"

namespace {

using roomtest::RoomTest;

// 0 and 1 collide with each other (codes 0 and 1); 2 is a solid wall without events; 3 has an
// event with the wall (code 2); 4 has nothing.
constexpr int32_t kP = 0, kQ = 1, kWall = 2, kMover = 3, kPlain = 4;

class CollisionEvents : public RoomTest {
 protected:
  std::vector<objtbytes::ObjectFixture> Objects() override {
    std::vector<objtbytes::ObjectFixture> o(5);
    o[kP].events = {{EVENT_COLLISION, kQ, 0}};
    o[kQ].events = {{EVENT_COLLISION, kP, 1}};
    o[kWall].solid = true;
    o[kMover].events = {{EVENT_COLLISION, kWall, 2}};
    return o;
  }
  // The events of one pass as {code, self, other}, sorted.
  struct Hit {
    int32_t code;
    KXObjectBase* self;
    KXObjectBase* other;
    bool operator<(const Hit& h) const { return code < h.code; }
    bool operator==(const Hit& h) const { return code == h.code && self == h.self && other == h.other; }
  };
  std::vector<Hit> Step() {
    eventlog::g_Calls.clear();
    Collision_HandleEvents();
    std::vector<Hit> hits;
    for (const eventlog::Call& c : eventlog::g_Calls) hits.push_back({c.code, c.self, c.other});
    std::sort(hits.begin(), hits.end());
    return hits;
  }
};

TEST_F(CollisionEvents, AnOverlappingStaticPairGetsItsEventsEveryStep) {
  CInstance* p = Make(kP, 0.0f, 0.0f);
  CInstance* q = Make(kQ, 8.0f, 4.0f);
  Make(kQ, 200.0f, 200.0f);  // far away: never paired
  Make(kPlain, 4.0f, 4.0f);  // overlapping, but no event with anyone
  for (int step = 0; step < 4; ++step) {
    EXPECT_EQ(Step(), (std::vector<Hit>{{0, p, q}, {1, q, p}})) << "step " << step;
    EXPECT_EQ(Collision_LastPassStats().pairs, 1) << "each pair once per pass";
  }
  // Once they part, the events stop.
  q->SetPosition(100.0f, 100.0f);
  EXPECT_TRUE(Step().empty());
  EXPECT_TRUE(Step().empty());
}

TEST_F(CollisionEvents, AnEventOnOneSideOnlyIsStillAPair) {
  CInstance* mover = Make(kMover, 0.0f, 0.0f);
  CInstance* wall = Make(kWall, 4.0f, 0.0f);
  mover->xprevious = mover->x;  // not moving: the wall cannot push it back anywhere new
  EXPECT_EQ(Step(), (std::vector<Hit>{{2, mover, wall}}));
}

TEST_F(CollisionEvents, ASolidPairIsMovedBackBeforeTheEventsAndAfterARepeatedMove) {
  struct Case {
    float hspeed;
    float endX;  // where the mover ends
  };
  // From x = -20 to 0 into the wall at 10: moved back to -20 for the events; the move is then
  // applied again, and ends back at -20 when it collides once more.
  for (const Case& c : {Case{20.0f, -20.0f}, Case{-5.0f, -25.0f}}) {
    CInstance* wall = Make(kWall, 10.0f, 0.0f);
    CInstance* mover = Make(kMover, -20.0f, 0.0f);
    mover->hspeed = c.hspeed;
    mover->xprevious = -20.0f;
    mover->SetPosition(0.0f, 0.0f);
    float seenX = 1e9f;
    eventlog::g_Hook = [&](int32_t, KXObjectBase*, KXObjectBase*) { seenX = mover->x; };
    EXPECT_EQ(Step(), (std::vector<Hit>{{2, mover, wall}})) << c.hspeed;
    EXPECT_EQ(seenX, -20.0f) << "the event sees the previous position";
    EXPECT_EQ(mover->x, c.endX) << c.hspeed;
    EXPECT_EQ(wall->x, 10.0f);
    eventlog::g_Hook = nullptr;
    Instance_Destroy(nullptr, nullptr, TARGET_ALL, false, false);
    room->RemoveDestroyedInstances();
  }
}

TEST_F(CollisionEvents, DestroyingMoreThanTheThresholdRebuildsTheIndexAndNoFewer) {
  CInstance* p = Make(kP, 0.0f, 0.0f);
  CInstance* stranger = Make(kPlain, 500.0f, 500.0f);  // only stands for an entry the room does not make
  for (int32_t destroyed : {ROOM_MASS_DESTROY, ROOM_MASS_DESTROY + 1}) {
    std::vector<CInstance*> doomed;
    for (int32_t i = 0; i < destroyed; ++i) doomed.push_back(Make(kP, 50.0f + static_cast<float>(i), 0.0f));
    const float lo[2] = {1000.0f, 1000.0f}, hi[2] = {1001.0f, 1001.0f};
    CollisionTree_InsertInstance(lo, hi, stranger);
    for (CInstance* in : doomed) Instance_Destroy(in, in, TARGET_SELF, false, false);
    room->RemoveDestroyedInstances();
    int32_t strangerEntries = 0;
    g_CollisionTree->Search(
        {999.0f, 999.0f, 1002.0f, 1002.0f},
        [](CInstance*, void* n) {
          ++*static_cast<int32_t*>(n);
          return true;
        },
        &strangerEntries);
    // A rebuild makes the index from the room alone, so the stray entry is gone.
    EXPECT_EQ(strangerEntries, destroyed > ROOM_MASS_DESTROY ? 0 : 1) << destroyed;
    int32_t found = 0;
    g_CollisionTree->Search(
        {-1.0f, -1.0f, 1.0f, 1.0f},
        [](CInstance*, void* n) {
          ++*static_cast<int32_t*>(n);
          return true;
        },
        &found);
    EXPECT_EQ(found, 1) << "the survivor is in the index either way";
    EXPECT_TRUE(p->flags & INSTANCE_FLAG_IN_TREE);
    EXPECT_EQ(room->active.count, 2);
    if (strangerEntries) g_CollisionTree->Remove({1000.0f, 1000.0f, 1001.0f, 1001.0f}, stranger);
  }
}

}  // namespace
