// obj_door: the closed door, a block that is drawn. Openers destroy it and put a flying panel
// in its place; by itself it only picks its sprite once per room, learns its floor band and
// room region, and offers the static-object drawer its drawing, light tint and the glow that
// comes up while the player is near it on the same floor.
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// The placeholder sprite stands for "no override".
constexpr int kNoOverride = SPR_glyph_pad_unknown;
constexpr int kWhite = 0xFFFFFF;
constexpr int kBlack = 0x000000;
// The probe for the door's region lies this far below and toward the room's middle.
constexpr int kRegionProbe = 96;
constexpr double kGlowStep = 0.05;
constexpr double kBlackoutAlpha = 0.3;
constexpr int kGlowMargin = 100;

// The frame of the glow sprite that belongs to each door sprite; any other sprite takes 0.
struct GlowFrame {
  int sprite;
  int frame;
};
constexpr GlowFrame kGlowFrames[] = {
    {SPR_door, 0},
    {SPR_door_d, 1},
    {SPR_door_c, 2},
    {SPR_door_b, 3},
};

int GlowFrameOf(const Value& sprite) {
  for (const GlowFrame& g : kGlowFrames) {
    if (sprite == g.sprite) return g.frame;
  }
  return 0;
}

}  // namespace

KIT_OBJECT_EVENT(obj_door, Create, 0) {
  call(kit::builtin<"event_inherited">);
  self.set(V<"animation_index">, 0);
  self.set(V<"dir">, 1);
  self.set(V<"region">, -1);
  self.set(V<"tagged">, false);
  self.set(V<"level">, 0);
  self.set(V<"set">, false);
  call(kit::script<"draw_recolor_init">);
  self.set(V<"glow_distance">, 300);
  self.set(V<"glow_alpha">, 0);
  if (global.get(V<"stage">) == 6) self.set(V<"glow_distance">, 600);
  self.set(V<"sprite_index">, global.get(V<"door_sprite">));
  self.set(V<"override_sprite">, kNoOverride);
  self.set(V<"glow_index">, 0);
}

// The block's face survey does not apply to doors: their face flags stay false.
KIT_OBJECT_EVENT(obj_door, Other, 10) {}

// Draws nothing. The room's door sprite and a door's override both arrive after its Create
// (room creation code, the misc master's room start), so the sprite is chosen at the first Draw.
KIT_OBJECT_EVENT(obj_door, Draw, 0) {
  if (!(self.get(V<"set">) == 0)) return;
  call(kit::script<"set_level">);
  self.set(V<"set">, true);
  self.set(V<"sprite_index">, global.get(V<"door_sprite">));
  const Value chosen = self.get(V<"override_sprite">);
  if (!(chosen == kNoOverride)) self.set(V<"sprite_index">, chosen);
  self.set(V<"glow_index">, 0);
  self.set(V<"glow_index">, GlowFrameOf(self.get(V<"sprite_index">)));
}

// The door itself, for the drawer's normal pass.
KIT_OBJECT_EVENT(obj_door, Other, 25) {
  auto& x = V<"x">;
  auto& y = V<"y">;
  if (self.get(V<"image_xscale">) == -2) self.set(V<"dir">, -1);
  self.set(V<"bx">, global.get(V<"room_width">) / 2);
  // The region is found from a point inside the room, below the door and toward the middle;
  // the door ends where it started.
  if (self.get(V<"region">) == -1) {
    self.set(y, self.get(y) + kRegionProbe);
    const double toward = self.get(V<"bx">) < self.get(x) ? -kRegionProbe : kRegionProbe;
    self.set(x, self.get(x) + toward);
    call(kit::script<"update_region">);
    self.set(x, self.get(x) - toward);
    self.set(y, self.get(y) - kRegionProbe);
  }
  const Value sprite = self.get(V<"sprite_index">);
  const Value xs = self.get(V<"image_xscale">), ys = self.get(V<"image_yscale">);
  call(kit::builtin<"draw_sprite_ext">, sprite, self.get(V<"animation_index">), self.get(x), self.get(y), xs, ys, 0,
       kWhite, 1);
  if (kit::truth(global.get(V<"blackout">))) {
    call(kit::builtin<"draw_sprite_ext">, sprite, 0, self.get(x), self.get(y), xs, ys, 0, kBlack, kBlackoutAlpha);
  }
}

// The glow while the player is near on the same floor, for the drawer's additive pass. It comes
// and goes by a fixed step per drawn frame, slow motion or not.
KIT_OBJECT_EVENT(obj_door, Other, 24) {
  auto& glow_alpha = V<"glow_alpha">;
  if (!kit::truth(call(kit::builtin<"instance_exists">, OBJ_player))) return;
  const Value near = call(kit::builtin<"point_distance">, self.get(V<"x">), self.get(V<"y">),
                          at(OBJ_player).get(V<"x">), at(OBJ_player).get(V<"y">));
  if (self.get(V<"level">) == at(OBJ_player).get(V<"level">) && near < self.get(V<"glow_distance">)) {
    if (self.get(glow_alpha) < 1) self.set(glow_alpha, self.get(glow_alpha) + kGlowStep);
  } else {
    self.set(glow_alpha, self.get(glow_alpha) - kGlowStep);
  }
  self.set(glow_alpha, call(kit::builtin<"clamp">, self.get(glow_alpha), 0, 1));
  if (self.get(glow_alpha) > 0 && kit::truth(call(kit::script<"inside_screen">, kGlowMargin))) {
    call(kit::builtin<"draw_sprite_ext">, SPR_door_glow, self.get(V<"glow_index">), self.get(V<"x">),
         self.get(V<"y">), self.get(V<"image_xscale">), 2, 0, kWhite, self.get(glow_alpha));
  }
}

// The tint of nearby lights, for the drawer's additive pass.
KIT_OBJECT_EVENT(obj_door, Other, 23) {
  call(kit::script<"draw_sprite_recolored">, self.get(V<"sprite_index">), self.get(V<"animation_index">),
       self.get(V<"x">), self.get(V<"y">), self.get(V<"image_xscale">), 2, self.get(V<"image_angle">), false);
}
