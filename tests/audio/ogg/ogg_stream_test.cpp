// Streamed voices on the synchronously pumped null device: loop points and the track position,
// seeks, stops, start offsets and voice slots beyond a multiple of four.
#include "engine/audio/manager/sound_controls.h"
#include "engine/io/directories.h"
#include "tests/audio/ogg/ogg_fixture.h"

namespace {

using OggStreamTest = OggTest;

double Position(int32_t id) { return Audio_SoundGetTrackPosition(id); }

TEST_F(OggStreamTest, ALoopedStreamWrapsAtItsLoopEndAndItsPositionNeverPassesIt) {
  MakeOggAssets({"loop.ogg"});  // 2 s at 8000 Hz
  Audio_GetSound(0)->loopStart = 1.0;
  Audio_GetSound(0)->loopEnd = 1.5;
  const int32_t id = Play(0, 1.0f, true);
  ASSERT_GT(id, 0);
  double highest = 0.0;
  int wraps = 0;
  double last = 0.0;
  for (int i = 0; i < 150; ++i) {  // 5 s of output
    Frame();
    ASSERT_NE(Audio_FindVoice(id), nullptr) << "frame " << i;
    const double p = Position(id);
    EXPECT_LE(p, 1.5 + 1e-9) << "frame " << i;
    if (p < last - 0.2) {
      ++wraps;
      EXPECT_GE(p, 1.0 - 1e-9) << "frame " << i;
    }
    highest = std::max(highest, p);
    last = p;
  }
  EXPECT_GE(wraps, 4);
  EXPECT_GT(highest, 1.45);
}

TEST_F(OggStreamTest, AStreamWithoutLoopPointsWrapsToItsStart) {
  MakeOggAssets({"loop.ogg"});
  const int32_t id = Play(0, 1.0f, true);
  double last = 0.0;
  bool wrapped = false;
  for (int i = 0; i < 120; ++i) {
    Frame();
    const double p = Position(id);
    EXPECT_LE(p, 2.0 + 1e-9);
    if (p < last - 1.0) wrapped = p < 0.5;
    last = p;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_NE(Audio_FindVoice(id), nullptr);
}

TEST_F(OggStreamTest, ASeekReportsAPositionWithinOneBlockOfIt) {
  MakeOggAssets({"mono.ogg"});  // 1 s at 44100 Hz: a block is 8192 samples
  const double block = 8192.0 / 44100.0;
  struct Case {
    double seek, expected;
  };
  const Case cases[] = {{0.5, 0.5}, {-3.0, 0.0}, {std::nan(""), 0.0}};
  for (const Case& c : cases) {
    const int32_t id = Play(0, 1.0f, true);
    Frame();
    Frame();
    Audio_SoundSetTrackPosition(id, c.seek);
    Frame();
    const double p = Position(id);
    EXPECT_GE(p, c.expected - 1e-9) << c.seek;
    EXPECT_LE(p, c.expected + block) << c.seek;
    Audio_StopAll(true);
    Frame();
  }
}

TEST_F(OggStreamTest, ANegativeOrNaNStartOffsetPlaysFromTheStart) {
  MakeOggAssets({"mono.ogg"});
  for (float offset : {-2.0f, std::nanf("")}) {
    SoundPlayRequest r;
    r.soundId = 0;
    r.offset = offset;
    const int32_t id = r.Play();
    ASSERT_GT(id, 0);
    Frame();
    EXPECT_LT(Position(id), 0.1) << offset;
    Audio_StopAll(true);
    Frame();
  }
}

TEST_F(OggStreamTest, AStopReleasesTheVoiceAtTheNextUpdate) {
  MakeOggAssets({"mono.ogg"});
  const int32_t id = Play(0, 1.0f, true);
  Frame();
  CNoise* v = Audio_FindVoice(id);
  ASSERT_NE(v, nullptr);
  Audio_StopVoice(v, true);
  EXPECT_TRUE(v->active);  // until the streaming step has ended the channel
  Frame();
  EXPECT_FALSE(v->active);
  EXPECT_EQ(SourceOf(v)->m_BuffersQueued, 0u);
}

TEST_F(OggStreamTest, AStreamThatEndsReleasesItsVoiceAndAnOffsetPastTheEndPlaysNothing) {
  MakeOggAssets({"mono.ogg"});
  const int32_t once = Play(0);
  SoundPlayRequest past;
  past.soundId = 0;
  past.offset = 5.0f;
  const int32_t late = past.Play();
  ASSERT_GT(once, 0);
  ASSERT_GT(late, 0);
  Frame();
  EXPECT_EQ(Audio_FindVoice(late), nullptr);
  for (int i = 0; i < 60 && Audio_FindVoice(once); ++i) Frame();
  EXPECT_EQ(Audio_FindVoice(once), nullptr);
}

TEST_F(OggStreamTest, EveryVoiceSlotStreamsWhenTheCountIsNoMultipleOfFour) {
  Audio_SetChannelCount(7);  // ten sources
  ASSERT_EQ(Audio_SourceCount(), 10);
  MakeOggAssets({"mono.ogg"});
  std::vector<int32_t> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(Play(0, 1.0f, true));
  for (int i = 0; i < 5; ++i) Frame();
  for (int i = 0; i < 10; ++i) {
    CNoise* v = Audio_FindVoice(ids[static_cast<size_t>(i)]);
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(v->sourceSlot, i);
    ALsource* src = SourceOf(v);
    EXPECT_EQ(src->m_State, AL_PLAYING) << "voice " << i;
    EXPECT_GT(src->m_BuffersQueued, 0u) << "voice " << i;
    EXPECT_GT(Position(ids[static_cast<size_t>(i)]), 0.05) << "voice " << i;
  }
}

TEST_F(OggStreamTest, APausedVoiceSeeksAndStaysPaused) {
  MakeOggAssets({"mono.ogg"});
  const int32_t id = Play(0, 1.0f, true);
  Frame();
  Audio_PauseSound(id);
  Frame();
  Audio_SoundSetTrackPosition(id, 0.5);
  Frame();
  CNoise* v = Audio_FindVoice(id);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(SourceOf(v)->m_State, AL_PAUSED);
  Audio_ResumeSound(id);
  Frame();
  EXPECT_GE(Position(id), 0.5);
}

}  // namespace

namespace {

TEST_F(OggStreamTest, AStreamedSoundPlaysFromItsFileBesideTheProgram) {
  Directories_SetDataFile((std::string(VN_SOURCE_DIR) + "/tests/audio/ogg/fixtures/game.win").c_str());
  Audio_ResizeAssets(2);
  for (int32_t i = 0; i < 2; ++i) {
    auto sound = std::make_unique<cAudio_Sound>();
    sound->name = i == 0 ? "stereo.ogg" : "missing.ogg";
    sound->streamed = sound->compressed = true;
    Audio_SetAsset(i, std::move(sound), i == 0 ? "snd_stereo" : "snd_missing");
  }
  EXPECT_NEAR(Audio_GetSoundLength(0), 1.0f, 1e-3f);
  EXPECT_EQ(Audio_GetSound(0)->channels, 2);
  EXPECT_EQ(Audio_GetSound(0)->sampleRate, 22050);
  const int32_t id = Play(0, 1.0f, true);
  ASSERT_GT(id, 0);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_GT(Position(id), 0.2);
  ConsoleCapture console(&g_DebugConsole);
  EXPECT_EQ(Play(1), -1);
  bool said = false;
  for (const std::string& line : console.lines())
    said = said || line == "COggAudio::PlaySound- could not find audio file for sound missing.ogg\n";
  EXPECT_TRUE(said);
}

}  // namespace

namespace {

TEST_F(OggStreamTest, ADestroyedStreamIsDeletedOnceNoChannelPlaysIt) {
  Directories_SetDataFile((std::string(VN_SOURCE_DIR) + "/tests/audio/ogg/fixtures/game.win").c_str());
  auto made = std::make_unique<cAudio_Sound>();
  made->name = "mono.ogg";
  made->streamed = made->compressed = true;
  cAudio_Sound* stream = made.get();
  const int32_t id = Audio_AddStream(std::move(made));
  ASSERT_EQ(id, kStreamBase);
  SoundPlayRequest r;
  r.soundId = id;
  r.loop = true;
  const int32_t voice = r.Play();
  ASSERT_GT(voice, 0);
  Frame();
  stream->destroyed = true;
  Frame();
  EXPECT_TRUE(Audio_SlotHoldsSound(id));  // its voice still streams it
  Audio_StopVoice(VoiceOfId(voice), true);
  Frame();
  EXPECT_FALSE(Audio_SlotHoldsSound(id));
}

}  // namespace
