// obj_lightmaster: the room's lighting and slow-motion state. Every room start resets them and
// sets the room's light strength, blackout and white-box pass from the room lists below; each
// step it counts frames for the sprite recolouring and, while no game camera exists, keeps the
// view rectangle globals on the view's camera; after each frame's drawing it clears the
// light-update flag and, in the white-box rooms, runs one full-view sprite pass.
#include <cstddef>
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

// Rooms the data file names only by index.
constexpr int32_t kRoomTitle = 4;
constexpr int32_t kRoom128 = 128;
constexpr int32_t kRoom130 = 130;
constexpr int32_t kRoom136 = 136;
constexpr int32_t kRoom157 = 157;
constexpr int32_t kRoom158 = 158;

// The full-view sprite of the white-box pass.
constexpr int32_t kSprWhitebox = 1778;

constexpr int32_t kWhiteboxRooms[] = {
    RM_mansion_2, RM_mansion_2_2,  RM_mansion_3,       RM_mansion_4, RM_tiedup,          RM_mansion_bikechase,
    RM_dragon_1,  RM_dragon_2,     RM_dragon_3,        RM_dragon_4,  RM_factory2_1,      RM_factory2_6,
    kRoom130,     RM_prison_1,     RM_prison_1_return, RM_prison_2,  RM_prison_2_return, RM_prison_3,
    RM_prison_3_return, RM_prison_4, RM_prison_4_return, RM_CLUB2OLD, RM_room33,        RM_bunker_11,
};

constexpr int32_t kBlackoutRooms[] = {
    kRoomTitle,         RM_factory_0, RM_studio_outside,  RM_mansion_2_2,  RM_mansion_3,       RM_mansion_4,
    RM_factory2_end,    RM_prison_chapter_4, kRoom128,    RM_rooftop,      kRoom136,           RM_prison_1,
    RM_prison_1_return, RM_prison_2,  RM_prison_2_return, RM_prison_3,     RM_prison_3_return, RM_prison_4,
    RM_prison_4_return,
};

struct LightPower {
  int32_t room;
  double power;
};
constexpr LightPower kLightPower[] = {
    {RM_factory_0, 0.1},
    {RM_factory_4, 0.4},        {RM_motel_6, 0.4},
    {RM_factory_1, 0.5},        {RM_psychiatrist, 0.5},         {kRoom157, 0.5},         {kRoom158, 0.5},
    {RM_factory_2, 0.6},        {RM_factory_3, 0.6},            {RM_factory_3_2, 0.6},   {RM_club_2, 0.6},
    {RM_club_3, 0.6},           {RM_club_4, 0.6},               {RM_club_4_2, 0.6},      {RM_club_5, 0.6},
    {RM_haunted_0, 0.75},       {RM_haunted_hub, 0.75},         {RM_apt_hallway_1, 0.75},
    {RM_motel_2, 0.8},          {RM_motel_3, 0.8},              {RM_motel_4, 0.8},       {RM_motel_5, 0.8},
    {RM_motel_0, 1},            {RM_motel_1, 1},                {RM_club_0, 1},          {RM_club_1, 1},
    {RM_club_6, 1},             {RM_club_7, 1},                 {RM_haunted_alien1, 1},  {RM_haunted_alien2, 1},
    {RM_haunted_alienrunback, 1}, {RM_haunted_silent1, 1},      {RM_haunted_silent2, 1}, {RM_haunted_silentrunback, 1},
    {RM_haunted_cart1, 1},      {RM_haunted_cart2, 1},          {RM_haunted_cartrunback, 1}, {RM_haunted_finale1, 1},
    {RM_haunted_finale2, 1},    {RM_tiedup, 1},                 {RM_apartment_evening, 1}, {kRoom128, 1},
};

template <size_t N>
bool Listed(const int32_t (&rooms)[N], const Value& room) {
  for (int32_t r : rooms) {
    if (room == r) return true;
  }
  return false;
}

auto& xview = kit::var<"xview">;
auto& yview = kit::var<"yview">;
auto& wview = kit::var<"wview">;
auto& hview = kit::var<"hview">;
auto& blackout = kit::var<"blackout">;
auto& recolor_timer = kit::var<"recolor_timer">;
auto& light_power = kit::var<"light_power">;
auto& whitebox_fix = kit::var<"whitebox_fix">;

// The view rectangle globals from the current view's camera.
void FollowViewCamera(kit::Body& b) {
  const Value camera = b.call(kit::builtin<"view_get_camera">, b.global.get(kit::var<"view_current">));
  b.global.set(xview, b.call(kit::builtin<"camera_get_view_x">, camera));
  b.global.set(yview, b.call(kit::builtin<"camera_get_view_y">, camera));
  b.self.set(wview, b.call(kit::builtin<"camera_get_view_width">, camera));
  b.self.set(hview, b.call(kit::builtin<"camera_get_view_height">, camera));
  b.global.set(wview, b.self.get(wview));
  b.global.set(hview, b.self.get(hview));
}

}  // namespace

KIT_OBJECT_EVENT(obj_lightmaster, Create, 0) {
  global.set(recolor_timer, 0);
  FollowViewCamera(*this);
  global.set(blackout, false);
  self.set(whitebox_fix, false);
}

KIT_OBJECT_EVENT(obj_lightmaster, Step, 0) {
  global.set(recolor_timer, global.get(recolor_timer) + 1);
  if (!kit::truth(call(kit::builtin<"instance_exists">, OBJ_camera))) FollowViewCamera(*this);
}

KIT_OBJECT_EVENT(obj_lightmaster, Other, 4) {
  if (kit::truth(call(kit::builtin<"instance_exists">, OBJ_block))) {
    call(kit::script<"instance_create">, 0, 0, OBJ_draw_static_objects);
  }
  global.set(kit::var<"slowdown">, 1);
  global.set(kit::var<"can_restart">, true);
  if (kit::truth(call(kit::builtin<"instance_exists">, OBJ_drug_sequence))) {
    global.set(kit::var<"can_restart">, false);
  }
  global.set(recolor_timer, 0);
  global.set(light_power, 1);
  global.set(blackout, false);
  global.set(wview, global.get(kit::var<"screen_width_real">));
  global.set(hview, global.get(kit::var<"screen_height_real">));

  const Value room = global.get(kit::var<"room">);
  self.set(whitebox_fix, Listed(kWhiteboxRooms, room));
  if (Listed(kBlackoutRooms, room)) global.set(blackout, true);
  for (const LightPower& row : kLightPower) {
    if (room == row.room) global.set(light_power, row.power);
  }
}

KIT_OBJECT_EVENT(obj_lightmaster, Draw, 73) {
  global.set(kit::var<"update_lights">, false);
  if (kit::truth(self.get(whitebox_fix))) {
    // Black at full alpha, added: the colours stay, the target's alpha fills in.
    call(kit::builtin<"gpu_set_blendmode">, 1);
    call(kit::builtin<"draw_sprite_ext">, kSprWhitebox, 0, global.get(xview), global.get(yview), global.get(wview),
         global.get(hview), 0, 0, 1);
    call(kit::builtin<"gpu_set_blendmode">, 0);
  }
}
