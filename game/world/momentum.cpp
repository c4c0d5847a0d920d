// Impulses on the game's own velocity pair, and overlap tests widened from a point to a few
// points around it.
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

bool Meets(kit::ScriptBody& s, const Value& x, const Value& y, const Value& obj) {
  return kit::truth(s.call(kit::builtin<"place_meeting">, x, y, obj));
}

}  // namespace

// The sum is formed in the built-in motion variables, so it comes back in their single
// precision; the built-in motion is stopped again so the runner never moves the caller by it.
KIT_SCRIPT(momentum_add) {
  self.set(V<"hspeed">, self.get(V<"hsp">));
  self.set(V<"vspeed">, self.get(V<"vsp">));
  call(kit::builtin<"motion_add">, arg(0), arg(1));
  self.set(V<"hsp">, self.get(V<"hspeed">));
  self.set(V<"vsp">, self.get(V<"vspeed">));
  self.set(V<"speed">, 0);
  return {};
}

// The point itself, then the one r away toward angle.
KIT_SCRIPT(place_meeting_radius_dir) {
  const Value& px = arg(0);
  const Value& py = arg(1);
  const Value& obj = arg(2);
  const Value& r = arg(3);
  const Value& angle = arg(4);
  if (Meets(*this, px, py, obj)) return true;
  const Value dx = call(kit::builtin<"lengthdir_x">, r, angle);
  const Value dy = call(kit::builtin<"lengthdir_y">, r, angle);
  return Meets(*this, px + dx, py + dy, obj);
}

// The centre and the four axis points r away; no diagonals.
KIT_SCRIPT(place_meeting_radius) {
  const Value& px = arg(0);
  const Value& py = arg(1);
  const Value& obj = arg(2);
  const Value& r = arg(3);
  if (r == 0) return Meets(*this, px, py, obj);
  return Meets(*this, px, py, obj) || Meets(*this, px + r, py, obj) || Meets(*this, px - r, py, obj) ||
         Meets(*this, px, py + r, obj) || Meets(*this, px, py - r, obj);
}
