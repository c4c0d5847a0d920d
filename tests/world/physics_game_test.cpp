// Rooms with a physics world, run by the harness over written data files: bodies bound from
// object data, the frame step in place of motion, collision categories and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/error.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_fixture.h"
#include "engine/world/physics/physics_world.h"
#include "tools/harness/harness.h"

namespace {

constexpr float kScale = 0.1f;

// Objects: 0 floor, 1 box, 2 ghost (no collision events), 3 controller, 4 plain, 5 ball.
std::string Game(const std::string& instances, const std::string& boxEvents = "") {
  return R"({
  "header": {"bytecode_version": 17, "name": "physics", "game_speed": 60, "room_order": ["rm"]},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}],
  "variables": {"list": []},
  "functions": [],
  "page_entries": [{"w": 16, "h": 16}],
  "sprites": [{"name": "spr", "width": 16, "height": 16, "frames": [0]}],
  "objects": [
    {"name": "obj_floor", "sprite": 0,
     "physics": {"enabled": true, "shape": 1, "density": 0, "points": [[0, 0], [320, 0], [320, 16], [0, 16]]}},
    {"name": "obj_box", "sprite": 0,
     "physics": {"enabled": true, "shape": 1, "density": 1, "restitution": 0, "friction": 0.5,
                 "points": [[0, 0], [16, 0], [16, 16], [0, 16]]},
     "events": [{"type": "collision", "subtype": "obj_floor", "code": ")" +
         (boxEvents.empty() ? std::string("c1") : boxEvents) + R"("},
                {"type": "collision", "subtype": "obj_box", "code": "c1"}]},
    {"name": "obj_ghost", "sprite": 0,
     "physics": {"enabled": true, "shape": 1, "density": 1, "points": [[0, 0], [16, 0], [16, 16], [0, 16]]}},
    {"name": "obj_ctl", "events": [{"type": "create", "code": "c0"}]},
    {"name": "obj_plain"},
    {"name": "obj_ball", "sprite": 0,
     "physics": {"enabled": true, "shape": 0, "density": 1, "points": [[8, 8], [8, 0]]}}
  ],
  "rooms": [{"name": "rm", "speed": 60,
             "physics": {"enabled": true, "gravity_x": 0, "gravity_y": 10, "pixels_to_metres": 0.1},
             "instances": [)" + instances + R"(]}]
})";
}

CPhysicsWorld* World() { return Room_Current() ? Room_Current()->physicsWorld : nullptr; }

std::vector<CInstance*> OfObject(int32_t object) {
  std::vector<CInstance*> out;
  for (CInstance* in : vnharness::Harness::Instances())
    if (in->objectIndex == object) out.push_back(in);
  return out;
}

template <typename F>
std::string Raised(F&& call) {
  try {
    call();
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "?";
  }
  return "";
}

int32_t EventsOf(const vnharness::Harness& h, int32_t code, int64_t frame = -1) {
  int32_t n = 0;
  for (const auto& e : h.events)
    if (e.code == code && (frame < 0 || e.frame == frame)) ++n;
  return n;
}

TEST(PhysicsGame, BoxesFallOntoAStaticFloorAndTheirInstancesFollowTheBodies) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"({"object": "obj_floor", "x": 0, "y": 200, "id": 100001},
                              {"object": "obj_box", "x": 40, "y": 100, "id": 100002},
                              {"object": "obj_box", "x": 120, "y": 40, "id": 100003, "rotation": 30},
                              {"object": "obj_ghost", "x": 200, "y": 100, "id": 100004})"),
                      &error))
      << error;
  std::vector<float> firstBoxY;
  bool checked = false;
  h.afterFrame = [&](int64_t frame) {
    const std::vector<CInstance*> boxes = OfObject(1);
    ASSERT_EQ(boxes.size(), 2u);
    firstBoxY.push_back(boxes[0]->y);
    if (frame != 240) return;
    for (CInstance* in : boxes) {
      ASSERT_NE(in->physicsObject, nullptr);
      const PhysicsBodyState s = PhysicsObject_GetState(in->physicsObject);
      EXPECT_EQ(s.type, 2);
      // The instance sits where the body is, turned as the body is.
      EXPECT_FLOAT_EQ(in->x, s.x / kScale);
      EXPECT_FLOAT_EQ(in->y, s.y / kScale);
      EXPECT_FLOAT_EQ(in->angle, -s.angle * 180.0f / 3.1415927f);
      EXPECT_LT(std::fabs(s.vx) + std::fabs(s.vy), 0.01f) << "at rest";
    }
    EXPECT_NEAR(boxes[0]->y, 184.0f, 0.5f);  // on the floor's top at 200
    EXPECT_NEAR(boxes[0]->angle, 0.0f, 0.05f);
    // The tilted box tipped over onto a side.
    const float a = std::fmod(std::fabs(boxes[1]->angle) + 0.5f, 90.0f);
    EXPECT_LT(a, 1.0f) << boxes[1]->angle;
    EXPECT_GT(boxes[1]->y, 150.0f);
    EXPECT_LE(boxes[1]->y, 200.0f);
    // An object without collision events collides with nothing: it fell through the floor.
    const std::vector<CInstance*> ghosts = OfObject(2);
    ASSERT_EQ(ghosts.size(), 1u);
    EXPECT_GT(ghosts[0]->y, 400.0f);
    checked = true;
  };
  EXPECT_EQ(h.RunGame(240), 0);
  EXPECT_TRUE(checked);
  ASSERT_GT(firstBoxY.size(), 10u);
  EXPECT_GT(firstBoxY[10], firstBoxY[0]) << "falling";
  EXPECT_GT(EventsOf(h, 1), 0) << "collision events ran";
}

// A pile of 36 boxes in two rows makes more touching pairs in one step than the contact table
// first holds: each pair still makes one record, so one event each way in a frame, and none
// is lost.
TEST(PhysicsGame, EveryTouchingPairRaisesOneEventEachWayPerFrame) {
  std::string instances = R"({"object": "obj_floor", "x": 0, "y": 200, "id": 100001})";
  constexpr int kPerRow = 18;
  for (int i = 0; i < 2 * kPerRow; ++i)
    instances += ", {\"object\": \"obj_box\", \"x\": " + std::to_string(2 + (i % kPerRow) * 17) +
                 ", \"y\": " + std::to_string(i < kPerRow ? 184 : 167) + ", \"id\": " + std::to_string(100002 + i) +
                 "}";
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(instances), &error)) << error;
  int64_t frame = 0;
  std::set<std::tuple<int64_t, int32_t, int32_t>> seen;
  std::set<int32_t> onFloor, onBox;
  int32_t repeats = 0;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase* other) {
    if (code != 1) return;
    const CInstance* a = static_cast<CInstance*>(self);
    const CInstance* b = static_cast<CInstance*>(other);
    if (!seen.insert({frame, a->id, b->id}).second) ++repeats;
    (b->objectIndex == 0 ? onFloor : onBox).insert(a->id);
  };
  h.afterFrame = [&](int64_t done) {
    frame = done;
    World()->updateSpeed = 120;  // two sub-steps a frame, so each pair is found again
  };
  EXPECT_EQ(h.RunGame(20), 0);
  EXPECT_EQ(repeats, 0) << "a pair recorded twice in one frame";
  EXPECT_EQ(onFloor.size(), static_cast<size_t>(kPerRow)) << "every box of the bottom row met the floor";
  EXPECT_EQ(onBox.size(), static_cast<size_t>(2 * kPerRow)) << "every box met the one above or below";
  size_t busiest = 0;
  for (int64_t f = 0; f <= 20; ++f) {
    size_t n = 0;
    for (const auto& e : seen) n += std::get<0>(e) == f;
    busiest = std::max(busiest, n);
  }
  EXPECT_GE(busiest, 54u) << "18 floor pairs one way and 18 box pairs both ways in one frame";
}

// One frame's fall from rest under gravity 10 m/s^2 with semi-implicit Euler steps of h:
// each step adds g h to the speed, then moves by the speed times h.
float Fall(int32_t steps, float h) {
  float v = 0.0f, y = 0.0f;
  for (int32_t i = 0; i < steps; ++i) {
    v += h * 10.0f;
    y += h * v;
  }
  return y;
}

TEST(PhysicsGame, TheStepCountFollowsUpdateSpeedOverFrameRate) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"({"object": "obj_plain", "x": 0, "y": 0, "id": 100001},
                              {"object": "obj_ctl", "x": 0, "y": 0, "id": 100002})"),
                      &error))
      << error;
  struct Case {
    int32_t updateSpeed, fps;
    float fall;  // metres
    bool writtenBack;
  };
  const Case cases[] = {
      {60, 60, Fall(1, 1.0f / 60.0f), true},
      {60, 30, Fall(2, 1.0f / 60.0f), true},
      {50, 60, Fall(1, (50.0f / 60.0f) * (1.0f / 50.0f)), true},
      {0, 60, 0.0f, true},
      {-5, 60, 0.0f, true},
      {60, 0, 0.0f, false},
  };
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    CPhysicsWorld* world = World();
    ASSERT_NE(world, nullptr);
    CInstance* body = OfObject(4)[0];
    CPhysicsFixture* f = CPhysicsFixture_Create();
    f->SetBoxShape(0.5f, 0.5f);
    f->density = 1.0f;
    ASSERT_EQ(world->BindFixture(f, body, 0, 0, false), 0);
    CPhysicsFixture_Delete(f->id);
    CPhysicsObject* o = body->physicsObject;
    for (const Case& c : cases) {
      PhysicsObject_SetPosition(o, 0.0f, 0.0f);
      PhysicsObject_SetLinearVelocity(o, 0.0f, 0.0f);
      body->x = body->y = 77.0f;
      world->updateSpeed = c.updateSpeed;
      world->Update(c.fps, false);
      const PhysicsBodyState s = PhysicsObject_GetState(o);
      EXPECT_NEAR(s.y, c.fall, 1e-6f) << c.updateSpeed << " at " << c.fps;
      EXPECT_EQ(body->y, c.writtenBack ? s.y / kScale : 77.0f) << c.updateSpeed << " at " << c.fps;
    }
    // Forces are cleared once per frame even when nothing steps.
    PhysicsObject_SetPosition(o, 0.0f, 0.0f);
    PhysicsObject_SetLinearVelocity(o, 0.0f, 0.0f);
    world->SetGravity(0.0f, 0.0f);
    PhysicsObject_ApplyForce(o, 0.0f, 0.0f, 1000.0f, 0.0f);
    world->updateSpeed = 0;
    world->Update(60, false);
    world->updateSpeed = 60;
    world->Update(60, false);
    EXPECT_EQ(PhysicsObject_GetState(o).vx, 0.0f);
    ran = true;
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(ran);
}

TEST(PhysicsGame, BodyTypesComeFromDensityAndTheKinematicFlag) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"({"object": "obj_plain", "x": 0, "y": 0, "id": 100001},
                              {"object": "obj_plain", "x": 50, "y": 0, "id": 100002},
                              {"object": "obj_plain", "x": 100, "y": 0, "id": 100003},
                              {"object": "obj_ctl", "x": 0, "y": 0, "id": 100004})"),
                      &error))
      << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    CPhysicsWorld* world = World();
    const std::vector<CInstance*> plain = OfObject(4);
    CPhysicsFixture* still = CPhysicsFixture_Create();
    still->SetCircleShape(1.0f);
    CPhysicsFixture* heavy = CPhysicsFixture_Create();
    heavy->SetCircleShape(1.0f);
    heavy->density = 2.0f;
    CPhysicsFixture* moving = CPhysicsFixture_Create();
    moving->SetCircleShape(1.0f);
    moving->kinematic = true;
    world->BindFixture(still, plain[0], 0, 0, false);
    EXPECT_EQ(world->BindFixture(heavy, plain[0], 0, 0, false), 1) << "ids count per body";
    world->BindFixture(moving, plain[1], 0, 0, false);
    world->BindFixture(heavy, plain[2], 0, 0, false);
    EXPECT_EQ(PhysicsObject_GetState(plain[0]->physicsObject).type, 0) << "static, kept with a dense second fixture";
    EXPECT_EQ(PhysicsObject_GetState(plain[0]->physicsObject).fixtureCount, 2);
    EXPECT_EQ(PhysicsObject_GetState(plain[1]->physicsObject).type, 1);
    EXPECT_EQ(PhysicsObject_GetState(plain[2]->physicsObject).type, 2);
    // Deleting a bound template leaves the bodies as they are.
    EXPECT_TRUE(CPhysicsFixture_Delete(heavy->id));
    EXPECT_EQ(PhysicsObject_GetState(plain[0]->physicsObject).fixtureCount, 2);
    EXPECT_EQ(PhysicsObject_GetState(plain[2]->physicsObject).fixtureCount, 1);
    // A removed fixture is gone from the body and its id is not given again.
    EXPECT_TRUE(PhysicsObject_RemoveFixture(plain[0]->physicsObject, 1));
    EXPECT_FALSE(PhysicsObject_RemoveFixture(plain[0]->physicsObject, 1));
    EXPECT_EQ(PhysicsObject_GetState(plain[0]->physicsObject).fixtureCount, 1);
    EXPECT_EQ(world->BindFixture(still, plain[0], 0, 0, false), 2);
    // A template without a shape binds nothing.
    CPhysicsFixture* empty = CPhysicsFixture_Create();
    EXPECT_EQ(Raised([&] { world->BindFixture(empty, plain[1], 0, 0, false); }),
              "No fixture shape data present for obj_plain\n");
    CPhysicsFixture_DeleteAll();
    ran = true;
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(ran);
}

TEST(PhysicsGame, ACircleObjectsBodySitsAtTheCentreAndTheInstanceFollowsTurned) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"({"object": "obj_ball", "x": 40, "y": 60, "id": 100001},
                              {"object": "obj_box", "x": 100, "y": 60, "id": 100002, "scale_x": -1},
                              {"object": "obj_ctl", "x": 0, "y": 0, "id": 100003})"),
                      &error))
      << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    CInstance* ball = OfObject(5)[0];
    ASSERT_NE(ball->physicsObject, nullptr);
    PhysicsBodyState s = PhysicsObject_GetState(ball->physicsObject);
    EXPECT_FLOAT_EQ(s.x, 48 * kScale);
    EXPECT_FLOAT_EQ(s.y, 68 * kScale);
    PhysicsObject_SetRotation(ball->physicsObject, 90.0f);
    World()->updateSpeed = 0;  // write back without stepping
    World()->Update(60, false);
    World()->updateSpeed = 60;
    EXPECT_NEAR(ball->x, 56.0f, 1e-3f);
    EXPECT_NEAR(ball->y, 60.0f, 1e-3f);
    EXPECT_NEAR(ball->angle, -90.0f, 1e-3f);
    // A mirrored box takes its points in reverse order, which keeps them clockwise.
    CInstance* mirrored = OfObject(1)[0];
    ASSERT_NE(mirrored->physicsObject, nullptr);
    EXPECT_GT(PhysicsObject_GetState(mirrored->physicsObject).mass, 0.0f);
    ran = true;
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(ran);
}

TEST(PhysicsGame, ADestroyedInstanceGetsNoFurtherEventsAndLosesItsBody) {
  vnharness::Harness h;
  std::string error;
  // The box lies across two floors: two contact records a frame. Its event with a floor
  // destroys it; the other record's events must not run.
  ASSERT_TRUE(h.Build(Game(R"({"object": "obj_floor", "x": -310, "y": 200, "id": 100001},
                              {"object": "obj_floor", "x": 10, "y": 200, "id": 100002},
                              {"object": "obj_box", "x": 2, "y": 184, "id": 100003})",
                           "c2"),
                      &error))
      << error;
  int32_t bodiesAfter = -1;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase* other) {
    if (code == 2) Instance_Destroy(self, other, -1, true, true);
  };
  h.afterFrame = [&](int64_t frame) {
    if (frame == 5 && World()) bodiesAfter = World()->BodyCount();
  };
  EXPECT_EQ(h.RunGame(5), 0);
  EXPECT_EQ(EventsOf(h, 2), 1);
  EXPECT_EQ(bodiesAfter, 2) << "the floors alone";
}

TEST(PhysicsGame, APausedWorldKeepsBodiesWhereScriptsPutThemWithoutWriteBackOrEvents) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"({"object": "obj_floor", "x": 0, "y": 200, "id": 100001},
                              {"object": "obj_box", "x": 40, "y": 184, "id": 100002})"),
                      &error))
      << error;
  int64_t pausedAt = 10, resumedAt = 20;
  float heldX = -1, bodyX = -1;
  h.afterFrame = [&](int64_t frame) {
    CInstance* box = OfObject(1)[0];
    if (frame == pausedAt) {
      World()->paused = true;
      PhysicsObject_SetPosition(box->physicsObject, 10.0f, 18.4f);
      heldX = box->x;
    }
    if (frame == resumedAt - 1) bodyX = PhysicsObject_GetState(box->physicsObject).x;
    if (frame > pausedAt && frame < resumedAt) {
      EXPECT_EQ(box->x, heldX) << frame;
    }
    if (frame == resumedAt - 1) World()->paused = false;
    if (frame == resumedAt) {
      EXPECT_NEAR(box->x, 100.0f, 0.5f);
    }
  };
  EXPECT_EQ(h.RunGame(resumedAt), 0);
  EXPECT_FLOAT_EQ(bodyX, 10.0f);
  EXPECT_GT(EventsOf(h, 1, pausedAt), 0);
  for (int64_t f = pausedAt + 1; f < resumedAt; ++f) EXPECT_EQ(EventsOf(h, 1, f), 0) << f;
  EXPECT_GT(EventsOf(h, 1, resumedAt), 0);
}

}  // namespace
