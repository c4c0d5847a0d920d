// The contact stack the world turns into collision events after each step, the 32-bit
// collision filter and the destruction listener.
#include <cstring>
#include <utility>

#include "engine/platform/console.h"
#include "engine/world/physics/physics_box2d.h"
#include "engine/world/physics/physics_world.h"

PhysicsFixtureData* PhysicsFixture_Data(const b2Fixture* fixture) {
  return reinterpret_cast<PhysicsFixtureData*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

void CPhysicsContactStack::Push(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  const Key key = KeyOf(a, b);
  ContactRecord* record = nullptr;
  const auto found = index_.find(key);
  if (found != index_.end()) record = &records_[found->second];
  if (!record) {
    index_[key] = records_.size();
    records_.emplace_back();
    record = &records_.back();
    record->fixtureA = a;
    record->fixtureB = b;
  } else if (record->count >= PHYSICS_CONTACT_MANIFOLDS) {
    g_DebugConsole->Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  b2WorldManifold wm;
  wm.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                b->GetBody()->GetTransform(), b->GetShape()->m_radius);
  const int32_t n = record->count++;
  record->manifolds[n] = *contact->GetManifold();
  const float values[6] = {wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y, wm.points[1].x, wm.points[1].y};
  std::memcpy(record->worldManifolds[n], values, sizeof values);
}

bool CPhysicsContactStack::Pop(ContactRecord* out) {
  if (records_.empty()) return false;
  *out = records_.back();
  const auto it = index_.find(KeyOf(out->fixtureA, out->fixtureB));
  if (it != index_.end() && it->second == records_.size() - 1) index_.erase(it);
  records_.pop_back();
  return true;
}

void CPhysicsContactStack::ForgetFixture(const b2Fixture* fixture) {
  for (size_t i = 0; i < records_.size(); ++i) {
    ContactRecord& r = records_[i];
    if (r.fixtureA != fixture && r.fixtureB != fixture) continue;
    const auto it = index_.find(KeyOf(r.fixtureA, r.fixtureB));
    if (it != index_.end() && it->second == i) index_.erase(it);  // a new fixture may reuse the address
    if (r.fixtureA == fixture) r.fixtureA = nullptr;
    if (r.fixtureB == fixture) r.fixtureB = nullptr;
  }
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) stack_->Push(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { stack_->Push(contact); }

bool PhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const PhysicsFixtureData* da = PhysicsFixture_Data(a);
  const PhysicsFixtureData* db = PhysicsFixture_Data(b);
  if (!da || !db) return false;
  if (da->group == db->group && da->group != 0) return da->group > 0;
  return (da->mask & db->category) != 0 && (db->mask & da->category) != 0;
}

void PhysicsDestructionListener::SayGoodbye(b2Joint* joint) { PhysicsJoint_ForgetBox2D(joint); }

void PhysicsDestructionListener::SayGoodbye(b2Fixture* fixture) { PhysicsFixture_Forget(stack_, fixture); }

void PhysicsFixture_Forget(CPhysicsContactStack* stack, b2Fixture* fixture) {
  if (stack) stack->ForgetFixture(fixture);
  PhysicsFixtureData* data = PhysicsFixture_Data(fixture);
  if (!data) return;
  if (data->owner) data->owner->fixtures.erase(data->id);
  fixture->GetUserData().pointer = 0;
  delete data;
}
