// Streamed voices and a sync group on their own threads, with the game thread starting,
// querying, seeking and stopping them meanwhile.
#include <unistd.h>

#include "engine/audio/manager/sound_controls.h"
#include "tests/audio/ogg/ogg_fixture.h"

namespace {

class OggThreadTest : public OggTest {
 protected:
  void SetUp() override {
    OggTest::SetUp();
    g_TimingCounter = Timing_SystemCounter;  // the threads read the clock: the real one, not the test's
    COggAudio::Get().SetPolling(false);
    COggAudio::Get().Init(4, Audio_SourceCount());
  }
  // The loops below end on what they wait for; their bounds only stop a hang, and are wide
  // because a loaded machine can starve the streaming threads for seconds.
  static constexpr int kPatience = 20000;
  static void Wait() {
    Pump(1);
    Audio_Tick();
    usleep(2000);
  }
};

TEST_F(OggThreadTest, StreamsPlayEndAndStopOnTheStreamingThreads) {
  MakeOggAssets({"mono.ogg", "short.ogg"});
  const int32_t looped = Play(0, 1.0f, true);
  const int32_t once = Play(1);
  const int32_t stopped = Play(0, 1.0f, true);
  ASSERT_GT(looped, 0);
  ASSERT_GT(once, 0);
  ASSERT_GT(stopped, 0);
  double highest = 0.0;
  for (int i = 0; i < kPatience && (Audio_FindVoice(once) || highest < 0.3); ++i) {
    Wait();
    highest = std::max(highest, Audio_SoundGetTrackPosition(looped));
    Audio_SoundSetTrackPosition(stopped, 0.25);
    // Flipped and back while the streaming thread reads it: it is left looping during the waits,
    // or a slow wait under load could let it reach its end unlooped and be released.
    Audio_SoundLoop(looped, false);
    Audio_SoundLoop(looped, true);
  }
  EXPECT_EQ(Audio_FindVoice(once), nullptr);  // played out and released
  EXPECT_GT(highest, 0.3);
  CNoise* v = Audio_FindVoice(stopped);
  ASSERT_NE(v, nullptr);
  Audio_StopVoice(v, true);
  for (int i = 0; i < kPatience && v->active; ++i) Wait();
  EXPECT_FALSE(v->active);
  EXPECT_NE(Audio_FindVoice(looped), nullptr);
}

TEST_F(OggThreadTest, ASyncGroupPlaysOnItsThread) {
  MakeOggAssets({"mono.ogg", "short.ogg"});
  COggAudio& ogg = COggAudio::Get();
  const int32_t group = ogg.CreateSyncGroup(true);
  EXPECT_EQ(ogg.AddToSyncGroup(Audio_GetSound(0), group), 0);
  EXPECT_EQ(ogg.AddToSyncGroup(Audio_GetSound(1), group), 1);
  ogg.PlaySyncGroup(group);
  double position = 0.0;
  for (int i = 0; i < kPatience && position <= 0.5; ++i) {
    Wait();
    position = ogg.GetSyncGroupPosition(group);
    EXPECT_TRUE(ogg.SyncGroupIsPlaying(group));
    Audio_GetSound(1)->gain.Set(i % 2 ? 0.5f : 1.0f, 0);
  }
  EXPECT_GT(position, 0.5);
  ogg.DestroySyncGroup(group);
}

}  // namespace
