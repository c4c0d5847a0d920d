// The debug overlay: timing markers and their bars on the frame clock, the 1,025th marker, text
// widths with tabs, tap sequences, the header's lines, and on the OpenGL back end the bars
// drawn over a frame, fps_real and the CLOSE box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/draw/debug_overlay.h"
#include "engine/gpu/device.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/frame_tick.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;
using vnharness::InputEvent;

// A frame clock the test moves by hand.
int64_t s_Now = 0;
const FrameClock kClock{[](void*) { return s_Now; }, [](void*, int64_t us) { s_Now += us; },
                        [](void*, int64_t us) { return us; }, nullptr};

class DebugTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    s_Now = 1000000;
    FrameTick_SetClock(&kClock);
    DebugOverlay_Reset();
  }
  void TearDown() override {
    FrameTick_SetClock(nullptr);
    DebugOverlay_Reset();
  }
};

TEST_F(DebugTiming, AFrameOfHalfTheBudgetDrawsTotalToHalfTheWidth) {
  DebugTiming_Reset();
  s_Now += 33333;
  DebugTiming_FinishFrame(0);
  DebugTimingBar bars[4];
  ASSERT_EQ(DebugTiming_Bars(640, bars, 4), 1);  // only "Total"
  EXPECT_FLOAT_EQ(bars[0].left, 0);
  EXPECT_NEAR(bars[0].right, 320, 0.01);
  EXPECT_EQ(bars[0].colour, DEBUG_TIMING_TOTAL_COLOUR);
  EXPECT_NEAR(DebugTiming_FrameRate(), 30.0003, 0.001);
}

// A frame that took no time on the clock leaves the rate as it was, and its bars are empty.
TEST_F(DebugTiming, AFrameOfNoTimeKeepsTheRateAndDividesByNothing) {
  DebugTiming_Reset();
  s_Now += 20000;
  DebugTiming_FinishFrame(0);
  EXPECT_DOUBLE_EQ(DebugTiming_FrameRate(), 50.0);
  DebugTiming_MarkNotStarted();
  DebugTiming_Reset();
  DebugTiming_Begin(0xFF00FF00u, "inner");
  DebugTiming_End();
  DebugTiming_FinishFrame(0);
  EXPECT_DOUBLE_EQ(DebugTiming_FrameRate(), 50.0);
  DebugTimingBar bars[4];
  ASSERT_EQ(DebugTiming_Bars(640, bars, 4), 2);
  for (const DebugTimingBar& b : bars) {
    if (&b - bars >= 2) break;
    EXPECT_TRUE(std::isfinite(b.left) && std::isfinite(b.right));
    EXPECT_FLOAT_EQ(b.left, b.right);
  }
}

TEST_F(DebugTiming, MarkersPastThe1024thAreIgnoredAndClosingStillPopsTheOpenOnes) {
  DebugTiming_Reset();  // "Total" is the first
  for (int32_t i = 0; i < 1030; ++i) {
    s_Now += 1;
    DebugTiming_Begin(0xFF00FF00u, "nested");
  }
  EXPECT_EQ(DebugTiming_Count(), DEBUG_TIMING_MARKERS);
  s_Now = 5000000;
  for (int32_t i = 0; i < 1030; ++i) DebugTiming_End();  // the extra closes find nothing open
  for (int32_t i = 0; i < DEBUG_TIMING_MARKERS; ++i) EXPECT_EQ(DebugTiming_Marker(i)->end, 5000000) << i;
  EXPECT_EQ(DebugTiming_Marker(DEBUG_TIMING_MARKERS), nullptr);
}

TEST_F(DebugTiming, TheWholeNumberStatisticsStartAfterTheFirst100Frames) {
  for (int32_t f = 0; f < 103; ++f) {
    DebugTiming_Reset();
    s_Now += f < 102 ? 10000 : 20000;  // 100 a second, then 50
    DebugTiming_FinishFrame(f < 102 ? 0 : 5000);
    DebugTiming_MarkNotStarted();
  }
  EXPECT_EQ(DebugTiming_RenderFrame(), 103);
  // The frames after the 101st count: 1,000,000 / 10,000, then 1,000,000 / 25,000 with the wait.
  EXPECT_EQ(DebugTiming_MinRate(), 40);
  EXPECT_EQ(DebugTiming_MaxRate(), 100);
  EXPECT_EQ(DebugTiming_AverageRate(), ((30 + 100) / 2 + 40) / 2);
}

TEST(DebugText, ATabMovesThePenToTheNextMultipleOf64) {
  const int32_t a = DebugDraw_TextWidth("A", 1);
  ASSERT_GT(a, 0);
  EXPECT_EQ(DebugDraw_TextScaled(10, 0, 1, 1, 0xFFFFFFFFu, "\tA", 8), 64 + a - 10);
  EXPECT_EQ(DebugDraw_TextScaled(64, 0, 1, 1, 0xFFFFFFFFu, "\tA", 8), a);  // already on one: stays
  EXPECT_EQ(DebugDraw_TextScaled(0, 0, 2, 1, 0xFFFFFFFFu, "AA", 8), 4 * a);
  EXPECT_EQ(DebugDraw_TextScaled(0, 0, 1, 1, 0xFFFFFFFFu, "AAAA", 2), 2 * a);  // at most 2 characters
  EXPECT_EQ(DebugDraw_TextWidth("A\x01\xFF" "A", 8), 2 * a);  // characters without a glyph advance nothing
}

TEST(TapSequences, TheTapsMustComeInOrderWithinTheirTolerance) {
  const uint32_t table[3] = {DebugTap(0, 0, 0), DebugTap(9, 9, 1), DebugTap(5, 5, 0)};
  struct Step {
    float x, y;
    bool completes;
  };
  TapSequence_Reset();
  // 100 x 100 window: cells of 10 pixels.
  const Step steps[] = {
      {5, 5, false},    {85, 85, false}, {55, 55, true},   // in order, (8, 8) within one cell of (9, 9)
      {5, 5, false},    {-1, 50, false}, {95, 95, false},  // outside the grid: progress kept
      {55, 45, false},  // (5, 4) is not (5, 5): back to the start
      {5, 5, false},    {95, 95, false}, {55, 55, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(TapSequence_Advance(table, 3, steps[i].x, steps[i].y, 100, 100), steps[i].completes) << i;
}

TEST(DebugHeader, TheBannerMarksFlaggedObjectsAndTextsStayInTheirBuffers) {
  char line[128];
  g_ObjectSpriteMarker = 0;
  DebugOverlay_FormatBanner(line, sizeof line);
  EXPECT_STREQ(line, "Wuxo Games Runner v2023.2(1)[r90] ");
  g_ObjectSpriteMarker = 0x80000000u;
  DebugOverlay_FormatBanner(line, sizeof line);
  EXPECT_STREQ(line, "Wuxo Games Runner v2023.2(1)[r90]*");
  g_ObjectSpriteMarker = 0;
  char small[12];
  DebugOverlay_FormatBanner(small, sizeof small);
  EXPECT_STREQ(small, "Wuxo Games ");
  // A text far longer than the formatting buffer is cut, not written past it.
  const std::string longText(5000, 'x');
  EXPECT_EQ(DebugDraw_TextWidth(longText.c_str(), 5000), 5000 * DebugDraw_TextWidth("x", 1));
  EXPECT_EQ(DebugDraw_Text(0, 0, 0xFFFFFFFFu, "%s", longText.c_str()), 1023 * DebugDraw_TextWidth("x", 1));
}

// A game whose name is longer than the header's line: the line is cut to its buffer.
TEST(DebugHeader, AGameNameLongerThanTheLineIsCut) {
  const std::string name(3000, 'n');
  const std::string game = R"({"header": {"bytecode_version": 17, "name": "long", "display_name": ")" + name +
                           R"(", "room_order": ["room0"]}, "code": [], "variables": {"list": []}, "functions": [],
      "objects": [], "rooms": [{"name": "room0"}]})";
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  std::string line;
  bool made = false;
  h.afterFrame = [&](int64_t) {
    char out[256];
    std::memset(out, '#', sizeof out);
    made = DebugOverlay_FormatGameLine(out, sizeof out);
    line = out;
  };
  h.RunGame(1);
  EXPECT_TRUE(made);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.rfind("Game : nnn", 0), 0u);
}

// On the real runner over OpenGL: the step takes half the budget on the harness's clock.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "overlay", "display_name": "Overlay Game", "room_order": ["room0"],
             "window_width": 320, "window_height": 240},
  "code": [{"name": "step"}], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj", "visible": false, "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 320, "height": 240, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

struct Rgb {
  int r, g, b;
};
Rgb At(const std::vector<uint8_t>& s, int32_t w, int x, int y) {
  const uint8_t* p = &s[(static_cast<size_t>(y) * w + x) * 4];
  return {p[0], p[1], p[2]};
}

TEST(GlDebugOverlay, TheBarsAndTicksAreDrawnOverTheFrameAndFpsRealReadsTheRate) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) {
    if (h.frame == 1) {  // the frame-rate line through its built-in
      RValue on{}, none{};
      RValueFromReal(&on, 1);
      Function_CallByIndex(Function_FindBuiltIn("show_debug_overlay"), none, nullptr, nullptr, 1, &on);
    }
    h.now += 33333;
  };
  std::vector<uint8_t> shown;
  int32_t w = 0, ht = 0;
  double fpsReal = -1;
  uint32_t flagsSeen = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 2) return;
    Harness::CapturePresented(&shown, &w, &ht);
    RValue v{};
    const VariableServiceCores* display = g_VariableServices[VARIABLE_SERVICE_DISPLAY];
    if (display && display->read("fps_real", nullptr, 0, &v)) fpsReal = v.val;
    flagsSeen = DebugOverlay_Flags();
  };
  h.RunGame(3);
  EXPECT_EQ(flagsSeen, DEBUG_OVERLAY_FPS);
  EXPECT_NEAR(fpsReal, 1000000.0 / 33333, 0.01);
  ASSERT_EQ(w, 320);
  // The step's "Update" bar runs to half the width (y 10 to 20); past it the bar stops.
  const Rgb inBar = At(shown, w, 150, 15), pastBar = At(shown, w, 200, 15);
  EXPECT_EQ(inBar.g, 0xC0);
  EXPECT_EQ(inBar.r, 0);
  EXPECT_NE(pastBar.g, 0xC0);
  // Ticks at the quarters of the width: a white column over the bar at x = 80 (the line falls on
  // the pixel edge, so either neighbour may take it).
  auto white = [&](int x) {
    const Rgb t = At(shown, w, x, 12);
    return t.r == 255 && t.g == 255 && t.b == 255;
  };
  EXPECT_TRUE(white(79) || white(80));
  EXPECT_FALSE(white(60));
}

TEST(GlDebugOverlay, TheCloseBoxHidesTheHeaderAndItsSwitchesAndLeavesTheFpsLine) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) {
    if (h.frame == 1)
      DebugOverlay_SetFlags(DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_SWITCHES | DEBUG_OVERLAY_FPS);
  };
  std::vector<uint32_t> flags;
  h.afterFrame = [&](int64_t) { flags.push_back(DebugOverlay_Flags()); };
  h.QueueInput(3, InputEvent::MOUSE_MOVE, 0, 320 - 50, 88);
  h.QueueInput(3, InputEvent::MOUSE_DOWN, 1, 320 - 50, 88);
  h.QueueInput(4, InputEvent::MOUSE_UP, 1, 320 - 50, 88);
  h.RunGame(5);
  ASSERT_EQ(flags.size(), 5u);
  EXPECT_EQ(flags[2], DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_SWITCHES | DEBUG_OVERLAY_FPS);
  EXPECT_EQ(flags[3], DEBUG_OVERLAY_FPS);
  EXPECT_EQ(flags[4], DEBUG_OVERLAY_FPS);
}

}  // namespace

namespace {

// A visible virtual key is drawn over the frame as a half-white rectangle in window pixels; a
// hidden one is not drawn.
TEST(GlDebugOverlay, AVisibleVirtualKeyIsDrawnHalfWhiteOverTheFrame) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  auto call = [](const char* name, std::vector<double> numbers) {
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValueFromReal(&args[i], numbers[i]);
    RValue result{};
    Function_CallByIndex(Function_FindBuiltIn(name), result, nullptr, nullptr, static_cast<int>(args.size()),
                         args.data());
    return result.val;
  };
  h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) {
    if (h.frame != 1) return;
    call("virtual_key_show", {call("virtual_key_add", {0, 0, 40, 30, 65})});
    call("virtual_key_add", {100, 100, 40, 30, 66});  // hidden
  };
  std::vector<uint8_t> shown;
  int32_t w = 0, ht = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) Harness::CapturePresented(&shown, &w, &ht);
  };
  h.RunGame(2);
  ASSERT_EQ(w, 320);
  const Rgb key = At(shown, w, 20, 15), hidden = At(shown, w, 120, 115), outside = At(shown, w, 200, 200);
  EXPECT_NEAR(key.r, outside.r / 2 + 128, 2);
  EXPECT_NEAR(key.g, outside.g / 2 + 128, 2);
  EXPECT_EQ(hidden.r, outside.r);
  EXPECT_EQ(hidden.g, outside.g);
}

}  // namespace
