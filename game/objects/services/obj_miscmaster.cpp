// obj_miscmaster: per-room facts other objects read (frames since the room started, whether
// the level timer runs, the doors' sprite, the fullscreen option) and the achievements whose
// conditions are checked at every room start.
#include <cstdint>
#include <iterator>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& room_frame = V<"room_frame">;
auto& non_timed = V<"non_timed">;
auto& door_sprite = V<"door_sprite">;

constexpr int32_t kRoomFrameCap = 999;

// Rooms where the level master does not count its time limit down.
constexpr int32_t kUntimedRooms[] = {RM_haunted_hub,
                                     RM_haunted_hub_return,
                                     RM_haunted_alienrunback,
                                     RM_haunted_silentrunback,
                                     RM_haunted_cartrunback,
                                     RM_club_5,
                                     RM_prison_2,
                                     RM_prison_3,
                                     RM_prison_4,
                                     RM_prison_5,
                                     RM_bunker_8,
                                     RM_factory2_7,
                                     RM_factory2_8,
                                     RM_factory2_9,
                                     RM_mansion_bikechase,
                                     RM_CLUB2OLD,
                                     RM_room33,
                                     RM_hideout_start,
                                     RM_psychiatrist};

// The doors' sprite by room; every other room keeps the plain door.
struct DoorRooms {
  int32_t sprite;
  int32_t rooms[18];  // -1 ends the row
};
constexpr DoorRooms kDoorSprites[] = {
    {SPR_door_c,
     {RM_club_1, RM_club_2, RM_club_3, RM_club_4, RM_prison_1, RM_prison_3, RM_prison_4, RM_prison_1_return,
      RM_prison_3_return, RM_prison_4_return, RM_dragon_1, RM_dragon_2, RM_dragon_3, RM_dragon_4, RM_CLUB2OLD,
      RM_bunker_11, RM_room33, RM_chinatown_7}},
    {SPR_door_b, {RM_club_4_2, RM_chinatown_5, -1}},
    {SPR_door_d, {RM_mansion_1, RM_mansion_2, RM_mansion_2_2, RM_mansion_3, RM_mansion_4, RM_bunker2_2, -1}},
};

// The stage whose completion means the dragon is beaten.
constexpr int32_t kDragonStage = 8;

// The secrets the all-secrets achievement asks for (the third has no achievement), each with
// its own achievement, triggered in this order before the all-secrets one.
struct Secret {
  int32_t flag;
  const char* achievement;
};
constexpr Secret kSecrets[] = {
    {0, "ACH_SECRET_0"}, {1, "ACH_SECRET_1"}, {3, "ACH_SECRET_3"}, {4, "ACH_SECRET_4"}, {5, "ACH_SECRET_5"}};

bool Listed(const Value& room, const int32_t* rooms, size_t count) {
  for (size_t k = 0; k < count && rooms[k] >= 0; ++k) {
    if (room == rooms[k]) return true;
  }
  return false;
}

}  // namespace

KIT_OBJECT_EVENT(obj_miscmaster, Create, 0) {
  global.set(non_timed, false);
  global.set(room_frame, 0);
}

KIT_OBJECT_EVENT(obj_miscmaster, Step, 0) {
  if (global.get(room_frame) < kRoomFrameCap) global.set(room_frame, global.get(room_frame) + 1);
}

KIT_OBJECT_EVENT(obj_miscmaster, Other, 4) {
  global.set(V<"fullscreen">, call(kit::builtin<"window_get_fullscreen">));
  global.set(non_timed, false);
  global.set(room_frame, 0);
  global.set(door_sprite, SPR_door);
  const Value room = global.get(V<"room">);
  if (Listed(room, kUntimedRooms, std::size(kUntimedRooms))) global.set(non_timed, true);
  for (const DoorRooms& row : kDoorSprites) {
    if (Listed(room, row.rooms, std::size(row.rooms))) global.set(door_sprite, row.sprite);
  }
  if (room == RM_boot) return;

  call(kit::builtin<"show_debug_message">, "CHECKING CHEEVOS AT START OF ROOM");
  if (global.get(V<"level_unlocked">) > kDragonStage) {
    call(kit::script<"trigger_steam_achievement">, "ACH_BEAT_DRAGON");
  }
  for (const Secret& s : kSecrets) {
    if (!kit::truth(global.get(V<"secret">, s.flag))) return;
  }
  for (const Secret& s : kSecrets) call(kit::script<"trigger_steam_achievement">, s.achievement);
  call(kit::script<"trigger_steam_achievement">, "ACH_ALL_SECRETS");
}

// The GUI layer and the F12 and 9 keys are the object's, and do nothing.
KIT_OBJECT_EVENT(obj_miscmaster, Draw, 64) {}
KIT_OBJECT_EVENT(obj_miscmaster, KeyPress, 57) {}
KIT_OBJECT_EVENT(obj_miscmaster, KeyPress, 123) {}
