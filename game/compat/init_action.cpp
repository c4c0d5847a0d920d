// The legacy actions' start-up state, and the first generated global script that sets it.
// The old blend-mode call lives here too.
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
