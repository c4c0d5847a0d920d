// The world's particle side: the pending group definition, the group table, single particles,
// removal by region, flags, group queries, particle records written into byte buffers and the
// draw calls. Room units are scaled here; every value is checked before it is used.
#include <cmath>

#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/world/physics/physics_box2d.h"
#include "engine/world/physics/physics_checks.h"
#include "engine/world/physics/physics_particle_draw.h"
#include "engine/world/physics/physics_particles.h"
#include "engine/world/physics/physics_world.h"

const PhysicsParticleDrawSeam* g_PhysicsParticleDrawSeam = nullptr;

namespace {

constexpr float kPi = 3.1415927f;

bool Refuse(const char* what, const char* rule) {
  if (!rule) return false;
  Error_Raise("%s refused: %s", what, rule);
  return true;
}

// The low 8 bits of alpha x 255 truncated toward zero (0 for what no integer holds).
uint8_t AlphaByte(float alpha) {
  const float t = alpha * 255.0f;
  if (!(std::fabs(t) < 2147483648.0f)) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(t) & 0xFF);
}

ParticleColour ColourOf(int32_t colour, float alpha) {
  ParticleColour c;
  c.r = static_cast<uint8_t>(colour & 0xFF);
  c.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  c.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
  c.a = AlphaByte(alpha);
  return c;
}

const char* CheckPoint(float x, float y) {
  const char* rule = PhysicsCheck_Length(x);
  return rule ? rule : PhysicsCheck_Length(y);
}

const char* CheckVelocity(float x, float y) {
  const char* rule = PhysicsCheck_Speed(x);
  return rule ? rule : PhysicsCheck_Speed(y);
}

// A polygon Box2D builds from the points, or, when it would refuse them, a box of half
// extents 1 m about the origin (its own fallback).
b2PolygonShape PolygonOrBox(const float* xy, int32_t count) {
  b2PolygonShape shape;
  if (!PhysicsCheck_Polygon(xy, count)) {
    b2Vec2 points[PHYSICS_PARTICLE_POLYGON_POINTS];
    for (int32_t i = 0; i < count; ++i) points[i].Set(xy[2 * i], xy[2 * i + 1]);
    shape.Set(points, count);
  } else {
    shape.SetAsBox(1.0f, 1.0f);
  }
  return shape;
}

void WriteValue(IBuffer* buffer, int32_t type, double value) {
  RValue v;
  RValueFromReal(&v, value);
  buffer->Write(type, &v);
}

}  // namespace

// --- The group table ----------------------------------------------------------------------------

const PhysicsParticleGroup* CPhysicsWorld::GroupAt(int32_t slot) const {
  if (slot < 0 || slot >= static_cast<int32_t>(groupTable_.size())) return nullptr;
  return groupTable_[slot];
}

void CPhysicsWorld::ForgetGroup(void* context, PhysicsParticleGroup* group) {
  auto* w = static_cast<CPhysicsWorld*>(context);
  if (group->slot >= 0 && group->slot < static_cast<int32_t>(w->groupTable_.size()) &&
      w->groupTable_[group->slot] == group)
    w->groupTable_[group->slot] = nullptr;
  group->slot = -1;
}

int32_t CPhysicsWorld::ParticleCount() const { return particles_->Count(); }

// --- The pending group ----------------------------------------------------------------------------

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularVelocity, int32_t colour, float alpha, float strength,
                                       int32_t category) {
  const float a = -angle * kPi / 180.0f, w = angularVelocity * kPi / 180.0f;
  const char* rule = CheckPoint(x * scale, y * scale);
  if (!rule) rule = PhysicsCheck_Angle(a);
  if (!rule) rule = CheckVelocity(vx * scale, vy * scale);
  if (!rule) rule = PhysicsCheck_Speed(w);
  if (!rule && !std::isfinite(strength)) rule = "the strength must be a finite number";
  if (Refuse("Particle group", rule)) return;
  PendingParticleGroup& p = pendingGroup;
  p.flags = flags;
  p.groupFlags = groupFlags;
  p.x = x * scale;
  p.y = y * scale;
  p.angle = a;
  p.vx = vx * scale;
  p.vy = vy * scale;
  p.angularVelocity = w;
  const ParticleColour c = ColourOf(colour, alpha);
  p.colour[0] = c.r;
  p.colour[1] = c.g;
  p.colour[2] = c.b;
  p.colour[3] = c.a;
  p.strength = strength;
  p.user = category;
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight) {
  if (halfWidth == 0.0f) halfWidth = 1.0f;
  if (halfHeight == 0.0f) halfHeight = 1.0f;
  if (Refuse("Particle group box", CheckPoint(halfWidth * scale, halfHeight * scale))) return;
  pendingGroup.shape = PendingParticleGroup::kBox;
  pendingGroup.halfWidth = halfWidth * scale;
  pendingGroup.halfHeight = halfHeight * scale;
  pendingGroup.pointCount = 0;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius) {
  if (Refuse("Particle group circle", PhysicsCheck_Length(radius * scale))) return;
  pendingGroup.shape = PendingParticleGroup::kCircle;
  pendingGroup.radius = std::fabs(radius * scale);
  pendingGroup.pointCount = 0;
}

void CPhysicsWorld::SetParticleGroupPolygon() {
  pendingGroup.shape = PendingParticleGroup::kPolygon;
  pendingGroup.pointCount = 0;
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
  PendingParticleGroup& p = pendingGroup;
  if (p.shape != PendingParticleGroup::kPolygon || p.pointCount >= PHYSICS_PARTICLE_POLYGON_POINTS) return;
  if (Refuse("Particle group point", CheckPoint(x * scale, y * scale))) return;
  p.points[2 * p.pointCount] = x * scale;
  p.points[2 * p.pointCount + 1] = y * scale;
  ++p.pointCount;
}

int32_t CPhysicsWorld::EndParticleGroup() {
  if (world_->IsLocked()) return -1;
  const PendingParticleGroup& p = pendingGroup;
  b2CircleShape circle;
  b2PolygonShape polygon;
  const b2Shape* shape = nullptr;
  switch (p.shape) {
    case PendingParticleGroup::kCircle:
      circle.m_radius = p.radius;
      shape = &circle;
      break;
    case PendingParticleGroup::kBox:
      polygon.SetAsBox(p.halfWidth, p.halfHeight);
      shape = &polygon;
      break;
    case PendingParticleGroup::kPolygon:
      polygon = PolygonOrBox(p.points, p.pointCount);
      shape = &polygon;
      break;
    default:
      Error_Raise("Particle group refused: no shape was given (circle, box or polygon)");
      return -1;
  }
  PhysicsParticleGroupDef def;
  def.flags = p.flags;
  def.groupFlags = p.groupFlags;
  def.x = p.x;
  def.y = p.y;
  def.angle = p.angle;
  def.vx = p.vx;
  def.vy = p.vy;
  def.angularVelocity = p.angularVelocity;
  def.colour = ParticleColour{p.colour[0], p.colour[1], p.colour[2], p.colour[3]};
  def.strength = p.strength;
  def.user = p.user;
  PhysicsParticleGroup* group = particles_->CreateGroup(def, *shape);
  if (!group) {
    Error_Raise("Particle group refused: the shape would hold more than %lld particles of this radius",
                static_cast<long long>(kParticleGroupLimit));
    return -1;
  }
  int32_t slot = -1;
  for (size_t i = 0; i < groupTable_.size() && slot < 0; ++i)
    if (!groupTable_[i]) slot = static_cast<int32_t>(i);
  if (slot < 0) {
    const int32_t capacity = static_cast<int32_t>(groupTable_.size());
    groupTable_.resize(static_cast<size_t>((capacity * 3 + 3) / 2), nullptr);
    slot = capacity;
  }
  groupTable_[slot] = group;
  group->slot = slot;
  return slot;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t slot) {
  const PhysicsParticleGroup* g = GroupAt(slot);
  if (!g) return;
  particles_->DestroyParticlesInGroup(g);
  groupTable_[slot]->slot = -1;
  groupTable_[slot] = nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int32_t to, int32_t from) {
  if (to == from || !GroupAt(to) || !GroupAt(from)) return;
  particles_->JoinGroups(groupTable_[to], groupTable_[from]);  // from's slot is freed with it
}

// --- Single particles and regions -------------------------------------------------------------

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour,
                                      float alpha, int32_t category) {
  if (world_->IsLocked()) return 0;
  const char* rule = CheckPoint(x * scale, y * scale);
  if (!rule) rule = CheckVelocity(vx * scale, vy * scale);
  if (Refuse("Particle", rule)) return -1;
  PhysicsParticleDef def;
  def.flags = flags;
  def.x = x * scale;
  def.y = y * scale;
  def.vx = vx * scale;
  def.vy = vy * scale;
  def.colour = ColourOf(colour, alpha);
  def.user = category;
  return particles_->CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) {
  if (index < 0 || index >= particles_->Count()) return;
  particles_->flags[index] |= PARTICLE_FLAG_ZOMBIE;
}

int32_t CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
  const char* rule = CheckPoint(x * scale, y * scale);
  if (!rule) rule = CheckPoint(halfWidth * scale, halfHeight * scale);
  if (Refuse("Particle region", rule)) return 0;
  b2PolygonShape box;
  box.SetAsBox(halfWidth * scale, halfHeight * scale);
  return particles_->DestroyParticlesInShape(box, x * scale, y * scale);
}

int32_t CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
  const char* rule = CheckPoint(x * scale, y * scale);
  if (!rule) rule = PhysicsCheck_Length(radius * scale);
  if (Refuse("Particle region", rule)) return 0;
  b2CircleShape circle;
  circle.m_radius = std::fabs(radius * scale);
  return particles_->DestroyParticlesInShape(circle, x * scale, y * scale);
}

int32_t CPhysicsWorld::DeleteParticlesInPolygon(const float* xy, int32_t count) {
  float scaled[2 * PHYSICS_PARTICLE_POLYGON_POINTS] = {};
  const int32_t n = count < 0 ? 0 : count > PHYSICS_PARTICLE_POLYGON_POINTS ? PHYSICS_PARTICLE_POLYGON_POINTS : count;
  for (int32_t i = 0; i < 2 * n; ++i) {
    scaled[i] = xy[i] * scale;
    if (Refuse("Particle region", PhysicsCheck_Length(scaled[i]))) return 0;
  }
  const b2PolygonShape polygon = PolygonOrBox(scaled, n);
  return particles_->DestroyParticlesInShape(polygon, 0.0f, 0.0f);
}

// --- Flags -------------------------------------------------------------------------------------

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
  if (index < 0 || index >= particles_->Count()) return;
  particles_->flags[index] = flags;
}

void CPhysicsWorld::SetParticleFlagsWhere(int32_t category, uint32_t flags) {
  for (int32_t i = 0; i < particles_->Count(); ++i)
    if (category == 0 || static_cast<int32_t>(particles_->user[i]) == category) particles_->flags[i] = flags;
}

void CPhysicsWorld::SetParticleGroupFlags(int32_t slot, uint32_t flags) {
  if (GroupAt(slot)) groupTable_[slot]->groupFlags = flags;
}

// --- Group queries -------------------------------------------------------------------------------

float CPhysicsWorld::GetParticleGroupX(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? g->x / scale : 0.0f;
}
float CPhysicsWorld::GetParticleGroupY(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? g->y / scale : 0.0f;
}
float CPhysicsWorld::GetParticleGroupAngle(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? g->angle * 180.0f / kPi : 0.0f;
}
float CPhysicsWorld::GetParticleGroupCentreX(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? particles_->GroupMotion(g).centreX / scale : 0.0f;
}
float CPhysicsWorld::GetParticleGroupCentreY(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? particles_->GroupMotion(g).centreY / scale : 0.0f;
}
float CPhysicsWorld::GetParticleGroupVelocityX(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? particles_->GroupMotion(g).vx / scale : 0.0f;
}
float CPhysicsWorld::GetParticleGroupVelocityY(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? particles_->GroupMotion(g).vy / scale : 0.0f;
}
float CPhysicsWorld::GetParticleGroupAngularVelocity(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? particles_->GroupMotion(g).angularVelocity * 180.0f / kPi : 0.0f;
}
float CPhysicsWorld::GetParticleGroupMass(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? particles_->GroupMotion(g).mass : 0.0f;
}
float CPhysicsWorld::GetParticleGroupInertia(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? particles_->GroupMotion(g).inertia : 0.0f;
}
int32_t CPhysicsWorld::GetParticleGroupCount(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? g->last - g->first : 0;
}
uint32_t CPhysicsWorld::GetParticleGroupFlags(int32_t slot) const {
  const PhysicsParticleGroup* g = GroupAt(slot);
  return g ? g->groupFlags : 0;
}

// --- Particle records -----------------------------------------------------------------------------

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t what, int32_t first, int32_t last) {
  const int32_t count = particles_->Count();
  if (!buffer || first < 0 || first >= count || last < first || last > count) return;
  const int32_t start = buffer->position;
  const PhysicsParticleSystem& s = *particles_;
  for (int32_t i = first; i < last; ++i) {
    if (what & 1) WriteValue(buffer, buffer_u32, s.flags[i]);
    if (what & 2) {
      WriteValue(buffer, buffer_f32, s.position[2 * i] / scale);
      WriteValue(buffer, buffer_f32, s.position[2 * i + 1] / scale);
    }
    if (what & 4) {
      WriteValue(buffer, buffer_f32, s.velocity[2 * i] / scale);
      WriteValue(buffer, buffer_f32, s.velocity[2 * i + 1] / scale);
    }
    if (what & 8) {
      const ParticleColour& c = s.colour[i];
      const uint32_t argb = (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
                            (static_cast<uint32_t>(c.g) << 8) | c.b;
      WriteValue(buffer, buffer_u32, argb);
    }
    if (what & 16) WriteValue(buffer, buffer_s32, static_cast<int32_t>(s.user[i]));
  }
  buffer->Seek(0, start);
}

void CPhysicsWorld::GetAllParticleData(IBuffer* buffer, uint32_t what) {
  WriteParticleData(buffer, what, 0, particles_->Count());
}

void CPhysicsWorld::GetParticleGroupData(int32_t slot, IBuffer* buffer, uint32_t what) {
  if (const PhysicsParticleGroup* g = GroupAt(slot)) WriteParticleData(buffer, what, g->first, g->last);
}

void CPhysicsWorld::GetSingleParticleData(int32_t index, IBuffer* buffer, uint32_t what) {
  if (index < 0 || index == INT32_MAX) return;
  WriteParticleData(buffer, what, index, index + 1);
}

// --- Drawing --------------------------------------------------------------------------------------

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage) {
  if (g_PhysicsParticleDrawSeam && g_PhysicsParticleDrawSeam->draw)
    g_PhysicsParticleDrawSeam->draw(*particles_, scale, typeMask, category, sprite, subimage, nullptr);
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage,
                                     float xscale, float yscale, float angle, int32_t colour, float alpha) {
  const PhysicsParticleDrawExt ext{xscale, yscale, angle, colour, alpha};
  if (g_PhysicsParticleDrawSeam && g_PhysicsParticleDrawSeam->draw)
    g_PhysicsParticleDrawSeam->draw(*particles_, scale, typeMask, category, sprite, subimage, &ext);
}
