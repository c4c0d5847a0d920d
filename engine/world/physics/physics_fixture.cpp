// Fixture templates and their table. Shapes are Box2D's; every size and point is checked
// before Box2D sees it.
#include "engine/world/physics/physics_fixture.h"

#include <box2d/box2d.h>

#include <cmath>
#include <map>

#include "engine/core/error.h"
#include "engine/world/physics/physics_checks.h"

namespace {

std::map<int32_t, CPhysicsFixture*> s_Fixtures;  // by id, in id order
int32_t s_NextFixtureId = 1;

constexpr int32_t kMaxReservedPoints = 1000000;

}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId) {}

CPhysicsFixture::~CPhysicsFixture() { delete shape; }

void CPhysicsFixture::ReplaceShape(b2Shape* next) {
  delete shape;
  shape = next;
  points.clear();
  pointCount = 0;
  pointCapacity = 0;
  hasPointArray = false;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  if (const char* rule = PhysicsCheck_Size(radius)) {
    Error_Raise("Circle shape for fixture %d refused: %s", id, rule);
    return;
  }
  auto* circle = new b2CircleShape();
  circle->m_radius = radius;
  circle->m_p.SetZero();
  ReplaceShape(circle);
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  if (const char* rule = PhysicsCheck_Box(halfWidth, halfHeight)) {
    Error_Raise("Box shape for fixture %d refused: %s", id, rule);
    return;
  }
  auto* box = new b2PolygonShape();
  box->SetAsBox(halfWidth, halfHeight);
  ReplaceShape(box);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  if (const char* rule = PhysicsCheck_Edge(x1, y1, x2, y2)) {
    Error_Raise("Edge shape for fixture %d refused: %s", id, rule);
    return;
  }
  auto* edge = new b2EdgeShape();
  edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  ReplaceShape(edge);
  points = {x1, y1, x2, y2};
  pointCount = pointCapacity = 2;
  hasPointArray = true;
}

void CPhysicsFixture::SetPolygonShape() {
  ReplaceShape(new b2PolygonShape());
  hasPointArray = true;
  ReservePoints(PHYSICS_POLYGON_MAX_POINTS);
}

void CPhysicsFixture::SetChainShape(bool loop) {
  ReplaceShape(new b2ChainShape());
  chainLoop = loop;
  hasPointArray = true;
  ReservePoints(8);
}

void CPhysicsFixture::ReservePoints(int32_t n) {
  if (n < 0 || n > kMaxReservedPoints) {
    Error_Raise("Point list of fixture %d refused: it holds 0 to %d points", id, kMaxReservedPoints);
    return;
  }
  pointCapacity = n;
  points.resize(static_cast<size_t>(n) * 2, 0.0f);
  if (pointCount > n) pointCount = n;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  if (!shape) {
    Error_Raise("physics_fixture_add_point called without shape having been set");
    return false;
  }
  const PhysicsShapeType type = ShapeType();
  if (type != PHYSICS_SHAPE_POLYGON && type != PHYSICS_SHAPE_CHAIN) return false;
  if (!hasPointArray) return false;  // a box
  if (type == PHYSICS_SHAPE_POLYGON && pointCount >= PHYSICS_POLYGON_MAX_POINTS) return false;
  const char* rule = PhysicsCheck_Length(x);
  if (!rule) rule = PhysicsCheck_Length(y);
  if (rule) {
    Error_Raise("Point of fixture %d refused: %s", id, rule);
    return false;
  }
  if (pointCount == pointCapacity) {
    const int32_t grown = pointCapacity * 3 / 2;
    ReservePoints(grown > pointCapacity ? grown : pointCapacity + 1);
  }
  points[static_cast<size_t>(pointCount) * 2] = x;
  points[static_cast<size_t>(pointCount) * 2 + 1] = y;
  ++pointCount;
  if (type == PHYSICS_SHAPE_CHAIN || pointCount < 3) return true;
  // Clockwise on screen (y down) and convex: every other point on the inner side of each edge.
  const int32_t n = pointCount;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t next = (i + 1) % n;
    const float xi = points[2 * i], yi = points[2 * i + 1];
    const float ex = points[2 * next] - xi, ey = points[2 * next + 1] - yi;
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || j == next) continue;
      const float c = (points[2 * j + 1] - yi) * ex - (points[2 * j] - xi) * ey;
      if (c <= -0.00001f) {
        Error_Raise("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
        return false;
      }
    }
  }
  return true;
}

bool CPhysicsFixture::BuildShape(const char* objectName) {
  if (!shape) return false;
  if (!hasPointArray) return true;
  const PhysicsShapeType type = ShapeType();
  if (type == PHYSICS_SHAPE_POLYGON) {
    if (pointCount < 3) {
      Error_Raise("Too few vertices in polygon shape fixture for %s", objectName);
      return false;
    }
    if (const char* rule = PhysicsCheck_Polygon(points.data(), pointCount)) {
      Error_Raise("Polygon shape of fixture %d refused: %s", id, rule);
      return false;
    }
    b2Vec2 vs[PHYSICS_POLYGON_MAX_POINTS];
    for (int32_t i = 0; i < pointCount; ++i) vs[i].Set(points[2 * i], points[2 * i + 1]);
    static_cast<b2PolygonShape*>(shape)->Set(vs, pointCount);
    return true;
  }
  if (type == PHYSICS_SHAPE_CHAIN) {
    if (const char* rule = PhysicsCheck_Chain(points.data(), pointCount, chainLoop)) {
      Error_Raise("Chain shape of fixture %d refused: %s", id, rule);
      return false;
    }
    std::vector<b2Vec2> vs(static_cast<size_t>(pointCount));
    for (int32_t i = 0; i < pointCount; ++i) vs[i].Set(points[2 * i], points[2 * i + 1]);
    auto* chain = static_cast<b2ChainShape*>(shape);
    chain->Clear();
    if (chainLoop) {
      chain->CreateLoop(vs.data(), pointCount);
    } else {
      // Ghost vertices continue the end edges straight on.
      const b2Vec2 prev = 2.0f * vs[0] - vs[1];
      const b2Vec2 next = 2.0f * vs[pointCount - 1] - vs[pointCount - 2];
      chain->CreateChain(vs.data(), pointCount, prev, next);
    }
    return true;
  }
  return true;
}

PhysicsShapeType CPhysicsFixture::ShapeType() const {
  return shape ? static_cast<PhysicsShapeType>(shape->GetType()) : PHYSICS_SHAPE_NONE;
}

CPhysicsFixture* CPhysicsFixture_Create() {
  auto* f = new CPhysicsFixture(s_NextFixtureId++);
  s_Fixtures[f->id] = f;
  return f;
}

CPhysicsFixture* CPhysicsFixture_Find(int32_t id) {
  const auto it = s_Fixtures.find(id);
  return it == s_Fixtures.end() ? nullptr : it->second;
}

bool CPhysicsFixture_Delete(int32_t id) {
  const auto it = s_Fixtures.find(id);
  if (it == s_Fixtures.end()) return false;
  delete it->second;
  s_Fixtures.erase(it);
  return true;
}

void CPhysicsFixture_DeleteAll() {
  for (auto& entry : s_Fixtures) delete entry.second;
  s_Fixtures.clear();
}

int32_t CPhysicsFixture_Count() { return static_cast<int32_t>(s_Fixtures.size()); }
