// Contact along one axis within one movement sub-step: landing on a floor, stopping flush
// against a wall, being pushed back out of a ceiling. Moving by the speed is the caller's work;
// these only resolve the contact ahead.
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

bool Wall(kit::ScriptBody& s, const Value& x, const Value& y) {
  return kit::truth(s.call(kit::script<"block_meeting">, x, y));
}

Value Round(kit::ScriptBody& s, const Value& v) { return s.call(kit::builtin<"round">, v); }

}  // namespace

// Floors are whatever jumpdown_meeting counts, platforms and cables included.
KIT_SCRIPT(floor_check) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  const Value d = self.get(V<"vsp">) * global.get(V<"fr">) * self.get(V<"timestep">);
  if (!kit::truth(call(kit::script<"jumpdown_meeting">, self.get(x), self.get(y) + d + 1))) return {};
  // One pixel past the move, inside the floor; then up until free. vsp still holds the fall
  // here, so platforms keep their met-from-above rule during the climb.
  self.set(y, self.get(y) + d + 1);
  self.set(y, Round(*this, self.get(y)));
  while (kit::truth(call(kit::script<"jumpdown_meeting">, self.get(x), self.get(y)))) self.set(y, self.get(y) - 1);
  self.set(V<"vsp">, 0);
  return {};
}

// The wall is looked for slope_tolerance pixels above the feet: lower rises are slopes.
KIT_SCRIPT(wall_check) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  auto& hsp = V<"hsp">;
  const Value st = self.get(V<"slope_tolerance">);
  const Value d = self.get(hsp) * global.get(V<"fr">) * self.get(V<"timestep">);
  if (!Wall(*this, self.get(x) + d, self.get(y) - st)) return {};
  // The creep toward the wall goes at most twice the speed, so it always ends.
  const Value limit = self.get(x) + 2 * self.get(hsp);
  const Value start = self.get(x);
  const bool right = self.get(hsp) > 0;
  const double ahead = right ? 1 : -1;
  self.set(hsp, 0);
  if (Wall(*this, self.get(x) + 5 * ahead, self.get(y) - st)) self.set(x, self.get(x) - 5 * ahead);
  while (!Wall(*this, self.get(x) + ahead, self.get(y) - st)) {
    self.set(x, self.get(x) + ahead);
    if (right ? self.get(x) > limit : self.get(x) < limit) {
      self.set(x, start);
      call(kit::builtin<"show_debug_message">, "Wall check bug fix - reverting to previous x");
      break;
    }
  }
  return {};
}

// Answers whether it pushed the caller down out of a ceiling.
KIT_SCRIPT(ceiling_check) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  if (!Wall(*this, self.get(x), self.get(y)) || !Wall(*this, self.get(x), self.get(y) - 1)) return false;
  self.set(V<"hit_ceiling">, true);
  self.set(V<"vsp">, self.get(V<"vsp">) / 1.1);  // still rising, only slower
  self.set(y, Round(*this, self.get(y)));
  do {
    self.set(y, self.get(y) + 1);
  } while (Wall(*this, self.get(x), self.get(y)));
  return true;
}
