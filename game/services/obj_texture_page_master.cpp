// obj_texture_page_master: starts the audio groups loading at creation, and on each change of
// room loads ahead the texture pages of the sprites that room shows first (emptying the
// device's texture memory first when a room transition is running).
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

// Rooms and sprites the data file names only by index (no generated name yet).
constexpr int32_t kRoomTitle = 4;
constexpr int32_t kSprFlushFirst = 0;
constexpr int32_t kSprFlushSecond = 1907;

struct RoomSprites {
  int32_t room;
  int32_t sprites[3];  // in loading order; -1 ends the row
};

constexpr RoomSprites kRoomSprites[] = {
    {kRoomTitle, {1138, -1, -1}},
    {RM_factory_0, {1254, 1127, -1}},
    {RM_club_1, {655, -1, -1}},
    {RM_club_4, {1255, -1, -1}},
    {RM_club_4_2, {1252, -1, -1}},
    {RM_haunted_alien1, {1252, -1, -1}},
    {RM_haunted_alien2, {1252, -1, -1}},
    {RM_haunted_alienrunback, {1252, -1, -1}},
    {RM_mansion_2, {1465, -1, -1}},
    {RM_mansion_2_2, {1252, -1, -1}},
    {RM_chinatown_7, {1425, -1, -1}},
    {RM_chinatown_8, {1425, -1, -1}},
    {RM_chinatown_9, {1425, -1, -1}},
    {RM_chinatown_10, {1425, -1, -1}},
    {RM_factory2_3, {1465, 996, 995}},
    {RM_factory2_6, {1465, -1, -1}},
    {RM_bunker2_2, {1481, -1, -1}},
};

constexpr int32_t kAudioGroups[] = {1, 3, 2, 4};

}  // namespace

KIT_OBJECT_EVENT(obj_texture_page_master, Create, 0) {
  self.set(kit::var<"prev_room">, global.get(kit::var<"room">));
  for (int32_t group : kAudioGroups) call(kit::builtin<"audio_group_load">, group);
}

KIT_OBJECT_EVENT(obj_texture_page_master, Other, 4) {
  const kit::Value room = global.get(kit::var<"room">);
  if (room == self.get(kit::var<"prev_room">)) return;
  self.set(kit::var<"prev_room">, room);
  if (kit::truth(call(kit::builtin<"instance_exists">, OBJ_transition)) ||
      kit::truth(call(kit::builtin<"instance_exists">, OBJ_transition_fade))) {
    call(kit::builtin<"show_debug_message">, "///FLUSHING TEXTURE PAGES///");
    call(kit::builtin<"draw_texture_flush">);
    call(kit::builtin<"sprite_prefetch">, kSprFlushFirst);
    call(kit::builtin<"sprite_prefetch">, kSprFlushSecond);
  }
  for (const RoomSprites& row : kRoomSprites) {
    if (!(room == row.room)) continue;
    for (int32_t sprite : row.sprites) {
      if (sprite >= 0) call(kit::builtin<"sprite_prefetch">, sprite);
    }
    break;
  }
}
