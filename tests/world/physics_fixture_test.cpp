// Fixture templates: their points, the polygon and chain rules, and the checks that keep
// values Box2D would stop the process on away from it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/world/physics/physics_checks.h"
#include "engine/world/physics/physics_fixture.h"

namespace {

// The message of the script error the call raised, "" when it raised none.
template <typename F>
std::string Raised(F&& call) {
  try {
    call();
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "?";
  }
  return "";
}

class PhysicsFixtures : public ::testing::Test {
 protected:
  void TearDown() override { CPhysicsFixture_DeleteAll(); }
};

TEST_F(PhysicsFixtures, IdsCountUpAndAreNeverReused) {
  CPhysicsFixture* a = CPhysicsFixture_Create();
  CPhysicsFixture* b = CPhysicsFixture_Create();
  EXPECT_EQ(b->id, a->id + 1);
  const int32_t gone = a->id;
  EXPECT_TRUE(CPhysicsFixture_Delete(gone));
  EXPECT_FALSE(CPhysicsFixture_Delete(gone));
  EXPECT_EQ(CPhysicsFixture_Find(gone), nullptr);
  EXPECT_EQ(CPhysicsFixture_Find(b->id), b);
  EXPECT_GT(CPhysicsFixture_Create()->id, b->id);
  // Defaults of a new template.
  EXPECT_FLOAT_EQ(b->friction, 0.2f);
  EXPECT_EQ(b->density, 0.0f);
  EXPECT_EQ(b->categoryBits, 1u);
  EXPECT_EQ(b->maskBits, 0xFFFFu);
  EXPECT_TRUE(b->awake);
  EXPECT_EQ(b->ShapeType(), PHYSICS_SHAPE_NONE);
}

TEST_F(PhysicsFixtures, PolygonPointsMustRunClockwiseOnScreenAndStayConvex) {
  struct Case {
    const char* name;
    float points[8];
    int32_t count;
    int32_t refusedAt;  // -1: every point accepted
  };
  const Case cases[] = {
      {"clockwise on screen", {0, 0, 1, 0, 1, 1}, 3, -1},
      {"anti-clockwise", {0, 0, 1, 1, 1, 0}, 3, 2},
      {"collinear passes the point test", {0, 0, 1, 0, 2, 0}, 3, -1},
      {"concave square", {0, 0, 2, 0, 1, 0.5f, 2, 2}, 4, 3},
  };
  for (const Case& c : cases) {
    CPhysicsFixture* f = CPhysicsFixture_Create();
    f->SetPolygonShape();
    for (int32_t i = 0; i < c.count; ++i) {
      bool added = false;
      const std::string error = Raised([&] { added = f->AddPoint(c.points[2 * i], c.points[2 * i + 1]); });
      if (i == c.refusedAt) {
        EXPECT_EQ(error, "ERROR: The polygon shape for fixture " + std::to_string(f->id) +
                             " is concave or ordered anti-clockwise")
            << c.name;
        EXPECT_EQ(f->pointCount, i + 1) << c.name << ": the refused point stays";
        break;
      }
      EXPECT_EQ(error, "") << c.name << " point " << i;
      EXPECT_TRUE(added) << c.name << " point " << i;
    }
  }
}

TEST_F(PhysicsFixtures, PointsGoOnlyWhereAShapeCollectsThem) {
  CPhysicsFixture* f = CPhysicsFixture_Create();
  EXPECT_EQ(Raised([&] { f->AddPoint(0, 0); }), "physics_fixture_add_point called without shape having been set");
  f->SetBoxShape(1, 2);
  EXPECT_EQ(Raised([&] { EXPECT_FALSE(f->AddPoint(0, 0)); }), "");
  EXPECT_TRUE(f->BuildShape("obj"));  // the box stays a box
  EXPECT_EQ(f->ShapeType(), PHYSICS_SHAPE_POLYGON);
  f->SetCircleShape(1);
  EXPECT_FALSE(f->AddPoint(0, 0));
  f->SetEdgeShape(0, 0, 1, 0);
  EXPECT_FALSE(f->AddPoint(2, 0));
  EXPECT_EQ(f->pointCount, 2);

  f->SetPolygonShape();
  for (int32_t i = 0; i < 8; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 8.0f;  // y points down: clockwise on screen
    ASSERT_TRUE(f->AddPoint(std::cos(a), std::sin(a))) << i;
  }
  EXPECT_FALSE(f->AddPoint(0, 0)) << "a ninth point";
  EXPECT_EQ(f->pointCount, 8);
  // A new polygon starts a new list: the old points take no part in the test.
  f->SetPolygonShape();
  EXPECT_EQ(f->pointCount, 0);
  EXPECT_TRUE(f->AddPoint(5, 5));
  EXPECT_TRUE(f->AddPoint(6, 5));
  EXPECT_TRUE(f->AddPoint(6, 6));
}

TEST_F(PhysicsFixtures, AChainGrowsByHalvesAndBuildsOpenOrClosed) {
  CPhysicsFixture* f = CPhysicsFixture_Create();
  f->SetChainShape(false);
  std::vector<int32_t> capacities{f->pointCapacity};
  for (int32_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(f->AddPoint(static_cast<float>(i), static_cast<float>(i % 2)));
    if (capacities.back() != f->pointCapacity) capacities.push_back(f->pointCapacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27}));
  EXPECT_TRUE(f->BuildShape("obj"));
  f->SetChainShape(true);
  EXPECT_TRUE(f->AddPoint(0, 0));
  EXPECT_TRUE(f->AddPoint(1, 0));
  EXPECT_NE(Raised([&] { f->BuildShape("obj"); }), "") << "a loop of two points";
  EXPECT_TRUE(f->AddPoint(1, 1));
  EXPECT_TRUE(f->BuildShape("obj"));
}

TEST_F(PhysicsFixtures, ShapesBox2DWouldStopOnAreRefusedWithTheRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CPhysicsFixture* f = CPhysicsFixture_Create();
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* rule;
  };
  const Case cases[] = {
      {"NaN radius", [&] { f->SetCircleShape(nan); }, "sizes must be finite numbers"},
      {"zero radius", [&] { f->SetCircleShape(0); }, "sizes must be at least 0.005 metres"},
      {"huge box", [&] { f->SetBoxShape(1e30f, 1); }, "sizes must be at most 1000000 metres"},
      {"negative box", [&] { f->SetBoxShape(1, -1); }, "sizes must be at least 0.005 metres"},
      {"point edge", [&] { f->SetEdgeShape(1, 1, 1, 1); }, "neighbouring points must lie further apart than 0.005 metres"},
      {"infinite edge", [&] { f->SetEdgeShape(0, 0, inf, 1); }, "lengths must be finite numbers"},
  };
  for (const Case& c : cases) {
    f->SetCircleShape(2);
    const std::string error = Raised(c.call);
    EXPECT_NE(error.find(c.rule), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(f->ShapeType(), PHYSICS_SHAPE_CIRCLE) << c.name << ": the old shape stays";
  }
  f->SetPolygonShape();
  EXPECT_NE(Raised([&] { f->AddPoint(nan, 0); }), "");
  EXPECT_EQ(f->pointCount, 0);
  // Three collinear points pass the point test but enclose nothing.
  f->AddPoint(0, 0);
  f->AddPoint(1, 0);
  f->AddPoint(2, 0);
  EXPECT_NE(Raised([&] { f->BuildShape("obj"); }).find("polygons must enclose an area"), std::string::npos);
  f->SetPolygonShape();
  f->AddPoint(0, 0);
  f->AddPoint(1, 0);
  EXPECT_EQ(Raised([&] { f->BuildShape("obj_few"); }), "Too few vertices in polygon shape fixture for obj_few");
}

TEST(PhysicsChecks, PolygonsAreJudgedAsBox2DBuildsThem) {
  struct Case {
    const char* name;
    std::vector<float> xy;
    bool accepted;
  };
  const Case cases[] = {
      {"triangle", {0, 0, 1, 0, 1, 1}, true},
      {"order does not matter to the hull", {0, 0, 1, 1, 1, 0}, true},
      {"two points", {0, 0, 1, 0}, false},
      {"collinear", {0, 0, 1, 0, 2, 0}, false},
      {"welded corner", {0, 0, 1, 0, 1.002f, 0.001f}, false},
      {"tiny area", {0, 0, 0.006f, 0, 0, 0.006f}, true},
      {"too flat", {0, 0, 1000, 0, 0, 1e-7f}, false},
      {"NaN", {0, 0, 1, 0, std::nanf(""), 1}, false},
      {"beyond the length limit", {0, 0, 1e30f, 0, 0, 1}, false},
      {"concave points make a hull", {0, 0, 2, 0, 1, 0.5f, 2, 2, 0, 2}, true},
  };
  for (const Case& c : cases) {
    const char* rule = PhysicsCheck_Polygon(c.xy.data(), static_cast<int32_t>(c.xy.size() / 2));
    EXPECT_EQ(rule == nullptr, c.accepted) << c.name << ": " << (rule ? rule : "accepted");
  }
}

// Outside debug mode a shape the library's own checks would stop on is refused with our rule;
// with the debug handler installed the library's condition is raised instead. An edge, which
// the library never checks, keeps our rule either way.
TEST_F(PhysicsFixtures, TheDebugHandlerRaisesTheLibrarysFailedCondition) {
  struct Case {
    const char* name;
    std::function<void(CPhysicsFixture*)> shape;
    const char* rule;       // the text without the handler
    const char* condition;  // the whole text with it
  };
  const auto points = [](CPhysicsFixture* f, std::vector<float> xy) {
    for (size_t i = 0; i + 1 < xy.size(); i += 2) f->AddPoint(xy[i], xy[i + 1]);
  };
  const Case cases[] = {
      {"collinear polygon", [&](CPhysicsFixture* f) { f->SetPolygonShape(); points(f, {0, 0, 1, 0, 2, 0}); },
       "polygons must enclose an area", "false "},
      {"welded polygon", [&](CPhysicsFixture* f) { f->SetPolygonShape(); points(f, {0, 0, 1, 0, 1.002f, 0.001f}); },
       "polygon points must lie further apart than 0.005 metres", "false "},
      {"one-point chain", [&](CPhysicsFixture* f) { f->SetChainShape(false); points(f, {0, 0}); },
       "chains need 2 points or more", "count >= 2 "},
      {"two-point loop", [&](CPhysicsFixture* f) { f->SetChainShape(true); points(f, {0, 0, 1, 0}); },
       "chain loops need 3 points or more", "count >= 3 "},
      {"chain with a repeated point", [&](CPhysicsFixture* f) { f->SetChainShape(false); points(f, {0, 0, 1, 0, 1, 0}); },
       "neighbouring points must lie further apart than 0.005 metres",
       "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "},
  };
  for (const bool debug : {false, true}) {
    if (debug) Physics_InstallAssertHandler();
    for (const Case& c : cases) {
      CPhysicsFixture* f = CPhysicsFixture_Create();
      c.shape(f);
      const std::string error = Raised([&] { f->BuildShape("obj"); });
      if (debug)
        EXPECT_EQ(error, c.condition) << c.name;
      else
        EXPECT_NE(error.find(c.rule), std::string::npos) << c.name << ": " << error;
    }
  }
  const std::vector<float> two = {0, 0, 1, 0};
  EXPECT_EQ(Raised([&] { PhysicsCheck_Polygon(two.data(), 2); }), "3 <= count && count <= b2_maxPolygonVertices ");
  CPhysicsFixture* edge = CPhysicsFixture_Create();
  EXPECT_NE(Raised([&] { edge->SetEdgeShape(1, 1, 1, 1); }).find("neighbouring points must lie further apart"),
            std::string::npos);
  EXPECT_EQ(Raised([] { Physics_AssertHandler(true, L"count >= 2"); }), "");
  g_PhysicsAssertCallback = [](bool, const wchar_t*) {};
}

}  // namespace
