// obj_global_controller: the game's input controller. It picks the control scheme and the pad
// slot, holds scripted input, counts stick pushes, places the game's own pointer (locking it
// in the window when the options allow), turns screen shake into pad vibration and, in versus
// mode, keeps the application surface at the GUI layer's size.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

constexpr kit::Var* kStickCounters[] = {
    &V<"analogue_left_left">,  &V<"analogue_left_right">,  &V<"analogue_left_up">,  &V<"analogue_left_down">,
    &V<"analogue_right_left">, &V<"analogue_right_right">, &V<"analogue_right_up">, &V<"analogue_right_down">,
};

// Steps between two pad-slot scans.
constexpr double kScanInterval = 60;
// Steps in which the surface fit runs after a room start or F4.
constexpr double kSurfaceChecks = 3;

}  // namespace

KIT_OBJECT_EVENT(obj_global_controller, Create, 0) {
  self.set(V<"controller_slot">, 0);
  self.set(V<"control">, 0);
  self.set(V<"control_override">, false);
  Value keys = kit::new_array();
  keys.set(0, -1);
  self.set(V<"override_key">, keys);
  for (kit::Var* counter : kStickCounters) self.set(*counter, 0);
  call(kit::script<"init_controls">);
  self.set(V<"test_change">, 0);
  self.set(V<"lock_cursor">, false);
  global.set(V<"mouse_xposition">, global.get(V<"mouse_x">));
  global.set(V<"mouse_yposition">, global.get(V<"mouse_y">));
  self.set(V<"mouse_xpos">, call(B<"window_get_width">) / 2);
  self.set(V<"mouse_ypos">, call(B<"window_get_height">) / 2);
  self.set(V<"reset_pos">, true);
  self.set(V<"reset_cursor">, false);
  self.set(V<"shake_amt">, 0);
  self.set(V<"update_controller_timer">, 0);
  self.set(V<"update_cursor_delay">, 0);
  self.set(V<"prev_room">, global.get(V<"room">));
}

// Begin step: the cursor's shape, then where the game's pointer is.
KIT_OBJECT_EVENT(obj_global_controller, Step, 1) {
  bool free = false;
  const bool keyboard = self.get(V<"control">) == 0;
  if (keyboard && !kit::truth(call(B<"instance_exists">, OBJ_replay_controller)) &&
      kit::truth(call(B<"instance_exists">, OBJ_cursor)) && !kit::truth(global.get(V<"gifmode">)) &&
      !kit::truth(call(B<"instance_exists">, OBJ_optionsmenu))) {
    call(B<"window_set_cursor">, -1);
  } else if ((kit::truth(global.get(V<"fullscreen">)) && !kit::truth(global.get(V<"speedrun">))) ||
             self.get(V<"control">) == 1) {
    call(B<"window_set_cursor">, -1);
  } else {
    call(B<"window_set_cursor">, 0);
    free = true;
  }

  if (!kit::truth(self.get(V<"lock_cursor">)) &&
      kit::truth(call(kit::script<"controller_check_pressed_ext">, global.get(V<"key_anykey">)))) {
    self.set(V<"lock_cursor">, true);
  }

  if (self.get(V<"update_cursor_delay">) > 0) {
    self.add(V<"update_cursor_delay">, -1.0);
    free = true;
  }

  const Value lockOption = global.get(V<"cursor_lock">);
  const bool lockAllowed = (lockOption == 1 && kit::truth(call(B<"window_get_fullscreen">))) || lockOption == 2;
  if (!free && self.get(V<"control">) == 0 && lockAllowed && kit::truth(call(B<"window_has_focus">)) &&
      kit::truth(self.get(V<"lock_cursor">))) {
    const Value camera = call(B<"view_get_camera">, global.get(V<"view_current">));
    const Value vx = call(B<"camera_get_view_x">, camera);
    const Value vy = call(B<"camera_get_view_y">, camera);
    const Value vw = call(B<"camera_get_view_width">, camera);
    const Value vh = call(B<"camera_get_view_height">, camera);
    const Value width = call(B<"window_get_width">);
    const Value height = call(B<"window_get_height">);
    const Value cx = call(B<"ceil">, width / 2);
    const Value cy = call(B<"ceil">, height / 2);
    Value k = call(B<"min">, width / global.get(V<"screen_width_real">), height / global.get(V<"screen_height_real">));
    // A window of no size gives no scale; the pointer then stays where it is.
    if (!(k == 0)) k = 1.0 / k;
    if (kit::truth(self.get(V<"reset_pos">))) {
      self.set(V<"reset_pos">, false);
      self.set(V<"mouse_xpos">, global.get(V<"mouse_xposition">) - vx);
      self.set(V<"mouse_ypos">, global.get(V<"mouse_yposition">) - vy);
    } else {
      self.set(V<"mouse_xpos">, self.get(V<"mouse_xpos">) + (call(B<"window_mouse_get_x">) - cx) * k);
      self.set(V<"mouse_ypos">, self.get(V<"mouse_ypos">) + (call(B<"window_mouse_get_y">) - cy) * k);
    }
    self.set(V<"mouse_xpos">, call(B<"clamp">, self.get(V<"mouse_xpos">), 0, vw));
    self.set(V<"mouse_ypos">, call(B<"clamp">, self.get(V<"mouse_ypos">), 0, vh));
    global.set(V<"mouse_xposition">, vx + self.get(V<"mouse_xpos">));
    global.set(V<"mouse_yposition">, vy + self.get(V<"mouse_ypos">));
    call(B<"window_mouse_set">, cx, cy);
    self.set(V<"reset_cursor">, true);
    return;
  }

  if (kit::truth(self.get(V<"reset_cursor">))) {
    // Put the system pointer where the locked pointer is on the screen, bars included.
    const Value width = call(B<"window_get_width">);
    const Value height = call(B<"window_get_height">);
    const Value rw = width / global.get(V<"screen_width_real">);
    const Value rh = height / global.get(V<"screen_height_real">);
    const Value k = call(B<"min">, rw, rh);
    Value px = self.get(V<"mouse_xpos">) * k;
    Value py = self.get(V<"mouse_ypos">) * k;
    if (rh > k) py = py + (height - global.get(V<"screen_height_real">) * k) / 2;
    if (rw > k) px = px + (width - global.get(V<"screen_width_real">) * k) / 2;
    call(B<"window_mouse_set">, px, py);
    self.set(V<"reset_cursor">, false);
  }
  global.set(V<"mouse_xposition">, global.get(V<"mouse_x">));
  global.set(V<"mouse_yposition">, global.get(V<"mouse_y">));
  self.set(V<"reset_pos">, true);
}

// Step: pad slot, control scheme, bindings, stick counters, surface checks.
KIT_OBJECT_EVENT(obj_global_controller, Step, 0) {
  bool gamepad = self.get(V<"control">) == 1;

  self.add(V<"update_controller_timer">, -1.0);
  if (self.get(V<"update_controller_timer">) <= 0) {
    self.set(V<"update_controller_timer">, kScanInterval);
    const Value count = call(B<"gamepad_get_device_count">);
    for (int32_t i = 0; Value(i) < count; ++i) {
      if (!kit::truth(call(B<"gamepad_is_connected">, i))) continue;
      self.set(V<"controller_slot">, i);
      for (kit::Obj player : with(Value(OBJ_player))) player.set(V<"controller_slot">, i);
      break;
    }
  }

  // The pressed test reads the devices of `control`: flip it to test the other scheme.
  if (gamepad) {
    self.set(V<"control">, 0);
    if (kit::truth(call(kit::script<"controller_check_pressed_ext">, global.get(V<"keyboard_key_anykey">)))) {
      call(B<"show_debug_message">, "Switch control scheme to keyboard");
      gamepad = false;
    }
    self.set(V<"control">, 1);
  } else {
    self.set(V<"control">, 1);
    if (kit::truth(call(kit::script<"controller_check_pressed_ext">, global.get(V<"gamepad_key_anykey">)))) {
      call(B<"show_debug_message">, "Switch control scheme to gamepad");
      gamepad = true;
    }
    self.set(V<"control">, 0);
  }
  if (gamepad && self.get(V<"control">) == 0) {
    self.set(V<"control">, 1);
    call(kit::script<"init_controls">);
  }
  if (!gamepad && self.get(V<"control">) == 1) {
    self.set(V<"control">, 0);
    call(kit::script<"init_controls">);
  }
  if (kit::truth(global.get(V<"updated_controls">))) {
    call(kit::script<"init_controls">);
    global.set(V<"updated_controls">, false);
  }
  if (self.get(V<"control">) == 1) call(kit::script<"player_analogue_pressed_check">);
  if (self.get(V<"test_change">) > 0) {
    self.add(V<"test_change">, -1.0);
    call(B<"event_user">, 0);
  }
}

// End step: screen shake as pad vibration, stopped below the option's level.
KIT_OBJECT_EVENT(obj_global_controller, Step, 2) {
  if (self.get(V<"shake_amt">) <= 0) return;
  if (self.get(V<"control">) == 1) {
    const Value v = global.get(V<"controller_vibration">);
    const Value shake = self.get(V<"shake_amt">);
    if (shake > 35 - 30 * v && v > 0) {
      const Value a = call(B<"clamp">, shake / 100, 0, 1);
      call(B<"gamepad_set_vibration">, self.get(V<"controller_slot">), a, a);
    } else {
      call(B<"gamepad_set_vibration">, self.get(V<"controller_slot">), 0, 0);
    }
  }
  self.add(V<"shake_amt">, -3.0);
}

KIT_OBJECT_EVENT(obj_global_controller, Other, 4) {
  self.set(V<"control_override">, false);
  self.set(V<"test_change">, kSurfaceChecks);
  const Value room = global.get(V<"room">);
  if (!(self.get(V<"prev_room">) == room)) {
    self.set(V<"update_cursor_delay">, 2);
    self.set(V<"prev_room">, room);
  }
}

// User event 0: in versus mode the application surface takes the GUI layer's size.
KIT_OBJECT_EVENT(obj_global_controller, Other, 10) {
  if (!(global.get(V<"mode">) == 1)) return;
  const Value surface = global.get(V<"application_surface">);
  const Value guiWidth = call(B<"display_get_gui_width">);
  const Value guiHeight = call(B<"display_get_gui_height">);
  if (!(call(B<"surface_get_width">, surface) == guiWidth) || !(call(B<"surface_get_height">, surface) == guiHeight)) {
    call(B<"surface_resize">, surface, guiWidth, guiHeight);
  }
}

KIT_OBJECT_EVENT(obj_global_controller, KeyPress, 115) { self.set(V<"test_change">, kSurfaceChecks); }
