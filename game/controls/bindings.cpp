// The bindings of every control: the defaults (for the boot and for the options menu's reset,
// from one table so the two never part) and the active bindings of the current scheme.
#include "game/controls/input_codes.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;
using namespace controls;

template <kit::Text N>
constexpr kit::Var& G = kit::var<N>;

// Virtual-key codes of the default keys.
constexpr double kBackspace = 8;
constexpr double kEnter = 13;
constexpr double kShift = 16;
constexpr double kCtrl = 17;
constexpr double kEscape = 27;
constexpr double kSpace = 32;
constexpr double kLeftArrow = 37;
constexpr double kUpArrow = 38;
constexpr double kRightArrow = 39;
constexpr double kDownArrow = 40;
constexpr double kA = 65;
constexpr double kD = 68;
constexpr double kE = 69;
constexpr double kI = 73;
constexpr double kJ = 74;
constexpr double kK = 75;
constexpr double kL = 76;
constexpr double kQ = 81;
constexpr double kR = 82;
constexpr double kS = 83;
constexpr double kW = 87;

// One rebindable control: its variables and its default codes (element 0, element 1).
struct Control {
  kit::Var* keyboard;         // global keyboard_key_<name>
  kit::Var* gamepad;          // global gamepad_key_<name>
  kit::Var* active;           // global key_<name>
  kit::Var* editingKeyboard;  // the options menu's var_keyboard_key_<name>
  kit::Var* editingGamepad;   // the options menu's var_gamepad_key_<name>
  double keys[2];
  double pad[2];
};

#define CONTROL(name)                                                                                          \
  &G<"keyboard_key_" #name>, &G<"gamepad_key_" #name>, &G<"key_" #name>, &kit::var<"var_keyboard_key_" #name>, \
      &kit::var<"var_gamepad_key_" #name>

constexpr Control kControls[] = {
    {CONTROL(right), {kD, kRightArrow}, {kLeftStickRight, kPadRight}},
    {CONTROL(left), {kA, kLeftArrow}, {kLeftStickLeft, kPadLeft}},
    {CONTROL(up), {kW, kUpArrow}, {kLeftStickUp, kPadUp}},
    {CONTROL(jump), {kW, kUpArrow}, {kPadFaceDown, kUnbound}},
    {CONTROL(crouch), {kS, kDownArrow}, {kLeftStickDown, kPadDown}},
    {CONTROL(confirm), {kSpace, kEnter}, {kPadFaceDown, kUnbound}},
    {CONTROL(back), {kBackspace, kEscape}, {kPadFaceRight, kUnbound}},
    {CONTROL(action), {kSpace, kEnter}, {kPadFaceDown, kUnbound}},
    {CONTROL(interact), {kSpace, kUnbound}, {kPadFaceUp, kUnbound}},
    {CONTROL(walk), {kCtrl, kUnbound}, {kPadFaceUp, kUnbound}},
    {CONTROL(attack), {kMouseLeft, kUnbound}, {kPadFaceLeft, kUnbound}},
    {CONTROL(item), {kMouseRight, kUnbound}, {kPadFaceRight, kUnbound}},
    {CONTROL(roll), {kEnter, kUnbound}, {kPadTriggerR, kPadShoulderR}},
    {CONTROL(bullettime), {kShift, kUnbound}, {kPadTriggerL, kPadShoulderL}},
    {CONTROL(pause), {kEscape, kUnbound}, {kPadStart, kUnbound}},
    {CONTROL(replay_forward), {kRightArrow, kD}, {kPadTriggerR, kPadShoulderR}},
    {CONTROL(replay_rewind), {kLeftArrow, kA}, {kPadTriggerL, kPadShoulderL}},
    {CONTROL(replay_pause), {kSpace, kMouseLeft}, {kPadFaceDown, kUnbound}},
    {CONTROL(replay_eject), {kMouseRight, kUnbound}, {kPadFaceUp, kUnbound}},
    {CONTROL(restart), {kR, kUnbound}, {kUnbound, kUnbound}},
};
#undef CONTROL

// What switches to a scheme, and is never rebound.
constexpr double kKeyboardAnyKey[] = {kMouseLeft, kMouseRight, kAnyKey, kSpace};
constexpr double kGamepadAnyKey[] = {kPadFaceDown, kPadFaceRight, kPadFaceLeft, kPadFaceUp, kPadStart,    kPadBack,
                                     kPadRight,    kPadLeft,      kPadUp,       kPadDown,   kPadTriggerL, kPadShoulderL,
                                     kPadTriggerR, kPadShoulderR, kPadStickL,   kPadStickR};

// The item keys are keyboard keys in both schemes. Each is element 0 of its array, except the
// swap keys, which fill elements 0 to 3 of key_itemswap.
constexpr double kItemSwap[] = {kL, kI, kJ, kK};
struct FixedKey {
  kit::Var* var;
  double code;
};
constexpr FixedKey kFixedKeys[] = {
    {&G<"key_item0">, kL},    {&G<"key_item1">, kI},    {&G<"key_item2">, kJ},       {&G<"key_item3">, kK},
    {&G<"key_nextitem">, kE}, {&G<"key_previtem">, kQ}, {&G<"key_block">, kUnbound},
};

auto& control = kit::var<"control">;
auto& control_type = kit::var<"control_type">;
auto& valid_controls = kit::var<"valid_controls">;

}  // namespace

KIT_SCRIPT(init_controls) {
  const Value scheme = self.get(control);
  if (scheme == 0) {
    for (const Control& c : kControls) global.set(*c.active, global.get(*c.keyboard));
    global.set(G<"key_anykey">, global.get(G<"keyboard_key_anykey">));
  }
  if (scheme == 1) {
    for (const Control& c : kControls) global.set(*c.active, global.get(*c.gamepad));
    global.set(G<"key_anykey">, global.get(G<"gamepad_key_anykey">));
  }
  for (int32_t i = 0; i < 4; ++i) global.set(G<"key_itemswap">, i, kItemSwap[i]);
  for (const FixedKey& k : kFixedKeys) global.set(*k.var, 0, k.code);
  return {};
}

KIT_SCRIPT(init_default_controls) {
  for (const Control& c : kControls) {
    global.set(*c.keyboard, 0, c.keys[0]);
    global.set(*c.keyboard, 1, c.keys[1]);
  }
  for (int32_t i = 0; i < 4; ++i) global.set(G<"keyboard_key_anykey">, i, kKeyboardAnyKey[i]);
  for (const Control& c : kControls) {
    global.set(*c.gamepad, 0, c.pad[0]);
    global.set(*c.gamepad, 1, c.pad[1]);
  }
  for (int32_t i = 0; i < 16; ++i) global.set(G<"gamepad_key_anykey">, i, kGamepadAnyKey[i]);
  return {};
}

// The options menu's reset: the defaults of the page it edits, into its editing copies.
KIT_SCRIPT(init_default_controls_options) {
  const bool keyboardPage = self.get(control_type) == 0;
  for (const Control& c : kControls) {
    kit::Var& copy = keyboardPage ? *c.editingKeyboard : *c.editingGamepad;
    const double* codes = keyboardPage ? c.keys : c.pad;
    self.set(copy, 0, codes[0]);
    self.set(copy, 1, codes[1]);
  }
  self.set(valid_controls, true);
  return {};
}
