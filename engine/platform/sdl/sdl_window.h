// The main window over SDL: created hidden and shown at the first present, its event pump
// (the only place the system's keyboard, mouse, touch, focus and size events enter), and the
// cursor table.
#pragma once
#include <cstdint>

#include "engine/platform/window_flags.h"
#include "engine/platform/window_geometry.h"

struct SDL_Window;


constexpr int32_t WINDOW_CURSOR_COUNT = 16;
constexpr int32_t WINDOW_RESIZE_FRAMES = 10;

struct WindowConfig {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t flags = 0;         // the game's window flags
  bool cursorOption = true;   // the options chunk's cursor switch
};

// What the window asks of the program above it.
struct WindowSink {
  void (*output)(const char* text);  // the output console
};

// The resize the window asks of the display: the display counts it down and applies it.
struct WindowResize {
  bool windowResized = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t countdown = 0;  // frames left; 0: none pending
};

// Starts SDL's video when needed and creates the window, hidden. False when SDL or the window
// could not be made (the reason went to the sink's output).
bool SdlWindow_Create(const WindowConfig& config, const WindowSink* sink);
void SdlWindow_Destroy();
// The main window, or null.
SDL_Window* SdlWindow_Get();
// The first present shows the window; later calls do nothing.
void SdlWindow_ShowAtPresent();
// Shows the window and raises it above the others (the debugger's break and resume).
void SdlWindow_BringToFront();
// Queues a quit: the next pump ends the run (the fatal-error path).
void SdlWindow_PostQuit();
bool SdlWindow_HasFocus();
bool SdlWindow_Visible();
WindowResize* SdlWindow_Resize();
bool SdlWindow_WantsFullscreen();  // created for full screen
// Alt+Enter presses since the last call; the display toggles full screen for them.
int32_t SdlWindow_TakeFullscreenToggles();
// Drains SDL's queue into the pending input; true when a quit was taken from it (events behind
// it stay queued). Does nothing off the thread that created the window or without a window.
bool SdlWindow_Pump();
// Told of SDL's audio-device-removed events, which the pump takes off the queue with the rest
// (null: ignored).
using AudioDeviceRemovedFn = void (*)(uint32_t which, bool isCapture);
void SdlWindow_SetAudioDeviceRemovedHandler(AudioDeviceRemovedFn handler);
// Cursor table entry 0-15; entries 1 and 15 hide the cursor.
void SdlWindow_SetCursor(int32_t index);
int32_t SdlWindow_Cursor();
// Whether the system holds the virtual key down now (SDL's keyboard state).
bool SdlWindow_KeyDownNow(int32_t vk);
// Whether SDL reports Num Lock on (false before SDL's video has started).
bool SdlWindow_NumLockOn();
// The window geometry's operations on this window (they do nothing while there is none).
const WindowBackend* SdlWindow_GeometryBackend();
