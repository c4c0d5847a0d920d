// The interaction family: keyboard_*, mouse_*, io_clear and their neighbours, the input
// variables and the input the event passes read.
#include "engine/runner/builtins/builtins_input.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/core/ref_string.h"
#include "engine/platform/timing.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/platform/input_state.h"
#include "engine/platform/window_geometry.h"
#include "engine/platform/sdl/sdl_gamepad.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/runner/builtins/builtin_vars_internal.h"
#include "engine/platform/console.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/builtins/dialog_builtins.h"
#include "engine/runner/builtins/highscore_builtins.h"
#include "engine/runner/input/gesture_builtins.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/runner_services.h"

namespace {

bool s_NumLockKnown = false;
bool s_NumLock = false;
bool s_DoubleClick = false;

#define INPUT_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void Pump() {
  if (g_ProcessMessages) g_ProcessMessages();
}

void Bool(RValue& result, bool b) { RValueFromReal(&result, b ? 1.0 : 0.0); }

INPUT_BUILTIN(F_KeyboardCheck) {
  if (Builtin_HasArgs(argc, 1)) Bool(result, Keyboard_Check(Arg_GetInt32(args, 0)));
}
INPUT_BUILTIN(F_KeyboardCheckPressed) {
  if (Builtin_HasArgs(argc, 1)) Bool(result, Keyboard_CheckPressed(Arg_GetInt32(args, 0)));
}
INPUT_BUILTIN(F_KeyboardCheckReleased) {
  if (Builtin_HasArgs(argc, 1)) Bool(result, Keyboard_CheckReleased(Arg_GetInt32(args, 0)));
}
INPUT_BUILTIN(F_KeyboardCheckDirect) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t key = Arg_GetInt32(args, 0);
  bool down = false;
  if (key == 1) {
    for (int32_t k = 8; k <= 254 && !down; ++k) down = SdlWindow_KeyDownNow(k);
  } else {
    down = SdlWindow_KeyDownNow(key);
  }
  Bool(result, down);
}
INPUT_BUILTIN(F_KeyboardGetNumlock) { Bool(result, InputBuiltins_NumLock()); }
INPUT_BUILTIN(F_KeyboardSetNumlock) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const bool want = Arg_GetBool(args, 0);
  if (want == InputBuiltins_NumLock()) return;
  // A press and release of Num Lock, through our own queue as the system's would arrive.
  Input_KeyEvent(VKEY_NUMLOCK, true, false);
  Input_KeyEvent(VKEY_NUMLOCK, false, false);
  s_NumLock = want;
}
INPUT_BUILTIN(F_KeyboardKeyPress) {
  if (Builtin_HasArgs(argc, 1)) Input_KeyEvent(Arg_GetInt32(args, 0), true, false);
}
INPUT_BUILTIN(F_KeyboardKeyRelease) {
  if (Builtin_HasArgs(argc, 1)) Input_KeyEvent(Arg_GetInt32(args, 0), false, false);
}
INPUT_BUILTIN(F_KeyboardSetMap) {
  if (Builtin_HasArgs(argc, 2)) IO_SetKeyMap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
INPUT_BUILTIN(F_KeyboardGetMap) {
  if (Builtin_HasArgs(argc, 1)) RValueFromInt(&result, IO_MapKey(Arg_GetInt32(args, 0)));
}
INPUT_BUILTIN(F_KeyboardUnsetMap) { IO_ResetKeyMap(); }
INPUT_BUILTIN(F_KeyboardClear) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t key = Arg_GetInt32(args, 0);
  Pump();
  IO_ClearKey(key);
}
INPUT_BUILTIN(F_IoClear) {
  Pump();
  IO_Clear();
}
INPUT_BUILTIN(F_MouseCheckButton) {
  if (Builtin_HasArgs(argc, 1)) Bool(result, Mouse_CheckButton(Arg_GetInt32(args, 0), 0));
}
INPUT_BUILTIN(F_MouseCheckButtonPressed) {
  if (Builtin_HasArgs(argc, 1)) Bool(result, Mouse_CheckButtonPressed(Arg_GetInt32(args, 0), 0));
}
INPUT_BUILTIN(F_MouseCheckButtonReleased) {
  if (Builtin_HasArgs(argc, 1)) Bool(result, Mouse_CheckButtonReleased(Arg_GetInt32(args, 0), 0));
}
INPUT_BUILTIN(F_MouseWheelUp) { Bool(result, IO_WheelUp(0)); }
INPUT_BUILTIN(F_MouseWheelDown) { Bool(result, IO_WheelDown(0)); }
INPUT_BUILTIN(F_MouseClear) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int32_t button = Arg_GetInt32(args, 0);
  Pump();
  if (button == -1) {
    for (int32_t b = 1; b <= INPUT_BUTTON_COUNT; ++b) IO_Button_Clear(b, 0);
  } else {
    IO_Button_Clear(button, 0);
  }
}
INPUT_BUILTIN(F_DeviceMouseDbclickEnable) {
  if (argc >= 1) s_DoubleClick = Arg_GetBool(args, 0);
}
INPUT_BUILTIN(F_LoadInfo) {
  g_DebugConsole->Output("load_info(str) not supported\n");
  RValueFromReal(&result, 0.0);
}
INPUT_BUILTIN(F_ShowInfo) {
  g_DebugConsole->Output("show_info(str) not supported\n");
  IO_Clear();
}
INPUT_BUILTIN(F_DoNothing) {}

struct Entry {
  const char* name;
  TSLBuiltinFn function;
  int32_t argumentCount;
};

// Compiled code was built against this order.
const Entry kEntries[] = {
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"io_clear", F_IoClear, 0},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"mouse_clear", F_MouseClear, 1},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
    {"load_info", F_LoadInfo, 1},
    {"show_info", F_ShowInfo, 0},
    {"browser_input_capture", F_DoNothing, 1},
};
const Entry kVirtualKeyboard[] = {
    {"keyboard_virtual_show", F_DoNothing, 4},
    {"keyboard_virtual_hide", F_DoNothing, 0},
    {"keyboard_virtual_status", F_DoNothing, 0},
    {"keyboard_virtual_height", F_DoNothing, 0},
};

// ---- the event passes' input ----

bool KeyHeld(int32_t key) { return IO_KeyDown(key); }
bool KeyPressed(int32_t key) { return IO_KeyPressed(key); }
bool KeyReleased(int32_t key) { return IO_KeyReleased(key); }
bool MouseHeld(int32_t button) { return IO_Button_Down(button, 0); }
bool MousePressed(int32_t button) { return IO_Button_Pressed(button, 0); }
bool MouseReleased(int32_t button) { return IO_Button_Released(button, 0); }
bool WheelUp() { return IO_WheelUp(0); }
bool WheelDown() { return IO_WheelDown(0); }
// Window coordinates mapped through the views drawn (or scaled to the room without any).
void MouseRoomPosition(float* x, float* y) {
  Window_MapToRoom(static_cast<float>(IO_DeviceX(0)), static_cast<float>(IO_DeviceY(0)), x, y);
}

bool Joystick(int32_t n, JoystickState* out) {
  return SdlGamepad_LegacyJoystick(n, &out->x, &out->y, &out->buttons);
}

const InputServices kInput = {
    KeyHeld,   KeyPressed, KeyReleased, IO_AnyKeyCarry, IO_AnyPressedCarry, IO_AnyReleasedCarry,
    MouseHeld, MousePressed, MouseReleased, WheelUp, WheelDown, MouseRoomPosition,
    Joystick,
};

// ---- the input variables ----

bool IsString(const RValue* v) { return RValueKindOf(v) == RVK_STRING; }
const char* StringOf(const RValue* v) {
  return v->pRefString && v->pRefString->text ? v->pRefString->text : "";
}

// The last character as UTF-8; a character set from a script is a signed byte, read as Latin-1.
void LastCharText(char* out) {
  uint32_t c = static_cast<uint32_t>(IO_GetLastChar());
  if (static_cast<int32_t>(c) < 0) c &= 0xFF;
  char* p = out;
  if (c == 0) {
  } else if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  *p = '\0';
}

// The first character of UTF-8 text.
int32_t FirstCharacter(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const uint32_t b = p[0];
  if (b < 0x80) return static_cast<int32_t>(b);
  int more = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
  uint32_t c = more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
  for (int i = 1; i <= more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return static_cast<int32_t>(b);
    c = (c << 6) | (p[i] & 0x3F);
  }
  return more ? static_cast<int32_t>(c) : static_cast<int32_t>(b);
}

bool ReadVariable(const char* name, KXObjectBase*, int32_t, RValue* out) {
  using builtin_vars::Real;
  if (!std::strcmp(name, "mouse_x")) return Real(out, Input_GetMouseX(0));
  if (!std::strcmp(name, "mouse_y")) return Real(out, Input_GetMouseY(0));
  if (!std::strcmp(name, "mouse_button")) return Real(out, IO_GetButton(0));
  if (!std::strcmp(name, "mouse_lastbutton")) return Real(out, IO_GetLastButton(0));
  if (!std::strcmp(name, "keyboard_key")) return Real(out, IO_GetCurrentKey());
  if (!std::strcmp(name, "keyboard_lastkey")) return Real(out, IO_GetLastKey());
  if (!std::strcmp(name, "keyboard_lastchar")) {
    char text[8];
    LastCharText(text);
    RValueInitString(out, text);
    return true;
  }
  if (!std::strcmp(name, "keyboard_string")) {
    RValueInitString(out, IO_GetKeyboardString());
    return true;
  }
  GameCores_Missing(name, "its service");
  return false;
}

bool WriteVariable(const char* name, KXObjectBase*, int32_t, const RValue* value) {
  using builtin_vars::Num;
  using builtin_vars::Rounded;
  if (!std::strcmp(name, "keyboard_string")) {
    IO_SetKeyboardString(IsString(value) ? StringOf(value) : nullptr);
    return true;
  }
  if (!std::strcmp(name, "keyboard_lastchar")) {
    if (IsString(value)) IO_SetLastChar(FirstCharacter(StringOf(value)));
    return true;
  }
  if (!std::strcmp(name, "mouse_button")) {
    IO_SetButton(0, Rounded(Num(value)));
    return true;
  }
  if (!std::strcmp(name, "mouse_lastbutton")) {
    IO_SetLastButton(0, Rounded(Num(value)));
    return true;
  }
  if (!std::strcmp(name, "keyboard_key")) {
    IO_SetCurrentKey(Rounded(Num(value)));
    return true;
  }
  if (!std::strcmp(name, "keyboard_lastkey")) {
    IO_SetLastKey(Rounded(Num(value)));
    return true;
  }
  GameCores_Missing(name, "its service");
  return false;
}

const VariableServiceCores kVariables = {ReadVariable, WriteVariable};

}  // namespace

void Function_Interaction() {
  DialogBuiltins_Register();
  HighScoreBuiltins_Register();  // the file is read once start-up knows the save area
  DialogBuiltins_RegisterFileDialogs();
  for (const Entry& e : kEntries) Function_Add(e.name, e.function, e.argumentCount);
  if (g_RunnerOptions.newFormat)
    for (const Entry& e : kVirtualKeyboard) Function_Add(e.name, e.function, e.argumentCount);
  RegisterGestureFunctions();
}

const InputServices* InputBuiltins_Services() { return &kInput; }
const VariableServiceCores* InputBuiltins_Variables() { return &kVariables; }

bool InputBuiltins_NumLock() {
  if (!s_NumLockKnown) {
    s_NumLockKnown = true;
    s_NumLock = SdlWindow_NumLockOn();
  }
  return s_NumLock;
}

void InputBuiltins_ResetNumLock(bool on) {
  s_NumLockKnown = true;
  s_NumLock = on;
}
