// The level select's tapes: the per-tape table (labels, chapter rooms that are also the story's
// scene order, preview pictures), the move of the selection to the nearest tape in the
// direction pressed, and the making of one cassette on the shelf.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& scene = V<"scene">;
auto& vhs_name = V<"vhs_name">;
auto& vhs_preview_img = V<"vhs_preview_img">;
auto& vhs_scene_start = V<"vhs_scene_start">;
auto& vhs_scene_preview = V<"vhs_scene_preview">;
auto& x = V<"x">;
auto& y = V<"y">;
auto& vhs_x = V<"vhs_x">;
auto& vhs_y = V<"vhs_y">;
auto& bb = V<"bb">;

// One tape, in level order: its label's text id, its chapter rooms, its chapter previews.
struct Tape {
  int32_t nameText;
  std::initializer_list<int32_t> rooms;
  std::initializer_list<int32_t> previews;
  int32_t sceneStart;
  int32_t scenePreview;
};
const Tape kTapes[] = {
    {67, {RM_factory_start, RM_factory_0}, {SPR_vhs_preview_warehouse}, 0, 0},
    {68, {RM_motel_start, RM_motel_0}, {SPR_vhs_preview_hotel}, 0, 0},
    {69, {RM_club_start, RM_club_0}, {SPR_vhs_preview_circus}, 0, 0},
    {70,
     {RM_club_start, RM_psychiatrist, RM_prison_chapter_3, RM_prison_chapter_4},
     {SPR_vhs_preview_prison, SPR_vhs_preview_psychiatrist, SPR_vhs_preview_prison_3, SPR_vhs_preview_prison_4},
     0,
     2},
    {71, {RM_studio_start, RM_studio_outside}, {SPR_vhs_preview_studio}, 0, 0},
    {72, {RM_mansion_start, RM_mansion_0, RM_mansion_bikechase}, {SPR_vhs_preview_mansion}, 0, 0},
    {73, {RM_chinatown_start, RM_chinatown_1}, {SPR_vhs_preview_town}, 0, 0},
    {74, {RM_dragon_start, RM_dragon_1}, {SPR_vhs_preview_muscle}, 0, 0},
    {75, {RM_factory2_start, RM_factory2_0}, {SPR_vhs_preview_meat_packing}, 0, 0},
    {76, {RM_bunker_start, RM_bunker_0}, {SPR_vhs_preview_bunker}, 0, 0},
    {77, {RM_dragon_9, RM_bunker2_1}, {SPR_vhs_preview_bunker_2}, 0, 0},
    {276, {RM_dragon_8, RM_psychiatrist, RM_boss_chapter_3}, {SPR_vhs_preview_psychiatrist}, 0, 0},
    {78, {RM_hideout_start}, {SPR_vhs_preview_hideout}, 0, 0},
};

Value Row(std::initializer_list<int32_t> items) {
  Value row = kit::new_array();
  int32_t k = 0;
  for (int32_t item : items) row.set(k++, item);
  return row;
}

// Which side of the search origin a shelf place must lie on.
enum class Dir : uint8_t { kRight, kLeft, kUp, kDown };

}  // namespace

KIT_SCRIPT(init_levelselect_data) {
  int32_t t = 0;
  for (const Tape& tape : kTapes) {
    global.set(vhs_name, t, call(kit::script<"get_misc_text">, tape.nameText));
    global.set(scene, t, Row(tape.rooms));
    global.set(vhs_preview_img, t, Row(tape.previews));
    global.set(vhs_scene_start, t, tape.sceneStart);
    global.set(vhs_scene_preview, t, tape.scenePreview);
    ++t;
  }
  return {};
}

KIT_SCRIPT(find_next_tape) {
  auto& tape = V<"tape">;
  auto& selection = V<"selection">;
  auto& selected_tape = V<"selected_tape">;
  auto& next = V<"next">;
  auto& mindist = V<"mindist">;
  auto& dist = V<"_dist">;

  self.set(selected_tape, self.get(tape, self.get(selection).i32()));
  self.set(x, at(self.get(selected_tape)).get(x));
  self.set(y, at(self.get(selected_tape)).get(y));

  int32_t pass = 0;
  // Moves the selection to the nearest tape beyond the origin; a move ends the passes.
  auto handle = [&](Dir d) {
    self.set(next, self.get(selected_tape));
    self.set(mindist, 1000000);
    for (kit::Obj t : with(Value(OBJ_tape))) {
      const Value tx = t.get(vhs_x);
      const Value ty = t.get(vhs_y);
      const Value ox = other.get(x);
      const Value oy = other.get(y);
      bool beyond = false;
      switch (d) {
        case Dir::kRight: beyond = tx > ox; break;
        case Dir::kLeft: beyond = tx < ox; break;
        case Dir::kUp: beyond = ty < oy; break;
        case Dir::kDown: beyond = ty > oy; break;
      }
      if (!beyond) continue;
      t.set(dist, std::fabs((tx - ox).real()) + std::fabs((ty - oy).real()));
      if (t.get(dist) < other.get(mindist)) {
        other.set(mindist, t.get(dist));
        other.set(next, t.get(V<"id">));
      }
    }
    self.set(x, at(self.get(next)).get(vhs_x));
    self.set(y, at(self.get(next)).get(vhs_y));
    if (self.get(next) != self.get(selected_tape)) pass = 2;
    self.set(selected_tape, self.get(next));
  };
  auto pressed = [&](kit::Var& binding) {
    return kit::truth(call(kit::script<"controller_check_pressed_ext">, global.get(binding)));
  };
  while (pass < 2) {
    const bool sideways = global.get(V<"level_unlocked">) > self.get(V<"max_stack">);
    if (sideways && pressed(V<"key_right">)) handle(Dir::kRight);
    if (sideways && pressed(V<"key_left">)) handle(Dir::kLeft);
    if (pressed(V<"key_up">)) handle(Dir::kUp);
    if (pressed(V<"key_crouch">)) handle(Dir::kDown);
    ++pass;
  }

  self.set(selection, at(self.get(selected_tape)).get(V<"selection_id">));
  self.set(V<"selection_data">, at(self.get(selected_tape)).get(V<"goto_level">));
  return {};
}

KIT_SCRIPT(make_vhs_tape) {
  auto& tapes = V<"tapes">;
  const Value& tape_x = arg(0);
  const Value& tape_y = arg(1);
  const Value jitterLess = call(kit::builtin<"random">, 10);
  const Value jitterMore = call(kit::builtin<"random">, 10);
  self.set(bb, call(kit::script<"instance_create">, tape_x - jitterLess + jitterMore, tape_y, OBJ_tape));
  const auto tape = at(self.get(bb));
  tape.set(V<"tape_name">, arg(2));
  tape.set(V<"vertical_tilt">, (global.get(V<"room_height">) / 2 - tape.get(y)) / 20);
  const Value tiltLess = call(kit::builtin<"random">, 30);
  const Value tiltMore = call(kit::builtin<"random">, 30);
  tape.set(V<"horizontal_tilt">, (global.get(V<"room_width">) / 2 - tape.get(x)) / 8 - tiltLess + tiltMore);
  tape.set(V<"base_horizontal_tilt">, tape.get(V<"horizontal_tilt">));
  tape.set(V<"base_vertical_tilt">, tape.get(V<"vertical_tilt">));
  tape.set(y, tape.get(y) - call(kit::builtin<"random">, 4));
  tape.set(V<"dest_x">, tape.get(x));
  tape.set(V<"dest_y">, tape.get(y));
  tape.set(vhs_x, tape_x);
  tape.set(vhs_y, tape_y);
  tape.set(V<"return_x">, tape_x);
  tape.set(V<"return_y">, tape_y);
  tape.set(V<"selection_id">, self.get(tapes));
  tape.set(V<"goto_level">, self.get(V<"current_level">));
  self.add(tapes, 1);
  return self.get(bb);
}
