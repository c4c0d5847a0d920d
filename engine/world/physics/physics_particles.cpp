// The particle buffers, their groups and the solver. Indices follow the buffers: removals close
// them up in order, a join moves the joined group's particles next to the other's.
#include "engine/world/physics/physics_particles.h"

#include <algorithm>
#include <cmath>

#include "engine/world/physics/physics_box2d.h"
#include "engine/world/physics/physics_checks.h"

namespace {

// Solver constants: the pressure of a particle is pressure strength x density x (critical
// velocity)^2 per unit of weight above kMinWeight, at most kMaxPressure of the critical one.
constexpr float kPressureStrength = 0.05f;
constexpr float kMinWeight = 1.0f;
constexpr float kMaxPressure = 0.25f;
constexpr float kViscousStrength = 0.25f;  // viscous particles
constexpr float kBaseViscosity = 0.1f;     // every particle: a resting pile stops shivering
constexpr float kWallFriction = 0.1f;      // share of the sliding speed along a fixture lost per step
constexpr int32_t kMaxIterations = 8;
// Contacts kept per particle at most: a radius far larger than the spacing would otherwise
// make every pair a contact.
constexpr int32_t kMaxContactsPerParticle = 64;
constexpr int32_t kCellLimit = 1 << 30;

int32_t CellOf(float v, float cell) {
  const float c = std::floor(v / cell);
  if (!(c > -static_cast<float>(kCellLimit))) return -kCellLimit;
  if (!(c < static_cast<float>(kCellLimit))) return kCellLimit;
  return static_cast<int32_t>(c);
}

uint64_t Tag(int32_t cx, int32_t cy) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(cy) ^ 0x80000000u) << 32) |
         (static_cast<uint32_t>(cx) ^ 0x80000000u);
}

b2Vec2 ClosestOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b) {
  const b2Vec2 e = b - a;
  const float len2 = b2Dot(e, e);
  if (!(len2 > 0.0f)) return a;
  const float t = std::clamp(b2Dot(p - a, e) / len2, 0.0f, 1.0f);
  return a + t * e;
}

// The signed distance from a fixture child's surface to p (negative inside) and the unit
// normal pointing from the surface to p; false for a shape kind that is not handled.
bool SurfaceDistance(const b2Fixture* fixture, int32_t child, b2Vec2 p, float* distance, b2Vec2* normal) {
  const b2Transform& xf = fixture->GetBody()->GetTransform();
  const b2Vec2 pl = b2MulT(xf, p);
  b2Vec2 nl(0.0f, -1.0f);
  float d = 0.0f;
  const b2Shape* shape = fixture->GetShape();
  auto segment = [&](b2Vec2 a, b2Vec2 b) {
    const b2Vec2 q = ClosestOnSegment(pl, a, b);
    const b2Vec2 v = pl - q;
    const float len = v.Length();
    if (len > b2_epsilon) {
      nl = (1.0f / len) * v;
    } else {
      const b2Vec2 e = b - a;
      nl.Set(e.y, -e.x);
      nl.Normalize();
    }
    d = len;
  };
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      const b2Vec2 v = pl - c->m_p;
      const float len = v.Length();
      if (len > b2_epsilon) nl = (1.0f / len) * v;
      d = len - c->m_radius;
      break;
    }
    case b2Shape::e_polygon: {
      const auto* poly = static_cast<const b2PolygonShape*>(shape);
      float best = -b2_maxFloat;
      int32_t bestEdge = 0;
      for (int32_t i = 0; i < poly->m_count; ++i) {
        const float s = b2Dot(poly->m_normals[i], pl - poly->m_vertices[i]);
        if (s > best) {
          best = s;
          bestEdge = i;
        }
      }
      if (best <= 0.0f) {
        d = best;
        nl = poly->m_normals[bestEdge];
      } else {
        float nearest = b2_maxFloat;
        b2Vec2 nearestNormal = nl;
        for (int32_t i = 0; i < poly->m_count; ++i) {
          segment(poly->m_vertices[i], poly->m_vertices[i + 1 < poly->m_count ? i + 1 : 0]);
          if (d < nearest) {
            nearest = d;
            nearestNormal = nl;
          }
        }
        d = nearest;
        nl = nearestNormal;
      }
      d -= poly->m_radius;
      break;
    }
    case b2Shape::e_edge: {
      const auto* e = static_cast<const b2EdgeShape*>(shape);
      segment(e->m_vertex1, e->m_vertex2);
      break;
    }
    case b2Shape::e_chain: {
      b2EdgeShape e;
      static_cast<const b2ChainShape*>(shape)->GetChildEdge(&e, child);
      segment(e.m_vertex1, e.m_vertex2);
      break;
    }
    default:
      return false;
  }
  *distance = d;
  *normal = b2Mul(xf.q, nl);
  return true;
}

// Pushes a dynamic body by an impulse held within the bounds every other force keeps.
void PushBody(b2Body* body, b2Vec2 impulse, b2Vec2 point) {
  if (body->GetType() != b2_dynamicBody || !impulse.IsValid()) return;
  const float length = impulse.Length();
  if (length > kPhysicsMaxForce) impulse *= kPhysicsMaxForce / length;
  body->ApplyLinearImpulse(impulse, point, true);
}

}  // namespace

// --- Particles and groups ------------------------------------------------------------------

int32_t PhysicsParticleSystem::Append(const PhysicsParticleDef& def) {
  if (maxCount > 0 && Count() >= maxCount) return -1;
  const int32_t index = Count();
  position.push_back(def.x);
  position.push_back(def.y);
  velocity.push_back(def.vx);
  velocity.push_back(def.vy);
  flags.push_back(def.flags);
  colour.push_back(def.colour);
  user.push_back(def.user);
  groupOf.push_back(nullptr);
  return index;
}

int32_t PhysicsParticleSystem::CreateParticle(const PhysicsParticleDef& def) { return Append(def); }

float PhysicsParticleSystem::ParticleMass() const {
  const float s = Stride();
  return density * s * s;
}

int64_t PhysicsParticleSystem::CountGridPoints(const b2Shape& shape, float, float, float) const {
  const float stride = Stride();
  if (!(stride > 0.0f)) return INT64_MAX;
  b2Transform identity;
  identity.SetIdentity();
  int64_t total = 0;
  for (int32_t child = 0; child < shape.GetChildCount(); ++child) {
    b2AABB box;
    shape.ComputeAABB(&box, identity, child);
    const double cols = std::ceil((static_cast<double>(box.upperBound.x) - box.lowerBound.x) / stride) + 1.0;
    const double rows = std::ceil((static_cast<double>(box.upperBound.y) - box.lowerBound.y) / stride) + 1.0;
    const double n = cols * rows;
    if (!(n < static_cast<double>(INT64_MAX / 4))) return INT64_MAX;
    total += static_cast<int64_t>(n);
  }
  return total;
}

PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape& shape) {
  if (CountGridPoints(shape, def.x, def.y, def.angle) > kParticleGroupLimit) return nullptr;
  const float stride = Stride();
  b2Transform identity;
  identity.SetIdentity();
  const b2Transform xf(b2Vec2(def.x, def.y), b2Rot(def.angle));
  auto group = std::make_unique<PhysicsParticleGroup>();
  group->first = Count();
  group->groupFlags = def.groupFlags;
  group->strength = def.strength;
  group->x = def.x;
  group->y = def.y;
  group->angle = def.angle;
  PhysicsParticleDef pd;
  pd.flags = def.flags;
  pd.colour = def.colour;
  pd.user = def.user;
  bool full = false;
  for (int32_t child = 0; child < shape.GetChildCount() && !full; ++child) {
    b2AABB box;
    shape.ComputeAABB(&box, identity, child);
    for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y && !full; y += stride) {
      for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
        const b2Vec2 local(x, y);
        if (!shape.TestPoint(identity, local)) continue;
        const b2Vec2 p = b2Mul(xf, local);
        const b2Vec2 r = p - xf.p;
        pd.x = p.x;
        pd.y = p.y;
        pd.vx = def.vx - def.angularVelocity * r.y;
        pd.vy = def.vy + def.angularVelocity * r.x;
        const int32_t index = Append(pd);
        if (index < 0) {
          full = true;
          break;
        }
        groupOf[index] = group.get();
      }
    }
  }
  group->last = Count();
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

void PhysicsParticleSystem::Rotate(int32_t start, int32_t mid, int32_t end) {
  if (!(0 <= start && start < mid && mid < end && end <= Count())) return;
  auto pairs = [&](std::vector<float>& v) {
    std::rotate(v.begin() + 2 * start, v.begin() + 2 * mid, v.begin() + 2 * end);
  };
  pairs(position);
  pairs(velocity);
  std::rotate(flags.begin() + start, flags.begin() + mid, flags.begin() + end);
  std::rotate(colour.begin() + start, colour.begin() + mid, colour.begin() + end);
  std::rotate(user.begin() + start, user.begin() + mid, user.begin() + end);
  std::rotate(groupOf.begin() + start, groupOf.begin() + mid, groupOf.begin() + end);
  auto moved = [&](int32_t i) {
    if (i < start || i >= end) return i;
    return i < mid ? i + (end - mid) : i - (mid - start);
  };
  for (auto& g : groups_) {
    if (g->first < start || g->first >= end) continue;  // groups never straddle the cut
    if (g->first == g->last) {
      g->first = g->last = moved(g->first);
      continue;
    }
    const int32_t first = moved(g->first);
    const int32_t last = moved(g->last - 1) + 1;
    g->first = first;
    g->last = last;
  }
}

void PhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b) {
  if (!a || !b || a == b) return;
  a->groupFlags |= b->groupFlags;
  if (b->first == b->last) {
    FreeGroup(b);
    return;
  }
  Rotate(b->first, b->last, Count());
  // An empty group has a place but no particles: it simply takes b's.
  if (a->first == a->last) a->first = a->last = b->first;
  else Rotate(a->first, a->last, b->first);
  for (int32_t i = b->first; i < b->last; ++i) groupOf[i] = a;
  a->last = b->last;
  b->first = b->last;
  FreeGroup(b);
}

void PhysicsParticleSystem::FreeGroup(PhysicsParticleGroup* group) {
  if (gone_) gone_(goneContext_, group);
  for (size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].get() == group) {
      groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void PhysicsParticleSystem::DestroyParticlesInGroup(const PhysicsParticleGroup* group) {
  for (int32_t i = group->first; i < group->last; ++i) flags[i] |= PARTICLE_FLAG_ZOMBIE;
}

int32_t PhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, float x, float y) {
  const b2Transform xf(b2Vec2(x, y), b2Rot(0.0f));
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!shape.TestPoint(xf, b2Vec2(position[2 * i], position[2 * i + 1]))) continue;
    flags[i] |= PARTICLE_FLAG_ZOMBIE;
    ++n;
  }
  return n;
}

ParticleGroupMotion PhysicsParticleSystem::GroupMotion(const PhysicsParticleGroup* g) const {
  ParticleGroupMotion m;
  const float pm = ParticleMass();
  double cx = 0.0, cy = 0.0, vx = 0.0, vy = 0.0;
  for (int32_t i = g->first; i < g->last; ++i) {
    cx += position[2 * i];
    cy += position[2 * i + 1];
    vx += velocity[2 * i];
    vy += velocity[2 * i + 1];
  }
  const int32_t n = g->last - g->first;
  if (n <= 0) return m;
  m.mass = pm * static_cast<float>(n);
  m.centreX = static_cast<float>(cx / n);
  m.centreY = static_cast<float>(cy / n);
  m.vx = static_cast<float>(vx / n);
  m.vy = static_cast<float>(vy / n);
  double inertia = 0.0, spin = 0.0;
  for (int32_t i = g->first; i < g->last; ++i) {
    const double px = position[2 * i] - m.centreX, py = position[2 * i + 1] - m.centreY;
    const double qx = velocity[2 * i] - m.vx, qy = velocity[2 * i + 1] - m.vy;
    inertia += pm * (px * px + py * py);
    spin += pm * (px * qy - py * qx);
  }
  m.inertia = static_cast<float>(inertia);
  if (inertia > 0.0) m.angularVelocity = static_cast<float>(spin / inertia);
  return m;
}

// --- Removal ------------------------------------------------------------------------------------

void PhysicsParticleSystem::RemoveZombies() {
  const int32_t count = Count();
  int32_t kept = 0;
  std::vector<int32_t> before(static_cast<size_t>(count) + 1);  // survivors before each index
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    before[i] = kept;
    if (flags[i] & PARTICLE_FLAG_ZOMBIE) {
      any = true;
      continue;
    }
    if (kept != i) {
      position[2 * kept] = position[2 * i];
      position[2 * kept + 1] = position[2 * i + 1];
      velocity[2 * kept] = velocity[2 * i];
      velocity[2 * kept + 1] = velocity[2 * i + 1];
      flags[kept] = flags[i];
      colour[kept] = colour[i];
      user[kept] = user[i];
      groupOf[kept] = groupOf[i];
    }
    ++kept;
  }
  if (!any) return;
  before[count] = kept;
  position.resize(2 * static_cast<size_t>(kept));
  velocity.resize(2 * static_cast<size_t>(kept));
  flags.resize(kept);
  colour.resize(kept);
  user.resize(kept);
  groupOf.resize(kept);
  for (auto& g : groups_) {
    g->first = before[g->first];
    g->last = before[g->last];
  }
}

void PhysicsParticleSystem::DestroyEmptyGroups() {
  for (size_t i = 0; i < groups_.size();) {
    PhysicsParticleGroup* g = groups_[i].get();
    if (g->first == g->last && !(g->groupFlags & PARTICLE_GROUP_CAN_BE_EMPTY)) {
      FreeGroup(g);
      continue;
    }
    ++i;
  }
}

// --- The solver ---------------------------------------------------------------------------------

uint64_t PhysicsParticleSystem::TagOf(float x, float y) const {
  const float cell = 2.0f * radius;
  return Tag(CellOf(x, cell), CellOf(y, cell));
}

template <typename Visit>
void PhysicsParticleSystem::ForEachInBox(float lx, float ly, float ux, float uy, Visit&& visit) const {
  const float cell = 2.0f * radius;
  const int32_t cx0 = CellOf(lx, cell), cx1 = CellOf(ux, cell);
  const int32_t cy0 = CellOf(ly, cell), cy1 = CellOf(uy, cell);
  if (static_cast<int64_t>(cy1) - cy0 + 1 > static_cast<int64_t>(proxies_.size())) {
    for (int32_t i = 0; i < Count(); ++i) {
      const float x = position[2 * i], y = position[2 * i + 1];
      if (x >= lx && x <= ux && y >= ly && y <= uy) visit(i);
    }
    return;
  }
  for (int64_t cy = cy0; cy <= cy1; ++cy) {
    const uint64_t low = Tag(cx0, static_cast<int32_t>(cy)), high = Tag(cx1, static_cast<int32_t>(cy));
    auto it = std::lower_bound(proxies_.begin(), proxies_.end(), Proxy{low, INT32_MIN});
    for (; it != proxies_.end() && it->tag <= high; ++it) visit(it->index);
  }
}

void PhysicsParticleSystem::FindContacts() {
  const int32_t count = Count();
  proxies_.resize(count);
  for (int32_t i = 0; i < count; ++i) proxies_[i] = Proxy{TagOf(position[2 * i], position[2 * i + 1]), i};
  std::sort(proxies_.begin(), proxies_.end());
  contacts_.clear();
  const float diameter = 2.0f * radius;
  const float d2max = diameter * diameter;
  const size_t limit = static_cast<size_t>(count) * kMaxContactsPerParticle;
  auto add = [&](int32_t a, int32_t b) {
    const float dx = position[2 * b] - position[2 * a], dy = position[2 * b + 1] - position[2 * a + 1];
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < d2max) || contacts_.size() >= limit) return;
    // Inside a rigid group nothing moves relative to anything else.
    const PhysicsParticleGroup* g = groupOf[a];
    if (g && g == groupOf[b] && (g->groupFlags & PARTICLE_GROUP_RIGID)) return;
    const float d = std::sqrt(d2);
    Contact c{a, b, 1.0f - d / diameter, 0.0f, 0.0f};
    if (d > 0.0f) {
      c.nx = dx / d;
      c.ny = dy / d;
    }
    contacts_.push_back(c);
  };
  auto range = [&](uint64_t low, uint64_t high, size_t from) {
    auto it = std::lower_bound(proxies_.begin() + static_cast<std::ptrdiff_t>(from), proxies_.end(), Proxy{low, INT32_MIN});
    size_t s = static_cast<size_t>(it - proxies_.begin()), e = s;
    while (e < proxies_.size() && proxies_[e].tag <= high) ++e;
    return std::pair<size_t, size_t>(s, e);
  };
  for (size_t s = 0; s < proxies_.size();) {
    size_t e = s;
    while (e < proxies_.size() && proxies_[e].tag == proxies_[s].tag) ++e;
    const uint64_t tag = proxies_[s].tag;
    const int32_t cx = static_cast<int32_t>(static_cast<uint32_t>(tag) ^ 0x80000000u);
    const int32_t cy = static_cast<int32_t>(static_cast<uint32_t>(tag >> 32) ^ 0x80000000u);
    std::pair<size_t, size_t> right(e, e), below(e, e);
    if (cx < kCellLimit) right = range(Tag(cx + 1, cy), Tag(cx + 1, cy), e);
    if (cy < kCellLimit)
      below = range(Tag(std::max(cx - 1, -kCellLimit), cy + 1), Tag(std::min(cx + 1, kCellLimit), cy + 1), e);
    for (size_t i = s; i < e; ++i) {
      const int32_t a = proxies_[i].index;
      for (size_t j = i + 1; j < e; ++j) add(a, proxies_[j].index);
      for (size_t j = right.first; j < right.second; ++j) add(a, proxies_[j].index);
      for (size_t j = below.first; j < below.second; ++j) add(a, proxies_[j].index);
    }
    s = e;
  }
}

namespace {

class CollectFixtures : public b2QueryCallback {
 public:
  explicit CollectFixtures(std::vector<b2Fixture*>* out) : out_(out) {}
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor() && std::find(out_->begin(), out_->end(), fixture) == out_->end()) out_->push_back(fixture);
    return true;
  }

 private:
  std::vector<b2Fixture*>* out_;
};

}  // namespace

void PhysicsParticleSystem::FindBodyContacts(b2World* world, float) {
  bodyContacts_.clear();
  const int32_t count = Count();
  if (count == 0 || world->GetBodyCount() == 0) return;
  const float diameter = 2.0f * radius;
  float lx = b2_maxFloat, ly = b2_maxFloat, ux = -b2_maxFloat, uy = -b2_maxFloat;
  for (int32_t i = 0; i < count; ++i) {
    lx = std::min(lx, position[2 * i]);
    ux = std::max(ux, position[2 * i]);
    ly = std::min(ly, position[2 * i + 1]);
    uy = std::max(uy, position[2 * i + 1]);
  }
  b2AABB all;
  all.lowerBound.Set(lx - 2.0f * diameter, ly - 2.0f * diameter);
  all.upperBound.Set(ux + 2.0f * diameter, uy + 2.0f * diameter);
  if (!all.IsValid()) return;
  fixtures_.clear();
  CollectFixtures collect(&fixtures_);
  world->QueryAABB(&collect, all);
  for (b2Fixture* f : fixtures_) {
    for (int32_t child = 0; child < f->GetShape()->GetChildCount(); ++child) {
      const b2AABB& box = f->GetAABB(child);
      if (!b2TestOverlap(box, all)) continue;
      ForEachInBox(box.lowerBound.x - diameter, box.lowerBound.y - diameter, box.upperBound.x + diameter,
                   box.upperBound.y + diameter, [&](int32_t a) {
                     if (flags[a] & PARTICLE_FLAG_WALL) return;
                     float d;
                     b2Vec2 n;
                     if (!SurfaceDistance(f, child, b2Vec2(position[2 * a], position[2 * a + 1]), &d, &n)) return;
                     if (!(d < diameter)) return;
                     bodyContacts_.push_back(BodyContact{a, f, child, std::min(1.0f - d / diameter, 2.0f), n.x,
                                                         n.y, d < 0.0f ? -d : 0.0f});
                   });
    }
  }
}

void PhysicsParticleSystem::SubStep(b2World* world, float h) {
  const int32_t count = Count();
  const float diameter = 2.0f * radius;
  const float criticalVelocity = diameter / h;
  const float critical2 = criticalVelocity * criticalVelocity;
  const b2Vec2 g = gravityScale * world->GetGravity();
  for (int32_t i = 0; i < count; ++i) {
    float& vx = velocity[2 * i];
    float& vy = velocity[2 * i + 1];
    if (flags[i] & PARTICLE_FLAG_WALL) {
      vx = vy = 0.0f;
      continue;
    }
    vx += h * g.x;
    vy += h * g.y;
    const float v2 = vx * vx + vy * vy;
    if (v2 > critical2) {
      const float k = std::sqrt(critical2 / v2);
      vx *= k;
      vy *= k;
    } else if (!(v2 == v2)) {
      vx = vy = 0.0f;
    }
  }
  FindContacts();
  FindBodyContacts(world, h);

  // Pressure from the local weight.
  weight_.assign(count, 0.0f);
  for (const Contact& c : contacts_) {
    weight_[c.a] += c.w;
    weight_[c.b] += c.w;
  }
  for (const BodyContact& c : bodyContacts_) weight_[c.a] += c.w;
  const float criticalPressure = density * critical2;
  const float pressurePerWeight = kPressureStrength * criticalPressure;
  const float maxPressure = kMaxPressure * criticalPressure;
  pressure_.resize(count);
  for (int32_t i = 0; i < count; ++i)
    pressure_[i] = std::min(pressurePerWeight * std::max(0.0f, weight_[i] - kMinWeight), maxPressure);
  const float velocityPerPressure = h / (density * diameter);
  const float mass = ParticleMass();
  auto isMoving = [&](int32_t i) { return !(flags[i] & PARTICLE_FLAG_WALL); };
  for (const BodyContact& c : bodyContacts_) {
    const float f = velocityPerPressure * c.w * (pressure_[c.a] + pressurePerWeight * c.w);
    velocity[2 * c.a] += f * c.nx;
    velocity[2 * c.a + 1] += f * c.ny;
    PushBody(static_cast<b2Fixture*>(c.fixture)->GetBody(), b2Vec2(-f * mass * c.nx, -f * mass * c.ny),
             b2Vec2(position[2 * c.a], position[2 * c.a + 1]));
  }
  for (const Contact& c : contacts_) {
    const float f = velocityPerPressure * c.w * (pressure_[c.a] + pressure_[c.b]);
    if (isMoving(c.a)) {
      velocity[2 * c.a] -= f * c.nx;
      velocity[2 * c.a + 1] -= f * c.ny;
    }
    if (isMoving(c.b)) {
      velocity[2 * c.b] += f * c.nx;
      velocity[2 * c.b + 1] += f * c.ny;
    }
  }

  // Damping of approach, then viscosity.
  const float quadratic = 1.0f / criticalVelocity;
  for (const BodyContact& c : bodyContacts_) {
    const b2Body* body = static_cast<b2Fixture*>(c.fixture)->GetBody();
    const b2Vec2 vb = body->GetLinearVelocityFromWorldPoint(b2Vec2(position[2 * c.a], position[2 * c.a + 1]));
    const float rx = velocity[2 * c.a] - vb.x, ry = velocity[2 * c.a + 1] - vb.y;
    const float vn = rx * c.nx + ry * c.ny;
    const float friction = kWallFriction * std::min(c.w, 1.0f);
    velocity[2 * c.a] -= friction * (rx - vn * c.nx);
    velocity[2 * c.a + 1] -= friction * (ry - vn * c.ny);
    if (!(vn < 0.0f)) continue;
    const float k = std::min(std::max(damping * c.w, std::min(-quadratic * vn, 0.5f)), 1.0f);
    velocity[2 * c.a] -= k * vn * c.nx;
    velocity[2 * c.a + 1] -= k * vn * c.ny;
  }
  for (const Contact& c : contacts_) {
    const float rx = velocity[2 * c.b] - velocity[2 * c.a], ry = velocity[2 * c.b + 1] - velocity[2 * c.a + 1];
    const float vn = rx * c.nx + ry * c.ny;
    if (vn < 0.0f) {
      const float k = 0.5f * std::min(std::max(damping * c.w, std::min(-quadratic * vn, 0.5f)), 1.0f);
      const float fx = k * vn * c.nx, fy = k * vn * c.ny;
      if (isMoving(c.a)) {
        velocity[2 * c.a] += fx;
        velocity[2 * c.a + 1] += fy;
      }
      if (isMoving(c.b)) {
        velocity[2 * c.b] -= fx;
        velocity[2 * c.b + 1] -= fy;
      }
    }
    const bool viscous = ((flags[c.a] | flags[c.b]) & PARTICLE_FLAG_VISCOUS) != 0;
    const float k = 0.5f * (viscous ? kViscousStrength : kBaseViscosity) * std::min(c.w, 1.0f);
    const float vx = velocity[2 * c.b] - velocity[2 * c.a], vy = velocity[2 * c.b + 1] - velocity[2 * c.a + 1];
    if (isMoving(c.a)) {
      velocity[2 * c.a] += k * vx;
      velocity[2 * c.a + 1] += k * vy;
    }
    if (isMoving(c.b)) {
      velocity[2 * c.b] -= k * vx;
      velocity[2 * c.b + 1] -= k * vy;
    }
  }

  SolveRigid(h);

  // Collision: a particle whose move would cross a fixture stops on its surface.
  for (const BodyContact& c : bodyContacts_) {
    auto* fixture = static_cast<b2Fixture*>(c.fixture);
    const b2Vec2 p(position[2 * c.a], position[2 * c.a + 1]);
    const b2Vec2 move(h * velocity[2 * c.a], h * velocity[2 * c.a + 1]);
    if (!(move.LengthSquared() > b2_epsilon * b2_epsilon)) continue;
    b2RayCastInput in;
    in.p1 = p;
    in.p2 = p + move;
    in.maxFraction = 1.0f;
    b2RayCastOutput out;
    if (fixture->RayCast(&out, in, c.child)) {
      const b2Vec2 stop = p + out.fraction * (in.p2 - in.p1) + b2_linearSlop * out.normal;
      const b2Vec2 v = (1.0f / h) * (stop - p);
      PushBody(fixture->GetBody(), mass * (b2Vec2(velocity[2 * c.a], velocity[2 * c.a + 1]) - v), stop);
      velocity[2 * c.a] = v.x;
      velocity[2 * c.a + 1] = v.y;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    position[2 * i] += h * velocity[2 * i];
    position[2 * i + 1] += h * velocity[2 * i + 1];
  }
  // A particle that still ended inside a solid shape is put back on its surface.
  for (const BodyContact& c : bodyContacts_) {
    auto* fixture = static_cast<b2Fixture*>(c.fixture);
    const b2Shape::Type type = fixture->GetShape()->GetType();
    if (type != b2Shape::e_polygon && type != b2Shape::e_circle) continue;
    float d;
    b2Vec2 n;
    if (!SurfaceDistance(fixture, 0, b2Vec2(position[2 * c.a], position[2 * c.a + 1]), &d, &n) || !(d < 0.0f))
      continue;
    position[2 * c.a] += (b2_linearSlop - d) * n.x;
    position[2 * c.a + 1] += (b2_linearSlop - d) * n.y;
    const float vn = velocity[2 * c.a] * n.x + velocity[2 * c.a + 1] * n.y;
    if (vn < 0.0f) {
      velocity[2 * c.a] -= vn * n.x;
      velocity[2 * c.a + 1] -= vn * n.y;
    }
  }
}

// A rigid group keeps its shape: its particles take the motion of its centre and its turn about
// it over the sub-step, and the group's transform moves the same way.
void PhysicsParticleSystem::SolveRigid(float h) {
  for (const auto& held : groups_) {
    PhysicsParticleGroup* g = held.get();
    if (!(g->groupFlags & PARTICLE_GROUP_RIGID) || g->first == g->last) continue;
    const ParticleGroupMotion m = GroupMotion(g);
    const b2Rot rotation(h * m.angularVelocity);
    const b2Vec2 centre(m.centreX, m.centreY);
    const b2Transform move(centre + h * b2Vec2(m.vx, m.vy) - b2Mul(rotation, centre), rotation);
    const b2Transform now = b2Mul(move, b2Transform(b2Vec2(g->x, g->y), b2Rot(g->angle)));
    if (!now.p.IsValid() || !std::isfinite(now.q.GetAngle())) continue;
    g->x = now.p.x;
    g->y = now.p.y;
    g->angle = now.q.GetAngle();
    for (int32_t i = g->first; i < g->last; ++i) {
      if (flags[i] & PARTICLE_FLAG_WALL) continue;
      const b2Vec2 p(position[2 * i], position[2 * i + 1]);
      const b2Vec2 v = (1.0f / h) * (b2Mul(move, p) - p);
      velocity[2 * i] = v.x;
      velocity[2 * i + 1] = v.y;
    }
  }
}

void PhysicsParticleSystem::Step(b2World* world, float dt) {
  RemoveZombies();
  DestroyEmptyGroups();
  if (Count() == 0 || !(dt > 0.0f) || !(radius > 0.0f)) return;
  const float g = world->GetGravity().Length() * std::fabs(gravityScale);
  int32_t iterations = 1;
  const float wanted = std::ceil(std::sqrt(g / (0.01f * radius)) * dt);
  if (wanted > 1.0f) iterations = wanted >= kMaxIterations ? kMaxIterations : static_cast<int32_t>(wanted);
  const float h = dt / static_cast<float>(iterations);
  for (int32_t k = 0; k < iterations; ++k) SubStep(world, h);
}
