// Solid ground on the game's generated data file: the block, ground and platform tests, the
// floor, wall and ceiling checks, the contact moves and the slopes, played in an empty room
// laid out by each test with blocks, platforms, cables, doors and one actor. Solids and the
// actor collide by the one-pixel collision box stretched to their size; the actor's own
// events and the other areas' scripts the doors call are doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::Play;

constexpr const char* kRoom = "__unused_room_1";
constexpr const char* kActor = "obj_testtube_what";  // any object with no part in the world
constexpr double kActorW = 16, kActorH = 32;

void Nothing(KXObjectBase*, KXObjectBase*) {}

// ---- Doubles of other areas' scripts and of the drawing built-in --------------------------

std::vector<std::string> s_Calls;
std::set<double> s_Held;  // bindings controller_check reports held

std::string Args(int argc, RValue** args) {
  std::string line;
  for (int i = 0; i < argc; ++i) line += (i ? "," : "") + Play::Text(*args[i]);
  return line;
}

RValue* HeldCheck(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  RValueFromBool(result, argc > 0 && s_Held.count(RValueAsReal(args[0])) > 0);
  return result;
}
RValue* NoteRecolored(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  s_Calls.push_back("draw_sprite_recolored(" + Args(argc, args) + ")");
  return result;
}
RValue* NoScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }
// update_region: notes where the caller stood and gives it region 7.
RValue* NoteRegion(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  CInstance* in = static_cast<CInstance*>(self);
  s_Calls.push_back("update_region@" + Play::Text(*Value(Play::VarReal(in, "x")).raw()) + "," +
                    Play::Text(*Value(Play::VarReal(in, "y")).raw()));
  Play::SetVarReal(in, "region", 7);
  return result;
}
void NoteSpriteExt(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  std::string line = "draw_sprite_ext(";
  for (int i = 0; i < argc; ++i) line += (i ? "," : "") + Play::Text(args[i]);
  s_Calls.push_back(line + ")");
}

class World : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() {
    vnharness::SharedPlay::Options().room = kRoom;  // binds the written functions: the doubles go over them
    Patch("tsl_Script_draw_recolor_init", NoScript);
    Patch("tsl_Script_draw_sprite_recolored", NoteRecolored);
    Patch("tsl_Script_update_region", NoteRegion);
    Patch("tsl_Script_controller_check", HeldCheck);
  }
  static void Patch(const char* name, RValue* (*f)(KXObjectBase*, KXObjectBase*, RValue*, int, RValue**)) {
    const int32_t i = GameTable_Find(name);
    ASSERT_GE(i, 0) << name;
    g_GameFunctionTable[i].function = CompiledFunction{.script = f};
  }
  void SetUp() override {
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    Enter(kRoom);
    for (const char* e : {"Create_0", "Step_0", "Draw_0"}) Swap((std::string("tsl_Object_") + kActor + "_" + e).c_str());
    for (const char* e : {"Step_0", "Draw_0"}) Swap((std::string("tsl_Object_obj_cable_") + e).c_str());
    for (const char* e : {"Create_0", "Step_0", "Other_7"}) Swap((std::string("tsl_Object_obj_landcloud_") + e).c_str());
    for (const char* e : {"Create_0", "Destroy_0", "Step_0", "Other_10", "Other_11", "Other_12", "Other_13", "Other_15",
                          "Draw_0"}) {
      Swap((std::string("tsl_Object_obj_player_") + e).c_str());
    }
    // Game-wide globals the boot sets: time factor, stage, floor-band cache.
    Play::SetGlobalReal("fr", 1);
    Play::SetGlobalReal("stage", 1);
    Play::SetGlobalReal("top_floor", 0);
    Play::SetGlobalReal("door_sprite", SPR_door);
    Function_ReplaceByName("draw_sprite_ext", NoteSpriteExt);  // after the run registered its own
    s_Calls.clear();
    s_Held.clear();
    play().debug.lines.clear();
    play().release.lines.clear();
  }
  void Swap(const char* name) { ASSERT_GT(play().Swap(name, CompiledFunction{.event = Nothing}), 0) << name; }

  // A solid (or platform, cable, door) covering w x h pixels from (x, y).
  CInstance* Solid(const char* object, double x, double y, double w, double h, double layer = 0) {
    CInstance* in = play().Place(object, static_cast<float>(x), static_cast<float>(y));
    EXPECT_NE(in, nullptr) << play().lastError;
    if (!in) return nullptr;
    Shape(in, w, h);
    Play::SetVarReal(in, "draw_layer", layer);
    return in;
  }
  CInstance* Block(double x, double y, double w, double h, double layer = 0) {
    return Solid("obj_block", x, y, w, h, layer);
  }
  // The actor: a 16 x 32 mover of plane 0 at rest.
  CInstance* Actor(double x, double y, std::vector<std::pair<std::string, double>> vars = {}) {
    std::vector<std::pair<std::string, double>> all = {
        {"draw_layer", 0}, {"hsp", 0},           {"vsp", 0},  {"jumpdown", 0},          {"is_player", 0},
        {"on_cable", 0},   {"state", 0},         {"timestep", 1}, {"slope_tolerance", 20}, {"slope_slowdown", 0.707},
        {"on_slope", 0},   {"buffer", 1}};
    for (auto& v : vars) {
      bool replaced = false;
      for (auto& a : all) {
        if (a.first == v.first) {
          a.second = v.second;
          replaced = true;
        }
      }
      if (!replaced) all.push_back(v);
    }
    CInstance* in = play().Place(kActor, static_cast<float>(x), static_cast<float>(y), all);
    EXPECT_NE(in, nullptr) << play().lastError;
    if (in) Shape(in, kActorW, kActorH);
    return in;
  }
  static void Shape(CInstance* in, double w, double h) {
    Play::SetVarReal(in, "mask_index", SPR_collision_box);
    Play::SetVarReal(in, "image_xscale", w);
    Play::SetVarReal(in, "image_yscale", h);
  }
  // A script of the game run as self, outside the frame, as the physics scripts call it.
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
  bool Test(CInstance* self, const char* script, double x, double y) { return kit::truth(Call(self, script, {x, y})); }
  void Event(CInstance* self, const char* code) {
    const int32_t i = GameTable_Find(code);
    ASSERT_GE(i, 0) << code;
    try {
      g_GameFunctionTable[i].function.event(self, self);
    } catch (const KXTSLException& e) {
      ADD_FAILURE() << code << " raised: " << (e.Message() ? e.Message() : "?");
    }
  }
  static double X(CInstance* in) { return Play::VarReal(in, "x"); }
  static double Y(CInstance* in) { return Play::VarReal(in, "y"); }
  static double R(CInstance* in, const char* name) { return Play::VarReal(in, name, -12345); }
  static bool B(CInstance* in, const char* name) {
    Value v;
    Play::Var(in, name, v.raw());
    return kit::truth(v);
  }
  static void Set(CInstance* in, const char* name, double v) { Play::SetVarReal(in, name, v); }
  // Touching a solid below and not inside one: resting on it.
  void ExpectResting(CInstance* a) {
    EXPECT_TRUE(Test(a, "block_meeting", X(a), Y(a) + 1));
    EXPECT_FALSE(Test(a, "block_meeting", X(a), Y(a)));
  }
  // Past the room's first step: the marker is there and its flag is down.
  void PastFirstFrame() {
    ASSERT_NE(play().Place("obj_firstframe", 0, 0), nullptr) << play().lastError;
    play().Step(1);
  }
  int32_t DebugCount(const char* line) {
    const std::string l = std::string(line) + "\n";
    return play().debug.Count(l.c_str()) + play().release.Count(l.c_str());
  }
};

// ---- Blocks and their faces --------------------------------------------------------------

TEST_F(World, ABlockLearnsItsOpenFacesInTheAlarmOfTheRoomsFirstStep) {
  ASSERT_NE(play().Place("obj_firstframe", 0, 0), nullptr);
  // A block closed in on every side (the right neighbour a closed door, the bottom one on the
  // background plane, which counts during the first step), and one alone.
  CInstance* middle = Block(100, 100, 32, 32);
  Block(68, 100, 32, 32);
  CInstance* door = Solid("obj_door", 132, 100, 32, 32);
  Block(100, 68, 32, 32);
  Block(100, 132, 32, 32, 1);
  CInstance* alone = Block(400, 400, 32, 32);
  for (const char* face : {"open_right", "open_left", "open_bottom", "open_top"}) {
    EXPECT_FALSE(B(middle, face)) << face << " before the alarm";
  }
  play().Step(1);
  for (const char* face : {"open_right", "open_left", "open_bottom", "open_top"}) {
    SCOPED_TRACE(face);
    EXPECT_FALSE(B(middle, face));
    EXPECT_TRUE(B(alone, face));
    EXPECT_FALSE(B(door, face)) << "a door keeps its flags";
  }
  EXPECT_EQ(R(door, "draw_layer"), 0);
  // A block made after the first step counts only neighbours of its own plane.
  CInstance* late = Block(432, 400, 32, 32);
  Block(464, 400, 32, 32, 1);
  play().Step(1);
  EXPECT_TRUE(B(late, "open_right"));
  EXPECT_FALSE(B(late, "open_left")) << "the lone block of plane 0 touches it";
  EXPECT_TRUE(B(alone, "open_right")) << "computed once, not again for a newcomer";
}

TEST_F(World, AForegroundObjectSetsItsFaceAndStateAndDrawsNothing) {
  CInstance* f = play().Place("obj_foreground_object", 10, 10);
  ASSERT_NE(f, nullptr) << play().lastError;
  EXPECT_EQ(R(f, "dir"), 1);
  EXPECT_EQ(R(f, "state"), 1);
  EXPECT_EQ(R(f, "animation_index"), 0);
  play().Step(2);
  EXPECT_TRUE(play().lastError.empty()) << play().lastError;
}

// ---- Block, ground and platform tests ----------------------------------------------------

TEST_F(World, PlanesMatterOnlyAfterTheFirstStep) {
  ASSERT_NE(play().Place("obj_firstframe", 0, 0), nullptr);
  Block(100, 100, 32, 32, 0);
  CInstance* back = Actor(100, 80, {{"draw_layer", 1}});
  CInstance* front = Actor(100, 80);
  EXPECT_TRUE(Test(back, "block_meeting", 100, 90)) << "every block is solid in the first step";
  EXPECT_TRUE(Test(front, "block_meeting", 100, 90));
  play().Step(1);
  EXPECT_FALSE(Test(back, "block_meeting", 100, 90)) << "plane 1 looks for background blocks";
  EXPECT_TRUE(Test(front, "block_meeting", 100, 90));
  EXPECT_FALSE(Test(front, "block_meeting", 100, 40)) << "clear of the block";
  // A plane-0 actor over a plane-1 block only: no wall.
  Block(300, 100, 32, 32, 1);
  EXPECT_FALSE(Test(front, "block_meeting", 300, 90));
  // The answers are of the boolean kind.
  const Value v = Call(front, "block_meeting", {100, 90});
  EXPECT_EQ(RValueKindOf(v.raw()), RVK_BOOL);
}

TEST_F(World, WithoutTheFirstFrameMarkerTheBlockTestAnswersByPlane) {
  Block(100, 100, 32, 32, 0);
  CInstance* back = Actor(100, 80, {{"draw_layer", 1}});
  CInstance* front = Actor(100, 80);
  EXPECT_FALSE(Test(back, "block_meeting", 100, 90));
  EXPECT_TRUE(Test(front, "block_meeting", 100, 90));
  EXPECT_TRUE(Test(front, "ground_meeting", 100, 90));
  play().Step(3);
  EXPECT_TRUE(play().lastError.empty()) << play().lastError;
}

TEST_F(World, OverlappingSolidsOfTwoPlanesStopTheActorWhicheverIsFoundFirst) {
  for (const bool zeroFirst : {true, false}) {
    SCOPED_TRACE(zeroFirst ? "plane 0 made first" : "plane 1 made first");
    SetUp();
    PastFirstFrame();
    CInstance* a = Block(200, 200, 32, 32, zeroFirst ? 0 : 1);
    CInstance* b = Block(200, 200, 32, 32, zeroFirst ? 1 : 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CInstance* actor = Actor(150, 150);
    EXPECT_TRUE(Test(actor, "block_meeting", 200, 190));
    EXPECT_TRUE(Test(actor, "ground_meeting", 200, 190));
    // A plane no solid here lies on.
    Set(actor, "draw_layer", 2);
    EXPECT_FALSE(Test(actor, "block_meeting", 200, 190));
  }
}

TEST_F(World, GroundAndDropTestsOnPlatformsCablesAndBlocks) {
  PastFirstFrame();
  // A platform and a cable with their tops at y 200, a block with its top at 200.
  Solid("obj_jumpthrough", 0, 200, 100, 8);
  Solid("obj_cable", 200, 200, 100, 4);
  Block(400, 200, 100, 32);
  const double standing = 200 - kActorH;  // the actor's bottom row right above the tops
  struct Case {
    const char* what;
    const char* script;
    double x, y, vsp, jumpdown, isPlayer, state;
    bool answer;
  };
  const Case cases[] = {
      {"standing still on a platform's edge", "ground_meeting", 90, standing + 1, 0, 0, 0, 0, true},
      {"resting right above a platform", "ground_meeting", 50, standing, 0, 0, 0, 0, false},
      {"rising through a platform", "ground_meeting", 50, standing + 4, -4, 0, 0, 0, false},
      {"falling deep inside a platform", "ground_meeting", 50, standing + 8, 6, 0, 0, 0, false},
      {"falling onto a platform", "ground_meeting", 50, standing + 4, 6, 0, 0, 0, true},
      {"dropping: platform ignored", "jumpdown_meeting", 50, standing + 1, 0, 1, 1, 3, false},
      {"not dropping: platform met", "jumpdown_meeting", 50, standing + 1, -3, 0, 0, 0, true},
      {"dropping: cable ignored", "jumpdown_meeting", 250, standing + 1, 0, 1, 1, 3, false},
      {"dropping: block still met", "jumpdown_meeting", 450, standing + 1, 0, 1, 0, 0, true},
      {"rising into a block", "ground_meeting", 450, standing + 1, -4, 0, 0, 0, true},
      {"an enemy on a cable", "ground_meeting", 250, standing + 1, 0, 0, 0, 3, false},
      {"an enemy dropping on a cable", "jumpdown_meeting", 250, standing + 1, 0, 0, 0, 3, false},
      {"the player on a cable", "jumpdown_meeting", 250, standing + 1, 0, 0, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* a = Actor(c.x, c.y - 1,
                         {{"vsp", c.vsp}, {"jumpdown", c.jumpdown}, {"is_player", c.isPlayer}, {"state", c.state}});
    EXPECT_EQ(Test(a, c.script, c.x, c.y), c.answer);
    EXPECT_FALSE(B(a, "on_cable")) << "only the air state starts a ride";
  }
}

TEST_F(World, ThePlayerLandingOnACableInTheAirStateStartsRidingIt) {
  PastFirstFrame();
  Solid("obj_cable", 200, 200, 100, 4);
  for (const char* script : {"ground_meeting", "jumpdown_meeting"}) {
    SCOPED_TRACE(script);
    CInstance* p = Actor(250, 160, {{"is_player", 1}, {"state", 3}, {"vsp", 2}});
    EXPECT_TRUE(Test(p, script, 250, 200 - kActorH + 1));
    EXPECT_TRUE(B(p, "on_cable"));
    // Already riding: the answer stays and nothing changes.
    EXPECT_TRUE(Test(p, script, 250, 200 - kActorH + 1));
    EXPECT_TRUE(B(p, "on_cable"));
  }
}

// ---- Floor, wall and ceiling checks ------------------------------------------------------

TEST_F(World, FallingOntoAFloorLandsOnItsSurface) {
  PastFirstFrame();
  Block(0, 200, 400, 40);
  CInstance* a = Actor(100, 200 - kActorH - 3, {{"vsp", 5}});
  Call(a, "floor_check");
  EXPECT_EQ(Y(a), 200 - kActorH);
  EXPECT_EQ(R(a, "vsp"), 0);
  ExpectResting(a);
  // With no floor within the move nothing changes.
  CInstance* high = Actor(300, 100, {{"vsp", 5}});
  Call(high, "floor_check");
  EXPECT_EQ(Y(high), 100);
  EXPECT_EQ(R(high, "vsp"), 5);
  // Standing at a fractional height: snapped to the lowest free whole pixel.
  CInstance* frac = Actor(200, 200 - kActorH - 0.4);
  Call(frac, "floor_check");
  EXPECT_EQ(Y(frac), 200 - kActorH);
  // Dropping through a platform: no floor.
  Solid("obj_jumpthrough", 500, 100, 64, 8);
  CInstance* drop = Actor(500, 100 - kActorH - 2, {{"vsp", 5}, {"jumpdown", 1}});
  Call(drop, "floor_check");
  EXPECT_EQ(Y(drop), 100 - kActorH - 2);
  EXPECT_EQ(R(drop, "vsp"), 5);
}

TEST_F(World, MovingIntoAWallStopsFlushAgainstIt) {
  PastFirstFrame();
  Block(0, 200, 600, 40);         // the floor
  Block(100 + kActorW + 2, 0, 32, 200);  // a wall two pixels right of the actor
  CInstance* a = Actor(100, 200 - kActorH, {{"hsp", 4}});
  Call(a, "wall_check");
  EXPECT_EQ(R(a, "hsp"), 0);
  EXPECT_EQ(X(a), 102);
  EXPECT_TRUE(Test(a, "block_meeting", X(a) + 1, Y(a) - 20));
  EXPECT_FALSE(Test(a, "block_meeting", X(a), Y(a) - 20));
  // Leftwards the mirror, keeping the fraction of x.
  Block(300, 0, 32, 200);
  CInstance* l = Actor(332 + 3.25, 200 - kActorH, {{"hsp", -4}});
  Call(l, "wall_check");
  EXPECT_EQ(R(l, "hsp"), 0);
  EXPECT_DOUBLE_EQ(X(l), 332.25);
  // A step lower than the tolerance is no wall.
  Block(500, 200 - 10, 32, 10);
  CInstance* s = Actor(500 - kActorW - 2, 200 - kActorH, {{"hsp", 4}});
  Call(s, "wall_check");
  EXPECT_EQ(R(s, "hsp"), 4);
  EXPECT_EQ(X(s), 500 - kActorW - 2);
  EXPECT_EQ(DebugCount("Wall check bug fix - reverting to previous x"), 0);
}

TEST_F(World, AWallCreepPastTwiceTheSpeedGoesBackAndSaysSo) {
  PastFirstFrame();
  // Standing still with a block over only the rightmost column of the raised mask.
  Block(100 + kActorW - 1, 50, 20, 20);
  CInstance* a = Actor(100, 80);
  Call(a, "wall_check");
  EXPECT_EQ(X(a), 100);
  EXPECT_EQ(R(a, "hsp"), 0);
  EXPECT_EQ(DebugCount("Wall check bug fix - reverting to previous x"), 1);
  // Standing still deep inside a block at the raised height: 5 right, then held there.
  Block(300, 50, 40, 20);
  CInstance* deep = Actor(310, 80);
  Call(deep, "wall_check");
  EXPECT_EQ(X(deep), 315);
  EXPECT_EQ(DebugCount("Wall check bug fix - reverting to previous x"), 1);
}

TEST_F(World, RisingIntoACeilingIsPushedBelowItAndSlowed) {
  PastFirstFrame();
  Block(0, 60, 400, 40);  // bottom row at y 99
  CInstance* a = Actor(100, 96, {{"vsp", -6}});
  EXPECT_TRUE(kit::truth(Call(a, "ceiling_check")));
  EXPECT_EQ(Y(a), 100);
  EXPECT_NEAR(R(a, "vsp"), -6 / 1.1, 1e-9);
  EXPECT_TRUE(B(a, "hit_ceiling"));
  // Feet one pixel deep in a floor: no ceiling.
  Block(0, 300, 400, 40);
  CInstance* f = Actor(100, 300 - kActorH + 1, {{"vsp", -6}});
  EXPECT_FALSE(kit::truth(Call(f, "ceiling_check")));
  EXPECT_EQ(Y(f), 300 - kActorH + 1);
  EXPECT_EQ(R(f, "vsp"), -6);
}

// ---- Contact moves ------------------------------------------------------------------------

TEST_F(World, ContactMovesStopBesideTheLevelOnWholePixels) {
  PastFirstFrame();
  Block(0, 300, 600, 40);
  Solid("obj_jumpthrough", 200, 150, 64, 8);
  struct Case {
    const char* what;
    const char* script;
    double x, y, dir, maxdist, jumpdown;
    double endX, endY;  // NAN: resting on the block below
  };
  const Case cases[] = {
      {"down onto a block 10 px below", "move_contact_layer", 40, 300 - kActorH - 10.4, 270, 100, 0, 40, NAN},
      {"down with no floor in reach", "move_contact_layer", 100, 50.3, 270, 5, 0, 100, 54},
      {"down while inside the floor", "move_contact_layer", 100, 300 - kActorH + 3, 270, 100, 0, 100, 300 - kActorH + 2},
      {"down through a platform while dropping", "move_contact_layer", 210, 100, 270, 200, 1, 210, NAN},
      {"down onto a platform", "move_contact_layer", 210, 100, 270, 200, 0, 210, 150 - kActorH},
      {"no distance: one pixel back", "move_contact_layer", 100.4, 50.6, 0, 0, 0, 99, 51},
      {"undefined distance: one pixel back", "move_contact_layer", 100, 50, 270, NAN, 0, 100, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* a = Actor(c.x, c.y, {{"jumpdown", c.jumpdown}});
    Call(a, c.script, {c.dir, std::isnan(c.maxdist) ? Value() : Value(c.maxdist)});
    EXPECT_EQ(X(a), c.endX);
    if (std::isnan(c.endY)) {
      ExpectResting(a);
    } else {
      EXPECT_EQ(Y(a), c.endY);
    }
  }
}

TEST_F(World, TheSolidContactMoveTestsOnlyTheFarEnd) {
  PastFirstFrame();
  Block(100 + kActorW + 44, 0, 32, 100);  // at the far end of a 50 px move right
  CInstance* a = Actor(100, 50);
  Call(a, "move_contact_layer_solid", {0, 50});
  EXPECT_EQ(X(a), 144);
  EXPECT_TRUE(Test(a, "block_meeting", X(a) + 1, Y(a)));
  EXPECT_FALSE(Test(a, "block_meeting", X(a), Y(a)));
  // A thin wall in between and a free far end: the whole move, unrounded.
  Block(400, 0, 1, 100);
  CInstance* b = Actor(370.5, 50);
  Call(b, "move_contact_layer_solid", {0, 50});
  EXPECT_DOUBLE_EQ(X(b), 420.5);
  // No distance, free: stays, unrounded.
  CInstance* c = Actor(30.5, 50.5);
  Call(c, "move_contact_layer_solid", {0, 0});
  EXPECT_DOUBLE_EQ(X(c), 30.5);
  EXPECT_DOUBLE_EQ(Y(c), 50.5);
  // No distance, inside a block: one pixel back, rounded.
  CInstance* in = Actor(150.25, 50.5);
  Call(in, "move_contact_layer_solid", {0, 0});
  EXPECT_EQ(X(in), 149);
  EXPECT_EQ(Y(in), 50);
}

TEST_F(World, ADiagonalContactMoveEndsOnRoundedCoordinates) {
  PastFirstFrame();
  CInstance* a = Actor(100, 200);
  Call(a, "move_contact_layer", {45, 10});
  // Nine steps of (0.7071, -0.7071) kept, rounded at the end.
  EXPECT_EQ(X(a), std::nearbyint(100 + 9 * std::cos(M_PI / 4)));
  EXPECT_EQ(Y(a), std::nearbyint(200 - 9 * std::sin(M_PI / 4)));
}

// ---- Slopes ------------------------------------------------------------------------------

class Slopes : public World {
 protected:
  // Flat floor with its top at 300; a 45-degree rise of one-pixel columns from x0 for n
  // pixels, rising to the right (or the left when leftward).
  void Ramp(double x0, int n, bool rightward) {
    for (int k = 0; k < n; ++k) {
      const double h = k + 1;
      Block(rightward ? x0 + k : x0 - k, 300 - h, 1, h);
    }
  }
  void Floor() { Block(0, 300, 1200, 40); }
};

TEST_F(Slopes, WalkingUpARiseFollowsItAtSlowedSpeed) {
  PastFirstFrame();
  Floor();
  Ramp(150, 60, true);
  CInstance* a = Actor(150 - kActorW, 300 - kActorH, {{"hsp", 4}});
  const double x0 = X(a), y0 = Y(a);
  Call(a, "slope_check");
  EXPECT_NEAR(X(a) - x0, 4 * 0.707, 1e-4);  // positions are single precision
  EXPECT_LT(Y(a), y0);
  EXPECT_TRUE(B(a, "on_slope"));
  EXPECT_EQ(R(a, "vsp"), 0);
  EXPECT_EQ(R(a, "buffer"), 0);
  EXPECT_TRUE(Test(a, "ground_meeting", X(a), Y(a) + 1));
  EXPECT_FALSE(Test(a, "block_meeting", X(a), Y(a)));
  // A second call in the same step does nothing.
  const double x1 = X(a), y1 = Y(a);
  Call(a, "slope_check");
  EXPECT_EQ(X(a), x1);
  EXPECT_EQ(Y(a), y1);
}

TEST_F(Slopes, WhatIsNoSlope) {
  PastFirstFrame();
  Floor();
  Block(600, 300 - 25, 40, 25);  // a step of 25
  struct Case {
    const char* what;
    double x, hsp;
  };
  const Case cases[] = {
      {"standing still", 600 - kActorW - 1, 0},
      {"walking on flat ground", 300, 4},
      {"walking into a 25 px step", 600 - kActorW - 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* a = Actor(c.x, 300 - kActorH, {{"hsp", c.hsp}});
    Call(a, "slope_check");
    Call(a, "slope_land_check");
    EXPECT_EQ(X(a), c.x);
    EXPECT_EQ(Y(a), 300 - kActorH);
    EXPECT_FALSE(B(a, "on_slope"));
  }
  // Off a ledge whose floor lies 30 px lower: no descent.
  Block(800, 270, 100, 30);
  CInstance* edge = Actor(899, 270 - kActorH, {{"hsp", 4}});
  Call(edge, "slope_check");
  EXPECT_FALSE(B(edge, "on_slope"));
  EXPECT_EQ(Y(edge), 270 - kActorH);
}

TEST_F(Slopes, WalkingDownASlopeIsHeldOnIt) {
  PastFirstFrame();
  Floor();
  Ramp(400, 60, false);  // falls to the right from x 341 to 400
  CInstance* a = Actor(360, 100, {{"hsp", 4}});
  while (!Test(a, "ground_meeting", X(a), Y(a) + 1)) Set(a, "y", Y(a) + 1);
  const double y0 = Y(a);
  Call(a, "slope_check");
  EXPECT_TRUE(B(a, "on_slope"));
  EXPECT_GT(Y(a), y0);
  EXPECT_EQ(R(a, "vsp"), 0);
  EXPECT_TRUE(Test(a, "ground_meeting", X(a), Y(a) + 1));
  EXPECT_FALSE(Test(a, "ground_meeting", X(a), Y(a)));
}

TEST_F(Slopes, AHurtFallLandingOnASlopeEndsInTheStateTheControlsAsk) {
  PastFirstFrame();
  Floor();
  Ramp(150, 60, true);
  constexpr double kWalk = 101, kCrouch = 102;
  struct Case {
    const char* what;
    double state;
    std::set<double> held;
    double right, landRoll, hasSword;
    double endState, endHsp, endDelay;
  };
  const Case cases[] = {
      {"crouch and right: a roll", 17, {kCrouch}, 1, 1, 0, 8, 2, 9},
      {"crouch without land_roll under control 1: ground", 17, {kCrouch}, 1, 0, 0, 1, 4, 0},
      {"walk with the sword: walking", 17, {kWalk}, 0, 1, 1, 14, 4, 0},
      {"crouch alone: crouching", 17, {kCrouch}, 0, 1, 0, 7, 2, 0},
      {"not a hurt fall: state kept", 3, {kCrouch}, 1, 1, 0, 3, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    PastFirstFrame();
    Floor();
    Ramp(150, 60, true);
    s_Held = c.held;
    Play::SetGlobal("land_roll", *Value(c.landRoll > 0.5).raw());
    CInstance* p = Actor(150 - kActorW, 300 - kActorH - 1,
                         {{"hsp", 4}, {"vsp", 3}, {"state", c.state}, {"delay", 5}, {"trigger", 1}, {"is_player", 1},
                          {"right", c.right}, {"left", 0}, {"has_sword", c.hasSword}, {"key_walk", kWalk},
                          {"key_crouch", kCrouch}, {"roll_delay", 9}, {"control", 1}, {"slope_tolerance", 10},
                          {"draw_layer", 0}});
    const double x0 = X(p);
    Call(p, "slope_land_check");
    EXPECT_EQ(X(p) - x0, 4);
    EXPECT_EQ(R(p, "state"), c.endState);
    EXPECT_EQ(R(p, "hsp"), c.endHsp);
    EXPECT_EQ(R(p, "delay"), c.endDelay);
    EXPECT_EQ(R(p, "vsp"), 0);
    EXPECT_EQ(R(p, "slope_tolerance"), 20);
    EXPECT_TRUE(B(p, "on_slope"));
    EXPECT_TRUE(Test(p, "ground_meeting", X(p), Y(p) + 1));
    const std::vector<CInstance*> clouds = Play::InstancesOf("obj_landcloud");
    ASSERT_EQ(clouds.size(), 1u);
    EXPECT_EQ(X(clouds[0]), X(p));
    EXPECT_EQ(Y(clouds[0]), Y(p));
    EXPECT_EQ(R(clouds[0], "draw_layer"), 0);
    Value bb;
    Play::Var(p, "bb", bb.raw());
    EXPECT_EQ(bb.real(), clouds[0]->id);
  }
}

TEST_F(Slopes, OnASlopeOnlyWhereTheGroundRisesOnOneSide) {
  PastFirstFrame();
  Floor();
  Ramp(300, 40, true);   // rises to the right from x 300
  Ramp(700, 40, false);  // rises to the left from x 700
  Ramp(900, 40, true);   // a V: falls from the left down to x 900 and rises again
  Ramp(900 - 1, 40, false);
  auto rest = [&](double x) {
    CInstance* a = Actor(x, 100);
    while (!Test(a, "ground_meeting", X(a), Y(a) + 1)) Set(a, "y", Y(a) + 1);
    return a;
  };
  struct Case {
    const char* what;
    double x;
    bool answer;
  };
  const Case cases[] = {
      {"flat ground", 100, false},
      {"rising to the right", 310, true},
      {"rising to the left", 700 - 10 - kActorW, true},
      {"the bottom of a V", 900 - kActorW / 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* a = rest(c.x);
    EXPECT_EQ(kit::truth(Call(a, "on_a_slope")), c.answer);
  }
}

// ---- Doors -------------------------------------------------------------------------------

TEST_F(World, ADoorTakesTheRoomsDoorSpriteOrItsOverrideAtItsFirstDraw) {
  struct Case {
    double stage, roomSprite, override_;
    double sprite, glow, glowDistance;
  };
  const Case cases[] = {
      {1, SPR_door, SPR_door_b, SPR_door_b, 3, 300},
      {6, SPR_door_d, SPR_glyph_pad_unknown, SPR_door_d, 1, 600},
      {2, SPR_door_c, SPR_glyph_pad_unknown, SPR_door_c, 2, 300},
      {2, SPR_door, 12, 12, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sprite);
    SetUp();
    Play::SetGlobalReal("stage", c.stage);
    Play::SetGlobalReal("door_sprite", SPR_door_c);  // the previous room's
    CInstance* d = play().Place("obj_door", 100, 100);
    ASSERT_NE(d, nullptr) << play().lastError;
    EXPECT_EQ(R(d, "sprite_index"), SPR_door_c);
    EXPECT_EQ(R(d, "override_sprite"), SPR_glyph_pad_unknown);
    EXPECT_EQ(R(d, "glow_distance"), c.glowDistance);
    EXPECT_EQ(R(d, "region"), -1);
    EXPECT_EQ(R(d, "dir"), 1);
    EXPECT_FALSE(B(d, "tagged"));
    EXPECT_FALSE(B(d, "set"));
    // The room start chooses this room's sprite, the room code the override.
    Play::SetGlobalReal("door_sprite", c.roomSprite);
    Set(d, "override_sprite", c.override_);
    Event(d, "tsl_Object_obj_door_Draw_0");
    EXPECT_EQ(R(d, "sprite_index"), c.sprite);
    EXPECT_EQ(R(d, "glow_index"), c.glow);
    EXPECT_TRUE(B(d, "set"));
    // Only once.
    Play::SetGlobalReal("door_sprite", SPR_door);
    Event(d, "tsl_Object_obj_door_Draw_0");
    EXPECT_EQ(R(d, "sprite_index"), c.sprite);
  }
}

TEST_F(World, ADoorDrawsItselfFindsItsRegionOnceAndAddsItsTint) {
  Play::SetGlobalReal("door_sprite", SPR_door);
  Play::SetGlobal("blackout", *Value(false).raw());
  CInstance* left = play().Place("obj_door", 100, 200);
  CInstance* right = play().Place("obj_door", 1000, 200);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  Set(right, "image_xscale", -2);
  Set(right, "image_yscale", 2);
  Set(right, "animation_index", 3);
  Event(left, "tsl_Object_obj_door_Other_25");
  Event(right, "tsl_Object_obj_door_Other_25");
  EXPECT_EQ(R(left, "bx"), 320) << "the middle of the 640 px room";
  // Regions probed 96 px below and toward the room's middle; the doors end where they began.
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"update_region@196,296", "draw_sprite_ext(989,0,100,200,1,1,0,16777215,1)",
                                               "update_region@904,296",
                                               "draw_sprite_ext(989,3,1000,200,-2,2,0,16777215,1)"}));
  EXPECT_EQ(X(right), 1000);
  EXPECT_EQ(Y(right), 200);
  EXPECT_EQ(R(right, "dir"), -1);
  EXPECT_EQ(R(left, "dir"), 1);
  EXPECT_EQ(R(right, "region"), 7);
  // Known region: no probe; in a blackout the dark overlay always shows frame 0.
  s_Calls.clear();
  Play::SetGlobal("blackout", *Value(true).raw());
  Event(right, "tsl_Object_obj_door_Other_25");
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"draw_sprite_ext(989,3,1000,200,-2,2,0,16777215,1)",
                                               "draw_sprite_ext(989,0,1000,200,-2,2,0,0,0.30)"}));
  s_Calls.clear();
  Set(right, "image_angle", 15);
  Event(right, "tsl_Object_obj_door_Other_23");
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"draw_sprite_recolored(989,3,1000,200,-2,2,15,0)"}));
}

TEST_F(World, ADoorGlowsWhileThePlayerIsNearOnTheSameFloor) {
  Play::SetGlobalReal("door_sprite", SPR_door);
  for (const auto& [name, v] : {std::pair<const char*, double>{"xview", 0}, {"yview", 0}, {"wview", 1280}, {"hview", 720}}) {
    Play::SetGlobalReal(name, v);
  }
  CInstance* d = play().Place("obj_door", 100, 100);
  ASSERT_NE(d, nullptr);
  Set(d, "glow_index", 2);
  // No player: nothing, not even a fade.
  Set(d, "glow_alpha", 0.5);
  Event(d, "tsl_Object_obj_door_Other_24");
  EXPECT_EQ(R(d, "glow_alpha"), 0.5);
  Set(d, "glow_alpha", 0);
  CInstance* p = play().Place("obj_player", 100 + 299, 100);
  ASSERT_NE(p, nullptr) << play().lastError;
  Set(p, "level", 0);
  for (int i = 0; i < 25; ++i) Event(d, "tsl_Object_obj_door_Other_24");
  EXPECT_NEAR(R(d, "glow_alpha"), 1, 1e-9);
  ASSERT_FALSE(s_Calls.empty());
  EXPECT_EQ(s_Calls.front(), "draw_sprite_ext(993,2,100,100,1,2,0,16777215,0.05)");
  // Exactly at the distance the glow fades.
  Set(p, "x", 100 + 300);
  Event(d, "tsl_Object_obj_door_Other_24");
  EXPECT_NEAR(R(d, "glow_alpha"), 0.95, 1e-9);
  // Another floor, close by: it fades to nothing and draws nothing then.
  Set(p, "x", 110);
  Set(p, "level", 1);
  for (int i = 0; i < 25; ++i) Event(d, "tsl_Object_obj_door_Other_24");
  EXPECT_EQ(R(d, "glow_alpha"), 0);
  s_Calls.clear();
  Event(d, "tsl_Object_obj_door_Other_24");
  EXPECT_TRUE(s_Calls.empty());
  // Off screen it comes up without being drawn.
  Set(p, "level", 0);
  Play::SetGlobalReal("xview", 2000);
  Event(d, "tsl_Object_obj_door_Other_24");
  EXPECT_NEAR(R(d, "glow_alpha"), 0.05, 1e-9);
  EXPECT_TRUE(s_Calls.empty());
}

}  // namespace
