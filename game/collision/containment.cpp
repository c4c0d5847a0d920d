// Whether a position lies inside the view, the room or the camera's last placement, widened by
// a margin on each side (a negative margin shrinks it); every edge excludes the point on it.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// The four edges in this order, each by the runtime's comparison (within its epsilon is equal).
bool Inside(const Value& px, const Value& py, const Value& left, const Value& top, const Value& width,
            const Value& height, const Value& m) {
  return px > left - m && px < left + width + m && py > top - m && py < top + height + m;
}

}  // namespace

KIT_SCRIPT(inside_screen) {
  const Value xv = global.get(V<"xview">), yv = global.get(V<"yview">);
  const Value wv = global.get(V<"wview">), hv = global.get(V<"hview">);
  return Inside(self.get(V<"x">), self.get(V<"y">), xv, yv, wv, hv, arg(0));
}

KIT_SCRIPT(inside_screen_point) {
  const Value xv = global.get(V<"xview">), yv = global.get(V<"yview">);
  const Value wv = global.get(V<"wview">), hv = global.get(V<"hview">);
  return Inside(arg(0), arg(1), xv, yv, wv, hv, arg(2));
}

KIT_SCRIPT(inside_stage) {
  return Inside(self.get(V<"x">), self.get(V<"y">), 0, 0, global.get(V<"room_width">), global.get(V<"room_height">),
                arg(0));
}

// The camera object's rounded, clamped position is where the view last stood.
KIT_SCRIPT(inside_camera) {
  const Value wv = global.get(V<"wview">), hv = global.get(V<"hview">);
  if (!kit::truth(call(kit::builtin<"instance_exists">, OBJ_camera))) return false;
  const Value left = at(OBJ_camera).get(V<"round_clamp_cx">);
  const Value top = at(OBJ_camera).get(V<"round_clamp_cy">);
  return Inside(self.get(V<"x">), self.get(V<"y">), left, top, wv, hv, arg(0));
}

KIT_GLOBAL_SCRIPT(inside_screen) { bind_function(kit::var<"inside_screen">, kit::script<"inside_screen">); }
KIT_GLOBAL_SCRIPT(inside_screen_point) {
  bind_function(kit::var<"inside_screen_point">, kit::script<"inside_screen_point">);
}
KIT_GLOBAL_SCRIPT(inside_stage) { bind_function(kit::var<"inside_stage">, kit::script<"inside_stage">); }
KIT_GLOBAL_SCRIPT(inside_camera) { bind_function(kit::var<"inside_camera">, kit::script<"inside_camera">); }
