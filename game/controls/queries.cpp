// The control queries (held or pressed, with or without scripted input) and the scripts that
// switch scripted input on and off for cutscenes.
#include "game/controls/input_codes.h"
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;
using namespace controls;

auto& control = kit::var<"control">;
auto& controller_slot = kit::var<"controller_slot">;
auto& control_override = kit::var<"control_override">;
auto& override_key = kit::var<"override_key">;
auto& controller_threshold = kit::var<"controller_threshold">;
auto& mode = kit::var<"mode">;
auto& object_index = kit::var<"object_index">;
auto& id = kit::var<"id">;

auto& array_length = kit::builtin<"array_length">;
auto& instance_exists = kit::builtin<"instance_exists">;
auto& gamepad_axis_value = kit::builtin<"gamepad_axis_value">;

enum class Ask { kHeld, kPressed };

// One stick direction: the axis pushed past the threshold (negative or positive side), the
// angle band of the left stick's direction it must also lie in (none for the right stick),
// and the counter of steps pushed that tells a fresh push.
struct Stick {
  double code;
  double axis;
  bool negative;
  double centre;  // degrees; < 0: no angle test
  double spread;  // the difference from centre must stay below this
  kit::Var* counter;
};
constexpr Stick kSticks[] = {
    {kLeftStickLeft, kAxisLeftH, true, 180, 120, &kit::var<"analogue_left_left">},
    {kLeftStickRight, kAxisLeftH, false, 0, 120, &kit::var<"analogue_left_right">},
    {kLeftStickUp, kAxisLeftV, true, 90, 60, &kit::var<"analogue_left_up">},
    {kLeftStickDown, kAxisLeftV, false, 270, 60, &kit::var<"analogue_left_down">},
    {kRightStickLeft, kAxisRightH, true, -1, 0, &kit::var<"analogue_right_left">},
    {kRightStickRight, kAxisRightH, false, -1, 0, &kit::var<"analogue_right_right">},
    {kRightStickUp, kAxisRightV, true, -1, 0, &kit::var<"analogue_right_up">},
    {kRightStickDown, kAxisRightV, false, -1, 0, &kit::var<"analogue_right_down">},
};

const Stick* FindStick(const Value& k) {
  for (const Stick& s : kSticks) {
    if (k == s.code) return &s;
  }
  return nullptr;
}

// The stick is pushed past the threshold (strictly) in the direction, on the owner's slot.
bool StickPushed(kit::Body& b, const Value& slot, const Stick& s) {
  const Value t = b.global.get(controller_threshold);
  const Value h = b.call(gamepad_axis_value, slot, kAxisLeftH);
  const Value v = b.call(gamepad_axis_value, slot, kAxisLeftV);
  const Value direction = b.call(kit::builtin<"point_direction">, 0, 0, h, v);
  const Value value = b.call(gamepad_axis_value, slot, s.axis);
  const bool past = s.negative ? value < 0.0 - t : value > t;
  if (!past || s.centre < 0) return past;
  const Value difference = b.call(kit::builtin<"abs">, b.call(kit::builtin<"angle_difference">, s.centre, direction));
  return difference < s.spread;
}

// Who answers for the devices: the global controller, or in the versus mode a player object
// itself (not a child of it), so each player reads its own device.
Value InputOwner(kit::Body& b, bool versus) {
  if (versus && b.global.get(mode) == 1 &&
      b.call(kit::builtin<"object_get_name">, b.self.get(object_index)) == Value("obj_player")) {
    return b.self.get(id);
  }
  return OBJ_global_controller;
}

// Scripted input: the control is held (and pressed) when the scripted code list holds the
// binding's first code. Real input is not consulted.
bool ScriptedHolds(kit::Body& b, const Value& keys) {
  const Value list = b.at(OBJ_global_controller).get(override_key);
  const Value n = b.call(array_length, list);
  for (int32_t i = 0; i < n; ++i) {
    if (list[i] == keys[0]) return true;
  }
  return false;
}

// Any code of keys held (or pressed this step) on the owner's device.
bool DeviceAnswers(kit::Body& b, const Value& owner, const Value& keys, Ask ask) {
  const bool held = ask == Ask::kHeld;
  kit::Builtin& mouse = held ? kit::builtin<"mouse_check_button"> : kit::builtin<"mouse_check_button_pressed">;
  kit::Builtin& keyboard = held ? kit::builtin<"keyboard_check"> : kit::builtin<"keyboard_check_pressed">;
  kit::Builtin& button = held ? kit::builtin<"gamepad_button_check"> : kit::builtin<"gamepad_button_check_pressed">;
  const Value scheme = b.at(owner).get(control);
  const Value slot = b.at(owner).get(controller_slot);
  const Value n = b.call(array_length, keys);
  for (int32_t i = 0; i < n; ++i) {
    const Value k = keys[i];
    if (scheme == 0) {
      if (k == kMouseLeft || k == kMouseRight || k == kMouseMiddle) {
        if (kit::truth(b.call(mouse, k))) return true;
      } else if (k == kAnyKey) {
        // Key code 1 asks for any key; the scan ends here whatever follows.
        return kit::truth(b.call(keyboard, 1));
      } else if (kit::truth(b.call(keyboard, k))) {
        return true;
      }
    } else if (const Stick* s = FindStick(k)) {
      if (held ? StickPushed(b, slot, *s) : b.at(owner).get(*s->counter) == 1) return true;
    } else if (kit::truth(b.call(button, slot, k))) {
      return true;
    }
  }
  return false;
}

// The queries that may answer for a versus player, and only while their owner exists.
Value Check(kit::Body& b, const Value& keys, Ask ask, bool scripted) {
  const Value owner = InputOwner(b, true);
  if (!kit::truth(b.call(instance_exists, owner))) return false;
  if (scripted && kit::truth(b.at(OBJ_global_controller).get(control_override))) return ScriptedHolds(b, keys);
  return DeviceAnswers(b, owner, keys, ask);
}

auto& empty_array = kit::var<"empty_array">;

}  // namespace

KIT_SCRIPT(controller_check) { return Check(*this, arg(0), Ask::kHeld, true); }
KIT_SCRIPT(controller_check_ext) { return Check(*this, arg(0), Ask::kHeld, false); }
KIT_SCRIPT(controller_check_pressed) { return Check(*this, arg(0), Ask::kPressed, true); }
// Menus: always the global controller, which is taken to exist.
KIT_SCRIPT(controller_check_pressed_ext) { return DeviceAnswers(*this, OBJ_global_controller, arg(0), Ask::kPressed); }

// Scripted input on, with an empty code list; players move at their base speeds meanwhile.
KIT_SCRIPT(override_control_init) {
  at(OBJ_global_controller).set(control_override, true);
  self.set(empty_array, kit::new_array());
  at(OBJ_global_controller).set(override_key, self.get(empty_array));
  for (kit::Obj p : with(OBJ_player)) {
    p.set(kit::var<"max_hsp">, p.get(kit::var<"base_max_hsp">));
    p.set(kit::var<"roll_spd">, p.get(kit::var<"base_roll_spd">));
  }
  return {};
}

// Scripted input off (the code list stays as it is); players get their own speeds back.
KIT_SCRIPT(override_control_end) {
  at(OBJ_global_controller).set(control_override, false);
  for (kit::Obj p : with(OBJ_player)) {
    p.set(kit::var<"max_hsp">, p.get(kit::var<"true_max_hsp">));
    p.set(kit::var<"roll_spd">, p.get(kit::var<"true_roll_spd">));
  }
  return {};
}
