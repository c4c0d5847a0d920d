// CPhysicsWorld, held by a room, and CPhysicsObject, held by an instance with a body: the
// rigid-body world over Box2D, its collision categories, the binding of fixtures and the step
// that replaces instance motion in rooms with physics.
#pragma once
#include <cstdint>
#include <map>

class b2Body;
class b2Fixture;
class b2World;
class CInstance;
class CPhysicsContactStack;
class CPhysicsFixture;
class CPhysicsJoint;
class CPhysicsWorld;
struct PhysicsWorldParts;

class CPhysicsObject {
 public:
  CPhysicsWorld* world = nullptr;  // the world whose body this is
  b2Body* body = nullptr;
  float offsetX = 0.0f, offsetY = 0.0f;  // room units, the instance origin in the body's frame
  float lastX = 0.0f, lastY = 0.0f;      // metres, the body origin before the latest step
  int32_t categorySlot = -1;
  int32_t nextFixtureId = 0;
  std::map<int32_t, b2Fixture*> fixtures;  // bound-fixture id -> Box2D fixture
};

constexpr int32_t PHYSICS_CATEGORY_SLOTS = 32;

struct CollisionCategorySlot {
  int32_t objectIndex = -1;  // -1: free
  uint32_t categoryBit = 0;
  uint32_t mask = 0;
};

class CPhysicsWorld {
 public:
  CPhysicsWorld(float scale, int32_t updateSpeed);
  ~CPhysicsWorld();  // every body's instance loses its physics object first
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
  // A world for a room made from its template: the template's iterations, update speed, scale
  // and gravity.
  static CPhysicsWorld* CopyFrom(const CPhysicsWorld* source);

  void SetGravity(float gx, float gy);
  void GetGravity(float* gx, float* gy) const;
  // The step of one frame.
  void Update(int32_t fps, bool followPaths);
  int32_t AssignCollisionCategory(int32_t objectIndex);
  // Binds the fixture to the instance, making its body on first use; the bound-fixture id, or
  // -1 (after a script error) when the shape or a value is refused.
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY,
                      bool placeBodyByOffset);
  // The body of the instance goes; its physics object is deleted and the pointer cleared.
  void DestroyBody(CInstance* instance);
  // How many bodies the Box2D world holds (tests and the benchmark).
  int32_t BodyCount() const;
  b2World* Box2DWorld() { return world_; }
  CPhysicsContactStack* Contacts();

  // Joints between two bodies of this world. Positions are room units (scaled here) unless
  // named otherwise; each answers the new joint id, or -1 after a script error naming the
  // refused value (or, for a gear, when a joint is neither revolute nor prismatic).
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                              bool collide);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                              float maxTorque, bool collide);
  int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* j1, CPhysicsJoint* j2, float ratio);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                               float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                               bool enableMotor, bool collide);
  // Local anchors are metres in each body's own frame.
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby,
                            float lax, float lay, float lbx, float lby, float ratio, bool collide);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerRadians,
                              float upperRadians, bool enableLimit, float maxMotorTorque, float motorSpeed,
                              bool enableMotor, bool collide);
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                          float maxLength, bool collide);
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                          float frequency, float dampingRatio, bool collide);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                           bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                           float dampingRatio, bool collide);
  // False for an id that names no joint. Gears over the joint go with it (Box2D would leave
  // them pointing at freed bodies).
  bool DeleteJoint(int32_t id);

  // The record whose collision events are running: its points for one of its two instances.
  int32_t GetContactPointCount(const CInstance* instance) const;
  bool GetContactPoint(const CInstance* instance, int32_t n, float* x, float* y) const;  // room units
  bool GetContactNormal(const CInstance* instance, int32_t n, float* x, float* y) const;

  // Draws the world once through the physics draw seam; flags: 1 shapes, 2 joints, 4 centres
  // of mass, 8 bounding boxes, 64 collision pairs; other bits are ignored.
  void DrawDebug(uint32_t flags);
  // Whether a's fixtures placed at (x, y, angle) in metres and radians overlap b's.
  bool TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle) const;

  int32_t updateSpeed;
  int32_t iterations = 10;
  float scale;
  bool paused = false;
  CollisionCategorySlot slots[PHYSICS_CATEGORY_SLOTS];

 private:
  void RefreshFilters();
  b2World* world_;
  PhysicsWorldParts* parts_;
};

// Destroys the body in its own world and deletes the object; the caller clears the pointer.
void PhysicsObject_Destroy(CPhysicsObject* object);

// Operations on an instance's physics object. Values are checked first: a refused value
// raises a script error naming the rule and changes nothing.
bool PhysicsObject_RemoveFixture(CPhysicsObject* object, int32_t id);
void PhysicsObject_SetPosition(CPhysicsObject* object, float x, float y);  // metres
void PhysicsObject_SetRotation(CPhysicsObject* object, float degrees);
void PhysicsObject_SetLinearVelocity(CPhysicsObject* object, float vx, float vy);
void PhysicsObject_SetAngularVelocity(CPhysicsObject* object, float degreesPerSecond);
void PhysicsObject_SetDensity(CPhysicsObject* object, int32_t id, float density);
void PhysicsObject_SetMassProperties(CPhysicsObject* object, float mass, float centreX, float centreY,
                                     float inertia);
void PhysicsObject_ApplyForce(CPhysicsObject* object, float px, float py, float fx, float fy);
void PhysicsObject_ApplyImpulse(CPhysicsObject* object, float px, float py, float ix, float iy);
void PhysicsObject_ApplyLocalForce(CPhysicsObject* object, float px, float py, float fx, float fy);
void PhysicsObject_ApplyLocalImpulse(CPhysicsObject* object, float px, float py, float ix, float iy);
void PhysicsObject_ApplyTorque(CPhysicsObject* object, float torque);
void PhysicsObject_ApplyAngularImpulse(CPhysicsObject* object, float impulse);
// Bound-fixture materials by id; getters answer 0 for an id not bound to the body.
float PhysicsObject_GetDensity(const CPhysicsObject* object, int32_t id);
float PhysicsObject_GetFriction(const CPhysicsObject* object, int32_t id);
float PhysicsObject_GetRestitution(const CPhysicsObject* object, int32_t id);
void PhysicsObject_SetFriction(CPhysicsObject* object, int32_t id, float friction);
void PhysicsObject_SetRestitution(CPhysicsObject* object, int32_t id, float restitution);
// The body's fixtures and joints through the draw seam, metres multiplied by factor.
void PhysicsObject_DrawDebug(const CPhysicsObject* object, float factor);
void PhysicsObject_DrawJoints(const CPhysicsObject* object, float factor);
// Body state read back (metres, radians, kilograms).
struct PhysicsBodyState {
  float x, y, angle, vx, vy, angularVelocity, mass;
  int32_t type;  // 0 static, 1 kinematic, 2 dynamic
  bool awake;
  int32_t fixtureCount;
};
PhysicsBodyState PhysicsObject_GetState(const CPhysicsObject* object);

// Binds an object's physics data to a new instance of it (room with a world, sprite present).
void Physics_CreateBodyFromObject(CPhysicsWorld* world, CInstance* instance);
