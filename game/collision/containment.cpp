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

// The segment against the view widened on its left and top sides only: a line instance laid
// along the segment meets a box instance stretched over the view. Neither outlives the call.
KIT_SCRIPT(inside_screen_line) {
  const Value xv = global.get(V<"xview">), yv = global.get(V<"yview">);
  const Value wv = global.get(V<"wview">), hv = global.get(V<"hview">);
  const Value& x1 = arg(0);
  const Value& y1 = arg(1);
  const Value& x2 = arg(2);
  const Value& y2 = arg(3);
  const Value& m = arg(4);
  const Value left = xv - m, top = yv - m, width = wv + m, height = hv + m;
  const Value line = call(kit::script<"instance_create">, x1, y1, OBJ_collision_line);
  at(line).set(V<"image_angle">, call(kit::builtin<"point_direction">, x1, y1, x2, y2));
  at(line).set(V<"image_xscale">, call(kit::builtin<"point_distance">, x1, y1, x2, y2));
  const Value box = call(kit::script<"instance_create">, left, top, OBJ_collision_box);
  at(box).set(V<"image_xscale">, width);
  at(box).set(V<"image_yscale">, height);
  bool result = false;
  for (kit::Obj l : with(line)) {
    if (kit::truth(call(kit::builtin<"place_meeting">, l.get(V<"x">), l.get(V<"y">), box))) result = true;
  }
  for (kit::Obj b : with(box)) {
    (void)b;
    call(kit::builtin<"instance_destroy">);
  }
  for (kit::Obj l : with(line)) {
    (void)l;
    call(kit::builtin<"instance_destroy">);
  }
  return result;
}

KIT_GLOBAL_SCRIPT(inside_screen_line) {
  bind_function(kit::var<"inside_screen_line">, kit::script<"inside_screen_line">);
}
KIT_GLOBAL_SCRIPT(inside_screen) { bind_function(kit::var<"inside_screen">, kit::script<"inside_screen">); }
KIT_GLOBAL_SCRIPT(inside_screen_point) {
  bind_function(kit::var<"inside_screen_point">, kit::script<"inside_screen_point">);
}
KIT_GLOBAL_SCRIPT(inside_stage) { bind_function(kit::var<"inside_stage">, kit::script<"inside_stage">); }
KIT_GLOBAL_SCRIPT(inside_camera) { bind_function(kit::var<"inside_camera">, kit::script<"inside_camera">); }
