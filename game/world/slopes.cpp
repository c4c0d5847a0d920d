// Walking on slopes: ground whose surface rises or falls by less than slope_tolerance within
// one horizontal move is followed (climbed from above, or held down onto) instead of being a
// wall or a ledge; a player coming down on such ground in the air is put on it.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// The landing's own tolerance, whatever the player's slope_tolerance holds.
constexpr int kLandingRise = 20;

// Player states the landing reads and chooses.
constexpr int kStateHurtFall = 17;
constexpr int kStateGround = 1;
constexpr int kStateWalk = 14;
constexpr int kStateCrouch = 7;
constexpr int kStateRoll = 8;

bool Test(kit::ScriptBody& s, const kit::Script& test, const Value& x, const Value& y) {
  return kit::truth(s.call(test, x, y));
}

Value Round(kit::ScriptBody& s, const Value& v) { return s.call(kit::builtin<"round">, v); }

// Marks the caller as moved along a slope in this step.
void OnSlope(kit::ScriptBody& s) {
  s.self.set(V<"buffer">, 0);
  s.self.set(V<"on_slope">, true);
}

// Lifts the caller rise pixels above its rounded height, moves it by d and lets it down onto
// the surface.
void ClimbOnto(kit::ScriptBody& s, const Value& d, const Value& rise) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  s.self.set(y, Round(s, s.self.get(y)));
  s.self.set(y, s.self.get(y) - rise);
  s.self.set(x, s.self.get(x) + d);
  while (!Test(s, kit::script<"ground_meeting">, s.self.get(x), s.self.get(y) + 1)) s.self.set(y, s.self.get(y) + 1);
}

bool Held(kit::ScriptBody& s, const Value& key) { return kit::truth(s.call(kit::script<"controller_check">, key)); }

}  // namespace

KIT_SCRIPT(slope_check) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  auto& hsp = V<"hsp">;
  auto& vsp = V<"vsp">;
  auto& on_slope = V<"on_slope">;
  auto& block = kit::script<"block_meeting">;
  auto& floor = kit::script<"jumpdown_meeting">;
  if (self.get(hsp) == 0) return {};
  const Value st = self.get(V<"slope_tolerance">);
  auto travel = [&] {
    return self.get(hsp) * global.get(V<"fr">) * self.get(V<"timestep">) * self.get(V<"slope_slowdown">);
  };
  // Uphill: solid ground rises into the caller at the new x, by less than the tolerance.
  Value d = travel();
  if (self.get(vsp) <= 0 && Test(*this, block, self.get(x) + d, self.get(y)) &&
      !Test(*this, block, self.get(x) + d, Round(*this, self.get(y)) - st) && self.get(on_slope) == 0) {
    OnSlope(*this);
    self.set(vsp, 0);
    ClimbOnto(*this, d, st);
  }
  // Downhill: no ground right under the new x, but some within the tolerance below; platforms
  // and cables are followed down too.
  d = travel();
  if (self.get(vsp) >= 0 && !Test(*this, floor, self.get(x) + d, self.get(y) + 1) &&
      Test(*this, floor, self.get(x) + d, Round(*this, self.get(y)) + st) && self.get(on_slope) == 0) {
    OnSlope(*this);
    self.set(vsp, 0);
    self.set(y, Round(*this, self.get(y)));
    self.set(y, self.get(y) + st);
    self.set(x, self.get(x) + d);
    while (Test(*this, kit::script<"ground_meeting">, self.get(x), self.get(y))) self.set(y, self.get(y) - 1);
  }
  return {};
}

KIT_SCRIPT(slope_land_check) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  auto& hsp = V<"hsp">;
  auto& state = V<"state">;
  auto& delay = V<"delay">;
  auto& block = kit::script<"block_meeting">;
  if (self.get(hsp) == 0) return {};
  const Value d = self.get(hsp) * global.get(V<"fr">) * self.get(V<"timestep">);
  if (!Test(*this, block, self.get(x) + d, self.get(y)) ||
      Test(*this, block, self.get(x) + d, Round(*this, self.get(y)) - kLandingRise)) {
    return {};
  }
  OnSlope(*this);
  ClimbOnto(*this, d, kLandingRise);
  // A hurt fall ends in the ground state the held controls ask for: walking with the sword,
  // crouching, or rolling when a direction is held with the crouch.
  if (self.get(state) == kStateHurtFall) {
    self.set(delay, 0);
    self.set(V<"trigger">, false);
    self.set(state, kStateGround);
    if (Held(*this, self.get(V<"key_walk">)) && kit::truth(self.get(V<"has_sword">))) self.set(state, kStateWalk);
    if ((kit::truth(global.get(V<"land_roll">)) || self.get(V<"control">) == 0) &&
        Held(*this, self.get(V<"key_crouch">))) {
      self.set(state, kStateCrouch);
      self.set(hsp, self.get(hsp) / 2);
      if (kit::truth(self.get(V<"right">))) {
        self.set(state, kStateRoll);
        self.set(delay, self.get(V<"roll_delay">));
      }
      if (kit::truth(self.get(V<"left">))) {
        self.set(state, kStateRoll);
        self.set(delay, self.get(V<"roll_delay">));
      }
    }
  }
  self.set(V<"vsp">, 0);
  const Value cloud = call(kit::script<"instance_create">, self.get(x), self.get(y), OBJ_landcloud);
  self.set(V<"bb">, cloud);
  at(cloud).set(V<"draw_layer">, self.get(V<"draw_layer">));
  self.set(V<"slope_tolerance">, kLandingRise);
  return {};
}

// Ground under the feet and rising on exactly one side, two pixels away.
KIT_SCRIPT(on_a_slope) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  auto& ground = kit::script<"ground_meeting">;
  const Value px = self.get(x), py = self.get(y);
  if (Test(*this, ground, px, py + 1) && Test(*this, ground, px + 2, py) && !Test(*this, ground, px - 2, py)) {
    return true;
  }
  if (Test(*this, ground, px, py + 1) && Test(*this, ground, px - 2, py) && !Test(*this, ground, px + 2, py)) {
    return true;
  }
  return false;
}
