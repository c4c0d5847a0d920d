// The physics built-ins of scripts: the world, bodies and forces, fixtures and joints, and the
// contact variables read while a physics collision event runs. Every value is checked before
// Box2D sees it; misuse raises a script error.
#include "engine/world/physics/physics_builtins.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/core/with_iter.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_fixture.h"
#include "engine/world/physics/physics_joints.h"
#include "engine/world/physics/physics_world.h"

namespace {

constexpr float kPi = 3.1415927f;
const char kNoRoom[] = "No room is available to create a physics world for";
const char kNoWorld[] = "The current room does not have a physics world representation";
const char kNoBody[] = "The instance does not have an associated physics representation";
const char kNoBindWorld[] = "Cannot bind a fixture if no physics world exists for the current room";
const char kNoFixture[] = "The physics fixture does not exist";
const char kNoJoint[] = "A joint does not exist";

#define PHYSICS_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self, \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

CPhysicsWorld* World() {
  CRoom* room = Room_Current();
  return room ? room->physicsWorld : nullptr;
}

// The world, or null after raising message.
CPhysicsWorld* WorldOrRaise(const char* message) {
  CPhysicsWorld* w = World();
  if (!w) Error_Raise("%s", message);
  return w;
}

bool RoomOrRaise() {
  if (Room_Current()) return true;
  Error_Raise("%s", kNoRoom);
  return false;
}

CPhysicsObject* BodyOrRaise(KXObjectBase* self) {
  CInstance* in = Builtin_SelfInstance(self);
  CPhysicsObject* p = in ? in->physicsObject : nullptr;
  if (!p) Error_Raise("%s", kNoBody);
  return p;
}

CPhysicsFixture* FixtureOrRaise(RValue* args) {
  CPhysicsFixture* f = CPhysicsFixture_Find(Arg_GetInt32(args, 0));
  if (!f) Error_Raise("%s", kNoFixture);
  return f;
}

void Number(RValue& result, double v) { RValueAssignReal(&result, v); }

constexpr uint32_t kSkipped = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROY_PENDING;

// Calls visit for each live instance of target until it answers false.
template <typename Visit>
void WalkTarget(int32_t target, KXObjectBase* self, KXObjectBase* other, Visit&& visit) {
  InstanceIterator it;
  InstanceIterator_Init(&it, target, self, other, false);
  for (KXObjectBase* o = InstanceIterator_Current(&it); o; InstanceIterator_Next(&it), o = InstanceIterator_Current(&it)) {
    CInstance* in = Builtin_SelfInstance(o);
    if (!in || (in->flags & kSkipped)) continue;
    if (!visit(in)) return;
  }
}

}  // namespace

CInstance* Physics_FindInstance(int32_t id, KXObjectBase* self, KXObjectBase* other) {
  if (id == -1) return Builtin_SelfInstance(self);
  if (id == -2) return Builtin_SelfInstance(other);
  if (id >= 100000) return Builtin_SelfInstance(Instance_FindById(id));
  if (id < 0 || !Object_FindByIndex(id)) return nullptr;
  // The earliest instance of the object or its children, deactivated ones too.
  InstanceIterator it;
  InstanceIterator_Init(&it, id, self, other, true);
  CInstance* earliest = nullptr;
  for (KXObjectBase* o = InstanceIterator_Current(&it); o; InstanceIterator_Next(&it), o = InstanceIterator_Current(&it)) {
    CInstance* in = Builtin_SelfInstance(o);
    if (in && (!earliest || in->id < earliest->id)) earliest = in;
  }
  return earliest;
}

int32_t Physics_BindFixtureToTarget(int32_t fixtureId, int32_t target, float ox, float oy, KXObjectBase* self) {
  CPhysicsFixture* f = CPhysicsFixture_Find(fixtureId);
  if (!f) {
    Error_Raise("%s", kNoFixture);
    return -1;
  }
  CPhysicsWorld* w = WorldOrRaise(kNoBindWorld);
  if (!w) return -1;
  int32_t r = -1;
  WalkTarget(target, self, self, [&](CInstance* in) {
    r = w->BindFixture(f, in, ox, oy, false);
    return true;
  });
  return r;
}

namespace {

// --- World -------------------------------------------------------------------------------------

PHYSICS_BUILTIN(F_PhysicsWorldCreate) {
  if (!RoomOrRaise()) return;
  const float scale = Arg_GetFloat(args, 0);
  CRoom* room = Room_Current();
  const int32_t speed = Data_NewFormat() ? static_cast<int32_t>(GameSpeed_GetFPS()) : room->speed;
  if (room->physicsWorld) {
    if (!(scale > 0.0f) || !(scale < 1.0e30f)) {
      Error_Raise("Physics world refused: the scale must be a finite number above 0");
      return;
    }
    room->physicsWorld->scale = scale;
    room->physicsWorld->updateSpeed = speed;
    return;
  }
  if (!(scale > 0.0f) || !(scale < 1.0e30f)) {
    Error_Raise("Physics world refused: the scale must be a finite number above 0");
    return;
  }
  room->physicsWorld = new CPhysicsWorld(scale, speed);
}

PHYSICS_BUILTIN(F_PhysicsWorldGravity) {
  if (!RoomOrRaise()) return;
  CPhysicsWorld* w = WorldOrRaise(kNoWorld);
  if (!w) return;
  const float gx = Arg_GetFloat(args, 0), gy = Arg_GetFloat(args, 1);
  if (!(std::abs(gx) <= 1.0e6f) || !(std::abs(gy) <= 1.0e6f)) {
    Error_Raise("Gravity refused: values must be finite numbers within 1e6");
    return;
  }
  w->SetGravity(gx, gy);
}

PHYSICS_BUILTIN(F_PhysicsWorldUpdateSpeed) {
  if (!RoomOrRaise()) return;
  if (CPhysicsWorld* w = WorldOrRaise(kNoWorld)) w->updateSpeed = Arg_GetInt32(args, 0);
}

PHYSICS_BUILTIN(F_PhysicsWorldUpdateIterations) {
  if (!RoomOrRaise()) return;
  if (CPhysicsWorld* w = WorldOrRaise(kNoWorld)) w->iterations = Arg_GetInt32(args, 0);
}

PHYSICS_BUILTIN(F_PhysicsWorldDrawDebug) {
  if (CPhysicsWorld* w = WorldOrRaise(kNoWorld)) w->DrawDebug(Arg_GetUInt32(args, 0));
}

PHYSICS_BUILTIN(F_PhysicsPauseEnable) {
  if (CPhysicsWorld* w = WorldOrRaise("physics_pause_enable() The current room does not have a physics world representation"))
    w->paused = Arg_GetBool(args, 0);
}

PHYSICS_BUILTIN(F_PhysicsDrawDebug) {
  CPhysicsWorld* w = WorldOrRaise(kNoWorld);
  if (!w) return;
  CInstance* in = Builtin_SelfInstance(self);
  if (in && in->physicsObject) PhysicsObject_DrawDebug(in->physicsObject, 1.0f / w->scale);
}

// --- Fixtures ----------------------------------------------------------------------------------

PHYSICS_BUILTIN(F_PhysicsFixtureCreate) { Number(result, CPhysicsFixture_Create()->id); }

PHYSICS_BUILTIN(F_PhysicsFixtureSetKinematic) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->kinematic = true;
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetAwake) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->awake = Arg_GetBool(args, 1);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetDensity) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->density = Arg_GetFloat(args, 1);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetRestitution) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->restitution = Arg_GetFloat(args, 1);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetFriction) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) {
    const float v = Arg_GetFloat(args, 1);
    f->friction = v > 0.0f ? v : (v == v ? 0.0f : v);  // NaN is kept for the binding to refuse
  }
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetCollisionGroup) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->groupIndex = static_cast<int16_t>(Arg_GetInt32(args, 1) & 0xFFFF);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetSensor) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->sensor = Arg_GetBool(args, 1);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetLinearDamping) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->linearDamping = Arg_GetFloat(args, 1);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetAngularDamping) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->angularDamping = Arg_GetFloat(args, 1);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetCircleShape) {
  CPhysicsFixture* f = FixtureOrRaise(args);
  CPhysicsWorld* w = f ? WorldOrRaise(kNoWorld) : nullptr;
  if (w) f->SetCircleShape(Arg_GetFloat(args, 1) * w->scale);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetBoxShape) {
  CPhysicsFixture* f = FixtureOrRaise(args);
  CPhysicsWorld* w = f ? WorldOrRaise(kNoWorld) : nullptr;
  if (w) f->SetBoxShape(Arg_GetFloat(args, 1) * w->scale, Arg_GetFloat(args, 2) * w->scale);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetEdgeShape) {
  CPhysicsFixture* f = FixtureOrRaise(args);
  CPhysicsWorld* w = f ? WorldOrRaise(kNoWorld) : nullptr;
  if (w)
    f->SetEdgeShape(Arg_GetFloat(args, 1) * w->scale, Arg_GetFloat(args, 2) * w->scale,
                    Arg_GetFloat(args, 3) * w->scale, Arg_GetFloat(args, 4) * w->scale);
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetPolygonShape) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->SetPolygonShape();
}
PHYSICS_BUILTIN(F_PhysicsFixtureSetChainShape) {
  if (CPhysicsFixture* f = FixtureOrRaise(args)) f->SetChainShape(Arg_GetBool(args, 1));
}
PHYSICS_BUILTIN(F_PhysicsFixtureAddPoint) {
  CPhysicsFixture* f = FixtureOrRaise(args);
  CPhysicsWorld* w = f ? WorldOrRaise(kNoWorld) : nullptr;
  if (!w) return;
  if (!f->AddPoint(Arg_GetFloat(args, 1) * w->scale, Arg_GetFloat(args, 2) * w->scale))
    Error_Raise("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}
PHYSICS_BUILTIN(F_PhysicsFixtureBind) {
  Number(result, -1);
  Number(result, Physics_BindFixtureToTarget(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), 0.0f, 0.0f, self));
}
PHYSICS_BUILTIN(F_PhysicsFixtureBindExt) {
  Number(result, -1);
  Number(result, Physics_BindFixtureToTarget(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetFloat(args, 2),
                                             Arg_GetFloat(args, 3), self));
}
PHYSICS_BUILTIN(F_PhysicsFixtureDelete) { CPhysicsFixture_Delete(Arg_GetInt32(args, 0)); }

// --- Bodies ------------------------------------------------------------------------------------

// Body check, then world check: the body and the world, or false after the error.
bool BodyAndWorld(KXObjectBase* self, CPhysicsObject** p, CPhysicsWorld** w) {
  *p = BodyOrRaise(self);
  if (!*p) return false;
  *w = WorldOrRaise(kNoWorld);
  return *w != nullptr;
}

template <void (*Apply)(CPhysicsObject*, float, float, float, float)>
PHYSICS_BUILTIN(F_ApplyAtPoint) {
  CPhysicsObject* p;
  CPhysicsWorld* w;
  if (!BodyAndWorld(self, &p, &w)) return;
  Apply(p, Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale, Arg_GetFloat(args, 2),
        Arg_GetFloat(args, 3));
}

PHYSICS_BUILTIN(F_PhysicsApplyAngularImpulse) {
  CPhysicsObject* p;
  CPhysicsWorld* w;
  if (BodyAndWorld(self, &p, &w)) PhysicsObject_ApplyAngularImpulse(p, Arg_GetFloat(args, 0));
}
PHYSICS_BUILTIN(F_PhysicsApplyTorque) {
  if (CPhysicsObject* p = BodyOrRaise(self)) PhysicsObject_ApplyTorque(p, Arg_GetFloat(args, 0));
}
PHYSICS_BUILTIN(F_PhysicsMassProperties) {
  CPhysicsObject* p;
  CPhysicsWorld* w;
  if (!BodyAndWorld(self, &p, &w)) return;
  PhysicsObject_SetMassProperties(p, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1) * w->scale,
                                  Arg_GetFloat(args, 2) * w->scale, Arg_GetFloat(args, 3));
}

template <float (*Get)(const CPhysicsObject*, int32_t)>
PHYSICS_BUILTIN(F_GetMaterial) {
  Number(result, -1);
  if (CPhysicsObject* p = BodyOrRaise(self)) Number(result, Get(p, Arg_GetInt32(args, 0)));
}
PHYSICS_BUILTIN(F_PhysicsSetDensity) {
  Number(result, 0);
  if (CPhysicsObject* p = BodyOrRaise(self)) PhysicsObject_SetDensity(p, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}
PHYSICS_BUILTIN(F_PhysicsSetFriction) {
  Number(result, 0);
  CPhysicsObject* p = BodyOrRaise(self);
  if (!p) return;
  const float v = Arg_GetFloat(args, 1);
  PhysicsObject_SetFriction(p, Arg_GetInt32(args, 0), v < 0.0f ? 0.0f : v);
}
PHYSICS_BUILTIN(F_PhysicsSetRestitution) {
  Number(result, 0);
  if (CPhysicsObject* p = BodyOrRaise(self))
    PhysicsObject_SetRestitution(p, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}

PHYSICS_BUILTIN(F_PhysicsRemoveFixture) {
  Number(result, -1);
  if (!WorldOrRaise(kNoBindWorld)) return;
  const int32_t target = Arg_GetInt32(args, 0), id = Arg_GetInt32(args, 1);
  WalkTarget(target, self, other, [&](CInstance* in) {
    if (in->physicsObject) Number(result, PhysicsObject_RemoveFixture(in->physicsObject, id) ? 1 : 0);
    return true;
  });
}

PHYSICS_BUILTIN(F_PhysicsTestOverlap) {
  Number(result, 0);
  CPhysicsObject* p = BodyOrRaise(self);
  if (!p) return;
  CInstance* me = Builtin_SelfInstance(self);
  int32_t target = Arg_GetInt32(args, 3);
  if (target == -1) target = me->id;
  CPhysicsWorld* w = WorldOrRaise(kNoWorld);
  if (!w) return;
  const float x = Arg_GetFloat(args, 0) * w->scale, y = Arg_GetFloat(args, 1) * w->scale;
  const float angle = Arg_GetFloat(args, 2) * kPi / 180.0f;
  WalkTarget(target, self, other, [&](CInstance* in) {
    if (!w->TestOverlap(me, in, x, y, angle)) return true;
    Number(result, 1);
    return false;
  });
}

// --- Joints ------------------------------------------------------------------------------------

// Steps 1 to 5 of every creation: the two bodies and the world, or false after the error.
bool JointBodies(const char* name, RValue& result, RValue* args, KXObjectBase* self, KXObjectBase* other,
                 CPhysicsObject** a, CPhysicsObject** b, CPhysicsWorld** w) {
  Number(result, -1);
  CInstance* ia = Physics_FindInstance(Arg_GetInt32(args, 0), self, other);
  if (!ia) {
    Error_Raise("Unable to find instance: %d", Arg_GetInt32(args, 0));
    return false;
  }
  CInstance* ib = Physics_FindInstance(Arg_GetInt32(args, 1), self, other);
  if (!ib) {
    Error_Raise("Unable to find instance: %d", Arg_GetInt32(args, 1));
    return false;
  }
  if (!ia->physicsObject || !ib->physicsObject) {
    if (World()) Error_Raise("%s: An instance does not have an associated physics representation", name);
    else Error_Raise("%s", kNoWorld);
    return false;
  }
  *a = ia->physicsObject;
  *b = ib->physicsObject;
  *w = WorldOrRaise(kNoWorld);
  return *w != nullptr;
}

#define JOINT_PREAMBLE(name)                                             \
  CPhysicsObject *a, *b;                                                 \
  CPhysicsWorld* w;                                                      \
  if (!JointBodies(name, result, args, self, other, &a, &b, &w)) return; \
  auto R = [&](int n) { return Arg_GetFloat(args, n); };                 \
  auto B = [&](int n) { return Arg_GetBool(args, n); };

PHYSICS_BUILTIN(F_PhysicsJointDistanceCreate) {
  JOINT_PREAMBLE("physics_joint_distance_create")
  Number(result, w->CreateDistanceJoint(a, b, R(2), R(3), R(4), R(5), B(6)));
}
PHYSICS_BUILTIN(F_PhysicsJointRopeCreate) {
  JOINT_PREAMBLE("physics_rope_distance_create")
  Number(result, w->CreateRopeJoint(a, b, R(2), R(3), R(4), R(5), R(6), B(7)));
}
PHYSICS_BUILTIN(F_PhysicsJointRevoluteCreate) {
  JOINT_PREAMBLE("physics_joint_revolute_create")
  Number(result, w->CreateRevoluteJoint(a, b, R(2), R(3), R(4) * kPi / 180.0f, R(5) * kPi / 180.0f, B(6), R(7),
                                        R(8), B(9), B(10)));
}
PHYSICS_BUILTIN(F_PhysicsJointPrismaticCreate) {
  JOINT_PREAMBLE("physics_joint_prismatic_create")
  Number(result, w->CreatePrismaticJoint(a, b, R(2), R(3), R(4), R(5), R(6), R(7), B(8), R(9), R(10), B(11), B(12)));
}
PHYSICS_BUILTIN(F_PhysicsJointPulleyCreate) {
  JOINT_PREAMBLE("physics_joint_pulley_create")
  Number(result, w->CreatePulleyJoint(a, b, R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), B(11)));
}
PHYSICS_BUILTIN(F_PhysicsJointWheelCreate) {
  JOINT_PREAMBLE("physics_joint_wheel_create")
  Number(result, w->CreateWheelJoint(a, b, R(2), R(3), R(4), R(5), B(6), R(7), R(8), R(9), R(10), B(11)));
}
PHYSICS_BUILTIN(F_PhysicsJointWeldCreate) {
  JOINT_PREAMBLE("physics_joint_weld_create")
  Number(result, w->CreateWeldJoint(a, b, R(2), R(3), R(4), R(5), R(6), B(7)));
}
PHYSICS_BUILTIN(F_PhysicsJointFrictionCreate) {
  JOINT_PREAMBLE("physics_joint_friction_create")
  Number(result, w->CreateFrictionJoint(a, b, R(2), R(3), R(4), R(5), B(6)));
}
PHYSICS_BUILTIN(F_PhysicsJointGearCreate) {
  Number(result, -1);
  CInstance* ia = Physics_FindInstance(Arg_GetInt32(args, 0), self, other);
  if (!ia) {
    Error_Raise("Unable to find instance: %d", Arg_GetInt32(args, 0));
    return;
  }
  CInstance* ib = Physics_FindInstance(Arg_GetInt32(args, 1), self, other);
  if (!ib) {
    Error_Raise("Unable to find instance: %d", Arg_GetInt32(args, 1));
    return;
  }
  if (!ia->physicsObject || !ib->physicsObject) {
    if (World()) Error_Raise("physics_joint_gear_create: An instance does not have an associated physics representation");
    else Error_Raise("%s", kNoWorld);
    return;
  }
  CPhysicsJoint* j1 = PhysicsJoint_Find(Arg_GetInt32(args, 2));
  CPhysicsJoint* j2 = PhysicsJoint_Find(Arg_GetInt32(args, 3));
  if (!j1 || !j2) {
    Error_Raise("%s", kNoJoint);
    return;
  }
  CPhysicsWorld* w = WorldOrRaise(kNoWorld);
  if (!w) return;
  Number(result, w->CreateGearJoint(ia->physicsObject, ib->physicsObject, j1, j2, Arg_GetFloat(args, 4)));
}

CPhysicsJoint* JointOrRaise(RValue* args) {
  CPhysicsJoint* j = PhysicsJoint_Find(Arg_GetInt32(args, 0));
  if (!j) Error_Raise("%s", kNoJoint);
  return j;
}

PHYSICS_BUILTIN(F_PhysicsJointEnableMotor) {
  if (CPhysicsJoint* j = JointOrRaise(args)) j->EnableMotor(Arg_GetBool(args, 1));
}
PHYSICS_BUILTIN(F_PhysicsJointGetValue) {
  Number(result, 0);
  if (CPhysicsJoint* j = JointOrRaise(args)) Number(result, j->GetValue(Arg_GetInt32(args, 1)));
}
PHYSICS_BUILTIN(F_PhysicsJointSetValue) {
  if (CPhysicsJoint* j = JointOrRaise(args)) j->SetValue(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2));
}
PHYSICS_BUILTIN(F_PhysicsJointDelete) {
  if (CPhysicsWorld* w = WorldOrRaise(kNoWorld)) w->DeleteJoint(Arg_GetInt32(args, 0));
}

// --- Contact variables -------------------------------------------------------------------------

bool ReadVariable(const char* name, KXObjectBase* self, int32_t index, RValue* out) {
  CInstance* in = Builtin_SelfInstance(self);
  CPhysicsWorld* w = World();
  const std::string_view n(name);
  const int32_t i = index == ARRAY_INDEX_WHOLE ? 0 : index;
  if (n == "phy_collision_points") {
    RValueAssignReal(out, w && in ? w->GetContactPointCount(in) : 0);
    return true;
  }
  const bool point = n == "phy_collision_x" || n == "phy_collision_y";
  const bool normal = n == "phy_col_normal_x" || n == "phy_col_normal_y";
  if (point || normal) {
    float x = 0.0f, y = 0.0f;
    if (w && in) {
      if (point) w->GetContactPoint(in, i, &x, &y);
      else w->GetContactNormal(in, i, &x, &y);
    }
    RValueAssignReal(out, n.back() == 'x' ? x : y);
    return true;
  }
  GameCores_Missing(name, "physics");
  return false;
}

bool WriteVariable(const char* name, KXObjectBase*, int32_t, const RValue*) {
  GameCores_Missing(name, "physics");
  return false;
}

const VariableServiceCores kVariables = {ReadVariable, WriteVariable};

}  // namespace

const VariableServiceCores* Physics_Variables() { return &kVariables; }

void Physics_RegisterFunctions() {
  Function_Add("physics_world_create", F_PhysicsWorldCreate, 1);
  Function_Add("physics_world_gravity", F_PhysicsWorldGravity, 2);
  Function_Add("physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1);
  Function_Add("physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1);
  Function_Add("physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1);
  Function_Add("physics_pause_enable", F_PhysicsPauseEnable, 1);
  Function_Add("physics_fixture_create", F_PhysicsFixtureCreate, 0);
  Function_Add("physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1);
  Function_Add("physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2);
  Function_Add("physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2);
  Function_Add("physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2);
  Function_Add("physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2);
  Function_Add("physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2);
  Function_Add("physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2);
  Function_Add("physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2);
  Function_Add("physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2);
  Function_Add("physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2);
  Function_Add("physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3);
  Function_Add("physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5);
  Function_Add("physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1);
  Function_Add("physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2);
  Function_Add("physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3);
  Function_Add("physics_fixture_bind", F_PhysicsFixtureBind, 2);
  Function_Add("physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4);
  Function_Add("physics_fixture_delete", F_PhysicsFixtureDelete, 1);
  Function_Add("physics_apply_force", F_ApplyAtPoint<PhysicsObject_ApplyForce>, 4);
  Function_Add("physics_apply_impulse", F_ApplyAtPoint<PhysicsObject_ApplyImpulse>, 4);
  Function_Add("physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1);
  Function_Add("physics_apply_local_force", F_ApplyAtPoint<PhysicsObject_ApplyLocalForce>, 4);
  Function_Add("physics_apply_local_impulse", F_ApplyAtPoint<PhysicsObject_ApplyLocalImpulse>, 4);
  Function_Add("physics_apply_torque", F_PhysicsApplyTorque, 1);
  Function_Add("physics_mass_properties", F_PhysicsMassProperties, 4);
  Function_Add("physics_draw_debug", F_PhysicsDrawDebug, 0);
  Function_Add("physics_test_overlap", F_PhysicsTestOverlap, 4);
  Function_Add("physics_remove_fixture", F_PhysicsRemoveFixture, 2);
  Function_Add("physics_get_friction", F_GetMaterial<PhysicsObject_GetFriction>, 1);
  Function_Add("physics_get_density", F_GetMaterial<PhysicsObject_GetDensity>, 1);
  Function_Add("physics_get_restitution", F_GetMaterial<PhysicsObject_GetRestitution>, 1);
  Function_Add("physics_set_friction", F_PhysicsSetFriction, 2);
  Function_Add("physics_set_density", F_PhysicsSetDensity, 2);
  Function_Add("physics_set_restitution", F_PhysicsSetRestitution, 2);
  Function_Add("physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7);
  Function_Add("physics_joint_rope_create", F_PhysicsJointRopeCreate, 8);
  Function_Add("physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11);
  Function_Add("physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13);
  Function_Add("physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12);
  Function_Add("physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12);
  Function_Add("physics_joint_gear_create", F_PhysicsJointGearCreate, 5);
  Function_Add("physics_joint_weld_create", F_PhysicsJointWeldCreate, 8);
  Function_Add("physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7);
  Function_Add("physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2);
  Function_Add("physics_joint_get_value", F_PhysicsJointGetValue, 2);
  Function_Add("physics_joint_set_value", F_PhysicsJointSetValue, 3);
  Function_Add("physics_joint_delete", F_PhysicsJointDelete, 1);
  Physics_RegisterParticleFunctions();
}
