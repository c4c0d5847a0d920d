// Input scripts: the keys, mouse and gamepad events of a headless run, one event a line, each
// on the frame it arrives before.
//
//   # a comment; blank lines are skipped
//   <frame> key down|up|repeat <key>         key: a virtual-key code or a name (LEFT, SPACE, A, F1, ...)
//   <frame> char <character or code>
//   <frame> mouse move <x> <y>
//   <frame> mouse down|up <left|right|middle|1|2|3> <x> <y>
//   <frame> wheel up|down
//   <frame> pad <slot 0-3> connect|disconnect
//   <frame> pad <slot 0-3> button <index 0-15> down|up
//   <frame> pad <slot 0-3> axis <index 0-3> <value -1..1>
//
// Frames count from 1 (the first tick); events of frame 1 arrive before the first frame, which
// makes both halves of the input state alike, so scripts press from frame 2 on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vnharness {

struct ScriptedInput {
  enum Kind : int32_t {
    KEY_DOWN, KEY_UP, KEY_REPEAT, CHAR, MOUSE_MOVE, MOUSE_DOWN, MOUSE_UP, WHEEL_UP, WHEEL_DOWN,
    PAD_CONNECT, PAD_DISCONNECT, PAD_BUTTON_DOWN, PAD_BUTTON_UP, PAD_AXIS,
  };
  int64_t frame = 1;
  Kind kind = KEY_DOWN;
  int32_t code = 0;  // key, character, mouse button (1 left, 2 right, 3 middle), pad button or axis
  int32_t x = 0;
  int32_t y = 0;
  int32_t slot = 0;  // pad slot
  float value = 0.0f;
};

constexpr int32_t kScriptPadSlots = 4;
constexpr int32_t kScriptPadButtons = 16;
constexpr int32_t kScriptPadAxes = 4;
constexpr int64_t kScriptMaxFrame = int64_t{1} << 40;

// Parses a whole script; false with "line N: problem" in error (nothing appended) when a line
// is malformed. Events keep the order of their lines within a frame; the result is sorted by
// frame, stably.
bool InputScript_Parse(const std::string& text, std::vector<ScriptedInput>* events, std::string* error);

// The virtual-key code of a key name or number, or -1.
int32_t InputScript_KeyCode(const std::string& name);

}  // namespace vnharness
