// Collision categories of a physics world: slots from the collision-event pairs, shared with a
// parent that has as many pairs, linked masks, and the error past 32 slots.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/error.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_world.h"
#include "tools/harness/harness.h"

namespace {

// Objects o0 .. o32 each collide with themselves; p collides with q, and its child c inherits
// that event; lone has no events; ctl runs the test.
std::string Game() {
  std::string objects;
  for (int i = 0; i < 33; ++i)
    objects += R"({"name": "o)" + std::to_string(i) + R"(", "events": [{"type": "collision", "subtype": "o)" +
               std::to_string(i) + R"(", "code": "c1"}]},)";
  objects += R"({"name": "p", "events": [{"type": "collision", "subtype": "q", "code": "c1"}]},
                {"name": "q"}, {"name": "c", "parent": "p"}, {"name": "lone"},
                {"name": "ctl", "events": [{"type": "create", "code": "c0"}]},
                {"name": "body", "physics": {"enabled": true, "shape": 1, "density": 1,
                                             "points": [[0, 0], [4, 0], [4, 4], [0, 4]]}})";
  return R"({"header": {"bytecode_version": 17, "name": "categories", "room_order": ["rm"]},
    "code": [{"name": "c0"}, {"name": "c1"}], "variables": {"list": []}, "functions": [],
    "objects": [)" + objects + R"(],
    "rooms": [{"name": "rm", "physics": {"enabled": true, "pixels_to_metres": 0.1},
               "instances": [{"object": "ctl", "x": 0, "y": 0, "id": 100001}]}]})";
}

TEST(PhysicsCategories, SlotsFollowThePairsAndRunOutAfterThirtyTwo) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    CPhysicsWorld* world = Room_Current()->physicsWorld;
    ASSERT_NE(world, nullptr);
    const int32_t p = Object_FindByName("p"), q = Object_FindByName("q"), c = Object_FindByName("c");
    EXPECT_EQ(world->AssignCollisionCategory(Object_FindByName("lone")), -1);
    const int32_t ps = world->AssignCollisionCategory(p);
    EXPECT_EQ(ps, 0);
    EXPECT_EQ(world->AssignCollisionCategory(c), ps) << "the child shares its parent's slot";
    EXPECT_EQ(world->AssignCollisionCategory(p), ps) << "a slot is kept per object";
    EXPECT_EQ(world->slots[ps].mask, 0u) << "q has no slot yet";
    const int32_t qs = world->AssignCollisionCategory(q);
    EXPECT_EQ(qs, 1);
    EXPECT_EQ(world->slots[ps].mask, 1u << qs);
    EXPECT_EQ(world->slots[qs].mask, 1u << ps);
    for (int i = 0; i < 30; ++i) {
      const int32_t s = world->AssignCollisionCategory(Object_FindByName(("o" + std::to_string(i)).c_str()));
      ASSERT_EQ(s, i + 2);
      EXPECT_EQ(world->slots[s].mask, 1u << s) << "collides with itself";
    }
    std::string raised;
    try {
      world->AssignCollisionCategory(Object_FindByName("o30"));
    } catch (const KXTSLException& e) {
      raised = e.Message() ? e.Message() : "?";
    }
    EXPECT_EQ(raised,
              "Unable to assign a collision category for object o30.\nConsider using parenting to reduce collision "
              "overheads where possible.");
    ran = true;
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(ran);
}

}  // namespace
