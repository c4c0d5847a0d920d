// Soft bodies: point masses (obj_softbody_node) joined by links of a rest length. The owner
// builds them and, each end step, pulls every stretched link back to its length; the pull
// also gives the moved nodes an impulse toward each other, which makes the body spring.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// Share of the removed excess given back as an impulse: plain and strong links.
constexpr double kPull = 0.1;
constexpr double kStrongFactor = 3;

bool Free(const Value& obStatic) { return obStatic == 0; }

Value LengthdirX(kit::ScriptBody& s, const Value& len, const Value& dir) {
  return s.call(kit::builtin<"lengthdir_x">, len, dir);
}
Value LengthdirY(kit::ScriptBody& s, const Value& len, const Value& dir) {
  return s.call(kit::builtin<"lengthdir_y">, len, dir);
}

// Moves the free one of node to (tx, ty) and pulls it along dir by the stretch.
void Correct(kit::ScriptBody& s, const Value& node, const Value& tx, const Value& ty, const Value& dir,
             const Value& stretch) {
  for (kit::Obj n : s.with(node)) {
    if (!Free(n.get(V<"obStatic">))) continue;
    n.set(V<"x">, tx);
    n.set(V<"y">, ty);
    s.call(kit::script<"momentum_add">, dir, stretch);
  }
}

// The working values stay on the owner, as the owners' own code has always seen them.
void Constrain(kit::ScriptBody& s, double gain) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  if (s.global.get(V<"fr">) == 0) return;
  const Value& a = s.arg(0);
  const Value& b = s.arg(1);
  // A node its owner still lists may have gone (its own clean-up comes later): no link then.
  if (!kit::truth(s.call(kit::builtin<"instance_exists">, a)) ||
      !kit::truth(s.call(kit::builtin<"instance_exists">, b))) {
    return;
  }
  const kit::Obj owner = s.self;
  owner.set(V<"vertA">, a);
  owner.set(V<"vertB">, b);
  owner.set(V<"argdist">, s.arg(2));
  const Value ax = s.at(a).get(x), ay = s.at(a).get(y);
  const Value bx = s.at(b).get(x), by = s.at(b).get(y);
  const Value dist = s.call(kit::builtin<"point_distance">, ax, ay, bx, by);
  const Value dir = s.call(kit::builtin<"point_direction">, ax, ay, bx, by);
  const Value neg_dir = s.call(kit::builtin<"point_direction">, bx, by, ax, ay);
  owner.set(V<"dist">, dist);
  owner.set(V<"dir">, dir);
  owner.set(V<"neg_dir">, neg_dir);
  const Value mx = ax + LengthdirX(s, dist / 2, dir);
  const Value my = ay + LengthdirY(s, dist / 2, dir);
  owner.set(V<"midpoint_x">, mx);
  owner.set(V<"midpoint_y">, my);
  const Value argdist = owner.get(V<"argdist">);
  const Value stretch = s.call(kit::builtin<"abs">, argdist - dist) * kPull * gain;
  owner.set(V<"stretch">, stretch);
  if (!(dist > argdist)) return;  // slack links push nothing apart

  // A pinned partner holds the whole length; a free one shares it from the midpoint.
  if (Free(s.at(b).get(V<"obStatic">))) {
    Correct(s, a, mx + LengthdirX(s, argdist / 2, neg_dir), my + LengthdirY(s, argdist / 2, neg_dir), dir, stretch);
  } else {
    Correct(s, a, bx + LengthdirX(s, argdist, neg_dir), by + LengthdirY(s, argdist, neg_dir), dir, stretch);
  }
  if (Free(s.at(a).get(V<"obStatic">))) {
    Correct(s, b, mx + LengthdirX(s, argdist / 2, dir), my + LengthdirY(s, argdist / 2, dir), neg_dir, stretch);
  } else {
    const Value px = s.at(a).get(x), py = s.at(a).get(y);
    Correct(s, b, px + LengthdirX(s, argdist, dir), py + LengthdirY(s, argdist, dir), neg_dir, stretch);
  }
}

}  // namespace

KIT_SCRIPT(create_node) {
  auto& node_count = V<"node_count">;
  const Value n = call(kit::script<"instance_create">, arg(0), arg(1), OBJ_softbody_node);
  self.set(V<"node">, self.get(node_count).i32(), n);
  at(n).set(V<"weight">, arg(2));
  at(n).set(V<"obStatic">, arg(3));
  at(n).set(V<"parent">, self.get(V<"id">));
  self.set(node_count, self.get(node_count) + 1);
  return {};
}

KIT_SCRIPT(create_link) {
  auto& link_count = V<"link_count">;
  auto& node = V<"node">;
  const int32_t i = self.get(link_count).i32();
  self.set(V<"link_a">, i, self.get(node, arg(0).i32()));
  self.set(V<"link_b">, i, self.get(node, arg(1).i32()));
  self.set(V<"link_length">, i, arg(2));
  self.set(link_count, self.get(link_count) + 1);
  return {};
}

KIT_SCRIPT(softbody_constraint) {
  Constrain(*this, 1);
  return {};
}

KIT_SCRIPT(softbody_constraint_strong) {
  Constrain(*this, kStrongFactor);
  return {};
}
