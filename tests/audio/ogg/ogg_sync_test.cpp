// Sync groups on the synchronously pumped null device: layers mixed in step, saturation, gain
// ramps, layers of different lengths looping, refused layers and repeated play requests.
#include "engine/audio/al/debug_view.h"
#include "engine/core/memory_manager.h"
#include "tests/audio/ogg/ogg_fixture.h"

namespace {

constexpr int32_t kBlock = kOggBlockBytes / 2;  // samples of a mix block

std::vector<int16_t> Decoded(const char* file) {
  const std::vector<uint8_t> bytes = ReadOggFixture(file);
  OggPcm pcm;
  EXPECT_TRUE(Ogg_DecodeWhole(bytes.data(), bytes.size(), file, &pcm));
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data);
  std::vector<int16_t> out(samples, samples + pcm.bytes / 2);
  MemoryManager_Free(pcm.data);
  return out;
}

class OggSyncTest : public OggTest {
 protected:
  // A group of the given assets, played, with its first cycle run.
  static int32_t PlayGroup(const std::vector<int32_t>& sounds, bool loop) {
    COggAudio& ogg = COggAudio::Get();
    const int32_t group = ogg.CreateSyncGroup(loop);
    for (int32_t s : sounds) EXPECT_GE(ogg.AddToSyncGroup(Audio_GetSound(s), group), 0);
    ogg.PlaySyncGroup(group);
    AdvanceMs(20);
    Audio_Tick();
    return group;
  }
};

TEST_F(OggSyncTest, LayersAreMixedInStepAndLoudOnesSaturate) {
  MakeOggAssets({"mono.ogg"});
  const std::vector<int16_t> pcm = Decoded("mono.ogg");
  for (int32_t layers : {2, 3}) {
    const int32_t group = PlayGroup(std::vector<int32_t>(static_cast<size_t>(layers), 0), false);
    const COggSyncGroup* g = COggAudio::Get().SyncGroup(group);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(COggAudio::Get().SyncGroupIsPlaying(group));
    int16_t lowest = 0, highest = 0;
    for (int32_t i = 0; i < 2 * kBlock; ++i) {
      const int32_t sum = layers * pcm[static_cast<size_t>(i)];
      const int32_t expected = sum > 32767 ? 32767 : sum < -32767 ? -32767 : sum;
      ASSERT_EQ(g->mix[i], expected) << layers << " layers, sample " << i;
      lowest = std::min(lowest, g->mix[i]);
      highest = std::max(highest, g->mix[i]);
    }
    if (layers == 3) {
      EXPECT_EQ(highest, 32767);
      EXPECT_EQ(lowest, -32767);
    }
    COggAudio::Get().DestroySyncGroup(group);
  }
}

TEST_F(OggSyncTest, AGainChangeRampsAcrossTheNextBlock) {
  MakeOggAssets({"mono.ogg", "mono.ogg"});
  const std::vector<int16_t> pcm = Decoded("mono.ogg");
  Audio_GetSound(1)->gain.Set(0.0f, 0);
  const int32_t group = PlayGroup({0, 1}, false);
  const COggSyncGroup* g = COggAudio::Get().SyncGroup(group);
  for (int32_t i = 0; i < 2 * kBlock; ++i) ASSERT_EQ(g->mix[i], pcm[static_cast<size_t>(i)]) << i;
  Audio_GetSound(1)->gain.Set(1.0f, 0);
  // Play out the first buffer: the next cycle mixes the third block into mix block 0.
  for (int i = 0; i < 12 && g->restarts == 0; ++i) {
    Pump(1);
    AdvanceMs(20);
    Audio_Tick();
    if (g->mix[0] != pcm[0]) break;
  }
  const size_t base = 2 * kBlock;
  for (int32_t i : {0, kBlock / 4, kBlock / 2, 3 * kBlock / 4, kBlock - 1}) {
    const double ramp = static_cast<double>(i) / kBlock;
    const double expected = pcm[base + i] * (1.0 + ramp);
    EXPECT_NEAR(g->mix[i], expected, 2.0) << "sample " << i;
  }
  COggAudio::Get().DestroySyncGroup(group);
}

TEST_F(OggSyncTest, LoopingLayersOfDifferentLengthsWrapAtTheirOwnLengths) {
  MakeOggAssets({"mono.ogg", "short.ogg"});  // 44100 and 22050 samples
  const int32_t group = PlayGroup({0, 1}, true);
  const COggSyncGroup* g = COggAudio::Get().SyncGroup(group);
  for (int i = 0; i < 60; ++i) {
    Pump(1);
    AdvanceMs(20);
    Audio_Tick();
  }
  const SOggChannel* a = g->channels[0].get();
  const SOggChannel* b = g->channels[1].get();
  EXPECT_EQ(a->syncLength, 44100);
  EXPECT_EQ(b->syncLength, 22050);
  const int64_t decoded = int64_t{kBlock} * (a->blocksDecoded + 1);  // the first block is decoded at the start
  EXPECT_GT(decoded, 44100);  // both wrapped at least once
  EXPECT_EQ(a->blocksDecoded, b->blocksDecoded);
  EXPECT_EQ(a->syncPosition, decoded % 44100);
  EXPECT_EQ(b->syncPosition, decoded % 22050);
  EXPECT_LE(g->position, 44100);
  EXPECT_TRUE(COggAudio::Get().SyncGroupIsPlaying(group));
  COggAudio::Get().DestroySyncGroup(group);
}

TEST_F(OggSyncTest, ALayerOfAnotherLayoutIsRefused) {
  MakeOggAssets({"mono.ogg", "stereo.ogg", "short.ogg"});
  COggAudio& ogg = COggAudio::Get();
  const int32_t group = ogg.CreateSyncGroup(false);
  EXPECT_EQ(ogg.AddToSyncGroup(Audio_GetSound(0), group), 0);
  ConsoleCapture console(&g_DebugConsole);
  EXPECT_EQ(ogg.AddToSyncGroup(Audio_GetSound(1), group), -1);
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_NE(console.lines()[0].find("stereo.ogg has 2 channels at 22050 Hz"), std::string::npos) << console.lines()[0];
  EXPECT_EQ(ogg.AddToSyncGroup(Audio_GetSound(2), group), 1);
  EXPECT_EQ(ogg.SyncGroup(group)->soundCount, 2);
  ogg.DestroySyncGroup(group);
  EXPECT_EQ(ogg.SyncGroup(group), nullptr);
  EXPECT_EQ(ogg.GetSyncGroupPosition(group), -1.0);
}

TEST_F(OggSyncTest, APlayRequestWhilePlayingIsIgnoredAndReportedAndStopPauseResumeTakeEffect) {
  MakeOggAssets({"mono.ogg"});
  COggAudio& ogg = COggAudio::Get();
  const int32_t group = PlayGroup({0}, true);
  Pump(1);
  ConsoleCapture console(&g_DebugConsole);
  ogg.PlaySyncGroup(group);
  AdvanceMs(20);
  Audio_Tick();  // the cycle logs it
  AdvanceMs(20);
  Audio_Tick();  // the update prints it
  int said = 0;
  for (const std::string& line : console.lines())
    said += line.find("OggSyncThread already playing, ignoring new play request") != std::string::npos;
  EXPECT_EQ(said, 1);
  ogg.PauseSyncGroup(group);
  EXPECT_TRUE(ogg.SyncGroupIsPaused(group));
  AdvanceMs(20);
  Audio_Tick();
  EXPECT_TRUE(ogg.SyncGroupIsPaused(group));
  ogg.ResumeSyncGroup(group);
  EXPECT_TRUE(ogg.SyncGroupIsPlaying(group));
  AdvanceMs(20);
  Audio_Tick();
  EXPECT_TRUE(ogg.SyncGroupIsPlaying(group));
  EXPECT_GT(ogg.GetSyncGroupPosition(group), 0.0);
  ogg.StopSyncGroup(group);
  AdvanceMs(20);
  Audio_Tick();
  EXPECT_FALSE(ogg.SyncGroupIsPlaying(group));
  ogg.DestroySyncGroup(group);
}

}  // namespace

namespace {

std::vector<std::string> g_Lines;
void Text(float, float, uint32_t, uint32_t, const char* text) { g_Lines.push_back(text); }

TEST_F(OggSyncTest, TheDebugViewListsTheChosenGroupsSounds) {
  MakeOggAssets({"mono.ogg", "short.ogg"});
  AudioDebugOverlay overlay;
  overlay.lineHeight = 12.0f;
  overlay.TextOutlined = Text;
  AudioDebugOverlay* saved = g_AudioDebugOverlay;
  g_AudioDebugOverlay = &overlay;
  COggAudio& ogg = COggAudio::Get();
  const int32_t group = PlayGroup({0, 1}, false);
  g_Lines.clear();
  ogg.DrawDebug();
  EXPECT_EQ(g_Lines, std::vector<std::string>{"Audio Sync Count 1"});
  ogg.SetDebugSyncGroup(group);
  g_Lines.clear();
  ogg.DrawDebug();
  ASSERT_EQ(g_Lines.size(), 4u);
  EXPECT_EQ(g_Lines[0], "Audio Sync Count 1 Debug 0, 2 channels, 0 fails");
  EXPECT_EQ(g_Lines[1], "2 buffers queued");
  EXPECT_EQ(g_Lines[2].rfind("Channel 0 : mono.ogg : ", 0), 0u) << g_Lines[2];
  EXPECT_NE(g_Lines[3].find("1 channels 44100 hz synclen 22050"), std::string::npos) << g_Lines[3];
  g_AudioDebugOverlay = saved;
  ogg.DestroySyncGroup(group);
}

}  // namespace
