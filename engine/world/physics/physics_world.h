// CPhysicsWorld, held by a room, and CPhysicsObject, held by an instance with a body: the
// rigid-body world over Box2D, its collision categories, the binding of fixtures and the step
// that replaces instance motion in rooms with physics.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

class b2Body;
class b2Fixture;
class b2World;
class CInstance;
class CPhysicsContactStack;
class CPhysicsFixture;
class CPhysicsJoint;
class CPhysicsWorld;
class IBuffer;
class PhysicsParticleSystem;
struct PhysicsParticleGroup;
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
// Points a particle group's polygon keeps (the further ones are ignored).
constexpr int32_t PHYSICS_PARTICLE_POLYGON_POINTS = 8;

// The particle group the next EndParticleGroup makes, in metres and radians; it keeps its
// values between groups.
struct PendingParticleGroup {
  enum Shape : int32_t { kNone, kCircle, kBox, kPolygon };
  uint32_t flags = 0, groupFlags = 0;
  float x = 0.0f, y = 0.0f, angle = 0.0f;
  float vx = 0.0f, vy = 0.0f, angularVelocity = 0.0f;
  uint8_t colour[4] = {0, 0, 0, 0};  // r, g, b, a
  float strength = 1.0f;
  int64_t user = 0;
  Shape shape = kNone;
  float radius = 0.0f;                 // a circle's
  float halfWidth = 0.0f, halfHeight = 0.0f;  // a box's
  float points[2 * PHYSICS_PARTICLE_POLYGON_POINTS] = {};
  int32_t pointCount = 0;
};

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

  // --- Particles. Positions and sizes are room units, velocities room units per second and
  // angles degrees unless named otherwise; the world scales. Groups are named by their slot in
  // the group table, particles by their index; an invalid one makes queries answer 0 and
  // operations do nothing. A refused value raises a script error and changes nothing.
  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                          float angularVelocity, int32_t colour, float alpha, float strength, int32_t category);
  void SetParticleGroupBox(float halfWidth, float halfHeight);  // a size of exactly 0 is 1
  void SetParticleGroupCircle(float radius);
  void SetParticleGroupPolygon();
  void AddParticleGroupPoint(float x, float y);  // ignored past the eighth or without a polygon
  // The slot of the new group, or -1 after a script error.
  int32_t EndParticleGroup();
  void DeleteParticleGroup(int32_t slot);
  void JoinParticleGroups(int32_t to, int32_t from);
  // The new particle's index; -1 when the maximum count is reached or after a script error.
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha,
                         int32_t category);
  void DeleteParticle(int32_t index);  // removed at the next step
  // Particles inside the region are removed at the next step; how many.
  int32_t DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
  int32_t DeleteParticlesInCircle(float x, float y, float radius);
  int32_t DeleteParticlesInPolygon(const float* xy, int32_t count);  // at most the first 8 points
  void SetParticleFlags(int32_t index, uint32_t flags);
  void SetParticleFlagsWhere(int32_t category, uint32_t flags);  // category 0: every particle
  void SetParticleGroupFlags(int32_t slot, uint32_t flags);
  float GetParticleGroupX(int32_t slot) const;
  float GetParticleGroupY(int32_t slot) const;
  float GetParticleGroupCentreX(int32_t slot) const;
  float GetParticleGroupCentreY(int32_t slot) const;
  float GetParticleGroupVelocityX(int32_t slot) const;
  float GetParticleGroupVelocityY(int32_t slot) const;
  float GetParticleGroupAngle(int32_t slot) const;            // degrees
  float GetParticleGroupAngularVelocity(int32_t slot) const;  // degrees per second
  float GetParticleGroupMass(int32_t slot) const;
  float GetParticleGroupInertia(int32_t slot) const;
  int32_t GetParticleGroupCount(int32_t slot) const;
  uint32_t GetParticleGroupFlags(int32_t slot) const;
  // Records of particles first .. last - 1 (what: 1 flags, 2 position, 4 velocity, 8 colour,
  // 16 category) through the buffer's typed writes; the buffer's position is set back after.
  void WriteParticleData(IBuffer* buffer, uint32_t what, int32_t first, int32_t last);
  void GetAllParticleData(IBuffer* buffer, uint32_t what);
  void GetParticleGroupData(int32_t slot, IBuffer* buffer, uint32_t what);
  void GetSingleParticleData(int32_t index, IBuffer* buffer, uint32_t what);
  // Through the particle draw seam; angle in radians.
  void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage);
  void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage, float xscale,
                        float yscale, float angle, int32_t colour, float alpha);
  int32_t ParticleCount() const;
  int32_t ParticleGroupCapacity() const { return static_cast<int32_t>(groupTable_.size()); }
  PhysicsParticleSystem* Particles() { return particles_; }
  const PhysicsParticleSystem* Particles() const { return particles_; }
  PendingParticleGroup pendingGroup;

  int32_t updateSpeed;
  int32_t iterations = 10;
  float scale;
  bool paused = false;
  CollisionCategorySlot slots[PHYSICS_CATEGORY_SLOTS];

 private:
  void RefreshFilters();
  const PhysicsParticleGroup* GroupAt(int32_t slot) const;
  static void ForgetGroup(void* world, PhysicsParticleGroup* group);
  b2World* world_;
  PhysicsWorldParts* parts_;
  PhysicsParticleSystem* particles_;
  std::vector<PhysicsParticleGroup*> groupTable_;  // null: a free slot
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
