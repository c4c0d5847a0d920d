// What scripts ask of a world besides joints: the running contact record's points and
// normals, the overlap test, bound-fixture materials, and debug drawing through the seam.
#include <cmath>

#include "engine/core/error.h"
#include "engine/runner/instances/instance.h"
#include "engine/world/physics/physics_box2d.h"
#include "engine/world/physics/physics_checks.h"
#include "engine/world/physics/physics_draw.h"
#include "engine/world/physics/physics_joints.h"
#include "engine/world/physics/physics_world.h"

const PhysicsDrawSeam* g_PhysicsDrawSeam = nullptr;

namespace {

const CInstance* InstanceOf(const b2Fixture* f) {
  return f ? reinterpret_cast<const CInstance*>(const_cast<b2Fixture*>(f)->GetBody()->GetUserData().pointer) : nullptr;
}

// Manifold m and the point inside it that point n of the record names; false past the end.
bool Locate(const ContactRecord* r, int32_t n, int32_t* m, int32_t* p) {
  if (n < 0) return false;
  for (int32_t i = 0; i < r->count; ++i) {
    const int32_t points = r->manifolds[i].pointCount;
    if (n < points) {
      *m = i;
      *p = n;
      return true;
    }
    n -= points;
  }
  return false;
}

void SetColour(const b2Color& c) {
  const PhysicsDrawSeam* d = g_PhysicsDrawSeam;
  if (!d || !d->setColour) return;
  d->setColour(PhysicsDraw_ColourByte(c.r) | PhysicsDraw_ColourByte(c.g) << 8 | PhysicsDraw_ColourByte(c.b) << 16);
}
void Line(float x1, float y1, float x2, float y2) {
  if (g_PhysicsDrawSeam && g_PhysicsDrawSeam->line) g_PhysicsDrawSeam->line(x1, y1, x2, y2);
}
void Ellipse(float cx, float cy, float r, bool outline) {
  if (g_PhysicsDrawSeam && g_PhysicsDrawSeam->ellipse) g_PhysicsDrawSeam->ellipse(cx - r, cy - r, cx + r, cy + r, outline);
}

}  // namespace

int32_t PhysicsDraw_ColourByte(float component) {
  // Full intensity is 255, not 256 wrapped to 0.
  if (!(component > 0.0f)) return 0;
  if (component >= 1.0f) return 255;
  return static_cast<int32_t>(component * 256.0f) & 255;
}

// --- Contact queries ---------------------------------------------------------------------------

int32_t CPhysicsWorld::GetContactPointCount(const CInstance* in) const {
  const ContactRecord* r = parts_->current;
  if (!r || !in || (InstanceOf(r->fixtureA) != in && InstanceOf(r->fixtureB) != in)) return 0;
  int32_t total = 0;
  for (int32_t i = 0; i < r->count; ++i) total += r->manifolds[i].pointCount;
  return total;
}

bool CPhysicsWorld::GetContactPoint(const CInstance* in, int32_t n, float* x, float* y) const {
  const ContactRecord* r = parts_->current;
  if (!r || !in || (InstanceOf(r->fixtureA) != in && InstanceOf(r->fixtureB) != in)) return false;
  int32_t m = 0, p = 0;
  if (!Locate(r, n, &m, &p)) return false;
  *x = r->worldManifolds[m][2 + 2 * p] / scale;
  *y = r->worldManifolds[m][3 + 2 * p] / scale;
  return true;
}

bool CPhysicsWorld::GetContactNormal(const CInstance* in, int32_t n, float* x, float* y) const {
  const ContactRecord* r = parts_->current;
  if (!r || !in || (InstanceOf(r->fixtureA) != in && InstanceOf(r->fixtureB) != in)) return false;
  int32_t m = 0, p = 0;
  if (!Locate(r, n, &m, &p)) return false;
  *x = r->worldManifolds[m][0];
  *y = r->worldManifolds[m][1];
  return true;
}

// --- Overlap -----------------------------------------------------------------------------------

bool CPhysicsWorld::TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle) const {
  if (!a || !b || !a->physicsObject || !b->physicsObject) return false;
  if (PhysicsCheck_Length(x) || PhysicsCheck_Length(y) || PhysicsCheck_Angle(angle)) {
    Error_Raise("Overlap test refused: the position must be finite and within %g metres", kPhysicsMaxLength);
    return false;
  }
  const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
  const b2Body* other = b->physicsObject->body;
  for (const b2Fixture* fa = a->physicsObject->body->GetFixtureList(); fa; fa = fa->GetNext())
    for (const b2Fixture* fb = other->GetFixtureList(); fb; fb = fb->GetNext())
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, other->GetTransform())) return true;
  return false;
}

// --- Bound-fixture materials -------------------------------------------------------------------

namespace {

b2Fixture* Bound(const CPhysicsObject* object, int32_t id) {
  const auto it = object->fixtures.find(id);
  return it == object->fixtures.end() ? nullptr : it->second;
}

bool Refused(const char* what, const char* rule) {
  if (!rule) return false;
  Error_Raise("%s refused: %s", what, rule);
  return true;
}

}  // namespace

float PhysicsObject_GetDensity(const CPhysicsObject* object, int32_t id) {
  const b2Fixture* f = Bound(object, id);
  return f ? f->GetDensity() : 0.0f;
}

float PhysicsObject_GetFriction(const CPhysicsObject* object, int32_t id) {
  const b2Fixture* f = Bound(object, id);
  return f ? f->GetFriction() : 0.0f;
}

float PhysicsObject_GetRestitution(const CPhysicsObject* object, int32_t id) {
  const b2Fixture* f = Bound(object, id);
  return f ? f->GetRestitution() : 0.0f;
}

void PhysicsObject_SetFriction(CPhysicsObject* object, int32_t id, float friction) {
  b2Fixture* f = Bound(object, id);
  if (!f || Refused("Fixture friction", PhysicsCheck_Friction(friction))) return;
  f->SetFriction(friction);
}

void PhysicsObject_SetRestitution(CPhysicsObject* object, int32_t id, float restitution) {
  b2Fixture* f = Bound(object, id);
  if (!f || Refused("Fixture restitution", PhysicsCheck_Restitution(restitution))) return;
  f->SetRestitution(restitution);
}

// --- Debug drawing -----------------------------------------------------------------------------

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& p = v[i];
    const b2Vec2& q = v[(i + 1) % count];
    Line(p.x * factor, p.y * factor, q.x * factor, q.y * factor);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  if (count < 3) return;
  SetColour(colour);
  if (!g_PhysicsDrawSeam || !g_PhysicsDrawSeam->triangle) return;
  for (int32 i = 1; i + 1 < count; ++i)
    g_PhysicsDrawSeam->triangle(v[0].x * factor, v[0].y * factor, v[i].x * factor, v[i].y * factor,
                                v[i + 1].x * factor, v[i + 1].y * factor);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
  SetColour(colour);
  Ellipse(c.x * factor, c.y * factor, radius * factor, true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
  SetColour(colour);
  Ellipse(c.x * factor, c.y * factor, radius * factor, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  SetColour(colour);
  Line(p1.x * factor, p1.y * factor, p2.x * factor, p2.y * factor);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  const b2Vec2 o = xf.p;
  const b2Vec2 px = o + 0.4f * xf.q.GetXAxis();
  const b2Vec2 py = o + 0.4f * xf.q.GetYAxis();
  if (g_PhysicsDrawSeam && g_PhysicsDrawSeam->setColour) g_PhysicsDrawSeam->setColour(0x0000FF);
  Line(o.x * factor, o.y * factor, px.x * factor, px.y * factor);
  if (g_PhysicsDrawSeam && g_PhysicsDrawSeam->setColour) g_PhysicsDrawSeam->setColour(0xFF0000);
  Line(o.x * factor, o.y * factor, py.x * factor, py.y * factor);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  SetColour(colour);
  Ellipse(p.x * factor, p.y * factor, size * 0.5f, true);  // size is in pixels already
}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
  uint32_t bits = 0;
  if (flags & 1) bits |= b2Draw::e_shapeBit;
  if (flags & 2) bits |= b2Draw::e_jointBit;
  if (flags & 4) bits |= b2Draw::e_centerOfMassBit;
  if (flags & 8) bits |= b2Draw::e_aabbBit;
  if (flags & 64) bits |= b2Draw::e_pairBit;
  if (!bits) return;
  parts_->drawer->factor = 1.0f / scale;
  parts_->drawer->SetFlags(bits);
  world_->DebugDraw();
  parts_->drawer->SetFlags(0);
}

void PhysicsObject_DrawDebug(const CPhysicsObject* object, float factor) {
  const b2Body* body = object->body;
  const b2Transform& xf = body->GetTransform();
  for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      Ellipse(xf.p.x * factor, xf.p.y * factor, shape->m_radius * factor, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* poly = static_cast<const b2PolygonShape*>(shape);
      for (int32 i = 0; i < poly->m_count; ++i) {
        const b2Vec2 p = b2Mul(xf, poly->m_vertices[i]);
        const b2Vec2 q = b2Mul(xf, poly->m_vertices[(i + 1) % poly->m_count]);
        Line(p.x * factor, p.y * factor, q.x * factor, q.y * factor);
      }
    }
  }
  PhysicsObject_DrawJoints(object, factor);
}

void PhysicsObject_DrawJoints(const CPhysicsObject* object, float factor) {
  const b2Body* body = object->body;
  for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
    const CPhysicsJoint* w = PhysicsJoint_FindByJoint(e->joint);
    b2Joint* j = e->joint;
    const b2Vec2 a = factor * j->GetAnchorA();
    const b2Vec2 b = factor * j->GetAnchorB();
    const PhysicsJointKind kind = w ? w->kind : PHYSICS_JOINT_GEAR;
    switch (kind) {
      case PHYSICS_JOINT_REVOLUTE:
        Line(a.x - 2, a.y - 2, a.x + 2, a.y + 2);
        Line(a.x - 2, a.y + 2, a.x + 2, a.y - 2);
        break;
      case PHYSICS_JOINT_PRISMATIC: {
        const b2Vec2 o = factor * body->GetPosition();
        Line(a.x, a.y, o.x, o.y);
        break;
      }
      case PHYSICS_JOINT_DISTANCE:
        Line(a.x, a.y, b.x, b.y);
        break;
      case PHYSICS_JOINT_PULLEY: {
        const auto* p = static_cast<const b2PulleyJoint*>(j);
        const b2Vec2 ga = factor * p->GetGroundAnchorA();
        const b2Vec2 gb = factor * p->GetGroundAnchorB();
        if (j->GetBodyA() == body) Line(a.x, a.y, ga.x, ga.y);
        else Line(b.x, b.y, gb.x, gb.y);
        Line(ga.x, ga.y, gb.x, gb.y);
        break;
      }
      default:
        break;
    }
  }
}
