// The effect scripts every other area calls, on the game's generated data file: sound requests
// drained by a stand-in of the sound-effect master, shake and hit-pause requests on the camera,
// the input controller and the level master, the primitive drawing helpers seen through the
// drawing built-ins they call, and the recorder's per-instance entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/builtin_calls.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::CallBuiltin;
using vnharness::Play;


// ---- The sound-effect master's stand-in ----------------------------------------------------
// Its Create makes the queue and the frame list; its End Step empties the frame list first and
// then takes every request off the queue, noting each with the frame it was drained in.
struct Request {
  int64_t frame;
  std::vector<double> values;
};
std::vector<Request> s_Drained;
int64_t s_Frame = 0;

void SfxMasterCreate(KXObjectBase*, KXObjectBase*) {
  Play::SetGlobal("sfx_queue", *CallBuiltin("ds_queue_create", {}).raw());
  Play::SetGlobal("frame_sounds", *CallBuiltin("ds_list_create", {}).raw());
}
void SfxMasterEndStep(KXObjectBase*, KXObjectBase*) {
  Value list, queue;
  Play::Global("frame_sounds", list.raw());
  Play::Global("sfx_queue", queue.raw());
  CallBuiltin("ds_list_clear", {list});
  std::vector<double> values;
  while (!kit::truth(CallBuiltin("ds_queue_empty", {queue}))) values.push_back(CallBuiltin("ds_queue_dequeue", {queue}).real());
  ASSERT_EQ(values.size() % 6, 0u) << "a request is six values";
  for (size_t i = 0; i < values.size(); i += 6) {
    s_Drained.push_back({s_Frame, std::vector<double>(values.begin() + i, values.begin() + i + 6)});
  }
}

// ---- Built-ins noted in call order, then run as they would ----------------------------------
using Seen = vnharness::SeenCall;
std::vector<Seen>& s_Calls = vnharness::g_SeenCalls;
void NoteAll() {
  vnharness::WatchBuiltin<0>("draw_sprite_ext");
  vnharness::WatchBuiltin<1>("draw_text_transformed");
  vnharness::WatchBuiltin<2>("draw_circle");
  vnharness::WatchBuiltin<3>("draw_circle_colour");
  vnharness::WatchBuiltin<4>("draw_set_colour");
  vnharness::WatchBuiltin<5>("draw_set_alpha");
  vnharness::WatchBuiltin<6>("audio_play_sound");
  vnharness::WatchBuiltin<7>("audio_sound_gain");
}
std::vector<Seen> CallsOf(const std::string& name) { return vnharness::SeenCallsOf(name); }

// ---- The caller and the objects of other areas ----------------------------------------------
void NoEvent(KXObjectBase*, KXObjectBase*) {}
std::function<void(KXObjectBase*)> s_Step, s_Draw;
void CallerStep(KXObjectBase* self, KXObjectBase*) {
  if (s_Step) s_Step(self);
}
void CallerDraw(KXObjectBase* self, KXObjectBase*) {
  if (s_Draw) s_Draw(self);
}

void Patch(const char* name, CompiledFunction f) {
  const int32_t i = GameTable_Find(name);
  ASSERT_GE(i, 0) << name;
  g_GameFunctionTable[i].function = f;
}

// Before the shared run opens: the doubles, over the written functions.
void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  vnharness::SharedPlay::Options().room = "__unused_room_1";
  CompiledFunction f{};
  f.event = NoEvent;
  for (const char* e : {"tsl_Object_obj_testtube_what_Create_0",
                        "tsl_Object_obj_sfxmaster_Other_5",
                        "tsl_Object_obj_camera_Create_0",
                        "tsl_Object_obj_camera_Step_0",
                        "tsl_Object_obj_camera_Other_4",
                        "tsl_Object_obj_camera_Draw_0",
                        "tsl_Object_obj_master_Create_0",
                        "tsl_Object_obj_master_Step_0",
                        "tsl_Object_obj_master_Step_1",
                        "tsl_Object_obj_master_Draw_0",
                        "tsl_Object_obj_record_Create_0",
                        "tsl_Object_obj_record_Destroy_0",
                        "tsl_Object_obj_record_Step_1",
                        "tsl_Object_obj_record_Step_2",
                        "tsl_Object_obj_record_Other_5",
                        "tsl_Object_obj_record_Draw_0",
                        "tsl_Object_obj_roomsfx_Create_0",
                        "tsl_Object_obj_roomsfx_Step_0",
                        "tsl_Object_obj_roomsfx_CleanUp_0",
                        "tsl_Object_obj_audiolooper_Create_0",
                        "tsl_Object_obj_audiolooper_Step_0",
                        "tsl_Object_obj_audiolooper_CleanUp_0",
                        "tsl_Object_obj_musicmaster_Create_0",
                        "tsl_Object_obj_musicmaster_Step_0",
                        "tsl_Object_obj_musicmaster_Other_4",
                        "tsl_Object_obj_musicmaster_Other_10",
                        "tsl_Object_obj_musicmaster_Other_11",
                        "tsl_Object_obj_global_controller_Create_0",
                        "tsl_Object_obj_global_controller_Step_0",
                        "tsl_Object_obj_global_controller_Step_1",
                        "tsl_Object_obj_global_controller_Step_2",
                        "tsl_Object_obj_global_controller_Other_4",
                        "tsl_Object_obj_global_controller_Other_10",
                        "tsl_Object_obj_global_controller_KeyPress_115"}) {
    Patch(e, f);
  }
  f.event = SfxMasterCreate;
  Patch("tsl_Object_obj_sfxmaster_Create_0", f);
  f.event = SfxMasterEndStep;
  Patch("tsl_Object_obj_sfxmaster_Step_2", f);
  f.event = CallerStep;
  Patch("tsl_Object_obj_testtube_what_Step_0", f);
  f.event = CallerDraw;
  Patch("tsl_Object_obj_testtube_what_Draw_0", f);
}

class Effects : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    NoteAll();
    Fresh("__unused_room_1");
  }
  void TearDown() override {
    s_Step = nullptr;
    s_Draw = nullptr;
  }
  // A fresh game in the room with the caller placed.
  void Fresh(const char* room) {
    Enter(room);
    s_Drained.clear();
    s_Calls.clear();
    s_Step = nullptr;
    s_Draw = nullptr;
    // The options as the boot leaves them.
    Play::SetGlobalReal("screenshake_scaler", 1);
    Play::SetGlobalReal("hitpause_scaler", 1);
    caller_ = Place("obj_testtube_what");
  }
  CInstance* Place(const char* object, const std::vector<std::pair<std::string, double>>& reals = {}) {
    CInstance* i = play().Place(object, 0, 0, reals);
    EXPECT_NE(i, nullptr) << play().lastError;
    return i;
  }
  // Runs a script of the game as self with other.
  static Value Run(const char* script, std::vector<Value> held, KXObjectBase* self, KXObjectBase* other) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    EXPECT_GE(i, 0) << script;
    if (i < 0) return {};
    std::vector<RValue*> argv;
    for (Value& a : held) argv.push_back(a.raw());
    Value result;
    try {
      g_GameFunctionTable[i].function.script(self, other, result.raw(), static_cast<int>(argv.size()), argv.data());
    } catch (const KXTSLException& e) {
      ADD_FAILURE() << script << " raised: " << (e.Message() ? e.Message() : "?");
    }
    return result;
  }
  // Runs the calls in the caller's step of one frame (its draw when drawing), then the frame's
  // end step drains the queue.
  void InStep(const std::function<void(KXObjectBase*)>& calls) {
    bool ran = false;
    s_Step = [&](KXObjectBase* self) {
      s_Step = nullptr;
      ran = true;
      calls(self);
    };
    s_Frame = play().frame + 1;
    play().Step(1);
    EXPECT_TRUE(ran) << play().lastError;
  }
  void InDraw(const std::function<void(KXObjectBase*)>& calls) {
    bool ran = false;
    s_Draw = [&](KXObjectBase* self) {
      s_Draw = nullptr;
      ran = true;
      calls(self);
    };
    play().Step(1);
    EXPECT_TRUE(ran) << play().lastError;
  }
  static Value Call(const char* script, std::vector<Value> args, KXObjectBase* self) {
    return Run(script, std::move(args), self, self);
  }
  static double Real(CInstance* i, const char* name) {
    Value v;
    if (!Play::Var(i, name, v.raw())) return -12345;
    return v.real();
  }

  CInstance* caller_ = nullptr;
};

// ---- Sound requests -------------------------------------------------------------------------

using Calls = std::vector<std::pair<const char*, std::vector<Value>>>;
using Rows = std::vector<std::vector<double>>;
struct SoundCase {
  const char* what;
  double fr;
  Calls calls;
  Rows requests;  // drained at the end of the frame
  Rows plays;     // sounds started at once: sound, priority, loop
};

TEST_F(Effects, SoundRequestsQueueSixValuesOncePerFrameWhereTheyShould) {
  const double s = 12, cue = SND_play_basic;
  const std::vector<double> plainCue = {cue, 0, 0};
  const SoundCase cases[] = {
      {"play_sound twice", 1, {{"play_sound", {s, 0.2}}, {"play_sound", {s, 0.2}}}, {{s, -1, -1, -1, 0.2, 1}}, {}},
      {"play_sound, then a plain play_sound_basic of the same sound",
       1,
       {{"play_sound", {s, 0.1}}, {"play_sound_basic", {s, 50, false}}},
       {{s, -1, -1, -1, 0.1, 1}},
       {plainCue}},
      {"play_sound_basic first, then play_sound",
       1,
       {{"play_sound_basic", {s, 50, false}}, {"play_sound", {s, 0.1}}},
       {{s, -1, -1, -1000, 0, 1}},
       {plainCue}},
      {"two sounds",
       1,
       {{"play_sound", {s, 0}}, {"play_sound", {s + 1, 0}}},
       {{s, -1, -1, -1, 0, 1}, {s + 1, -1, -1, -1, 0, 1}},
       {}},
      {"five positional requests",
       1,
       Calls(5, {"play_sound_pos", {s, 10, 20, 1, 0.3}}),
       Rows(5, {s, 10, 20, 1, 0.3, 1}),
       {}},
      {"positional requests while time stands still",
       0,
       {{"play_sound_pos", {s, 10, 20, 1, 0}}, {"play_sound_ext", {s, 10, 20, 1, 0, 0.5}}},
       {},
       {}},
      {"plain requests while time stands still",
       0,
       {{"play_sound", {s, 0}}, {"play_sound_basic", {s + 1, 0, false}}},
       {{s, -1, -1, -1, 0, 1}, {s + 1, -1, -1, -1000, 0, 1}},
       {plainCue}},
      {"play_sound_ext's volume is at most 1",
       0.5,
       {{"play_sound_ext", {s, 1, 2, 3, 0, 2.5}}, {"play_sound_ext", {s, 1, 2, 3, 0, 0.4}}},
       {{s, 1, 2, 3, 0, 1}, {s, 1, 2, 3, 0, 0.4}},
       {}},
      {"a looping play_sound_basic plays at once and blocks nothing",
       1,
       {{"play_sound_basic", {s, 7, true}}, {"play_sound", {s, 0}}},
       {{s, -1, -1, -1, 0, 1}},
       {{s, 7, 1}}},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh("__unused_room_1");
    Place("obj_sfxmaster");
    Play::SetGlobalReal("fr", c.fr);
    s_Calls.clear();
    std::vector<Value> results;
    InStep([&](KXObjectBase* self) {
      for (const auto& [script, args] : c.calls) results.push_back(Call(script, args, self));
    });
    Rows got;
    for (const Request& r : s_Drained) {
      EXPECT_EQ(r.frame, s_Frame);
      got.push_back(r.values);
    }
    EXPECT_EQ(got, c.requests);
    Rows plays;
    for (const Seen& p : CallsOf("audio_play_sound")) {
      plays.push_back({p.args[0].real(), p.args[1].real(), kit::truth(p.args[2]) ? 1.0 : 0.0});
    }
    EXPECT_EQ(plays, c.plays);
    // play_sound_basic hands back the voice it started.
    for (size_t k = 0; k < c.calls.size(); ++k) {
      if (std::string(c.calls[k].first) == "play_sound_basic") {
        EXPECT_TRUE(results[k].is_number());
      }
    }
  }
}

TEST_F(Effects, TheFrameListIsEmptiedAtTheEndStepSoTheNextFrameQueuesAgain) {
  Place("obj_sfxmaster");
  Play::SetGlobalReal("fr", 1);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    s_Drained.clear();
    InStep([&](KXObjectBase* self) {
      Call("play_sound", {40, 0}, self);
      Call("play_sound_basic", {40, 0, false}, self);
    });
    ASSERT_EQ(s_Drained.size(), 1u);
    EXPECT_EQ(s_Drained[0].values, (std::vector<double>{40, -1, -1, -1, 0, 1}));
  }
}

TEST_F(Effects, ThePlainCueIsHeardInTheSoundLog) {
  Place("obj_sfxmaster");
  play().recording = true;
  play().Step(1);
  EXPECT_EQ(play().FrameBlock().find("voice"), std::string::npos) << "nothing plays before the call";
  Value voice;
  InStep([&](KXObjectBase* self) { voice = Call("play_sound_basic", {40, 0, false}, self); });
  EXPECT_NE(play().FrameBlock().find("voice"), std::string::npos) << play().FrameBlock();
  EXPECT_TRUE(voice.is_number());
  // The cue plays on its own voice, while the request itself waits for the master.
  const std::vector<Seen> plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args[0].real(), SND_play_basic);
  ASSERT_EQ(s_Drained.size(), 1u);
  EXPECT_EQ(s_Drained[0].values[0], 40);
}

TEST_F(Effects, RoomSoundsLoopersAndTheSuddenMusicStop) {
  // A room sound: looping at once at priority 50, silent, its fade values from the caller.
  Value sfx;
  InStep([&](KXObjectBase* self) { sfx = Call("create_roomsfx", {25, 0.6, 0.02}, self); });
  std::vector<CInstance*> rooms = Play::InstancesOf("obj_roomsfx");
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(sfx.real(), rooms[0]->id);
  EXPECT_DOUBLE_EQ(Real(rooms[0], "vol"), 0.6);
  EXPECT_DOUBLE_EQ(Real(rooms[0], "fadein_spd"), 0.02);
  const std::vector<Seen> plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args[0].real(), 25);
  EXPECT_EQ(plays[0].args[1].real(), 50);
  EXPECT_TRUE(kit::truth(plays[0].args[2]));
  const std::vector<Seen> gains = CallsOf("audio_sound_gain");
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(gains[0].args[0].real(), Real(rooms[0], "my_sfx"));
  EXPECT_EQ(gains[0].args[1].real(), 0);
  EXPECT_EQ(gains[0].args[2].real(), 0);

  // A looper at the caller, bound to it.
  Play::SetVarReal(caller_, "x", 120);
  Play::SetVarReal(caller_, "y", 48);
  Value looper;
  InStep([&](KXObjectBase* self) { looper = Call("create_audio_looper", {31, 250}, self); });
  std::vector<CInstance*> loopers = Play::InstancesOf("obj_audiolooper");
  ASSERT_EQ(loopers.size(), 1u);
  EXPECT_EQ(looper.real(), loopers[0]->id);
  EXPECT_EQ(Real(caller_, "newobj"), loopers[0]->id);
  EXPECT_EQ(loopers[0]->x, 120);
  EXPECT_EQ(loopers[0]->y, 48);
  EXPECT_EQ(Real(loopers[0], "parent"), caller_->id);
  EXPECT_EQ(Real(loopers[0], "sound_id"), 31);
  EXPECT_EQ(Real(loopers[0], "range"), 250);

  // The music: silenced at once, and no track wanted.
  s_Calls.clear();
  InStep([&](KXObjectBase* self) { Call("stop_music_sudden", {}, self); });
  EXPECT_TRUE(CallsOf("audio_sound_gain").empty()) << "no music master, nothing to do";
  CInstance* music = Place("obj_musicmaster", {{"current_song", 77}, {"current_track", 3}, {"track", 3}});
  InStep([&](KXObjectBase* self) { Call("stop_music_sudden", {}, self); });
  const std::vector<Seen> silenced = CallsOf("audio_sound_gain");
  ASSERT_EQ(silenced.size(), 1u);
  EXPECT_EQ(silenced[0].args[0].real(), 77);
  EXPECT_EQ(silenced[0].args[1].real(), 0);
  EXPECT_EQ(silenced[0].args[2].real(), 0);
  EXPECT_EQ(Real(music, "current_track"), -1);
  EXPECT_EQ(Real(music, "track"), -1);
}

// ---- Shake and hit pause --------------------------------------------------------------------

TEST_F(Effects, ShakesRaiseTheStrongestRequestOnlyWithACamera) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<Value> args;
    double scaler;
    std::vector<double> camera;  // shake, dir_shake_speed, dir_shake_dir, dir_shake_offset before
    double rumble;               // shake_amt before
    std::vector<double> cameraAfter;
    double rumbleAfter;
  };
  const Case cases[] = {
      {"weaker shake", "screen_shake", {10}, 1, {20, 0, 0, 0}, 5, {20, 0, 0, 0}, 10},
      {"stronger shake", "screen_shake", {25}, 1, {20, 0, 0, 0}, 40, {25, 0, 0, 0}, 40},
      {"kick at rest", "screen_shake_dir", {30, 0}, 1, {0, 0, 0, 0}, 0, {30, 10, 180, 1}, 30},
      {"kick with the option at 2", "screen_shake_dir", {30, 90}, 2, {0, 0, 0, 0}, 0, {30, 10, 270, 1}, 30},
      {"kick with the option at 0", "screen_shake_dir", {30, 0}, 0, {0, 0, 0, 0}, 0, {30, 0, 180, 0}, 30},
      {"kick again at about the same strength",
       "screen_shake_dir",
       {27, 45},
       1,
       {0, 10, 180, 4},
       0,
       {27, 9, 225, 1},
       27},
      {"kick weaker than the running one", "screen_shake_dir", {12, 45}, 1, {0, 20, 180, 4}, 0, {12, 20, 180, 4}, 12},
      {"no arguments", "screen_shake_dir", {}, 1, {3, 4, 5, 6}, 7, {3, 4, 5, 6}, 7},
  };
  const char* fields[] = {"shake", "dir_shake_speed", "dir_shake_dir", "dir_shake_offset"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh("__unused_room_1");
    Play::SetGlobalReal("screenshake_scaler", c.scaler);
    std::vector<std::pair<std::string, double>> before;
    for (int k = 0; k < 4; ++k) before.emplace_back(fields[k], c.camera[k]);
    CInstance* camera = Place("obj_camera", before);
    CInstance* controller = Place("obj_global_controller", {{"shake_amt", c.rumble}});
    InStep([&](KXObjectBase* self) { Call(c.script, c.args, self); });
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(Real(camera, fields[k]), c.cameraAfter[k], 1e-9) << fields[k];
    EXPECT_EQ(Real(controller, "shake_amt"), c.rumbleAfter);
  }
}

TEST_F(Effects, WithoutACameraNoShakeFieldChangesRumbleIncluded) {
  CInstance* controller = Place("obj_global_controller", {{"shake_amt", 0}});
  InStep([&](KXObjectBase* self) {
    Call("screen_shake", {50}, self);
    Call("screen_shake_dir", {50, 0}, self);
  });
  EXPECT_EQ(Real(controller, "shake_amt"), 0);
}

TEST_F(Effects, TheHitPauseTakesTheScaledLengthWhenItIsLonger) {
  struct Case {
    double left, frames, scaler, after;
  };
  // The test takes the frames asked for, the timer their scaled count: 6 left of a halved 10
  // becomes 5, and a doubled 10 does not replace 12 left.
  const Case cases[] = {{0, 10, 0.5, 5}, {5, 10, 0.5, 5}, {12, 10, 0.5, 12}, {6, 10, 0.5, 5},
                        {12, 10, 2, 12}, {0, 10, 0, 0},   {3, 8, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    Fresh("__unused_room_1");
    Play::SetGlobalReal("hitpause_scaler", c.scaler);
    CInstance* master = Place("obj_master", {{"freeze_timer", c.left}});
    InStep([&](KXObjectBase* self) { Call("screen_freeze", {c.frames}, self); });
    EXPECT_EQ(Real(master, "freeze_timer"), c.after);
  }
  // Without a level master the call does nothing (and raises nothing).
  Fresh("__unused_room_1");
  InStep([&](KXObjectBase* self) { Call("screen_freeze", {10}, self); });
  EXPECT_TRUE(Play::InstancesOf("obj_master").empty());
}

// ---- Primitive drawing helpers ---------------------------------------------------------------

// The four corners of a sprite quad as drawn: the frame's rectangle about its origin, scaled,
// then turned counter-clockwise on screen by the angle about the drawing position.
struct Quad {
  double x[4], y[4];
  double MinX() const { return std::min(std::min(x[0], x[1]), std::min(x[2], x[3])); }
  double MaxX() const { return std::max(std::max(x[0], x[1]), std::max(x[2], x[3])); }
  double MinY() const { return std::min(std::min(y[0], y[1]), std::min(y[2], y[3])); }
  double MaxY() const { return std::max(std::max(y[0], y[1]), std::max(y[2], y[3])); }
};
Quad QuadOf(const Seen& draw) {
  const int32_t sprite = draw.args[0].i32();
  const double w = CallBuiltin("sprite_get_width", {sprite}).real(), h = CallBuiltin("sprite_get_height", {sprite}).real();
  const double ox = CallBuiltin("sprite_get_xoffset", {sprite}).real(), oy = CallBuiltin("sprite_get_yoffset", {sprite}).real();
  const double px = draw.args[2].real(), py = draw.args[3].real();
  const double sx = draw.args[4].real(), sy = draw.args[5].real();
  const double a = draw.args[6].real() * M_PI / 180;
  const double lx[4] = {-ox, w - ox, w - ox, -ox}, ly[4] = {-oy, -oy, h - oy, h - oy};
  Quad q;
  for (int k = 0; k < 4; ++k) {
    const double u = lx[k] * sx, v = ly[k] * sy;
    q.x[k] = px + u * std::cos(a) + v * std::sin(a);
    q.y[k] = py - u * std::sin(a) + v * std::cos(a);
  }
  return q;
}
// The pixels whose centres a quad at angle 0 covers.
std::vector<std::pair<int, int>> PixelsOf(const Quad& q) {
  std::vector<std::pair<int, int>> out;
  for (int y = static_cast<int>(std::floor(q.MinY())); y < q.MaxY(); ++y) {
    for (int x = static_cast<int>(std::floor(q.MinX())); x < q.MaxX(); ++x) {
      if (x + 0.5 > q.MinX() && x + 0.5 < q.MaxX() && y + 0.5 > q.MinY() && y + 0.5 < q.MaxY()) out.emplace_back(x, y);
    }
  }
  return out;
}

TEST_F(Effects, TheDrawingSpritesHaveTheShapesTheHelpersScale) {
  EXPECT_EQ(CallBuiltin("sprite_get_width", {SPR_pixel}).real(), 1);
  EXPECT_EQ(CallBuiltin("sprite_get_height", {SPR_pixel}).real(), 1);
  EXPECT_EQ(CallBuiltin("sprite_get_xoffset", {SPR_pixel}).real(), 0);
  EXPECT_EQ(CallBuiltin("sprite_get_width", {SPR_circle}).real(), 80);
  EXPECT_EQ(CallBuiltin("sprite_get_xoffset", {SPR_circle}).real(), 40);
  EXPECT_EQ(CallBuiltin("sprite_get_width", {SPR_bigcircle}).real(), 400);
  EXPECT_EQ(CallBuiltin("sprite_get_yoffset", {SPR_bigcircle}).real(), 200);
}

TEST_F(Effects, RectanglesAreOneStretchedPixelOrAFrameOfFourStrips) {
  const double c = 0x3366CC;
  struct Case {
    const char* what;
    std::vector<Value> args;
    size_t quads;
    std::vector<std::pair<int, int>> covered;  // every pixel covered, once or more
  };
  std::vector<std::pair<int, int>> block, frame;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      block.emplace_back(x, y);
      if (y == 0 || y == 4 || x == 0 || x == 9) frame.emplace_back(x, y);
    }
  }
  const Case cases[] = {
      {"outlined", {0, 0, 10, 5, c, true}, 4, frame},
      {"filled", {0, 0, 10, 5, c, false}, 1, block},
      {"outline missing", {0, 0, 10, 5, c}, 1, block},
      {"filled, corners swapped", {10, 5, 0, 0, c, false}, 1, block},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    s_Calls.clear();
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("draw_set_alpha", {0.5});
      s_Calls.clear();
      Call("draw_rect_col", k.args, self);
    });
    const std::vector<Seen> draws = CallsOf("draw_sprite_ext");
    ASSERT_EQ(draws.size(), k.quads);
    ASSERT_EQ(s_Calls.size(), k.quads) << "the draw state is not touched";
    std::vector<std::pair<int, int>> covered;
    for (const Seen& d : draws) {
      EXPECT_EQ(d.args[0].real(), SPR_pixel);
      EXPECT_EQ(d.args[7].real(), c);
      EXPECT_NEAR(d.args[8].real(), 0.5, 1.0 / 255);
      for (const auto& p : PixelsOf(QuadOf(d))) covered.push_back(p);
    }
    std::sort(covered.begin(), covered.end());
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    std::vector<std::pair<int, int>> want = k.covered;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(covered, want);
  }
}

TEST_F(Effects, ThickLinesAreCentredOnTheSegment) {
  struct Case {
    double x1, y1, x2, y2, width;
    double minX, maxX, minY, maxY;
  };
  const Case cases[] = {
      {0, 10, 20, 10, 4, 0, 20, 8, 12},  // the width across, no caps
      {5, 0, 5, 10, 2, 4, 6, 0, 10},     // downwards
      {20, 10, 0, 10, 4, 0, 20, 8, 12},  // backwards
      {3, 3, 3, 3, 6, 3, 3, 0, 6},       // no length: nothing visible
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x1 + k.y2 * 100);
    s_Calls.clear();
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("draw_set_alpha", {1});
      s_Calls.clear();
      Call("draw_fastline_width_col", {k.x1, k.y1, k.x2, k.y2, k.width, 255}, self);
    });
    const std::vector<Seen> draws = CallsOf("draw_sprite_ext");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0].real(), SPR_pixel);
    EXPECT_EQ(draws[0].args[7].real(), 255);
    const Quad q = QuadOf(draws[0]);
    EXPECT_NEAR(q.MinX(), k.minX, 1e-3);
    EXPECT_NEAR(q.MaxX(), k.maxX, 1e-3);
    EXPECT_NEAR(q.MinY(), k.minY, 1e-3);
    EXPECT_NEAR(q.MaxY(), k.maxY, 1e-3);
  }
  // A slanted line: the quad's centre is the segment's middle, its sides length and width.
  s_Calls.clear();
  InDraw([&](KXObjectBase* self) { Call("draw_fastline_width_col", {10, 10, 40, 50, 6, 0}, self); });
  const Quad q = QuadOf(CallsOf("draw_sprite_ext").at(0));
  EXPECT_NEAR((q.x[0] + q.x[2]) / 2, 25, 1e-3);
  EXPECT_NEAR((q.y[0] + q.y[2]) / 2, 30, 1e-3);
  EXPECT_NEAR(std::hypot(q.x[1] - q.x[0], q.y[1] - q.y[0]), 50, 1e-3);
  EXPECT_NEAR(std::hypot(q.x[3] - q.x[0], q.y[3] - q.y[0]), 6, 1e-3);
}

TEST_F(Effects, DiscsAndTheSphereAreOneScaledSprite) {
  struct Case {
    const char* script;
    std::vector<Value> args;
    int32_t sprite;
    double scale;
    double colour;
  };
  const Case cases[] = {
      {"draw_fastcircle", {100, 50, 40, 77}, SPR_circle, 1, 77},
      {"draw_fastcircle", {100, 50, 10, 77}, SPR_circle, 0.25, 77},
      {"draw_bigcircle", {100, 50, 200, 78}, SPR_bigcircle, 1, 78},
      {"draw_bigcircle", {100, 50, 500, 78}, SPR_bigcircle, 2.5, 78},
      {"draw_lightsphere", {100, 50, 79}, SPR_lightsphere, 1, 79},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.script);
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("draw_set_alpha", {0.25});
      s_Calls.clear();
      Call(k.script, k.args, self);
    });
    ASSERT_EQ(s_Calls.size(), 1u);
    const Seen& d = s_Calls[0];
    EXPECT_EQ(d.name, "draw_sprite_ext");
    EXPECT_EQ(d.args[0].real(), k.sprite);
    EXPECT_EQ(d.args[1].real(), 0);
    EXPECT_EQ(d.args[2].real(), 100);
    EXPECT_EQ(d.args[3].real(), 50);
    EXPECT_DOUBLE_EQ(d.args[4].real(), k.scale);
    EXPECT_DOUBLE_EQ(d.args[5].real(), k.scale);
    EXPECT_EQ(d.args[6].real(), 0);
    EXPECT_EQ(d.args[7].real(), k.colour);
    EXPECT_NEAR(d.args[8].real(), 0.25, 1.0 / 255);
  }
}

TEST_F(Effects, OutlinedTextIsEightOffsetCopiesThenTheText) {
  Value colourAfter, alphaAfter;
  InDraw([&](KXObjectBase* self) {
    CallBuiltin("draw_set_alpha", {0.5});
    s_Calls.clear();
    Call("draw_text_outline_ext", {100, 200, "HI", 2, 111, 222}, self);
    colourAfter = CallBuiltin("draw_get_colour", {});
    alphaAfter = CallBuiltin("draw_get_alpha", {});
  });
  const std::vector<Seen> texts = CallsOf("draw_text_transformed");
  ASSERT_EQ(texts.size(), 9u);
  const int offsets[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(texts[k].args[0].real(), 100 + (k < 8 ? offsets[k][0] : 0));
    EXPECT_EQ(texts[k].args[1].real(), 200 + (k < 8 ? offsets[k][1] : 0));
    EXPECT_STREQ(texts[k].args[2].text(), "HI");
    EXPECT_EQ(texts[k].args[3].real(), 2);
    EXPECT_EQ(texts[k].args[4].real(), 2);
    EXPECT_EQ(texts[k].args[5].real(), 0);
  }
  // The outline colour before the copies, the text colour before the text, which stays set.
  std::vector<std::string> order;
  for (const Seen& c : s_Calls)
    order.push_back(c.name == "draw_set_colour" ? "c" + std::to_string(c.args[0].i32()) : "t");
  EXPECT_EQ(order, (std::vector<std::string>{"c111", "t", "t", "t", "t", "t", "t", "t", "t", "c222", "t"}));
  EXPECT_EQ(colourAfter.real(), 222);
  EXPECT_NEAR(alphaAfter.real(), 0.5, 1.0 / 255);
}

TEST_F(Effects, TheGlowDrawsRingsOfCopiesAndPutsTheDrawStateBack) {
  struct Case {
    double rings;
    size_t copies;
  };
  const Case cases[] = {{0, 0}, {-2, 0}, {1, 8}, {2.9, 12}, {3, 15}, {9, 8 + 4 + 3 + 2 * 4 + 1 + 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rings);
    Value colourAfter, alphaAfter;
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("draw_set_colour", {4242});
      CallBuiltin("draw_set_alpha", {0.6});
      s_Calls.clear();
      Call("draw_text_glow_ext", {50, 60, "GLOW", k.rings, 1.5, 999, 0.2}, self);
      colourAfter = CallBuiltin("draw_get_colour", {});
      alphaAfter = CallBuiltin("draw_get_alpha", {});
    });
    const std::vector<Seen> texts = CallsOf("draw_text_transformed");
    EXPECT_EQ(texts.size(), k.copies);
    EXPECT_EQ(colourAfter.real(), 4242);
    EXPECT_NEAR(alphaAfter.real(), 0.6, 1.0 / 255);
    if (k.rings == 3) {
      // Ring 3 holds three copies at 0°, 135° and 270°, three pixels out.
      EXPECT_NEAR(texts[12].args[0].real(), 53, 1e-4);
      EXPECT_NEAR(texts[12].args[1].real(), 60, 1e-4);
      EXPECT_NEAR(texts[13].args[0].real(), 50 - 3 * std::sqrt(0.5), 1e-4);
      EXPECT_NEAR(texts[13].args[1].real(), 60 - 3 * std::sqrt(0.5), 1e-4);
      EXPECT_NEAR(texts[14].args[0].real(), 50, 1e-4);
      EXPECT_NEAR(texts[14].args[1].real(), 63, 1e-4);
      EXPECT_EQ(texts[14].args[3].real(), 1.5);
    }
  }
}

TEST_F(Effects, TheArcIsAlwaysTwentyChordsWithADiscAtEachStart) {
  for (double arc : {180.0, 0.0, -90.0}) {
    SCOPED_TRACE(arc);
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("draw_set_colour", {1234});
      CallBuiltin("draw_set_alpha", {1});
      s_Calls.clear();
      Call("draw_semicircle", {100, 100, 50, 4, 90, arc}, self);
    });
    const std::vector<Seen> sprites = CallsOf("draw_sprite_ext");
    ASSERT_EQ(sprites.size(), 40u);
    EXPECT_EQ(CallsOf("draw_set_colour").size(), 0u);
    for (int i = 0; i < 20; ++i) {
      SCOPED_TRACE(i);
      const Seen& line = sprites[2 * i];
      const Seen& disc = sprites[2 * i + 1];
      EXPECT_EQ(line.args[0].real(), SPR_pixel);
      EXPECT_EQ(disc.args[0].real(), SPR_circle);
      EXPECT_EQ(line.args[7].real(), 1234);
      EXPECT_EQ(disc.args[7].real(), 1234);
      EXPECT_DOUBLE_EQ(disc.args[4].real(), 2.0 / 80 * 2);
      // The disc sits at the chord's start, on the circle, at 90 - i × arc / 20 degrees.
      const double a = (90 - i * arc / 20) * M_PI / 180;
      EXPECT_NEAR(disc.args[2].real(), 100 + 50 * std::cos(a), 1e-3);
      EXPECT_NEAR(disc.args[3].real(), 100 - 50 * std::sin(a), 1e-3);
      EXPECT_NEAR(line.args[4].real(), 2 * 50 * std::sin(std::fabs(arc) / 40 * M_PI / 180), 1e-3);
    }
  }
}

TEST_F(Effects, TheMeterDrawsItsTrackAndWholeSegmentsAndNeverANumberThatIsNot) {
  struct Case {
    const char* what;
    double value, max, thickness;
    size_t segments;  // chords drawn (each with one disc)
    size_t trackCircles;
  };
  const Case cases[] = {
      {"a quarter", 30, 120, 1, 9, 1},
      {"95 degrees", 95.0 / 360 * 120, 120, 1, 9, 1},
      {"nothing yet", 0, 120, 1, 0, 1},
      {"over, blinking", 123, 120, 1, 72, 1},
      {"over, not blinking", 127, 120, 1, 36, 1},
      {"over, remainder 5", 125, 120, 1, 36, 1},
      {"thick track", 0, 120, 6, 0, 11},
      {"no maximum", 0, 0, 1, 0, 1},
      {"no maximum, some value", 30, 0, 4, 0, 7},
      {"negative maximum", 30, -5, 1, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Value colourAfter, alphaAfter;
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("draw_set_colour", {555});
      CallBuiltin("draw_set_alpha", {0.4});
      s_Calls.clear();
      Call("draw_circleui", {200, 100, 50, k.value, k.max, 0xFF00, k.thickness}, self);
      colourAfter = CallBuiltin("draw_get_colour", {});
      alphaAfter = CallBuiltin("draw_get_alpha", {});
    });
    for (const Seen& c : s_Calls) {
      for (const Value& a : c.args) {
        if (a.is_number()) {
          EXPECT_TRUE(std::isfinite(a.real())) << c.name;
        }
      }
    }
    const std::vector<Seen> circles = CallsOf("draw_circle");
    ASSERT_EQ(circles.size(), k.trackCircles);
    // The track: dark grey at the caller's alpha, radii r, then r ∓ 0.5 up to half the thickness.
    ASSERT_FALSE(s_Calls.empty());
    EXPECT_EQ(s_Calls[0].name, "draw_set_colour");
    EXPECT_EQ(s_Calls[0].args[0].real(), 0x404040);
    EXPECT_EQ(circles[0].args[2].real(), 50);
    for (size_t n = 1; n < circles.size(); ++n) {
      const double step = 0.5 * static_cast<double>((n + 1) / 2);
      EXPECT_EQ(circles[n].args[2].real(), n % 2 ? 50 - step : 50 + step);
      EXPECT_TRUE(kit::truth(circles[n].args[3]));
    }
    const std::vector<Seen> chords = CallsOf("draw_sprite_ext");
    const std::vector<Seen> discs = CallsOf("draw_circle_colour");
    ASSERT_EQ(chords.size(), k.segments);
    ASSERT_EQ(discs.size(), k.segments);
    const bool blink = k.segments == 72;
    for (size_t s = 0; s < chords.size(); ++s) {
      const size_t segment = blink ? s / 2 : s;
      const double colour = blink && s % 2 ? 0xFFFFFF : 0xFF00;
      EXPECT_EQ(chords[s].args[7].real(), colour);
      EXPECT_EQ(chords[s].args[8].real(), 1);
      EXPECT_EQ(discs[s].args[3].real(), colour);
      EXPECT_EQ(discs[s].args[4].real(), colour);
      EXPECT_FALSE(kit::truth(discs[s].args[5]));
      const double a = 10.0 * static_cast<double>(segment) * M_PI / 180;
      EXPECT_NEAR(discs[s].args[0].real(), 200 + 50 * std::cos(a), 1e-3);
      EXPECT_NEAR(discs[s].args[1].real(), 100 - 50 * std::sin(a), 1e-3);
      EXPECT_EQ(discs[s].args[2].real(), k.thickness / 2 - 1);
    }
    if (k.segments == 9) {
      // The last segment ends at the top.
      const Quad q = QuadOf(chords[8]);
      EXPECT_NEAR(q.MinX(), 200 - 0.5, 1.0);
      EXPECT_NEAR(q.MinY(), 50 - 0.5, 1.0);
    }
    EXPECT_EQ(colourAfter.real(), 555);
    EXPECT_EQ(alphaAfter.real(), 1);
  }
}

// ---- The recorder's entries ------------------------------------------------------------------

TEST_F(Effects, RecordMeFillsTheNextSlotOfTheFrameFromTheCodesSources) {
  struct Case {
    const char* what;
    const char* room;
    double code;
    std::vector<std::pair<std::string, double>> vars;  // on the recorded instance
    std::vector<double> entry;                         // code, x, y, A, B, C, D
  };
  const std::vector<std::pair<std::string, double>> base = {
      {"dir", -1}, {"image_angle", 30}, {"sprite_index", 17}, {"animation_index", 4}};
  auto with = [&](std::vector<std::pair<std::string, double>> more) {
    std::vector<std::pair<std::string, double>> all = base;
    for (auto& m : more) all.push_back(m);
    return all;
  };
  const Case cases[] = {
      {"background layer of room 21", "room_motel_6", 9, with({{"draw_layer", 1}}), {9, 40, 286, -1, 30, 17, 4}},
      {"front layer of room 21", "room_motel_6", 9, with({{"draw_layer", 0}}), {9, 40, 300, -1, 30, 17, 4}},
      {"background layer elsewhere", "__unused_room_1", 9, with({{"draw_layer", 1}}), {9, 40, 300, -1, 30, 17, 4}},
      {"slash turned", "__unused_room_1", 2, with({{"change", 1}}), {2, 40, 300, -1, -150, 17, 4}},
      {"slash", "__unused_room_1", 7, with({{"change", 0}}), {7, 40, 300, -1, 30, 17, 4}},
      {"crate angle", "__unused_room_1", 3, with({{"angle", 12}}), {3, 40, 300, -1, 12, 17, 4}},
      {"elevator, door running",
       "__unused_room_1",
       4,
       with({{"timer", 23}, {"my_floor", 2}, {"light_call", 5}}),
       {4, 40, 300, 2, 5, 17, 4}},
      {"elevator, door done",
       "__unused_room_1",
       99,
       with({{"timer", 24}, {"my_floor", 2}, {"light_call", 5}}),
       {99, 40, 300, 0, 5, 17, 4}},
      {"offset", "__unused_room_1", 5, with({{"offset", 8}}), {5, 40, 300, 8, 30, 17, 4}},
      {"laser",
       "__unused_room_1",
       6,
       with({{"image_yscale", 3}, {"strong", 1}, {"active", 0}}),
       {6, 40, 300, 3, 1, 17, 0}},
      {"offset as B", "__unused_room_1", 11, with({{"offset", 6}}), {11, 40, 300, -1, 6, 17, 4}},
      {"stomper", "__unused_room_1", 13, with({{"length", 90}, {"animation_index2", 2}}), {13, 40, 300, 90, 2, 17, 4}},
      {"cart", "__unused_room_1", 16, with({{"angle", 7}, {"width", 64}}), {16, 40, 300, -1, 7, 64, 4}},
      {"hair code", "__unused_room_1", 215, with({{"angle", 7}, {"offset", 3}}), {215, 40, 300, -1, 30, 17, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Fresh(k.room);
    CInstance* recorder = Place("obj_record", {{"current_object", 0}, {"frame", 2}});
    CInstance* recorded = play().Place("obj_burncircle", 40, 300, k.vars);
    ASSERT_NE(recorded, nullptr) << play().lastError;
    for (const auto& [name, v] : k.vars) ASSERT_TRUE(Play::SetVarReal(recorded, name.c_str(), v)) << name;
    InStep([&](KXObjectBase*) { Run("record_me", {k.code}, recorded, recorder); });
    Value table;
    ASSERT_TRUE(Play::Var(recorder, "object_data", table.raw()));
    ASSERT_EQ(table.length(), 1);
    ASSERT_EQ(table[0].length(), 3) << "the row grows to the frame";
    std::vector<double> entry;
    const Value e = table[0][2];
    for (int32_t n = 0; n < e.length(); ++n) entry.push_back(e[n].real());
    EXPECT_EQ(entry, k.entry);
    EXPECT_EQ(Real(recorder, "current_object"), 1);
    EXPECT_EQ(Real(recorder, "frame"), 2);
  }
}

TEST_F(Effects, ThreeRecordedInstancesFillSlotsZeroToTwo) {
  CInstance* recorder = Place("obj_record", {{"current_object", 0}, {"frame", 0}});
  std::vector<CInstance*> recorded;
  for (int k = 0; k < 3; ++k) {
    recorded.push_back(play().Place("obj_burncircle", 10.0f * k, 5, {{"dir", 1}, {"animation_index", k}}));
    ASSERT_NE(recorded.back(), nullptr);
  }
  for (int frame = 0; frame < 2; ++frame) {
    Play::SetVarReal(recorder, "current_object", 0);
    Play::SetVarReal(recorder, "frame", frame);
    // As the recorder's end step does it: one with block over the kind, itself as other.
    InStep([&](KXObjectBase*) {
      for (CInstance* r : recorded) Run("record_me", {9}, r, recorder);
    });
    EXPECT_EQ(Real(recorder, "current_object"), 3);
    EXPECT_EQ(Real(recorder, "frame"), frame);
  }
  Value table;
  ASSERT_TRUE(Play::Var(recorder, "object_data", table.raw()));
  ASSERT_EQ(table.length(), 3);
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(table[slot].length(), 2);
    for (int frame = 0; frame < 2; ++frame) {
      EXPECT_EQ(table[slot][frame][1].real(), 10.0 * slot);
      EXPECT_EQ(table[slot][frame][6].real(), slot);
    }
  }
}

}  // namespace
