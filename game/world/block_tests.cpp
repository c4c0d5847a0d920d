// The three questions every mover asks of the level at a point: is there a wall of my plane
// (block_meeting), would I be held up (ground_meeting), and the same while moving vertically,
// where dropping through platforms is asked by `jumpdown` (jumpdown_meeting).
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// Plane of the background solids; every other plane is matched against obj_block.
constexpr int kBackgroundPlane = 1;

// While a room's first step runs every block is solid for everyone. A room without the
// marker is past its first step: reading the marker there would end the game.
bool InFirstFrame(kit::ScriptBody& s) {
  if (!kit::truth(s.call(kit::builtin<"instance_exists">, OBJ_firstframe))) return false;
  return kit::truth(s.at(OBJ_firstframe).get(V<"first">));
}

bool Meets(kit::ScriptBody& s, const Value& x, const Value& y, int32_t object) {
  return kit::truth(s.call(kit::builtin<"place_meeting">, x, y, object));
}

// Platforms (and the player's cables) hold only what comes down on them from above: the
// caller meets them at the point but was clear one step's fall higher.
bool MetFromAbove(kit::ScriptBody& s, const Value& x, const Value& y, int32_t object) {
  if (!Meets(s, x, y, object)) return false;
  const Value higher = y - s.call(kit::builtin<"abs">, s.self.get(V<"vsp">)) - 1;
  return !Meets(s, x, higher, object);
}

// Steps 3 to 5 of both ground tests: platforms, then the player's cable, which the player
// starts riding when it lands on it in the air state 3.
bool HeldByPlatform(kit::ScriptBody& s, const Value& x, const Value& y) {
  if (MetFromAbove(s, x, y, OBJ_jumpthrough)) return true;
  if (!kit::truth(s.self.get(V<"is_player">))) return false;
  if (!MetFromAbove(s, x, y, OBJ_cable)) return false;
  if (s.self.get(V<"on_cable">) == 0 && s.self.get(V<"state">) == 3) s.self.set(V<"on_cable">, true);
  return true;
}

}  // namespace

KIT_SCRIPT(block_meeting) {
  const Value& px = arg(0);
  const Value& py = arg(1);
  if (InFirstFrame(*this)) return Meets(*this, px, py, OBJ_block);
  const Value layer = self.get(V<"draw_layer">);
  const int32_t solid = layer == kBackgroundPlane ? OBJ_block_background : OBJ_block;
  const Value found = call(kit::builtin<"instance_place">, px, py, solid);
  if (found == kit::kNoone) return false;
  if (at(found).get(V<"draw_layer">) == layer) return true;
  // The first solid found lies on another plane; another one at the point may lie on ours.
  const Value list = call(kit::builtin<"ds_list_create">);
  const Value count = call(kit::builtin<"instance_place_list">, px, py, solid, list, false);
  bool mine = false;
  for (int32_t i = 0; !mine && i < count; ++i) {
    const Value other_solid = call(kit::builtin<"ds_list_find_value">, list, i);
    mine = at(other_solid).get(V<"draw_layer">) == layer;
  }
  call(kit::builtin<"ds_list_destroy">, list);
  return mine;
}

KIT_SCRIPT(ground_meeting) {
  const Value& px = arg(0);
  const Value& py = arg(1);
  if (kit::truth(call(kit::script<"block_meeting">, px, py))) return true;
  if (self.get(V<"vsp">) < 0) return false;  // rising: platforms let it through
  return HeldByPlatform(*this, px, py);
}

KIT_SCRIPT(jumpdown_meeting) {
  const Value& px = arg(0);
  const Value& py = arg(1);
  if (kit::truth(call(kit::script<"block_meeting">, px, py))) return true;
  if (!(self.get(V<"jumpdown">) == 0)) return false;  // dropping through platforms
  return HeldByPlatform(*this, px, py);
}
