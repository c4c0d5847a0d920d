// Bodies that move by the game's own physics, on the game's generated data file: momentum and
// the radius queries, the repair of stuck positions, the limp-body and enemy steps, and soft
// bodies of nodes and links, in an empty room laid out by each test. Solids and bodies collide
// by the one-pixel collision box stretched to their size; the bodies' own events, the nodes'
// and the region lookup of another area are doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::Play;
using Vars = std::vector<std::pair<std::string, double>>;

constexpr const char* kRoom = "__unused_room_1";
constexpr const char* kBody = "obj_testtube_what";  // any object with no part in the world
constexpr double kBodyW = 16, kBodyH = 32;

void Nothing(KXObjectBase*, KXObjectBase*) {}

std::vector<std::string> s_Regions;  // where update_region was called from

// update_region: notes where the caller stood and gives it region 7.
RValue* NoteRegion(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  CInstance* in = static_cast<CInstance*>(self);
  s_Regions.push_back(Play::Text(*Value(Play::VarReal(in, "x")).raw()) + "," +
                      Play::Text(*Value(Play::VarReal(in, "y")).raw()));
  Play::SetVarReal(in, "region", 7);
  return result;
}

// place_meeting, noting each point it is asked about before it answers.
TSLBuiltinFn s_PlaceMeeting = nullptr;
std::vector<std::pair<double, double>> s_Probes;
void NotePlaceMeeting(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (argc >= 2) s_Probes.emplace_back(RValueAsReal(&args[0]), RValueAsReal(&args[1]));
  s_PlaceMeeting(result, self, other, argc, args);
}

// A soft body's owner: every link pulled once with the strong constraint.
void PullLinks(KXObjectBase* self, KXObjectBase*) {
  CInstance* owner = static_cast<CInstance*>(self);
  Value a, b, length;
  Play::Var(owner, "link_a", a.raw());
  Play::Var(owner, "link_b", b.raw());
  Play::Var(owner, "link_length", length.raw());
  const int32_t strong = GameTable_Find("tsl_Script_softbody_constraint_strong");
  for (int32_t i = 0; i < Play::VarReal(owner, "link_count"); ++i) {
    Value args[] = {a[i], b[i], length[i]}, result;
    RValue* argv[] = {args[0].raw(), args[1].raw(), args[2].raw()};
    g_GameFunctionTable[strong].function.script(self, self, result.raw(), 3, argv);
  }
}

class Bodies : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() {
    vnharness::SharedPlay::Options().room = kRoom;
    const int32_t i = GameTable_Find("tsl_Script_update_region");
    ASSERT_GE(i, 0);
    g_GameFunctionTable[i].function = CompiledFunction{.script = NoteRegion};
  }
  void SetUp() override {
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    Enter(kRoom);
    for (const char* e : {"Create_0", "Step_0", "Draw_0"}) Swap(std::string("tsl_Object_") + kBody + "_" + e);
    for (const char* e : {"Create_0", "Step_0", "Collision_obj_player", "Draw_0"}) {
      Swap(std::string("tsl_Object_obj_softbody_node_") + e);
    }
    for (const char* e : {"Create_0", "Destroy_0", "Alarm_0", "Step_0", "Other_5", "Draw_0"}) {
      Swap(std::string("tsl_Object_obj_minecart_") + e);
    }
    Play::SetGlobalReal("fr", 1);
    s_Regions.clear();
    ASSERT_NE(play().Place("obj_firstframe", 0, 0), nullptr) << play().lastError;
    play().Step(1);  // past the room's first step: planes count
    play().debug.lines.clear();
    play().release.lines.clear();
  }
  void Swap(const std::string& name) {
    ASSERT_GT(play().Swap(name.c_str(), CompiledFunction{.event = Nothing}), 0) << name;
  }

  static void Shape(CInstance* in, double w, double h) {
    Play::SetVarReal(in, "mask_index", SPR_collision_box);
    Play::SetVarReal(in, "image_xscale", w);
    Play::SetVarReal(in, "image_yscale", h);
  }
  CInstance* Block(double x, double y, double w, double h) {
    CInstance* in = play().Place("obj_block", static_cast<float>(x), static_cast<float>(y));
    EXPECT_NE(in, nullptr) << play().lastError;
    if (!in) return nullptr;
    Shape(in, w, h);
    Play::SetVarReal(in, "draw_layer", 0);
    return in;
  }
  // A 16 x 32 body of plane 0 at rest, with what the world's checks and the physics read.
  CInstance* Body(double x, double y, const Vars& vars = {}) {
    Vars all = {{"draw_layer", 0}, {"hsp", 0},       {"vsp", 0},      {"jumpdown", 0},  {"is_player", 0},
                {"on_cable", 0},   {"state", 0},     {"timestep", 1}, {"slope_tolerance", 20},
                {"slope_slowdown", 0.707}, {"on_slope", 0}, {"buffer", 1}, {"max_spd", 20}, {"region", 7}};
    for (const auto& v : vars) {
      bool replaced = false;
      for (auto& a : all) {
        if (a.first == v.first) {
          a.second = v.second;
          replaced = true;
        }
      }
      if (!replaced) all.push_back(v);
    }
    CInstance* in = play().Place(kBody, static_cast<float>(x), static_cast<float>(y), all);
    EXPECT_NE(in, nullptr) << play().lastError;
    if (in) Shape(in, kBodyW, kBodyH);
    return in;
  }
  // A script of the game run as self, as the physics scripts call it.
  Value Call(CInstance* self, const char* script, std::initializer_list<Value> args = {}) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    EXPECT_GE(i, 0) << script;
    Value result;
    if (i < 0) return result;
    std::vector<Value> held(args);
    std::vector<RValue*> argv;
    for (Value& a : held) argv.push_back(a.raw());
    try {
      g_GameFunctionTable[i].function.script(self, self, result.raw(), static_cast<int>(argv.size()), argv.data());
    } catch (const KXTSLException& e) {
      ADD_FAILURE() << script << " raised: " << (e.Message() ? e.Message() : "?");
    }
    return result;
  }
  static double X(CInstance* in) { return Play::VarReal(in, "x"); }
  static double Y(CInstance* in) { return Play::VarReal(in, "y"); }
  static double R(CInstance* in, const char* name) { return Play::VarReal(in, name, -12345); }
  static void Set(CInstance* in, const char* name, double v) { Play::SetVarReal(in, name, v); }
  // A variable holding an instance, as its id (instance references included).
  static double Id(CInstance* in, const char* name) {
    Value v;
    if (!Play::Var(in, name, v.raw())) return -12345;
    return v.real();
  }
  // The debug output's lines, without their line ends.
  std::vector<std::string> Said() {
    std::vector<std::string> out;
    for (vnharness::LineConsole* c : {&play().debug, &play().release}) {
      for (std::string l : c->Lines()) {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        out.push_back(l);
      }
    }
    return out;
  }
  int32_t Said(const std::string& line) {
    int32_t n = 0;
    for (const std::string& l : Said()) n += l == line;
    return n;
  }
};

// ---- Momentum and radius queries ----------------------------------------------------------

TEST_F(Bodies, MomentumIsSummedInSinglePrecisionAndLeavesNoBuiltInMotion) {
  struct Case {
    const char* what;
    double hsp, vsp, angle, amount;
    double endHsp, endVsp, direction;
    double within;
  };
  const Case cases[] = {
      {"along the motion", 1, 0, 0, 2, 3, 0, 0, 1e-12},
      {"straight up from rest", 0, 0, 90, 2, 0, -2, 90, 1e-7},
      {"nothing added to 0.1", 0.1, 0, 0, 0, 0.100000001490116, 0, 0, 1e-15},
      {"nothing added to rest", 0, 0, 135, 0, 0, 0, 0, 1e-12},
      {"a negative amount pushes back", 3, -1, 0, -5, -2, -1, 153.435, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* b = Body(100, 100, {{"hsp", c.hsp}, {"vsp", c.vsp}});
    Call(b, "momentum_add", {c.angle, c.amount});
    EXPECT_NEAR(R(b, "hsp"), c.endHsp, c.within);
    EXPECT_NEAR(R(b, "vsp"), c.endVsp, c.within);
    EXPECT_NEAR(R(b, "direction"), c.direction, 1e-3);
    for (const char* v : {"hspeed", "vspeed", "speed"}) EXPECT_EQ(R(b, v), 0) << v;
    EXPECT_EQ(X(b), 100);
    play().Step(1);
    EXPECT_EQ(X(b), 100) << "the runner does not move it";
    EXPECT_EQ(Y(b), 100);
  }
  // Straight up from rest: the cosine's single-precision remainder, not a clean 0.
  CInstance* up = Body(100, 100);
  Call(up, "momentum_add", {90, 2});
  EXPECT_NE(R(up, "hsp"), 0);
  EXPECT_NEAR(R(up, "hsp"), -8.7e-08, 1e-9);
  EXPECT_EQ(R(up, "hsp"), static_cast<double>(static_cast<float>(R(up, "hsp"))));
}

TEST_F(Bodies, RadiusQueriesTestTheCentreAndTheirFewPointsOnly) {
  // One 1 x 1 body at (100, 100) is asked about blocks placed around it.
  struct Case {
    const char* what;
    double bx, by;  // a 1 x 1 block
    const char* script;
    double r, angle;
    bool answer;
    std::vector<std::pair<double, double>> probes;
  };
  const Case cases[] = {
      {"nothing near: all five points", 300, 300, "place_meeting_radius", 3, 0, false,
       {{100, 100}, {103, 100}, {97, 100}, {100, 103}, {100, 97}}},
      {"only the left point meets", 97, 100, "place_meeting_radius", 3, 0, true, {{100, 100}, {103, 100}, {97, 100}}},
      {"only a diagonal point meets", 103, 97, "place_meeting_radius", 3, 0, false,
       {{100, 100}, {103, 100}, {97, 100}, {100, 103}, {100, 97}}},
      {"a radius within 1e-05 of 0: one test", 300, 300, "place_meeting_radius", 0.000001, 0, false, {{100, 100}}},
      {"a negative radius swaps each pair", 103, 100, "place_meeting_radius", -3, 0, true,
       {{100, 100}, {97, 100}, {103, 100}}},
      {"the point in the direction meets", 100, 95, "place_meeting_radius_dir", 5, 90, true, {{100, 100}, {100, 95}}},
      {"the point against the direction is not asked", 100, 105, "place_meeting_radius_dir", 5, 90, false,
       {{100, 100}, {100, 95}}},
      {"a centre that meets answers at once", 100, 100, "place_meeting_radius_dir", 5, 90, true, {{100, 100}}},
      {"no radius: the same point twice", 300, 300, "place_meeting_radius_dir", 0, 45, false, {{100, 100}, {100, 100}}},
  };
  const int32_t index = Function_FindBuiltIn("place_meeting");
  ASSERT_GE(index, 0);
  const char* name;
  int32_t count;
  Function_Get(index, &name, &s_PlaceMeeting, &count);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Function_ReplaceByName("place_meeting", NotePlaceMeeting);
    Block(c.bx, c.by, 1, 1);
    CInstance* b = Body(100, 100);
    Shape(b, 1, 1);
    s_Probes.clear();
    const Value v = std::string(c.script) == "place_meeting_radius"
                        ? Call(b, c.script, {100, 100, OBJ_block, c.r})
                        : Call(b, c.script, {100, 100, OBJ_block, c.r, c.angle});
    EXPECT_EQ(kit::truth(v), c.answer);
    ASSERT_EQ(s_Probes.size(), c.probes.size());
    for (size_t i = 0; i < c.probes.size(); ++i) {
      EXPECT_NEAR(s_Probes[i].first, c.probes[i].first, 1e-4) << i;
      EXPECT_NEAR(s_Probes[i].second, c.probes[i].second, 1e-4) << i;
    }
    EXPECT_EQ(X(b), 100) << "the body stays where it was";
    EXPECT_EQ(Y(b), 100);
  }
  Function_ReplaceByName("place_meeting", s_PlaceMeeting);
}

// ---- Stuck-position repair ------------------------------------------------------------------

class Repair : public Bodies {
 protected:
  // Solid blocks over [x0, x1) x [y0, y1), pixel rows with holes split around them.
  void FillExcept(int x0, int y0, int x1, int y1, const std::vector<std::pair<int, int>>& holes) {
    int band = y0;
    for (int y = y0; y <= y1; ++y) {
      std::vector<int> gaps;
      for (const auto& h : holes) {
        if (h.second == y) gaps.push_back(h.first);
      }
      if (y < y1 && gaps.empty()) continue;
      if (y > band) Block(x0, band, x1 - x0, y - band);
      band = y + 1;
      if (y == y1) break;
      std::sort(gaps.begin(), gaps.end());
      int from = x0;
      for (int g : gaps) {
        if (g > from) Block(from, y, g - from, 1);
        from = g + 1;
      }
      if (x1 > from) Block(from, y, x1 - from, 1);
    }
  }
  // A 1 x 1 body with a 16 x 16 sprite, so the walk back gives up after 17 steps.
  CInstance* Point(double x, double y) {
    CInstance* b = Body(x, y, {{"sprite_index", SPR_door}});
    Shape(b, 1, 1);
    return b;
  }
  // The free spot at (hx, hy), clear by two pixels along both axes, in a solid square
  // around it; everything else within reach is solid.
  void OnlyFreeSpot(int hx, int hy) {
    FillExcept(hx - 40, hy - 40, hx + 40, hy + 40, {{hx, hy}, {hx + 2, hy}, {hx - 2, hy}, {hx, hy + 2}, {hx, hy - 2}});
  }
  std::string Resolved() {
    for (const std::string& l : Said()) {
      if (l.rfind("POSITION RESOLVED IN ", 0) == 0) return l;
    }
    return "(no report)";
  }
};

TEST_F(Repair, AFreeProjectedPointIsKeptAndTheRepairIsReported) {
  CInstance* b = Body(300, 100);  // where the glitched step left it
  Call(b, "physics_fix_glitched_position", {100, 100, 40, 6, -4});
  EXPECT_EQ(X(b), 106);
  EXPECT_EQ(Y(b), 96);
  EXPECT_EQ(Said(), (std::vector<std::string>{"///////////////////////////////////",
                                              "ATTEMPTING TO FIX GLITCHED POSITION. 200 > 40",
                                              "GLITCHED POSITION. (300,100)", "POSITION RESOLVED IN 0 ITERATIONS",
                                              "FIXED POSITION. (106,96)", "///////////////////////////////////"}));
}

TEST_F(Repair, TheWalkBackTakesTheFirstClearPointTowardTheStart) {
  struct Case {
    const char* what;
    double x0, y0, hsp0, vsp0;
    double endX, endY;
    const char* report;
  };
  // A solid bar over x 95-104 of row 100; the spot must be clear two pixels beyond too.
  const Case cases[] = {
      {"no step: the walk goes right", 100, 100, 0, 0, 105, 100, "POSITION RESOLVED IN 5 ITERATIONS"},
      {"back toward a start on the left", 80, 100, 20, 0, 94, 100, "POSITION RESOLVED IN 6 ITERATIONS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Block(95, 100, 10, 1);
    CInstance* b = Point(0, 0);
    Call(b, "physics_fix_glitched_position", {c.x0, c.y0, 32, c.hsp0, c.vsp0});
    EXPECT_NEAR(X(b), c.endX, 1e-4);
    EXPECT_NEAR(Y(b), c.endY, 1e-4);
    EXPECT_EQ(Resolved(), c.report);
  }
}

TEST_F(Repair, TheRingsAroundTheProjectedPointKeepOnlyASpotNearerThanTheLimit) {
  // Positions are single precision and collisions round them, so each ring point is given by
  // the pixel it lands on; the starts' fractions keep the wanted point apart from every earlier
  // one. The walk back (17 passes) runs right along row 200 into solid ground.
  struct Case {
    const char* what;
    double px, py;  // the projected point
    int hx, hy;     // the pixel of the only free ring point
    double maxdist;
    const char* report;
    bool kept;
  };
  const Case cases[] = {
      {"first ring, straight up", 100.45, 200.2, 100, 199, 32, "POSITION RESOLVED IN 63 ITERATIONS", true},
      {"second ring at 340 degrees, limit 3", 100.7, 200.06, 103, 201, 3, "POSITION RESOLVED IN 124 ITERATIONS", true},
      {"second ring at 350 degrees, limit 3: the radius has reached it", 100.58, 200.3, 103, 201, 3,
       "POSITION RESOLVED IN 125 ITERATIONS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OnlyFreeSpot(c.hx, c.hy);
    CInstance* b = Point(0, 0);
    const double x0 = c.px + 20, y0 = c.py;
    Call(b, "physics_fix_glitched_position", {x0, y0, c.maxdist, -20, 0});
    EXPECT_EQ(Resolved(), c.report);
    if (c.kept) {
      EXPECT_EQ(std::floor(X(b) + 0.5), c.hx);
      EXPECT_EQ(std::floor(Y(b) + 0.5), c.hy);
      EXPECT_GT(std::hypot(X(b) - c.px, Y(b) - c.py), 0.9) << "a ring point, not the projected one";
    } else {
      EXPECT_NEAR(X(b), x0, 1e-4);
      EXPECT_NEAR(Y(b), y0, 1e-4);
    }
  }
}

TEST_F(Repair, ABuriedBodySearchesOnlyUpToTheLimitAndGoesBackToTheStart) {
  struct Case {
    const char* what;
    double sprite;
    double maxdist;
    const char* report;
  };
  const Case cases[] = {
      {"a 16 px sprite: 17 walk passes, then 32 rings", SPR_door, 32, "POSITION RESOLVED IN 1169 ITERATIONS"},
      {"no sprite: one walk pass", -1, 32, "POSITION RESOLVED IN 1153 ITERATIONS"},
      {"a limit of half a pixel: the centre's ring only", SPR_door, 0.5, "POSITION RESOLVED IN 53 ITERATIONS"},
      {"no limit: no search", SPR_door, 0, "POSITION RESOLVED IN 0 ITERATIONS"},
      {"a negative limit: no search", SPR_door, -5, "POSITION RESOLVED IN 0 ITERATIONS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Block(-1000, -1000, 2000, 2000);
    CInstance* b = Body(50, 50, {{"sprite_index", c.sprite}});
    Call(b, "physics_fix_glitched_position", {10, 20, c.maxdist, 30, -12});
    EXPECT_EQ(Resolved(), c.report);
    EXPECT_EQ(X(b), 10);
    EXPECT_EQ(Y(b), 20);
    EXPECT_EQ(Said("FIXED POSITION. (40,8)"), 1) << "reported at the projected point";
  }
}

// ---- Limp bodies ------------------------------------------------------------------------------

TEST_F(Bodies, ALimpBodyFallsSlowsBouncesOffWallsAndLands) {
  struct Case {
    const char* what;
    double fr;
    bool onGround;
    double hsp, vsp, maxSpd;
    double wallGap;  // NAN: no wall; else the gap to a wall on the right
    double endHsp, endVsp, endFrict, dx, dy;
  };
  const double none = NAN;
  const Case cases[] = {
      {"on the ground friction stops, never reverses", 1, true, 0.5, 0, 20, none, 0, 0, 0.8, 0, 0},
      {"in the air: gravity and the air's friction", 1, false, 1, 0, 20, none, 0.7, 0.6, 0.3, 0.7, 0.6},
      {"a speed within 1e-05 of 0 is no speed", 1, false, 0.000005, 0, 20, none, 0.000005, 0.6, 0.3, 0.000005, 0.6},
      {"into a wall: flush, then a quarter back", 1, false, 8, 0, 20, 5, -1.925, 0.6, 0.3, 5 - 1.925, 0.6},
      {"capped before the wall", 1, false, 30, 0, 20, 5, -5, 0.6, 0.3, 0, 0.6},
      {"a falling body lands without a bounce", 1, false, 0, 6, 20, none, 0, 0, 0.3, 0, 3},
      {"double time", 2, false, 2, 0, 20, none, 1.4, 1.2, 0.3, 2.8, 2.4},
      {"frozen time moves nothing", 0, false, 3, 0, 20, none, 3, 0, 0.3, 0, 0},
      {"frozen time still lands a falling body", 0, true, 3, 4, 20, none, 3, 0, 0.8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Play::SetGlobalReal("fr", c.fr);
    Block(0, 400, 800, 40);  // the floor, top at 400
    const double x0 = 200, y0 = c.onGround ? 400 - kBodyH : (c.vsp > 0 ? 400 - kBodyH - 3 : 100);
    if (!std::isnan(c.wallGap)) Block(x0 + kBodyW + c.wallGap, 0, 32, 400);
    CInstance* b = Body(x0, y0, {{"hsp", c.hsp}, {"vsp", c.vsp}, {"max_spd", c.maxSpd}, {"timestep", 0}});
    Call(b, "ragdoll_physics");
    EXPECT_NEAR(R(b, "hsp"), c.endHsp, 1e-9);
    EXPECT_NEAR(R(b, "vsp"), c.endVsp, 1e-9);
    EXPECT_NEAR(R(b, "frict"), c.endFrict, 1e-9);
    EXPECT_EQ(R(b, "timestep"), 1);
    EXPECT_NEAR(X(b) - x0, c.dx, 1e-4);
    EXPECT_NEAR(Y(b) - y0, c.dy, 1e-4);
    EXPECT_EQ(Said("///////////////////////////////////"), 0) << "no repair";
  }
}

TEST_F(Bodies, ALimpBodyRidingAMineCartPassesThroughWalls) {
  Block(200 + kBodyW + 5, 0, 32, 400);
  CInstance* cart = play().Place("obj_minecart", 190, 90);
  ASSERT_NE(cart, nullptr) << play().lastError;
  Shape(cart, 40, 40);
  CInstance* b = Body(200, 100, {{"hsp", 8}});
  Call(b, "ragdoll_physics");
  EXPECT_NEAR(R(b, "hsp"), 7.7, 1e-9);
  EXPECT_NEAR(X(b), 207.7, 1e-4);
  // Off the cart the same move stops at the wall.
  CInstance* c = Body(200, 200, {{"hsp", 8}});
  Call(c, "ragdoll_physics");
  EXPECT_NEAR(R(c, "hsp"), -1.925, 1e-9);
}

TEST_F(Bodies, ALimpBodyKeepsItsRegionAndCallsTheRepairPastTheGlitchLimit) {
  // On the ground at four times speed, a start speed h moves the body 4 h - 12.8 while the
  // limit stays at its 32 px least.
  struct Case {
    const char* what;
    double hsp, region;
    double endX;  // from 200
    std::vector<std::string> regions;
    int repairs;
  };
  const Case cases[] = {
      {"33 px: repaired to one plain step", 11.45, 7, 211.45, {"233,368"}, 1},
      {"32 px: kept", 11.2, 7, 232, {"232,368"}, 0},
      {"standing still in a known region", 0, 7, 200, {}, 0},
      {"standing still in an unknown region", 0, -1, 200, {"200,368"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Play::SetGlobalReal("fr", 4);
    Block(0, 400, 800, 40);
    CInstance* b = Body(200, 400 - kBodyH, {{"hsp", c.hsp}, {"region", c.region}});
    Call(b, "ragdoll_physics");
    EXPECT_NEAR(X(b), c.endX, 1e-4);
    EXPECT_EQ(Y(b), 400 - kBodyH);
    EXPECT_EQ(s_Regions, c.regions);
    EXPECT_EQ(Said("///////////////////////////////////"), 2 * c.repairs);
    EXPECT_EQ(Said("ATTEMPTING TO FIX GLITCHED POSITION. 33 > 32"), c.repairs);
  }
}

// ---- Enemies ----------------------------------------------------------------------------------

TEST_F(Bodies, AnEnemyStepsWithItsOwnGravityFrictionAndCaps) {
  struct Case {
    const char* what;
    double fr;
    bool onGround;
    double hsp, vsp, state;
    double wallGap;  // NAN: no wall; else the gap to a wall on the left
    double endHsp, endVsp, dx, dy;
  };
  const double none = NAN;
  const Case cases[] = {
      {"ground friction", 1, true, 3, 0, 0, none, 2.6, 0, 2.6, 0},
      {"braking in state 3", 1, true, 3, 0, 3, none, 2, 0, 2, 0},
      {"no friction in the air", 1, false, 3, 0, 0, none, 3, 0.5, 3, 0.5},
      {"fast fall capped at 20", 1, false, 0, 25, 0, none, 0, 20, 0, 20},
      {"fast run capped at 20", 1, false, -30, 0, 0, none, -20, 0.5, -20, 0.5},
      {"into a wall in the air: flush, then a quarter back", 1, false, -8, 0, 0, 4, 2, 0.5, -4 + 2, 0.5},
      {"into a wall on the ground", 1, true, -8, 0, 0, 4, 1.9, 0, -4 + 1.9, 0},
      {"frozen time", 0, false, 3, 2, 3, none, 3, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Play::SetGlobalReal("fr", c.fr);
    Block(0, 400, 800, 40);
    const double x0 = 300, y0 = c.onGround ? 400 - kBodyH : 100;
    if (!std::isnan(c.wallGap)) Block(x0 - c.wallGap - 32, 0, 32, 400);
    CInstance* e = Body(x0, y0, {{"hsp", c.hsp}, {"vsp", c.vsp}, {"state", c.state}, {"timestep", 1}});
    Call(e, "AI_physics");
    EXPECT_NEAR(R(e, "hsp"), c.endHsp, 1e-9);
    EXPECT_NEAR(R(e, "vsp"), c.endVsp, 1e-9);
    EXPECT_NEAR(X(e) - x0, c.dx, 1e-4);
    EXPECT_NEAR(Y(e) - y0, c.dy, 1e-4);
    EXPECT_EQ(R(e, "timestep"), 1) << "an enemy's own";
    EXPECT_EQ(R(e, "on_slope"), 0);
  }
}

TEST_F(Bodies, AnEnemyMovedAlongASlopeIsNotMovedAgain) {
  Block(0, 300, 1200, 40);
  for (int k = 0; k < 60; ++k) Block(150 + k, 300 - (k + 1), 1, k + 1);  // rising to the right
  CInstance* e = Body(150 - kBodyW, 300 - kBodyH, {{"hsp", 4}});
  const double x0 = X(e), y0 = Y(e);
  Call(e, "AI_physics");
  EXPECT_EQ(R(e, "on_slope"), 1);
  EXPECT_NEAR(R(e, "hsp"), 3.6, 1e-9);
  EXPECT_NEAR(X(e) - x0, 3.6 * 0.707, 1e-4) << "the slope's move only";
  EXPECT_LT(Y(e), y0);
  // The region is looked up once the enemy is away from its frame-start spot.
  EXPECT_EQ(s_Regions.size(), 1u);
}

TEST_F(Bodies, AnEnemyInAnUnknownRegionLooksItUpWithoutMoving) {
  Play::SetGlobalReal("fr", 0);
  CInstance* e = Body(300, 100, {{"region", -1}});
  Call(e, "AI_physics");
  EXPECT_EQ(s_Regions, (std::vector<std::string>{"300,100"}));
  EXPECT_EQ(R(e, "region"), 7);
}

// ---- Soft bodies ------------------------------------------------------------------------------

class SoftBodies : public Bodies {
 protected:
  CInstance* Node(double x, double y, bool pinned) {
    CInstance* n = play().Place("obj_softbody_node", static_cast<float>(x), static_cast<float>(y),
                                {{"hsp", 0}, {"vsp", 0}, {"obStatic", pinned ? 1.0 : 0.0}});
    EXPECT_NE(n, nullptr) << play().lastError;
    return n;
  }
  CInstance* Owner() { return Body(500, 500); }
};

TEST_F(SoftBodies, AStretchedLinkIsPulledBackToItsLengthWithAnImpulse) {
  struct Case {
    const char* what;
    const char* script;
    double ax, ay, bx, by;
    bool aPinned, bPinned;
    double length;
    double aEndX, aEndY, bEndX, bEndY;
    double aHsp, aVsp, bHsp, bVsp;
  };
  const Case cases[] = {
      {"two free nodes", "softbody_constraint", 0, 0, 30, 0, false, false, 20, 5, 0, 25, 0, 1, 0, -1, 0},
      {"two free nodes, strong", "softbody_constraint_strong", 0, 0, 30, 0, false, false, 20, 5, 0, 25, 0, 3, 0, -3, 0},
      {"a pinned partner below", "softbody_constraint", 0, 0, 0, 30, false, true, 20, 0, 10, 0, 30, 0, 1, 0, 0},
      {"a pinned first node", "softbody_constraint_strong", 0, 0, 0, 30, true, false, 20, 0, 0, 0, 20, 0, 0, 0, -3},
      {"both pinned", "softbody_constraint", 0, 0, 30, 0, true, true, 20, 0, 0, 30, 0, 0, 0, 0, 0},
      {"slack", "softbody_constraint", 0, 0, 10, 0, false, false, 20, 0, 0, 10, 0, 0, 0, 0, 0},
      {"stretched within 1e-05", "softbody_constraint", 0, 0, 20.000005, 0, false, false, 20, 0, 0, 20.000005, 0, 0, 0,
       0, 0},
      {"no length: both to the middle", "softbody_constraint", 0, 0, 40, 0, false, false, 0, 20, 0, 20, 0, 4, 0, -4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    CInstance* owner = Owner();
    CInstance* a = Node(100 + c.ax, 100 + c.ay, c.aPinned);
    CInstance* b = Node(100 + c.bx, 100 + c.by, c.bPinned);
    Call(owner, c.script, {static_cast<double>(a->id), static_cast<double>(b->id), c.length});
    EXPECT_NEAR(X(a), 100 + c.aEndX, 1e-4);
    EXPECT_NEAR(Y(a), 100 + c.aEndY, 1e-4);
    EXPECT_NEAR(X(b), 100 + c.bEndX, 1e-4);
    EXPECT_NEAR(Y(b), 100 + c.bEndY, 1e-4);
    EXPECT_NEAR(R(a, "hsp"), c.aHsp, 1e-5);
    EXPECT_NEAR(R(a, "vsp"), c.aVsp, 1e-5);
    EXPECT_NEAR(R(b, "hsp"), c.bHsp, 1e-5);
    EXPECT_NEAR(R(b, "vsp"), c.bVsp, 1e-5);
    // The working values stay on the owner.
    EXPECT_EQ(R(owner, "vertA"), a->id);
    EXPECT_EQ(R(owner, "vertB"), b->id);
    EXPECT_EQ(R(owner, "argdist"), c.length);
    EXPECT_NEAR(R(owner, "dist"), std::hypot(c.bx - c.ax, c.by - c.ay), 1e-4);
    EXPECT_NEAR(R(owner, "midpoint_x"), 100 + (c.ax + c.bx) / 2, 1e-4);
    EXPECT_NEAR(R(owner, "midpoint_y"), 100 + (c.ay + c.by) / 2, 1e-4);
  }
}

TEST_F(SoftBodies, FrozenTimeLeavesTheLinkAndTheOwnersValuesAlone) {
  Play::SetGlobalReal("fr", 0);
  CInstance* owner = Body(500, 500, {{"dist", 64}, {"stretch", -1}});
  CInstance* a = Node(0, 0, false);
  CInstance* b = Node(30, 0, false);
  Call(owner, "softbody_constraint", {static_cast<double>(a->id), static_cast<double>(b->id), 20});
  EXPECT_EQ(X(a), 0);
  EXPECT_EQ(X(b), 30);
  EXPECT_EQ(R(a, "hsp"), 0);
  EXPECT_EQ(R(owner, "dist"), 64);
  EXPECT_EQ(R(owner, "stretch"), -1);
  EXPECT_EQ(R(owner, "vertA"), -12345) << "never written";
}

TEST_F(SoftBodies, AnOwnerBuildsItsBodyAndKeepsRunningWhenANodeIsGone) {
  CInstance* owner = Body(500, 500, {{"node_count", 0}, {"link_count", 0}});
  Call(owner, "create_node", {100, 100, 2, true});
  Call(owner, "create_node", {130, 100, 1, false});
  Call(owner, "create_node", {100, 160, 1, false});
  Call(owner, "create_link", {0, 1, 20});
  Call(owner, "create_link", {0, 2, 40});
  EXPECT_EQ(R(owner, "node_count"), 3);
  EXPECT_EQ(R(owner, "link_count"), 2);
  const std::vector<CInstance*> nodes = Play::InstancesOf("obj_softbody_node");
  ASSERT_EQ(nodes.size(), 3u);
  Value list;
  Play::Var(owner, "node", list.raw());
  ASSERT_EQ(list.length(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i].real(), nodes[i]->id) << i;
  EXPECT_EQ(R(nodes[0], "weight"), 2);
  EXPECT_EQ(R(nodes[0], "obStatic"), 1);
  EXPECT_EQ(R(nodes[1], "obStatic"), 0);
  EXPECT_EQ(Id(nodes[2], "parent"), owner->id);
  Value la, lb, ll;
  Play::Var(owner, "link_a", la.raw());
  Play::Var(owner, "link_b", lb.raw());
  Play::Var(owner, "link_length", ll.raw());
  EXPECT_EQ(la[1].real(), nodes[0]->id);
  EXPECT_EQ(lb[1].real(), nodes[2]->id);
  EXPECT_EQ(ll[1].real(), 40);
  for (CInstance* n : nodes) {
    Set(n, "hsp", 0);
    Set(n, "vsp", 0);
  }

  // The owner's step pulls every link, as the owners' end steps do. The node of link 0 goes
  // between two frames; its link is passed over, the other one still pulls.
  ASSERT_GT(play().Swap((std::string("tsl_Object_") + kBody + "_Step_0").c_str(), CompiledFunction{.event = PullLinks}), 0);
  play().Step(1);
  EXPECT_NEAR(X(nodes[1]), 120, 1e-4) << "link 0 pulled while both nodes were there";
  Instance_Destroy(owner, owner, nodes[1]->id, false, true);
  Set(nodes[2], "y", 160);  // stretched again
  Set(nodes[2], "vsp", 0);
  play().Step(2);
  EXPECT_TRUE(play().Running());
  EXPECT_TRUE(play().lastError.empty()) << play().lastError;
  ASSERT_EQ(Play::InstancesOf("obj_softbody_node").size(), 2u);
  EXPECT_EQ(X(nodes[0]), 100) << "pinned";
  EXPECT_NEAR(Y(nodes[2]), 100 + 40, 1e-4);
  EXPECT_NEAR(R(nodes[2], "vsp"), -6, 1e-5) << "pulled in the first of the two frames only";
  EXPECT_EQ(Id(owner, "vertB"), nodes[2]->id) << "the last link that ran";
}

}  // namespace
