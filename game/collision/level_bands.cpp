// Storey bands from the floor markers: the band of a height is the smallest marker level above
// it, or the room's highest level (global top_floor, computed once per level) when none is.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

}  // namespace

KIT_SCRIPT(set_level) {
  auto& top_floor = V<"top_floor">;
  auto& level = V<"level">;
  if (global.get(top_floor) == 0) {
    for (kit::Obj marker : with(OBJ_floor)) {
      if (marker.get(level) > global.get(top_floor)) global.set(top_floor, marker.get(level));
    }
  }
  self.set(level, global.get(top_floor));
  // Each marker acts in turn; the caller is the other instance there.
  for (kit::Obj marker : with(OBJ_floor)) {
    if (other.get(V<"y">) > marker.get(V<"y">) && marker.get(level) < other.get(level)) {
      other.set(level, marker.get(level));
    }
  }
  return {};
}

KIT_GLOBAL_SCRIPT(set_level) { bind_function(kit::var<"set_level">, kit::script<"set_level">); }

// The band of a given height; the caller's `value` is the working store and keeps the answer.
KIT_SCRIPT(level_y) {
  auto& top_floor = V<"top_floor">;
  auto& level = V<"level">;
  auto& value = V<"value">;
  if (global.get(top_floor) == 0) {
    for (kit::Obj marker : with(OBJ_floor)) {
      if (marker.get(level) > global.get(top_floor)) global.set(top_floor, marker.get(level));
    }
  }
  self.set(value, global.get(top_floor));
  const kit::Value y = arg(0);
  for (kit::Obj marker : with(OBJ_floor)) {
    if (y > marker.get(V<"y">) && marker.get(level) < other.get(value)) other.set(value, marker.get(level));
  }
  return self.get(value);
}

KIT_GLOBAL_SCRIPT(level_y) { bind_function(kit::var<"level_y">, kit::script<"level_y">); }
