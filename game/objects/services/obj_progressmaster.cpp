// obj_progressmaster: the story's checkpoints. At a room start it finds which scene of the
// current stage the room is and moves the furthest scene reached forward; at the first begin
// step in a new stage room it makes that room the place a continued game resumes and saves.
#include <cmath>
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& checked_in_stage = V<"checked_in_stage">;
auto& prev_room = V<"prev_room">;
auto& room = V<"room">;
auto& in_stage = V<"in_stage">;
auto& continue_room = V<"continue_room">;
auto& scene = V<"scene">;
auto& stage = V<"stage">;
auto& current_scene = V<"current_scene">;
auto& level_unlocked = V<"level_unlocked">;
auto& level_unlocked_scene = V<"level_unlocked_scene">;
auto& scan = V<"i">;  // the scene under test; kept on the instance after the event

// Rooms the data file names only by index (no generated name yet).
constexpr int32_t kRoomTitle = 4;
constexpr int32_t kRoomLoadFailure = 145;
constexpr int32_t kRoomGlitch = 129;
constexpr int32_t kRoom130 = 130;
constexpr int32_t kRoom135 = 135;
constexpr int32_t kRoom183 = 183;

// Rooms that are never a checkpoint, even inside a stage: the boot, the title and the
// load-failure screens, then the rooms of sequences that lead back into another room.
constexpr int32_t kScreenRooms[] = {kRoomTitle, RM_boot, kRoomLoadFailure};
constexpr int32_t kPassThroughRooms[] = {kRoomGlitch, kRoom183, kRoom130, kRoom135};

// The row of the scene table for the stage (stage - 1 as an array index), or -1 when the table
// has no list there.
int32_t SceneRow(const Value& row, const Value& table) {
  switch (row.kind()) {
    case RVK_NUMBER:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
      break;
    default:
      return -1;
  }
  const double at = std::trunc(row.real());
  if (!(at >= 0 && at < table.length())) return -1;
  return table[static_cast<int32_t>(at)].is_array() ? static_cast<int32_t>(at) : -1;
}

bool OneOf(const Value& room, const auto& rooms) {
  for (int32_t r : rooms) {
    if (room == r) return true;
  }
  return false;
}

}  // namespace

KIT_OBJECT_EVENT(obj_progressmaster, Create, 0) {
  self.set(prev_room, global.get(room));
  self.set(checked_in_stage, false);
}

KIT_OBJECT_EVENT(obj_progressmaster, Step, 1) {
  if (kit::truth(self.get(checked_in_stage))) return;
  self.set(checked_in_stage, true);
  bool replaying = false;
  if (kit::truth(call(kit::builtin<"instance_exists">, OBJ_bunker_replaymaster)) &&
      at(OBJ_bunker_replaymaster).get(V<"playback">) == true) {
    replaying = true;
  }
  const Value here = global.get(room);
  const bool changed = !(here == self.get(prev_room));
  const bool staged = kit::truth(global.get(in_stage));
  if (changed && staged && !OneOf(here, kScreenRooms) &&
      !kit::truth(call(kit::builtin<"instance_exists">, OBJ_drug_sequence)) && !OneOf(here, kPassThroughRooms) &&
      !replaying) {
    call(kit::builtin<"show_debug_message">, kit::concat("New STAGE = ", call(kit::builtin<"room_get_name">, here)));
    global.set(continue_room, here);
    call(kit::script<"save_game">);
  }
  if (changed && !staged) call(kit::builtin<"show_debug_message">, "Not in stage, not saving new data");
  self.set(prev_room, here);
}

KIT_OBJECT_EVENT(obj_progressmaster, Other, 4) {
  auto log = [&](const Value& line) { call(kit::builtin<"show_debug_message">, line); };
  auto text = [&](const Value& v) { return call(kit::builtin<"string">, v); };
  auto name = [&](const Value& r) { return call(kit::builtin<"room_get_name">, r); };
  self.set(checked_in_stage, false);
  self.set(scan, 0);
  log(kit::concat("current stage = ", text(global.get(stage) - 1)));

  // A stage outside the table (a save may hold any number) would end the game at every
  // room start: such a room is no scene of anything.
  const int32_t row = SceneRow(global.get(stage) - 1, global.get(scene));
  if (row < 0) {
    log(kit::concat("No scene list for stage ", text(global.get(stage) - 1), ", the room is not looked up"));
    return;
  }
  auto listed = [&]() { return global.get(scene, row)[self.get(scan)]; };

  const int64_t n = call(kit::builtin<"array_length">, global.get(scene, row)).i64();
  for (int64_t k = 0; k < n; ++k) {
    const Value i = self.get(scan);
    log(kit::concat("current room = ", text(name(global.get(room))), " : target room = ", text(name(listed()))));
    if (listed() == global.get(room)) {
      log(kit::concat("Current scene id : ", text(i)));
      global.set(current_scene, i);
    }
    if (global.get(stage) == global.get(level_unlocked) && listed() == global.get(room) &&
        global.get(level_unlocked_scene) < i) {
      log(kit::concat("New scene added\nstage : ", text(global.get(stage)), "\nscene : ", text(i)));
      global.set(continue_room, 0);
      global.set(level_unlocked_scene, i);
      global.set(current_scene, i);
      call(kit::script<"save_game">);
      return;
    }
    self.set(scan, i + 1);
  }
}
