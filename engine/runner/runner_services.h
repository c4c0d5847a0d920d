// What start-up, the frame tick and the event passes ask of the window, graphics, audio, input
// and time-source layers. Those layers fill in these operations as they arrive; a null table
// or entry means the service is absent and the step does nothing.
#pragma once
#include <cstdint>

struct RunnerServices {
  // Window and graphics.
  bool (*createWindow)(int32_t width, int32_t height);
  void (*destroyWindow)();
  bool (*initGraphics)(int32_t width, int32_t height, uint32_t windowFlags);  // false: no device
  void (*shutdownGraphics)();
  bool (*splashAvailable)();
  void (*drawSplashFrame)(int32_t frame);  // -1 releases the splash
  void (*startFrame)();
  void (*endFrame)(bool present, int32_t swapInterval);
  void (*drawRoom)();
  void (*applyWindowSize)();
  void (*resetDisplay)();
  bool (*mainWindowActive)();   // false: another window has the focus
  bool (*mainWindowVisible)();
  // Input.
  void (*initInput)();
  void (*shutdownInput)();
  void (*updateInput)();    // IO_UpdateFrame
  void (*endFrameInput)();  // end-of-frame input work
  void (*clearInput)();
  // Audio.
  void (*initAudio)();
  void (*updateAudio)();
  void (*applyAudioChanges)();
  void (*stopAllAudio)();
  void (*shutdownAudio)();
  // Extensions: false stops the game's start.
  bool (*initExtensions)();
  bool (*finalizeExtensions)();
  // The open-file dialog: a chosen path copied into out, false when cancelled.
  bool (*chooseGameFile)(char* out, int32_t size);
  // Time sources: the two roots the frame tick advances, and the per-frame phase.
  void (*advanceRootTimeSources)(int64_t deltaUs);
  void (*stepTimeSources)(int64_t frameDeltaUs);
  // Graphics built-ins: registered in their category slot of the built-in table; the render
  // states back to their defaults (before start-up and when the game ends).
  void (*registerGraphicsBuiltins)();
  void (*resetRenderStates)();
  void (*registerTimeFunctions)();  // the Time built-ins, in their place in the built-in order
  void (*freeWorldResources)();     // at shutdown, after the rooms: what scripts left (fixtures)
  // Drawing: the draw state at pre-initialisation, the drawing built-ins in the "Graphic" slot,
  // the draw colour at game preparation, and the draw state put back when a game ends.
  void (*initDrawState)();
  void (*registerDrawBuiltins)();
  void (*prepareDrawState)();
  void (*resetDrawState)();
  // The room draw pass's render size for the current room (room start, after a game load), and
  // the depth it draws at now (the depth of a self that is no instance).
  void (*setRenderSizeForRoom)();
  float (*drawDepth)();
  // Audio: the Sound built-ins, in their place in the built-in order.
  void (*registerSoundBuiltins)();
  // Graphics: the table of the built-in images (particle shapes, the overlay's page) at
  // pre-initialisation.
  void (*registerEmbeddedImages)();
  // Drawing: the device, GUI-layer and application-surface bodies over their placeholders.
  void (*registerGuiBuiltins)();
};
extern const RunnerServices* g_RunnerServices;

// Calls a service entry when the table and the entry exist.
#define RUNNER_SERVICE(name, ...) \
  ((g_RunnerServices && g_RunnerServices->name) ? (void)g_RunnerServices->name(__VA_ARGS__) : (void)0)

// Per-frame input state the keyboard, mouse and joystick passes read.
struct JoystickState {
  uint32_t x;
  uint32_t y;
  uint32_t buttons;  // bit k - 1 for button k
};
struct InputServices {
  bool (*keyHeld)(int32_t key);
  bool (*keyPressed)(int32_t key);
  bool (*keyReleased)(int32_t key);
  bool (*anyKeyHeld)();
  bool (*anyKeyPressed)();
  bool (*anyKeyReleased)();
  bool (*mouseHeld)(int32_t button);  // 1 left, 2 right, 3 middle
  bool (*mousePressed)(int32_t button);
  bool (*mouseReleased)(int32_t button);
  bool (*wheelUp)();
  bool (*wheelDown)();
  void (*mouseRoomPosition)(float* x, float* y);
  // False when the system reports no joystick n (0 or 1).
  bool (*joystick)(int32_t n, JoystickState* out);
};
extern const InputServices* g_InputServices;
