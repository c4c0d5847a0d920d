// The start of a speedrun from its options: speedrun mode on, the speedrun master's story state
// and counters reset, the chosen sword, and the room the run begins in, which the caller moves to.
#include <cstdint>
#include <iterator>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& stage = V<"stage">;
auto& current_scene = V<"current_scene">;
auto& speedrun_start_level = V<"speedrun_start_level">;

// The sword type of each sword choice of the options.
struct Sword {
  int32_t choice;
  int32_t type;
};
constexpr Sword kSwords[] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 4}};

// The first room of each start level when the cutscenes are skipped and in the action-only
// mode, by start level.
struct StartRooms {
  int32_t cutsceneSkip;
  int32_t actionOnly;
};
constexpr StartRooms kStartRooms[] = {
    {RM_factory_0, RM_factory_0},
    {RM_motel_0, RM_motel_1},
    {RM_club_0, RM_club_0},
    {RM_prison_0, RM_prison_0},
    {RM_studio_outside, RM_haunted_0},
    {RM_mansion_0, RM_mansion_0},
    {RM_chinatown_casino, RM_chinatown_2},
    {RM_dragon_1, RM_dragon_1},
    {RM_factory2_0, RM_factory2_0},
    {RM_bunker_0, RM_bunker_1},
    {RM_bunker2_1, RM_bunker2_1},
    {RM_psychiatrist, RM_psychiatrist},
};
// The last start level begins in the second scene of its stage.
constexpr int32_t kFinalStartLevel = 11;
constexpr int32_t kFinalStage = 11;
constexpr int32_t kDefaultStartRoom = RM_factory_0;

// The row of the start level (compared as the runtime compares), or nullptr for none.
const StartRooms* StartRoomsOf(const Value& level) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kStartRooms)); ++i) {
    if (level == Value(i)) return &kStartRooms[i];
  }
  return nullptr;
}

}  // namespace

KIT_SCRIPT(setup_speedrun_vars) {
  global.set(V<"mid_speedrun">, true);
  global.set(V<"speedrun">, true);
  // Event 1 puts the story back to a run's start (it acts only in speedrun mode), event 0
  // zeroes the run's counters.
  for ([[maybe_unused]] kit::Obj master : with(OBJ_speedrun_master)) {
    call(kit::builtin<"event_user">, 1);
    call(kit::builtin<"event_user">, 0);
  }

  Value room = kDefaultStartRoom;
  for (const Sword& s : kSwords) {
    if (global.get(V<"speedrun_weapon">) == Value(s.choice)) {
      global.set(V<"vashen">, s.type);
      break;
    }
  }

  const Value level = global.get(speedrun_start_level);
  const bool cutsceneSkip = kit::truth(global.get(V<"speedrun_cutscene_skip">));
  const bool actionOnly = kit::truth(global.get(V<"speedrun_action_only">));
  if (!cutsceneSkip && !actionOnly) {
    global.set(current_scene, 0);
    global.set(stage, level + 1);
    if (level == Value(kFinalStartLevel)) {
      global.set(stage, kFinalStage);
      global.set(current_scene, 1);
    }
    room = global.get(V<"scene">, (global.get(stage) - 1).i32())[global.get(current_scene)];
  }
  auto startIn = [&](int32_t StartRooms::*mode) {
    if (const StartRooms* rooms = StartRoomsOf(level)) room = rooms->*mode;
    if (level == Value(kFinalStartLevel)) global.set(stage, kFinalStage);
  };
  // Both modes on: the action-only room wins.
  if (cutsceneSkip) startIn(&StartRooms::cutsceneSkip);
  if (actionOnly) startIn(&StartRooms::actionOnly);
  return room;
}
