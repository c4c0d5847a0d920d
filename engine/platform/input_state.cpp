// The two halves of the input state and the frame step between them.
#include "engine/platform/input_state.h"

#include <cstring>

#include "engine/platform/input_recording.h"
#include "engine/platform/virtual_keys.h"

namespace {

struct Pending {
  uint8_t held[INPUT_KEY_COUNT];
  uint8_t pressed[INPUT_KEY_COUNT];
  uint8_t released[INPUT_KEY_COUNT];
  int32_t currentKey;
  int32_t lastKey;
  int32_t previousKey;
  int32_t lastChar;
  uint32_t text[KEYBOARD_STRING_MAX + 1];
  int32_t lastButton;
  int32_t button;
  uint8_t mouseHeld[INPUT_BUTTON_COUNT];
  uint8_t mousePressed[INPUT_BUTTON_COUNT];
  uint8_t mouseReleased[INPUT_BUTTON_COUNT];
  uint8_t wheelUp;
  uint8_t wheelDown;
  int32_t rawX;
  int32_t rawY;
  PointerRecord pointers[INPUT_POINTER_COUNT];
  int32_t touchFlags[INPUT_DEVICE_COUNT];
};

struct Current {
  uint8_t held[INPUT_KEY_COUNT];
  uint8_t pressed[INPUT_KEY_COUNT];
  uint8_t released[INPUT_KEY_COUNT];
  int32_t currentKey;
  int32_t lastKey;
  int32_t lastChar;
  uint32_t text[KEYBOARD_STRING_MAX + 1];
  int32_t lastButton[INPUT_DEVICE_COUNT];
  int32_t button[INPUT_DEVICE_COUNT];
  uint8_t mouseHeld[INPUT_DEVICE_COUNT][INPUT_BUTTON_COUNT];
  uint8_t mousePressed[INPUT_DEVICE_COUNT][INPUT_BUTTON_COUNT];
  uint8_t mouseReleased[INPUT_DEVICE_COUNT][INPUT_BUTTON_COUNT];
  uint8_t wheelUp[INPUT_DEVICE_COUNT];
  uint8_t wheelDown[INPUT_DEVICE_COUNT];
  int32_t deviceX[INPUT_DEVICE_COUNT];
  int32_t deviceY[INPUT_DEVICE_COUNT];
  int32_t screenX;
  int32_t screenY;
  int32_t frameMouseX;
  int32_t frameMouseY;
  uint8_t anyHeldCarry;
  uint8_t anyPressedCarry;
  uint8_t anyReleasedCarry;
};

Pending s_Pending;
Current s_Current;
int32_t s_TextLength = 0;  // shared by both halves
int32_t s_KeyMap[INPUT_KEY_COUNT];
bool s_KeyMapReady = false;
int32_t s_FrameCount = 0;
bool s_FirstCopyDone = false;
int32_t s_PreviousTouchFlags[INPUT_DEVICE_COUNT];
PointerRecord s_Snapshot[INPUT_POINTER_COUNT];
bool s_ShiftSide[2] = {false, false};
int32_t s_ScreenX = 0, s_ScreenY = 0;
char s_Utf8[KEYBOARD_STRING_MAX * 4 + 1];
InputFrameHook s_RecorderHook = nullptr;

bool KeyInRange(int32_t key) { return key >= 0 && key < INPUT_KEY_COUNT; }
bool DeviceInRange(int32_t device) { return device >= 0 && device < INPUT_DEVICE_COUNT; }
bool ButtonInRange(int32_t button) { return button >= 1 && button <= INPUT_BUTTON_COUNT; }

void EnsureKeyMap() {
  if (s_KeyMapReady) return;
  for (int32_t i = 0; i < INPUT_KEY_COUNT; ++i) s_KeyMap[i] = i;
  s_KeyMapReady = true;
}

int32_t Mapped(int32_t code) {
  EnsureKeyMap();
  return KeyInRange(code) ? s_KeyMap[code] : code;
}

// Any key 0-255 with the flag set.
bool AnySet(const uint8_t* flags) {
  for (int32_t k = 0; k < INPUT_KEY_COUNT; ++k)
    if (flags[k]) return true;
  return false;
}

// The rule of keyboard_check and its pressed and released forms over one array of flags.
bool CheckKey(const uint8_t* flags, int32_t key) {
  if (key == 0) return !AnySet(flags);
  if (key == 1) return AnySet(flags);
  if (key >= 2 && key < INPUT_KEY_COUNT) return flags[key] != 0;
  return false;
}

bool CheckButton(const uint8_t* flags, int32_t button) {
  bool any = false;
  for (int32_t b = 0; b < INPUT_BUTTON_COUNT; ++b) any = any || flags[b];
  if (button == 0) return !any;
  if (button == -1) return any;
  if (ButtonInRange(button)) return flags[button - 1] != 0;
  return false;
}

void AppendUtf8(uint32_t c, char*& out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One character from UTF-8; a malformed byte stands for itself.
uint32_t NextUtf8(const unsigned char*& p) {
  const uint32_t b = *p++;
  int more = 0;
  uint32_t c;
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0) {
    c = b & 0x1F;
    more = 1;
  } else if ((b & 0xF0) == 0xE0) {
    c = b & 0x0F;
    more = 2;
  } else if ((b & 0xF8) == 0xF0) {
    c = b & 0x07;
    more = 3;
  } else {
    return b;
  }
  const unsigned char* start = p;
  for (int i = 0; i < more; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      p = start;
      return b;
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  p += more;
  return c;
}

void ClearKeysBoth() {
  std::memset(s_Pending.held, 0, sizeof s_Pending.held);
  std::memset(s_Pending.pressed, 0, sizeof s_Pending.pressed);
  std::memset(s_Pending.released, 0, sizeof s_Pending.released);
  std::memset(s_Current.held, 0, sizeof s_Current.held);
  std::memset(s_Current.pressed, 0, sizeof s_Current.pressed);
  std::memset(s_Current.released, 0, sizeof s_Current.released);
  s_Pending.currentKey = s_Pending.lastKey = s_Pending.previousKey = 0;
  s_Current.currentKey = s_Current.lastKey = 0;
  s_Pending.lastChar = s_Current.lastChar = 0;
  s_Current.anyHeldCarry = s_Current.anyPressedCarry = s_Current.anyReleasedCarry = 0;
}

void CopyPendingToCurrent() {
  if (!s_FirstCopyDone) {
    // Both halves start alike.
    s_FirstCopyDone = true;
    std::memcpy(s_Pending.held, s_Current.held, sizeof s_Pending.held);
    std::memcpy(s_Pending.pressed, s_Current.pressed, sizeof s_Pending.pressed);
    std::memcpy(s_Pending.released, s_Current.released, sizeof s_Pending.released);
    s_Pending.currentKey = s_Current.currentKey;
    s_Pending.lastKey = s_Current.lastKey;
    s_Pending.lastChar = s_Current.lastChar;
    std::memcpy(s_Pending.text, s_Current.text, sizeof s_Pending.text);
    s_Pending.lastButton = s_Current.lastButton[0];
    s_Pending.button = s_Current.button[0];
    std::memcpy(s_Pending.mouseHeld, s_Current.mouseHeld[0], INPUT_BUTTON_COUNT);
    std::memcpy(s_Pending.mousePressed, s_Current.mousePressed[0], INPUT_BUTTON_COUNT);
    std::memcpy(s_Pending.mouseReleased, s_Current.mouseReleased[0], INPUT_BUTTON_COUNT);
    s_Pending.wheelUp = s_Current.wheelUp[0];
    s_Pending.wheelDown = s_Current.wheelDown[0];
  }
  s_Current.screenX = s_ScreenX;
  s_Current.screenY = s_ScreenY;
  s_Current.deviceX[0] = s_Current.frameMouseX = s_Pending.pointers[0].x = s_Pending.rawX;
  s_Current.deviceY[0] = s_Current.frameMouseY = s_Pending.pointers[0].y = s_Pending.rawY;

  // The sided Shift codes come from the system's state and the generic code.
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t key = side == 0 ? VKEY_LSHIFT : VKEY_RSHIFT;
    if (s_ShiftSide[side] && s_Pending.held[VKEY_SHIFT]) {
      s_Pending.held[key] = 1;
      s_Pending.released[key] = 0;
      s_Pending.pressed[key] = s_Current.held[key] ? 0 : 1;
    } else {
      s_Pending.held[key] = 0;
      s_Pending.pressed[key] = 0;
      s_Pending.released[key] = s_Current.held[key] ? 1 : 0;
    }
  }

  s_Current.lastChar = s_Pending.lastChar;
  std::memcpy(s_Current.text, s_Pending.text, sizeof s_Current.text);
  s_Current.lastKey = s_Pending.lastKey;
  s_Current.currentKey = s_Pending.currentKey;
  for (int32_t k = 0; k < INPUT_KEY_COUNT; ++k) {
    s_Current.held[k] = s_Pending.held[k];
    if (s_Pending.pressed[k]) s_Current.pressed[k] = 1;
    if (s_Pending.released[k]) s_Current.released[k] = 1;
  }

  s_Current.lastButton[0] = s_Pending.lastButton;
  s_Current.button[0] = s_Pending.button;
  for (int32_t b = 0; b < INPUT_BUTTON_COUNT; ++b) {
    s_Current.mouseHeld[0][b] = s_Pending.mouseHeld[b];
    if (s_Pending.mousePressed[b]) s_Current.mousePressed[0][b] = 1;
    if (s_Pending.mouseReleased[b]) s_Current.mouseReleased[0][b] = 1;
  }
  s_Current.wheelUp[0] = s_Pending.wheelUp;
  s_Current.wheelDown[0] = s_Pending.wheelDown;

  for (int32_t d = 1; d < INPUT_DEVICE_COUNT; ++d) {
    const int32_t now = s_Pending.touchFlags[d];
    const int32_t before = s_PreviousTouchFlags[d];
    for (int32_t bit = 0; bit < 2; ++bit) {
      const bool on = (now >> bit) & 1;
      s_Current.mouseHeld[d][bit] = on ? 1 : 0;
      if (on != (((before >> bit) & 1) != 0)) {
        if (on) s_Current.mousePressed[d][bit] = 1;
        else s_Current.mouseReleased[d][bit] = 1;
      }
    }
    s_PreviousTouchFlags[d] = now;
  }

  std::memset(s_Pending.pressed, 0, sizeof s_Pending.pressed);
  std::memset(s_Pending.released, 0, sizeof s_Pending.released);
  std::memset(s_Pending.mousePressed, 0, sizeof s_Pending.mousePressed);
  std::memset(s_Pending.mouseReleased, 0, sizeof s_Pending.mouseReleased);
  s_Pending.wheelUp = s_Pending.wheelDown = 0;
}

int32_t FindPointer(int32_t id) {
  for (int32_t i = 0; i < INPUT_POINTER_COUNT; ++i)
    if ((s_Pending.pointers[i].state & POINTER_IN_USE) && s_Pending.pointers[i].id == id) return i;
  return -1;
}

void TouchDevice(int32_t index, int32_t x, int32_t y, int32_t flags) {
  if (index >= INPUT_DEVICE_COUNT) return;
  s_Current.deviceX[index] = x;
  s_Current.deviceY[index] = y;
  s_Pending.touchFlags[index] = flags;
}

}  // namespace

// ---- recording ----

void Input_OnKeyDown(int32_t code, bool repeat) {
  const int32_t key = Mapped(code);
  if (!KeyInRange(key)) return;
  s_Pending.previousKey = s_Pending.currentKey;
  s_Pending.currentKey = s_Pending.lastKey = key;
  if (!s_Pending.held[key] && !repeat) s_Pending.pressed[key] = 1;
  s_Pending.held[key] = 1;
}

void Input_OnKeyUp(int32_t code) {
  const int32_t key = Mapped(code);
  if (!KeyInRange(key)) return;
  if (key == s_Pending.currentKey) {
    const int32_t previous = s_Pending.previousKey;
    if (KeyInRange(previous) && s_Pending.held[previous]) {
      s_Pending.currentKey = previous == key ? 0 : previous;
    } else {
      s_Pending.currentKey = 0;
    }
  }
  s_Pending.held[key] = 0;
  s_Pending.released[key] = 1;
}

void Input_KeyEvent(int32_t code, bool down, bool repeat) {
  int32_t generic = 0;
  switch (code) {
    case VKEY_LCONTROL:
    case VKEY_RCONTROL: generic = VKEY_CONTROL; break;
    case VKEY_LALT:
    case VKEY_RALT: generic = VKEY_ALT; break;
    case VKEY_LSHIFT:
    case VKEY_RSHIFT:
      Input_SetShiftSide(code == VKEY_LSHIFT ? 0 : 1, down);
      code = VKEY_SHIFT;
      break;
    default: break;
  }
  if (generic) {
    if (down) Input_OnKeyDown(generic, repeat);
    else Input_OnKeyUp(generic);
  }
  if (down) Input_OnKeyDown(code, repeat);
  else Input_OnKeyUp(code);
}

void Input_OnChar(uint32_t c) {
  s_Pending.lastChar = static_cast<int32_t>(c);
  if (s_TextLength >= KEYBOARD_STRING_MAX - 1) {
    s_Pending.text[0] = s_Pending.text[s_TextLength - 1];
    s_TextLength = 1;
  }
  if (c == VKEY_BACKSPACE) {
    if (s_TextLength > 0) --s_TextLength;
  } else if (c >= 32) {
    s_Pending.text[s_TextLength++] = c;
  }
  s_Pending.text[s_TextLength] = 0;
}

void Input_OnText(const char* utf8) {
  if (!utf8) return;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) Input_OnChar(NextUtf8(p));
}

void Input_OnMouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button)) return;
  s_Pending.lastButton = s_Pending.button = button;
  if (!s_Pending.mouseHeld[button - 1]) s_Pending.mousePressed[button - 1] = 1;
  s_Pending.mouseHeld[button - 1] = 1;
  if (button == 1) s_Pending.pointers[0] = PointerRecord{POINTER_DOWN, x, y, 0};
}

void Input_OnMouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button)) return;
  s_Pending.button = 0;
  s_Pending.mouseHeld[button - 1] = 0;
  s_Pending.mousePressed[button - 1] = 0;
  s_Pending.mouseReleased[button - 1] = 1;
  if (button == 1) s_Pending.pointers[0] = PointerRecord{POINTER_FREE, x, y, 0};
}

void Input_OnMouseMove(int32_t x, int32_t y) {
  s_Pending.rawX = x;
  s_Pending.rawY = y;
}

void Input_OnWheelUp() { s_Pending.wheelUp = 1; }
void Input_OnWheelDown() { s_Pending.wheelDown = 1; }

void Input_OnPointerDown(int32_t id, int32_t x, int32_t y) {
  for (int32_t i = 0; i < INPUT_POINTER_COUNT; ++i) {
    if (s_Pending.pointers[i].state & POINTER_IN_USE) continue;
    s_Pending.pointers[i] = PointerRecord{POINTER_DOWN, x, y, id};
    TouchDevice(i, x, y, 1);
    return;
  }
}

void Input_OnPointerUpdate(int32_t id, int32_t x, int32_t y) {
  const int32_t i = FindPointer(id);
  if (i < 0) return;
  s_Pending.pointers[i].x = x;
  s_Pending.pointers[i].y = y;
  TouchDevice(i, x, y, 1);
  s_Pending.pointers[i].state = POINTER_MOVED;
}

void Input_OnPointerUp(int32_t id, int32_t x, int32_t y) {
  const int32_t i = FindPointer(id);
  if (i < 0) return;
  TouchDevice(i, x, y, 0);
  s_Pending.pointers[i] = PointerRecord{POINTER_FREE, x, y, 0};
}

void Input_SetShiftSide(int32_t side, bool down) {
  if (side == 0 || side == 1) s_ShiftSide[side] = down;
}
bool Input_ShiftSide(int32_t side) { return (side == 0 || side == 1) && s_ShiftSide[side]; }

void Input_SetScreenCursor(int32_t x, int32_t y) {
  s_ScreenX = x;
  s_ScreenY = y;
}

// ---- frame operations ----

void IO_Init() {
  s_FirstCopyDone = false;
  IO_Clear();
  std::memset(s_Snapshot, 0, sizeof s_Snapshot);
  s_KeyMapReady = false;
  EnsureKeyMap();
  InputFile_Open();
  VirtualKey_CreateTable();
}

void IO_UpdateFrame() {
  ++s_FrameCount;
  std::memset(s_Current.pressed, 0, sizeof s_Current.pressed);
  std::memset(s_Current.released, 0, sizeof s_Current.released);
  std::memset(s_Current.mousePressed, 0, sizeof s_Current.mousePressed);
  std::memset(s_Current.mouseReleased, 0, sizeof s_Current.mouseReleased);
  std::memset(s_Current.wheelUp, 0, sizeof s_Current.wheelUp);
  std::memset(s_Current.wheelDown, 0, sizeof s_Current.wheelDown);
  if (InputFile_Playing()) {
    InputFile_ReadFrame();  // live input is not copied at all meanwhile
  } else {
    CopyPendingToCurrent();
    VirtualKey_Update();
    if (s_RecorderHook) s_RecorderHook();
  }
  if (InputFile_Recording()) InputFile_WriteFrame();
}

void IO_End() {
  InputFile_Close();
  VirtualKey_FreeTable();
}

void IO_Clear() {
  s_TextLength = 0;
  s_Pending.text[0] = s_Current.text[0] = 0;
  ClearKeysBoth();
  IO_ClearDevice(0);
}

void Input_TakePointerSnapshot() { std::memcpy(s_Snapshot, s_Pending.pointers, sizeof s_Snapshot); }
PointerRecord* Input_PointerSnapshot() { return s_Snapshot; }
const PointerRecord* Input_PointerTable() { return s_Pending.pointers; }
int32_t IO_FrameCount() { return s_FrameCount; }

// ---- queries and setters ----

bool IO_KeyDown(int32_t key) { return KeyInRange(key) && s_Current.held[key]; }
bool IO_KeyPressed(int32_t key) { return KeyInRange(key) && s_Current.pressed[key]; }
bool IO_KeyReleased(int32_t key) { return KeyInRange(key) && s_Current.released[key]; }
bool Keyboard_Check(int32_t key) { return CheckKey(s_Current.held, key); }
bool Keyboard_CheckPressed(int32_t key) { return CheckKey(s_Current.pressed, key); }
bool Keyboard_CheckReleased(int32_t key) { return CheckKey(s_Current.released, key); }
bool IO_AnyKeyCarry() { return s_Current.anyHeldCarry != 0; }
bool IO_AnyPressedCarry() { return s_Current.anyPressedCarry != 0; }
bool IO_AnyReleasedCarry() { return s_Current.anyReleasedCarry != 0; }

int32_t IO_GetCurrentKey() { return s_Current.currentKey; }
void IO_SetCurrentKey(int32_t key) {
  if (KeyInRange(key)) s_Current.currentKey = key;
}
int32_t IO_GetLastKey() { return s_Current.lastKey; }
void IO_SetLastKey(int32_t key) {
  s_Current.lastKey = s_Pending.lastKey = key;
  s_Pending.currentKey = 0;
}
int32_t IO_GetLastChar() { return s_Current.lastChar; }
void IO_SetLastChar(int32_t c) { s_Current.lastChar = s_Pending.lastChar = static_cast<int8_t>(c); }

const char* IO_GetKeyboardString() {
  char* out = s_Utf8;
  for (int32_t i = 0; i < KEYBOARD_STRING_MAX && s_Current.text[i]; ++i) AppendUtf8(s_Current.text[i], out);
  *out = '\0';
  return s_Utf8;
}

void IO_SetKeyboardString(const char* utf8) {
  int32_t n = 0;
  if (utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p && n < KEYBOARD_STRING_MAX) s_Current.text[n++] = NextUtf8(p);
  }
  s_Current.text[n] = 0;
  s_TextLength = n;
  std::memcpy(s_Pending.text, s_Current.text, sizeof s_Pending.text);
}

int32_t IO_KeyboardStringLength() { return s_TextLength; }

int32_t IO_MapKey(int32_t code) { return Mapped(code); }
void IO_SetKeyMap(int32_t code, int32_t value) {
  EnsureKeyMap();
  if (KeyInRange(code)) s_KeyMap[code] = value;
}
void IO_ResetKeyMap() {
  s_KeyMapReady = false;
  EnsureKeyMap();
}

void IO_ClearKey(int32_t key) {
  if (!KeyInRange(key)) return;
  s_Pending.held[key] = s_Pending.pressed[key] = s_Pending.released[key] = 0;
  s_Current.held[key] = s_Current.pressed[key] = s_Current.released[key] = 0;
}

void IO_ClearKeyboard() { ClearKeysBoth(); }

void IO_ClearDevice(int32_t device) {
  if (!DeviceInRange(device)) return;
  s_Current.lastButton[device] = s_Current.button[device] = 0;
  std::memset(s_Current.mouseHeld[device], 0, INPUT_BUTTON_COUNT);
  std::memset(s_Current.mousePressed[device], 0, INPUT_BUTTON_COUNT);
  std::memset(s_Current.mouseReleased[device], 0, INPUT_BUTTON_COUNT);
  s_Current.wheelUp[device] = s_Current.wheelDown[device] = 0;
  if (device == 0) {
    s_Pending.lastButton = s_Pending.button = 0;
    std::memset(s_Pending.mouseHeld, 0, sizeof s_Pending.mouseHeld);
    std::memset(s_Pending.mousePressed, 0, sizeof s_Pending.mousePressed);
    std::memset(s_Pending.mouseReleased, 0, sizeof s_Pending.mouseReleased);
    s_Pending.wheelUp = s_Pending.wheelDown = 0;
  }
}

void IO_Button_Clear(int32_t button, int32_t device) {
  if (!ButtonInRange(button) || !DeviceInRange(device)) return;
  const int32_t b = button - 1;
  s_Current.mouseHeld[device][b] = s_Current.mousePressed[device][b] = s_Current.mouseReleased[device][b] = 0;
  if (device == 0) s_Pending.mouseHeld[b] = s_Pending.mousePressed[b] = s_Pending.mouseReleased[b] = 0;
}

bool IO_Button_Down(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && s_Current.mouseHeld[device][button - 1];
}
bool IO_Button_Pressed(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && s_Current.mousePressed[device][button - 1];
}
bool IO_Button_Released(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && s_Current.mouseReleased[device][button - 1];
}

bool Mouse_CheckButton(int32_t button, int32_t device) {
  return DeviceInRange(device) && CheckButton(s_Current.mouseHeld[device], button);
}
bool Mouse_CheckButtonPressed(int32_t button, int32_t device) {
  return DeviceInRange(device) && CheckButton(s_Current.mousePressed[device], button);
}
bool Mouse_CheckButtonReleased(int32_t button, int32_t device) {
  return DeviceInRange(device) && CheckButton(s_Current.mouseReleased[device], button);
}

int32_t IO_GetButton(int32_t device) { return DeviceInRange(device) ? s_Current.button[device] : 0; }
void IO_SetButton(int32_t device, int32_t button) {
  if (DeviceInRange(device) && ButtonInRange(button)) s_Current.button[device] = button;
}
int32_t IO_GetLastButton(int32_t device) { return DeviceInRange(device) ? s_Current.lastButton[device] : 0; }
void IO_SetLastButton(int32_t device, int32_t button) {
  if (DeviceInRange(device) && ButtonInRange(button)) s_Current.lastButton[device] = button;
}
bool IO_WheelUp(int32_t device) { return DeviceInRange(device) && s_Current.wheelUp[device]; }
bool IO_WheelDown(int32_t device) { return DeviceInRange(device) && s_Current.wheelDown[device]; }
int32_t IO_DeviceX(int32_t device) { return DeviceInRange(device) ? s_Current.deviceX[device] : 0; }
int32_t IO_DeviceY(int32_t device) { return DeviceInRange(device) ? s_Current.deviceY[device] : 0; }
int32_t IO_ScreenCursorX() { return s_Current.screenX; }
int32_t IO_ScreenCursorY() { return s_Current.screenY; }

int32_t UTF32_Length(const uint32_t* text) {
  int32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// ---- snapshots and edges ----

void IO_CaptureSnapshot(InputSnapshot* out) {
  out->lastChar = s_Current.lastChar;
  std::memcpy(out->text, s_Current.text, sizeof out->text);
  out->lastKey = s_Current.lastKey;
  out->currentKey = s_Current.currentKey;
  std::memcpy(out->held, s_Current.held, sizeof out->held);
  std::memcpy(out->released, s_Current.released, sizeof out->released);
  std::memcpy(out->pressed, s_Current.pressed, sizeof out->pressed);
  std::memcpy(out->lastButton, s_Current.lastButton, sizeof out->lastButton);
  std::memcpy(out->button, s_Current.button, sizeof out->button);
  std::memcpy(out->mouseHeld, s_Current.mouseHeld, sizeof out->mouseHeld);
  std::memcpy(out->mouseReleased, s_Current.mouseReleased, sizeof out->mouseReleased);
  std::memcpy(out->mousePressed, s_Current.mousePressed, sizeof out->mousePressed);
  std::memcpy(out->wheelUp, s_Current.wheelUp, sizeof out->wheelUp);
  std::memcpy(out->wheelDown, s_Current.wheelDown, sizeof out->wheelDown);
  out->screenX = s_Current.screenX;
  out->screenY = s_Current.screenY;
  out->frameMouseX = s_Current.frameMouseX;
  out->frameMouseY = s_Current.frameMouseY;
  std::memcpy(out->deviceX, s_Current.deviceX, sizeof out->deviceX);
  std::memcpy(out->deviceY, s_Current.deviceY, sizeof out->deviceY);
  out->anyHeldCarry = s_Current.anyHeldCarry;
  out->anyPressedCarry = s_Current.anyPressedCarry;
  out->anyReleasedCarry = s_Current.anyReleasedCarry;
}

void IO_ApplySnapshot(const InputSnapshot& in) {
  s_Current.lastChar = in.lastChar;
  std::memcpy(s_Current.text, in.text, sizeof s_Current.text);
  s_Current.text[KEYBOARD_STRING_MAX] = 0;
  s_TextLength = UTF32_Length(s_Current.text);
  s_Current.lastKey = in.lastKey;
  s_Current.currentKey = in.currentKey;
  std::memcpy(s_Current.held, in.held, sizeof s_Current.held);
  std::memcpy(s_Current.released, in.released, sizeof s_Current.released);
  std::memcpy(s_Current.pressed, in.pressed, sizeof s_Current.pressed);
  std::memcpy(s_Current.lastButton, in.lastButton, sizeof s_Current.lastButton);
  std::memcpy(s_Current.button, in.button, sizeof s_Current.button);
  std::memcpy(s_Current.mouseHeld, in.mouseHeld, sizeof s_Current.mouseHeld);
  std::memcpy(s_Current.mouseReleased, in.mouseReleased, sizeof s_Current.mouseReleased);
  std::memcpy(s_Current.mousePressed, in.mousePressed, sizeof s_Current.mousePressed);
  std::memcpy(s_Current.wheelUp, in.wheelUp, sizeof s_Current.wheelUp);
  std::memcpy(s_Current.wheelDown, in.wheelDown, sizeof s_Current.wheelDown);
  s_Current.screenX = in.screenX;
  s_Current.screenY = in.screenY;
  s_Current.frameMouseX = in.frameMouseX;
  s_Current.frameMouseY = in.frameMouseY;
  std::memcpy(s_Current.deviceX, in.deviceX, sizeof s_Current.deviceX);
  std::memcpy(s_Current.deviceY, in.deviceY, sizeof s_Current.deviceY);
  s_Current.anyHeldCarry = in.anyHeldCarry;
  s_Current.anyPressedCarry = in.anyPressedCarry;
  s_Current.anyReleasedCarry = in.anyReleasedCarry;
}

void IO_MarkKey(int32_t key, InputEdge edge) {
  if (!KeyInRange(key)) return;
  if (edge == INPUT_EDGE_PRESSED) s_Current.pressed[key] = 1;
  else if (edge == INPUT_EDGE_HELD) s_Current.held[key] = 1;
  else s_Current.released[key] = 1;
}

void IO_MarkButton(int32_t device, int32_t button, InputEdge edge) {
  if (!DeviceInRange(device) || !ButtonInRange(button)) return;
  const int32_t b = button - 1;
  if (edge == INPUT_EDGE_PRESSED) s_Current.mousePressed[device][b] = 1;
  else if (edge == INPUT_EDGE_HELD) s_Current.mouseHeld[device][b] = 1;
  else s_Current.mouseReleased[device][b] = 1;
}

void IO_SetRecorderFrameHook(InputFrameHook hook) { s_RecorderHook = hook; }
