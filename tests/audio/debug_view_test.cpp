// Audio debug view: the lines it hands to the debug overlay.
#include <string>
#include <vector>

#include "engine/audio/al/debug_view.h"
#include "tests/audio/al_fixture.h"

namespace {

struct Drawn {
  std::string text;  // empty for a rectangle
  float x, y, w;
  uint32_t colour;
};
std::vector<Drawn> g_Drawn;

class DebugViewTest : public AlTest {
 protected:
  void SetUp() override {
    AlTest::SetUp();
    g_Drawn.clear();
    overlay_.lineHeight = 12.0f;
    overlay_.TextWidth = [](const char* text, int) { return 6.0f * static_cast<float>(std::char_traits<char>::length(text)); };
    overlay_.TextOutlined = [](float x, float y, uint32_t, uint32_t colour, const char* text) {
      g_Drawn.push_back({text, x, y, 0, colour});
    };
    overlay_.FillRect = [](float x, float y, float w, float, uint32_t colour) { g_Drawn.push_back({"", x, y, w, colour}); };
    g_AudioDebugOverlay = &overlay_;
  }
  void TearDown() override {
    g_AudioDebugOverlay = nullptr;
    g_AudioVoiceActive = nullptr;
    AlTest::TearDown();
  }
  AudioDebugOverlay overlay_;
};

TEST_F(DebugViewTest, OnlyTheTitlesWhileNoSourceStarted) {
  Source();
  DrawAudioDebug();
  ASSERT_EQ(g_Drawn.size(), 2u);
  EXPECT_EQ(g_Drawn[0].text, "Audio Debug!");
  EXPECT_EQ(g_Drawn[0].y, 100.0f);
  EXPECT_EQ(g_Drawn[1].text, "Active Sources");
  EXPECT_EQ(g_Drawn[1].y, 112.0f);
}

TEST_F(DebugViewTest, ALineForAPlayingSourceWithItsQueue) {
  g_AudioVoiceActive = [](int32_t slot) { return slot == 0; };
  const uint32_t s = Source();
  uint32_t ids[2] = {Buffer(200), Buffer(200)};
  alBufferName(ids[0], "shot");
  alSourceQueueBuffers(s, 2, ids);
  alSourcef(s, AL_SAMPLE_OFFSET, 50.0f);
  alSourcePlay(s);
  const uint32_t paused = Source();  // not a live voice's: no buffer id, no name
  alSourcei(paused, AL_BUFFER, static_cast<int32_t>(Buffer()));
  alSourcePause(paused);
  DrawAudioDebug();

  std::vector<std::string> first, second;
  for (const Drawn& d : g_Drawn) {
    if (d.y == 124.0f && !d.text.empty()) first.push_back(d.text);
    if (d.y == 136.0f) second.push_back(d.text);
  }
  const std::vector<std::string> expectFirst = {"1", "1", "0", "2", "65536", "shot      ", "00000032", "1", "2"};
  EXPECT_EQ(first, expectFirst);
  const std::vector<std::string> expectSecond = {"2", "-1", "0", "0", "65536", "none      ", "00000000"};
  EXPECT_EQ(second, expectSecond);
  // The queue: two boxes 105 apart after the columns, the first with the position marker at 50/200.
  std::vector<Drawn> rects;
  for (const Drawn& d : g_Drawn)
    if (d.text.empty()) rects.push_back(d);
  ASSERT_EQ(rects.size(), 3u);
  const float queueX = 10 + 4 * 18 + 30 + 2 * 48 + 48;
  EXPECT_FLOAT_EQ(rects[0].x, queueX);
  EXPECT_EQ(rects[0].colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(rects[1].x, queueX + 25.0f);
  EXPECT_FLOAT_EQ(rects[1].w, 1.0f);
  EXPECT_FLOAT_EQ(rects[2].x, queueX + 105.0f);
  for (const Drawn& d : g_Drawn) {
    if (d.y == 136.0f) {
      EXPECT_EQ(d.colour, 0xFF00FFFFu);
    }
  }
}

TEST_F(DebugViewTest, NothingWithoutAnOverlayOrAContext) {
  alSourcePlay(Source());
  g_AudioDebugOverlay = nullptr;
  DrawAudioDebug();
  g_AudioDebugOverlay = &overlay_;
  alcMakeContextCurrent(nullptr);
  DrawAudioDebug();
  EXPECT_TRUE(g_Drawn.empty());
}

}  // namespace
