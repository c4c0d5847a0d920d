// CPhysicsFixture: a reusable template of one collision shape with its material, bound to any
// number of instances; the fixture table of the whole run.
#pragma once
#include <cstdint>
#include <vector>

class b2Shape;

// The shape kinds, as Box2D numbers them.
enum PhysicsShapeType : int32_t {
  PHYSICS_SHAPE_NONE = -1,
  PHYSICS_SHAPE_CIRCLE = 0,
  PHYSICS_SHAPE_EDGE = 1,
  PHYSICS_SHAPE_POLYGON = 2,
  PHYSICS_SHAPE_CHAIN = 3,
};

constexpr int32_t PHYSICS_POLYGON_MAX_POINTS = 8;

class CPhysicsFixture {
 public:
  explicit CPhysicsFixture(int32_t fixtureId);
  ~CPhysicsFixture();
  CPhysicsFixture(const CPhysicsFixture&) = delete;
  CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

  // Each replaces the shape (lengths in metres). A value Box2D would refuse raises a script
  // error naming the rule and leaves the fixture as it was.
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  bool AddPoint(float x, float y);
  void ReservePoints(int32_t n);
  // Turns the collected points into the shape before a binding; objectName names the
  // instance's object in the errors. False when the shape could not be made.
  bool BuildShape(const char* objectName);
  PhysicsShapeType ShapeType() const;
  const b2Shape* Shape() const { return shape; }

  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  bool awake = true;
  int32_t pointCount = 0;
  int32_t pointCapacity = 0;
  bool hasPointArray = false;  // a polygon, chain or edge keeps its points; a box none
  std::vector<float> points;   // pointCapacity pairs {x, y}
  bool kinematic = false;
  bool chainLoop = false;
  int32_t id;
  float friction = 0.2f;
  float restitution = 0.0f;
  float density = 0.0f;
  bool sensor = false;
  uint32_t categoryBits = 1;
  uint32_t maskBits = 0xFFFF;
  int16_t groupIndex = 0;

 private:
  void ReplaceShape(b2Shape* next);
  b2Shape* shape = nullptr;
};

// The table: ids count from 1 and are never reused in a run.
CPhysicsFixture* CPhysicsFixture_Create();
CPhysicsFixture* CPhysicsFixture_Find(int32_t id);
// Bodies keep the fixtures made from it.
bool CPhysicsFixture_Delete(int32_t id);
void CPhysicsFixture_DeleteAll();
int32_t CPhysicsFixture_Count();
