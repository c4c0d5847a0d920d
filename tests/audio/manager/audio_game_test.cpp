// A writer-built game with sound chunks, run by the real runner: its events play a WAVE sound
// at a position and on an emitter through the play path, on a null device pumped once a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/al/al_internal.h"
#include "engine/audio/al/panning.h"
#include "engine/audio/device/audio_device.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/emitters.h"
#include "engine/audio/manager/sound_controls.h"
#include "engine/audio/null/null_device.h"
#include "engine/core/js_object.h"
#include "engine/core/rvalue.h"
#include "engine/core/object.h"
#include "engine/core/var_names.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/builtins/resource_counts.h"
#include "tools/harness/harness.h"

namespace {

// 6400 frames at 48000 Hz: four blocks of the null device.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "sounds", "room_order": ["room_a"]},
  "options": {"audio": true},
  "code": [{"name": "c0"}, {"name": "c1"}],
  "variables": {"list": []},
  "functions": [],
  "sounds": [{"name": "snd_hum", "file": "hum.wav", "volume": 0.5}],
  "audio_groups": ["audiogroup_default"],
  "audio_files": [{"wave": {"frames": 6400, "value": 0.25}}],
  "objects": [{"name": "obj_a",
               "events": [{"type": "create", "code": "c0"}, {"type": "step", "subtype": 0, "code": "c1"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 1, "y": 1, "id": 100001}]}]
})";

AudioDevice* OpenNull() {
  auto* device = new ALCdevice_null();
  device->Open(nullptr);
  InitPanning(device);
  return device;
}

struct Frame {
  bool atPositionPlaying = false;
  bool onEmitterPlaying = false;
  float emitterVoiceX = -1.0f;
  int32_t emitterVoices = -1;
};

struct GameRun {
  int32_t sound = -2, emitter = -2, atPosition = -2, onEmitter = -2;
  bool deviceMade = false;
  double emitterCount = -1, emitterMax = -1, emitterAllocated = -1;
  float positionedX = -1.0f;
  std::vector<Frame> frames;
  std::vector<std::string> debug;
};

GameRun RunGame(const std::string& extra) {
  vnharness::Harness h;
  std::string error;
  EXPECT_TRUE(h.Build(kGame, &error)) << error;
  AudioLayer_SetOpener(OpenNull);
  GameRun run;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 0) {
      run.deviceMade = AudioLayer_Device() != nullptr;
      run.sound = Audio_FindSoundByName("snd_hum");
      run.emitter = Audio_EmitterCreate();
      if (run.emitter >= 0) Audio_EmitterPosition(run.emitter, 10, 0, 0);
      SoundPlayRequest at;
      at.kind = SoundPlayRequest::AT_POSITION;
      at.soundId = run.sound;
      at.x = 5;
      run.atPosition = at.Play();
      SoundPlayRequest on;
      on.kind = SoundPlayRequest::ON_EMITTER;
      on.soundId = run.sound;
      on.emitterIndex = run.emitter;
      run.onEmitter = on.Play();
      RValue counts{};
      Object_New(&counts);
      ResourceCounts_Report(counts.pObj, false);
      auto member = [&](const char* name) {
        const RValue* v = counts.pObj->GetVariable(VarName_FindOrAdd(name));
        return v ? v->val : -1.0;
      };
      run.emitterCount = member("audioEmitterCount");
      run.emitterMax = member("audioEmitterMaxIndex");
      run.emitterAllocated = member("audioEmitterArrayAllocatedSize");
      RValueDestroy(&counts);
      if (const CNoise* v = Audio_FindVoice(run.atPosition))
        if (const ALsource* s = AL_FindSource(AL_CurrentContext(), v->Source())) run.positionedX = s->m_Position[0];
      return;
    }
    Frame f;
    f.atPositionPlaying = Audio_IsPlaying(run.atPosition);
    f.onEmitterPlaying = Audio_IsPlaying(run.onEmitter);
    if (const CEmitter* e = Audio_GetEmitter(run.emitter)) {
      f.emitterVoices = 0;
      for (const CNoise* v : e->voices)
        if (v) {
          ++f.emitterVoices;
          if (const ALsource* s = AL_FindSource(AL_CurrentContext(), v->Source())) f.emitterVoiceX = s->m_Position[0];
        }
    }
    run.frames.push_back(f);
    if (h.frame == 2 && run.emitter >= 0) Audio_EmitterPosition(run.emitter, 50, 0, 0);
    if (h.frame == 7) Game_EndFromArgs(0, nullptr);
  };
  h.afterFrame = [](int64_t) {
    if (auto* device = static_cast<ALCdevice_null*>(AudioLayer_Device())) device->Pump();
  };
  EXPECT_EQ(h.RunGame(20, extra), 0);
  AudioLayer_SetOpener(nullptr);
  run.debug = h.debug.Lines();
  return run;
}

TEST(AudioGame, VoicesPlayMoveWithTheirEmitterAndEndAfterTheirLength) {
  const GameRun run = RunGame("");
  EXPECT_TRUE(run.deviceMade);
  EXPECT_EQ(run.sound, 0);
  EXPECT_EQ(run.emitter, 0);
  EXPECT_EQ(run.atPosition, kVoiceIdBase + 1);
  EXPECT_EQ(run.onEmitter, kVoiceIdBase + 2);
  EXPECT_EQ(run.positionedX, 5.0f);
  EXPECT_EQ(run.emitterCount, 1);
  EXPECT_EQ(run.emitterMax, 0);
  EXPECT_EQ(run.emitterAllocated, 8);
  // The report's lines, in order; the create event runs with its one instance in the room.
  const auto at = std::find(run.debug.begin(), run.debug.end(), "Resource Counts\n");
  ASSERT_NE(at, run.debug.end());
  const std::vector<std::string> expected = {
      "Resource Counts\n", "DS Lists: 0\n",  "DS Maps: 0\n",  "DS Queues: 0\n", "DS Grids: 0\n",
      "DS Priority: 0\n", "DS Stacks: 0\n", "MP Grids: 0\n", "Buffers: 0\n",   "Surfaces: 0\n",
      "Audio Emitters: 1\n", "Particle Systems: 0\n", "Particle Emitters: 0\n", "Particle Types: 0\n",
      "Time Sources: 0\n", "Sprites: 0\n", "Paths: 0\n", "Fonts: 0\n", "Rooms: 1\n", "Timelines: 0\n",
      "Instances: 1\n"};
  ASSERT_GE(std::distance(at, run.debug.end()), static_cast<ptrdiff_t>(expected.size()));
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<ptrdiff_t>(expected.size())), expected);
  ASSERT_EQ(run.frames.size(), 7u);
  // Frame n's step runs after n - 1 pumps: the sound lasts four.
  for (size_t i = 0; i < run.frames.size(); ++i) {
    const bool playing = i < 4;
    EXPECT_EQ(run.frames[i].atPositionPlaying, playing) << "frame " << i + 1;
    EXPECT_EQ(run.frames[i].onEmitterPlaying, playing) << "frame " << i + 1;
  }
  EXPECT_EQ(run.frames[0].emitterVoiceX, 10.0f);
  EXPECT_EQ(run.frames[1].emitterVoiceX, 10.0f);  // moved during frame 2's step
  EXPECT_EQ(run.frames[2].emitterVoiceX, 50.0f);  // and by frame 3's tick
  EXPECT_EQ(run.frames[3].emitterVoices, 1);
  EXPECT_EQ(run.frames[4].emitterVoices, 0);  // it ended in the fourth pump; frame 5's tick let it go
  for (const std::string& line : run.debug) EXPECT_EQ(line.find("OpenAL error"), std::string::npos) << line;
  EXPECT_EQ(AudioLayer_Device(), nullptr);  // shutdown closed the device
}

TEST(AudioGame, WithNoAudioNothingIsMadeAndEverythingIsNeutral) {
  const GameRun run = RunGame("-noaudio");
  EXPECT_FALSE(run.deviceMade);
  EXPECT_EQ(run.sound, 0);  // the assets are still read
  EXPECT_EQ(run.emitter, -1);
  EXPECT_EQ(run.atPosition, -1);
  EXPECT_EQ(run.onEmitter, -1);
  EXPECT_EQ(run.emitterCount, 0);
  EXPECT_EQ(run.emitterAllocated, 0);
  ASSERT_FALSE(run.frames.empty());
  for (const Frame& f : run.frames) {
    EXPECT_FALSE(f.atPositionPlaying);
    EXPECT_FALSE(f.onEmitterPlaying);
    EXPECT_EQ(f.emitterVoices, -1);
  }
}

}  // namespace
