// The voice table: allocation, stealing, soft and immediate stops, voice ids, channel counts.
#include "tests/audio/manager/manager_fixture.h"

#include "engine/audio/manager/sound_controls.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/lib/ds_map.h"

namespace {

// An Ogg manager whose plays succeed; an immediate stop releases the voice unless told to hold it.
bool s_HoldStops = false;
int32_t OggPlay(cAudio_Sound*, CNoise*, float) { return 0; }
void OggStop(int32_t slot) {
  if (s_HoldStops) return;
  Audio_ReleaseVoice(Audio_Voices()[static_cast<size_t>(slot)].get());
}
const OggManagerOps kOgg = {nullptr, nullptr, nullptr, false, OggPlay, OggStop, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

using VoiceTest = ManagerTest;

TEST_F(VoiceTest, AFullTableStealsTheLowestPriorityStrictlyBelowTheRequest) {
  MakeAssets({{48000}});
  struct Case {
    std::vector<std::pair<int, float>> priorities;  // slots that differ from 5
    float request;
    int32_t victim;  // -1: nothing is stolen
  };
  const Case cases[] = {
      {{{40, 2.0f}, {90, 1.0f}}, 3.0f, 90},
      {{{10, 2.0f}, {20, 2.0f}}, 3.0f, 10},  // the first in table order on a tie
      {{{10, 2.0f}}, 2.0f, -1},             // an equal priority is not stolen
      {{}, 5.0f, -1},
      {{}, 9.0f, 0},
  };
  for (const Case& c : cases) {
    Audio_StopAll(true);
    for (int i = 0; i < kDefaultSourceCount; ++i) {
      float p = 5.0f;
      for (auto [slot, value] : c.priorities)
        if (slot == i) p = value;
      ASSERT_GT(Play(0, p, true), 0);
    }
    ASSERT_EQ(Audio_Voices().size(), static_cast<size_t>(kDefaultSourceCount));
    const int32_t id = Play(0, c.request, true);
    if (c.victim < 0) {
      EXPECT_EQ(id, -1) << c.request;
      continue;
    }
    ASSERT_GT(id, 0);
    EXPECT_EQ(Audio_FindVoice(id)->sourceSlot, c.victim) << c.request;
    EXPECT_EQ(Audio_FindVoice(id)->priority, c.request);
  }
}

TEST_F(VoiceTest, OnlyAnOggRequestStealsAnOggVoice) {
  Audio_SetOggManager(&kOgg);
  MakeAssets({{48000, true}, {48000}});
  for (int i = 0; i < kDefaultSourceCount; ++i) ASSERT_GT(Play(0, 1.0f), 0);
  EXPECT_TRUE(Audio_Voices()[0]->ogg);
  EXPECT_EQ(Play(1, 50.0f), -1);
  const int32_t id = Play(0, 50.0f);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Audio_FindVoice(id)->sourceSlot, 0);
}

TEST_F(VoiceTest, ASoftStoppedVoiceIsHiddenAndStolenFirst) {
  MakeAssets({{48000}});
  std::vector<int32_t> ids;
  for (int i = 0; i < kDefaultSourceCount; ++i) ids.push_back(Play(0, 10.0f, true));
  Audio_StopSound(ids[50]);
  EXPECT_EQ(Audio_FindVoice(ids[50]), nullptr);
  EXPECT_FALSE(Audio_IsPlaying(ids[50]));
  const CNoise* stopping = Audio_Voices()[50].get();
  EXPECT_TRUE(stopping->active);
  EXPECT_EQ(stopping->stopping, 1);
  EXPECT_EQ(SourceOf(stopping)->m_TargetGain, 0.0f);  // the mixer ramps it down
  const int32_t id = Play(0, 1.0f, true);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Audio_FindVoice(id)->sourceSlot, 50);
}

TEST_F(VoiceTest, ASoftStopEndsTheVoiceAtTheSecondTick) {
  MakeAssets({{48000}});
  const int32_t id = Play(0, 1.0f, true);
  CNoise* v = Audio_FindVoice(id);
  Audio_StopSound(id);
  Audio_StopSound(id);  // a second stop changes nothing
  EXPECT_EQ(v->stopping, 1);
  Audio_Tick();
  EXPECT_EQ(v->stopping, 2);
  EXPECT_TRUE(v->active);
  Audio_Tick();
  EXPECT_FALSE(v->active);
  EXPECT_EQ(v->stopping, 0);
  EXPECT_EQ(SourceOf(v)->m_State, AL_STOPPED);
  EXPECT_EQ(SourceOf(v)->m_pCurrentBuffer, nullptr);
}

TEST_F(VoiceTest, StoppingASoundPassesOverVoicesStoppedAtOnce) {
  s_HoldStops = true;
  Audio_SetOggManager(&kOgg);
  MakeAssets({{48000, true}});
  const int32_t held = Play(0);
  const int32_t other = Play(0);
  CNoise* h = Audio_FindVoice(held);
  Audio_StopVoice(h, true);  // the Ogg manager keeps it until its channel ends
  EXPECT_TRUE(h->active);
  EXPECT_TRUE(h->stopRequested);
  Audio_StopSound(0);
  EXPECT_EQ(h->stopping, 0);
  EXPECT_EQ(VoiceOfId(other)->stopping, 1);
  s_HoldStops = false;
}

TEST_F(VoiceTest, VoiceIdsGrowAcrossSoundsAndDieWithTheChannelCount) {
  MakeAssets({{48000}, {48000}});
  const int32_t a = Play(0), b = Play(1), c = Play(0);
  EXPECT_EQ(a, kVoiceIdBase + 1);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 1);
  EXPECT_TRUE(Audio_IsPlaying(a));
  ConsoleCapture debug(&g_DebugConsole);
  Audio_SetChannelCount(8);
  EXPECT_EQ(debug.lines(), std::vector<std::string>{"Audio setting channel count to 8\n"});
  for (int32_t id : {a, b, c}) {
    EXPECT_EQ(Audio_FindVoice(id), nullptr);
    EXPECT_FALSE(Audio_IsPlaying(id));
  }
  EXPECT_EQ(Play(0), c + 1);  // ids are never reused
}

TEST_F(VoiceTest, ChannelCountsRoundToSourceCounts) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 4}, {2, 4}, {5, 6}, {7, 10}, {8, 8}, {-3, 4}, {128, 128}};
  for (auto [asked, sources] : cases) {
    Audio_SetChannelCount(asked);
    EXPECT_EQ(Audio_SourceCount(), sources) << asked;
  }
  MakeAssets({{48000}});
  Audio_SetChannelCount(4);
  for (int i = 0; i < 4; ++i) EXPECT_GT(Play(0, 1.0f, true), 0);
  EXPECT_EQ(Play(0, 1.0f, true), -1);  // the limit follows the sources
}

TEST_F(VoiceTest, ASoundWithoutDataOrAnOggManagerDoesNotPlay) {
  MakeAssets({{0}, {48000, true}, {48000}});
  ConsoleCapture debug(&g_DebugConsole);
  EXPECT_EQ(Play(0), -1);
  EXPECT_EQ(Play(1), -1);  // no Ogg manager yet: refused
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_FALSE(Audio_IsPlaying(1));
  EXPECT_EQ(Play(7), -1);
  EXPECT_EQ(Play(50000), -1);
  EXPECT_EQ(debug.lines(), (std::vector<std::string>{"Error: No sound found for asset index 7\n",
                                                     "Error: No sound found for asset index 50000\n"}));
  // The refused plays left nothing behind: the next voice is the first one.
  const int32_t id = Play(2);
  EXPECT_TRUE(Audio_IsPlaying(id));
  EXPECT_EQ(Audio_FindVoice(id)->sourceSlot, 0);
}

TEST_F(VoiceTest, AVoicePlaysOutItsLengthAndIsReusedLazily) {
  MakeAssets({{3200}});
  const int32_t id = Play(0);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 3200.0f / 48000.0f);
  EXPECT_TRUE(Audio_IsPlaying(id));
  Pump(1);
  EXPECT_TRUE(Audio_IsPlaying(id));
  Pump(2);
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_TRUE(Audio_Voices()[0]->active);  // found finished only when a voice is wanted
  const int32_t next = Play(0);
  EXPECT_EQ(Audio_FindVoice(next)->sourceSlot, 0);
  EXPECT_EQ(Audio_Voices().size(), 1u);
}

TEST_F(VoiceTest, AGroupThatIsNotLoadedRefusesItsSounds) {
  MakeAssets({{48000}, {48000}});
  AudioGroups_Create(2);
  AudioGroups_SetName(1, "music");
  Audio_GetSound(1)->audioGroup = 1;
  ConsoleCapture debug(&g_DebugConsole);
  EXPECT_GT(Play(0), 0);
  EXPECT_EQ(Play(1), -1);
  EXPECT_EQ(debug.lines(), std::vector<std::string>{"Error: Audio group for snd1.wav (1) is not loaded\n"});
  AudioGroups_Get(1)->loaded = true;
  AudioGroups_Get(1)->gain.Set(0.5f, 0);
  const int32_t id = Play(1);
  EXPECT_FLOAT_EQ(SourceOfId(id)->m_TargetGain, 0.5f);
  const int32_t other = Play(0);
  EXPECT_FALSE(Audio_IsGroupIdle(1));
  Audio_StopGroup(1);
  EXPECT_EQ(Audio_FindVoice(id), nullptr);  // fading out
  EXPECT_TRUE(Audio_IsPlaying(other));
  Audio_Tick();
  EXPECT_FALSE(Audio_IsGroupIdle(1));
  Audio_Tick();
  EXPECT_TRUE(Audio_IsGroupIdle(1));
}

TEST_F(VoiceTest, StreamFadesMoveWithTheTick) {
  auto stream = std::make_unique<cAudio_Sound>();
  cAudio_Sound* s = stream.get();
  const int32_t id = Audio_AddStream(std::move(stream));
  ASSERT_EQ(id, kStreamBase);
  Audio_SoundGain(id, 0.0f, 1000);
  AdvanceMs(500);
  Audio_Tick();
  EXPECT_NEAR(s->gain.Get(), 0.5f, 1e-5f);
  EXPECT_TRUE(Audio_Exists(id));
  s->destroyed = true;
  EXPECT_EQ(Audio_GetSound(id), nullptr);
  EXPECT_TRUE(Audio_Exists(id));  // until it is deleted
  EXPECT_TRUE(Audio_FreeRuntimeSound(id));
  EXPECT_FALSE(Audio_Exists(id));
}

struct PlaybackEvent {
  int32_t subtype;
  double queue, buffer, shutdown;
};

double MapReal(int32_t map, const char* key) {
  RValue k;
  RValueInitString(&k, key);
  const DsMapEntry* e = DsMap_Get(map)->FindEntry(&k);
  RValueDestroy(&k);
  return e ? e->value.val : -12345.0;
}

void RecordEvent(int32_t subtype, void* user) {
  static_cast<std::vector<PlaybackEvent>*>(user)->push_back(
      {subtype, MapReal(g_AsyncLoad, "queue_id"), MapReal(g_AsyncLoad, "buffer_id"), MapReal(g_AsyncLoad, "queue_shutdown")});
}

TEST_F(VoiceTest, PlayedQueueBuffersComeBackAsPlaybackEvents) {
  std::vector<int16_t> samples(1600, 100);
  uint32_t buffers[2];
  alGenBuffers(2, buffers);
  for (int i = 0; i < 2; ++i) {
    alBufferData(buffers[i], AL_FORMAT_MONO16, samples.data(), 3200, 48000);
    auto sound = std::make_unique<cAudio_Sound>();
    sound->alBuffer = static_cast<int32_t>(buffers[i]);
    sound->sourceBuffer = 7 + i;  // the script buffer the data came from
    EXPECT_EQ(Audio_AddBufferSound(std::move(sound)), kBufferSoundBase + i);
  }
  const int32_t queue = Audio_AddPlayQueue(std::make_unique<cAudio_Sound>());
  SoundPlayRequest r;
  r.soundId = queue;
  r.loop = true;
  const int32_t id = r.Play();
  ASSERT_GT(id, 0);
  CNoise* v = Audio_FindVoice(id);
  EXPECT_FALSE(v->loop);  // a queue never loops
  alSourceQueueBuffers(v->Source(), 2, buffers);
  Pump(1);  // the first buffer is played out
  Audio_Tick();
  EXPECT_FALSE(Audio_Exists(kBufferSoundBase));  // its buffer sound is freed
  EXPECT_TRUE(Audio_Exists(kBufferSoundBase + 1));
  Audio_StopVoice(v, true);  // the rest comes back as the queue shuts down
  EXPECT_FALSE(Audio_Exists(kBufferSoundBase + 1));
  std::vector<PlaybackEvent> events;
  const AsyncEventDispatcher recorder{RecordEvent, &events};
  HttpRequests_Process(&recorder);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].subtype, 74);
  EXPECT_EQ(events[0].queue, queue);
  EXPECT_EQ(events[0].buffer, 7);
  EXPECT_EQ(events[0].shutdown, 0);
  EXPECT_EQ(events[1].buffer, 8);
  EXPECT_EQ(events[1].shutdown, 1);
}

TEST(NoAudio, EveryOperationIsNeutral) {
  Audio_SetNoAudio(true);
  Audio_SetEnabled(true);
  Audio_Init();
  EXPECT_FALSE(Audio_Enabled());
  EXPECT_EQ(AudioLayer_Device(), nullptr);
  EXPECT_EQ(Audio_SourceCount(), 0);
  SoundPlayRequest r;
  r.soundId = 0;
  EXPECT_EQ(r.Play(), -1);
  EXPECT_EQ(Audio_AllocVoice(0, 1.0f), nullptr);
  EXPECT_EQ(Audio_EmitterCreate(), -1);
  EXPECT_FALSE(Audio_EmitterExists(0));
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_EQ(Audio_GetSoundLength(0), -1.0f);
  EXPECT_STREQ(Audio_SoundGetName(0), "<undefined>");
  EXPECT_EQ(Audio_SoundGetPitch(0), 1.0f);
  EXPECT_EQ(Audio_SoundGetAudioGroup(0), -1);
  Audio_Tick();
  Audio_SetChannelCount(8);
  EXPECT_EQ(Audio_SourceCount(), 0);
  Audio_Shutdown();
  Audio_SetNoAudio(false);
  Audio_SetEnabled(false);
}

}  // namespace
