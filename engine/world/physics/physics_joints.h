// CPhysicsJoint: a Box2D joint between two bodies of one world, known to scripts by an id from
// a run-wide counter. Ids are never reused; an id whose joint went (deleted, or destroyed with
// a body or its world) finds nothing.
#pragma once
#include <cstdint>

class b2Joint;
class CPhysicsWorld;

enum PhysicsJointKind : int32_t {
  PHYSICS_JOINT_REVOLUTE = 1,
  PHYSICS_JOINT_PRISMATIC = 2,
  PHYSICS_JOINT_DISTANCE = 3,
  PHYSICS_JOINT_PULLEY = 4,
  PHYSICS_JOINT_GEAR = 6,
  PHYSICS_JOINT_WHEEL = 7,
  PHYSICS_JOINT_WELD = 8,
  PHYSICS_JOINT_FRICTION = 9,
  PHYSICS_JOINT_ROPE = 10,  // a distance joint with a minimum of 0 and a maximum length
};

class CPhysicsJoint {
 public:
  CPhysicsWorld* world = nullptr;
  b2Joint* joint = nullptr;
  int32_t id = -1;
  PhysicsJointKind kind = PHYSICS_JOINT_DISTANCE;
  // Box2D keeps stiffness and damping; the spring as scripts set it is kept here.
  float frequency = 0.0f;
  float dampingRatio = 0.0f;

  // Keys 0 to 24; a key that does not apply to the kind reads 0 and writes nothing. A refused
  // value raises a script error and changes nothing.
  float GetValue(int32_t key) const;
  void SetValue(int32_t key, float value);
  void EnableMotor(bool on);
};

CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
int32_t PhysicsJoint_Count();
