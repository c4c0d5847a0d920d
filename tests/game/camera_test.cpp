// The cameras and the room transitions on the game's generated data file: the game camera's
// follow, look-ahead and shake, the cutscene camera's close-up and hand-back, the wipe's music
// hand-over, sounds and timing, and the fade. Each case places what it needs in an empty room
// (made large where the camera must move freely); the objects of other areas are quiet, and
// the scripts and built-ins they would use are doubles that note their calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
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
constexpr double kKeyWalk = 16;  // SHIFT
constexpr int32_t kSoundWipeIn = 268;
constexpr int32_t kSoundWipeOut = 269;

// Objects of other areas: their events do nothing here.
const char* const kQuietObjects[] = {
    "obj_player",       "obj_enemy",        "obj_global_controller", "obj_musicmaster", "obj_audiolooper",
    "obj_roomsfx",      "obj_screen_fade",  "obj_record",            "obj_dialogue_master", "obj_passive_textbox",
    "obj_itemswapper",  "obj_minecart",     "obj_slaughterhouse_cameratracker",
};

void Nothing(KXObjectBase*, KXObjectBase*) {}

// ---- What the doubles saw ---------------------------------------------------------------------

std::vector<std::string> s_Calls;
std::set<double> s_Held;                  // bindings controller_check reports held
std::map<double, double> s_Stick;         // gamepad axis -> value
std::map<double, double> s_RoomTracks;    // the music master's answer: room -> track
std::vector<double> s_Sounds;             // play_sound_basic's sounds, in order
std::vector<double> s_RoomGotos;          // room_goto's rooms, in order

RValue* HeldCheck(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  bool held = false;
  if (argc > 0 && RValueKindOf(args[0]) == RVK_ARRAY && args[0]->pArray && args[0]->pArray->length > 0) {
    held = s_Held.count(RValueAsReal(&args[0]->pArray->items[0])) > 0;
  }
  RValueFromBool(result, held);
  return result;
}
RValue* NoteSound(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (argc > 0) s_Sounds.push_back(RValueAsReal(args[0]));
  return result;
}
// create_fade: a quiet screen fade of alpha 0 whose alpha the test sets.
RValue* MakeFade(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  std::string error;
  CInstance* fade = vnharness::SharedPlay::Get(&error)->Place("obj_screen_fade", 0, 0, {{"alpha", 0}});
  s_Calls.push_back("create_fade");
  RValueFromReal(result, fade ? fade->id : -4);
  return result;
}
void NoteRoomGoto(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc > 0) s_RoomGotos.push_back(RValueAsReal(&args[0]));
}
void StickAxis(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  double v = 0;
  if (argc > 1) {
    auto it = s_Stick.find(RValueAsReal(&args[1]));
    if (it != s_Stick.end()) v = it->second;
  }
  RValueFromReal(&result, v);
}
// The music master's user event 1: the track of its current room.
void PickTrack(KXObjectBase* self, KXObjectBase*) {
  CInstance* music = static_cast<CInstance*>(self);
  const double room = Play::VarReal(music, "current_room");
  Play::SetVarReal(music, "track", s_RoomTracks.count(room) ? s_RoomTracks[room] : 0);
}

Value VarValue(CInstance* i, const char* name) {
  RValue v{};
  Play::Var(i, name, &v);
  Value out(&v);
  RValueDestroy(&v);
  return out;
}
size_t Count(const char* object) { return Play::InstancesOf(object).size(); }

class Cameras : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() {
    vnharness::SharedPlay::Options().room = kRoom;  // binds the written functions: the doubles go over them
    Patch("tsl_Script_controller_check", HeldCheck);
    Patch("tsl_Script_play_sound_basic", NoteSound);
    Patch("tsl_Script_create_fade", MakeFade);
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
    Function_ReplaceByName("room_goto", NoteRoomGoto);
    Function_ReplaceByName("gamepad_axis_value", StickAxis);
    EnterRoom(kRoom);
  }

  // A fresh game in the room with the other areas quiet and the globals the boot and the
  // light master would set: a 1280 x 720 view, out of combat, full shake.
  void EnterRoom(const char* room, double width = 4000, double height = 3000) {
    Enter(room);
    int32_t count = 0;
    const CompiledFunctionEntry* entries = Code_GetCompiledFunctions(&count);
    std::vector<std::string> quiet;
    for (int32_t i = 0; i < count; ++i) {
      if (!entries[i].name) continue;
      const std::string n = entries[i].name;
      for (const char* o : kQuietObjects) {
        const std::string prefix = std::string("tsl_Object_") + o + "_";
        if (n.compare(0, prefix.size(), prefix) == 0) quiet.push_back(n);
      }
    }
    for (const std::string& n : quiet) play().Swap(n.c_str(), CompiledFunction{.event = Nothing});
    play().Swap("tsl_Object_obj_musicmaster_Other_11", CompiledFunction{.event = PickTrack});

    kit::Globals{}.set(kit::var<"room_width">, width);
    kit::Globals{}.set(kit::var<"room_height">, height);
    Play::SetGlobalReal("wview", 1280);
    Play::SetGlobalReal("hview", 720);
    Play::SetGlobalReal("xview", 0);
    Play::SetGlobalReal("yview", 0);
    Play::SetGlobalReal("screenshake_scaler", 1);
    Play::SetGlobalReal("screen_width_real", 1280);
    Play::SetGlobalReal("screen_height_real", 720);
    Play::SetGlobalReal("mouse_xposition", 0);
    Play::SetGlobalReal("mouse_yposition", 0);
    SetGlobal("fighting", false);
    SetGlobal("right_stick_camera", true);
    Value walk = kit::new_array();
    walk.set(0, kKeyWalk);
    SetGlobal("key_walk", walk);
    controller_ = Place("obj_global_controller", 0, 0, {{"control", 0}, {"controller_slot", 0}, {"shake_amt", 0}});
    Play::SetVar(controller_, "control_override", *Value(false).raw());
    s_Calls.clear();
    s_Held.clear();
    s_Stick.clear();
    s_RoomTracks.clear();
    s_Sounds.clear();
    s_RoomGotos.clear();
  }
  static void SetGlobal(const char* name, const Value& v) { Play::SetGlobal(name, *v.raw()); }
  static void Set(CInstance* in, const char* name, const Value& v) { Play::SetVar(in, name, *v.raw()); }
  static double R(CInstance* in, const char* name) { return Play::VarReal(in, name, -12345); }

  CInstance* Place(const char* object, double x = 0, double y = 0,
                   const std::vector<std::pair<std::string, double>>& reals = {}) {
    CInstance* i = play().Place(object, static_cast<float>(x), static_cast<float>(y), reals);
    EXPECT_NE(i, nullptr) << object << ": " << play().lastError;
    return i;
  }
  CInstance* Player(double x, double y) {
    CInstance* p = Place("obj_player", x, y);
    for (const char* flag : {"invincible", "is_dragon"}) Set(p, flag, false);
    Play::SetVarReal(p, "draw_layer", 0);
    return p;
  }
  // A script of the game run as self, outside the frame.
  static void Call(CInstance* self, const char* script, std::vector<Value> args) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    ASSERT_GE(i, 0) << script;
    std::vector<RValue*> argv;
    for (Value& a : args) argv.push_back(a.raw());
    Value result;
    try {
      g_GameFunctionTable[i].function.script(self, self, result.raw(), static_cast<int>(argv.size()), argv.data());
    } catch (const KXTSLException& e) {
      ADD_FAILURE() << script << " raised: " << (e.Message() ? e.Message() : "?");
    }
  }
  static void Destroy(CInstance* in) {
    const char* name = nullptr;
    TSLBuiltinFn destroy = nullptr;
    int32_t count = 0;
    Function_Get(Function_FindBuiltIn("instance_destroy"), &name, &destroy, &count);
    RValue result{};
    destroy(result, in, in, 0, nullptr);
  }
  bool Ok() { return play().lastError.empty() && play().Running(); }

  CInstance* controller_ = nullptr;
};

// ---- The game camera --------------------------------------------------------------------------

TEST_F(Cameras, TheFollowPointClosesATenthOfTheGapEachStep) {
  CInstance* player = Player(2000, 1500);
  CInstance* camera = Place("obj_camera");
  play().Step(1);
  ASSERT_TRUE(Ok()) << play().lastError;
  // Placed on the player, 128 pixels above its feet.
  EXPECT_DOUBLE_EQ(R(camera, "cx"), 2000);
  EXPECT_DOUBLE_EQ(R(camera, "cy"), 1372);
  Play::SetVarReal(player, "x", 2100);
  play().Step(21);
  EXPECT_GT(2100 - R(camera, "cx"), 10);
  play().Step(1);  // 0.9^22 of the gap is left
  EXPECT_LE(2100 - R(camera, "cx"), 10);
  EXPECT_NEAR(2100 - R(camera, "cx"), 100 * std::pow(0.9, 22), 1e-3);  // x holds single precision
  // The view is centred on the rounded follow point, 32 pixels of border inside the room.
  EXPECT_DOUBLE_EQ(R(camera, "x"), std::nearbyint(R(camera, "cx")));
  EXPECT_DOUBLE_EQ(Play::GlobalReal("xview"), std::floor(R(camera, "x") - 640));
  EXPECT_DOUBLE_EQ(Play::GlobalReal("yview"), 1372 - 360);
}

TEST_F(Cameras, TheViewStaysInsideTheRoom) {
  // A player in the top-left corner: the view keeps the border; the published corner stays in.
  Player(10, 10);
  CInstance* camera = Place("obj_camera");
  play().Step(3);
  EXPECT_DOUBLE_EQ(R(camera, "x"), 32 + 640);
  EXPECT_DOUBLE_EQ(R(camera, "y"), 32 + 360);
  EXPECT_DOUBLE_EQ(Play::GlobalReal("xview"), 32);
  EXPECT_DOUBLE_EQ(Play::GlobalReal("yview"), 32);
  // The on-screen rectangle keeps 16 pixels inside the room.
  EXPECT_DOUBLE_EQ(R(camera, "round_clamp_cx"), 16);
  EXPECT_DOUBLE_EQ(R(camera, "round_clamp_cy"), 16);
}

TEST_F(Cameras, TheShakeIsCappedDecaysAndHoldsWhilePaused) {
  CInstance* camera = Place("obj_camera", 2000, 1500);
  play().Step(1);
  Play::SetVarReal(camera, "shake", 40);
  play().Step(1);
  EXPECT_NEAR(R(camera, "shake"), 30.3, 1e-9);  // capped to 32, then less 1.7
  Call(camera, "screen_shake", {5});             // a weaker shake changes nothing
  play().Step(1);
  EXPECT_NEAR(R(camera, "shake"), 28.6, 1e-9);
  bool moved = false;
  for (int s = 0; s < 5; ++s) {
    play().Step(1);
    moved = moved || R(camera, "shake_x") != 0 || R(camera, "shake_y") != 0;
    EXPECT_LE(std::fabs(R(camera, "shake_x")), 32 * 1.7 + 1);
  }
  EXPECT_TRUE(moved);

  // The option at 0: no offsets while the shake still runs down.
  Play::SetGlobalReal("screenshake_scaler", 0);
  Play::SetVarReal(camera, "shake", 20);
  for (int s = 0; s < 5; ++s) {
    play().Step(1);
    EXPECT_EQ(R(camera, "shake_x"), 0);
    EXPECT_EQ(R(camera, "shake_y"), 0);
  }
  EXPECT_NEAR(R(camera, "shake"), 20 - 5 * 1.7, 1e-9);

  // Paused: no offsets, no decay.
  Play::SetGlobalReal("screenshake_scaler", 1);
  Place("obj_gamepaused");
  const double held = R(camera, "shake");
  play().Step(4);
  EXPECT_DOUBLE_EQ(R(camera, "shake"), held);
  EXPECT_EQ(R(camera, "shake_x"), 0);
  EXPECT_EQ(R(camera, "shake_y"), 0);
  ASSERT_TRUE(Ok()) << play().lastError;
}

TEST_F(Cameras, TheDirectionalKickSpringsOutAndBack) {
  CInstance* camera = Place("obj_camera", 2000, 1500);
  play().Step(1);
  Call(camera, "screen_shake_dir", {10, 0});
  Play::SetVarReal(camera, "shake", 0);  // the kick alone
  const double expected[] = {-2.111, -2.722, -2.833, -2.444, -1.889, -1.167, -0.278, 0.778};
  for (double e : expected) {
    play().Step(1);
    EXPECT_NEAR(R(camera, "dir_shake_x"), e, 0.001);
  }
  play().Step(1);
  EXPECT_EQ(R(camera, "dir_shake_x"), 0);
  EXPECT_EQ(R(camera, "dir_shake_offset"), 0);
}

TEST_F(Cameras, TheMouseAndTheStickLookAhead) {
  struct Case {
    const char* what;
    double control;
    bool walk;
    double mouse_dx;  // the cursor right of the view centre
    double h, v;      // the right stick
    double dist, dir, ch, cv;
  };
  const Case cases[] = {
      {"a fifth of the mouse's distance", 0, false, 300, 0, 0, 60, 0, -1, -1},
      {"the whole distance with walk held", 0, true, 300, 0, 0, 300, 0, -1, -1},
      {"walk held, capped at 500", 0, true, 800, 0, 0, 500, 0, -1, -1},
      {"at most 100 without walk", 0, false, 800, 0, 0, 100, 0, -1, -1},
      {"the stick's dead zone drops a small axis", 1, false, 0, 0.05, 0.5, 200, 270, 0, 0.5},
      {"a full diagonal is not capped", 1, false, 0, 1, 1, 400 * std::sqrt(2.0), 315, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(kRoom);
    SetGlobal("fighting", true);
    Play::SetVarReal(controller_, "control", k.control);
    if (k.walk) s_Held.insert(kKeyWalk);
    s_Stick[32787] = k.h;
    s_Stick[32788] = k.v;
    Player(2000, 1500);
    CInstance* camera = Place("obj_camera");
    play().Step(2);
    const double centre_x = Play::GlobalReal("xview") + 640, centre_y = Play::GlobalReal("yview") + 360;
    Play::SetGlobalReal("mouse_xposition", centre_x + k.mouse_dx);
    Play::SetGlobalReal("mouse_yposition", centre_y);
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_NEAR(R(camera, "mouse_dist"), k.dist, 1e-4);
    EXPECT_NEAR(R(camera, "mouse_dir"), k.dir, 1e-9);
    if (k.control == 1) {
      EXPECT_DOUBLE_EQ(R(camera, "h"), k.ch);
      EXPECT_DOUBLE_EQ(R(camera, "v"), k.cv);
    }
  }
}

TEST_F(Cameras, TheFirstLookSnapsThenTheViewEases) {
  SetGlobal("fighting", true);
  Play::SetVarReal(controller_, "control", 1);
  s_Stick[32788] = 0.5;  // 200 pixels down
  Player(2000, 1500);
  CInstance* camera = Place("obj_camera");
  play().Step(1);
  EXPECT_DOUBLE_EQ(R(camera, "y"), 1372 + 200);  // snapped on the first pass
  EXPECT_DOUBLE_EQ(R(camera, "set"), 2);
  // The stick let go: the view eases back a fifth of the gap per step, on whole pixels.
  s_Stick[32788] = 0;
  play().Step(1);
  EXPECT_DOUBLE_EQ(R(camera, "y"), 1372 + 160);
  play().Step(1);
  EXPECT_DOUBLE_EQ(R(camera, "y"), 1372 + 128);
  // The item wheel open: no look-ahead either.
  s_Stick[32788] = 1;
  Place("obj_itemswapper");
  play().Step(1);
  EXPECT_DOUBLE_EQ(R(camera, "new_y"), 1372);
}

TEST_F(Cameras, WithoutAPlayerRoom59IsCentred) {
  EnterRoom("room_mansion_bikechase", 3000, 2000);
  SetGlobal("fighting", true);
  CInstance* camera = Place("obj_camera");
  play().Step(3);
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_DOUBLE_EQ(R(camera, "set"), 2);
  EXPECT_DOUBLE_EQ(Play::GlobalReal("xview") + 640, 1500);
  EXPECT_DOUBLE_EQ(Play::GlobalReal("yview") + 360, 1000);
  EXPECT_FALSE(kit::truth(VarValue(camera, "can_lookaround")));
}

TEST_F(Cameras, LockZonesFollowJumpsTheGroundProbeDoesNot) {
  struct Case {
    const char* what;
    bool zone;
    double after_jump;  // the target height once the player is 100 pixels up
    double within;      // the probe lands on the grid within a cell of the floor
  };
  const Case cases[] = {
      {"on a floor the target stays at the floor's height", false, 1500 - 128, 16},
      {"in a lock zone the target follows the player", true, 1400 - 128, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(kRoom);
    // A floor of blocks and scenery under the player's feet, the player resting on it.
    for (const char* floor : {"obj_block", "__unused_object_297"}) {
      CInstance* f = Place(floor, 1800, 1500);
      Play::SetVarReal(f, "mask_index", SPR_collision_box);
      Play::SetVarReal(f, "image_xscale", 400);
      Play::SetVarReal(f, "image_yscale", 64);
      Play::SetVarReal(f, "draw_layer", 0);
    }
    if (k.zone) {
      CInstance* z = Place("obj_camera_lock", 1800, 1000);
      Play::SetVarReal(z, "mask_index", SPR_collision_box);
      Play::SetVarReal(z, "image_xscale", 400);
      Play::SetVarReal(z, "image_yscale", 600);
    }
    CInstance* player = Player(2000, 1500);
    CInstance* camera = Place("obj_camera");
    play().Step(2);
    EXPECT_NEAR(R(camera, "dest_y"), 1500 - 128, k.within);
    Play::SetVarReal(player, "y", 1400);
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_NEAR(R(camera, "dest_y"), k.after_jump, k.within);
    EXPECT_DOUBLE_EQ(R(camera, "sprite_index"), 1772);  // the probe's mask is put back
  }
}

TEST_F(Cameras, AnOverrideOrAReplayOnlyPublishesWhatItWrites) {
  for (bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "the replay plays back" : "a scene overrides");
    EnterRoom(kRoom);
    CInstance* recorder = Place("obj_record");
    Set(recorder, "play", false);
    Player(2000, 1500);
    CInstance* camera = Place("obj_camera");
    play().Step(1);
    Set(replay ? recorder : camera, replay ? "play" : "camera_override", true);
    Play::SetVarReal(camera, "x", 1000);
    Play::SetVarReal(camera, "y", 800);
    Play::SetVarReal(camera, "shake", 10);
    play().Step(2);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_DOUBLE_EQ(R(camera, "x"), 1000);
    EXPECT_DOUBLE_EQ(Play::GlobalReal("xview"), 360);
    EXPECT_DOUBLE_EQ(Play::GlobalReal("yview"), 440);
    EXPECT_DOUBLE_EQ(R(camera, "shake"), 10);  // no decay meanwhile
    EXPECT_DOUBLE_EQ(R(camera, "cx"), 2000);   // the on-screen rectangle stays where it was
    // Let go: the camera resumes from its own follow point.
    Set(replay ? recorder : camera, replay ? "play" : "camera_override", false);
    play().Step(1);
    EXPECT_NEAR(R(camera, "x") - R(camera, "shake_x"), 2000, 0.5);
  }
}

// ---- The cutscene camera ----------------------------------------------------------------------

TEST_F(Cameras, ASceneWithoutDestinationZoomsWhereItStands) {
  Place("obj_dialogue_master");
  CInstance* cam = Place("obj_cutscene_camera", 1000, 800);
  Set(cam, "cutscene", true);
  Set(cam, "can_move", false);
  double zoom = 1, before = 1;
  for (int s = 0; s < 20; ++s) {
    before = zoom;
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_DOUBLE_EQ(R(cam, "x"), 1000);
    EXPECT_DOUBLE_EQ(R(cam, "y"), 800);
    EXPECT_GE(R(cam, "zoom"), zoom);
    zoom = R(cam, "zoom");
  }
  EXPECT_GT(zoom, before);
  EXPECT_GT(zoom, 1.1);
  // The view shrinks with the zoom of the step before and is not floored while zoomed.
  EXPECT_DOUBLE_EQ(Play::GlobalReal("wview"), 1280 / before);
  EXPECT_DOUBLE_EQ(Play::GlobalReal("xview"), 1000 - 640 / before);
}

TEST_F(Cameras, AtZoomOneTheReturnEndsAtOnceAndHandsBack) {
  CInstance* cam = Place("obj_cutscene_camera", 1000, 800);
  Set(cam, "cutscene", true);
  Set(cam, "can_move", false);
  Play::SetVarReal(cam, "zoom_amt", 1);
  Play::SetVarReal(cam, "return_x", 1000);
  Play::SetVarReal(cam, "return_y", 800);
  play().Step(1);  // zoomed in at once, held: no dialogue runs
  EXPECT_DOUBLE_EQ(R(cam, "cutscene_step"), 2);
  play().Step(1);  // the return's first step ends it
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_EQ(Count("obj_cutscene_camera"), 0u);
  ASSERT_EQ(Count("obj_camera"), 1u);
  CInstance* game = Play::First("obj_camera");
  for (const char* v : {"cx", "final_x", "dest_x"}) EXPECT_DOUBLE_EQ(R(game, v), 1000) << v;
  for (const char* v : {"cy", "final_y", "dest_y"}) EXPECT_DOUBLE_EQ(R(game, v), 800) << v;
  EXPECT_DOUBLE_EQ(Play::GlobalReal("wview"), 1280);
  EXPECT_DOUBLE_EQ(Play::GlobalReal("hview"), 720);
}

TEST_F(Cameras, TheCloseUpFramesTheTextboxAndComesBackToThePlayer) {
  Player(2000, 1500);
  Place("obj_dialogue_master");
  CInstance* box = Place("obj_textbox", 1500, 1200, {{"str_width", 200}});
  CInstance* cam = Place("obj_cutscene_camera", 2000, 1372);
  Set(cam, "cutscene", true);
  Play::SetVarReal(cam, "return_x", 2000);
  Play::SetVarReal(cam, "return_y", 1372);
  play().Step(1);
  EXPECT_DOUBLE_EQ(R(cam, "dest_x"), 1600);
  EXPECT_DOUBLE_EQ(R(cam, "dest_y"), 1235);
  play().Step(200);
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_DOUBLE_EQ(R(cam, "cutscene_step"), 2);
  EXPECT_DOUBLE_EQ(R(cam, "zoom"), 1.4);
  EXPECT_NEAR(R(cam, "x"), 1600, 1);
  // The dialogue ends: the camera glides back, zooms out and hands over.
  Destroy(box);
  Destroy(Play::First("obj_dialogue_master"));
  play().Step(1);
  EXPECT_DOUBLE_EQ(R(cam, "cutscene_step"), 4);
  play().Step(200);
  ASSERT_TRUE(Ok()) << play().lastError;
  EXPECT_EQ(Count("obj_cutscene_camera"), 0u);
  ASSERT_EQ(Count("obj_camera"), 1u);
  EXPECT_NEAR(R(Play::First("obj_camera"), "cx"), 2000, 2);
}

TEST_F(Cameras, ANewDialogueWhileReturningIsFramedAgain) {
  Player(2000, 1500);
  Place("obj_dialogue_master");
  CInstance* box = Place("obj_textbox", 1500, 1200, {{"str_width", 200}});
  CInstance* cam = Place("obj_cutscene_camera", 2000, 1372);
  Set(cam, "cutscene", true);
  play().Step(100);
  ASSERT_EQ(R(cam, "cutscene_step"), 2);
  Destroy(box);
  Destroy(Play::First("obj_dialogue_master"));
  play().Step(5);
  ASSERT_EQ(R(cam, "cutscene_step"), 4);
  const double zoom = R(cam, "zoom");
  // The next speaker, elsewhere: a new move starts from where the camera stands, on that step.
  Place("obj_dialogue_master");
  Place("obj_textbox", 2500, 1300, {{"str_width", 100}});
  const double from_x = R(cam, "real_x");
  play().Step(1);
  EXPECT_EQ(R(cam, "cutscene_step"), 1);
  EXPECT_DOUBLE_EQ(R(cam, "dest_x"), 2550);
  EXPECT_DOUBLE_EQ(R(cam, "start_x"), from_x);
  EXPECT_LE(R(cam, "zoom"), zoom);  // zooms in again from where it was
  play().Step(150);
  EXPECT_EQ(R(cam, "cutscene_step"), 2);
  EXPECT_NEAR(R(cam, "x"), 2550, 1);
}

TEST_F(Cameras, PlacedByHandTheCutsceneCameraFollowsThePlayer) {
  CInstance* player = Player(1500, 1200);
  CInstance* cam = Place("obj_cutscene_camera", 1000, 1000);
  play().Step(1);
  EXPECT_DOUBLE_EQ(R(cam, "cx"), 1050);  // a tenth of the way
  EXPECT_DOUBLE_EQ(R(cam, "cy"), 1020);
  play().Step(60);
  EXPECT_TRUE(kit::truth(VarValue(cam, "lockon")));
  // Locked on, it closes two thirds of a new gap in one step.
  const double x = R(cam, "cx");
  Play::SetVarReal(player, "x", x + 300);
  play().Step(1);
  EXPECT_NEAR(R(cam, "cx"), x + 200, 1e-3);
  EXPECT_DOUBLE_EQ(R(cam, "zoom"), 1);
  EXPECT_DOUBLE_EQ(Play::GlobalReal("xview"), std::floor(R(cam, "x") - 640));
}

// ---- The wipe ---------------------------------------------------------------------------------

TEST_F(Cameras, TheWipeHandsTheMusicOver) {
  struct Case {
    const char* what;
    double from_room, to_room, from_track, to_track, kept;
  };
  const Case cases[] = {
      {"tracks 9 and 10 are one song", 40, 41, 9, 10, 9},
      {"and back", 40, 41, 10, 9, 10},
      {"the same track plays on", 40, 41, 5, 5, 5},
      {"another track fades out", 40, 41, 5, 6, -1},
      {"172 to 174 keeps the song", 172, 174, 3, 4, 3},
      {"138 to 114 stops it", 138, 114, 7, 7, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(kRoom);
    SetGlobal("fighting", true);
    s_RoomTracks[k.to_room] = k.to_track;
    CInstance* music = Place("obj_musicmaster", 0, 0, {{"current_room", k.from_room}, {"track", k.from_track}});
    CInstance* looper = Place("obj_audiolooper");
    CInstance* wipe = Place("obj_transition");
    Play::SetVarReal(wipe, "goto", k.to_room);
    Play::SetVarReal(wipe, "dir", 1);
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_DOUBLE_EQ(R(music, "track"), k.kept);
    EXPECT_DOUBLE_EQ(R(music, "current_room"), k.from_room);
    EXPECT_TRUE(kit::truth(VarValue(looper, "fadeout")));
    EXPECT_TRUE(kit::truth(Value(Play::GlobalReal("fighting"))));  // kept through the question
  }
}

TEST_F(Cameras, TheWipeChangesRoomAtItsMidpointAndEndsAtItsEnd) {
  // 41 columns of a one-frame cell: the change at i >= 21 (step 11), the end at i >= 42.
  CInstance* wipe = Place("obj_transition");
  Play::SetVarReal(wipe, "goto", RM_factory_1);
  Play::SetVarReal(wipe, "dir", 1);
  SetGlobal("fighting", true);
  play().Step(10);
  EXPECT_TRUE(s_RoomGotos.empty());
  play().Step(1);
  ASSERT_EQ(s_RoomGotos.size(), 1u);
  EXPECT_EQ(s_RoomGotos[0], RM_factory_1);
  EXPECT_FALSE(kit::truth(Value(Play::GlobalReal("fighting"))));
  play().Step(9);
  EXPECT_EQ(Count("obj_transition"), 1u);
  play().Step(1);
  EXPECT_EQ(Count("obj_transition"), 0u);
  EXPECT_EQ(s_RoomGotos.size(), 1u);
  // Wipe-in on the first step, wipe-out on the step after the change.
  EXPECT_EQ(s_Sounds, (std::vector<double>{kSoundWipeIn, kSoundWipeOut}));
}

TEST_F(Cameras, TheWipeSkipsMutesAndKeepsToOne) {
  struct Case {
    const char* what;
    const char* room;
    bool skip, mute;
    size_t gotos_after_first;
    std::vector<double> sounds_after_first;
  };
  const Case cases[] = {
      {"skip changes the room on the first step", kRoom, true, false, 1, {kSoundWipeIn}},
      {"leaving room 129 plays no wipe-in", "__unused_room_129", false, false, 0, {}},
      {"mute plays nothing", kRoom, false, true, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(k.room);
    CInstance* wipe = Place("obj_transition");
    Place("obj_transition");  // a second one goes at once
    EXPECT_EQ(Count("obj_transition"), 1u);
    Play::SetVarReal(wipe, "goto", RM_factory_1);
    Play::SetVarReal(wipe, "dir", 2);
    Set(wipe, "skip", k.skip);
    Set(wipe, "mute", k.mute);
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_EQ(s_RoomGotos.size(), k.gotos_after_first);
    EXPECT_EQ(s_Sounds, k.sounds_after_first);
  }
}

TEST_F(Cameras, TheWipeUncoversTheNewRoomWithItsSound) {
  struct Case {
    const char* what;
    const char* arrival;
    std::vector<double> sounds;
    size_t wipes;  // left after the first step in the new room
  };
  const Case cases[] = {
      {"an ordinary room", kRoom, {kSoundWipeOut}, 1},
      {"room 117 is entered silently", "room_boss_chapter_3", {}, 1},
      {"room 35 is shown without the uncovering half", "room_studio_outside", {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EnterRoom(k.arrival);
    // The wipe as it arrives: its first step's work done and the change requested.
    CInstance* wipe = Place("obj_transition");
    Play::SetVarReal(wipe, "dir", 1);
    Set(wipe, "played_begin_sfx", true);
    Set(wipe, "trigger", true);
    Play::SetVarReal(wipe, "i", 22);
    play().Step(1);
    ASSERT_TRUE(Ok()) << play().lastError;
    EXPECT_EQ(s_Sounds, k.sounds);
    EXPECT_EQ(Count("obj_transition"), k.wipes);
    play().Step(1);
    EXPECT_EQ(s_Sounds, k.sounds);  // once
  }
}

TEST_F(Cameras, TheWipeDrawsItsWaveOnTheGrid) {
  // Noted draws: which frame each cell shows.
  static std::vector<std::vector<double>> draws;
  draws.clear();
  Function_ReplaceByName("draw_sprite_ext", [](RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
    std::vector<double> d;
    for (int i = 0; i < argc; ++i) d.push_back(RValueAsReal(&args[i]));
    draws.push_back(d);
  });
  Play::SetGlobalReal("xview", 100);
  Play::SetGlobalReal("yview", 50);
  CInstance* wipe = Place("obj_transition");
  Play::SetVarReal(wipe, "goto", RM_factory_1);
  Play::SetVarReal(wipe, "dir", 1);
  Play::SetVarReal(wipe, "i", 3);
  Set(wipe, "mute", true);
  draws.clear();
  const int32_t i = GameTable_Find("tsl_Object_obj_transition_Draw_0");
  ASSERT_GE(i, 0);
  g_GameFunctionTable[i].function.event(wipe, wipe);
  ASSERT_EQ(draws.size(), 41u * 24u);
  // Columns from the right edge leftward, rows from the bottom up; one-frame cells wrap to 0.
  EXPECT_EQ(draws[0], (std::vector<double>{1907, 1, 100 + 1280, 50 + 720, 2, 2, 0, 0xFFFFFF, 1}));
  EXPECT_EQ(draws[24][1], 1);                                  // column 1: 3 - 1 = 2 >= n
  EXPECT_EQ(draws[24][2], 100 + 1280 - 32);
  EXPECT_EQ(draws[4 * 24][1], 0);                              // column 4: not reached, frame 0
  Play::SetVarReal(wipe, "dir", 7);
  draws.clear();
  g_GameFunctionTable[i].function.event(wipe, wipe);
  EXPECT_TRUE(draws.empty());
}

// ---- The fade ---------------------------------------------------------------------------------

TEST_F(Cameras, TheFadeChangesRoomOnItsThirtyFirstBlackStep) {
  CInstance* music = Place("obj_musicmaster", 0, 0, {{"track", 4}});
  CInstance* sfx = Place("obj_roomsfx");
  CInstance* fade = Place("obj_transition_fade", 0, 0);
  Play::SetVarReal(fade, "goto", RM_factory_1);
  ASSERT_EQ(Count("obj_screen_fade"), 1u);
  CInstance* screen = Play::First("obj_screen_fade");
  EXPECT_DOUBLE_EQ(R(screen, "depth"), R(fade, "depth") - 1);
  EXPECT_DOUBLE_EQ(R(music, "track"), -1);
  EXPECT_DOUBLE_EQ(R(music, "fade_speed"), 1500);
  EXPECT_TRUE(kit::truth(VarValue(sfx, "fadeout")));
  Play::SetVarReal(screen, "alpha", 0.99);
  play().Step(40);
  EXPECT_TRUE(s_RoomGotos.empty());  // not black yet
  Play::SetVarReal(screen, "alpha", 1);
  play().Step(30);
  EXPECT_TRUE(s_RoomGotos.empty());
  play().Step(1);
  ASSERT_EQ(s_RoomGotos.size(), 1u);
  EXPECT_EQ(s_RoomGotos[0], RM_factory_1);
  EXPECT_TRUE(s_Sounds.empty());
}

TEST_F(Cameras, AFadeWhoseScreenFadeIsDestroyedStillChangesTheRoom) {
  CInstance* fade = Place("obj_transition_fade", 0, 0);
  Play::SetVarReal(fade, "goto", RM_factory_1);
  CInstance* screen = Play::First("obj_screen_fade");
  ASSERT_NE(screen, nullptr);
  Play::SetVarReal(screen, "alpha", 0.5);
  play().Step(50);
  EXPECT_TRUE(s_RoomGotos.empty());
  Destroy(screen);
  play().Step(30);
  EXPECT_TRUE(s_RoomGotos.empty());
  play().Step(1);
  ASSERT_TRUE(Ok()) << play().lastError;
  ASSERT_EQ(s_RoomGotos.size(), 1u);
  EXPECT_EQ(s_RoomGotos[0], RM_factory_1);
}

}  // namespace
