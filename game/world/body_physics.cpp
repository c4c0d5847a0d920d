// One physics step of a limp body (corpses, knocked-off doors, the dead player) and of a living
// enemy: gravity, friction, speed caps, the level's walls, floors and ceilings, the move by the
// velocity scaled by the world's time factor, and the room region kept current.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// A body's gravity and its friction on the ground and in the air.
constexpr double kBodyGravity = 0.6;
constexpr double kBodyGroundFriction = 0.8;
constexpr double kBodyAirFriction = 0.3;
// A body's step is suspect only past twice its speeds, and never within this distance.
constexpr double kGlitchMinimum = 32;
// An enemy's gravity and ground friction (braking harder in state 3); no friction in the air.
constexpr double kEnemyGravity = 0.5;
constexpr double kEnemyGroundFriction = 0.4;
constexpr double kEnemyBrakeFriction = 1;
constexpr int kEnemyBrakingState = 3;
constexpr double kEnemyMaxSpeed = 20;
// A wall stopping a mover sends it back at this share of its speed.
constexpr double kWallBounce = 4;

bool OnGround(kit::ScriptBody& s) {
  return kit::truth(s.call(kit::script<"ground_meeting">, s.self.get(V<"x">), s.self.get(V<"y">) + 1));
}

// Slows hsp toward 0 by friction, never past it.
void ApplyFriction(kit::ScriptBody& s, const Value& friction, const Value& fr) {
  auto& hsp = V<"hsp">;
  if (s.self.get(hsp) > 0) {
    s.self.set(hsp, s.self.get(hsp) - friction * fr);
    if (s.self.get(hsp) < 0) s.self.set(hsp, 0);
  }
  if (s.self.get(hsp) < 0) {
    s.self.set(hsp, s.self.get(hsp) + friction * fr);
    if (s.self.get(hsp) > 0) s.self.set(hsp, 0);
  }
}

void Cap(kit::ScriptBody& s, const Value& limit) {
  auto& hsp = V<"hsp">;
  auto& vsp = V<"vsp">;
  const Value low = 0 - limit;
  s.self.set(hsp, s.call(kit::builtin<"clamp">, s.self.get(hsp), low, limit));
  s.self.set(vsp, s.call(kit::builtin<"clamp">, s.self.get(vsp), low, limit));
}

// The wall check, then a bounce back at a quarter of the speed when it stopped the mover.
void WallBounce(kit::ScriptBody& s, bool check) {
  auto& hsp = V<"hsp">;
  const Value h = s.self.get(hsp);
  if (check) s.call(kit::script<"wall_check">);
  if (s.self.get(hsp) == 0) s.self.set(hsp, h / -kWallBounce);
}

void Move(kit::ScriptBody& s, const Value& fr) {
  s.self.set(V<"x">, s.self.get(V<"x">) + s.self.get(V<"hsp">) * fr);
  s.self.set(V<"y">, s.self.get(V<"y">) + s.self.get(V<"vsp">) * fr);
}

// Regions are looked up again once the mover has left its frame-start spot, or never had one.
void KeepRegion(kit::ScriptBody& s) {
  const Value moved = s.call(kit::builtin<"point_distance">, s.self.get(V<"x">), s.self.get(V<"y">),
                             s.self.get(V<"xprevious">), s.self.get(V<"yprevious">));
  if (moved > 1 || s.self.get(V<"region">) == -1) s.call(kit::script<"update_region">);
}

}  // namespace

KIT_SCRIPT(ragdoll_physics) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  auto& hsp = V<"hsp">;
  auto& vsp = V<"vsp">;
  auto& frict = V<"frict">;
  const Value x0 = self.get(x), y0 = self.get(y);
  const Value hsp0 = self.get(hsp), vsp0 = self.get(vsp);
  const Value f = global.get(V<"fr">);
  self.set(V<"timestep">, 1);

  if (!OnGround(*this)) self.set(vsp, self.get(vsp) + kBodyGravity * f);
  self.set(frict, kBodyAirFriction);
  if (OnGround(*this)) self.set(frict, kBodyGroundFriction);  // sees the new vsp
  if (!(self.get(frict) == 0)) ApplyFriction(*this, self.get(frict), f);
  Cap(*this, self.get(V<"max_spd">));

  // Riding a mine cart, the body goes where the cart goes, walls or not.
  if (!(self.get(hsp) == 0)) {
    WallBounce(*this, !kit::truth(call(kit::builtin<"place_meeting">, self.get(x), self.get(y), OBJ_minecart)));
  }
  if (self.get(vsp) > 0) call(kit::script<"floor_check">);
  Move(*this, f);
  if (self.get(vsp) < 0) call(kit::script<"ceiling_check">);
  KeepRegion(*this);

  Value maxdist = 2 * call(kit::builtin<"max">, call(kit::builtin<"abs">, self.get(hsp)), call(kit::builtin<"abs">, hsp0)) +
                  2 * call(kit::builtin<"max">, call(kit::builtin<"abs">, self.get(vsp)), call(kit::builtin<"abs">, vsp0));
  if (maxdist < kGlitchMinimum) maxdist = kGlitchMinimum;
  if (call(kit::builtin<"point_distance">, self.get(x), self.get(y), x0, y0) > maxdist) {
    call(kit::script<"physics_fix_glitched_position">, x0, y0, maxdist, hsp0, vsp0);
  }
  return {};
}

KIT_SCRIPT(AI_physics) {
  auto& hsp = V<"hsp">;
  auto& vsp = V<"vsp">;
  auto& on_slope = V<"on_slope">;
  const Value fr = global.get(V<"fr">);

  if (!OnGround(*this)) self.set(vsp, self.get(vsp) + kEnemyGravity * fr);
  Value friction = 0;
  if (OnGround(*this)) {  // sees the new vsp
    friction = kEnemyGroundFriction;
    if (self.get(V<"state">) == kEnemyBrakingState) friction = kEnemyBrakeFriction;
  }
  if (!(friction == 0)) ApplyFriction(*this, friction, fr);
  Cap(*this, kEnemyMaxSpeed);

  self.set(on_slope, false);
  if (!(self.get(hsp) == 0)) call(kit::script<"slope_check">);
  if (!(self.get(hsp) == 0)) WallBounce(*this, true);
  if (self.get(vsp) > 0) call(kit::script<"floor_check">);
  // Along a slope the slope check has moved the enemy already.
  if (!kit::truth(self.get(on_slope))) Move(*this, fr);
  if (self.get(vsp) < 0) call(kit::script<"ceiling_check">);
  KeepRegion(*this);
  return {};
}
