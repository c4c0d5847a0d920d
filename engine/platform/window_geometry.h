// The window as scripts see it: client size, position, caption, cursor, colour, size limits, the
// full-screen wish, the application surface's place inside the window (letterboxing), and the
// registry of the views drawn this frame through which window positions map to room positions.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t WINDOW_VIEW_SLOTS = 32;
constexpr int32_t WINDOW_RESIZE_COUNTDOWN = 10;

// What a real window does for the geometry; a null table or entry: there is no window, and the
// state here is all there is.
struct WindowBackend {
  bool (*clientSize)(int32_t* width, int32_t* height);
  bool (*position)(int32_t* x, int32_t* y);  // the client area's top-left on the screen
  void (*move)(int32_t x, int32_t y);        // the client area to (x, y)
  void (*resize)(int32_t width, int32_t height);  // the client area, top-left kept
  void (*setTitle)(const char* utf8);
  void (*warpMouse)(int32_t x, int32_t y);   // client coordinates
  bool (*hasFocus)();
  void (*displaySize)(int32_t* width, int32_t* height);
  void (*setCursor)(int32_t tableIndex);  // an entry of the window's cursor table
  // The size limits of the client area (0: none).
  void (*setLimits)(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
  // Display output i's desktop rectangle (left, top, right, bottom); false past the last one.
  bool (*output)(int32_t index, int32_t rect[4]);
};
void Window_SetBackend(const WindowBackend* backend);

// What the geometry asks of the room, the views and the cameras above it (null: no room).
struct WindowViewSeam {
  bool (*roomSize)(int32_t* width, int32_t* height);  // false without a room
  bool (*viewEligible)(int32_t index);                // visible and drawn to the screen
  // A camera's view-projection and its inverse, refreshed first when out of date; false when
  // the id names no camera.
  bool (*cameraMatrices)(int32_t id, float viewProj[16], float invViewProj[16]);
};
extern const WindowViewSeam* g_WindowViewSeam;

struct WindowViewSlot {
  bool filled = false;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0;
  int32_t spare = 0;
  int32_t cameraId = -1;
};

struct WindowState {
  int32_t clientWidth = 0, clientHeight = 0;  // as last set
  int32_t requestedWidth = -1, requestedHeight = -1;
  bool windowResized = false;
  bool fullscreen = false;
  int32_t returnWidth = 0, returnHeight = 0;  // the size to go back to from full screen
  bool keepAspect = true;
  bool appSurfaceEnabled = true;
  int32_t appSurfaceWidth = 0, appSurfaceHeight = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  int32_t storedWidth = 0, storedHeight = 0;  // the size kept when the application surface was made
  std::string caption = "Made with Tarrowind";
  int32_t cursor = 0;
  uint32_t colour = 0xFF000000u;
  int32_t minWidth = -1, maxWidth = -1, minHeight = -1, maxHeight = -1;
  WindowViewSlot views[WINDOW_VIEW_SLOTS];
  int32_t viewCount = 0;
};
extern WindowState g_WindowState;

// Start-up: keep-aspect and application-surface flags on, no views; the client size and the
// full-screen wish the window starts with.
void Window_InitState(int32_t clientWidth, int32_t clientHeight, bool fullscreen);

int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
int32_t Window_GetX();
int32_t Window_GetY();
void Window_SetClientSize(int32_t width, int32_t height);  // the size the window now has
// The window size kept for the application surface (set when the surface is made; 0 before).
int32_t Window_GetStoredWidth();
int32_t Window_GetStoredHeight();
void Window_SetStoredSize(int32_t width, int32_t height);
void Window_SetPosition(int32_t x, int32_t y);
// Records the request; starts (or renews) the display's countdown unless the client area has
// that size already or the game is in full screen. False when nothing more was needed.
bool Window_SetSize(int32_t width, int32_t height, int32_t* countdown);
void Window_ApplyRequestedSize();
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* countdown);
void Window_Center();
bool Window_IsFullscreen();
// A change starts the display's 10-frame countdown; going full screen remembers the size.
void Window_SetFullscreen(bool on, int32_t* countdown);
// Alt+Enter presses: each one toggles the wish.
void Window_ApplyFullscreenToggles(int32_t toggles, int32_t* countdown);
void Window_SetCaption(const char* text);
const char* Window_GetCaption();
// The cursor table entry a script cursor constant selects, -1 for a constant that selects none.
int32_t Window_CursorTableIndex(int32_t constant);
void Window_SetCursor(int32_t constant);
int32_t Window_GetCursor();
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetMinWidth(int32_t v);
void Window_SetMaxWidth(int32_t v);
void Window_SetMinHeight(int32_t v);
void Window_SetMaxHeight(int32_t v);
void Window_MouseSet(int32_t x, int32_t y);
int32_t Window_GetMouseWindowX();
int32_t Window_GetMouseWindowY();

// Letterbox offsets of the application surface inside the window, and its rectangle there.
void Window_LetterboxOffsets(float* ox, float* oy);
void Window_GetAppSurfaceRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);

// The view registry and the mappings through it.
void View_Register(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                   float viewW, float viewH, float angle, int32_t spare, int32_t cameraId);
void View_Unregister(int32_t index);
void View_WindowToRoom(int32_t index, float x, float y, float* roomX, float* roomY);
void View_RoomToWindow(int32_t index, float x, float y, float* windowX, float* windowY);
void Window_MapToRoom(float x, float y, float* roomX, float* roomY);
int32_t View_FindAtWindow(float x, float y);
float Window_GetViewMouseX(int32_t index);
float Window_GetViewMouseY(int32_t index);
// Every display output's rectangle and its overlap with (left, top, right, bottom), zeros where
// they do not overlap: 8 numbers an output, at most max outputs; the count.
int32_t Display_EnumOutputs(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t (*out)[8], int32_t max);
// The output a rectangle lies on: the largest overlap (the first of equal ones); with none and
// nearest asked for, the closest output; -1 for none. rect receives its rectangle.
int32_t Display_ChooseOutput(int32_t left, int32_t top, int32_t right, int32_t bottom, bool nearest, int32_t rect[4]);
// After a display mode change: a window on no output is moved onto the nearest one.
void Window_KeepOnScreen();
// Device 0-9 in room coordinates (the window position when no room runs); 0 for other devices.
float Input_GetMouseX(int32_t device);
float Input_GetMouseY(int32_t device);
