// Keyboard, mouse and touch input in two halves: the pending half the window's events write
// between frames, and the current half everybody reads during a frame. IO_UpdateFrame turns
// pending into current once per frame and derives the pressed and released edges.
#pragma once
#include <cstdint>

constexpr int32_t INPUT_KEY_COUNT = 256;
constexpr int32_t INPUT_DEVICE_COUNT = 10;  // device 0 is the mouse; 0-9 are also touch contacts
constexpr int32_t INPUT_BUTTON_COUNT = 5;   // 1 left, 2 right, 3 middle, 4 and 5 the side buttons
constexpr int32_t INPUT_POINTER_COUNT = 128;
constexpr int32_t KEYBOARD_STRING_MAX = 1024;

// Key codes with a meaning of their own here.
constexpr int32_t VKEY_BACKSPACE = 8;
constexpr int32_t VKEY_SHIFT = 16;
constexpr int32_t VKEY_CONTROL = 17;
constexpr int32_t VKEY_ALT = 18;
constexpr int32_t VKEY_NUMLOCK = 144;
constexpr int32_t VKEY_LSHIFT = 160;
constexpr int32_t VKEY_RSHIFT = 161;
constexpr int32_t VKEY_LCONTROL = 162;
constexpr int32_t VKEY_RCONTROL = 163;
constexpr int32_t VKEY_LALT = 164;
constexpr int32_t VKEY_RALT = 165;

constexpr int32_t POINTER_FREE = 0;
constexpr int32_t POINTER_DOWN = static_cast<int32_t>(0x80000003u);
constexpr int32_t POINTER_MOVED = static_cast<int32_t>(0x80000002u);
constexpr int32_t POINTER_IN_USE = static_cast<int32_t>(0x80000000u);

struct PointerRecord {
  int32_t state;
  int32_t x;
  int32_t y;
  int32_t id;
};

// ---- recording, from the window's events ----
void Input_OnKeyDown(int32_t code, bool repeat);
void Input_OnKeyUp(int32_t code);
// A key as the system reports it, sided codes for the modifiers: Ctrl and Alt record the generic
// code and then the sided one; a sided Shift records the generic Shift only and tells the
// system's side state, from which IO_UpdateFrame derives the sided codes.
void Input_KeyEvent(int32_t code, bool down, bool repeat);
void Input_OnChar(uint32_t c);
// Each character of UTF-8 text as a character event.
void Input_OnText(const char* utf8);
void Input_OnMouseDown(int32_t button, int32_t x, int32_t y);
void Input_OnMouseUp(int32_t button, int32_t x, int32_t y);
void Input_OnMouseMove(int32_t x, int32_t y);
void Input_OnWheelUp();
void Input_OnWheelDown();
void Input_OnPointerDown(int32_t id, int32_t x, int32_t y);
void Input_OnPointerUpdate(int32_t id, int32_t x, int32_t y);
void Input_OnPointerUp(int32_t id, int32_t x, int32_t y);
// The system's own view of the sided Shift keys (side 0 left, 1 right).
void Input_SetShiftSide(int32_t side, bool down);
bool Input_ShiftSide(int32_t side);
void Input_SetScreenCursor(int32_t x, int32_t y);

// ---- frame operations ----
void IO_Init();
void IO_UpdateFrame();
void IO_End();
void IO_Clear();
// Copies the pointer table into the frame's snapshot; the main loop does it before each tick.
void Input_TakePointerSnapshot();
PointerRecord* Input_PointerSnapshot();  // INPUT_POINTER_COUNT records
const PointerRecord* Input_PointerTable();
int32_t IO_FrameCount();

// ---- queries and setters of the current half ----
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
// 0: no key held; 1: any key held; 2-255: that key held; anything else false.
bool Keyboard_Check(int32_t key);
bool Keyboard_CheckPressed(int32_t key);
bool Keyboard_CheckReleased(int32_t key);
bool IO_AnyKeyCarry();
bool IO_AnyPressedCarry();
bool IO_AnyReleasedCarry();
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t c);
// UTF-8 in a buffer of this module's, valid until the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);
int32_t IO_KeyboardStringLength();
int32_t IO_MapKey(int32_t code);
void IO_SetKeyMap(int32_t code, int32_t value);
void IO_ResetKeyMap();
void IO_ClearKey(int32_t key);
void IO_ClearKeyboard();
void IO_ClearDevice(int32_t device);
void IO_Button_Clear(int32_t button, int32_t device);
bool IO_Button_Down(int32_t button, int32_t device);
bool IO_Button_Pressed(int32_t button, int32_t device);
bool IO_Button_Released(int32_t button, int32_t device);
// Button codes: 0 none held, 1-5 that button, -1 any; others false.
bool Mouse_CheckButton(int32_t button, int32_t device);
bool Mouse_CheckButtonPressed(int32_t button, int32_t device);
bool Mouse_CheckButtonReleased(int32_t button, int32_t device);
int32_t IO_GetButton(int32_t device);
void IO_SetButton(int32_t device, int32_t button);
int32_t IO_GetLastButton(int32_t device);
void IO_SetLastButton(int32_t device, int32_t button);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
int32_t IO_DeviceX(int32_t device);
int32_t IO_DeviceY(int32_t device);
int32_t IO_ScreenCursorX();
int32_t IO_ScreenCursorY();

// ---- the whole current half, for input recording and playback ----
struct InputSnapshot {
  int32_t lastChar;
  uint32_t text[KEYBOARD_STRING_MAX + 1];  // zero-terminated
  int32_t lastKey;
  int32_t currentKey;
  uint8_t held[INPUT_KEY_COUNT];
  uint8_t released[INPUT_KEY_COUNT];
  uint8_t pressed[INPUT_KEY_COUNT];
  int32_t lastButton[INPUT_DEVICE_COUNT];
  int32_t button[INPUT_DEVICE_COUNT];
  uint8_t mouseHeld[INPUT_DEVICE_COUNT][INPUT_BUTTON_COUNT];
  uint8_t mouseReleased[INPUT_DEVICE_COUNT][INPUT_BUTTON_COUNT];
  uint8_t mousePressed[INPUT_DEVICE_COUNT][INPUT_BUTTON_COUNT];
  uint8_t wheelUp[INPUT_DEVICE_COUNT];
  uint8_t wheelDown[INPUT_DEVICE_COUNT];
  int32_t screenX, screenY;
  int32_t frameMouseX, frameMouseY;
  int32_t deviceX[INPUT_DEVICE_COUNT];
  int32_t deviceY[INPUT_DEVICE_COUNT];
  uint8_t anyHeldCarry, anyPressedCarry, anyReleasedCarry;
};
void IO_CaptureSnapshot(InputSnapshot* out);
// The caller has checked the snapshot: keys 0-255, buttons 0-5, a terminated string.
void IO_ApplySnapshot(const InputSnapshot& in);

// An edge of the current half set from elsewhere than the window (virtual keys).
enum InputEdge : int32_t { INPUT_EDGE_PRESSED, INPUT_EDGE_HELD, INPUT_EDGE_RELEASED };
void IO_MarkKey(int32_t key, InputEdge edge);
void IO_MarkButton(int32_t device, int32_t button, InputEdge edge);

// Run by IO_UpdateFrame after the virtual keys: the script-driven recorder above the platform.
using InputFrameHook = void (*)();
void IO_SetRecorderFrameHook(InputFrameHook hook);

// Characters before the terminating zero of a UTF-32 string.
int32_t UTF32_Length(const uint32_t* text);
