// Straight moves one pixel at a time until the level is touched, ending on whole pixels beside
// the contact. The tests see the rounded position; the steps keep the exact one until the end.
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

Value Round(kit::ScriptBody& s, const Value& v) { return s.call(kit::builtin<"round">, v); }

// Steps toward dir while touches() is false and fewer than maxdist steps were taken, then one
// step back (always: a caller touching at the start ends a pixel backwards) and rounds.
template <class Touches>
void StepUntilContact(kit::ScriptBody& s, const Value& dir, const Value& maxdist, Touches touches) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  const Value sx = s.call(kit::builtin<"lengthdir_x">, 1, dir);
  const Value sy = s.call(kit::builtin<"lengthdir_y">, 1, dir);
  for (Value i = 0;; ++i) {
    if (touches(Round(s, s.self.get(x)), Round(s, s.self.get(y))) || !(i < maxdist)) break;
    s.self.set(x, s.self.get(x) + sx);
    s.self.set(y, s.self.get(y) + sy);
  }
  s.self.set(x, s.self.get(x) - sx);
  s.self.set(y, s.self.get(y) - sy);
  s.self.set(x, Round(s, s.self.get(x)));
  s.self.set(y, Round(s, s.self.get(y)));
}

}  // namespace

// Stops at whatever jumpdown_meeting counts: blocks, platforms and the player's cables.
KIT_SCRIPT(move_contact_layer) {
  StepUntilContact(*this, arg(0), arg(1), [&](const Value& px, const Value& py) {
    return kit::truth(call(kit::script<"jumpdown_meeting">, px, py));
  });
  return {};
}

// Stops at blocks only; a free far end is taken in one move, whatever lies between.
KIT_SCRIPT(move_contact_layer_solid) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  const Value& dir = arg(0);
  const Value& maxdist = arg(1);
  const Value dx = call(kit::builtin<"lengthdir_x">, maxdist, dir);
  const Value dy = call(kit::builtin<"lengthdir_y">, maxdist, dir);
  if (!kit::truth(call(kit::script<"block_meeting">, self.get(x) + dx, self.get(y) + dy))) {
    self.set(x, self.get(x) + dx);
    self.set(y, self.get(y) + dy);
    return {};
  }
  StepUntilContact(*this, dir, maxdist, [&](const Value& px, const Value& py) {
    return kit::truth(call(kit::script<"block_meeting">, px, py));
  });
  return {};
}
