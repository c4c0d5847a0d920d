// Repair of a body that a physics step carried implausibly far: it goes where one plain step
// from its start would have put it, and out of any block there by walking back toward the
// start, then by rings around that point; a spot too far away sends it back to the start.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

constexpr const char* kRule = "///////////////////////////////////";
// The free spot must be clear by this much around the candidate.
constexpr int kClearance = 2;
constexpr int kRingAngleStep = 10;
constexpr int kFullTurn = 360;

void Say(kit::ScriptBody& s, const Value& text) { s.call(kit::builtin<"show_debug_message">, text); }

Value Str(kit::ScriptBody& s, const Value& v) { return s.call(kit::builtin<"string">, v); }

}  // namespace

KIT_SCRIPT(physics_fix_glitched_position) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  const Value& x0 = arg(0);
  const Value& y0 = arg(1);
  const Value& maxdist = arg(2);
  const Value& hsp0 = arg(3);
  const Value& vsp0 = arg(4);

  Say(*this, kRule);
  Say(*this, kit::concat("ATTEMPTING TO FIX GLITCHED POSITION. ",
                         Str(*this, call(kit::builtin<"point_distance">, self.get(x), self.get(y), x0, y0)), " > ",
                         Str(*this, maxdist)));
  Say(*this, kit::concat("GLITCHED POSITION. (", Str(*this, self.get(x)), ",", Str(*this, self.get(y)), ")"));

  self.set(x, x0 + hsp0);
  self.set(y, y0 + vsp0);
  Value angle = 0;
  Value radius = 0;
  Value passes = 0;
  // Nothing found nearer than maxdist would be kept, so the search stops there instead of
  // growing its rings until it meets free space however far away that is.
  if (maxdist > 0 && kit::truth(call(kit::builtin<"place_meeting">, self.get(x), self.get(y), OBJ_block))) {
    Value step = 1;
    bool walking = true;
    bool taken = false;
    // The body stays at the projected point until a spot is taken, so the way back is fixed.
    const Value back = call(kit::builtin<"point_direction">, self.get(x), self.get(y), x0, y0);
    const Value width = call(kit::builtin<"sprite_get_width">, self.get(V<"sprite_index">));
    const Value height = call(kit::builtin<"sprite_get_height">, self.get(V<"sprite_index">));
    while (!taken && (walking || radius < maxdist)) {
      if (walking) {
        const Value cx = self.get(x) + call(kit::builtin<"lengthdir_x">, step, back);
        const Value cy = self.get(y) + call(kit::builtin<"lengthdir_y">, step, back);
        if (!kit::truth(call(kit::script<"place_meeting_radius_dir">, cx, cy, OBJ_block, kClearance, back))) {
          self.set(x, cx);
          self.set(y, cy);
          taken = true;
        } else if (step > height && step > width) {
          walking = false;  // farther back than the body is long: try around the point instead
        }
      } else {
        const Value cx = self.get(x) + call(kit::builtin<"lengthdir_x">, radius, angle);
        const Value cy = self.get(y) + call(kit::builtin<"lengthdir_y">, radius, angle);
        if (!kit::truth(call(kit::script<"place_meeting_radius">, cx, cy, OBJ_block, kClearance))) {
          self.set(x, cx);
          self.set(y, cy);
          taken = true;
        }
        angle += kRingAngleStep;
        if (angle >= kFullTurn) {
          angle = 0;
          radius += 1;
        }
      }
      step += 1;
      passes += 1;
    }
  }

  Say(*this, kit::concat("POSITION RESOLVED IN ", Str(*this, passes), " ITERATIONS"));
  Say(*this, kit::concat("FIXED POSITION. (", Str(*this, self.get(x)), ",", Str(*this, self.get(y)), ")"));
  Say(*this, kRule);

  if (radius >= maxdist) {
    self.set(x, x0);
    self.set(y, y0);
  }
  return {};
}
