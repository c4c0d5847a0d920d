// Joints over Box2D 2.4: creation with every value checked first (Box2D ends the process on a
// failed check of its own), the run-wide id table, values read and written by key, and their
// removal with a body or a world.
#include "engine/world/physics/physics_joints.h"

#include <cmath>
#include <map>
#include <vector>

#include "engine/core/error.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_box2d.h"
#include "engine/world/physics/physics_checks.h"
#include "engine/world/physics/physics_world.h"

namespace {

constexpr float kPi = 3.1415927f;
// Box2D clamps joint lengths to this (its own constant is private to its sources).
constexpr float kHuge = 100000.0f;

std::map<int32_t, CPhysicsJoint*>& Table() {
  static std::map<int32_t, CPhysicsJoint*> table;
  return table;
}
int32_t g_NextJointId = 1;

CPhysicsJoint* WrapperOf(const b2Joint* joint) {
  return reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

bool Refuse(const char* what, const char* rule) {
  if (!rule) return false;
  Error_Raise("%s refused: %s", what, rule);
  return true;
}

const char* CheckFinite(float v) { return std::isfinite(v) ? nullptr : "values must be finite numbers"; }
const char* CheckNonNegative(float v, const char* rule) { return std::isfinite(v) && v >= 0.0f ? nullptr : rule; }
const char* CheckSpring(float frequency, float dampingRatio) {
  if (!std::isfinite(frequency) || frequency < 0.0f || frequency > kPhysicsMaxSpeed)
    return "the frequency must be a finite number not below 0";
  if (!std::isfinite(dampingRatio) || dampingRatio < 0.0f || dampingRatio > kPhysicsMaxDamping)
    return "the damping ratio must be a finite number not below 0";
  return nullptr;
}
const char* CheckPoint(float x, float y) {
  const char* rule = PhysicsCheck_Length(x);
  return rule ? rule : PhysicsCheck_Length(y);
}
const char* CheckAxis(float x, float y) {
  const char* rule = CheckPoint(x, y);
  if (!rule && !(x * x + y * y > b2_epsilon * b2_epsilon)) rule = "the axis must have a length above 0";
  return rule;
}

// Both bodies belong to this world and are two.
const char* CheckBodies(const CPhysicsWorld* world, const CPhysicsObject* a, const CPhysicsObject* b) {
  if (!a || !b || !a->body || !b->body) return "both instances need a physics body";
  if (a->world != world || b->world != world) return "both bodies must belong to the current room's world";
  if (a->body == b->body) return "a joint needs two different bodies";
  return nullptr;
}

void Wake(CPhysicsObject* a, CPhysicsObject* b) {
  a->body->SetAwake(true);
  b->body->SetAwake(true);
}

b2DistanceJoint* AsDistance(b2Joint* j) { return static_cast<b2DistanceJoint*>(j); }

// A distance joint is rigid without a spring, a spring between 0 and Box2D's huge with one.
void ApplyDistanceLength(b2DistanceJoint* j, float length, bool spring) {
  const float l = b2Clamp(length, b2_linearSlop, kHuge);
  j->SetLength(l);
  if (spring) {
    j->SetMaxLength(kHuge);
    j->SetMinLength(0.0f);
  } else {
    j->SetMaxLength(kHuge);
    j->SetMinLength(l);
    j->SetMaxLength(l);
  }
}

void ApplySpring(CPhysicsJoint* w) {
  b2Joint* j = w->joint;
  float stiffness = 0.0f, damping = 0.0f;
  switch (w->kind) {
    case PHYSICS_JOINT_DISTANCE: {
      b2LinearStiffness(stiffness, damping, w->frequency, w->dampingRatio, j->GetBodyA(), j->GetBodyB());
      b2DistanceJoint* d = AsDistance(j);
      d->SetStiffness(stiffness);
      d->SetDamping(damping);
      ApplyDistanceLength(d, d->GetLength(), w->frequency > 0.0f);
      break;
    }
    case PHYSICS_JOINT_WHEEL:
      b2LinearStiffness(stiffness, damping, w->frequency, w->dampingRatio, j->GetBodyA(), j->GetBodyB());
      static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
      static_cast<b2WheelJoint*>(j)->SetDamping(damping);
      break;
    case PHYSICS_JOINT_WELD:
      b2AngularStiffness(stiffness, damping, w->frequency, w->dampingRatio, j->GetBodyA(), j->GetBodyB());
      static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
      static_cast<b2WeldJoint*>(j)->SetDamping(damping);
      break;
    default:
      break;
  }
}

float WorldScale(const CPhysicsJoint* w) { return w->world ? w->world->scale : 1.0f; }

float InverseStep(const CPhysicsJoint* w) {
  const CRoom* room = Room_Current();
  const CPhysicsWorld* world = room && room->physicsWorld ? room->physicsWorld : w->world;
  return world && world->updateSpeed > 0 ? static_cast<float>(world->updateSpeed) : 0.0f;
}

// Unlinks the wrapper and frees it; the Box2D joint is the caller's.
void Forget(CPhysicsJoint* w) {
  Table().erase(w->id);
  if (w->joint) w->joint->GetUserData().pointer = 0;
  delete w;
}

// The gears over joint j.
std::vector<b2Joint*> GearsOver(b2World* world, const b2Joint* j) {
  std::vector<b2Joint*> gears;
  for (b2Joint* g = world->GetJointList(); g; g = g->GetNext()) {
    if (g->GetType() != e_gearJoint) continue;
    auto* gear = static_cast<b2GearJoint*>(g);
    if (gear->GetJoint1() == j || gear->GetJoint2() == j) gears.push_back(g);
  }
  return gears;
}

void DestroyWithGears(b2World* world, b2Joint* j) {
  for (b2Joint* g : GearsOver(world, j)) DestroyWithGears(world, g);
  if (CPhysicsJoint* w = WrapperOf(j)) Forget(w);
  world->DestroyJoint(j);
}

}  // namespace

// --- The table ---------------------------------------------------------------------------------

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
  const auto it = Table().find(id);
  return it == Table().end() ? nullptr : it->second;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) { return joint ? WrapperOf(joint) : nullptr; }

int32_t PhysicsJoint_Count() { return static_cast<int32_t>(Table().size()); }

void PhysicsJoint_ForgetBox2D(b2Joint* joint) {
  if (CPhysicsJoint* w = WrapperOf(joint)) Forget(w);
}

void PhysicsJoint_DestroyAttached(CPhysicsWorld* world, b2Body* body) {
  b2World* w = world->Box2DWorld();
  // Gears hang off other bodies' joints: collect first, as destroying one changes the lists.
  std::vector<int32_t> ids;
  for (b2JointEdge* e = body->GetJointList(); e; e = e->next)
    if (const CPhysicsJoint* j = WrapperOf(e->joint)) ids.push_back(j->id);
  for (const int32_t id : ids) world->DeleteJoint(id);
  // Joints without a wrapper (none are made so) still go with their gears.
  while (b2JointEdge* e = body->GetJointList()) DestroyWithGears(w, e->joint);
}

void PhysicsJoint_ForgetWorld(CPhysicsWorld* world) {
  for (b2Joint* j = world->Box2DWorld()->GetJointList(); j; j = j->GetNext())
    if (CPhysicsJoint* w = WrapperOf(j)) Forget(w);
}

// --- Creation ----------------------------------------------------------------------------------

namespace {

int32_t Enter(CPhysicsWorld* world, b2JointDef* def, PhysicsJointKind kind, float frequency = 0.0f,
              float dampingRatio = 0.0f) {
  auto* w = new CPhysicsJoint();
  w->world = world;
  w->kind = kind;
  w->id = g_NextJointId++;
  w->frequency = frequency;
  w->dampingRatio = dampingRatio;
  def->userData.pointer = reinterpret_cast<uintptr_t>(w);
  w->joint = world->Box2DWorld()->CreateJoint(def);
  Table()[w->id] = w;
  return w->id;
}

}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx,
                                           float by, bool collide) {
  const float s = scale;
  const char* rule = CheckBodies(this, a, b);
  if (!rule) rule = CheckPoint(ax * s, ay * s);
  if (!rule) rule = CheckPoint(bx * s, by * s);
  if (Refuse("Distance joint", rule)) return -1;
  Wake(a, b);
  b2DistanceJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(ax * s, ay * s), b2Vec2(bx * s, by * s));
  def.collideConnected = collide;
  def.length = b2Clamp(def.length, b2_linearSlop, kHuge);
  def.minLength = def.length;
  def.maxLength = def.length;
  return Enter(this, &def, PHYSICS_JOINT_DISTANCE);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide) {
  const char* rule = CheckBodies(this, a, b);
  if (!rule) rule = CheckPoint(x * scale, y * scale);
  if (!rule) rule = CheckNonNegative(maxForce, "the maximum force must be a finite number not below 0");
  if (!rule) rule = CheckNonNegative(maxTorque, "the maximum torque must be a finite number not below 0");
  if (Refuse("Friction joint", rule)) return -1;
  Wake(a, b);
  b2FrictionJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return Enter(this, &def, PHYSICS_JOINT_FRICTION);
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* j1, CPhysicsJoint* j2,
                                       float ratio) {
  if (!j1 || !j2) return -1;
  auto usable = [](const CPhysicsJoint* j) {
    return j->kind == PHYSICS_JOINT_REVOLUTE || j->kind == PHYSICS_JOINT_PRISMATIC;
  };
  if (!usable(j1) || !usable(j2)) return -1;
  const char* rule = CheckBodies(this, a, b);
  if (!rule && (j1->world != this || j2->world != this)) rule = "both joints must belong to the current room's world";
  if (!rule && j1 == j2) rule = "a gear needs two different joints";
  // Box2D drives the second body of each joint: it must be dynamic.
  if (!rule && (j1->joint->GetBodyB()->GetType() != b2_dynamicBody || j2->joint->GetBodyB()->GetType() != b2_dynamicBody))
    rule = "the second body of each joint must be dynamic";
  if (!rule) rule = CheckFinite(ratio);
  if (Refuse("Gear joint", rule)) return -1;
  Wake(a, b);
  b2GearJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.joint1 = j1->joint;
  def.joint2 = j2->joint;
  def.ratio = ratio;
  def.collideConnected = false;
  return Enter(this, &def, PHYSICS_JOINT_GEAR);
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool enableLimit,
                                            float maxMotorForce, float motorSpeed, bool enableMotor, bool collide) {
  const float s = scale;
  const char* rule = CheckBodies(this, a, b);
  if (!rule) rule = CheckPoint(x * s, y * s);
  if (!rule) rule = CheckAxis(axisX, axisY);
  if (!rule) rule = CheckPoint(lower * s, upper * s);
  if (!rule && !(lower <= upper)) rule = "the lower translation must not be above the upper";
  if (!rule) rule = PhysicsCheck_Force(maxMotorForce);
  if (!rule) rule = PhysicsCheck_Speed(motorSpeed);
  if (Refuse("Prismatic joint", rule)) return -1;
  Wake(a, b);
  b2PrismaticJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.lowerTranslation = lower * s;
  def.upperTranslation = upper * s;
  def.enableLimit = enableLimit;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return Enter(this, &def, PHYSICS_JOINT_PRISMATIC);
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx,
                                         float gby, float lax, float lay, float lbx, float lby, float ratio,
                                         bool collide) {
  const float s = scale;
  const char* rule = CheckBodies(this, a, b);
  if (!rule) rule = CheckPoint(gax * s, gay * s);
  if (!rule) rule = CheckPoint(gbx * s, gby * s);
  if (!rule) rule = CheckPoint(lax, lay);
  if (!rule) rule = CheckPoint(lbx, lby);
  if (!rule && !(std::isfinite(ratio) && ratio > b2_epsilon && ratio < 1.0f / b2_epsilon))
    rule = "the ratio must be a finite number above 0";
  b2Vec2 anchorA, anchorB;
  if (!rule) {
    anchorA = a->body->GetWorldPoint(b2Vec2(lax, lay));
    anchorB = b->body->GetWorldPoint(b2Vec2(lbx, lby));
    rule = CheckPoint(anchorA.x, anchorA.y);
    if (!rule) rule = CheckPoint(anchorB.x, anchorB.y);
  }
  if (Refuse("Pulley joint", rule)) return -1;
  Wake(a, b);
  b2PulleyJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(gax * s, gay * s), b2Vec2(gbx * s, gby * s), anchorA, anchorB, ratio);
  def.collideConnected = collide;
  return Enter(this, &def, PHYSICS_JOINT_PULLEY);
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool enableLimit, float maxMotorTorque, float motorSpeed,
                                           bool enableMotor, bool collide) {
  const char* rule = CheckBodies(this, a, b);
  if (!rule) rule = CheckPoint(x * scale, y * scale);
  if (!rule) rule = PhysicsCheck_Angle(lower);
  if (!rule) rule = PhysicsCheck_Angle(upper);
  if (!rule && !(lower <= upper)) rule = "the lower angle must not be above the upper";
  if (!rule) rule = PhysicsCheck_Force(maxMotorTorque);
  if (!rule) rule = PhysicsCheck_Speed(motorSpeed);
  if (Refuse("Revolute joint", rule)) return -1;
  Wake(a, b);
  b2RevoluteJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = enableLimit;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return Enter(this, &def, PHYSICS_JOINT_REVOLUTE);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collide) {
  const float s = scale;
  const char* rule = CheckBodies(this, a, b);
  if (!rule) rule = CheckPoint(ax * s, ay * s);
  if (!rule) rule = CheckPoint(bx * s, by * s);
  if (!rule) rule = CheckNonNegative(maxLength * s, "the maximum length must be a finite number not below 0");
  if (!rule) rule = PhysicsCheck_Length(maxLength * s);
  if (Refuse("Rope joint", rule)) return -1;
  Wake(a, b);
  b2DistanceJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(ax * s, ay * s));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(bx * s, by * s));
  def.maxLength = b2Clamp(maxLength * s, b2_linearSlop, kHuge);
  def.length = def.maxLength;
  def.minLength = 0.0f;
  def.collideConnected = collide;
  return Enter(this, &def, PHYSICS_JOINT_ROPE);
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float degrees,
                                       float frequency, float dampingRatio, bool collide) {
  const char* rule = CheckBodies(this, a, b);
  if (!rule) rule = CheckPoint(x * scale, y * scale);
  if (!rule) rule = PhysicsCheck_Angle(degrees * kPi / 180.0f);
  if (!rule) rule = CheckSpring(frequency, dampingRatio);
  if (Refuse("Weld joint", rule)) return -1;
  Wake(a, b);
  b2WeldJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  def.referenceAngle = -degrees * kPi / 180.0f;
  b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
  def.collideConnected = collide;
  return Enter(this, &def, PHYSICS_JOINT_WELD, frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool enableMotor, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio, bool collide) {
  const char* rule = CheckBodies(this, a, b);
  if (!rule) rule = CheckPoint(x * scale, y * scale);
  if (!rule) rule = CheckAxis(axisX, axisY);
  if (!rule) rule = PhysicsCheck_Force(maxMotorTorque);
  if (!rule) rule = PhysicsCheck_Speed(motorSpeed);
  if (!rule) rule = CheckSpring(frequency, dampingRatio);
  if (Refuse("Wheel joint", rule)) return -1;
  Wake(a, b);
  b2WheelJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
  def.collideConnected = collide;
  return Enter(this, &def, PHYSICS_JOINT_WHEEL, frequency, dampingRatio);
}

bool CPhysicsWorld::DeleteJoint(int32_t id) {
  CPhysicsJoint* w = PhysicsJoint_Find(id);
  if (!w || !w->joint) return false;
  // A joint lives in the world that made it, whichever room asks.
  DestroyWithGears(w->world->Box2DWorld(), w->joint);
  return true;
}

// --- Values ------------------------------------------------------------------------------------

void CPhysicsJoint::EnableMotor(bool on) {
  b2Joint* j = joint;
  if (!j) return;
  j->GetBodyA()->SetAwake(true);
  j->GetBodyB()->SetAwake(true);
  switch (kind) {
    case PHYSICS_JOINT_REVOLUTE:
      static_cast<b2RevoluteJoint*>(j)->EnableMotor(on);
      break;
    case PHYSICS_JOINT_PRISMATIC:
      static_cast<b2PrismaticJoint*>(j)->EnableMotor(on);
      break;
    case PHYSICS_JOINT_WHEEL:
      static_cast<b2WheelJoint*>(j)->EnableMotor(on);
      break;
    default:
      break;
  }
}

float CPhysicsJoint::GetValue(int32_t key) const {
  b2Joint* j = joint;
  if (!j) return 0.0f;
  const float s = WorldScale(this);
  const float invDt = InverseStep(this);
  auto rev = [j] { return static_cast<b2RevoluteJoint*>(j); };  // only for its own kind
  auto pri = [j] { return static_cast<b2PrismaticJoint*>(j); };  // only for its own kind
  auto whl = [j] { return static_cast<b2WheelJoint*>(j); };  // only for its own kind
  const bool isRev = kind == PHYSICS_JOINT_REVOLUTE, isPri = kind == PHYSICS_JOINT_PRISMATIC;
  const bool isWhl = kind == PHYSICS_JOINT_WHEEL, isWeld = kind == PHYSICS_JOINT_WELD;
  const bool isDist = kind == PHYSICS_JOINT_DISTANCE;
  switch (key) {
    case 0: return j->GetAnchorA().x / s;
    case 1: return j->GetAnchorA().y / s;
    case 2: return j->GetAnchorB().x / s;
    case 3: return j->GetAnchorB().y / s;
    case 4: return j->GetReactionForce(invDt).x;
    case 5: return j->GetReactionForce(invDt).y;
    case 6: return j->GetReactionTorque(invDt);
    case 7:
      if (isRev) return rev()->GetMotorSpeed();
      if (isPri) return pri()->GetMotorSpeed();
      if (isWhl) return whl()->GetMotorSpeed();
      return 0.0f;
    case 8:
      if (isRev) return rev()->GetJointAngle();
      if (isWeld) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
      return 0.0f;
    case 9:
      if (isRev) return rev()->GetMotorTorque(invDt);
      if (isWhl) return whl()->GetMotorTorque(invDt);
      return 0.0f;
    case 10:
      if (isRev) return rev()->GetMaxMotorTorque();
      if (isWhl) return whl()->GetMaxMotorTorque();
      return 0.0f;
    case 11:
      if (isPri) return pri()->GetJointTranslation() / s;
      if (isWhl) return whl()->GetJointTranslation() / s;
      return 0.0f;
    case 12:
      if (isPri) return pri()->GetJointSpeed();
      if (isWhl) return whl()->GetJointLinearSpeed();
      return 0.0f;
    case 13: return isPri ? pri()->GetMotorForce(invDt) : 0.0f;
    case 14: return isPri ? pri()->GetMaxMotorForce() : 0.0f;
    case 15:
      if (isDist) return AsDistance(j)->GetLength() / s;
      if (kind == PHYSICS_JOINT_PULLEY) return static_cast<b2PulleyJoint*>(j)->GetCurrentLengthA() / s;
      return 0.0f;
    case 16: return kind == PHYSICS_JOINT_PULLEY ? static_cast<b2PulleyJoint*>(j)->GetCurrentLengthB() / s : 0.0f;
    case 17: return isDist || isWhl || isWeld ? dampingRatio : 0.0f;
    case 18: return isDist || isWhl || isWeld ? frequency : 0.0f;
    case 19: return isRev ? rev()->GetLowerLimit() * 180.0f / kPi : 0.0f;
    case 20: return isRev ? rev()->GetUpperLimit() * 180.0f / kPi : 0.0f;
    case 21: return isRev && rev()->IsLimitEnabled() ? 1.0f : 0.0f;
    case 22: return kind == PHYSICS_JOINT_ROPE ? AsDistance(j)->GetMaxLength() / s : 0.0f;
    case 23: return kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(j)->GetMaxTorque() : 0.0f;
    case 24: return kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(j)->GetMaxForce() : 0.0f;
    default: return 0.0f;
  }
}

void CPhysicsJoint::SetValue(int32_t key, float value) {
  b2Joint* j = joint;
  if (!j) return;
  auto rev = [j] { return static_cast<b2RevoluteJoint*>(j); };  // only for its own kind
  auto pri = [j] { return static_cast<b2PrismaticJoint*>(j); };  // only for its own kind
  auto whl = [j] { return static_cast<b2WheelJoint*>(j); };  // only for its own kind
  const bool isRev = kind == PHYSICS_JOINT_REVOLUTE, isPri = kind == PHYSICS_JOINT_PRISMATIC;
  const bool isWhl = kind == PHYSICS_JOINT_WHEEL;
  const bool spring = kind == PHYSICS_JOINT_DISTANCE || isWhl || kind == PHYSICS_JOINT_WELD;
  switch (key) {
    case 7:
      if (!(isRev || isPri || isWhl) || Refuse("Joint motor speed", PhysicsCheck_Speed(value))) return;
      j->GetBodyA()->SetAwake(true);
      j->GetBodyB()->SetAwake(true);
      if (isRev) rev()->SetMotorSpeed(value);
      else if (isPri) pri()->SetMotorSpeed(value);
      else whl()->SetMotorSpeed(value);
      return;
    case 10:
      if (!(isRev || isWhl) || Refuse("Joint motor torque", PhysicsCheck_Force(value))) return;
      if (isRev) rev()->SetMaxMotorTorque(value);
      else whl()->SetMaxMotorTorque(value);
      return;
    case 14:
      if (!isPri || Refuse("Joint motor force", PhysicsCheck_Force(value))) return;
      pri()->SetMaxMotorForce(value);
      return;
    case 15:
      if (kind != PHYSICS_JOINT_DISTANCE ||
          Refuse("Joint length", CheckNonNegative(value, "the length must be a finite number not below 0")) ||
          Refuse("Joint length", PhysicsCheck_Length(value)))
        return;
      ApplyDistanceLength(AsDistance(j), value, frequency > 0.0f);
      return;
    case 17:
    case 18: {
      if (!spring) return;
      const float f = key == 18 ? value : frequency;
      const float d = key == 17 ? value : dampingRatio;
      if (Refuse("Joint spring", CheckSpring(f, d))) return;
      frequency = f;
      dampingRatio = d;
      ApplySpring(this);
      return;
    }
    case 19:
    case 20: {
      if (!isRev) return;
      const float r = value * kPi / 180.0f;
      const float lower = key == 19 ? r : rev()->GetLowerLimit();
      const float upper = key == 20 ? r : rev()->GetUpperLimit();
      const char* rule = PhysicsCheck_Angle(r);
      if (!rule && !(lower <= upper)) rule = "the lower angle must not be above the upper";
      if (Refuse("Joint limits", rule)) return;
      rev()->SetLimits(lower, upper);
      return;
    }
    case 21:
      if (isRev) rev()->EnableLimit(value > 0.5f);
      return;
    case 22:
      if (kind != PHYSICS_JOINT_ROPE ||
          Refuse("Joint length", CheckNonNegative(value, "the length must be a finite number not below 0")) ||
          Refuse("Joint length", PhysicsCheck_Length(value)))
        return;
      AsDistance(j)->SetMaxLength(value);
      AsDistance(j)->SetLength(AsDistance(j)->GetMaxLength());
      return;
    case 23:
      if (kind != PHYSICS_JOINT_FRICTION ||
          Refuse("Joint torque", CheckNonNegative(value, "the maximum torque must be a finite number not below 0")))
        return;
      static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
      return;
    case 24:
      if (kind != PHYSICS_JOINT_FRICTION ||
          Refuse("Joint force", CheckNonNegative(value, "the maximum force must be a finite number not below 0")))
        return;
      static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
      return;
    default:
      return;
  }
}
