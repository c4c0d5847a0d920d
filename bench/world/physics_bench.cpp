// The step of a room's physics world with 1,000 dynamic boxes falling onto a floor and
// settling, against a bare Box2D world holding the same bodies stepped the same way, in one
// program: the world's own work (the pre-step pass, force clearing, write-back to the
// instances, contact records) must keep it within 1.15 times Box2D's time.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <string>

#include "bench/bench_goals.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_world.h"
#include "tools/harness/harness.h"

namespace {

constexpr int kBoxes = 1000;
constexpr int kColumns = 40;
constexpr int kFrames = 600;  // ten seconds: the fall, the pile-up and the rest
constexpr float kScale = 0.1f;

float BoxX(int i) { return 20.0f + static_cast<float>(i % kColumns) * 20.0f; }
float BoxY(int i) { return 580.0f - static_cast<float>(i / kColumns) * 20.0f; }

std::string Description() {
  std::string d = R"({"header": {"bytecode_version": 17, "name": "bench", "game_speed": 60, "room_order": ["rm"]},
    "code": [{"name": "c0"}], "variables": {"list": []}, "functions": [],
    "page_entries": [{"w": 16, "h": 16}],
    "sprites": [{"name": "spr", "width": 16, "height": 16, "frames": [0]}],
    "objects": [
      {"name": "obj_floor", "sprite": 0,
       "physics": {"enabled": true, "shape": 1, "density": 0, "group": 1, "friction": 0.5, "restitution": 0,
                   "linear_damping": 0, "angular_damping": 0, "points": [[0, 0], [900, 0], [900, 16], [0, 16]]}},
      {"name": "obj_box", "sprite": 0,
       "physics": {"enabled": true, "shape": 1, "density": 1, "group": 1, "friction": 0.5, "restitution": 0,
                   "linear_damping": 0, "angular_damping": 0, "points": [[0, 0], [16, 0], [16, 16], [0, 16]]}},
      {"name": "obj_ctl", "events": [{"type": "create", "code": "c0"}]}],
    "rooms": [{"name": "rm", "width": 1000, "height": 1000, "speed": 60,
               "physics": {"enabled": true, "gravity_x": 0, "gravity_y": 10, "pixels_to_metres": 0.1},
               "instances": [{"object": "obj_floor", "x": 0, "y": 600, "id": 100001})";
  for (int i = 0; i < kBoxes; ++i)
    // Whole pixels: the room record holds integer positions.
    d += ", {\"object\": \"obj_box\", \"x\": " + std::to_string(static_cast<int>(BoxX(i))) +
         ", \"y\": " + std::to_string(static_cast<int>(BoxY(i))) +
         ", \"id\": " + std::to_string(100002 + i) + "}";
  d += R"(, {"object": "obj_ctl", "x": 0, "y": 0, "id": 200000}]}]})";
  return d;
}

void AddBox(b2World* world, b2BodyType type, float x, float y, float w, float h, float density) {
  b2BodyDef bd;
  bd.type = type;
  bd.position.Set(x * kScale, y * kScale);
  b2Body* body = world->CreateBody(&bd);
  const b2Vec2 points[4] = {{0, 0}, {w * kScale, 0}, {w * kScale, h * kScale}, {0, h * kScale}};
  b2PolygonShape shape;
  shape.Set(points, 4);
  b2FixtureDef fd;
  fd.shape = &shape;
  fd.density = density;
  fd.friction = 0.5f;
  fd.restitution = 0.0f;
  body->CreateFixture(&fd);
}

void PhysicsStep_Box2D(benchmark::State& state) {
  b2World world(b2Vec2(0.0f, 10.0f));
  AddBox(&world, b2_staticBody, 0, 600, 900, 16, 0);
  for (int i = 0; i < kBoxes; ++i) AddBox(&world, b2_dynamicBody, BoxX(i), BoxY(i), 16, 16, 1);
  for (auto _ : state) {
    world.Step(1.0f / 60.0f, 10, 10);
    world.ClearForces();
  }
}

void PhysicsStep_World(benchmark::State& state) {
  vnharness::Harness h;
  std::string error;
  if (!h.Build(Description(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    CPhysicsWorld* world = Room_Current() ? Room_Current()->physicsWorld : nullptr;
    if (code != 0 || !world || world->BodyCount() != kBoxes + 1) return;
    ran = true;
    for (auto _ : state) world->Update(60, false);
  };
  h.RunGame(1);
  if (!ran) state.SkipWithError("the room has no world with the bodies");
}

BENCHMARK(PhysicsStep_World)->Name("PhysicsStep/world/1000")->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(PhysicsStep_Box2D)->Name("PhysicsStep/box2d/1000")->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
const int s_goal = (BenchGoal("PhysicsStep/1000", "world", "box2d", 1.15), 0);

}  // namespace
