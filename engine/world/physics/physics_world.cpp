// The rigid-body world of a room over Box2D: binding fixtures, collision categories, the frame
// step with its write-back and collision events, and the body operations, each value checked
// before Box2D sees it.
#include "engine/world/physics/physics_world.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_box2d.h"
#include "engine/world/physics/physics_checks.h"
#include "engine/world/physics/physics_fixture.h"
#include "engine/world/physics/physics_particles.h"

namespace {

constexpr float kPi = 3.1415927f;

CInstance* InstanceOf(const b2Body* body) {
  return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// (x, y) turned by angle a, as the write-back turns the kept offset.
void Rotate(float a, float* x, float* y) {
  if (*x == 0.0f && *y == 0.0f) return;
  const float c = std::cos(a), s = std::sin(a);
  const float rx = *x * c - *y * s;
  const float ry = *y * c + *x * s;
  *x = rx;
  *y = ry;
}

// A copy of a template shape moved by v.
std::unique_ptr<b2Shape> MovedCopy(const b2Shape* shape, b2Vec2 v) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      auto c = std::make_unique<b2CircleShape>(*static_cast<const b2CircleShape*>(shape));
      c->m_p += v;
      return c;
    }
    case b2Shape::e_edge: {
      auto e = std::make_unique<b2EdgeShape>(*static_cast<const b2EdgeShape*>(shape));
      e->m_vertex0 += v;
      e->m_vertex1 += v;
      e->m_vertex2 += v;
      e->m_vertex3 += v;
      return e;
    }
    case b2Shape::e_polygon: {
      auto p = std::make_unique<b2PolygonShape>(*static_cast<const b2PolygonShape*>(shape));
      for (int32_t i = 0; i < p->m_count; ++i) p->m_vertices[i] += v;
      p->m_centroid += v;
      return p;
    }
    case b2Shape::e_chain: {
      const auto* source = static_cast<const b2ChainShape*>(shape);
      auto c = std::make_unique<b2ChainShape>();
      std::vector<b2Vec2> vs(source->m_vertices, source->m_vertices + source->m_count);
      for (b2Vec2& p : vs) p += v;
      // A loop repeats its first vertex at the end; the copy is made the same way.
      c->CreateChain(vs.data(), source->m_count, source->m_prevVertex + v, source->m_nextVertex + v);
      return c;
    }
    default:
      return nullptr;
  }
}

// The checks of Box2D's mass update, repeated with the same float operations: a dynamic body
// whose new mass or centred inertia would be refused (or make forces overflow) never gets the
// change. skip: a fixture whose density is taken as density instead; extra: a shape to be added.
const char* CheckMass(const b2Body* body, const b2Fixture* skip, float skipDensity, const b2Shape* extra,
                      float extraDensity) {
  float mass = 0.0f, inertia = 0.0f;
  b2Vec2 centre(0.0f, 0.0f);
  auto add = [&](const b2Shape* shape, float density) {
    if (density == 0.0f) return;
    b2MassData md;
    shape->ComputeMass(&md, density);
    mass += md.mass;
    centre += md.mass * md.center;
    inertia += md.I;
  };
  if (body)
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
      add(f->GetShape(), f == skip ? skipDensity : f->GetDensity());
  if (extra) add(extra, extraDensity);
  if (!std::isfinite(mass) || mass > kPhysicsMaxMass) return "the body's mass would be too large";
  if (mass > 0.0f) {
    if (mass < kPhysicsMinMass) return "the body's mass would be too small";
    centre *= 1.0f / mass;
  }
  if (!std::isfinite(inertia)) return "the body's inertia would be too large";
  if (inertia > 0.0f && !(body && body->IsFixedRotation())) {
    inertia -= mass * b2Dot(centre, centre);
    if (!(inertia > 0.0f) || !std::isfinite(1.0f / inertia))
      return "the body's shapes are too small for their distance from its centre";
  }
  return nullptr;
}

bool Refuse(const char* what, const char* rule) {
  if (!rule) return false;
  Error_Raise("%s refused: %s", what, rule);
  return true;
}

int32_t AddFixture(CPhysicsObject* object, b2Fixture* fixture, PhysicsFixtureData* data) {
  const int32_t id = object->nextFixtureId++;
  data->owner = object;
  data->id = id;
  object->fixtures[id] = fixture;
  return id;
}

const char* ObjectName(const CInstance* in) { return Object_GetName(in->objectIndex); }

}  // namespace

// --- World life ------------------------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float worldScale, int32_t speed)
    : updateSpeed(speed),
      scale(worldScale),
      world_(new b2World(b2Vec2(0.0f, 10.0f))),
      parts_(new PhysicsWorldParts()),
      particles_(new PhysicsParticleSystem(&CPhysicsWorld::ForgetGroup, this)) {
  world_->SetContactListener(&parts_->listener);
  world_->SetContactFilter(&parts_->filter);
  world_->SetDestructionListener(&parts_->destruction);
  parts_->drawer = new CPhysicsDebugRender();
  world_->SetDebugDraw(parts_->drawer);
}

CPhysicsWorld* CPhysicsWorld::CopyFrom(const CPhysicsWorld* source) {
  auto* w = new CPhysicsWorld(source->scale, source->updateSpeed);
  w->iterations = source->iterations;
  const b2Vec2 g = source->world_->GetGravity();
  w->world_->SetGravity(g);
  return w;
}

CPhysicsWorld::~CPhysicsWorld() {
  // Box2D frees bodies, fixtures and joints without telling anyone: the joint ids, the
  // instances and the fixtures' data let go of them first.
  PhysicsJoint_ForgetWorld(this);
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) PhysicsFixture_Forget(nullptr, f);
    CInstance* in = InstanceOf(body);
    if (in && in->physicsObject && in->physicsObject->body == body) {
      delete in->physicsObject;
      in->physicsObject = nullptr;
    }
  }
  delete particles_;
  delete world_;
  delete parts_->drawer;
  delete parts_;
}

void CPhysicsWorld::SetGravity(float gx, float gy) {
  world_->SetGravity(b2Vec2(gx, gy));
  if (gx == 0.0f && gy == 0.0f) return;
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext())
    if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
}

void CPhysicsWorld::GetGravity(float* gx, float* gy) const {
  const b2Vec2 g = world_->GetGravity();
  *gx = g.x;
  *gy = g.y;
}

int32_t CPhysicsWorld::BodyCount() const { return world_->GetBodyCount(); }

CPhysicsContactStack* CPhysicsWorld::Contacts() { return &parts_->contacts; }

// --- Collision categories ----------------------------------------------------------------------

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
  const std::vector<std::pair<int32_t, int32_t>> pairs = ColPairs_List();
  std::vector<int32_t> partners;
  for (const auto& p : pairs) {
    int32_t partner = -1;
    if (p.first == objectIndex) partner = p.second;
    else if (p.second == objectIndex) partner = p.first;
    else continue;
    if (partner != -1) partners.push_back(partner);
  }
  if (partners.empty()) return -1;
  // A child with as many pairs as its parent shares the parent's slot, and so on upwards.
  int32_t owner = objectIndex;
  const size_t k = partners.size();
  for (int32_t guard = Object_Count(); guard > 0; --guard) {
    const CObjectDef* def = Object_FindByIndex(owner);
    if (!def || def->parentIndex < 0 || !Object_Exists(def->parentIndex)) break;
    const int32_t parent = def->parentIndex;
    size_t count = 0;
    for (const auto& p : pairs)
      if (p.first == parent || p.second == parent) ++count;
    if (count != k) break;
    owner = parent;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < PHYSICS_CATEGORY_SLOTS && slot < 0; ++i)
    if (slots[i].objectIndex == owner) slot = i;
  if (slot < 0) {
    for (int32_t i = 0; i < PHYSICS_CATEGORY_SLOTS && slot < 0; ++i)
      if (slots[i].objectIndex == -1) slot = i;
    if (slot < 0) {
      Error_Raise("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                  "collision overheads where possible.",
                  Object_GetName(owner));
      return -1;
    }
    slots[slot].objectIndex = owner;
    slots[slot].mask = 0;
    slots[slot].categoryBit = 1u << slot;
  }
  for (const int32_t partner : partners)
    for (CollisionCategorySlot& other : slots)
      if (other.objectIndex == partner) {
        slots[slot].mask |= other.categoryBit;
        other.mask |= slots[slot].categoryBit;
      }
  return slot;
}

void CPhysicsWorld::RefreshFilters() {
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
    const CInstance* in = InstanceOf(body);
    if (!in || !in->physicsObject || in->physicsObject->categorySlot < 0) continue;
    const CollisionCategorySlot& s = slots[in->physicsObject->categorySlot];
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
      PhysicsFixtureData* data = PhysicsFixture_Data(f);
      if (!data || (data->category == s.categoryBit && data->mask == s.mask)) continue;
      data->category = s.categoryBit;
      data->mask = s.mask;
      f->Refilter();
    }
  }
}

// --- Binding -----------------------------------------------------------------------------------

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* in, float ox, float oy, bool placeBodyByOffset) {
  if (!fixture || !in) return -1;
  const char* name = ObjectName(in);
  if (!fixture->BuildShape(name)) {
    if (!fixture->Shape()) Error_Raise("No fixture shape data present for %s\n", name);
    return -1;
  }
  const char* rule = PhysicsCheck_Density(fixture->density);
  if (!rule) rule = PhysicsCheck_Friction(fixture->friction);
  if (!rule) rule = PhysicsCheck_Restitution(fixture->restitution);
  if (!rule) rule = PhysicsCheck_Damping(fixture->linearDamping);
  if (!rule) rule = PhysicsCheck_Damping(fixture->angularDamping);
  if (!rule) rule = PhysicsCheck_Length(ox * scale);
  if (!rule) rule = PhysicsCheck_Length(oy * scale);
  if (!rule) rule = PhysicsCheck_Angle(in->angle * kPi / 180.0f);
  if (Refuse("Fixture binding", rule)) return -1;
  CPhysicsObject* object = in->physicsObject;
  if (object && object->world != this) {
    Error_Raise("Fixture binding refused: the instance's body belongs to another room's world");
    return -1;
  }

  const int32_t slot = AssignCollisionCategory(in->objectIndex);
  auto* data = new PhysicsFixtureData();
  data->category = slot >= 0 ? slots[slot].categoryBit : 0;
  data->mask = slot >= 0 ? slots[slot].mask : 0;
  data->group = fixture->groupIndex;
  std::unique_ptr<PhysicsFixtureData> held(data);

  const b2BodyType type = fixture->density > 0.0f ? b2_dynamicBody : fixture->kinematic ? b2_kinematicBody : b2_staticBody;
  const float a = -in->angle * kPi / 180.0f;
  b2FixtureDef fd;
  fd.friction = fixture->friction;
  fd.restitution = fixture->restitution;
  fd.density = fixture->density;
  fd.isSensor = fixture->sensor;
  fd.userData.pointer = reinterpret_cast<uintptr_t>(data);

  if (object) {
    b2Body* body = object->body;
    float vx = ox * scale, vy = oy * scale;
    Rotate(a, &vx, &vy);
    std::unique_ptr<b2Shape> shape = MovedCopy(fixture->Shape(), b2Vec2(vx, vy));
    const b2BodyType bodyType = body->GetFixtureList() ? body->GetType() : type;
    if (bodyType == b2_dynamicBody &&
        Refuse("Fixture binding", CheckMass(body, nullptr, 0.0f, shape.get(), fixture->density)))
      return -1;
    if (!body->GetFixtureList()) body->SetType(type);
    fd.shape = shape.get();
    b2Fixture* made = body->CreateFixture(&fd);
    held.release();
    return AddFixture(object, made, data);
  }

  b2BodyDef bd;
  bd.type = type;
  bd.angle = a;
  bd.linearDamping = fixture->linearDamping;
  bd.angularDamping = fixture->angularDamping;
  bd.allowSleep = true;
  bd.awake = fixture->awake;
  bd.userData.pointer = reinterpret_cast<uintptr_t>(in);
  float keptX = 0.0f, keptY = 0.0f;
  b2Vec2 move(0.0f, 0.0f);
  if (placeBodyByOffset) {
    float dx = ox, dy = oy;
    Rotate(a, &dx, &dy);
    bd.position.Set((in->x - dx) * scale, (in->y - dy) * scale);
    keptX = ox;
    keptY = oy;
  } else {
    bd.position.Set(in->x * scale, in->y * scale);
    float vx = ox * scale, vy = oy * scale;
    Rotate(a, &vx, &vy);
    move.Set(vx, vy);
  }
  rule = PhysicsCheck_Length(bd.position.x);
  if (!rule) rule = PhysicsCheck_Length(bd.position.y);
  if (Refuse("Body position", rule)) return -1;
  std::unique_ptr<b2Shape> shape = MovedCopy(fixture->Shape(), move);
  if (type == b2_dynamicBody && Refuse("Fixture binding", CheckMass(nullptr, nullptr, 0.0f, shape.get(), fixture->density)))
    return -1;
  b2Body* body = world_->CreateBody(&bd);
  fd.shape = shape.get();
  b2Fixture* made = body->CreateFixture(&fd);
  held.release();
  object = new CPhysicsObject();
  object->world = this;
  object->body = body;
  object->offsetX = keptX;
  object->offsetY = keptY;
  object->lastX = body->GetPosition().x;
  object->lastY = body->GetPosition().y;
  object->categorySlot = slot;
  in->physicsObject = object;
  const int32_t id = AddFixture(object, made, data);
  RefreshFilters();
  return id;
}

// --- Destruction -------------------------------------------------------------------------------

void CPhysicsWorld::DestroyBody(CInstance* in) {
  CPhysicsObject* object = in ? in->physicsObject : nullptr;
  if (!object) return;
  PhysicsObject_Destroy(object);
  in->physicsObject = nullptr;
}

void PhysicsObject_Destroy(CPhysicsObject* object) {
  if (!object) return;
  if (object->world && object->body) {
    PhysicsJoint_DestroyAttached(object->world, object->body);
    // Box2D names each fixture to the destruction listener before freeing it.
    object->world->Box2DWorld()->DestroyBody(object->body);
  }
  delete object;
}

bool PhysicsObject_RemoveFixture(CPhysicsObject* object, int32_t id) {
  const auto it = object->fixtures.find(id);
  if (it == object->fixtures.end() || !it->second) return false;
  b2Fixture* fixture = it->second;
  // What is left must still be a body Box2D accepts.
  if (object->body->GetType() == b2_dynamicBody && Refuse("Fixture removal", CheckMass(object->body, fixture, 0.0f, nullptr, 0.0f)))
    return false;
  PhysicsFixture_Forget(object->world ? object->world->Contacts() : nullptr, fixture);
  object->body->DestroyFixture(fixture);
  return true;
}

// --- The frame step ----------------------------------------------------------------------------

void CPhysicsWorld::Update(int32_t fps, bool followPaths) {
  if (fps <= 0) return;
  CRoom* room = Room_Current();
  if (followPaths && room) {
    for (CInstance* in = room->active.first; in;) {
      CInstance* following = in->roomNext;
      if (in->pathTimeline && !(in->flags & INSTANCE_GONE_MASK)) {
        if (in->AdvanceOnPath()) Event_Perform(in, in, EVENT_OTHER, 8);
        CPhysicsObject* object = in->physicsObject;
        if (object && object->world == this && object->body->GetType() != b2_dynamicBody &&
            !PhysicsCheck_Length(in->x * scale) && !PhysicsCheck_Length(in->y * scale))
          PhysicsObject_SetPosition(object, in->x * scale, in->y * scale);
      }
      in = following;
    }
  }
  if (paused) return;
  for (b2Body* body = world_->GetBodyList(); body;) {
    b2Body* following = body->GetNext();
    CInstance* in = InstanceOf(body);
    if (in && in->physicsObject && in->physicsObject->body == body) {
      if (in->flags & INSTANCE_FLAG_DESTROYED) {
        DestroyBody(in);
      } else {
        in->physicsObject->lastX = body->GetPosition().x;
        in->physicsObject->lastY = body->GetPosition().y;
      }
    }
    body = following;
  }
  if (updateSpeed > 0) {
    float n = static_cast<float>(updateSpeed) / static_cast<float>(fps);
    const float h = 1.0f / static_cast<float>(updateSpeed);
    while (n > 0.0f) {
      // Particles first, so the bodies they pushed answer in the same step.
      particles_->Step(world_, n > 1.0f ? h : n * h);
      world_->Step(n > 1.0f ? h : n * h, iterations, iterations);
      n -= 1.0f;
    }
  }
  world_->ClearForces();
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
    CInstance* in = InstanceOf(body);
    if (!in || !in->physicsObject) continue;
    const float a = body->GetAngle();
    float ox = in->physicsObject->offsetX, oy = in->physicsObject->offsetY;
    Rotate(a, &ox, &oy);
    in->x = body->GetPosition().x / scale + ox;
    in->y = body->GetPosition().y / scale + oy;
    in->SetImageAngle(-a * 180.0f / kPi);
    in->MarkBBoxDirty();
  }
  ContactRecord record;
  while (parts_->contacts.Pop(&record)) {
    if (!record.fixtureA || !record.fixtureB) continue;
    CInstance* a = InstanceOf(record.fixtureA->GetBody());
    CInstance* b = InstanceOf(record.fixtureB->GetBody());
    if (!a || !b) continue;
    parts_->current = &record;
    constexpr uint32_t kGone = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING;
    if (!(a->flags & kGone) && !(b->flags & kGone)) {
      Event_Perform(a, b, EVENT_COLLISION, b->objectIndex);
      Event_Perform(b, a, EVENT_COLLISION, a->objectIndex);
    }
    parts_->current = nullptr;
  }
}

// --- Body operations ---------------------------------------------------------------------------

void PhysicsObject_SetPosition(CPhysicsObject* object, float x, float y) {
  const char* rule = PhysicsCheck_Length(x);
  if (!rule) rule = PhysicsCheck_Length(y);
  if (Refuse("Body position", rule)) return;
  object->body->SetTransform(b2Vec2(x, y), object->body->GetAngle());
  object->body->SetAwake(true);
}

void PhysicsObject_SetRotation(CPhysicsObject* object, float degrees) {
  const float a = degrees * kPi / 180.0f;
  if (Refuse("Body rotation", PhysicsCheck_Angle(a))) return;
  object->body->SetTransform(object->body->GetPosition(), a);
  object->body->SetAwake(true);
}

void PhysicsObject_SetLinearVelocity(CPhysicsObject* object, float vx, float vy) {
  const char* rule = PhysicsCheck_Speed(vx);
  if (!rule) rule = PhysicsCheck_Speed(vy);
  if (Refuse("Body velocity", rule)) return;
  b2Body* body = object->body;
  if (vx * vx + vy * vy > 0.0f && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
  if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
  body->SetAwake(true);
}

void PhysicsObject_SetAngularVelocity(CPhysicsObject* object, float degreesPerSecond) {
  const float w = degreesPerSecond * kPi / 180.0f;
  if (Refuse("Body angular velocity", PhysicsCheck_Speed(w))) return;
  if (object->body->GetType() != b2_staticBody) object->body->SetAngularVelocity(w);
  object->body->SetAwake(true);
}

void PhysicsObject_SetDensity(CPhysicsObject* object, int32_t id, float density) {
  const auto it = object->fixtures.find(id);
  if (it == object->fixtures.end() || !it->second) return;
  if (Refuse("Fixture density", PhysicsCheck_Density(density))) return;
  b2Body* body = object->body;
  if (body->GetType() == b2_dynamicBody &&
      Refuse("Fixture density", CheckMass(body, it->second, density, nullptr, 0.0f)))
    return;
  it->second->SetDensity(density);
  body->ResetMassData();
}

void PhysicsObject_SetMassProperties(CPhysicsObject* object, float mass, float cx, float cy, float inertia) {
  const char* rule = PhysicsCheck_Length(cx);
  if (!rule) rule = PhysicsCheck_Length(cy);
  if (!rule && (!std::isfinite(mass) || mass < 0.0f || mass > kPhysicsMaxMass)) rule = "mass must be a finite number not below 0";
  if (!rule && mass > 0.0f && mass < kPhysicsMinMass) rule = "the body's mass would be too small";
  if (!rule && (!std::isfinite(inertia) || inertia < 0.0f)) rule = "inertia must be a finite number not below 0";
  b2Body* body = object->body;
  if (!rule && body->GetType() == b2_dynamicBody && inertia > 0.0f && !body->IsFixedRotation()) {
    // Box2D centres the inertia about the centre of mass (a massless body weighs 1).
    const float m = mass > 0.0f ? mass : 1.0f;
    const float centred = inertia - m * (cx * cx + cy * cy);
    if (!(centred > 0.0f) || !std::isfinite(1.0f / centred)) rule = "inertia must exceed mass times the centre's squared distance";
  }
  if (Refuse("Body mass", rule)) return;
  b2MassData md;
  md.mass = mass;
  md.center.Set(cx, cy);
  md.I = inertia;
  body->SetMassData(&md);
}

namespace {

bool ForceChecked(const char* what, float a, float b, float c, float d) {
  const char* rule = PhysicsCheck_Length(a);
  if (!rule) rule = PhysicsCheck_Length(b);
  if (!rule) rule = PhysicsCheck_Force(c);
  if (!rule) rule = PhysicsCheck_Force(d);
  return !Refuse(what, rule);
}

}  // namespace

void PhysicsObject_ApplyForce(CPhysicsObject* object, float px, float py, float fx, float fy) {
  if (!ForceChecked("Force", px, py, fx, fy)) return;
  object->body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void PhysicsObject_ApplyImpulse(CPhysicsObject* object, float px, float py, float ix, float iy) {
  if (!ForceChecked("Impulse", px, py, ix, iy)) return;
  object->body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void PhysicsObject_ApplyLocalForce(CPhysicsObject* object, float px, float py, float fx, float fy) {
  if (!ForceChecked("Force", px, py, fx, fy)) return;
  b2Body* body = object->body;
  const b2Vec2 point = body->GetWorldPoint(b2Vec2(px, py));
  if (!ForceChecked("Force", point.x, point.y, fx, fy)) return;
  body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), point, true);
}

void PhysicsObject_ApplyLocalImpulse(CPhysicsObject* object, float px, float py, float ix, float iy) {
  if (!ForceChecked("Impulse", px, py, ix, iy)) return;
  b2Body* body = object->body;
  const b2Vec2 point = body->GetWorldPoint(b2Vec2(px, py));
  if (!ForceChecked("Impulse", point.x, point.y, ix, iy)) return;
  body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), point, true);
}

void PhysicsObject_ApplyTorque(CPhysicsObject* object, float torque) {
  if (Refuse("Torque", PhysicsCheck_Force(torque))) return;
  object->body->ApplyTorque(torque, true);
}

void PhysicsObject_ApplyAngularImpulse(CPhysicsObject* object, float impulse) {
  if (Refuse("Angular impulse", PhysicsCheck_Force(impulse))) return;
  object->body->ApplyAngularImpulse(impulse, true);
}

PhysicsBodyState PhysicsObject_GetState(const CPhysicsObject* object) {
  const b2Body* b = object->body;
  PhysicsBodyState s;
  s.x = b->GetPosition().x;
  s.y = b->GetPosition().y;
  s.angle = b->GetAngle();
  s.vx = b->GetLinearVelocity().x;
  s.vy = b->GetLinearVelocity().y;
  s.angularVelocity = b->GetAngularVelocity();
  s.mass = b->GetMass();
  s.type = static_cast<int32_t>(b->GetType());
  s.awake = b->IsAwake();
  s.fixtureCount = 0;
  for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++s.fixtureCount;
  return s;
}

// --- Object physics data -----------------------------------------------------------------------

void Physics_CreateBodyFromObject(CPhysicsWorld* world, CInstance* in) {
  const CObjectDef* def = in->objectDef;
  if (!world || !def || !def->usesPhysics) return;
  if (def->pointCount <= 0 || !def->shapePoints) {
    g_DebugConsole->Output("Physics data with no vertices found, ignoring\n");
    return;
  }
  const char* name = ObjectName(in);
  const float s = world->scale;
  const float sx = in->xscale, sy = in->yscale;
  const float* p = def->shapePoints;
  float ox = 0.0f, oy = 0.0f;
  CPhysicsFixture* fixture = CPhysicsFixture_Create();
  const int32_t id = fixture->id;
  // The template goes again however the binding ends, a raised error included.
  struct Drop {
    int32_t id;
    ~Drop() { CPhysicsFixture_Delete(id); }
  } drop{id};
  switch (def->shapeKind) {
    case 0:
      if (def->pointCount < 2) {
        Error_Raise("Corrupt shape data for %s\n", name);
        return;
      }
      if (!(std::fabs(sx - sy) < 0.0001f)) {
        Error_Raise("Image scale for physics object using circle collision should not vary across axes: %s\n", name);
        return;
      }
      fixture->SetCircleShape(std::fabs(s * p[2] * sx));  // a mirrored circle keeps its size
      ox = -p[0] * sx;
      oy = -p[1] * sx;
      break;
    case 1:
    case 2: {
      fixture->SetPolygonShape();
      const bool mirrored = sx * sy < 0.0f;
      for (int32_t k = 0; k < def->pointCount; ++k) {
        const int32_t i = mirrored ? def->pointCount - 1 - k : k;
        if (!fixture->AddPoint(s * p[2 * i] * sx, s * p[2 * i + 1] * sy)) break;
      }
      break;
    }
    default:
      break;
  }
  fixture->linearDamping = def->linearDamping;
  fixture->angularDamping = def->angularDamping;
  fixture->sensor = def->sensor;
  fixture->groupIndex = static_cast<int16_t>(def->collisionGroup);
  fixture->density = def->density;
  fixture->restitution = def->restitution;
  fixture->friction = def->friction;
  fixture->awake = def->awake;
  if (def->kinematic) fixture->kinematic = true;
  world->BindFixture(fixture, in, ox, oy, true);
}
