// The SDL main window on SDL's dummy video driver: events pushed into SDL's queue reach the
// input state through the pump, with the key table, the button numbers and the close.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/input_state.h"
#include "engine/platform/sdl/sdl_keys.h"
#include "engine/platform/sdl/sdl_window.h"

namespace {

std::vector<std::string> s_Output;
void Collect(const char* text) { s_Output.emplace_back(text); }
const WindowSink kSink = {Collect};

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    s_Output.clear();
    WindowConfig config;
    config.width = 320;
    config.height = 240;
    config.flags = WINDOW_FLAG_SHOW_CURSOR;
    ASSERT_TRUE(SdlWindow_Create(config, &kSink)) << SDL_GetError();
    IO_Init();
    for (int32_t side = 0; side < 2; ++side) Input_SetShiftSide(side, false);
    IO_UpdateFrame();  // the first frame makes both halves alike
  }
  void TearDown() override { SdlWindow_Destroy(); }

  static void PushKey(SDL_Scancode scan, SDL_Keycode key, bool down, bool repeat = false, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(SdlWindow_Get());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scan;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void PushButton(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(SdlWindow_Get());
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  static void PushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SdlWindow_Get());
    e.window.event = event;
    SDL_PushEvent(&e);
  }
  static void Frame() {
    EXPECT_FALSE(SdlWindow_Pump());
    IO_UpdateFrame();
  }
};

TEST(SdlKeys, TheTableGivesVirtualKeys) {
  struct Case {
    SDL_Keycode key;
    SDL_Scancode scan;
    int32_t vk;
  };
  const Case cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 'A'},
      {SDLK_z, SDL_SCANCODE_W, 'Z'},  // letters go by what the layout types
      {SDLK_a, SDL_SCANCODE_Q, 'A'},
      {SDLK_7, SDL_SCANCODE_7, '7'},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 160},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 161},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 162},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 163},
      {SDLK_LALT, SDL_SCANCODE_LALT, 164},
      {SDLK_RALT, SDL_SCANCODE_RALT, 165},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
      {SDLK_KP_4, SDL_SCANCODE_KP_4, 100},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
      {SDLK_F1, SDL_SCANCODE_F1, 112},
      {SDLK_F12, SDL_SCANCODE_F12, 123},
      {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 144},
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SdlKeys_ToVirtual(c.key, c.scan), c.vk) << SDL_GetScancodeName(c.scan);
  EXPECT_EQ(SdlKeys_ScanOf(13), SDL_SCANCODE_RETURN);
  EXPECT_EQ(SdlKeys_ScanOf(17), SDL_SCANCODE_LCTRL);
  EXPECT_EQ(SdlKeys_ScanOf(0), SDL_SCANCODE_UNKNOWN);
}

TEST_F(SdlWindow, StartsHiddenAndShowsAtTheFirstPresent) {
  ASSERT_NE(SdlWindow_Get(), nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(SdlWindow_Get()) & SDL_WINDOW_HIDDEN);
  EXPECT_FALSE(SdlWindow_Visible());
  EXPECT_STREQ(SDL_GetWindowTitle(SdlWindow_Get()), "Made with Tarrowind");
  SdlWindow_ShowAtPresent();
  EXPECT_TRUE(SdlWindow_Visible());
  EXPECT_EQ(SdlWindow_Cursor(), 0);
}

TEST_F(SdlWindow, ACloseIsReportedAndEndsTheDrainWithEventsBehindItQueued) {
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_TRUE(SdlWindow_Pump());
  ASSERT_EQ(s_Output.size(), 1u);
  EXPECT_EQ(s_Output[0], "###game_end###254\n");
  // A quit stops the drain: a key behind it waits for the next pump.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  PushKey(SDL_SCANCODE_A, SDLK_a, true);
  EXPECT_TRUE(SdlWindow_Pump());
  IO_UpdateFrame();
  EXPECT_FALSE(IO_KeyDown('A'));
  Frame();
  EXPECT_TRUE(IO_KeyDown('A'));
}

TEST_F(SdlWindow, ModifierKeysRecordGenericAndSidedCodes) {
  struct Case {
    SDL_Scancode scan;
    SDL_Keycode key;
    int32_t generic;
    int32_t sided;
    int32_t other;
  };
  const Case cases[] = {
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 17, 162, 163}, {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 17, 163, 162},
      {SDL_SCANCODE_LALT, SDLK_LALT, 18, 164, 165},   {SDL_SCANCODE_RALT, SDLK_RALT, 18, 165, 164},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 16, 160, 161}, {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 16, 161, 160},
  };
  for (const Case& c : cases) {
    PushKey(c.scan, c.key, true);
    Frame();
    EXPECT_TRUE(IO_KeyDown(c.generic)) << c.sided;
    EXPECT_TRUE(IO_KeyPressed(c.sided)) << c.sided;
    EXPECT_FALSE(IO_KeyDown(c.other)) << c.sided;
    PushKey(c.scan, c.key, false);
    Frame();
    EXPECT_TRUE(IO_KeyReleased(c.generic)) << c.sided;
    EXPECT_TRUE(IO_KeyReleased(c.sided)) << c.sided;
    EXPECT_FALSE(IO_KeyDown(c.sided)) << c.sided;
  }
}

TEST_F(SdlWindow, AudioDeviceRemovalsReachTheirHandler) {
  static std::vector<std::pair<uint32_t, bool>> removed;
  removed.clear();
  SdlWindow_SetAudioDeviceRemovedHandler([](uint32_t which, bool capture) { removed.emplace_back(which, capture); });
  for (const auto& [which, capture] : {std::pair<Uint32, Uint8>{3, 0}, {7, 1}}) {
    SDL_Event e{};
    e.type = SDL_AUDIODEVICEREMOVED;
    e.adevice.which = which;
    e.adevice.iscapture = capture;
    SDL_PushEvent(&e);
  }
  Frame();
  SdlWindow_SetAudioDeviceRemovedHandler(nullptr);
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0], std::make_pair(3u, false));
  EXPECT_EQ(removed[1], std::make_pair(7u, true));
}

TEST_F(SdlWindow, RepeatsTextAndControlCharacters) {
  IO_SetKeyboardString("");
  PushKey(SDL_SCANCODE_B, SDLK_b, true);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "b\xC3\xA9");
  SDL_PushEvent(&text);
  Frame();
  EXPECT_TRUE(IO_KeyPressed('B'));
  PushKey(SDL_SCANCODE_B, SDLK_b, true, true);
  PushKey(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
  Frame();
  EXPECT_FALSE(IO_KeyPressed('B'));
  EXPECT_TRUE(IO_KeyDown('B'));
  EXPECT_STREQ(IO_GetKeyboardString(), "b");
  EXPECT_EQ(IO_GetLastChar(), 8);
  // Alt+Enter asks the display for a switch; the Enter itself is still a key.
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, KMOD_LALT);
  Frame();
  EXPECT_EQ(SdlWindow_TakeFullscreenToggles(), 1);
  EXPECT_EQ(SdlWindow_TakeFullscreenToggles(), 0);
  EXPECT_TRUE(IO_KeyDown(13));
  // Alt+F4 is left to the window manager.
  PushKey(SDL_SCANCODE_F4, SDLK_F4, true, false, KMOD_LALT);
  Frame();
  EXPECT_FALSE(IO_KeyDown(115));
}

TEST_F(SdlWindow, AltEnterTogglesTheFullScreenWishAndStartsTheResetCountdown) {
  Window_InitState(320, 240, false);
  int32_t countdown = 0;
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, KMOD_LALT);
  Frame();
  Window_ApplyFullscreenToggles(SdlWindow_TakeFullscreenToggles(), &countdown);
  EXPECT_TRUE(Window_IsFullscreen());
  EXPECT_EQ(countdown, 10);
  // A repeat is no new press; a second press switches back.
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true, true, KMOD_LALT);
  Frame();
  Window_ApplyFullscreenToggles(SdlWindow_TakeFullscreenToggles(), &countdown);
  EXPECT_TRUE(Window_IsFullscreen());
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, false, false, KMOD_LALT);
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, KMOD_LALT);
  Frame();
  Window_ApplyFullscreenToggles(SdlWindow_TakeFullscreenToggles(), &countdown);
  EXPECT_FALSE(Window_IsFullscreen());
  // Enter alone is no toggle.
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
  Frame();
  EXPECT_EQ(SdlWindow_TakeFullscreenToggles(), 0);
}

TEST_F(SdlWindow, TheGeometryBackEndSizesAndTitlesTheWindow) {
  const WindowBackend* b = SdlWindow_GeometryBackend();
  b->setTitle("geometry");
  EXPECT_STREQ(SDL_GetWindowTitle(SdlWindow_Get()), "geometry");
  b->resize(300, 200);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(b->clientSize(&w, &h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  Frame();  // the size change reaches the geometry's own record
  EXPECT_EQ(g_WindowState.clientWidth, 300);
  EXPECT_EQ(g_WindowState.clientHeight, 200);
  // Limits hold the window inside them.
  Window_SetBackend(b);
  Window_SetMinWidth(400);
  Window_SetMinHeight(250);
  int minW = 0, minH = 0;
  SDL_GetWindowMinimumSize(SdlWindow_Get(), &minW, &minH);
  EXPECT_EQ(minW, 400);
  EXPECT_EQ(minH, 250);
  Window_SetMinWidth(-1);
  Window_SetMinHeight(0);
  Window_SetBackend(nullptr);
  int32_t rect[4];
  EXPECT_TRUE(b->output(0, rect));  // the dummy driver has one display
  EXPECT_FALSE(b->output(64, rect));
}

TEST_F(SdlWindow, MouseButtonsWheelAndFocusLoss) {
  struct Case {
    Uint8 sdl;
    int32_t ours;
  };
  for (const Case& c : {Case{SDL_BUTTON_LEFT, 1}, Case{SDL_BUTTON_RIGHT, 2}, Case{SDL_BUTTON_MIDDLE, 3},
                        Case{SDL_BUTTON_X1, 4}, Case{SDL_BUTTON_X2, 5}}) {
    PushButton(c.sdl, true, 10, 20);
    Frame();
    EXPECT_TRUE(IO_Button_Pressed(c.ours, 0)) << int(c.sdl);
    EXPECT_EQ(IO_GetButton(0), c.ours);
    PushButton(c.sdl, false, 10, 20);
    Frame();
    EXPECT_TRUE(IO_Button_Released(c.ours, 0)) << int(c.sdl);
  }
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  SDL_PushEvent(&wheel);
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 33;
  move.motion.y = 44;
  SDL_PushEvent(&move);
  Frame();
  EXPECT_TRUE(IO_WheelDown(0));
  EXPECT_EQ(IO_DeviceX(0), 33);
  EXPECT_EQ(IO_DeviceY(0), 44);

  // Losing the focus drops held keys and buttons without release edges.
  PushKey(SDL_SCANCODE_D, SDLK_d, true);
  PushButton(SDL_BUTTON_LEFT, true, 0, 0);
  Frame();
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Frame();
  EXPECT_FALSE(SdlWindow_HasFocus());
  EXPECT_FALSE(IO_KeyDown('D'));
  EXPECT_FALSE(IO_KeyReleased('D'));
  EXPECT_FALSE(IO_Button_Down(1, 0));
  EXPECT_FALSE(IO_Button_Released(1, 0));
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Frame();
  EXPECT_TRUE(SdlWindow_HasFocus());
}

TEST_F(SdlWindow, AResizeAfterTheWindowShowsRequestsOneCountdown) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(SdlWindow_Get());
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 400;
  e.window.data2 = 300;
  SDL_PushEvent(&e);
  Frame();
  EXPECT_EQ(SdlWindow_Resize()->countdown, 0);  // still hidden: its own start-up
  SdlWindow_ShowAtPresent();
  SDL_PushEvent(&e);
  Frame();
  EXPECT_TRUE(SdlWindow_Resize()->windowResized);
  EXPECT_EQ(SdlWindow_Resize()->width, 400);
  EXPECT_EQ(SdlWindow_Resize()->countdown, WINDOW_RESIZE_FRAMES);
  e.window.data1 = 500;
  SDL_PushEvent(&e);
  Frame();
  EXPECT_EQ(SdlWindow_Resize()->width, 400);  // none while the countdown runs
}

TEST_F(SdlWindow, APostedQuitEndsTheNextDrain) {
  SdlWindow_PostQuit();
  EXPECT_TRUE(SdlWindow_Pump());
  EXPECT_TRUE(s_Output.empty());  // only a close prints the game's end
  EXPECT_FALSE(SdlWindow_Pump());
}

TEST_F(SdlWindow, OnlyTheThreadThatMadeTheWindowPumps) {
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  bool quit = true;
  std::thread other([&] { quit = SdlWindow_Pump(); });
  other.join();
  EXPECT_FALSE(quit);
  EXPECT_TRUE(s_Output.empty());
  EXPECT_TRUE(SdlWindow_Pump());
}

}  // namespace
