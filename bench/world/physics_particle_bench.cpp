// The physics world's particle step: 5,000 water particles poured into a box of static bodies
// and stepped as a frame steps them (neighbours, pressure, damping, viscosity, collision with
// the box), after two seconds of settling. Reported against a budget of 4 ms a step on one
// core; no installable library runs the same particle model, so there is no peer row.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include "engine/world/physics/physics_particles.h"
#include "engine/world/physics/physics_world.h"

namespace {

constexpr int32_t kWanted = 5000;

void AddStaticBox(b2World* world, float x, float y, float hw, float hh) {
  b2BodyDef bd;
  bd.position.Set(x, y);
  b2Body* body = world->CreateBody(&bd);
  b2PolygonShape shape;
  shape.SetAsBox(hw, hh);
  body->CreateFixture(&shape, 0.0f);
}

void PhysicsParticleStep(benchmark::State& state) {
  CPhysicsWorld world(0.1f, 60);  // 10 pixels a metre
  b2World* b2 = world.Box2DWorld();
  AddStaticBox(b2, 30.0f, 61.0f, 31.0f, 1.0f);  // floor top at y = 60 m
  AddStaticBox(b2, -1.0f, 30.0f, 1.0f, 31.0f);
  AddStaticBox(b2, 61.0f, 30.0f, 1.0f, 31.0f);
  world.Particles()->radius = 0.25f;  // particles 0.375 m apart
  // A square of 71 x 71 grid points, a little over 5,000 particles, above the middle.
  world.BeginParticleGroup(0, 0, 300.0f, 300.0f, 0, 0, 0, 0, 0x00FF8000, 1.0f, 1.0f, 0);
  world.SetParticleGroupBox(133.0f, 133.0f);
  const int32_t slot = world.EndParticleGroup();
  const int32_t count = world.GetParticleGroupCount(slot);
  for (int32_t i = 0; i < 120; ++i) world.Update(60, false);
  for (auto _ : state) world.Update(60, false);
  if (count < kWanted || world.ParticleCount() != count) state.SkipWithError("the group lost particles");
  state.counters["particles"] = count;
  state.counters["budget_us"] = 4000;
}
BENCHMARK(PhysicsParticleStep)->Name("PhysicsParticleStep/5000")->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
