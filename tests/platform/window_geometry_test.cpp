// Window geometry without cameras: letterboxing, window positions mapped to rooms through the
// registered views and back, the view under a point, and the size and full-screen requests.
#include "engine/platform/window_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/runner_options.h"

namespace {

// A room of 320 x 240 whose views 0-7 are all visible and drawn to the screen.
int32_t s_RoomW = 320, s_RoomH = 240;
bool s_HasRoom = true;
bool FakeRoomSize(int32_t* w, int32_t* h) {
  *w = s_RoomW;
  *h = s_RoomH;
  return s_HasRoom;
}
bool FakeEligible(int32_t index) { return index < 8; }
const WindowViewSeam kSeam{FakeRoomSize, FakeEligible, nullptr};

class WindowGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RunnerOptions.newFormat = false;
    g_WindowViewSeam = &kSeam;
    Window_SetBackend(nullptr);
    Window_InitState(640, 480, false);
    g_WindowState.appSurfaceWidth = g_WindowState.appSurfaceHeight = 0;
    g_WindowState.scaleX = g_WindowState.scaleY = 1.0f;
    s_HasRoom = true;
  }
  void TearDown() override {
    for (int32_t i = 0; i < WINDOW_VIEW_SLOTS; ++i) View_Unregister(i);
    g_WindowViewSeam = nullptr;
  }
  static void Map(float x, float y, float* rx, float* ry) { Window_MapToRoom(x, y, rx, ry); }
};

TEST_F(WindowGeometry, ASixteenByNineSurfaceInAFourByThreeWindowHasBarsAboveAndBelow) {
  g_WindowState.appSurfaceWidth = 320;
  g_WindowState.appSurfaceHeight = 180;
  float ox, oy;
  Window_LetterboxOffsets(&ox, &oy);
  EXPECT_EQ(ox, 0.0f);
  EXPECT_EQ(oy, (480 - 640 * 9 / 16) / 2);
  int32_t r[4];
  Window_GetAppSurfaceRect(&r[0], &r[1], &r[2], &r[3]);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 60);
  EXPECT_EQ(r[2], 640);
  EXPECT_EQ(r[3], 420);
  // A tall surface gives bars at the sides; switching keep-aspect off gives none.
  g_WindowState.appSurfaceWidth = 240;
  g_WindowState.appSurfaceHeight = 480;
  Window_LetterboxOffsets(&ox, &oy);
  EXPECT_EQ(ox, 200.0f);
  EXPECT_EQ(oy, 0.0f);
  g_WindowState.keepAspect = false;
  Window_LetterboxOffsets(&ox, &oy);
  EXPECT_EQ(ox, 0.0f);
}

TEST_F(WindowGeometry, WithoutViewsTheWindowIsScaledToTheRoom) {
  float rx, ry;
  Map(100, 50, &rx, &ry);
  EXPECT_EQ(rx, 50.0f);  // 100 * 320 / 640
  EXPECT_EQ(ry, 25.0f);
  // Bars are taken off first: 16:9 in 4:3 puts 60 rows above.
  g_WindowState.appSurfaceWidth = 320;
  g_WindowState.appSurfaceHeight = 180;
  Map(100, 60 + 36, &rx, &ry);
  EXPECT_EQ(ry, std::trunc(36.0f * 240 / 360));
  // Without a room the window position stays.
  g_WindowState.appSurfaceWidth = g_WindowState.appSurfaceHeight = 0;
  s_HasRoom = false;
  Map(100, 50, &rx, &ry);
  EXPECT_EQ(rx, 100.0f);
  EXPECT_EQ(ry, 50.0f);
  EXPECT_EQ(View_FindAtWindow(1, 1), -1);
}

TEST_F(WindowGeometry, TheHigherNumberedViewTakesAPointInBoth) {
  // View 0: the left half of the room shown over the whole window; view 3: a zoomed corner.
  View_Register(0, 0, 0, 640, 480, 0, 0, 160, 240, 0, 0, -1);
  View_Register(3, 0, 0, 320, 240, 200, 100, 32, 24, 0, 0, -1);
  float rx, ry;
  Map(100, 100, &rx, &ry);  // in both ports: view 3's mapping
  EXPECT_EQ(rx, 210.0f);
  EXPECT_EQ(ry, 110.0f);
  EXPECT_EQ(View_FindAtWindow(100, 100), 3);
  // Outside view 3's room rectangle: view 0 takes it.
  Map(400, 400, &rx, &ry);
  EXPECT_EQ(rx, 100.0f);
  EXPECT_EQ(ry, 200.0f);
  EXPECT_EQ(View_FindAtWindow(400, 400), 0);
  // A slot past the room's views is never eligible.
  View_Register(20, 0, 0, 640, 480, 500, 500, 10, 10, 0, 0, -1);
  Map(400, 400, &rx, &ry);
  EXPECT_EQ(rx, 100.0f);
}

TEST_F(WindowGeometry, RoomToWindowGivesPortCoordinatesAndRoundTrips) {
  // The window is the application surface, no bars, and the view equals its port.
  Window_InitState(400, 300, false);
  View_Register(1, 0, 0, 400, 300, 0, 0, 400, 300, 0, 0, -1);
  for (float x : {0.0f, 17.0f, 399.0f})
    for (float y : {0.0f, 123.0f, 299.0f}) {
      float rx, ry, wx, wy;
      View_WindowToRoom(1, x, y, &rx, &ry);
      View_RoomToWindow(1, rx, ry, &wx, &wy);
      EXPECT_EQ(wx, x);
      EXPECT_EQ(wy, y);
    }
  // A port offset and a zoom: port coordinates come back.
  View_Register(2, 100, 50, 200, 100, 10, 20, 100, 50, 0, 0, -1);
  float wx, wy;
  View_RoomToWindow(2, 60, 45, &wx, &wy);
  EXPECT_EQ(wx, 200.0f);  // 100 + (60 - 10) * 2
  EXPECT_EQ(wy, 100.0f);  // 50 + (45 - 20) * 2
  float rx, ry;
  View_WindowToRoom(2, 200, 100, &rx, &ry);
  EXPECT_EQ(rx, 60.0f);
  EXPECT_EQ(ry, 45.0f);
  // A turned view maps there and back too.
  View_Register(4, 0, 0, 400, 300, 0, 0, 400, 300, 30, 0, -1);
  View_RoomToWindow(4, 250, 100, &wx, &wy);
  View_WindowToRoom(4, wx, wy, &rx, &ry);
  EXPECT_NEAR(rx, 250.0f, 1.0f);
  EXPECT_NEAR(ry, 100.0f, 1.0f);
  // An empty slot leaves the outputs alone, or the input rounded.
  rx = ry = -7;
  View_WindowToRoom(9, 10, 10, &rx, &ry);
  EXPECT_EQ(rx, -7.0f);
  View_RoomToWindow(9, 10.4f, 10.6f, &wx, &wy);
  EXPECT_EQ(wx, 10.0f);
  EXPECT_EQ(wy, 11.0f);
}

TEST_F(WindowGeometry, TheScaleFactorsAndBarsComeOffBeforeThePort) {
  g_WindowState.appSurfaceWidth = 320;
  g_WindowState.appSurfaceHeight = 240;
  View_Register(0, 0, 0, 320, 240, 0, 0, 320, 240, 0, 0, -1);
  float rx, ry;
  View_WindowToRoom(0, 320, 240, &rx, &ry);  // window 640 x 480 over a 320 x 240 surface
  EXPECT_EQ(rx, 160.0f);
  EXPECT_EQ(ry, 120.0f);
}

TEST_F(WindowGeometry, SizeRequestsStartTheCountdownOnlyForANewSize) {
  int32_t countdown = 0;
  EXPECT_FALSE(Window_SetSize(640, 480, &countdown));  // the current size
  EXPECT_EQ(countdown, 0);
  EXPECT_FALSE(g_WindowState.windowResized);
  EXPECT_FALSE(Window_SetSize(0, 480, &countdown));
  EXPECT_FALSE(Window_SetSize(640, -1, &countdown));
  EXPECT_EQ(g_WindowState.requestedWidth, 640);
  EXPECT_TRUE(Window_SetSize(800, 600, &countdown));
  EXPECT_EQ(countdown, 10);
  EXPECT_TRUE(g_WindowState.windowResized);
  countdown = 1;  // about to apply: stays
  Window_SetSize(801, 600, &countdown);
  EXPECT_EQ(countdown, 1);
  countdown = 25;
  Window_SetSize(802, 600, &countdown);
  EXPECT_EQ(countdown, 25);
  Window_ApplyRequestedSize();
  EXPECT_EQ(Window_GetClientWidth(), 802);
  // In full screen the request is kept but nothing more happens.
  Window_SetFullscreen(true, &countdown);
  countdown = 0;
  EXPECT_FALSE(Window_SetSize(1024, 768, &countdown));
  EXPECT_EQ(countdown, 0);
  EXPECT_EQ(g_WindowState.requestedWidth, 1024);
}

TEST_F(WindowGeometry, FullScreenChangesStartTheResetCountdown) {
  int32_t countdown = 0;
  Window_SetFullscreen(false, &countdown);
  EXPECT_EQ(countdown, 0);  // no change
  Window_SetFullscreen(true, &countdown);
  EXPECT_TRUE(Window_IsFullscreen());
  EXPECT_EQ(countdown, 10);
  EXPECT_EQ(g_WindowState.returnWidth, 640);
  countdown = 0;
  Window_ApplyFullscreenToggles(3, &countdown);
  EXPECT_FALSE(Window_IsFullscreen());
  EXPECT_EQ(countdown, 10);
}

TEST_F(WindowGeometry, CaptionColourAndCursorKeepWhatScriptsSet) {
  EXPECT_STREQ(Window_GetCaption(), "Made with Tarrowind");
  Window_SetCaption("Vashen");
  EXPECT_STREQ(Window_GetCaption(), "Vashen");
  Window_SetCaption(nullptr);
  EXPECT_STREQ(Window_GetCaption(), "");
  Window_SetColour(0x123456);
  EXPECT_EQ(g_WindowState.colour, 0xFF123456u);
  EXPECT_EQ(Window_GetColour(), 0x123456u);
  Window_SetCursor(-20);
  EXPECT_EQ(Window_GetCursor(), -20);
  struct Case {
    int32_t constant, entry;
  };
  for (const Case& c : {Case{0, 0}, Case{-2, 0}, Case{-1, 1}, Case{-5, 1}, Case{-3, 2}, Case{-9, 7}, Case{-11, 9},
                        Case{-21, 10}, Case{-16, 11}, Case{-19, 12}, Case{-22, 14}, Case{-20, -1}, Case{5, -1}})
    EXPECT_EQ(Window_CursorTableIndex(c.constant), c.entry) << c.constant;
}

// Two displays side by side and a window the fake back end moves.
int32_t s_WinX = 0, s_WinY = 0;
bool FakeOutput(int32_t index, int32_t rect[4]) {
  if (index > 1) return false;
  rect[0] = index * 1920;
  rect[1] = 0;
  rect[2] = rect[0] + 1920;
  rect[3] = 1080;
  return true;
}
bool FakePosition(int32_t* x, int32_t* y) {
  *x = s_WinX;
  *y = s_WinY;
  return true;
}
void FakeMove(int32_t x, int32_t y) {
  s_WinX = x;
  s_WinY = y;
}
const WindowBackend kDisplays{nullptr, FakePosition, FakeMove, nullptr, nullptr,
                              nullptr, nullptr,      nullptr,  nullptr, nullptr, FakeOutput};

TEST_F(WindowGeometry, OutputsAreChosenByOverlapThenByDistance) {
  Window_SetBackend(&kDisplays);
  int32_t r[4];
  EXPECT_EQ(Display_ChooseOutput(1800, 0, 2100, 100, false, r), 1);  // more of it on the second
  EXPECT_EQ(r[0], 1920);
  EXPECT_EQ(Display_ChooseOutput(5000, 0, 5100, 100, false, r), -1);
  EXPECT_EQ(Display_ChooseOutput(5000, 0, 5100, 100, true, r), 1);
  EXPECT_EQ(Display_ChooseOutput(-900, 0, -800, 100, true, r), 0);
  int32_t all[4][8];
  EXPECT_EQ(Display_EnumOutputs(0, 0, 10, 10, all, 4), 2);
  EXPECT_EQ(all[1][4], 0);  // no overlap with the second: zeros
  Window_SetBackend(nullptr);
}

TEST_F(WindowGeometry, AWindowOffEveryDisplayIsMovedOntoTheNearest) {
  Window_SetBackend(&kDisplays);
  s_WinX = -1000;  // entirely left of the first display
  s_WinY = 200;
  Window_KeepOnScreen();
  EXPECT_EQ(s_WinX, 0);
  EXPECT_EQ(s_WinY, 200);
  s_WinX = 4000;  // beyond the second one's right edge
  s_WinY = 2000;
  Window_KeepOnScreen();
  EXPECT_EQ(s_WinX, 3840 - 640);
  EXPECT_EQ(s_WinY, 1080 - 480);
  s_WinX = 100;  // on a display: stays
  s_WinY = 100;
  Window_KeepOnScreen();
  EXPECT_EQ(s_WinX, 100);
  Window_SetBackend(nullptr);
}

}  // namespace
