// obj_trackstats: steps played and game overs per story stage, for the whole run.
#include <cmath>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

// The pause marker: while one of it (or of a child) exists, stage time stands still.
constexpr int32_t kPauseMarker = 262;

constexpr kit::Globals kGlobal{};

// Makes sure the global array reaches index `at` (new entries 0); false for a negative index.
bool Reach(kit::Var& table, int64_t at) {
  if (at < 0) return false;
  if (!kGlobal.get(table).is_array()) kGlobal.set(table, kit::new_array());
  for (int64_t i = kGlobal.length(table); i <= at; ++i) kGlobal.set(table, static_cast<int32_t>(i), 0);
  return true;
}

// Adds 1 to the stage's entry; the stage goes toward zero to an index.
void Count(kit::Var& table) {
  const double stage = std::trunc(kGlobal.get(kit::var<"stage">).real());
  if (!std::isfinite(stage) || stage >= 2147483647.0) return;
  const auto at = static_cast<int64_t>(stage);
  if (!Reach(table, at)) return;
  kGlobal.set(table, static_cast<int32_t>(at), kGlobal.get(table, static_cast<int32_t>(at)) + 1);
}

}  // namespace

KIT_OBJECT_EVENT(obj_trackstats, Create, 0) {
  Reach(kit::var<"stats_deaths">, 30);
  global.set(kit::var<"stats_deaths">, 30, 0);
  Reach(kit::var<"stats_time">, 30);
  global.set(kit::var<"stats_time">, 30, 0);
  global.set(kit::var<"in_stage">, false);
  self.set(kit::var<"has_death">, false);
}

KIT_OBJECT_EVENT(obj_trackstats, Step, 0) {
  if (kit::truth(global.get(kit::var<"in_stage">)) && !(global.get(kit::var<"stage">) == -1) &&
      !kit::truth(call(kit::builtin<"instance_exists">, kPauseMarker))) {
    Count(kit::var<"stats_time">);
  }
  if (!kit::truth(self.get(kit::var<"has_death">)) && kit::truth(call(kit::builtin<"instance_exists">, OBJ_master)) &&
      at(OBJ_master).get(kit::var<"gameover_timer">) > 0) {
    self.set(kit::var<"has_death">, true);
    Count(kit::var<"stats_deaths">);
  }
}

KIT_OBJECT_EVENT(obj_trackstats, Other, 4) { self.set(kit::var<"has_death">, false); }

// Draws nothing, and so not the sprite either.
KIT_OBJECT_EVENT(obj_trackstats, Draw, 0) {}
