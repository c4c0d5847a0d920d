// Physics particles in a world of their own: the group table, the pending definition, index
// order after removals and joins, records written into buffers, flags and refused values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/lib/buffer.h"
#include "engine/world/physics/physics_particles.h"
#include "engine/world/physics/physics_world.h"

namespace {

constexpr float kScale = 0.1f;

template <typename F>
std::string Raised(F&& call) {
  try {
    call();
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "?";
  }
  return "";
}

// A world without gravity, so particles stay where they were made.
struct World {
  CPhysicsWorld w{kScale, 60};
  World() { w.SetGravity(0.0f, 0.0f); }
  // A 10 x 10 pixel box group of category cat at (x, y): particles 1.5 m apart cover it once.
  int32_t Group(float x, float y, int32_t cat, float half = 10.0f) {
    w.BeginParticleGroup(0, 0, x, y, 0, 0, 0, 0, 0xFFFFFF, 1.0f, 1.0f, cat);
    w.SetParticleGroupBox(half, half);
    return w.EndParticleGroup();
  }
  std::vector<int64_t> Categories() const { return w.Particles()->user; }
};

TEST(PhysicsParticles, GroupSlotsTakeTheLowestFreeOneAsTheTableGrows) {
  World t;
  const int32_t capacities[] = {1, 3, 3, 6};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t.Group(100.0f * i, 0, i + 1), i);
    EXPECT_EQ(t.w.ParticleGroupCapacity(), capacities[i]);
  }
  t.w.DeleteParticleGroup(1);
  EXPECT_EQ(t.w.GetParticleGroupCount(1), 0);
  EXPECT_EQ(t.Group(0, 500, 9), 1);
  // A join frees the joined group's slot; a group is never joined with itself.
  t.w.JoinParticleGroups(2, 2);
  EXPECT_GT(t.w.GetParticleGroupCount(2), 0);
  t.w.JoinParticleGroups(0, 2);
  EXPECT_EQ(t.w.GetParticleGroupCount(2), 0);
  EXPECT_EQ(t.Group(0, 900, 9), 2);
  EXPECT_EQ(t.Group(0, 1200, 9), 4);
  EXPECT_EQ(t.Group(0, 1500, 9), 5);
  EXPECT_EQ(t.Group(0, 1800, 9), 6);
  EXPECT_EQ(t.w.ParticleGroupCapacity(), 10);
  // Two ends after one definition make two equal groups.
  EXPECT_EQ(t.w.GetParticleGroupCount(5), t.w.GetParticleGroupCount(6));
}

TEST(PhysicsParticles, PendingShapesKeepTheirScaledSizes) {
  World t;
  struct Case {
    float w, h, wantW, wantH;
  };
  const Case cases[] = {{0, 0, 1, 1}, {0, 10, 1, 10}, {3, -4, 3, -4}};
  for (const Case& c : cases) {
    t.w.SetParticleGroupBox(c.w, c.h);
    EXPECT_EQ(t.w.pendingGroup.shape, PendingParticleGroup::kBox);
    EXPECT_FLOAT_EQ(t.w.pendingGroup.halfWidth, c.wantW * kScale) << c.w;
    EXPECT_FLOAT_EQ(t.w.pendingGroup.halfHeight, c.wantH * kScale) << c.h;
  }
  t.w.SetParticleGroupCircle(-30.0f);
  EXPECT_FLOAT_EQ(t.w.pendingGroup.radius, 3.0f);
  // Points go to a polygon only, and the ninth is ignored.
  t.w.AddParticleGroupPoint(1, 1);
  EXPECT_EQ(t.w.pendingGroup.pointCount, 0);
  t.w.SetParticleGroupPolygon();
  for (int32_t i = 0; i < 9; ++i) t.w.AddParticleGroupPoint(10.0f * i, i == 8 ? 999.0f : 0.0f);
  EXPECT_EQ(t.w.pendingGroup.pointCount, 8);
  EXPECT_FLOAT_EQ(t.w.pendingGroup.points[14], 7.0f);
  // Begin keeps the shape; the definition holds the scaled and converted values.
  t.w.BeginParticleGroup(5, 6, 100, 200, 90, 10, 20, 180, 0x0000FF, 0.5f, 2.0f, 7);
  EXPECT_EQ(t.w.pendingGroup.shape, PendingParticleGroup::kPolygon);
  EXPECT_FLOAT_EQ(t.w.pendingGroup.x, 10.0f);
  EXPECT_FLOAT_EQ(t.w.pendingGroup.vy, 2.0f);
  EXPECT_FLOAT_EQ(t.w.pendingGroup.angle, -3.1415927f / 2.0f);
  EXPECT_FLOAT_EQ(t.w.pendingGroup.angularVelocity, 3.1415927f);
  EXPECT_EQ(t.w.pendingGroup.colour[0], 255);
  EXPECT_EQ(t.w.pendingGroup.colour[3], 127);
  EXPECT_EQ(t.w.pendingGroup.user, 7);
}

TEST(PhysicsParticles, GroupsFillTheirShapeAndReadBackInRoomUnits) {
  World t;
  t.w.Particles()->radius = 0.5f;  // stride 0.75 m
  t.w.BeginParticleGroup(0, 3, 100, 50, 30, 20, -10, 0, 0, 1.0f, 1.0f, 4);
  t.w.SetParticleGroupBox(30, 15);  // 6 x 3 metres
  const int32_t slot = t.w.EndParticleGroup();
  ASSERT_EQ(slot, 0);
  const int32_t n = t.w.GetParticleGroupCount(slot);
  EXPECT_EQ(n, 9 * 5);  // grid points -3, -2.25 .. 3 by -1.5 .. 1.5, the edges included
  EXPECT_FLOAT_EQ(t.w.GetParticleGroupX(slot), 100.0f);
  EXPECT_FLOAT_EQ(t.w.GetParticleGroupY(slot), 50.0f);
  EXPECT_NEAR(t.w.GetParticleGroupAngle(slot), -30.0f, 1e-4f);
  EXPECT_NEAR(t.w.GetParticleGroupVelocityX(slot), 20.0f, 1e-3f);
  EXPECT_NEAR(t.w.GetParticleGroupVelocityY(slot), -10.0f, 1e-3f);
  EXPECT_NEAR(t.w.GetParticleGroupMass(slot), n * 0.75f * 0.75f, 1e-3f);
  EXPECT_GT(t.w.GetParticleGroupInertia(slot), 0.0f);
  EXPECT_EQ(t.w.GetParticleGroupFlags(slot), 3u);
  t.w.SetParticleGroupFlags(slot, 4);
  EXPECT_EQ(t.w.GetParticleGroupFlags(slot), 4u);
  // The grid is centred on the group's position, whatever the angle.
  EXPECT_NEAR(t.w.GetParticleGroupCentreX(slot), 100.0f, 0.01f);
  EXPECT_NEAR(t.w.GetParticleGroupCentreY(slot), 50.0f, 0.01f);
  // Invalid slots read 0.
  for (int32_t bad : {-1, 1, 100}) {
    EXPECT_EQ(t.w.GetParticleGroupCount(bad), 0);
    EXPECT_EQ(t.w.GetParticleGroupMass(bad), 0.0f);
    EXPECT_EQ(t.w.GetParticleGroupX(bad), 0.0f);
  }
}

TEST(PhysicsParticles, ARigidGroupTurnsAsOneAndItsTransformFollows) {
  struct Case {
    uint32_t groupFlags;
    bool rigid;
  };
  for (const Case& c : {Case{2, true}, Case{0, false}}) {
    World t;
    t.w.Particles()->radius = 0.5f;
    // A quarter turn a second about (100, 100), drifting right at 30 pixels a second.
    t.w.BeginParticleGroup(0, c.groupFlags, 100, 100, 0, 30, 0, 90, 0, 1, 1, 0);
    t.w.SetParticleGroupBox(30, 15);
    const int32_t g = t.w.EndParticleGroup();
    const std::vector<float> start = t.w.Particles()->position;
    for (int32_t i = 0; i < 60; ++i) t.w.Update(60, false);
    const std::vector<float>& now = t.w.Particles()->position;
    const size_t last = start.size() - 2;
    auto distance = [&](const std::vector<float>& p) { return std::hypot(p[last] - p[0], p[last + 1] - p[1]); };
    if (c.rigid) {
      EXPECT_NEAR(t.w.GetParticleGroupAngle(g), 90.0f, 2.0f);
      EXPECT_NEAR(t.w.GetParticleGroupX(g), 130.0f, 1.0f);
      EXPECT_NEAR(t.w.GetParticleGroupY(g), 100.0f, 1.0f);
      EXPECT_NEAR(distance(now), distance(start), 0.01f * distance(start)) << "kept its shape";
      // The first corner (-3, -1.5) m turned a quarter clockwise on screen lies at (1.5, -3) m.
      EXPECT_NEAR(now[0], 13.0f + 1.5f, 0.1f);
      EXPECT_NEAR(now[1], 10.0f - 3.0f, 0.1f);
    } else {
      // Other groups keep the transform they were made with.
      EXPECT_EQ(t.w.GetParticleGroupAngle(g), 0.0f);
      EXPECT_FLOAT_EQ(t.w.GetParticleGroupX(g), 100.0f);
    }
  }
}

TEST(PhysicsParticles, RemovalsCloseUpTheIndicesInOrderAtTheNextStep) {
  World t;
  for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(t.w.CreateParticle(0, 10.0f * i, 0, 0, 0, 0, 1, i), i - 1);
  t.w.DeleteParticle(1);
  t.w.DeleteParticle(3);
  t.w.DeleteParticle(5);   // past the end: nothing
  t.w.DeleteParticle(-1);
  EXPECT_EQ(t.w.ParticleCount(), 5);
  t.w.Update(60, false);
  EXPECT_EQ(t.Categories(), (std::vector<int64_t>{1, 3, 5}));
  // Regions remove what lies inside at the next step and say how many.
  EXPECT_EQ(t.w.DeleteParticlesInCircle(30, 0, 5), 1);
  EXPECT_EQ(t.w.DeleteParticlesInBox(0, 0, 11, 1), 1);
  t.w.Update(60, false);
  EXPECT_EQ(t.Categories(), (std::vector<int64_t>{5}));
  const float triangle[] = {40, -10, 60, -10, 50, 10};
  EXPECT_EQ(t.w.DeleteParticlesInPolygon(triangle, 3), 1);
  // A region polygon keeps its first 8 points: the ninth and tenth would reach the particle.
  const float ten[] = {-5, -5, 0, -6, 5, -5, 6, 0, 5, 5, 0, 6, -5, 5, -6, 0, 300, -300, 300, 300};
  EXPECT_EQ(t.w.DeleteParticlesInPolygon(ten, 10), 0);
  EXPECT_EQ(t.w.DeleteParticlesInPolygon(ten, 2), 0) << "too few points: the 1 m box about the origin";
  t.w.CreateParticle(0, 5, 5, 0, 0, 0, 1, 6);
  EXPECT_EQ(t.w.DeleteParticlesInPolygon(ten, 2), 1);
}

TEST(PhysicsParticles, GroupsKeepTheirRangesThroughRemovalsAndJoins) {
  World t;
  const int32_t a = t.Group(0, 0, 1, 20);  // 3 x 3 grid points
  t.w.CreateParticle(0, 500, 500, 0, 0, 0, 1, 9);
  const int32_t b = t.Group(1000, 0, 2, 20);
  ASSERT_EQ(t.w.GetParticleGroupCount(a), 9);
  ASSERT_EQ(t.w.GetParticleGroupCount(b), 9);
  t.w.DeleteParticle(4);  // inside a
  t.w.Update(60, false);
  EXPECT_EQ(t.w.GetParticleGroupCount(a), 8);
  std::vector<int64_t> want(8, 1);
  want.push_back(9);
  want.insert(want.end(), 9, 2);
  EXPECT_EQ(t.Categories(), want);
  // b's particles move after a's; the lone particle goes before them.
  t.w.JoinParticleGroups(a, b);
  EXPECT_EQ(t.w.GetParticleGroupCount(a), 17);
  want.assign(1, 9);
  want.insert(want.end(), 8, 1);
  want.insert(want.end(), 9, 2);
  EXPECT_EQ(t.Categories(), want);
  Buffer_Standard buffer(0, buffer_grow, 1);
  t.w.GetParticleGroupData(a, &buffer, 16);
  ASSERT_GE(buffer.size, 17 * 4);
  int32_t first;
  std::memcpy(&first, buffer.data, 4);
  EXPECT_EQ(first, 1) << "the group's data starts with its own first particle";
}

TEST(PhysicsParticles, AGroupWithoutParticlesJoinsAndIsJoinedWithoutMovingOthers) {
  World t;
  t.w.CreateParticle(0, 500, 500, 0, 0, 0, 1, 9);
  t.w.Particles()->maxCount = 1;  // the next group gets no particles, only a place
  const int32_t empty = t.Group(0, 0, 1, 20);
  t.w.Particles()->maxCount = 0;
  const int32_t a = t.Group(200, 0, 2, 20);
  t.w.CreateParticle(0, 600, 500, 0, 0, 0, 1, 8);
  const int32_t b = t.Group(400, 0, 3, 20);
  ASSERT_EQ(t.w.GetParticleGroupCount(empty), 0);
  // The empty group takes b's particles, which move to the end; then it joins a.
  t.w.JoinParticleGroups(empty, b);
  EXPECT_EQ(t.w.GetParticleGroupCount(empty), 9);
  std::vector<int64_t> want{9};
  want.insert(want.end(), 9, 2);
  want.push_back(8);
  want.insert(want.end(), 9, 3);
  EXPECT_EQ(t.Categories(), want);
  t.w.JoinParticleGroups(a, empty);
  EXPECT_EQ(t.w.GetParticleGroupCount(a), 18);
  EXPECT_EQ(t.w.GetParticleGroupCount(empty), 0);
  want.assign({9, 8});
  want.insert(want.end(), 9, 2);
  want.insert(want.end(), 9, 3);
  EXPECT_EQ(t.Categories(), want);
  // Joining a group without particles only frees its slot.
  t.w.Particles()->maxCount = t.w.ParticleCount();
  const int32_t none = t.Group(0, 0, 4, 20);
  t.w.JoinParticleGroups(a, none);
  EXPECT_EQ(t.w.GetParticleGroupCount(a), 18);
  EXPECT_EQ(t.Categories(), want);
}

TEST(PhysicsParticles, AGroupEmptiedAtAStepLeavesItsSlotFree) {
  World t;
  const int32_t a = t.Group(0, 0, 1, 20);
  EXPECT_EQ(t.w.DeleteParticlesInBox(0, 0, 50, 50), 9);
  t.w.Update(60, false);
  // The group is gone: its slot reads as free, never as the freed group.
  EXPECT_EQ(t.w.GetParticleGroupCount(a), 0);
  EXPECT_EQ(t.w.GetParticleGroupMass(a), 0.0f);
  EXPECT_EQ(t.Group(0, 0, 1, 20), a);
  // A deleted group's slot is reused before LiquidFun-style removal has happened.
  t.w.DeleteParticleGroup(a);
  EXPECT_EQ(t.Group(300, 0, 3, 20), a);
  t.w.Update(60, false);
  EXPECT_EQ(t.w.GetParticleGroupCount(a), 9);
  EXPECT_EQ(t.w.ParticleCount(), 9);
}

TEST(PhysicsParticles, RecordsAreWrittenFieldByFieldAndThePositionIsSetBack) {
  World t;
  t.w.CreateParticle(0x21, 10, 20, 30, -40, 255, 0.5f, -7);
  t.w.CreateParticle(0, 1, 2, 3, 4, 0x123456, 1.0f, 8);
  struct Case {
    uint32_t what;
    int32_t bytesEach;
  };
  const Case cases[] = {{0, 0}, {1, 4}, {2, 8}, {4, 8}, {8, 4}, {16, 4}, {17, 8}, {31, 28}, {32, 0}, {63, 28}};
  for (const Case& c : cases) {
    Buffer_Standard buffer(64, buffer_grow, 1);
    buffer.Seek(0, 3);
    t.w.GetAllParticleData(&buffer, c.what);
    EXPECT_EQ(buffer.position, 3) << c.what;
    EXPECT_EQ(buffer.usedSize, c.bytesEach ? 3 + 2 * c.bytesEach : 0) << c.what;
  }
  Buffer_Standard buffer(0, buffer_grow, 1);
  t.w.GetSingleParticleData(0, &buffer, 31);
  ASSERT_GE(buffer.size, 28);
  uint32_t flags, argb;
  float p[4];
  int32_t category;
  std::memcpy(&flags, buffer.data, 4);
  std::memcpy(p, buffer.data + 4, 16);
  std::memcpy(&argb, buffer.data + 20, 4);
  std::memcpy(&category, buffer.data + 24, 4);
  EXPECT_EQ(flags, 0x21u);
  EXPECT_FLOAT_EQ(p[0], 10.0f);
  EXPECT_FLOAT_EQ(p[1], 20.0f);
  EXPECT_FLOAT_EQ(p[2], 30.0f);
  EXPECT_FLOAT_EQ(p[3], -40.0f);
  EXPECT_EQ(argb, 0x7FFF0000u);  // alpha 127, red 255
  EXPECT_EQ(category, -7);
  // Ranges outside the particles write nothing.
  for (int32_t index : {-1, 2, 2147483647}) {
    Buffer_Standard empty(8, buffer_fixed, 1);
    t.w.GetSingleParticleData(index, &empty, 31);
    EXPECT_EQ(empty.usedSize, 0) << index;
  }
  // An aligned buffer pads before each value, as its typed writes do.
  Buffer_Standard aligned(0, buffer_grow, 8);
  t.w.GetSingleParticleData(1, &aligned, 1 + 16);
  EXPECT_EQ(aligned.usedSize, 12);
  // A full fixed buffer drops what does not fit and stays as big as it was.
  Buffer_Standard small(6, buffer_fixed, 1);
  t.w.GetAllParticleData(&small, 31);
  EXPECT_EQ(small.size, 6);
  EXPECT_EQ(small.position, 0);
}

TEST(PhysicsParticles, FlagsAreSetByIndexOrByCategory) {
  World t;
  for (int32_t cat : {1, 2, 1, 0}) t.w.CreateParticle(0, 0, 0, 0, 0, 0, 1, cat);
  struct Case {
    int32_t category;
    uint32_t flags;
    std::vector<uint32_t> want;
  };
  const Case cases[] = {{1, 4, {4, 0, 4, 0}}, {2, 8, {4, 8, 4, 0}}, {0, 32, {32, 32, 32, 32}}, {5, 1, {32, 32, 32, 32}}};
  for (const Case& c : cases) {
    t.w.SetParticleFlagsWhere(c.category, c.flags);
    EXPECT_EQ(t.w.Particles()->flags, c.want) << c.category;
  }
  t.w.SetParticleFlags(2, 0);
  t.w.SetParticleFlags(4, 1);
  EXPECT_EQ(t.w.Particles()->flags, (std::vector<uint32_t>{32, 32, 0, 32}));
}

TEST(PhysicsParticles, RefusedValuesRaiseAndChangeNothing) {
  World t;
  const float nan = std::nanf("");
  EXPECT_NE(Raised([&] { t.w.CreateParticle(0, nan, 0, 0, 0, 0, 1, 0); }), "");
  EXPECT_NE(Raised([&] { t.w.CreateParticle(0, 0, 0, 1e30f, 0, 0, 1, 0); }), "");
  EXPECT_EQ(t.w.ParticleCount(), 0);
  EXPECT_NE(Raised([&] { t.w.EndParticleGroup(); }), "") << "no shape yet";
  EXPECT_NE(Raised([&] { t.w.BeginParticleGroup(0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 1, 0); }), "");
  t.w.SetParticleGroupBox(1e6f, 1e6f);  // 200 km of particles 1.5 m apart
  EXPECT_NE(Raised([&] { t.w.EndParticleGroup(); }), "");
  EXPECT_EQ(t.w.ParticleCount(), 0);
  EXPECT_EQ(t.w.ParticleGroupCapacity(), 0);
  // A polygon Box2D would refuse becomes its box of 1 m half extents.
  t.w.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  t.w.SetParticleGroupPolygon();
  t.w.AddParticleGroupPoint(0, 0);
  t.w.AddParticleGroupPoint(10, 0);
  EXPECT_EQ(t.w.EndParticleGroup(), 0);
  EXPECT_EQ(t.w.GetParticleGroupCount(0), 1);  // of the grid 1.5 m apart only (0, 0) lies within 1 m
  const float two[] = {0, 0, 10, 0};
  EXPECT_EQ(t.w.CreateParticle(0, 50, 50, 0, 0, 0, 1, 0), 1);  // 5 m away: outside
  EXPECT_EQ(t.w.DeleteParticlesInPolygon(two, 2), 1);
  // The maximum count stops creation.
  t.w.Particles()->maxCount = 3;
  EXPECT_EQ(t.w.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), 2);
  EXPECT_EQ(t.w.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), -1);
}

}  // namespace
