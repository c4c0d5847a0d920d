// The story's order: the wipe and fade room transitions, the room that follows the current
// scene (unlocking the next stage when the furthest one is left, saving the progress), and the
// completion of a stage at the end of its home scene.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& scene = V<"scene">;
auto& stage = V<"stage">;
auto& current_scene = V<"current_scene">;
auto& continue_room = V<"continue_room">;
auto& level_unlocked = V<"level_unlocked">;
auto& level_unlocked_scene = V<"level_unlocked_scene">;
auto& bb = V<"bb">;
auto& goto_room = V<"goto">;

// Stage 4 is never entered in story order: the stage after 3 is 5.
constexpr int kSkippedStage = 4;

}  // namespace

KIT_SCRIPT(room_transition) {
  call(kit::builtin<"show_debug_message">,
       kit::concat("room transition to: ", call(kit::builtin<"room_get_name">, arg(0))));
  if (!kit::truth(call(kit::builtin<"instance_exists">, OBJ_transition))) {
    self.set(bb, call(kit::script<"instance_create">, 0, 0, OBJ_transition));
    at(self.get(bb)).set(goto_room, arg(0));
    at(self.get(bb)).set(V<"dir">, arg(1));
  }
  return {};
}

KIT_SCRIPT(room_transition_fade) {
  if (!kit::truth(call(kit::builtin<"instance_exists">, OBJ_transition_fade))) {
    self.set(bb, call(kit::builtin<"instance_create_depth">, 0, 0, -9000, OBJ_transition_fade));
    at(self.get(bb)).set(goto_room, arg(0));
  }
  return {};
}

KIT_SCRIPT(find_next_scene) {
  auto text = [&](const Value& n) { return call(kit::builtin<"string">, n); };
  auto log = [&](const Value& line) { call(kit::builtin<"show_debug_message">, line); };
  const bool fullRun = kit::truth(global.get(V<"speedrun">)) && !kit::truth(global.get(V<"speedrun_action_only">)) &&
                       !kit::truth(global.get(V<"speedrun_cutscene_skip">));
  if (fullRun) log("Doing full speedrun, set to save scene + 1");

  const Value n = call(kit::builtin<"array_length">, global.get(scene, (global.get(stage) - 1).i32()));
  if (global.get(current_scene) < n - 1) {
    global.set(continue_room, 0);
    if (fullRun) {
      // The saved progress points at the scene being entered.
      const Value live = global.get(current_scene);
      global.set(current_scene, live + 1);
      call(kit::script<"save_game">);
      global.set(current_scene, live);
    } else {
      call(kit::script<"save_game">);
    }
    const Value next = global.get(scene, (global.get(stage) - 1).i32())[(global.get(current_scene) + 1).i32()];
    log(kit::concat("Loading up scene", text(global.get(current_scene) + 1), " of stage ", text(global.get(stage) - 1),
                    ", room: ", call(kit::builtin<"room_get_name">, next)));
    return next;
  }

  if (global.get(stage) == global.get(level_unlocked) ||
      (global.get(stage) == 3 && global.get(level_unlocked) == kSkippedStage)) {
    log("unlocking new level");
    global.set(level_unlocked, global.get(stage) + 1);
    if (global.get(level_unlocked) == kSkippedStage) global.set(level_unlocked, kSkippedStage + 1);
    global.set(level_unlocked_scene, 0);
  }
  global.set(continue_room, 0);
  if (fullRun) {
    // Saved as the next stage's first scene, before the skip of stage 4.
    const Value liveStage = global.get(stage);
    const Value liveScene = global.get(current_scene);
    global.set(stage, liveStage + 1);
    global.set(current_scene, 0);
    call(kit::script<"save_game">);
    global.set(stage, liveStage);
    global.set(current_scene, liveScene);
  } else {
    call(kit::script<"save_game">);
  }
  global.set(stage, global.get(stage) + 1);
  global.set(current_scene, 0);
  if (global.get(stage) == kSkippedStage) global.set(stage, kSkippedStage + 1);

  const Value next = global.get(scene, (global.get(stage) - 1).i32())[0];
  log("ENTERING SCENE");
  log(kit::concat("Loading up new STAGE ", text(global.get(stage) - 1), ", ROOM: ",
                  call(kit::builtin<"room_get_name">, next)));
  return next;
}

KIT_SCRIPT(scr_level_complete) {
  if (global.get(stage) == global.get(level_unlocked)) {
    call(kit::builtin<"show_debug_message">, "unlocking new level");
    global.set(level_unlocked, global.get(stage) + 1);
    global.set(level_unlocked_scene, 0);
  }
  global.set(continue_room, 0);
  // Saved before the stage is raised: the file holds the stage just completed.
  call(kit::script<"save_game">);
  global.set(stage, global.get(stage) + 1);
  call(kit::script<"room_transition_fade">, global.get(scene, (global.get(stage) - 1).i32())[0]);
  return {};
}

KIT_SCRIPT(scr_level_complete_cut) {
  call(kit::script<"scr_level_complete">);
  for (kit::Obj fade : with(Value(OBJ_transition_fade))) {
    for (kit::Obj overlay : with(fade.get(V<"fadeout">))) overlay.set(V<"alpha">, 1);
    call(kit::script<"stop_music_sudden">);
    // The room ambience stops at once instead of fading with the transition.
    call(kit::builtin<"instance_destroy">, OBJ_audiolooper);
    call(kit::builtin<"instance_destroy">, OBJ_roomsfx);
  }
  return {};
}
