// The physics layer's own Box2D side: fixture user data, the contact stack, and the listeners
// and filter the world registers. Only engine/world/physics includes this (and Box2D).
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CPhysicsDebugRender;
class CPhysicsObject;
class CPhysicsWorld;

// What each Box2D fixture carries: Box2D's own filter is 16 bits wide, so the 32-bit category
// and mask live here and PhysicsContactFilter decides.
struct PhysicsFixtureData {
  uint32_t category = 0;
  uint32_t mask = 0;
  int16_t group = 0;
  CPhysicsObject* owner = nullptr;
  int32_t id = -1;  // the bound-fixture id in the owner's map
};
PhysicsFixtureData* PhysicsFixture_Data(const b2Fixture* fixture);

constexpr int32_t PHYSICS_CONTACT_MANIFOLDS = 8;

// One pair of fixtures in one frame, with a manifold per recorded sub-step.
struct ContactRecord {
  // Only the first count manifolds are ever read, so a new record leaves the rest unwritten.
  ContactRecord() {}
  int32_t count = 0;
  b2Fixture* fixtureA = nullptr;  // null once the fixture is gone
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[PHYSICS_CONTACT_MANIFOLDS];
  float worldManifolds[PHYSICS_CONTACT_MANIFOLDS][6];  // normal x, y, point 0 x, y, point 1 x, y
};

class CPhysicsContactStack {
 public:
  void Push(b2Contact* contact);
  bool Pop(ContactRecord* out);  // the last pushed; false when empty
  void ForgetFixture(const b2Fixture* fixture);
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }

 private:
  using Key = std::pair<const b2Fixture*, const b2Fixture*>;  // the lower address first
  static Key KeyOf(const b2Fixture* a, const b2Fixture* b) { return a < b ? Key(a, b) : Key(b, a); }
  // A pair's record by its fixtures in either order: a step of a thousand resting bodies
  // records thousands of contacts each sub-step. An open-addressed table of record indexes,
  // emptied in one go when the stack is; an entry is live only while the record it names still
  // holds its pair, so popped and forgotten records need no removal.
  struct Slot {
    Key key{nullptr, nullptr};
    size_t record = 0;
  };
  size_t* Find(const Key& key);  // the live entry's index, or null
  void Insert(const Key& key, size_t record);
  bool Live(const Slot& slot) const {
    if (slot.record >= records_.size()) return false;
    const ContactRecord& r = records_[slot.record];
    return KeyOf(r.fixtureA, r.fixtureB) == slot.key;
  }
  std::vector<ContactRecord> records_;
  std::vector<Slot> slots_;  // empty or a power of two long
  size_t used_ = 0;          // slots holding a key, live or not
};

class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsContactStack* stack) : stack_(stack) {}
  void BeginContact(b2Contact* contact) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  CPhysicsContactStack* stack_;
};

class PhysicsContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

// Box2D names each fixture it frees with its body: the records and maps forget it first.
class PhysicsDestructionListener : public b2DestructionListener {
 public:
  explicit PhysicsDestructionListener(CPhysicsContactStack* stack) : stack_(stack) {}
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture* fixture) override;

 private:
  CPhysicsContactStack* stack_;
};

struct PhysicsWorldParts {
  CPhysicsContactStack contacts;
  CRunnerContactListener listener{&contacts};
  PhysicsContactFilter filter;
  PhysicsDestructionListener destruction{&contacts};
  const ContactRecord* current = nullptr;  // while the events of one record run
  CPhysicsDebugRender* drawer = nullptr;
};

// Frees a fixture's data and drops it from the records and its owner's map; the caller then
// destroys it (or Box2D already is).
void PhysicsFixture_Forget(CPhysicsContactStack* stack, b2Fixture* fixture);

// Joints leaving with a body or a world: the wrappers go, so their ids find nothing.
void PhysicsJoint_ForgetBox2D(b2Joint* joint);  // Box2D is about to free it
void PhysicsJoint_DestroyAttached(CPhysicsWorld* world, b2Body* body);
void PhysicsJoint_ForgetWorld(CPhysicsWorld* world);

// Box2D's debug draw through the physics draw seam, metres scaled to room units.
class CPhysicsDebugRender : public b2Draw {
 public:
  float factor = 1.0f;
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
};
