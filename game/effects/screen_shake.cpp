// Screen shake, the directional kick and the hit pause, asked for by hits and blasts. Each only
// raises a request field on the camera, the input controller or the level master, keeping the
// strongest request; those objects carry the effect out and let it decay in their own steps.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

}  // namespace

// The amount is stored as asked; the camera applies the shake option when it moves the view.
KIT_SCRIPT(screen_shake) {
  const Value& amount = arg(0);
  if (!kit::truth(call(B<"instance_exists">, OBJ_camera))) return {};
  if (at(OBJ_camera).get(V<"shake">) < amount) at(OBJ_camera).set(V<"shake">, amount);
  for (kit::Obj controller : with(OBJ_global_controller)) {
    if (controller.get(V<"shake_amt">) < amount) controller.set(V<"shake_amt">, amount);
  }
  return {};
}

// The view is kicked away from the hit. The option may weaken the kick, never strengthen it;
// the test compares the stored speed (a third of an earlier amount) with the raw amount, so a
// repeated hit of about the same strength restarts the kick in its own direction.
KIT_SCRIPT(screen_shake_dir) {
  const Value& amount = arg(0);
  const Value scale = call(B<"min">, global.get(V<"screenshake_scaler">), 1);
  if (!kit::truth(call(B<"instance_exists">, OBJ_camera))) return {};
  if (at(OBJ_camera).get(V<"dir_shake_speed">) < amount) {
    at(OBJ_camera).set(V<"dir_shake_speed">, amount / 3 * scale);
    at(OBJ_camera).set(V<"dir_shake_dir">, arg(1) + 180);
    at(OBJ_camera).set(V<"dir_shake_offset">, scale);
  }
  call(kit::script<"screen_shake">, amount);
  return {};
}

// The test uses the frames asked for, the timer the scaled length: below an option of 1 a
// repeated freeze of the same length re-arms the timer.
KIT_SCRIPT(screen_freeze) {
  const Value& frames = arg(0);
  if (!kit::truth(call(B<"instance_exists">, OBJ_master))) return {};
  if (at(OBJ_master).get(V<"freeze_timer">) < frames) {
    at(OBJ_master).set(V<"freeze_timer">, frames * global.get(V<"hitpause_scaler">));
  }
  return {};
}
