// Sound and voice controls on playing voices.
#include "tests/audio/manager/manager_fixture.h"

#include "engine/audio/manager/sound_controls.h"

#include <string>
#include <vector>

namespace {

using ControlTest = ManagerTest;

// An Ogg manager that records what it is asked to do.
std::vector<std::string> s_OggCalls;
int32_t OggPlay(cAudio_Sound*, CNoise* v, float) {
  s_OggCalls.push_back("play " + std::to_string(v->sourceSlot));
  return 0;
}
void OggPause(int32_t slot) { s_OggCalls.push_back("pause " + std::to_string(slot)); }
void OggResume(int32_t slot, CNoise*) { s_OggCalls.push_back("resume " + std::to_string(slot)); }
void OggLoop(int32_t slot, bool loop) { s_OggCalls.push_back("loop " + std::to_string(slot) + " " + std::to_string(loop)); }
void OggPosition(int32_t, double s) { s_OggCalls.push_back("position " + std::to_string(s)); }
void OggLoopStart(int32_t, double s) { s_OggCalls.push_back("loop start " + std::to_string(s)); }
void OggLoopEnd(int32_t, double s) { s_OggCalls.push_back("loop end " + std::to_string(s)); }
void OggPrepare(cAudio_Sound* s) {
  s_OggCalls.push_back("prepare");
  s->length = 2.0f;
  s->sampleRate = 44100;
}
double OggTrack(CNoise*, cAudio_Sound*) { return 1.25; }
const OggManagerOps kRecordingOgg = {nullptr,  nullptr,    nullptr,      false,        OggPlay,
                                     nullptr,  OggPause,   OggResume,    OggLoop,      OggPosition,
                                     OggLoopStart, OggLoopEnd, OggPrepare, nullptr,   OggTrack};

TEST_F(ControlTest, ASoundFadeReachesEveryVoiceStartedBeforeOrDuringIt) {
  MakeAssets({{480000}});
  const int32_t a = Play(0), b = Play(0);
  Audio_SoundGain(0, 0.0f, 1000);
  AdvanceMs(500);
  Audio_Tick();
  const int32_t c = Play(0);
  EXPECT_NEAR(SourceOfId(c)->m_TargetGain, 0.5f, 1e-5f);
  for (int32_t id : {a, b}) EXPECT_NEAR(SourceOfId(id)->m_TargetGain, 0.5f, 1e-5f);
  EXPECT_NEAR(Audio_SoundGetGain(0), 0.5f, 1e-5f);
  EXPECT_EQ(Audio_SoundGetGain(a), 1.0f);  // the voice's own fader
  AdvanceMs(500);
  Audio_Tick();
  for (int32_t id : {a, b, c}) EXPECT_EQ(SourceOfId(id)->m_TargetGain, 0.0f);
}

TEST_F(ControlTest, GainAndPitchAreClamped) {
  MakeAssets({{48000}});
  const int32_t v = Play(0);
  struct Case {
    float pitch, stored;
  };
  for (const Case& c : {Case{0.0f, 0.0039f}, Case{1000.0f, 256.0f}, Case{-4.0f, 0.0039f}, Case{2.0f, 2.0f}}) {
    Audio_SoundPitch(0, c.pitch);
    EXPECT_EQ(Audio_SoundGetPitch(0), c.stored) << c.pitch;
    Audio_SoundPitch(v, c.pitch);
    EXPECT_EQ(Audio_SoundGetPitch(v), c.stored) << c.pitch;
  }
  EXPECT_FLOAT_EQ(SourceOfId(v)->m_Pitch, 4.0f);  // sound pitch times voice pitch
  Audio_SoundGain(0, -1.0f, 0);
  EXPECT_EQ(Audio_SoundGetGain(0), 0.0f);
  Audio_SoundGain(v, -1.0f, 0);
  EXPECT_EQ(Audio_SoundGetGain(v), 0.0f);
}

TEST_F(ControlTest, TheStartPositionStaysInsideTheSound) {
  MakeAssets({{48000}});
  for (double past : {1.0, 2.5}) {
    Audio_SoundSetTrackPosition(0, past);
    EXPECT_EQ(Audio_SoundGetTrackPosition(0), 0.0) << past;
  }
  Audio_SoundSetTrackPosition(0, 0.5);
  EXPECT_EQ(Audio_SoundGetTrackPosition(0), 0.5);
  const int32_t v = Play(0);
  EXPECT_NEAR(Audio_SoundGetTrackPosition(v), 0.5, 1e-4);
  Audio_SoundSetTrackPosition(v, 0.25);
  EXPECT_NEAR(Audio_SoundGetTrackPosition(v), 0.25, 1e-4);
}

TEST_F(ControlTest, APausedVoiceStillCountsAsPlaying) {
  MakeAssets({{48000}});
  const int32_t v = Play(0);
  EXPECT_TRUE(Audio_IsPlaying(v));
  EXPECT_FALSE(Audio_IsPaused(v));
  Audio_PauseSound(0);
  EXPECT_TRUE(Audio_IsPlaying(v));
  EXPECT_TRUE(Audio_IsPaused(v));
  EXPECT_TRUE(Audio_IsPaused(0));
  Audio_ResumeAll();
  EXPECT_FALSE(Audio_IsPaused(v));
  EXPECT_EQ(SourceOfId(v)->m_State, AL_PLAYING);
}

TEST_F(ControlTest, LoopPointsStayInOrder) {
  MakeAssets({{48000}});
  const int32_t v = Play(0, 1.0f, true);
  EXPECT_TRUE(Audio_SoundGetLoop(v));
  Audio_SoundLoopEnd(v, 0.0);
  EXPECT_EQ(Audio_SoundGetLoopEnd(v), 0.0);
  EXPECT_EQ(SourceOfId(v)->m_pCurrentBuffer->m_LoopEnd, 48000u);  // 0: the end
  Audio_SoundLoopEnd(v, 0.5);
  Audio_SoundLoopStart(v, 0.75);  // past the loop end: pulled down to it
  EXPECT_EQ(Audio_SoundGetLoopStart(v), 0.5);
  Audio_SoundLoopEnd(v, 3.0);  // past the sound's end
  EXPECT_EQ(Audio_SoundGetLoopEnd(v), 1.0);
  Audio_SoundLoopStart(0, 0.2);
  Audio_SoundLoopEnd(0, 0.1);  // below the start: raised to it
  EXPECT_DOUBLE_EQ(Audio_SoundGetLoopEnd(0), 0.2);
  EXPECT_DOUBLE_EQ(Audio_SoundGetLoopStart(v), 0.2);
  Audio_SoundLoop(v, false);
  EXPECT_FALSE(Audio_SoundGetLoop(v));
  EXPECT_FALSE(SourceOfId(v)->m_bLooping);
}

TEST_F(ControlTest, AStoppedVoiceIgnoresItsControls) {
  MakeAssets({{48000}});
  const int32_t v = Play(0, 1.0f, true);
  ALsource* src = SourceOfId(v);
  Audio_StopSound(v);
  Audio_SoundPitch(v, 3.0f);
  Audio_SoundGain(v, 1.0f, 0);
  Audio_SoundLoop(v, false);
  Audio_PauseSound(v);
  EXPECT_EQ(src->m_Pitch, 1.0f);
  EXPECT_EQ(src->m_TargetGain, 0.0f);
  EXPECT_TRUE(src->m_bLooping);
  EXPECT_EQ(src->m_State, AL_PLAYING);
  EXPECT_EQ(Audio_SoundGetPitch(v), 1.0f);
  EXPECT_FALSE(Audio_Exists(v));
}

TEST_F(ControlTest, OggVoicesAreDrivenThroughTheOggManager) {
  s_OggCalls.clear();
  Audio_SetOggManager(&kRecordingOgg);
  MakeAssets({{48000, true}});
  const int32_t v = Play(0, 1.0f, true);
  ASSERT_GT(v, 0);
  EXPECT_TRUE(Audio_IsPlaying(v));  // an Ogg voice plays while it is active
  EXPECT_FALSE(SourceOfId(v)->m_bLooping);  // the Ogg manager loops, not the source
  EXPECT_EQ(Audio_GetSoundLength(v), 2.0f);
  Audio_PauseSound(v);
  Audio_ResumeSound(0);
  Audio_SoundLoop(v, false);
  Audio_SoundSetTrackPosition(v, 0.5);
  Audio_SoundLoopEnd(v, 1.5);
  Audio_SoundLoopStart(v, 1.75);
  EXPECT_EQ(Audio_SoundGetTrackPosition(v), 1.25);
  EXPECT_EQ(s_OggCalls, (std::vector<std::string>{"play 0", "prepare", "pause 0", "resume 0", "loop 0 0",
                                                  "position 0.500000", "loop end 1.500000", "loop start 1.500000"}));
  EXPECT_EQ(SourceOfId(v)->m_State, AL_INITIAL);  // the manager neither started nor paused its source
}

TEST_F(ControlTest, NamesTypesGroupsAndExistence) {
  MakeAssets({{48000}, {0}});
  const int32_t v = Play(0);
  EXPECT_STREQ(Audio_SoundGetName(0), "snd0");
  EXPECT_STREQ(Audio_SoundGetName(v), "snd0");
  EXPECT_STREQ(Audio_SoundGetName(9), "<undefined>");
  EXPECT_EQ(Audio_FindSoundByName("snd1"), 1);
  EXPECT_EQ(Audio_FindSoundByName("nope"), -1);
  EXPECT_EQ(Audio_SoundGetType(0), 0);
  EXPECT_EQ(Audio_SoundGetType(v), -1);
  EXPECT_EQ(Audio_SoundGetAudioGroup(v), 0);
  const int32_t buffer = Audio_AddBufferSound(std::make_unique<cAudio_Sound>());
  const int32_t queue = Audio_AddPlayQueue(std::make_unique<cAudio_Sound>());
  EXPECT_EQ(buffer, kBufferSoundBase);
  EXPECT_EQ(queue, kPlayQueueBase);
  for (int32_t id : {0, 1, v, buffer, queue}) EXPECT_TRUE(Audio_Exists(id)) << id;
  for (int32_t id : {2, -1, kBufferSoundBase + 1, kStreamBase, v + 1}) EXPECT_FALSE(Audio_Exists(id)) << id;
  ConsoleCapture debug(&g_DebugConsole);
  Audio_SoundSetTrackPosition(queue, 1.0);
  EXPECT_EQ(debug.lines(),
            std::vector<std::string>{"Error: audio_sound_set_track_position not supported on sound queues.\n"});
}

}  // namespace
