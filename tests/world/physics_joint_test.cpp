// The physics built-ins, contacts and joints on the real runner: rooms written by the writer,
// built-ins called through the function table from the instances' own events.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_builtins.h"
#include "engine/world/physics/physics_draw.h"
#include "engine/world/physics/physics_fixture.h"
#include "engine/world/physics/physics_joints.h"
#include "engine/world/physics/physics_world.h"
#include "tools/harness/harness.h"

namespace {

constexpr float kScale = 0.1f;

// Objects: 0 floor, 1 box (events with floor and box: c1), 2 controller (create: c0),
// 3 plain (collision with box: c2), 4 bob (collision with floor: c3).
std::string Game(const std::string& instances, bool physics = true) {
  return R"({
  "header": {"bytecode_version": 17, "name": "joints", "game_speed": 60, "room_order": ["rm"]},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}, {"name": "c3"}],
  "variables": {"list": []},
  "functions": [],
  "page_entries": [{"w": 16, "h": 16}],
  "sprites": [{"name": "spr", "width": 16, "height": 16, "frames": [0]}],
  "objects": [
    {"name": "obj_floor", "sprite": 0,
     "physics": {"enabled": true, "shape": 1, "density": 0, "points": [[0, 0], [320, 0], [320, 16], [0, 16]]}},
    {"name": "obj_box", "sprite": 0,
     "physics": {"enabled": true, "shape": 1, "density": 1, "friction": 0.5,
                 "points": [[0, 0], [16, 0], [16, 16], [0, 16]]},
     "events": [{"type": "collision", "subtype": "obj_floor", "code": "c1"},
                {"type": "collision", "subtype": "obj_box", "code": "c1"}]},
    {"name": "obj_ctl", "events": [{"type": "create", "code": "c0"}]},
    {"name": "obj_plain", "events": [{"type": "collision", "subtype": "obj_box", "code": "c2"}]},
    {"name": "obj_bob", "events": [{"type": "collision", "subtype": "obj_floor", "code": "c3"}]}
  ],
  "rooms": [{"name": "rm", "speed": 60,
             "physics": {"enabled": )" + std::string(physics ? "true" : "false") +
         R"(, "gravity_x": 0, "gravity_y": 10, "pixels_to_metres": 0.1},
             "instances": [)" + instances + R"(]}]
})";
}

CPhysicsWorld* World() { return Room_Current() ? Room_Current()->physicsWorld : nullptr; }

CInstance* ById(int32_t id) {
  for (CInstance* in : vnharness::Harness::Instances())
    if (in->id == id) return in;
  return nullptr;
}

RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

// Calls a built-in as self; the number it left, NAN for undefined; error gets what it raised.
double Call(const char* name, std::vector<double> values, KXObjectBase* self, std::string* error = nullptr) {
  std::vector<RValue> args;
  for (double d : values) args.push_back(Num(d));
  RValue result;
  RValueInitUnset(&result);
  result.kind = RVK_UNDEFINED;
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  try {
    Function_CallByIndex(index, result, self, self, static_cast<int>(args.size()), args.data());
  } catch (const KXTSLException& e) {
    if (error) *error = e.Message() ? e.Message() : "?";
    else ADD_FAILURE() << name << ": " << (e.Message() ? e.Message() : "?");
  }
  const double d = RValueKindOf(&result) == RVK_NUMBER ? result.val : NAN;
  RValueDestroy(&result);
  return d;
}

std::string Raised(const char* name, std::vector<double> values, KXObjectBase* self, double* result = nullptr) {
  std::string error;
  const double r = Call(name, std::move(values), self, &error);
  if (result) *result = r;
  return error;
}

double Read(const char* variable, KXObjectBase* self, int32_t index = 0) {
  RValue out;
  RValueInitUnset(&out);
  out.kind = RVK_UNDEFINED;
  EXPECT_TRUE(Physics_Variables()->read(variable, self, index, &out));
  const double d = RValueKindOf(&out) == RVK_NUMBER ? out.val : NAN;
  RValueDestroy(&out);
  return d;
}

// A box fixture of half size h pixels bound to self; the bound id.
double BindBox(KXObjectBase* self, double h, double density) {
  const double f = Call("physics_fixture_create", {}, self);
  Call("physics_fixture_set_box_shape", {f, h, h}, self);
  Call("physics_fixture_set_density", {f, density}, self);
  const double id = Call("physics_fixture_bind", {f, -1}, self);
  Call("physics_fixture_delete", {f}, self);
  return id;
}

// Runs body once inside the controller's create event of a room with the given instances.
void InRoom(const std::string& instances, const std::function<void(KXObjectBase* self)>& body, bool physics = true) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(instances, physics), &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    body(self);
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(ran);
}

const char kCtl[] = R"({"object": "obj_ctl", "x": 0, "y": 0, "id": 100001})";

TEST(PhysicsContacts, RestingBoxesOverTwoSubStepsGiveOneRecordWithAManifoldEach) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(std::string(kCtl) + R"(, {"object": "obj_floor", "x": 0, "y": 200, "id": 100002},
                              {"object": "obj_box", "x": 40, "y": 184, "id": 100003},
                              {"object": "obj_box", "x": 40, "y": 168, "id": 100004},
                              {"object": "obj_plain", "x": 300, "y": 0, "id": 100005})"),
                      &error))
      << error;
  struct Seen {
    int64_t frame;
    double points;
    std::vector<double> x, y, nx, ny;
    bool beyond, outsider;
  };
  std::vector<Seen> boxOnBox;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase* other) {
    if (code == 0) World()->updateSpeed = 120;  // two sub-steps a frame
    if (code != 1 || h.IdOf(other) < 100003 || h.IdOf(self) != 100004) return;
    Seen s{h.frame, Read("phy_collision_points", self), {}, {}, {}, {}, false, false};
    for (int32_t i = 0; i < 4; ++i) {
      s.x.push_back(Read("phy_collision_x", self, i));
      s.y.push_back(Read("phy_collision_y", self, i));
      s.nx.push_back(Read("phy_col_normal_x", self, i));
      s.ny.push_back(Read("phy_col_normal_y", self, i));
    }
    float x, y;
    s.beyond = World()->GetContactPoint(ById(100004), 4, &x, &y);
    s.outsider = World()->GetContactPoint(ById(100005), 0, &x, &y) || World()->GetContactPointCount(ById(100005)) != 0;
    boxOnBox.push_back(s);
  };
  EXPECT_EQ(h.RunGame(30), 0);
  ASSERT_FALSE(boxOnBox.empty());
  const Seen& s = boxOnBox.back();
  EXPECT_EQ(s.frame, 30);
  for (const Seen& e : boxOnBox) EXPECT_EQ(std::count_if(boxOnBox.begin(), boxOnBox.end(), [&](const Seen& o) { return o.frame == e.frame; }), 1) << "one record a frame";
  EXPECT_EQ(s.points, 4);
  // Points 0 and 1 are manifold 0's two corners, 2 and 3 manifold 1's: the same corners.
  EXPECT_NEAR(std::fabs(s.x[0] - s.x[1]), 16.0, 0.5);
  EXPECT_NEAR(s.x[0], s.x[2], 0.1);
  EXPECT_NEAR(s.x[1], s.x[3], 0.1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(s.y[i], 184.0, 0.5) << i;  // room units on the boxes' shared side
    EXPECT_NEAR(std::fabs(s.ny[i]), 1.0, 1e-4) << i;
    EXPECT_NEAR(s.nx[i], 0.0, 1e-4) << i;
  }
  EXPECT_FALSE(s.beyond);
  EXPECT_FALSE(s.outsider);
}

TEST(PhysicsContacts, ASensorIsRecordedOnceWithNoPointsAndARemovedFixtureRaisesNothing) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(std::string(kCtl) + R"(, {"object": "obj_floor", "x": 0, "y": 200, "id": 100002},
                              {"object": "obj_box", "x": 40, "y": 100, "id": 100003},
                              {"object": "obj_plain", "x": 48, "y": 125, "id": 100004},
                              {"object": "obj_box", "x": 200, "y": 184, "id": 100005},
                              {"object": "obj_box", "x": 200, "y": 168, "id": 100006})"),
                      &error))
      << error;
  std::vector<std::pair<int64_t, double>> sensorEvents;
  int64_t removedAt = -1;
  std::vector<int32_t> afterRemoval;
  std::vector<int64_t> boxOnBox;  // frames of the resting pair's events
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase* other) {
    if (code == 1 && h.IdOf(self) == 100006 && h.IdOf(other) == 100005) boxOnBox.push_back(h.frame);
    if (code == 0) {
      // A static sensor box across the falling box's path.
      CInstance* plain = ById(100004);
      const double f = Call("physics_fixture_create", {}, self);
      Call("physics_fixture_set_box_shape", {f, 30, 4}, self);
      Call("physics_fixture_set_sensor", {f, 1}, self);
      EXPECT_EQ(Call("physics_fixture_bind", {f, 100004}, self), 0);  // the template is left to the shutdown
      EXPECT_NE(plain->physicsObject, nullptr);
    }
    if (code == 2) sensorEvents.emplace_back(h.frame, Read("phy_collision_points", self));
    if (code == 1 && removedAt >= 0 && h.frame == removedAt) {
      afterRemoval.push_back(h.IdOf(self));
      afterRemoval.push_back(h.IdOf(other));
    }
    if (code == 1 && removedAt < 0 && h.frame >= 20 && h.IdOf(self) == 100005) {
      // The upper box's fixture goes while its records are on the stack.
      removedAt = h.frame;
      EXPECT_EQ(Call("physics_remove_fixture", {100006, 0}, self), 1);
    }
  };
  EXPECT_EQ(h.RunGame(40), 0);
  ASSERT_EQ(sensorEvents.size(), 1u) << "a sensor contact is recorded when it begins";
  EXPECT_EQ(sensorEvents[0].second, 0);
  ASSERT_GE(removedAt, 20);
  for (int32_t id : afterRemoval) EXPECT_NE(id, 100006) << "a record of the removed fixture raised an event";
  // The pair touched every frame before; its record of that frame was still to come.
  EXPECT_NE(std::find(boxOnBox.begin(), boxOnBox.end(), removedAt - 1), boxOnBox.end());
  EXPECT_EQ(std::find(boxOnBox.begin(), boxOnBox.end(), removedAt), boxOnBox.end());
}

TEST(PhysicsJoints, ValuesByKeyUnitsAndRefusals) {
  InRoom(std::string(kCtl) + R"(, {"object": "obj_plain", "x": 100, "y": 100, "id": 100002},
                                {"object": "obj_plain", "x": 200, "y": 100, "id": 100003},
                                {"object": "obj_plain", "x": 300, "y": 100, "id": 100004})",
         [](KXObjectBase* ctl) {
           KXObjectBase* a = ById(100002);
           KXObjectBase* b = ById(100003);
           ASSERT_EQ(BindBox(a, 8, 0), 0);
           ASSERT_EQ(BindBox(b, 8, 1), 0);
           ASSERT_EQ(BindBox(ById(100004), 8, 1), 0);
           const double rev = Call("physics_joint_revolute_create",
                                   {100002, 100003, 150, 100, -45, 45, 1, 0, 0, 0, 0}, ctl);
           const double dist = Call("physics_joint_distance_create", {100003, 100004, 200, 100, 300, 100, 0}, ctl);
           const double pri = Call("physics_joint_prismatic_create",
                                   {100002, 100004, 300, 100, 1, 0, -10, 10, 1, 0, 0, 0, 0}, ctl);
           ASSERT_GT(rev, 0);
           EXPECT_EQ(dist, rev + 1) << "ids count up";
           EXPECT_EQ(pri, rev + 2);
           const CPhysicsJoint* r = PhysicsJoint_Find(static_cast<int32_t>(rev));
           ASSERT_NE(r, nullptr);
           auto* rj = static_cast<b2RevoluteJoint*>(r->joint);
           EXPECT_FLOAT_EQ(rj->GetLowerLimit(), -0.7853982f);
           EXPECT_FLOAT_EQ(rj->GetUpperLimit(), 0.7853982f);
           EXPECT_NEAR(Call("physics_joint_get_value", {rev, 19}, ctl), -45.0, 1e-4);
           EXPECT_NEAR(Call("physics_joint_get_value", {rev, 20}, ctl), 45.0, 1e-4);
           EXPECT_EQ(Call("physics_joint_get_value", {rev, 21}, ctl), 1);
           EXPECT_NEAR(Call("physics_joint_get_value", {rev, 0}, ctl), 150.0, 1e-3) << "anchors in room units";
           struct Case {
             double joint;
             int key;
             double value;
           } zeros[] = {{pri, 8, 0}, {dist, 11, 0}, {dist, 30, 0}, {rev, -1, 0}, {pri, 15, 0}};
           for (const Case& c : zeros)
             EXPECT_EQ(Call("physics_joint_get_value", {c.joint, static_cast<double>(c.key)}, ctl), c.value) << c.key;
           // Length reads in room units and writes in metres.
           const double length = Call("physics_joint_get_value", {dist, 15}, ctl);
           EXPECT_NEAR(length, 100.0, 1e-3);
           Call("physics_joint_set_value", {dist, 15, length}, ctl);
           EXPECT_NEAR(Call("physics_joint_get_value", {dist, 15}, ctl), 1000.0, 1e-2);
           // A spring set by frequency and damping ratio reads back as set.
           Call("physics_joint_set_value", {dist, 18, 4}, ctl);
           Call("physics_joint_set_value", {dist, 17, 0.5}, ctl);
           EXPECT_FLOAT_EQ(Call("physics_joint_get_value", {dist, 18}, ctl), 4);
           EXPECT_FLOAT_EQ(Call("physics_joint_get_value", {dist, 17}, ctl), 0.5);
           EXPECT_GT(static_cast<b2DistanceJoint*>(PhysicsJoint_Find(static_cast<int32_t>(dist))->joint)->GetStiffness(), 0.0f);
           // A gear needs revolute or prismatic joints.
           EXPECT_EQ(Call("physics_joint_gear_create", {100002, 100003, rev, dist, 1}, ctl), -1);
           const double gear = Call("physics_joint_gear_create", {100002, 100003, rev, pri, 1}, ctl);
           EXPECT_GT(gear, pri);
           // Refused before Box2D sees them.
           struct Refusal {
             const char* name;
             std::vector<double> args;
             const char* message;
           } refusals[] = {
               {"physics_joint_distance_create", {100002, 100002, 0, 0, 10, 10, 0}, "two different bodies"},
               {"physics_joint_revolute_create", {100002, 100003, 0, 0, 45, -45, 1, 0, 0, 0, 0}, "lower angle"},
               {"physics_joint_rope_create", {100002, 100003, 0, 0, 0, 0, -5, 0}, "maximum length"},
               {"physics_joint_pulley_create", {100002, 100003, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0}, "ratio"},
               {"physics_joint_wheel_create", {100002, 100003, 0, 0, 0, 0, 0, 0, 0, 1, 0.5, 0}, "axis"},
               {"physics_joint_weld_create", {100002, 100003, 0, 0, NAN, 0, 0, 0}, "finite"},
               {"physics_joint_friction_create", {100002, 100003, 0, 0, -1, 0, 0}, "maximum force"},
               {"physics_joint_set_value", {rev, 19, 90}, "lower angle"},
               {"physics_joint_set_value", {dist, 15, -1}, "length"},
               {"physics_joint_get_value", {999999, 0}, "A joint does not exist"},
               {"physics_joint_distance_create", {100001, 100002, 0, 0, 1, 1, 0},
                "physics_joint_distance_create: An instance does not have an associated physics representation"},
               {"physics_joint_rope_create", {100001, 100002, 0, 0, 1, 1, 5, 0},
                "physics_rope_distance_create: An instance"},
               {"physics_joint_weld_create", {123456, 100002, 0, 0, 0, 0, 0, 0}, "Unable to find instance: 123456"},
           };
           const int32_t before = PhysicsJoint_Count();
           for (const Refusal& c : refusals) {
             double result = 0;
             const std::string e = Raised(c.name, c.args, ctl, &result);
             EXPECT_NE(e.find(c.message), std::string::npos) << c.name << ": " << e;
             if (std::string(c.name).find("_create") != std::string::npos) {
               EXPECT_EQ(result, -1) << c.name;
             }
           }
           EXPECT_EQ(PhysicsJoint_Count(), before);
           EXPECT_NEAR(Call("physics_joint_get_value", {rev, 19}, ctl), -45.0, 1e-4) << "a refused limit changes nothing";
           // Deleting the revolute takes the gear over it along; a second delete finds nothing.
           EXPECT_TRUE(World()->DeleteJoint(static_cast<int32_t>(rev)));
           EXPECT_FALSE(World()->DeleteJoint(static_cast<int32_t>(rev)));
           EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(gear)), nullptr);
           Call("physics_joint_delete", {dist}, ctl);
           EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(dist)), nullptr);
           Call("physics_joint_delete", {dist}, ctl);  // names no joint: nothing
           // A joint made by object index names that object's earliest instance.
           const double byObject = Call("physics_joint_distance_create", {3, 100004, 0, 0, 10, 10, 0}, ctl);
           const CPhysicsJoint* j = PhysicsJoint_Find(static_cast<int32_t>(byObject));
           ASSERT_NE(j, nullptr);
           EXPECT_EQ(j->joint->GetBodyA(), ById(100002)->physicsObject->body);
         });
}

TEST(PhysicsJoints, EachKindReadsAndWritesItsOwnKeys) {
  InRoom(std::string(kCtl) + R"(, {"object": "obj_plain", "x": 100, "y": 100, "id": 100002},
                                {"object": "obj_plain", "x": 200, "y": 100, "id": 100003})",
         [](KXObjectBase* ctl) {
           ASSERT_EQ(BindBox(ById(100002), 8, 1), 0);
           ASSERT_EQ(BindBox(ById(100003), 8, 1), 0);
           const double weld = Call("physics_joint_weld_create", {100002, 100003, 150, 100, 30, 2, 0.25, 0}, ctl);
           const double fric = Call("physics_joint_friction_create", {100002, 100003, 150, 100, 5, 7, 0}, ctl);
           const double wheel = Call("physics_joint_wheel_create", {100002, 100003, 150, 100, 0, 1, 1, 9, 3, 4, 0.7, 0}, ctl);
           const double rope = Call("physics_joint_rope_create", {100002, 100003, 100, 100, 200, 100, 150, 0}, ctl);
           // Ground anchors 50 pixels above each body; local anchors at the bodies' origins.
           const double pulley = Call("physics_joint_pulley_create",
                                      {100002, 100003, 100, 50, 200, 30, 0, 0, 0, 0, 1, 0}, ctl);
           const double rev = Call("physics_joint_revolute_create", {100002, 100003, 150, 100, 0, 0, 0, 0, 0, 0, 0}, ctl);
           struct Case {
             double joint;
             int key;
             double expected;
           } reads[] = {
               {weld, 8, -30 * 3.1415927 / 180},  // the reference angle, its sign turned
               {weld, 18, 2}, {weld, 17, 0.25}, {weld, 7, 0},
               {fric, 24, 5}, {fric, 23, 7}, {fric, 15, 0},
               {wheel, 7, 3}, {wheel, 10, 9}, {wheel, 18, 4}, {wheel, 17, 0.7}, {wheel, 14, 0},
               {rope, 22, 150}, {rope, 15, 0},
               {pulley, 15, 50}, {pulley, 16, 70}, {pulley, 22, 0},
               {rev, 21, 0}, {rev, 10, 0},
           };
           for (const Case& c : reads)
             EXPECT_NEAR(Call("physics_joint_get_value", {c.joint, static_cast<double>(c.key)}, ctl), c.expected, 1e-3)
                 << c.joint << " key " << c.key;
           // Writes: each reaches only its own kind.
           const struct {
             double joint;
             int key;
             double value, readBack;
           } writes[] = {
               {fric, 24, 11, 11}, {fric, 23, 13, 13}, {wheel, 10, 2, 2}, {wheel, 7, -1, -1},
               {rope, 22, 3, 30},  // metres in, room units out
               {pulley, 15, 9, 50},  // a pulley's length is not written
               {rev, 21, 1, 1}, {rev, 20, 30, 30}, {weld, 8, 5, -30 * 3.1415927 / 180},
           };
           for (const auto& c : writes) {
             Call("physics_joint_set_value", {c.joint, static_cast<double>(c.key), c.value}, ctl);
             EXPECT_NEAR(Call("physics_joint_get_value", {c.joint, static_cast<double>(c.key)}, ctl), c.readBack, 1e-3)
                 << c.joint << " key " << c.key;
           }
           // The motor switch reaches revolute, prismatic and wheel joints only.
           Call("physics_joint_enable_motor", {rev, 1}, ctl);
           EXPECT_TRUE(static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(static_cast<int32_t>(rev))->joint)->IsMotorEnabled());
           Call("physics_joint_enable_motor", {wheel, 0}, ctl);
           EXPECT_FALSE(static_cast<b2WheelJoint*>(PhysicsJoint_Find(static_cast<int32_t>(wheel))->joint)->IsMotorEnabled());
           Call("physics_joint_enable_motor", {weld, 1}, ctl);  // left alone
           EXPECT_EQ(Raised("physics_joint_enable_motor", {-5, 1}, ctl), "A joint does not exist");
           // Negative friction limits are refused before Box2D's own check ends the process.
           EXPECT_NE(Raised("physics_joint_set_value", {fric, 24, -1}, ctl).find("maximum force"), std::string::npos);
           EXPECT_NE(Raised("physics_joint_set_value", {fric, 23, NAN}, ctl).find("maximum torque"), std::string::npos);
           EXPECT_EQ(Call("physics_joint_get_value", {fric, 24}, ctl), 11);
         });
}

TEST(PhysicsJoints, AnInstanceWithTwoJointsIsDestroyedAndItsJointIdsFindNothing) {
  InRoom(std::string(kCtl) + R"(, {"object": "obj_plain", "x": 100, "y": 100, "id": 100002},
                                {"object": "obj_plain", "x": 200, "y": 100, "id": 100003},
                                {"object": "obj_plain", "x": 300, "y": 100, "id": 100004})",
         [](KXObjectBase* ctl) {
           for (int32_t id : {100002, 100003, 100004}) ASSERT_EQ(BindBox(ById(id), 8, 1), 0);
           const double j1 = Call("physics_joint_revolute_create", {100002, 100003, 150, 100, 0, 0, 0, 0, 0, 0, 0}, ctl);
           const double j2 = Call("physics_joint_distance_create", {100003, 100004, 200, 100, 300, 100, 0}, ctl);
           const double gear = Call("physics_joint_weld_create", {100002, 100004, 200, 100, 0, 0, 0, 0}, ctl);
           ASSERT_GT(j1, 0);
           CInstance* middle = ById(100003);
           PhysicsObject_Destroy(middle->physicsObject);
           middle->physicsObject = nullptr;
           for (double j : {j1, j2}) {
             double result = 7;
             EXPECT_EQ(Raised("physics_joint_get_value", {j, 0}, ctl, &result), "A joint does not exist");
             EXPECT_EQ(result, 0) << "the missing-joint answer";
             EXPECT_FALSE(World()->DeleteJoint(static_cast<int32_t>(j)));
             EXPECT_EQ(Raised("physics_joint_set_value", {j, 15, 3}, ctl), "A joint does not exist");
           }
           EXPECT_NE(PhysicsJoint_Find(static_cast<int32_t>(gear)), nullptr) << "a joint of other bodies stays";
           World()->Update(60, false);
         });
}

// Debug drawing recorded through the seam.
struct Recorded {
  std::vector<int32_t> colours;
  int32_t lines = 0, triangles = 0, ellipses = 0;
};
Recorded g_Recorded;
const PhysicsDrawSeam kRecorder = {
    [](int32_t c) { g_Recorded.colours.push_back(c); },
    [](float, float, float, float) { ++g_Recorded.lines; },
    [](float, float, float, float, float, float) { ++g_Recorded.triangles; },
    [](float, float, float, float, bool) { ++g_Recorded.ellipses; },
};

TEST(PhysicsBuiltins, WorldBodiesAndDrawing) {
  InRoom(std::string(kCtl) + R"(, {"object": "obj_plain", "x": 100, "y": 200, "id": 100002},
                                {"object": "obj_plain", "x": 100, "y": 300, "id": 100003},
                                {"object": "obj_plain", "x": 100, "y": 400, "id": 100004},
                                {"object": "obj_bob", "x": 0, "y": 0, "id": 100005})",
         [](KXObjectBase* ctl) {
           CPhysicsWorld* w = World();
           ASSERT_NE(w, nullptr);
           // A second create changes only the scale and update speed.
           w->SetGravity(0, 0);
           w->iterations = 4;
           w->updateSpeed = 30;
           Call("physics_world_create", {0.05}, ctl);
           EXPECT_EQ(World(), w);
           EXPECT_FLOAT_EQ(w->scale, 0.05f);
           EXPECT_EQ(w->updateSpeed, 60);
           EXPECT_EQ(w->iterations, 4);
           Call("physics_world_create", {0.1}, ctl);
           EXPECT_EQ(Raised("physics_world_create", {-1}, ctl).find("scale") != std::string::npos, true);
           // Bodies: dynamic, kinematic and static circles at their instances.
           KXObjectBase* dyn = ById(100002);
           KXObjectBase* kin = ById(100003);
           KXObjectBase* sta = ById(100004);
           const double f = Call("physics_fixture_create", {}, ctl);
           Call("physics_fixture_set_circle_shape", {f, 10}, ctl);
           Call("physics_fixture_set_density", {f, 1}, ctl);
           EXPECT_EQ(Call("physics_fixture_bind", {f, 100002}, ctl), 0);
           Call("physics_fixture_set_density", {f, 0}, ctl);
           EXPECT_EQ(Call("physics_fixture_bind", {f, 100004}, ctl), 0);
           Call("physics_fixture_set_kinematic", {f}, ctl);
           EXPECT_EQ(Call("physics_fixture_bind", {f, 100003}, ctl), 0);
           // The force point converts; the force does not.
           Call("physics_apply_force", {100, 200, 0, -50}, dyn);
           Call("physics_apply_force", {110, 300, 0, -50}, kin);
           Call("physics_apply_force", {110, 400, 0, -50}, sta);
           w->Update(60, false);
           const PhysicsBodyState d = PhysicsObject_GetState(ById(100002)->physicsObject);
           EXPECT_LT(d.vy, 0.0f);
           EXPECT_NEAR(d.angularVelocity, 0.0f, 1e-6f) << "applied at the centre (10, 20) m";
           EXPECT_FLOAT_EQ(d.x, 10.0f);
           for (int32_t id : {100003, 100004}) {
             const PhysicsBodyState s = PhysicsObject_GetState(ById(id)->physicsObject);
             EXPECT_EQ(s.vy, 0.0f) << id;
             EXPECT_EQ(s.angularVelocity, 0.0f) << id;
           }
           Call("physics_apply_force", {110, 200, 0, -50}, dyn);
           w->Update(60, false);
           EXPECT_NE(PhysicsObject_GetState(ById(100002)->physicsObject).angularVelocity, 0.0f) << "off centre";
           // Bound-fixture materials.
           EXPECT_EQ(Call("physics_get_density", {7}, dyn), 0);
           EXPECT_EQ(Call("physics_set_friction", {0, -0.5}, dyn), 0);
           EXPECT_EQ(Call("physics_get_friction", {0}, dyn), 0);
           Call("physics_set_restitution", {0, 0.25}, dyn);
           EXPECT_FLOAT_EQ(Call("physics_get_restitution", {0}, dyn), 0.25);
           double result = 0;
           EXPECT_EQ(Raised("physics_get_density", {0}, ById(100005), &result),
                     "The instance does not have an associated physics representation");
           EXPECT_EQ(result, -1);
           EXPECT_EQ(Raised("physics_apply_force", {0, 0, 1, 1}, ById(100005)),
                     "The instance does not have an associated physics representation");
           // Overlap: -1 tests the caller against itself; another instance far away does not.
           EXPECT_EQ(Call("physics_test_overlap", {100, 200, 0, -1}, dyn), 1);
           EXPECT_EQ(Call("physics_test_overlap", {100, 200, 0, 100004}, dyn), 0);
           EXPECT_EQ(Call("physics_test_overlap", {100, 395, 0, 100004}, dyn), 1);
           // Debug drawing: flag 16 maps to nothing; shapes draw through the seam.
           g_PhysicsDrawSeam = &kRecorder;
           g_Recorded = {};
           Call("physics_world_draw_debug", {16}, ctl);
           EXPECT_EQ(g_Recorded.lines + g_Recorded.triangles + g_Recorded.ellipses, 0);
           Call("physics_world_draw_debug", {1}, ctl);
           EXPECT_EQ(g_Recorded.ellipses, 3) << "each circle, filled";
           EXPECT_EQ(g_Recorded.colours.size(), 3u);
           g_Recorded = {};
           Call("physics_draw_debug", {}, dyn);
           EXPECT_EQ(g_Recorded.ellipses, 1);
           g_PhysicsDrawSeam = nullptr;
           // Removal over an object target: only the bodies that hold the id answer.
           EXPECT_EQ(Call("physics_remove_fixture", {3, 0}, ctl), 1);
           EXPECT_EQ(Call("physics_remove_fixture", {3, 0}, ctl), 0);
           EXPECT_EQ(Call("physics_remove_fixture", {4, 0}, ctl), -1) << "no instance has a body";
           Call("physics_fixture_delete", {f}, ctl);
         });
}

TEST(PhysicsBuiltins, DrawColoursMapFullIntensityTo255) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {{1.0f, 255}, {0.0f, 0}, {0.5f, 128}, {0.9f, 230}, {-1.0f, 0}, {2.0f, 255}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(PhysicsDraw_ColourByte(c.in), c.out) << c.in;
}

TEST(PhysicsBuiltins, FixturesAndTheirErrors) {
  InRoom(std::string(kCtl) + R"(, {"object": "obj_plain", "x": 100, "y": 100, "id": 100002},
                                {"object": "obj_plain", "x": 200, "y": 100, "id": 100003})",
         [](KXObjectBase* ctl) {
           const double a = Call("physics_fixture_create", {}, ctl);
           const double b = Call("physics_fixture_create", {}, ctl);
           EXPECT_EQ(b, a + 1);
           Call("physics_fixture_delete", {b}, ctl);
           EXPECT_EQ(Call("physics_fixture_create", {}, ctl), b + 1) << "ids are never reused";
           CPhysicsFixture* f = CPhysicsFixture_Find(static_cast<int32_t>(a));
           Call("physics_fixture_set_friction", {a, -1}, ctl);
           EXPECT_EQ(f->friction, 0.0f);
           Call("physics_fixture_set_collision_group", {a, 65537}, ctl);
           EXPECT_EQ(f->groupIndex, 1);
           Call("physics_fixture_set_box_shape", {a, 16, 8}, ctl);
           const auto* box = static_cast<const b2PolygonShape*>(f->Shape());
           ASSERT_EQ(box->m_count, 4);
           EXPECT_FLOAT_EQ(box->m_vertices[2].x - box->m_vertices[0].x, 3.2f);
           EXPECT_FLOAT_EQ(box->m_vertices[2].y - box->m_vertices[0].y, 1.6f);
           Call("physics_fixture_set_polygon_shape", {a}, ctl);
           const double square[][2] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}};
           for (const auto& p : square) Call("physics_fixture_add_point", {a, p[0], p[1]}, ctl);
           EXPECT_EQ(f->pointCount, 4);
           // A new list: eight corners of an octagon, clockwise on screen, then a ninth.
           Call("physics_fixture_set_polygon_shape", {a}, ctl);
           for (int i = 0; i < 8; ++i)
             Call("physics_fixture_add_point", {a, 50 + 40 * std::cos(i * 0.7853982), 50 + 40 * std::sin(i * 0.7853982)}, ctl);
           EXPECT_EQ(Raised("physics_fixture_add_point", {a, 99, 99}, ctl),
                     "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
           EXPECT_EQ(f->pointCount, 8);
           // Binding: -2 names the caller; an object binds each of its instances.
           Call("physics_fixture_set_circle_shape", {a, 8}, ctl);
           EXPECT_EQ(Call("physics_fixture_bind", {a, -2}, ById(100002)), 0);
           EXPECT_NE(ById(100002)->physicsObject, nullptr);
           EXPECT_EQ(Call("physics_fixture_bind", {a, 3}, ctl), 0) << "the last instance's first fixture";
           EXPECT_EQ(ById(100002)->physicsObject->fixtures.size(), 2u);
           EXPECT_EQ(Call("physics_fixture_bind_ext", {a, 100003, 4, 0}, ctl), 1);
           double result = 0;
           EXPECT_EQ(Raised("physics_fixture_bind", {987654, -1}, ctl, &result), "The physics fixture does not exist");
           EXPECT_EQ(result, -1);
           EXPECT_EQ(Raised("physics_fixture_set_density", {987654, 1}, ctl), "The physics fixture does not exist");
           Call("physics_fixture_delete", {a}, ctl);
           Call("physics_fixture_delete", {b + 1}, ctl);
         });
}

TEST(PhysicsBuiltins, WithoutAWorldTheBindAndWorldMessagesAreRaised) {
  InRoom(std::string(kCtl),
         [](KXObjectBase* ctl) {
           EXPECT_EQ(World(), nullptr);
           const double f = Call("physics_fixture_create", {}, ctl);
           double result = 0;
           EXPECT_EQ(Raised("physics_fixture_bind", {f, -1}, ctl, &result),
                     "Cannot bind a fixture if no physics world exists for the current room");
           EXPECT_EQ(result, -1);
           EXPECT_EQ(Raised("physics_fixture_bind", {f + 1000, -1}, ctl), "The physics fixture does not exist");
           EXPECT_EQ(Raised("physics_apply_force", {0, 0, 1, 1}, ctl),
                     "The instance does not have an associated physics representation");
           EXPECT_EQ(Raised("physics_world_gravity", {0, 1}, ctl),
                     "The current room does not have a physics world representation");
           EXPECT_EQ(Raised("physics_pause_enable", {1}, ctl),
                     "physics_pause_enable() The current room does not have a physics world representation");
           EXPECT_EQ(Raised("physics_fixture_set_circle_shape", {f, 3}, ctl),
                     "The current room does not have a physics world representation");
           EXPECT_EQ(Raised("physics_remove_fixture", {-1, 0}, ctl, &result),
                     "Cannot bind a fixture if no physics world exists for the current room");
           EXPECT_EQ(result, -1);
           // A world made by script: default gravity, iterations, not paused.
           Call("physics_world_create", {0.1}, ctl);
           CPhysicsWorld* w = World();
           ASSERT_NE(w, nullptr);
           float gx, gy;
           w->GetGravity(&gx, &gy);
           EXPECT_EQ(gx, 0.0f);
           EXPECT_EQ(gy, 10.0f);
           EXPECT_EQ(w->iterations, 10);
           EXPECT_FALSE(w->paused);
           EXPECT_EQ(w->updateSpeed, 60);
           Call("physics_fixture_delete", {f}, ctl);
         },
         false);
}

TEST(PhysicsGameJoints, APendulumSwingsAndAFallingBodyRaisesItsEventInTheFrameItTouches) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(std::string(kCtl) + R"(, {"object": "obj_floor", "x": 0, "y": 400, "id": 100002},
                              {"object": "obj_plain", "x": 100, "y": 100, "id": 100003},
                              {"object": "obj_box", "x": 160, "y": 92, "id": 100004},
                              {"object": "obj_bob", "x": 300, "y": 200, "id": 100005})"),
                      &error))
      << error;
  double joint = -1;
  int64_t touched = -1;
  std::vector<float> angles;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == 0) {
      // A static pivot and the box hung from it by a revolute joint, swinging under gravity.
      ASSERT_EQ(BindBox(ById(100003), 4, 0), 0);
      joint = Call("physics_joint_revolute_create", {100003, 100004, 100, 100, 0, 0, 0, 0, 0, 0, 0}, self);
      // A falling bob with a circle, whose collision event with the floor is watched.
      const double f = Call("physics_fixture_create", {}, self);
      Call("physics_fixture_set_circle_shape", {f, 8}, self);
      Call("physics_fixture_set_density", {f, 1}, self);
      Call("physics_fixture_bind", {f, 100005}, self);
      Call("physics_fixture_delete", {f}, self);
    }
    if (code == 3 && touched < 0) touched = h.frame;
  };
  // The bodies first touch in the frame whose step stops the bob's free fall.
  float lastVy = -1e9f;
  int64_t stopped = -1;
  h.afterFrame = [&](int64_t frame) {
    angles.push_back(ById(100004)->angle);
    const float vy = PhysicsObject_GetState(ById(100005)->physicsObject).vy;
    if (stopped < 0 && frame > 1 && vy < lastVy) stopped = frame;
    lastVy = vy;
  };
  EXPECT_EQ(h.RunGame(360), 0);
  ASSERT_GT(joint, 0);
  ASSERT_EQ(angles.size(), 360u);
  // The box swings down and back: image_angle follows the body through a turn and a return.
  const float lowest = *std::min_element(angles.begin(), angles.end());
  const float highest = *std::max_element(angles.begin(), angles.end());
  EXPECT_LT(lowest, -45.0f);
  EXPECT_GT(angles.back(), lowest + 10.0f) << "it swings back";
  EXPECT_LE(highest, 1.0f);
  ASSERT_GT(touched, 0);
  EXPECT_EQ(touched, stopped) << "the event runs in the frame the bodies first touch";
}

}  // namespace
