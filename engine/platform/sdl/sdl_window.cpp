// The SDL main window and its event pump.
#include "engine/platform/sdl/sdl_window.h"

#include <SDL2/SDL.h>

#include <thread>

#include "engine/platform/gestures.h"
#include "engine/platform/input_state.h"
#include "engine/platform/sdl/sdl_keys.h"

namespace {

constexpr char kDefaultCaption[] = "Made with Tarrowind";

SDL_Window* s_Window = nullptr;
const WindowSink* s_Sink = nullptr;
std::thread::id s_Owner;
bool s_VideoStarted = false;
bool s_Shown = false;
bool s_Focus = true;
bool s_Fullscreen = false;
int32_t s_CaptureCount = 0;
int32_t s_FullscreenToggles = 0;
AudioDeviceRemovedFn s_AudioDeviceRemoved = nullptr;
WindowResize s_Resize;
SDL_Cursor* s_Cursors[WINDOW_CURSOR_COUNT] = {};
int32_t s_CursorIndex = 0;
bool s_CursorOption = true;  // the options chunk's cursor switch

void Output(const char* text) {
  if (s_Sink && s_Sink->output) s_Sink->output(text);
}

// The table's order; the entries SDL has no shape for fall back to the arrow.
constexpr int kCursorShapes[WINDOW_CURSOR_COUNT] = {
    SDL_SYSTEM_CURSOR_ARROW,     -1,                          SDL_SYSTEM_CURSOR_CROSSHAIR,
    SDL_SYSTEM_CURSOR_IBEAM,     SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_ARROW,
    SDL_SYSTEM_CURSOR_WAIT,      SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_SIZEALL,
    -1,
};

// SDL's buttons: 3 is the right button (ours 2), 2 the middle (ours 3).
int32_t OurButton(uint8_t sdl) {
  switch (sdl) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
  }
}

void ClientSize(int32_t* w, int32_t* h) {
  int iw = 0, ih = 0;
  if (s_Window) SDL_GetWindowSize(s_Window, &iw, &ih);
  *w = iw;
  *h = ih;
}

void OnKey(const SDL_KeyboardEvent& k, bool down) {
  const int32_t vk = SdlKeys_ToVirtual(k.keysym.sym, k.keysym.scancode);
  const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
  if (vk == 115 && alt) return;  // Alt+F4 is the window manager's: it comes back as a close
  if (down && vk == 13 && alt && !k.repeat) ++s_FullscreenToggles;
  if (vk) Input_KeyEvent(vk, down, k.repeat != 0);
  // The control characters that typing produces besides the text events.
  if (down && (vk == 8 || vk == 9 || vk == 13 || vk == 27)) Input_OnChar(static_cast<uint32_t>(vk));
}

void OnWindowEvent(const SDL_WindowEvent& w) {
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: break;  // the pump ends the run
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Switching away drops every key and button without release edges.
      IO_ClearKeyboard();
      IO_ClearDevice(0);
      s_Focus = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // The geometry maps window positions over the size the window has now.
      if (w.data1 > 0 && w.data2 > 0) Window_SetClientSize(w.data1, w.data2);
      // Sizes set before the window is first shown are its own start-up, not a request.
      if (!s_Shown || s_Fullscreen) break;
      if (SDL_GetWindowFlags(s_Window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) break;
      if (s_Resize.countdown > 0) break;
      s_Resize.windowResized = true;
      s_Resize.width = w.data1 > 0 && w.data2 > 0 ? w.data1 : -1;
      s_Resize.height = w.data1 > 0 && w.data2 > 0 ? w.data2 : -1;
      s_Resize.countdown = WINDOW_RESIZE_FRAMES;
      break;
    }
    default: break;
  }
}

void OnFinger(const SDL_TouchFingerEvent& f) {
  int32_t w, h;
  ClientSize(&w, &h);
  const int32_t x = static_cast<int32_t>(f.x * static_cast<float>(w));
  const int32_t y = static_cast<int32_t>(f.y * static_cast<float>(h));
  // Finger ids start at 0, which the pointer table keeps for the mouse.
  const int32_t id = static_cast<int32_t>(f.fingerId) + 1;
  if (f.type == SDL_FINGERDOWN) Input_OnPointerDown(id, x, y);
  else if (f.type == SDL_FINGERMOTION) Input_OnPointerUpdate(id, x, y);
  else Input_OnPointerUp(id, x, y);
}

}  // namespace

bool SdlWindow_Create(const WindowConfig& config, const WindowSink* sink) {
  s_Sink = sink;
  if (s_Window) return true;
  if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");  // a close is ours to handle
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Output("Failed to create mainwindow\n");
      return false;
    }
    s_VideoStarted = true;
  }
  int32_t width = config.width > 0 ? config.width : 1;
  int32_t height = config.height > 0 ? config.height : 1;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    const bool keep = (config.flags & WINDOW_FLAG_KEEP_ASPECT) != 0;
    if (width > mode.w) {
      if (keep) height = static_cast<int32_t>(static_cast<float>(height) * (static_cast<float>(mode.w) / width));
      width = mode.w;
    }
    if (height > mode.h) {
      if (keep) width = static_cast<int32_t>(static_cast<float>(width) * (static_cast<float>(mode.h) / height));
      height = mode.h;
    }
  }
  s_Fullscreen = (config.flags & WINDOW_FLAG_FULLSCREEN) != 0;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if ((config.flags & WINDOW_FLAG_BORDERLESS) || s_Fullscreen) flags |= SDL_WINDOW_BORDERLESS;
  else if (config.flags & WINDOW_FLAG_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
  // The display wants an OpenGL window; a driver without OpenGL still gets its window.
  s_Window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              flags | SDL_WINDOW_OPENGL);
  if (!s_Window) s_Window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!s_Window) {
    Output("Failed to create mainwindow\n");
    if (s_VideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_VideoStarted = false;
    return false;
  }
  s_Owner = std::this_thread::get_id();
  s_Shown = false;
  s_Focus = true;
  s_CaptureCount = 0;
  s_FullscreenToggles = 0;
  s_Resize = WindowResize();
  SDL_SetWindowTitle(s_Window, kDefaultCaption);
  for (int32_t i = 0; i < WINDOW_CURSOR_COUNT; ++i)
    s_Cursors[i] = kCursorShapes[i] < 0 ? nullptr
                                         : SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(kCursorShapes[i]));
  s_CursorOption = config.cursorOption;
  const bool show = (config.flags & WINDOW_FLAG_SHOW_CURSOR) && config.cursorOption;
  SdlWindow_SetCursor(show ? 0 : 1);
  // Gestures measure in inches; a display that cannot tell keeps 96.
  float dpiX = 0, dpiY = 0;
  const int display = SDL_GetWindowDisplayIndex(s_Window);
  if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &dpiX, &dpiY) == 0) Display_SetDpi(dpiX, dpiY);
  else Display_SetDpi(96, 96);
  return true;
}

void SdlWindow_Destroy() {
  for (SDL_Cursor*& c : s_Cursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
  if (s_Window) SDL_DestroyWindow(s_Window);
  s_Window = nullptr;
  s_Shown = false;
  if (s_VideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s_VideoStarted = false;
}

SDL_Window* SdlWindow_Get() { return s_Window; }

void SdlWindow_ShowAtPresent() {
  if (!s_Window || s_Shown) return;
  s_Shown = true;
  SDL_ShowWindow(s_Window);
  SDL_RaiseWindow(s_Window);  // and the keyboard focus with it
}

void SdlWindow_BringToFront() {
  if (!s_Window) return;
  s_Shown = true;
  SDL_ShowWindow(s_Window);
  SDL_RaiseWindow(s_Window);
}

void SdlWindow_PostQuit() {
  if (!(SDL_WasInit(SDL_INIT_EVENTS) & SDL_INIT_EVENTS)) return;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

bool SdlWindow_HasFocus() { return s_Window && s_Focus; }
bool SdlWindow_Visible() {
  return s_Window && s_Shown && !(SDL_GetWindowFlags(s_Window) & SDL_WINDOW_MINIMIZED);
}
WindowResize* SdlWindow_Resize() { return &s_Resize; }
bool SdlWindow_WantsFullscreen() { return s_Fullscreen; }

int32_t SdlWindow_TakeFullscreenToggles() {
  const int32_t n = s_FullscreenToggles;
  s_FullscreenToggles = 0;
  return n;
}

void SdlWindow_SetAudioDeviceRemovedHandler(AudioDeviceRemovedFn handler) { s_AudioDeviceRemoved = handler; }

bool SdlWindow_Pump() {
  if (!s_Window || std::this_thread::get_id() != s_Owner) return false;
  // Peeking after one pump rather than polling: a poll leaves a marker in the queue that a
  // drain ended early by a quit would trip over next time.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_QUIT: return true;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != SDL_GetWindowID(s_Window)) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          // A close asks to quit, which ends the drain as a quit does.
          Output("###game_end###254\n");
          return true;
        }
        OnWindowEvent(e.window);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: OnKey(e.key, e.type == SDL_KEYDOWN); break;
      case SDL_TEXTINPUT: Input_OnText(e.text.text); break;
      case SDL_AUDIODEVICEREMOVED:
        if (s_AudioDeviceRemoved) s_AudioDeviceRemoved(e.adevice.which, e.adevice.iscapture != 0);
        break;
      case SDL_MOUSEMOTION: Input_OnMouseMove(e.motion.x, e.motion.y); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int32_t b = OurButton(e.button.button);
        if (!b) break;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          // A button released outside the window still comes back here.
          if (++s_CaptureCount == 1) SDL_CaptureMouse(SDL_TRUE);
          Input_OnMouseDown(b, e.button.x, e.button.y);
        } else {
          if (--s_CaptureCount <= 0) {
            s_CaptureCount = 0;
            SDL_CaptureMouse(SDL_FALSE);
          }
          Input_OnMouseUp(b, e.button.x, e.button.y);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        int32_t dy = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
        if (dy > 0) Input_OnWheelUp();
        else if (dy < 0) Input_OnWheelDown();
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: OnFinger(e.tfinger); break;
      default: break;
    }
  }
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  Input_SetScreenCursor(gx, gy);
  return false;
}

void SdlWindow_SetCursor(int32_t index) {
  if (index < 0 || index >= WINDOW_CURSOR_COUNT) return;
  s_CursorIndex = index;
  if (!s_Window) return;
  if (SDL_Cursor* c = s_Cursors[index]) {
    SDL_SetCursor(c);
    SDL_ShowCursor(SDL_ENABLE);
  } else {
    SDL_ShowCursor(SDL_DISABLE);
  }
}

int32_t SdlWindow_Cursor() { return s_CursorIndex; }

bool SdlWindow_KeyDownNow(int32_t vk) {
  const SDL_Scancode scan = SdlKeys_ScanOf(vk);
  if (scan == SDL_SCANCODE_UNKNOWN) return false;
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  if (!keys || scan >= count) return false;
  bool down = keys[scan] != 0;
  // The generic modifiers are down when either side is.
  if (vk == 16) down = down || keys[SDL_SCANCODE_RSHIFT];
  if (vk == 17) down = down || keys[SDL_SCANCODE_RCTRL];
  if (vk == 18) down = down || keys[SDL_SCANCODE_RALT];
  return down;
}

bool SdlWindow_NumLockOn() {
  return (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && (SDL_GetModState() & KMOD_NUM);
}

// ---- the window geometry's back end ----

namespace {

bool GeoClientSize(int32_t* w, int32_t* h) {
  if (!s_Window) return false;
  SDL_GetWindowSize(s_Window, w, h);
  return true;
}
bool GeoPosition(int32_t* x, int32_t* y) {
  if (!s_Window) return false;
  SDL_GetWindowPosition(s_Window, x, y);
  return true;
}
void GeoMove(int32_t x, int32_t y) {
  if (s_Window) SDL_SetWindowPosition(s_Window, x, y);
}
void GeoResize(int32_t w, int32_t h) {
  if (s_Window) SDL_SetWindowSize(s_Window, w, h);
}
void GeoSetTitle(const char* utf8) {
  if (s_Window) SDL_SetWindowTitle(s_Window, utf8);
}
void GeoWarpMouse(int32_t x, int32_t y) {
  if (s_Window) SDL_WarpMouseInWindow(s_Window, x, y);
}
void GeoDisplaySize(int32_t* w, int32_t* h) {
  SDL_DisplayMode mode;
  const int display = s_Window ? SDL_GetWindowDisplayIndex(s_Window) : 0;
  if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
    *w = mode.w;
    *h = mode.h;
  }
}
// The cursor option decides whether a cursor shows at all.
void GeoSetCursor(int32_t index) {
  if (s_CursorOption) SdlWindow_SetCursor(index);
}
bool GeoOutput(int32_t index, int32_t rect[4]) {
  if (index < 0 || index >= SDL_GetNumVideoDisplays()) return false;
  SDL_Rect r;
  if (SDL_GetDisplayBounds(index, &r) != 0) return false;
  rect[0] = r.x;
  rect[1] = r.y;
  rect[2] = r.x + r.w;
  rect[3] = r.y + r.h;
  return true;
}
void GeoSetLimits(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) {
  if (!s_Window) return;
  SDL_SetWindowMinimumSize(s_Window, minW, minH);
  // SDL takes no "none" for the largest size: a side without a limit gets a size no display has.
  constexpr int32_t kNoLimit = 1 << 15;
  SDL_SetWindowMaximumSize(s_Window, maxW > 0 ? maxW : kNoLimit, maxH > 0 ? maxH : kNoLimit);
}
const WindowBackend kGeometry{GeoClientSize,  GeoPosition,  GeoMove,      GeoResize, GeoSetTitle,
                              GeoWarpMouse,   SdlWindow_HasFocus, GeoDisplaySize, GeoSetCursor, GeoSetLimits,
                              GeoOutput};

}  // namespace

const WindowBackend* SdlWindow_GeometryBackend() { return &kGeometry; }
