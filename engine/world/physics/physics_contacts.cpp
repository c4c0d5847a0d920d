// The contact stack the world turns into collision events after each step, the 32-bit
// collision filter and the destruction listener.
#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/platform/console.h"
#include "engine/world/physics/physics_box2d.h"
#include "engine/world/physics/physics_world.h"

PhysicsFixtureData* PhysicsFixture_Data(const b2Fixture* fixture) {
  return reinterpret_cast<PhysicsFixtureData*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

namespace {

size_t HashOf(const b2Fixture* a, const b2Fixture* b) {
  const uint64_t x = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull;
  const uint64_t y = reinterpret_cast<uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full;
  const uint64_t h = x ^ (y >> 7) ^ y;
  return static_cast<size_t>(h ^ (h >> 29));
}

}  // namespace

size_t* CPhysicsContactStack::Find(const Key& key) {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = HashOf(key.first, key.second) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.key.first && !slot.key.second) return nullptr;
    if (slot.key == key) return Live(slot) ? &slot.record : nullptr;
  }
}

void CPhysicsContactStack::Insert(const Key& key, size_t record) {
  if ((used_ + 1) * 2 > slots_.size()) {
    // Grow, keeping only the live entries.
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot());
    used_ = 0;
    for (const Slot& slot : old)
      if ((slot.key.first || slot.key.second) && Live(slot)) Insert(slot.key, slot.record);
  }
  const size_t mask = slots_.size() - 1;
  for (size_t i = HashOf(key.first, key.second) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    const bool empty = !slot.key.first && !slot.key.second;
    if (empty || slot.key == key) {
      // The same pair's stale entry is taken over: a new fixture may reuse a freed address.
      if (empty) ++used_;
      slot.key = key;
      slot.record = record;
      return;
    }
  }
}

void CPhysicsContactStack::Push(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  const Key key = KeyOf(a, b);
  ContactRecord* record = nullptr;
  if (size_t* found = Find(key)) record = &records_[*found];
  if (!record) {
    records_.emplace_back();
    record = &records_.back();
    record->fixtureA = a;
    record->fixtureB = b;
    Insert(key, records_.size() - 1);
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
  const ContactRecord& last = records_.back();
  out->count = last.count;
  out->fixtureA = last.fixtureA;
  out->fixtureB = last.fixtureB;
  std::copy(last.manifolds, last.manifolds + last.count, out->manifolds);
  std::memcpy(out->worldManifolds, last.worldManifolds, sizeof last.worldManifolds[0] * static_cast<size_t>(last.count));
  records_.pop_back();
  if (records_.empty() && used_) {
    std::fill(slots_.begin(), slots_.end(), Slot());
    used_ = 0;
  }
  return true;
}

void CPhysicsContactStack::ForgetFixture(const b2Fixture* fixture) {
  // Nulling the pointers leaves the record's table entry dead.
  for (ContactRecord& r : records_) {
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
