// The rules every value meets before it reaches Box2D. The polygon test repeats Box2D's own
// welding, hull and area steps with the same float operations, so it refuses exactly what
// Box2D would stop on.
#include "engine/world/physics/physics_checks.h"

#include <box2d/box2d.h>

#include <cmath>

#include "engine/core/error.h"

namespace {

void IgnoreAssert(bool, const wchar_t*) {}

// Tells the assertion callback which of the library's conditions failed, then answers the rule.
const char* Failed(const wchar_t* condition, const char* rule) {
  g_PhysicsAssertCallback(false, condition);
  return rule;
}

bool Finite(float v) { return std::isfinite(v); }

b2Vec2 At(const float* xy, int32_t i) { return b2Vec2(xy[2 * i], xy[2 * i + 1]); }

const char* CheckPoints(const float* xy, int32_t count) {
  for (int32_t i = 0; i < 2 * count; ++i)
    if (const char* rule = PhysicsCheck_Length(xy[i])) return rule;
  return nullptr;
}

// The area Box2D's centroid and mass steps compute, triangle by triangle from the
// first vertex.
float Area(const b2Vec2* vs, int32_t count) {
  const b2Vec2 s = vs[0];
  float area = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 e1 = vs[i] - s;
    const b2Vec2 e2 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area;
}

}  // namespace

PhysicsAssertCallback g_PhysicsAssertCallback = IgnoreAssert;

void Physics_AssertHandler(bool holds, const wchar_t* condition) {
  if (!holds) Error_Raise("%ls %s", condition ? condition : L"", "");
}

void Physics_InstallAssertHandler() { g_PhysicsAssertCallback = Physics_AssertHandler; }

const char* PhysicsCheck_Length(float v) {
  if (!Finite(v)) return "lengths must be finite numbers";
  if (std::fabs(v) > kPhysicsMaxLength) return "lengths must lie within 1000000 metres";
  return nullptr;
}

const char* PhysicsCheck_Size(float v) {
  if (!Finite(v)) return "sizes must be finite numbers";
  if (!(v >= kPhysicsMinSize)) return "sizes must be at least 0.005 metres";
  if (v > kPhysicsMaxLength) return "sizes must be at most 1000000 metres";
  return nullptr;
}

const char* PhysicsCheck_Angle(float radians) {
  return Finite(radians) && std::fabs(radians) <= 1.0e9f ? nullptr : "angles must be finite numbers";
}

const char* PhysicsCheck_Speed(float v) {
  if (!Finite(v)) return "velocities must be finite numbers";
  return std::fabs(v) <= kPhysicsMaxSpeed ? nullptr : "velocities must lie within 1000000 per second";
}

const char* PhysicsCheck_Force(float v) {
  if (!Finite(v)) return "forces must be finite numbers";
  return std::fabs(v) <= kPhysicsMaxForce ? nullptr : "forces must lie within 1e12";
}

const char* PhysicsCheck_Density(float v) {
  if (!Finite(v) || v < 0.0f) return "density must be a finite number not below 0";
  return v <= kPhysicsMaxDensity ? nullptr : "density must be at most 1e9";
}

const char* PhysicsCheck_Damping(float v) {
  if (!Finite(v) || v < 0.0f) return "damping must be a finite number not below 0";
  return v <= kPhysicsMaxDamping ? nullptr : "damping must be at most 1000000";
}

const char* PhysicsCheck_Friction(float v) {
  if (!Finite(v) || v < 0.0f) return "friction must be a finite number not below 0";
  return v <= kPhysicsMaxDamping ? nullptr : "friction must be at most 1000000";
}

const char* PhysicsCheck_Restitution(float v) {
  if (!Finite(v) || v < 0.0f) return "restitution must be a finite number not below 0";
  return v <= kPhysicsMaxRestitution ? nullptr : "restitution must be at most 1000";
}

const char* PhysicsCheck_Scale(float v) {
  return Finite(v) && v > 0.0f && v <= kPhysicsMaxLength ? nullptr : "the scale must be a finite number above 0";
}

const char* PhysicsCheck_Polygon(const float* xy, int32_t count) {
  if (count < 3 || count > b2_maxPolygonVertices)
    return Failed(L"3 <= count && count <= b2_maxPolygonVertices", "polygons need 3 to 8 points");
  if (const char* rule = CheckPoints(xy, count)) return rule;
  b2Vec2 ps[b2_maxPolygonVertices];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 v = At(xy, i);
    bool unique = true;
    for (int32_t j = 0; j < n && unique; ++j)
      unique = !(b2DistanceSquared(v, ps[j]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop));
    if (unique) ps[n++] = v;
  }
  if (n < 3) return Failed(L"false", "polygon points must lie further apart than 0.005 metres");
  int32_t i0 = 0;
  float x0 = ps[0].x;
  for (int32_t i = 1; i < n; ++i) {
    const float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int32_t hull[b2_maxPolygonVertices];
  int32_t m = 0;
  int32_t ih = i0;
  for (;;) {
    if (m >= b2_maxPolygonVertices)
      return Failed(L"3 <= count && count <= b2_maxPolygonVertices", "polygons need 3 to 8 points");
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return Failed(L"false", "polygons must enclose an area");
  b2Vec2 vs[b2_maxPolygonVertices];
  for (int32_t i = 0; i < m; ++i) vs[i] = ps[hull[i]];
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon))
      return Failed(L"edge.LengthSquared() > b2_epsilon * b2_epsilon", "polygons must enclose an area");
  }
  if (!(Area(vs, m) > b2_epsilon)) return Failed(L"area > b2_epsilon", "polygons must enclose an area");
  return nullptr;
}

const char* PhysicsCheck_Box(float halfWidth, float halfHeight) {
  if (const char* rule = PhysicsCheck_Size(halfWidth)) return rule;
  return PhysicsCheck_Size(halfHeight);
}

constexpr const wchar_t* kChainSlop = L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop";
constexpr const char* kChainRule = "neighbouring points must lie further apart than 0.005 metres";

const char* PhysicsCheck_Edge(float x1, float y1, float x2, float y2) {
  // The library takes any edge; a shorter one than the slop is refused so contacts stay finite.
  const float xy[4] = {x1, y1, x2, y2};
  if (const char* rule = CheckPoints(xy, 2)) return rule;
  if (!(b2DistanceSquared(At(xy, 0), At(xy, 1)) > b2_linearSlop * b2_linearSlop)) return kChainRule;
  return nullptr;
}

const char* PhysicsCheck_Chain(const float* xy, int32_t count, bool loop) {
  if (count < (loop ? 3 : 2))
    return loop ? Failed(L"count >= 3", "chain loops need 3 points or more")
                : Failed(L"count >= 2", "chains need 2 points or more");
  if (const char* rule = CheckPoints(xy, count)) return rule;
  const float slop2 = b2_linearSlop * b2_linearSlop;
  for (int32_t i = 1; i < count; ++i)
    if (!(b2DistanceSquared(At(xy, i - 1), At(xy, i)) > slop2)) return Failed(kChainSlop, kChainRule);
  if (loop && !(b2DistanceSquared(At(xy, count - 1), At(xy, 0)) > slop2)) return Failed(kChainSlop, kChainRule);
  return nullptr;
}
