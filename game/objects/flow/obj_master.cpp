// obj_master: the master of every level room. It alone writes the world's time factor
// global.fr each step (hit pause, slow motion, the slowdown after a death), keeps the time
// limit and the whole game-time frames, places the exit arrow once the room is clear, runs the
// game-over timer and its overlay, restarts the level through the recorder, spawns a missing
// player and opens the pause screen. Its create event makes the missing service objects.
#include <cstdint>
#include <iterator>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

// Object the data file knows only by index: while it exists the overlay is not drawn.
constexpr int32_t kOverlayHider = 955;
// The pause marker: the item swapper and the pause screen are its children. While it exists
// the swapper (or the pause screen) owns the time factor and the pause control opens nothing.
constexpr int32_t kPauseMarker = OBJ_pause;

// The dying state of the player.
constexpr int32_t kStateDying = 16;

// Gamepad buttons that restart after a game over: every code from 0x8001 to 0x8010 but 0x800A.
constexpr int32_t kRestartButtons[] = {0x8001, 0x8002, 0x8003, 0x8004, 0x8009, 0x8010, 0x800F, 0x800D,
                                       0x800E, 0x8007, 0x8005, 0x8008, 0x8006, 0x800B, 0x800C};

// The game-over messages by type (killed, out of time, seen) and the restart hints.
constexpr int32_t kGameOverText[] = {81, 82, 83};
constexpr int32_t kHintGamepad = 84;
constexpr int32_t kHintMouse = 85;

constexpr double kWhite = 16777215;
constexpr double kAqua = 16776960;
constexpr double kPurple = 8388736;

auto& fr = kit::var<"fr">;
auto& slowdown = kit::var<"slowdown">;
auto& new_frame = kit::var<"new_frame">;
auto& time = kit::var<"time">;
auto& max_time = kit::var<"max_time">;
auto& non_timed = kit::var<"non_timed">;
auto& wait = kit::var<"wait">;
auto& can_restart = kit::var<"can_restart">;
auto& room = kit::var<"room">;

auto& gsp = kit::var<"gsp">;
auto& gameover_text = kit::var<"gameover_text">;
auto& gameover_timer = kit::var<"gameover_timer">;
auto& gameover_slowdown = kit::var<"gameover_slowdown">;
auto& slowdown_death = kit::var<"slowdown_death">;
auto& gameover_type = kit::var<"gameover_type">;
auto& gameover_special_txt = kit::var<"gameover_special_txt">;
auto& stop_timer = kit::var<"stop_timer">;
auto& pulse_alpha = kit::var<"pulse_alpha">;
auto& pulse_timer = kit::var<"pulse_timer">;
auto& pulse_count = kit::var<"pulse_count">;
auto& freeze_timer = kit::var<"freeze_timer">;
auto& chain_kill = kit::var<"chain_kill">;
auto& chain_kill_timer = kit::var<"chain_kill_timer">;
auto& chain_explosion = kit::var<"chain_explosion">;
auto& chain_explosion_timer = kit::var<"chain_explosion_timer">;
auto& face = kit::var<"face">;
auto& box_offset = kit::var<"box_offset">;

auto& play = kit::var<"play">;
auto& invincible = kit::var<"invincible">;
auto& state = kit::var<"state">;
auto& trigger = kit::var<"trigger">;

auto& instance_exists = kit::builtin<"instance_exists">;
auto& instance_create = kit::script<"instance_create">;
auto& controller_check_pressed_ext = kit::script<"controller_check_pressed_ext">;
auto& clear_screen = kit::script<"clear_screen">;
auto& get_misc_text = kit::script<"get_misc_text">;
auto& draw_rect_col = kit::script<"draw_rect_col">;
auto& draw_set_alpha = kit::builtin<"draw_set_alpha">;

bool Exists(kit::Body& b, int32_t object) { return kit::truth(b.call(instance_exists, object)); }

// The global controller's flags; with no controller there is no scripted control and the
// keyboard is in use.
bool ControlOverride(kit::Body& b) {
  return Exists(b, OBJ_global_controller) &&
         kit::truth(b.at(OBJ_global_controller).get(kit::var<"control_override">));
}
bool GamepadInUse(kit::Body& b) {
  return Exists(b, OBJ_global_controller) && b.at(OBJ_global_controller).get(kit::var<"control">) == 1;
}

// The recorder is there and not playing back (so the level is live).
bool RecorderIdle(kit::Body& b) { return Exists(b, OBJ_record) && !kit::truth(b.at(OBJ_record).get(play)); }

bool WorldMoves(kit::Body& b) { return !(b.global.get(fr) == 0); }

// The recorder rewinds the level to its start.
void Restart(kit::Body& b) {
  b.call(clear_screen);
  for (kit::Obj r : b.with(OBJ_record)) r.set(play, true);
}

// A window counter runs while its timer lasts, and ends when the timer goes below 0.
void CountDownWindow(kit::Obj self, kit::Var& count, kit::Var& timer) {
  if (self.get(count) > 0) {
    self.add(timer, -1.0);
    if (self.get(timer) < 0) self.set(count, 0);
  }
}

void CreateIfMissing(kit::Body& b, int32_t object) {
  if (!Exists(b, object)) b.call(instance_create, 0, 0, object);
}

// Every player not yet invincible starts dying.
void KillPlayers(kit::Body& b) {
  for (kit::Obj p : b.with(OBJ_player)) {
    if (!kit::truth(p.get(invincible))) {
      p.set(state, kStateDying);
      p.set(trigger, false);
    }
  }
}

}  // namespace

KIT_OBJECT_EVENT(obj_master, Create, 0) {
  global.set(new_frame, true);
  global.set(kit::var<"top_floor">, 0);
  self.set(gsp, 0);
  self.set(gameover_text, "");
  self.set(gameover_timer, 0);
  self.set(gameover_slowdown, 1);
  self.set(slowdown_death, false);
  self.set(gameover_type, -1);
  self.set(gameover_special_txt, "");

  CreateIfMissing(*this, OBJ_screen);
  CreateIfMissing(*this, OBJ_new_platform_lighting);
  CreateIfMissing(*this, OBJ_drawactors);
  CreateIfMissing(*this, OBJ_camera);
  CreateIfMissing(*this, OBJ_record);
  const bool replaying = Exists(*this, OBJ_bunker_replaymaster) &&
                         kit::truth(at(OBJ_bunker_replaymaster).get(kit::var<"playback">));
  if (!replaying) {
    const Value r = global.get(room);
    if (!Exists(*this, OBJ_zoomblur) && !(r == RM_club_0) && !(r == RM_club_7)) {
      call(instance_create, 0, 0, OBJ_zoomblur);
    }
    if (!Exists(*this, OBJ_blink) && !Exists(*this, OBJ_drug_sequence)) call(instance_create, 0, 0, OBJ_blink);
  }
  CreateIfMissing(*this, OBJ_slowdowndarken);
  CreateIfMissing(*this, OBJ_musicmaster);
  if (!Exists(*this, OBJ_cursor)) {
    call(instance_create, global.get(kit::var<"mouse_xposition">), global.get(kit::var<"mouse_yposition">),
         OBJ_cursor);
  }
  // A seed left by another room gets a new one beside it.
  if (!(global.get(room) == RM_factory_0)) {
    if (!Exists(*this, OBJ_room_seed) || !(at(OBJ_room_seed).get(kit::var<"my_room">) == global.get(room))) {
      call(instance_create, 0, 0, OBJ_room_seed);
    }
  }

  global.set(kit::var<"mode">, 0);
  global.set(max_time, 4000);
  global.set(time, global.get(max_time));
  self.set(stop_timer, false);
  self.set(pulse_alpha, 0);
  self.set(pulse_timer, 0);
  self.set(pulse_count, 0);
  global.set(fr, 1);
  global.set(slowdown, 1);
  global.set(kit::var<"bullettime">, false);
  self.set(freeze_timer, 0);
  self.set(chain_kill, 0);
  self.set(chain_kill_timer, 0);
  self.set(chain_explosion, 0);
  self.set(chain_explosion_timer, 0);
  global.set(kit::var<"player_color">, 0, kWhite);
}

KIT_OBJECT_EVENT(obj_master, Step, 0) {
  // The restart control works at any time the room allows it.
  if (kit::truth(call(controller_check_pressed_ext, global.get(kit::var<"key_restart">))) &&
      Exists(*this, OBJ_record) && kit::truth(global.get(can_restart))) {
    Restart(*this);
  }

  if (WorldMoves(*this)) {
    CountDownWindow(self, chain_kill, chain_kill_timer);
    CountDownWindow(self, chain_explosion, chain_explosion_timer);
  }

  // A whole unit of game time is complete once the factors since the last one add up to 1.
  Value frame = global.get(new_frame);
  if (frame == 1) frame -= 0.0001;  // equals true
  frame = frame - global.get(fr);
  global.set(new_frame, frame <= 0 ? Value(true) : frame);

  // The room is clear: one arrow at the exit's centre.
  if (!Exists(*this, OBJ_enemy) && !Exists(*this, OBJ_elevator_gangster) && !Exists(*this, OBJ_go_arrow) &&
      RecorderIdle(*this) && Exists(*this, OBJ_level_end)) {
    const kit::Through exit = at(OBJ_level_end);
    const Value sprite = exit.get(kit::var<"sprite_index">);
    const Value w = call(kit::builtin<"sprite_get_width">, sprite) * exit.get(kit::var<"image_xscale">);
    const Value h = call(kit::builtin<"sprite_get_height">, sprite) * exit.get(kit::var<"image_yscale">);
    call(instance_create, exit.get(kit::var<"x">) + w / 2, exit.get(kit::var<"y">) + h / 2, OBJ_go_arrow);
  }

  // The time limit counts one per step while the world moves, whatever the slow motion.
  if (WorldMoves(*this)) {
    if (!Exists(*this, OBJ_stage_clear) && !ControlOverride(*this) && !kit::truth(global.get(non_timed)) &&
        !kit::truth(self.get(stop_timer))) {
      global.set(time, global.get(time) - 1);
    }
    if (global.get(wait) > 0) {
      global.set(wait, global.get(wait) - 1);
      if (global.get(wait) <= 0) global.set(wait, 0);
    }
  }

  if (global.get(time) <= 0) {
    global.set(time, 0);
    KillPlayers(*this);
  }

  // Slow motion ends while a cutscene holds the controls, except in the dragon's dash.
  if (ControlOverride(*this) && Exists(*this, OBJ_player)) {
    for (kit::Obj p : with(OBJ_player)) {
      if (!(kit::truth(p.get(kit::var<"is_dragon">)) && p.get(kit::var<"dragon_dash_state">) == 1)) {
        at(OBJ_player).set(kit::var<"bullettime">, false);
      }
    }
  }

  // A dying player (made invincible) or a game over of any type: the world slows down.
  if (Exists(*this, OBJ_player) &&
      (kit::truth(at(OBJ_player).get(invincible)) || !(self.get(gameover_type) == -1))) {
    self.add(gameover_timer, 1.0);
    if (WorldMoves(*this)) {
      if (self.get(gameover_slowdown) > 0.2) self.add(gameover_slowdown, -0.12);
      self.set(gameover_slowdown, self.get(gameover_slowdown) - self.get(gsp));
      self.add(gsp, 0.00015);
      if (self.get(gameover_slowdown) <= 0) self.set(gameover_slowdown, 0);
    }
  }

  // The factor for the next step: frozen by a hit pause, else as the play or the game over asks.
  if (self.get(freeze_timer) > 0) {
    global.set(fr, 0);
    self.add(freeze_timer, -1.0);
  } else if (!Exists(*this, kPauseMarker)) {
    if (self.get(gameover_timer) <= 0) {
      global.set(fr, global.get(slowdown));
    } else if (kit::truth(self.get(slowdown_death))) {
      global.set(fr, self.get(gameover_slowdown));
    } else {
      global.set(fr, 1);
    }
  }

  if (global.get(kit::var<"mode">) == 0 && !kit::truth(call(kit::script<"player_exists">, 0)) &&
      RecorderIdle(*this) && Exists(*this, OBJ_respawn_point)) {
    const kit::Through spawn = at(OBJ_respawn_point);
    call(kit::script<"create_player">, spawn.get(kit::var<"x">), spawn.get(kit::var<"y">), 0, 0);
  }

  Value buttons = kit::new_array();
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kRestartButtons)); ++i) buttons.set(i, kRestartButtons[i]);
  self.set(face, buttons);

  // Any button restarts once the game over has shown for a moment, unless the game is paused.
  auto& mouse_pressed = kit::builtin<"mouse_check_button_pressed">;
  const bool pressed = kit::truth(call(mouse_pressed, 3)) || kit::truth(call(mouse_pressed, 1)) ||
                       kit::truth(call(mouse_pressed, 2)) ||
                       (GamepadInUse(*this) && kit::truth(call(controller_check_pressed_ext, self.get(face))));
  if (pressed && self.get(gameover_timer) > 15 && RecorderIdle(*this) && !Exists(*this, OBJ_gamepaused)) {
    Restart(*this);
  }
}

KIT_OBJECT_EVENT(obj_master, Step, 1) {
  if (kit::truth(call(controller_check_pressed_ext, global.get(kit::var<"key_pause">))) &&
      !Exists(*this, kPauseMarker)) {
    call(instance_create, 0, 0, OBJ_gamepaused);
  }
}

KIT_OBJECT_EVENT(obj_master, Draw, 0) {
  const Value xview = global.get(kit::var<"xview">);
  const Value yview = global.get(kit::var<"yview">);
  const Value wview = global.get(kit::var<"wview">);
  const Value hview = global.get(kit::var<"hview">);
  const Value cx = xview + wview / 2;
  const Value cy = yview + hview / 2;

  const bool rewinding = Exists(*this, OBJ_record) && kit::truth(at(OBJ_record).get(play));
  if (self.get(gameover_timer) > 10 && !rewinding) {
    // The type is fixed the first time the overlay is due.
    if (self.get(gameover_type) == -1) {
      self.set(gameover_type, 0);
      if (global.get(time) <= 0) self.set(gameover_type, 1);
    }
    if (self.get(gameover_type) == 2) {
      self.set(slowdown_death, true);
      KillPlayers(*this);
    }

    // The message and its restart hint are built once, for the device in use then.
    if (self.get(gameover_text) == "") {
      const Value special = self.get(gameover_special_txt);
      if (special == "") {
        const Value type = self.get(gameover_type);
        for (int32_t t = 0; t < static_cast<int32_t>(std::size(kGameOverText)); ++t) {
          if (type == t) self.set(gameover_text, self.get(gameover_text) + call(get_misc_text, kGameOverText[t]));
        }
      } else {
        self.set(gameover_text, special);
      }
      const int32_t hint = GamepadInUse(*this) ? kHintGamepad : kHintMouse;
      self.set(gameover_text, kit::concat(self.get(gameover_text), "\n\n", call(get_misc_text, hint)));
    }

    if (!Exists(*this, kOverlayHider)) {
      call(kit::script<"draw_set_font_localized">, global.get(kit::var<"font_textbox">));
      call(kit::builtin<"draw_set_halign">, 1);
      call(kit::builtin<"draw_set_valign">, 1);
      call(draw_set_alpha, 0.2);
      const Value text = self.get(gameover_text);
      const Value w = call(kit::builtin<"string_width">, text);
      const Value h = call(kit::builtin<"string_height">, text);
      // Five overlapping translucent boxes, darkest near the text (drawn at scale 2).
      for (self.set(box_offset, 10); self.get(box_offset) <= 50; self.add(box_offset, 10.0)) {
        const Value o = self.get(box_offset);
        call(draw_rect_col, cx - w - o, cy - h - o, cx + w + o, cy + h + o, 0, false);
      }
      call(draw_set_alpha, 1);
      auto& draw_text = kit::script<"draw_text_scaled_transformed_colour">;
      const bool paused = Exists(*this, OBJ_gamepaused);
      // Paused, the message holds still; else each layer flickers on its own.
      const Value first = paused ? Value(0.75) : 1 - call(kit::builtin<"random">, 0.5);
      call(draw_text, cx - 1, cy, text, 2, 2, 0, kAqua, kAqua, kAqua, kAqua, first);
      call(kit::builtin<"gpu_set_blendmode">, 1);
      const Value second = paused ? Value(0.75) : 1 - call(kit::builtin<"random">, 0.5);
      call(draw_text, cx + 1, cy, text, 2, 2, 0, kPurple, kPurple, kPurple, kPurple, second);
      call(kit::builtin<"gpu_set_blendmode">, 0);
    }
  } else if (WorldMoves(*this) && kit::truth(global.get(kit::var<"fighting">)) && Exists(*this, OBJ_player) &&
             !Exists(*this, OBJ_stage_clear) && !ControlOverride(*this) && !kit::truth(self.get(stop_timer)) &&
             !kit::truth(global.get(non_timed)) && global.get(time) < 800) {
    // The low-time pulse comes faster and brighter with each one.
    self.add(pulse_timer, -1.0);
    if (self.get(pulse_timer) < 0) {
      self.add(pulse_count, 1.0);
      self.set(pulse_timer, 70 - 3 * self.get(pulse_count));
      self.set(pulse_alpha, 0.05 + self.get(pulse_count) / 30);
    }
  }

  if (self.get(pulse_alpha) > 0) {
    self.add(pulse_alpha, -0.005);
    call(draw_set_alpha, self.get(pulse_alpha));
    call(draw_rect_col, xview, yview, xview + wview, yview + hview, kPurple, false);
    call(draw_set_alpha, 1);
  }
}
