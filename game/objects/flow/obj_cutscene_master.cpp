// obj_cutscene_master: the master of cutscene rooms. It keeps the world's time factor with the
// hit pause and slow motion, the game-time frames, the chain windows and the wait counter as
// the level master does, without time-out, game over or recorder; in the bike chase it
// restarts the room once the player is lost, and when it goes the room's temporary blocks
// become solid ones.
#include <cstdint>
#include <iterator>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

constexpr int32_t kRestartButtons[] = {0x8001, 0x8002, 0x8003, 0x8004, 0x8009, 0x8010, 0x800F, 0x800D,
                                       0x800E, 0x8007, 0x8005, 0x8008, 0x8006, 0x800B, 0x800C};
constexpr int32_t kPauseMarker = OBJ_pause;  // the item swapper's and the pause screen's parent

auto& fr = kit::var<"fr">;
auto& slowdown = kit::var<"slowdown">;
auto& new_frame = kit::var<"new_frame">;
auto& wait = kit::var<"wait">;
auto& room = kit::var<"room">;
auto& gameover_timer = kit::var<"gameover_timer">;
auto& freeze_timer = kit::var<"freeze_timer">;
auto& chain_kill = kit::var<"chain_kill">;
auto& chain_kill_timer = kit::var<"chain_kill_timer">;
auto& chain_explosion = kit::var<"chain_explosion">;
auto& chain_explosion_timer = kit::var<"chain_explosion_timer">;
auto& face = kit::var<"face">;

auto& instance_exists = kit::builtin<"instance_exists">;
auto& instance_create = kit::script<"instance_create">;

bool Exists(kit::Body& b, int32_t object) { return kit::truth(b.call(instance_exists, object)); }

void CreateIfMissing(kit::Body& b, int32_t object) {
  if (!Exists(b, object)) b.call(instance_create, 0, 0, object);
}

void CountDownWindow(kit::Obj self, kit::Var& count, kit::Var& timer) {
  if (self.get(count) > 0) {
    self.add(timer, -1.0);
    if (self.get(timer) < 0) self.set(count, 0);
  }
}

}  // namespace

KIT_OBJECT_EVENT(obj_cutscene_master, Create, 0) {
  global.set(new_frame, true);
  global.set(kit::var<"top_floor">, 0);
  self.set(kit::var<"slowdown_death">, false);
  self.set(kit::var<"gameover_slowdown">, 1);
  self.set(gameover_timer, 0);
  self.set(kit::var<"gameover_type">, 0);
  self.set(kit::var<"gameover_text">, "");
  self.set(kit::var<"gameover_special_txt">, "");
  self.set(kit::var<"stop_timer">, false);

  CreateIfMissing(*this, OBJ_musicmaster);
  CreateIfMissing(*this, OBJ_screen);
  CreateIfMissing(*this, OBJ_new_platform_lighting);
  CreateIfMissing(*this, OBJ_drawactors);
  CreateIfMissing(*this, OBJ_camera);
  CreateIfMissing(*this, OBJ_slowdowndarken);
  if (!(global.get(room) == RM_factory_0)) {
    if (!Exists(*this, OBJ_room_seed) || !(at(OBJ_room_seed).get(kit::var<"my_room">) == global.get(room))) {
      call(instance_create, 0, 0, OBJ_room_seed);
    }
  }

  self.set(chain_kill, 0);
  self.set(chain_kill_timer, 0);
  self.set(chain_explosion, 0);
  self.set(chain_explosion_timer, 0);
  global.set(fr, 1);
  global.set(slowdown, 1);
  global.set(kit::var<"bullettime">, false);
  self.set(freeze_timer, 0);
  global.set(kit::var<"player_color">, 0, 16777215);
  global.set(kit::var<"mode">, 0);
  self.set(kit::var<"pulse_alpha">, 0);
  self.set(kit::var<"pulse_timer">, 0);
  self.set(kit::var<"pulse_count">, 0);

  if (Exists(*this, OBJ_respawn_point) && !kit::truth(call(kit::script<"player_exists">, 0))) {
    const kit::Through spawn = at(OBJ_respawn_point);
    call(kit::script<"create_player">, spawn.get(kit::var<"x">), spawn.get(kit::var<"y">), 0, 0);
  }
}

KIT_OBJECT_EVENT(obj_cutscene_master, Step, 0) {
  Value frame = global.get(new_frame);
  if (frame == 1) frame -= 0.0001;  // equals true
  frame = frame - global.get(fr);
  global.set(new_frame, frame <= 0 ? Value(true) : frame);

  // This step's factor, set before the counters below read it.
  if (self.get(freeze_timer) > 0) {
    global.set(fr, 0);
    self.add(freeze_timer, -1.0);
  } else {
    global.set(fr, global.get(slowdown));
  }

  const bool moves = !(global.get(fr) == 0);
  if (moves) {
    if (!kit::truth(global.get(kit::var<"non_timed">))) {
      global.set(kit::var<"time">, global.get(kit::var<"time">) - 1);
    }
    if (global.get(wait) > 0) {
      global.set(wait, global.get(wait) - 1);
      if (global.get(wait) <= 0) global.set(wait, 0);
    }
    CountDownWindow(self, chain_kill, chain_kill_timer);
    CountDownWindow(self, chain_explosion, chain_explosion_timer);
  }

  // The bike chase: once the player is lost, a button starts the room again.
  if (global.get(room) == RM_mansion_bikechase && !Exists(*this, OBJ_player) &&
      Exists(*this, OBJ_cutscene_mansion_bikechase) &&
      !kit::truth(at(OBJ_cutscene_mansion_bikechase).get(kit::var<"end_scene">))) {
    global.set(slowdown, 1);
    self.add(gameover_timer, 1.0);
    Value buttons = kit::new_array();
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kRestartButtons)); ++i) buttons.set(i, kRestartButtons[i]);
    self.set(face, buttons);
    auto& mouse_pressed = kit::builtin<"mouse_check_button_pressed">;
    const bool gamepad = Exists(*this, OBJ_global_controller) &&
                         at(OBJ_global_controller).get(kit::var<"control">) == 1;
    const bool pressed = kit::truth(call(mouse_pressed, 3)) || kit::truth(call(mouse_pressed, 1)) ||
                         kit::truth(call(mouse_pressed, 2)) ||
                         (gamepad && kit::truth(call(kit::script<"controller_check_pressed">, self.get(face))));
    if (pressed && self.get(gameover_timer) > 15 && !Exists(*this, OBJ_gamepaused)) {
      call(kit::script<"clear_screen">);
      call(kit::builtin<"room_goto">, global.get(room));
    }
  }
}

KIT_OBJECT_EVENT(obj_cutscene_master, Step, 1) {
  if (kit::truth(call(kit::script<"controller_check_pressed_ext">, global.get(kit::var<"key_pause">))) &&
      !Exists(*this, kPauseMarker)) {
    call(instance_create, 0, 0, OBJ_gamepaused);
  }
}

// The temporary blocks become solid for good, of the same size (grippable in the haunted finale).
KIT_OBJECT_EVENT(obj_cutscene_master, Destroy, 0) {
  auto& bb = kit::var<"bb">;
  for (kit::Obj block : with(OBJ_temp_block)) {
    const int32_t kind = global.get(room) == RM_haunted_finale2 ? OBJ_grippable : OBJ_block;
    block.set(bb, call(instance_create, block.get(kit::var<"x">), block.get(kit::var<"y">), kind));
    at(block.get(bb)).set(kit::var<"image_yscale">, block.get(kit::var<"image_yscale">));
    at(block.get(bb)).set(kit::var<"image_xscale">, block.get(kit::var<"image_xscale">));
    call(kit::builtin<"instance_destroy">);
  }
}
