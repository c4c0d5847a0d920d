// The sound services on the game's generated data file, on a null output device that only
// mixes when a test pumps it (so a voice plays until the test lets it end): the sound-effect
// master, the music master, the music pitch controllers, the audio looper and room ambience,
// read through the voices the audio layer holds with their gain, pitch and position.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/audio/al/al_internal.h"
#include "engine/audio/al/panning.h"
#include "engine/audio/device/audio_device.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/emitters.h"
#include "engine/audio/null/null_device.h"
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
using vnharness::Play;

AudioDevice* OpenNull() {
  auto* device = new ALCdevice_null();
  device->Open(nullptr);
  InitPanning(device);
  return device;
}

using vnharness::CallBuiltin;

// ---- The voices the audio layer plays ---------------------------------------------------------
struct Voice {
  int32_t id;
  int32_t sound;
  double gain, pitch, priority;
  bool positioned;
  float x, y, reference, maximum;
};

// Voices still sounding: started, not stopped or being stopped, not ended.
std::vector<Voice> Voices(int32_t sound = -1) {
  std::vector<Voice> out;
  for (const auto& v : Audio_Voices()) {
    if (!v->active || v->stopping != 0) continue;
    const ALsource* s = AL_FindSource(AL_CurrentContext(), v->Source());
    if (!s || (s->m_State != 0x1012 && s->m_State != 0x1013)) continue;  // playing or paused
    if (sound >= 0 && v->sound != sound) continue;
    out.push_back({static_cast<int32_t>(v->voiceId), v->sound, v->gain.Get(), v->pitch, v->priority, !s->m_bRelative,
                   s->m_Position[0], s->m_Position[1], s->m_RefDistance, s->m_MaxDistance});
  }
  return out;
}
const Voice* VoiceById(const std::vector<Voice>& all, double id) {
  for (const Voice& v : all)
    if (v.id == static_cast<int32_t>(id)) return &v;
  return nullptr;
}
// Lets every voice play to its end (the stand-in sounds are a few samples long).
void PlayOut() {
  if (auto* device = static_cast<ALCdevice_null*>(AudioLayer_Device()))
    for (int i = 0; i < 4; ++i) device->Pump();
}

// ---- The caller: runs a test's calls inside its step ------------------------------------------
void NoEvent(KXObjectBase*, KXObjectBase*) {}
std::function<void(KXObjectBase*)> s_Step;
void CallerStep(KXObjectBase* self, KXObjectBase*) {
  if (!s_Step) return;
  auto step = std::move(s_Step);
  s_Step = nullptr;
  step(self);
}

void Patch(const char* name, CompiledFunction f) {
  const int32_t i = GameTable_Find(name);
  ASSERT_GE(i, 0) << name;
  g_GameFunctionTable[i].function = f;
}

// Before the shared run opens: the null device, and doubles for the objects of other areas
// that a test places.
void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  AudioLayer_SetOpener(OpenNull);
  vnharness::SharedPlay::Options().room = "__unused_room_1";
  CompiledFunction f{};
  f.event = NoEvent;
  for (const char* e : {"tsl_Object_obj_testtube_what_Create_0", "tsl_Object_obj_testtube_what_Draw_0",
                        "tsl_Object_obj_player_Create_0", "tsl_Object_obj_player_Destroy_0",
                        "tsl_Object_obj_player_Step_0", "tsl_Object_obj_player_Draw_0",
                        "tsl_Object_obj_bunker8_sound_Create_0", "tsl_Object_obj_bunker8_sound_Step_0",
                        "tsl_Object_obj_bunker8_sound_CleanUp_0"}) {
    Patch(e, f);
  }
  f.event = CallerStep;
  Patch("tsl_Object_obj_testtube_what_Step_0", f);
}

constexpr double kViewX = 100, kViewY = 40, kViewW = 1280, kViewH = 720;
constexpr double kCentreX = kViewX + kViewW / 2, kCentreY = kViewY + kViewH / 2;

class Audio : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    Fresh("__unused_room_1");
  }
  void TearDown() override { s_Step = nullptr; }
  void Fresh(const char* room) {
    Enter(room);
    Audio_StopAll(true);
    s_Step = nullptr;
    // The options and the play state as the boot and the level master leave them.
    for (const auto& [name, value] : std::vector<std::pair<const char*, double>>{
             {"sfx_scaler", 1}, {"music_scaler", 1}, {"mode", 0}, {"slowdown", 1}, {"fr", 1}, {"xview", kViewX},
             {"yview", kViewY}, {"wview", kViewW}, {"hview", kViewH}, {"redmist_track", 13}, {"stage", 1},
             {"fighting", 0}, {"bikechase_part", 0}, {"doreruroz_battle_state", 0}, {"listener_x", 0},
             {"listener_y", 0}})
      Play::SetGlobalReal(name, value);
    caller_ = Place("obj_testtube_what");
  }
  CInstance* Place(const char* object, float x = 0, float y = 0) {
    CInstance* i = play().Place(object, x, y);
    EXPECT_NE(i, nullptr) << play().lastError;
    return i;
  }
  // Runs the calls in the caller's step of the next frame.
  void InStep(const std::function<void(KXObjectBase*)>& calls) {
    bool ran = false;
    s_Step = [&](KXObjectBase* self) {
      ran = true;
      calls(self);
    };
    play().Step(1);
    EXPECT_TRUE(ran) << play().lastError;
    EXPECT_EQ(play().lastError, "");
  }
  static Value Call(const char* script, std::vector<Value> args, KXObjectBase* self) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    EXPECT_GE(i, 0) << script;
    if (i < 0) return {};
    std::vector<RValue*> argv;
    for (Value& a : args) argv.push_back(a.raw());
    Value result;
    try {
      g_GameFunctionTable[i].function.script(self, self, result.raw(), static_cast<int>(argv.size()), argv.data());
    } catch (const KXTSLException& e) {
      ADD_FAILURE() << script << " raised: " << (e.Message() ? e.Message() : "?");
    }
    return result;
  }
  // Queues one request as the sound scripts do.
  static void Request(double sound, double x, double y, double intensity, double spread, double volume) {
    Value queue;
    Play::Global("sfx_queue", queue.raw());
    CallBuiltin("ds_queue_enqueue", {queue, sound, x, y, intensity, spread, volume});
  }
  static double Real(CInstance* i, const char* name) { return Play::VarReal(i, name, -12345); }
  // Enters the room; the caller goes with the old room, so a new one is placed.
  void Goto(int32_t room, int frames = 2) {
    CallBuiltin("room_goto", {room});
    play().Step(frames);
    EXPECT_EQ(play().lastError, "");
    if (Play::InstancesOf("obj_testtube_what").empty()) caller_ = Place("obj_testtube_what");
  }

  CInstance* caller_ = nullptr;
};

// ---- The sound-effect master ------------------------------------------------------------------

constexpr int32_t kSound = 3, kOther = 4;

TEST_F(Audio, EachRequestStartsItsVoiceAsThePartsOfTheQueueSay) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> requests;  // sound, x, y, intensity, spread, volume
    int voices;
    double gain;  // of each voice
    bool positioned;
    double priority;
  };
  // The listener is at the view centre (no player).
  const Case cases[] = {
      {"two positional copies share the volume", {{kSound, kCentreX + 10, kCentreY, 1, 0, 1}, {kSound, kCentreX, kCentreY, 1, 0, 1}}, 2, 0.5, true, 1},
      {"three copies at 0.9", std::vector<std::vector<double>>(3, {kSound, kCentreX, kCentreY, 2, 0, 0.9}), 3, 0.3, true, 2},
      {"at exactly twice the reach", {{kSound, kCentreX + 600, kCentreY, 1, 0, 1}}, 1, 1, true, 1},
      {"a pixel farther", {{kSound, kCentreX + 601, kCentreY, 1, 0, 1}}, 0, 0, true, 1},
      {"twice the reach at intensity 2", {{kSound, kCentreX, kCentreY - 1200, 2, 0, 1}}, 1, 1, true, 2},
      {"intensity 0 off the listener", {{kSound, kCentreX + 1, kCentreY, 0, 0, 1}}, 0, 0, true, 0},
      {"intensity 0 on the listener", {{kSound, kCentreX, kCentreY, 0, 0, 1}}, 1, 1, true, 0},
      {"no reach at all", {{kSound, kCentreX, kCentreY, NAN, 0, 1}}, 0, 0, true, 0},
      {"x and y -1: plain", {{kSound, -1, -1, -1, 0, 0.7}}, 1, 0.7, false, 50},
      {"only x -1: at a position", {{kSound, -1, kCentreY, 2, 0, 1}}, 1, 1, true, 2},
      {"plain copies do not share", {{kSound, -1, -1, -1, 0, 1}, {kSound, -1, -1, -1, 0, 1}}, 2, 1, false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh("__unused_room_1");
    Place("obj_sfxmaster");
    for (const auto& r : c.requests) Request(r[0], r[1], r[2], r[3], r[4], r[5]);
    play().Step(1);
    const std::vector<Voice> voices = Voices(kSound);
    ASSERT_EQ(static_cast<int>(voices.size()), c.voices);
    for (const Voice& v : voices) {
      EXPECT_NEAR(v.gain, c.gain, 1e-6);
      EXPECT_EQ(v.positioned, c.positioned);
      EXPECT_EQ(v.priority, c.priority);
      if (c.positioned) {
        EXPECT_FLOAT_EQ(v.reference, 100 * c.requests[0][3]);
        EXPECT_FLOAT_EQ(v.maximum, 100 * c.requests[0][3]);
      }
    }
    Value queue;
    Play::Global("sfx_queue", queue.raw());
    EXPECT_TRUE(kit::truth(CallBuiltin("ds_queue_empty", {queue}))) << "drained";
  }
}

TEST_F(Audio, TheOldMasterIsATwin) {
  Place("obj_sfxmaster_old");
  Play::SetGlobalReal("slowdown", 0.5);
  Request(kSound, -1, -1, -1, 0, 0.6);
  Request(kOther, kCentreX, kCentreY, 1, 0, 1);
  Request(kOther, kCentreX, kCentreY, 1, 0, 1);
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("listener_x"), kCentreX);
  ASSERT_EQ(Voices(kSound).size(), 1u);
  EXPECT_NEAR(Voices(kSound)[0].gain, 0.6, 1e-6);
  EXPECT_NEAR(Voices(kSound)[0].pitch, 0.625, 1e-6);
  ASSERT_EQ(Voices(kOther).size(), 2u);
  for (const Voice& v : Voices(kOther)) EXPECT_NEAR(v.gain, 0.5, 1e-6);
}

TEST_F(Audio, TheRequestScriptsOncePerFrameAndPositionalPairsAtHalfVolume) {
  Place("obj_sfxmaster");
  InStep([&](KXObjectBase* self) {
    Call("play_sound", {kSound, 0}, self);
    Call("play_sound", {kSound, 0}, self);
    Call("play_sound_pos", {kOther, kCentreX + 50, kCentreY, 1, 0}, self);
    Call("play_sound_pos", {kOther, kCentreX - 50, kCentreY, 1, 0}, self);
  });
  EXPECT_EQ(Voices(kSound).size(), 1u) << "one voice for two play_sound calls";
  const std::vector<Voice> pair = Voices(kOther);
  ASSERT_EQ(pair.size(), 2u);
  for (const Voice& v : pair) EXPECT_NEAR(v.gain, 0.5, 1e-6);
  EXPECT_FLOAT_EQ(pair[0].x + pair[1].x, 2 * kCentreX);
}

TEST_F(Audio, SlowMotionBendsTrackedVoicesButNeverABasicRequest) {
  CInstance* master = Place("obj_sfxmaster");
  Play::SetGlobalReal("slowdown", 0.15);
  Value basic;
  InStep([&](KXObjectBase* self) {
    Call("play_sound_basic", {kSound, 20, false}, self);
    Call("play_sound", {kOther, 0}, self);
  });
  play().Step(1);
  ASSERT_EQ(Voices(kSound).size(), 1u);
  ASSERT_EQ(Voices(kOther).size(), 1u);
  EXPECT_DOUBLE_EQ(Voices(kSound)[0].pitch, 1);
  EXPECT_NEAR(Voices(kOther)[0].pitch, 0.3625, 1e-6);
  // Back at normal speed the voice returns to its start pitch.
  Play::SetGlobalReal("slowdown", 1);
  play().Step(1);
  EXPECT_NEAR(Voices(kOther)[0].pitch, 1, 1e-6);

  // A spread draws the start pitch within 1 +- spread / 2, kept as the voice's base.
  Request(kOther, kCentreX, kCentreY, 1, 0.4, 1);
  play().Step(1);
  Value pitches;
  ASSERT_TRUE(Play::Var(master, "sfx_pitch_list", pitches.raw()));
  const double base = CallBuiltin("ds_list_find_value", {pitches, 2}).real();
  EXPECT_GE(base, 0.8);
  EXPECT_LE(base, 1.2);
  const Value newest = Play::VarReal(master, "new_sound");
  const std::vector<Voice> others = Voices(kOther);
  const Voice* v = VoiceById(others, newest.real());
  ASSERT_NE(v, nullptr);
  EXPECT_NEAR(v->pitch, base, 1e-6);

  // Voices that ended leave the lists in the next end step.
  PlayOut();
  play().Step(1);
  Value list;
  ASSERT_TRUE(Play::Var(master, "sfx_list", list.raw()));
  EXPECT_EQ(CallBuiltin("ds_list_size", {list}).real(), 0);
  for (const char* l : {"sfx_x_list", "sfx_y_list", "sfx_intensity_list", "sfx_pitch_list", "sfx_vol_list"}) {
    ASSERT_TRUE(Play::Var(master, l, list.raw()));
    EXPECT_EQ(CallBuiltin("ds_list_size", {list}).real(), 0) << l;
  }
}

TEST_F(Audio, TheListenerAndTheVersusMode) {
  Place("obj_sfxmaster");
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("listener_x"), kCentreX) << "no player: the exact view centre";
  EXPECT_EQ(Play::GlobalReal("listener_y"), kCentreY);
  EXPECT_FLOAT_EQ(Audio_GetListener()->x, kCentreX);
  EXPECT_FLOAT_EQ(Audio_GetListener()->y, kCentreY);
  EXPECT_FLOAT_EQ(Audio_GetListener()->z, -500);

  CInstance* tied = Place("obj_player_tiedup", 300, 200);
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("listener_x"), 300);
  EXPECT_EQ(Play::GlobalReal("listener_y"), 170);
  Place("obj_player", 500, 400);
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("listener_x"), 500) << "the player before the tied-up player";
  EXPECT_EQ(Play::GlobalReal("listener_y"), 370);
  (void)tied;

  // The versus mode: the view centre, and every request plain at 0.8 of its volume.
  Play::SetGlobalReal("mode", 1);
  Request(kSound, 500, 370, 1, 0, 1);
  Request(kOther, 5000, 5000, 1, 0, 0.5);  // far beyond reach, still heard
  play().Step(1);
  EXPECT_EQ(Play::GlobalReal("listener_x"), kCentreX);
  EXPECT_EQ(Play::GlobalReal("listener_y"), kCentreY);
  ASSERT_EQ(Voices(kSound).size(), 1u);
  ASSERT_EQ(Voices(kOther).size(), 1u);
  EXPECT_FALSE(Voices(kSound)[0].positioned);
  EXPECT_NEAR(Voices(kSound)[0].gain, 0.8, 1e-6);
  EXPECT_NEAR(Voices(kOther)[0].gain, 0.4, 1e-6);
  EXPECT_EQ(Voices(kOther)[0].priority, 50);
}

TEST_F(Audio, TheVolumeOptionReachesTrackedVoicesOnceChanged) {
  Place("obj_sfxmaster");
  Request(kSound, -1, -1, -1, 0, 0.8);
  Request(kOther, kCentreX, kCentreY, 1, 0, 1);
  Request(kOther, kCentreX, kCentreY, 1, 0, 1);
  play().Step(1);
  Play::SetGlobalReal("sfx_scaler", 0.5);
  play().Step(1);
  EXPECT_NEAR(Voices(kSound)[0].gain, 0.4, 1e-6);
  for (const Voice& v : Voices(kOther)) EXPECT_NEAR(v.gain, 0.25, 1e-6);
  // Voices started afterwards take the option at once.
  Request(kSound, -1, -1, -1, 0, 1);
  play().Step(1);
  int at_half = 0;
  for (const Voice& v : Voices(kSound)) at_half += std::fabs(v.gain - 0.5) < 1e-6;
  EXPECT_EQ(at_half, 1);
}

TEST_F(Audio, AtRoomEndOnlyTheBulletWhizStopsAndTheMasterStays) {
  Place("obj_sfxmaster");
  CallBuiltin("audio_play_sound", {SND_bullet_whiz, 1, true});
  CallBuiltin("audio_play_sound", {SND_bullet_whiz, 1, true});
  Request(kSound, -1, -1, -1, 0, 1);
  play().Step(1);
  ASSERT_EQ(Voices(SND_bullet_whiz).size(), 2u);
  Goto(RM_club_0, 4);
  EXPECT_EQ(Voices(SND_bullet_whiz).size(), 0u);
  EXPECT_EQ(Voices(kSound).size(), 1u);
  EXPECT_EQ(Play::InstancesOf("obj_sfxmaster").size(), 1u) << "it lives on in the next room";
}

// ---- The music master --------------------------------------------------------------------------

class Music : public Audio {
 protected:
  // The master, made in a neutral room as a level master makes it, then the room entered.
  CInstance* Start(int32_t room) {
    CInstance* m = Place("obj_musicmaster");
    Goto(room);
    return m;
  }
  static Value Song(CInstance* m) { return Value(Real(m, "current_song")); }
};

TEST_F(Music, ItsCreateMakesTheSoundEffectMasterAndTheTrackTable) {
  CInstance* m = Place("obj_musicmaster");
  EXPECT_EQ(Play::InstancesOf("obj_sfxmaster").size(), 1u);
  Place("obj_musicmaster");
  EXPECT_EQ(Play::InstancesOf("obj_sfxmaster").size(), 1u) << "only when missing";
  Value list, volumes;
  ASSERT_TRUE(Play::Var(m, "tracklist", list.raw()));
  ASSERT_TRUE(Play::Var(m, "track_volume", volumes.raw()));
  ASSERT_EQ(list.length(), 48);
  EXPECT_EQ(list[9].real(), SND_song_9);
  EXPECT_EQ(list[19].real(), 13) << "the boot's pick";
  EXPECT_EQ(list[38].real(), SND_song_14);
  EXPECT_DOUBLE_EQ(volumes[38].real(), 1.2);
  EXPECT_DOUBLE_EQ(volumes[0].real(), 0.7);
  EXPECT_EQ(Real(m, "track"), 1);
  EXPECT_EQ(Real(m, "fade_speed"), 500);
}

TEST_F(Music, ASwitchBetweenVersionsOfOnePieceKeepsThePosition) {
  struct Case {
    const char* what;
    int32_t from, to;
    int32_t fromSound, toSound;
    bool synced;
  };
  const Case cases[] = {
      {"tracks 9 to 10", RM_club_0, RM_club_1, SND_song_9, SND_song_10, true},
      {"tracks 9 to 15", RM_club_0, RM_club_6, SND_song_9, SND_song_15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh("__unused_room_1");
    CInstance* m = Start(c.from);
    const Value old = Song(m);
    ASSERT_EQ(Voices(c.fromSound).size(), 1u);
    EXPECT_EQ(Voices(c.fromSound)[0].id, old.i32());
    const double length = CallBuiltin("audio_sound_length", {c.fromSound}).real();
    ASSERT_GT(length, 0);
    CallBuiltin("audio_sound_set_track_position", {old, length / 2});
    const double was = CallBuiltin("audio_sound_get_track_position", {old}).real();
    ASSERT_GT(was, 0);
    Goto(c.to);
    const std::vector<Voice> now = Voices(c.toSound);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].id, Song(m).i32());
    EXPECT_EQ(Real(m, "previous_song"), old.real());
    EXPECT_EQ(Real(m, "sync_times"), c.synced ? 1 : 0);
    const double at = CallBuiltin("audio_sound_get_track_position", {Song(m)}).real();
    if (c.synced) {
      EXPECT_NEAR(at, was, 1e-4);
    } else {
      EXPECT_EQ(at, 0);
    }
  }
}

TEST_F(Music, TheTrackPlayingAlreadyStartsNothing) {
  CInstance* m = Start(RM_club_0);
  const Value song = Song(m);
  Goto(RM_club_5);  // the same track
  EXPECT_EQ(Song(m).real(), song.real());
  EXPECT_EQ(Voices(SND_song_9).size(), 1u);
  Play::SetVarReal(m, "track", Real(m, "current_track"));
  play().Step(2);
  EXPECT_EQ(Voices(SND_song_9).size(), 1u);
  // Both set together to a new track: no song and no fade.
  Play::SetVarReal(m, "track", 10);
  Play::SetVarReal(m, "current_track", 10);
  play().Step(2);
  EXPECT_EQ(Voices(SND_song_10).size(), 0u);
  EXPECT_EQ(Song(m).real(), song.real());
}

TEST_F(Music, PitchFollowsSlowMotionTheGameOverAndTheOverride) {
  CInstance* m = Start(RM_club_0);
  auto pitch = [&] { return VoiceById(Voices(), Real(m, "current_song"))->pitch; };
  EXPECT_NEAR(pitch(), 1, 1e-6);
  Play::SetGlobalReal("slowdown", 0.15);
  play().Step(1);
  EXPECT_NEAR(pitch(), 1 - 2.0 / 3.0 * 0.85, 1e-5);  // about 0.433
  Play::SetVarReal(m, "pitch_bend_override", 0.7);
  play().Step(1);
  EXPECT_NEAR(pitch(), 0.7, 1e-6);
  // Room start lets the override go.
  Goto(RM_club_5);
  EXPECT_EQ(Real(m, "pitch_bend_override"), -1);
  EXPECT_NEAR(pitch(), 1 - 2.0 / 3.0 * 0.85, 1e-5);
}

TEST_F(Music, DimmingUnderAPauseAndInRoom119) {
  CInstance* m = Start(RM_club_0);
  const int32_t song = static_cast<int32_t>(Real(m, "current_song"));
  CInstance* paused = Place("obj_gamepaused");
  Play::SetVarReal(m, "quiet_amount", 5);
  play().Step(1);
  EXPECT_NEAR(VoiceById(Voices(), song)->gain, 1.0 / 3.0, 1e-6) << "a pause dims by 3 whatever quiet_amount says";
  EXPECT_EQ(Real(m, "quiet"), 1);
  CallBuiltin("instance_destroy", {paused->id});
  play().Step(1);
  EXPECT_NEAR(VoiceById(Voices(), song)->gain, 1, 1e-6);
  EXPECT_EQ(Real(m, "quiet"), 0);

  // Room 119 (track 20, volume 1): dimmed by 4 while there.
  Goto(119);
  EXPECT_EQ(Real(m, "quiet_amount"), 4);
  EXPECT_EQ(Real(m, "current_track"), 20);
  play().Step(1);
  EXPECT_NEAR(VoiceById(Voices(), Real(m, "current_song"))->gain, 0.25, 1e-6);
  Goto(RM_club_0);
  EXPECT_EQ(Real(m, "quiet_amount"), 3);
}

TEST_F(Music, TheRoomTableAndItsRules) {
  struct Case {
    const char* what;
    int32_t room;
    std::vector<std::pair<const char*, double>> globals;
    double track;
  };
  const Case cases[] = {
      {"silent room", RM_motel_0, {}, -1},
      {"factory", RM_factory_2, {}, 0},
      {"room 114 keeps the track", RM_apartment_morning, {}, 1},
      {"bike chase, part 5", RM_mansion_bikechase, {{"bikechase_part", 5}}, 29},
      {"bike chase", RM_mansion_bikechase, {}, 3},
      {"haunted finale in a fight", RM_haunted_finale2, {{"fighting", 1}}, 47},
      {"psychiatrist", RM_psychiatrist, {}, 20},
      {"psychiatrist in the last stage's fight", RM_psychiatrist, {{"stage", 12}, {"fighting", 1}}, 1},
      {"final boss out of the fight", RM_bunker2_boss_final, {}, -1},
      {"unlisted room", RM_boot, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh("__unused_room_1");
    for (const auto& [name, value] : c.globals) Play::SetGlobalReal(name, value);
    CInstance* m = Place("obj_musicmaster");
    Play::SetVarReal(m, "current_room", c.room);
    CallBuiltin("event_user", {1}, m);
    EXPECT_EQ(Real(m, "track"), c.track);
  }
}

TEST_F(Music, MuteHoldOffAndTheEndOfAFadeOut) {
  CInstance* m = Start(RM_club_0);
  const int32_t song = static_cast<int32_t>(Real(m, "current_song"));
  Play::SetVarReal(m, "mute", 1);
  play().Step(1);
  const ALsource* s = nullptr;
  for (const auto& v : Audio_Voices())
    if (v->voiceId == static_cast<uint32_t>(song)) s = AL_FindSource(AL_CurrentContext(), v->Source());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_State, 0x1013) << "paused";
  Play::SetVarReal(m, "mute", 0);
  play().Step(1);
  EXPECT_EQ(s->m_State, 0x1012) << "playing again";

  // The music switched off fades the song out; once silent it is stopped.
  Play::SetVarReal(m, "fade_speed", 1);
  Play::SetGlobalReal("play_music", 0);
  play().Step(1);
  EXPECT_EQ(Real(m, "track"), -1);
  EXPECT_EQ(Real(m, "previous_song"), song);
  for (int i = 0; i < 50 && Real(m, "previous_song") != -1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the fade runs on the audio clock
    play().Step(1);
  }
  EXPECT_EQ(Real(m, "previous_song"), -1);
  EXPECT_EQ(VoiceById(Voices(), song), nullptr);
}

// ---- The pitch controllers ---------------------------------------------------------------------

TEST_F(Music, SpookyMusicDriftsWithinItsDepthAndGlidesBack) {
  CInstance* m = Place("obj_musicmaster");
  CInstance* spooky = Place("obj_spookymusic");
  Play::SetVarReal(spooky, "spooky_amt", 0.2);
  play().Step(1);
  EXPECT_NEAR(Real(spooky, "msp"), -0.0001, 1e-12) << "the first step draws at once";
  double lowest = 1;
  for (int i = 0; i < 600; ++i) {
    const double dest = Real(spooky, "pitch_dest");
    EXPECT_GT(dest, 0.78 - 1e-9);
    EXPECT_LE(dest, 0.9 + 1e-9);
    EXPECT_DOUBLE_EQ(Real(m, "pitch_bend_override"), Real(spooky, "music_pitch"));
    lowest = std::min(lowest, Real(spooky, "music_pitch"));
    play().Step(1);
  }
  EXPECT_LT(lowest, 0.95) << "it drifted";
  Play::SetVarReal(spooky, "die", 1);
  for (int i = 0; i < 600 && !Play::InstancesOf("obj_spookymusic").empty(); ++i) play().Step(1);
  EXPECT_TRUE(Play::InstancesOf("obj_spookymusic").empty());
  EXPECT_EQ(Real(m, "pitch_bend_override"), 1);
}

TEST_F(Music, GameOverMusicHoldsTheOverrideEveryStep) {
  CInstance* m = Start(RM_club_0);
  Place("obj_gameovermusic");
  play().Step(1);
  EXPECT_DOUBLE_EQ(Real(m, "pitch_bend_override"), 0.35);
  // A room start's reset lasts until the controller's next step.
  CallBuiltin("event_user", {0}, m);
  EXPECT_EQ(Real(m, "pitch_bend_override"), -1);
  play().Step(1);
  EXPECT_DOUBLE_EQ(Real(m, "pitch_bend_override"), 0.35);
  play().Step(1);
  EXPECT_NEAR(VoiceById(Voices(), Real(m, "current_song"))->pitch, 0.35, 1e-6);
}

// ---- The audio looper and the room ambience ----------------------------------------------------

TEST_F(Audio, ALooperIsHeardByDistanceAndEndsWithItsOwner) {
  struct Case {
    double distance, gain;
  };
  const Case cases[] = {{300, 1}, {400, 1}, {550, 0.5}, {700, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Fresh("__unused_room_1");
    Play::SetGlobalReal("listener_x", 1000 + c.distance);
    Play::SetGlobalReal("listener_y", 500);
    Value looper;
    caller_->x = 1000;
    caller_->y = 500;
    InStep([&](KXObjectBase* self) { looper = Call("create_audio_looper", {kSound, 400}, self); });
    play().Step(1);
    const std::vector<Voice> voices = Voices(kSound);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_NEAR(voices[0].gain, c.gain, 1e-6);
    const int32_t emitter = static_cast<int32_t>(Play::VarReal(Play::First("obj_audiolooper"), "emitter"));
    ASSERT_TRUE(Audio_EmitterExists(emitter));
    EXPECT_FLOAT_EQ(Audio_GetEmitter(emitter)->x, 1000);
    EXPECT_FLOAT_EQ(Audio_GetEmitter(emitter)->y, 500);
    EXPECT_FLOAT_EQ(Audio_GetEmitter(emitter)->falloffReference, 400);
    if (c.distance != 300) continue;
    // Its owner gone, it ends in its next step: voice stopped, emitter freed.
    CallBuiltin("instance_destroy", {caller_->id});
    play().Step(1);
    EXPECT_TRUE(Play::InstancesOf("obj_audiolooper").empty());
    EXPECT_TRUE(Voices(kSound).empty());
    EXPECT_FALSE(Audio_EmitterExists(emitter));
  }
}

TEST_F(Audio, ALooperFadesOutInItsHundredthStepAndWithoutAnOwnerNeverEnds) {
  CInstance* looper = Place("obj_audiolooper");  // no creator: parent -1 is itself
  Play::SetVarReal(looper, "sound_id", kSound);
  Play::SetVarReal(looper, "range", -1);
  Play::SetGlobalReal("listener_x", 1e6);
  play().Step(3);
  ASSERT_EQ(Play::InstancesOf("obj_audiolooper").size(), 1u);
  EXPECT_NEAR(Voices(kSound)[0].gain, 1, 1e-6) << "no falloff: full at any distance";
  // Muted it is silent but keeps going.
  Play::SetVarReal(looper, "mute", 1);
  play().Step(1);
  EXPECT_EQ(Voices(kSound)[0].gain, 0);
  Play::SetVarReal(looper, "mute", 0);
  Play::SetVarReal(looper, "fadeout", 1);
  play().Step(99);
  ASSERT_EQ(Play::InstancesOf("obj_audiolooper").size(), 1u);
  EXPECT_NEAR(Voices(kSound)[0].gain, 0.01, 1e-6);
  play().Step(1);
  EXPECT_TRUE(Play::InstancesOf("obj_audiolooper").empty());
  EXPECT_TRUE(Voices(kSound).empty());
}

TEST_F(Audio, RoomAmbienceFadesInAndLoopsBendWithSlowMotion) {
  Value sfx;
  InStep([&](KXObjectBase* self) { sfx = Call("create_roomsfx", {kOther, 0.6, 0.02}, self); });
  CInstance* ambience = Play::First("obj_roomsfx");
  ASSERT_NE(ambience, nullptr);
  const int32_t voice = static_cast<int32_t>(Play::VarReal(ambience, "my_sfx"));
  EXPECT_NEAR(VoiceById(Voices(), voice)->gain, 0.6 * Real(ambience, "fadein_amt"), 1e-6);
  // Whether its first step ran in the frame that made it, it reaches full gain in its 50th.
  const int stepsTaken = static_cast<int>(std::lround(Real(ambience, "fadein_amt") / 0.02));
  play().Step(49 - stepsTaken);
  EXPECT_NEAR(Real(ambience, "fadein_amt"), 0.98, 1e-9);
  EXPECT_NEAR(VoiceById(Voices(), voice)->gain, 0.6 * 0.98, 1e-6);
  play().Step(1);
  EXPECT_NEAR(VoiceById(Voices(), voice)->gain, 0.6, 1e-6) << "full after 50 steps";

  Play::SetGlobalReal("slowdown", 0.2);
  InStep([&](KXObjectBase* self) { Call("create_audio_looper", {kSound, 400}, self); });
  play().Step(1);
  EXPECT_NEAR(VoiceById(Voices(), voice)->pitch, 0.4, 1e-6);
  ASSERT_EQ(Voices(kSound).size(), 1u);
  EXPECT_NEAR(Voices(kSound)[0].pitch, 0.4, 1e-6);

  // Fading out from 0.6 ends it after 60 steps and stops its voice.
  Play::SetVarReal(Play::First("obj_roomsfx"), "fadeout", 1);
  play().Step(59);
  EXPECT_EQ(Play::InstancesOf("obj_roomsfx").size(), 1u);
  play().Step(1);
  EXPECT_TRUE(Play::InstancesOf("obj_roomsfx").empty());
  EXPECT_EQ(VoiceById(Voices(), voice), nullptr);
}

TEST_F(Music, LoopsFollowTheMusicsFade) {
  CInstance* m = Start(RM_club_0);
  InStep([&](KXObjectBase* self) { Call("create_roomsfx", {kOther, 1, 1}, self); });
  InStep([&](KXObjectBase* self) { Call("create_audio_looper", {kSound, -1}, self); });
  const int32_t song = static_cast<int32_t>(Real(m, "current_song"));
  // The song dimmed to a third: both loops follow it.
  Place("obj_gamepaused");
  play().Step(2);
  ASSERT_NEAR(VoiceById(Voices(), song)->gain, 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(Voices(kOther)[0].gain, 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(Voices(kSound)[0].gain, 1.0 / 3.0, 1e-6);
  // Told to ignore the music, the ambience stays full.
  Play::SetVarReal(Play::First("obj_roomsfx"), "override_scaler", 1);
  play().Step(1);
  EXPECT_NEAR(Voices(kOther)[0].gain, 1, 1e-6);
  // A track chosen but no song: the looper falls silent.
  Play::SetVarReal(m, "current_song", -1);
  play().Step(1);
  EXPECT_NEAR(Voices(kSound)[0].gain, 0, 1e-6);
}

}  // namespace
