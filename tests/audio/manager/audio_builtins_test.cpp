// The Sound built-ins on the real runner: a writer-built game with a sound, its events calling
// the built-ins by index as compiled code does, on a null device pumped once a frame; and a
// long run that plays, pauses, fades, loops and stops sounds, queues buffers and records,
// receiving the asynchronous events through the runner's request pass.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/al/al_internal.h"
#include "engine/audio/al/panning.h"
#include "engine/audio/device/audio_device.h"
#include "engine/audio/manager/audio_builtins.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/runtime_sounds.h"
#include "engine/audio/null/null_device.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/js_object.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm_call.h"
#include "engine/io/async_requests.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/timing.h"
#include "tools/harness/harness.h"

namespace {

// 4800 frames at 48000 Hz: three blocks of the null device.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "sounds", "room_order": ["room_a"]},
  "options": {"audio": true},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}, {"name": "c3"}],
  "variables": {"list": []},
  "functions": [],
  "sounds": [{"name": "snd_hum", "file": "hum.wav"}],
  "audio_groups": ["audiogroup_default"],
  "audio_files": [{"wave": {"frames": 4800, "value": 0.25}}],
  "objects": [{"name": "obj_a",
               "events": [{"type": "create", "code": "c0"}, {"type": "step", "subtype": 0, "code": "c1"},
                          {"type": "other", "subtype": 73, "code": "c2"},
                          {"type": "other", "subtype": 74, "code": "c3"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 1, "y": 1, "id": 100001}]}]
})";

AudioDevice* OpenNull() {
  auto* device = new ALCdevice_null();
  device->Open(nullptr);
  InitPanning(device);
  return device;
}

struct Seen {
  uint32_t kind = RVK_UNSET;
  double number = 0;
  std::string text;
  std::string error;  // the raised message, "" when none
};

RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}
RValue Str(const char* text) {
  RValue v;
  v.flags = 0;
  RValueInitUnset(&v);
  RValueSetString(&v, text);
  return v;
}
RValue Undef() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = RVK_UNDEFINED;
  return v;
}
RValue Bool(bool b) {
  RValue v;
  RValueFromBool(&v, b);
  return v;
}

// Calls a built-in by name as compiled code does, catching a raised error.
Seen Call(KXObjectBase* self, const char* name, std::vector<RValue> args) {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNSET;
  std::vector<RValue*> pointers;
  for (RValue& a : args) pointers.push_back(&a);
  Seen s;
  const int32_t index = Function_FindBuiltIn(name);
  if (index < 0) {
    s.error = std::string("not registered: ") + name;
  } else {
    try {
      VM_CallBuiltIn(self, self, &result, static_cast<int>(pointers.size()), index, pointers.data());
    } catch (const KXTSLException& e) {
      s.error = e.Message() ? e.Message() : "?";
    }
    s.kind = RValueKindOf(&result);
    if (s.kind == RVK_NUMBER) s.number = result.val;
    if (s.kind == RVK_BOOL) s.number = result.val;
    if (s.kind == RVK_STRING && result.pRefString && result.pRefString->text) s.text = result.pRefString->text;
  }
  RValueDestroy(&result);
  for (RValue& a : args) RValueDestroy(&a);
  return s;
}
double Real(KXObjectBase* self, const char* name, std::vector<RValue> args) {
  const Seen s = Call(self, name, std::move(args));
  EXPECT_EQ(s.error, "") << name;
  return s.number;
}

const ALsource* SourceOfVoice(int32_t id) {
  for (const auto& v : Audio_Voices())
    if (v->voiceId == static_cast<uint32_t>(id)) return AL_FindSource(AL_CurrentContext(), v->Source());
  return nullptr;
}

// Voices still sounding: an active voice whose source plays or is paused. (A voice that ended
// by itself stays marked active until the allocator takes it again.)
int32_t SoundingVoices() {
  int32_t n = 0;
  for (const auto& v : Audio_Voices()) {
    if (!v->active) continue;
    const ALsource* s = AL_FindSource(AL_CurrentContext(), v->Source());
    n += s && (s->m_State == 0x1012 || s->m_State == 0x1013) ? 1 : 0;
  }
  return n;
}

class AudioBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    AudioLayer_SetOpener(OpenNull);
    h.afterFrame = [](int64_t) {
      if (auto* device = static_cast<ALCdevice_null*>(AudioLayer_Device())) device->Pump();
    };
  }
  void TearDown() override { AudioLayer_SetOpener(nullptr); }
  // Runs body once in the create event.
  void InCreate(const std::function<void(KXObjectBase*)>& body, const std::string& options = "") {
    bool ran = false;
    h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
      if (code == 0 && !ran) {
        ran = true;
        body(self);
      }
    };
    EXPECT_EQ(h.RunGame(2, options), 0);
    ASSERT_TRUE(ran);
  }
  vnharness::Harness h;
};

TEST_F(AudioBuiltins, EveryNameIsRegisteredInOrder) {
  InCreate([](KXObjectBase*) {
    ASSERT_EQ(AudioBuiltins_Count(), 114);
    const int32_t first = Function_FindBuiltIn(AudioBuiltins_Name(0));
    ASSERT_GE(first, 0);
    for (int32_t i = 0; i < AudioBuiltins_Count(); ++i)
      EXPECT_EQ(Function_FindBuiltIn(AudioBuiltins_Name(i)), first + i) << AudioBuiltins_Name(i);
  });
}

TEST_F(AudioBuiltins, ArgumentRulesOfThePlayBuiltins) {
  InCreate([](KXObjectBase* self) {
    struct Count {
      const char* name;
      int given;
      const char* raised;
    };
    const Count counts[] = {
        {"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
        {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
        {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"},
        {"audio_effect_create", 0, "audio_effect_create requires at least 1 argument"},
    };
    for (const Count& c : counts) {
      std::vector<RValue> args;
      for (int i = 0; i < c.given; ++i) args.push_back(Num(0));
      EXPECT_NE(Call(self, c.name, args).error.find(c.raised), std::string::npos) << c.name;
    }
    const double snd = Real(self, "asset_get_index", {Str("snd_hum")});
    EXPECT_EQ(snd, 0);
    struct Gain {
      std::vector<RValue> args;
      float gain;
    };
    const Gain gains[] = {
        {{Num(snd), Num(10), Bool(false), Num(0.5)}, 0.5f},
        {{Num(snd), Num(10), Bool(false), Num(0.5), Num(0), Num(1), Num(1), Num(0)}, 1.0f},  // eight: none read
        {{Num(snd), Num(10), Bool(false), Undef(), Num(0)}, 1.0f},
    };
    for (const Gain& g : gains) {
      const double voice = Real(self, "audio_play_sound", g.args);
      ASSERT_GT(voice, kVoiceIdBase);
      EXPECT_FLOAT_EQ(static_cast<float>(Real(self, "audio_sound_get_gain", {Num(voice)})), g.gain);
    }

    RValue position;
    Object_New(&position);
    position.pObj->AddReal("x", 10, 0);
    position.pObj->AddReal("y", 0, 0);
    position.pObj->AddReal("z", 0, 0);
    RValue request;
    Object_New(&request);
    request.pObj->AddReal("sound", snd, 0);
    request.pObj->AddObject("position", position.pObj, 0);
    request.pObj->AddString("gain", "loud", 0);  // not a number: the default stays
    const double at = Real(self, "audio_play_sound_ext", {request});
    const ALsource* s = SourceOfVoice(static_cast<int32_t>(at));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_Position[0], 10.0f);
    EXPECT_EQ(s->m_RefDistance, 0.0f);
    EXPECT_EQ(s->m_MaxDistance, 1.0f);
    EXPECT_EQ(s->m_RolloffFactor, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(Real(self, "audio_sound_get_gain", {Num(at)})), 1.0f);
    RValueDestroy(&position);

    EXPECT_EQ(Call(self, "audio_system", {}).number, 1);
    const Seen music = Call(self, "audio_music_is_playing", {});
    EXPECT_EQ(music.kind, RVK_NUMBER);
    EXPECT_EQ(music.number, 0);
    struct Flag {
      const char* name;
      double argument;
      uint32_t flags;
    };
    const Flag flags[] = {{"audio_debug", 1, 16},          {"audio_debug", 0, 0},
                          {"audio_sync_group_debug", 0, 32}, {"audio_sync_group_debug", -1, 0}};
    for (const Flag& f : flags) {
      EXPECT_EQ(Real(self, f.name, {Num(f.argument)}), 0);
      EXPECT_EQ(Audio_DebugOverlayFlags(), f.flags) << f.name << "(" << f.argument << ")";
    }
    EXPECT_EQ(Call(self, "audio_effect_create", {Num(9)}).kind, RVK_NULL);
    EXPECT_EQ(Call(self, "audio_effect_create", {Num(0)}).kind, RVK_STRUCT);
  });
  const auto& lines = h.debug.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "audio_music_is_playing :: deprecated function\n"), lines.end());
}

TEST_F(AudioBuiltins, WithNoAudioOnlyTheExceptionsAnswer) {
  InCreate(
      [](KXObjectBase* self) {
        EXPECT_EQ(Call(self, "audio_system_is_available", {}).kind, RVK_BOOL);
        EXPECT_EQ(Call(self, "audio_system_is_available", {}).number, 1);
        EXPECT_EQ(Call(self, "audio_system_is_initialised", {}).number, 1);
        EXPECT_EQ(Call(self, "audio_system", {}).kind, RVK_UNDEFINED);
        EXPECT_EQ(Call(self, "audio_play_sound", {Num(0), Num(1), Bool(false)}).kind, RVK_UNDEFINED);
        EXPECT_EQ(Call(self, "audio_music_is_playing", {}).kind, RVK_UNDEFINED);
        EXPECT_EQ(Call(self, "audio_sound_is_playable", {Num(0)}).number, 0);
        EXPECT_EQ(Call(self, "audio_stop_recording", {Num(0)}).number, -1);
        EXPECT_EQ(Call(self, "MCI_command", {Str("open x")}).kind, RVK_STRING);
      },
      "-noaudio");
}

// The multimedia command interface does not exist here: the text is never run.
TEST_F(AudioBuiltins, McICommandAnswersEmptyAndRunsNothing) {
  const std::string marker = ::testing::TempDir() + "vn_mci_" + std::to_string(getpid());
  InCreate([&](KXObjectBase* self) {
    const Seen s = Call(self, "MCI_command", {Str(("open x; touch " + marker).c_str())});
    EXPECT_EQ(s.kind, RVK_STRING);
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(Call(self, "MCI_command", {Str("open x")}).text, "");
  });
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(AudioBuiltins, ABufferInUseByASoundCannotBeDeletedOrResizedUntilTheSoundIsFreed) {
  InCreate([](KXObjectBase* self) {
    const double b = Real(self, "buffer_create", {Num(176400), Num(buffer_fixed), Num(1)});
    Real(self, "buffer_fill", {Num(b), Num(0), Num(buffer_u8), Num(0), Num(176400)});
    const double snd = Real(self, "audio_create_buffer_sound", {Num(b), Num(4), Num(44100), Num(0), Num(176400), Num(1)});
    ASSERT_EQ(snd, kBufferSoundBase);
    EXPECT_EQ(Real(self, "audio_sound_length", {Num(snd)}), 1.0);
    EXPECT_NE(Call(self, "buffer_delete", {Num(b)}).error.find("Cannot delete buffer, it's in use by 1 others"),
              std::string::npos);
    EXPECT_NE(Call(self, "buffer_resize", {Num(b), Num(16)}).error.find("buffer is in use by 1 others"),
              std::string::npos);
    EXPECT_EQ(Real(self, "buffer_get_size", {Num(b)}), 176400);
    EXPECT_EQ(Real(self, "audio_free_buffer_sound", {Num(snd)}), 1);
    EXPECT_EQ(Call(self, "buffer_resize", {Num(b), Num(16)}).error, "");
    EXPECT_EQ(Call(self, "buffer_delete", {Num(b)}).error, "");
    EXPECT_EQ(Call(self, "audio_create_buffer_sound", {Num(b), Num(2), Num(8000), Num(0), Num(0), Num(0)}).error.find(
                  "audio_create_buffer_sound: unsupported format"),
              0u);
  });
}

// A microphone that hears 16000 samples a second of the frame clock: 267 a frame at 60.
struct FakeMic : AudioDevice {
  static inline int32_t opened = 0;
  int32_t fed = 0;
  FakeMic() { ++opened; }
  ~FakeMic() override;
  int32_t CapturedSamples() override { return fed; }
  int32_t ReadCapture(void* destination, int32_t samples) override {
    const int32_t n = std::min(samples, fed);
    std::memset(destination, 0x11, static_cast<size_t>(n) * 2);
    fed -= n;
    return n * 2;
  }
};
FakeMic* g_Mic = nullptr;
FakeMic::~FakeMic() { g_Mic = nullptr; }
const char* MicNames() { return "test microphone\0"; }
ALCdevice_struct* OpenMic(const char*) {
  g_Mic = new FakeMic();
  return g_Mic;
}
const AudioCaptureOps kMic{MicNames, OpenMic};

// The runtime's clock, a sixtieth of a second a frame, so fades follow the frames.
int64_t g_Ns = 1000000000;
int64_t FrameCounter() { return g_Ns; }

// Ten cycles of 60 frames: frames 1-50 record; a looped buffer sound plays, pauses, resumes,
// fades and stops; an asset plays; a queue takes three buffers, plays and is freed; all of it
// is given back by the cycle's end.
TEST_F(AudioBuiltins, SixHundredFramesOfPlayingQueueingAndRecordingLeaveNothingBehind) {
  Audio_SetCaptureOps(&kMic);
  g_TimingCounter = FrameCounter;
  h.afterFrame = [](int64_t) {
    g_Ns += 16666667;
    if (auto* device = static_cast<ALCdevice_null*>(AudioLayer_Device())) device->Pump();
  };
  int64_t recorded = 0, playbackEvents = 0, shutdownEvents = 0, recordedBytes = 0;
  int32_t snd = -1, queue = -1, recorder = -1, looped = -1, buffer = -1;
  std::vector<int32_t> queued;
  struct Snapshot {
    int64_t bytes;
    int32_t blocks;
    int32_t buffers;
    int32_t voices;
  };
  std::vector<Snapshot> snapshots;
  snapshots.reserve(16);  // its own growth would count as the game's
  bool pausedSeen = false, fadedSeen = false, loopSeen = false;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == 2) {  // Audio Recording
      ++recorded;
      const double id = [] {
        RValue k;
        RValueInitString(&k, "buffer_id");
        const DsMapEntry* e = DsMap_Get(g_AsyncLoad)->FindEntry(&k);
        RValueDestroy(&k);
        return e ? e->value.val : -1.0;
      }();
      recordedBytes += static_cast<int64_t>(Real(self, "buffer_get_size", {Num(id)}));
      return;
    }
    if (code == 3) {  // Audio Playback
      ++playbackEvents;
      RValue k;
      RValueInitString(&k, "queue_shutdown");
      const DsMapEntry* e = DsMap_Get(g_AsyncLoad)->FindEntry(&k);
      RValueDestroy(&k);
      if (e && e->value.val == 1) ++shutdownEvents;
      return;
    }
    if (code != 1) return;
    const int64_t f = (h.frame - 1) % 60 + 1;  // 1..60 within the cycle
    if (g_Mic) g_Mic->fed += 267;
    switch (f) {
      case 1: {
        if (Real(self, "audio_get_recorder_count", {}) == 1) recorder = static_cast<int32_t>(Real(self, "audio_start_recording", {Num(0)}));
        snd = static_cast<int32_t>(Real(self, "asset_get_index", {Str("snd_hum")}));
        buffer = static_cast<int32_t>(Real(self, "buffer_create", {Num(9600), Num(buffer_fixed), Num(1)}));
        Real(self, "buffer_fill", {Num(buffer), Num(0), Num(buffer_s16), Num(1000), Num(9600)});
        const int32_t bs = static_cast<int32_t>(
            Real(self, "audio_create_buffer_sound", {Num(buffer), Num(4), Num(48000), Num(0), Num(0), Num(0)}));
        looped = static_cast<int32_t>(Real(self, "audio_play_sound", {Num(bs), Num(5), Bool(true)}));
        Real(self, "audio_play_sound", {Num(snd), Num(1), Bool(false), Num(0.8)});
        queue = static_cast<int32_t>(Real(self, "audio_create_play_queue", {Num(4), Num(16000), Num(0)}));
        queued.clear();
        for (int i = 0; i < 3; ++i) {
          queued.push_back(static_cast<int32_t>(Real(self, "buffer_create", {Num(3200), Num(buffer_fixed), Num(1)})));
          Real(self, "buffer_fill", {Num(queued.back()), Num(0), Num(buffer_s16), Num(500), Num(3200)});
          EXPECT_GT(Real(self, "audio_queue_sound", {Num(queue), Num(queued.back()), Num(0), Num(0)}), kVoiceIdBase);
        }
        Real(self, "audio_play_sound", {Num(queue), Num(10), Bool(false)});
        break;
      }
      case 10:
        Real(self, "audio_pause_sound", {Num(looped)});
        break;
      case 12:
        pausedSeen |= Real(self, "audio_is_paused", {Num(looped)}) == 1;
        Real(self, "audio_resume_sound", {Num(looped)});
        Real(self, "audio_sound_gain", {Num(looped), Num(0.2), Num(100)});
        break;
      case 30:
        fadedSeen |= std::abs(Real(self, "audio_sound_get_gain", {Num(looped)}) - 0.2) < 1e-6;
        loopSeen |= Real(self, "audio_is_playing", {Num(looped)}) == 1;  // past its 0.1 s, still going
        Real(self, "audio_stop_sound", {Num(looped)});
        break;
      case 40:
        Real(self, "audio_free_play_queue", {Num(queue)});
        for (int32_t b : queued) Real(self, "buffer_delete", {Num(b)});
        break;
      case 45: {
        const double bs = kBufferSoundBase;  // the cycle's only buffer sound
        Real(self, "audio_free_buffer_sound", {Num(bs)});
        EXPECT_EQ(Call(self, "buffer_delete", {Num(buffer)}).error, "");
        break;
      }
      case 50:
        if (recorder >= 0) {
          EXPECT_EQ(Real(self, "audio_stop_recording", {Num(recorder)}), 0);
        }
        break;
      case 60: {
        int32_t slots = 0;
        snapshots.push_back(
            {MemoryManager_TrackedBytes(), MemoryManager_LiveBlocks(), Buffer_CountInUse(nullptr, &slots), SoundingVoices()});
        break;
      }
      default: break;
    }
  };
  EXPECT_EQ(h.RunGame(600), 0);
  g_TimingCounter = Timing_SystemCounter;
  Audio_SetCaptureOps(nullptr);
  g_Mic = nullptr;
  ASSERT_EQ(snapshots.size(), 10u);
  EXPECT_TRUE(pausedSeen);
  EXPECT_TRUE(fadedSeen);
  EXPECT_TRUE(loopSeen);
  EXPECT_EQ(FakeMic::opened, 10);
  // 49 frames of 267 samples a cycle, delivered whenever more than 1600 wait.
  EXPECT_GE(recorded, 60);
  EXPECT_EQ(recordedBytes % 2, 0);
  EXPECT_GT(recordedBytes, 10 * 40 * 267 * 2);
  EXPECT_EQ(playbackEvents, 30) << "three buffers a cycle";
  EXPECT_GT(playbackEvents - shutdownEvents, 0) << "some finished before the queue was freed";
  for (const Snapshot& s : snapshots) {
    EXPECT_EQ(s.buffers, 0) << "no buffer left";
    EXPECT_EQ(s.voices, 0) << "no voice left playing";
    EXPECT_EQ(s.bytes, snapshots[0].bytes) << "memory as the first cycle left it";
    EXPECT_EQ(s.blocks, snapshots[0].blocks);
  }
  for (const std::string& line : h.debug.Lines()) EXPECT_EQ(line.find("OpenAL error"), std::string::npos) << line;
}

}  // namespace
