// The legacy actions' start-up state, and the first generated global script that sets it.
// The other small legacy calls live here too: actions, backgrounds and the blend mode.
#include "game/kit/kit.h"

KIT_SCRIPT(__init_action) {
  global.set(kit::var<"__part_syst">, -1);
  global.set(kit::var<"__part_emit">, kit::new_array());
  global.set(kit::var<"__argument_relative">, false);
  global.set(kit::var<"__part_type">, kit::new_array());
  return {};
}

KIT_GLOBAL_SCRIPT(0) { call(kit::script<"__init_action">); }
KIT_GLOBAL_SCRIPT(__init_action) { bind_function(kit::var<"__init_action">, kit::script<"__init_action">); }

// The old blend-mode call: the built-in's result is dropped.
KIT_SCRIPT(draw_set_blend_mode) {
  call(kit::builtin<"gpu_set_blendmode">, arg(0));
  return {};
}
KIT_GLOBAL_SCRIPT(draw_set_blend_mode) {
  bind_function(kit::var<"draw_set_blend_mode">, kit::script<"draw_set_blend_mode">);
}

KIT_SCRIPT(macros) { return {}; }
KIT_SCRIPT(__init_background) { return {}; }

// Ends the game with the exit code kept from an earlier call; the runner acts at the frame's end.
KIT_SCRIPT(action_end_game) {
  call(kit::builtin<"game_end">);
  return {};
}

KIT_SCRIPT(action_inherited) {
  call(kit::builtin<"event_inherited">);
  return {};
}

// A legacy background is the sprite of the same index.
KIT_SCRIPT(background_get_width) { return call(kit::builtin<"sprite_get_width">, arg(0)); }
KIT_SCRIPT(background_get_height) { return call(kit::builtin<"sprite_get_height">, arg(0)); }

KIT_GLOBAL_SCRIPT(macros) { bind_function(kit::var<"macros">, kit::script<"macros">); }
KIT_GLOBAL_SCRIPT(__init_background) { bind_function(kit::var<"__init_background">, kit::script<"__init_background">); }
KIT_GLOBAL_SCRIPT(action_end_game) { bind_function(kit::var<"action_end_game">, kit::script<"action_end_game">); }
KIT_GLOBAL_SCRIPT(action_inherited) { bind_function(kit::var<"action_inherited">, kit::script<"action_inherited">); }
KIT_GLOBAL_SCRIPT(background_get_width) {
  bind_function(kit::var<"background_get_width">, kit::script<"background_get_width">);
}
KIT_GLOBAL_SCRIPT(background_get_height) {
  bind_function(kit::var<"background_get_height">, kit::script<"background_get_height">);
}
