// obj_stage_clear: "STAGE CLEAR" across the view when a stage ends. Two coloured copies slide
// in over a fading black band, meet as white, hold for 90 steps and slide apart again. Its
// existence tells the other objects the stage is over; it lasts as long as its room.
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

constexpr int32_t kSoundBanner = 264;
constexpr int32_t kTextStageClear = 104;
constexpr int32_t kHoldSteps = 90;

auto& offset = kit::var<"offset">;
auto& black_alpha = kit::var<"black_alpha">;
auto& die = kit::var<"die">;
auto& set = kit::var<"set">;
auto& txt = kit::var<"txt">;
auto& timer = kit::var<"timer">;
auto& alpha = kit::var<"alpha">;

auto& random = kit::builtin<"random">;
auto& draw_set_alpha = kit::builtin<"draw_set_alpha">;
auto& draw_set_colour = kit::builtin<"draw_set_colour">;
auto& draw_text_scaled = kit::script<"draw_text_scaled">;

}  // namespace

KIT_OBJECT_EVENT(obj_stage_clear, Create, 0) {
  self.set(offset, global.get(kit::var<"wview">));
  self.set(black_alpha, 0);
  self.set(die, false);
  self.set(set, false);
  self.set(txt, call(kit::script<"get_misc_text">, kTextStageClear));
  self.set(timer, 0);
  call(kit::script<"play_sound_basic">, kSoundBanner, 20, false);
}

KIT_OBJECT_EVENT(obj_stage_clear, Step, 0) {
  if (kit::truth(call(kit::builtin<"instance_exists">, OBJ_gamepaused))) return;
  // A tenth of the way each step, at least 0.1 pixel. Leaving, the copies stop once they are a
  // whole view width out (long faded by then), so the distance never runs off to infinity.
  const Value off = self.get(offset);
  const Value size = call(kit::builtin<"abs">, off);
  if (!(kit::truth(self.get(die)) && size > global.get(kit::var<"wview">))) {
    self.set(offset, off - call(kit::builtin<"max">, size * 0.1, 0.1));
  }
  if (!kit::truth(self.get(die))) {
    if (self.get(offset) < 0) {
      self.set(offset, 0);
      self.set(set, true);
    }
    if (self.get(black_alpha) < 0.7) self.add(black_alpha, 0.01);
    if (kit::truth(self.get(set))) {
      self.add(timer, 1.0);
      if (self.get(timer) > kHoldSteps) {
        self.set(timer, 0);
        self.set(die, true);
      }
    }
  }
  if (kit::truth(self.get(die))) {
    self.add(timer, 1.0);
    self.set(set, false);
    self.add(black_alpha, -0.01);
    if (self.get(black_alpha) <= 0) self.set(black_alpha, 0);
  }
}

KIT_OBJECT_EVENT(obj_stage_clear, Draw, 0) {
  const Value font_big = global.get(kit::var<"font_big">);
  call(kit::script<"draw_set_font_localized">, font_big);
  if (global.get(kit::var<"game_language">) == 1) call(kit::script<"draw_set_font_override">, font_big);
  call(kit::builtin<"draw_set_valign">, 1);
  call(kit::builtin<"draw_set_halign">, 1);

  const Value xview = global.get(kit::var<"xview">);
  const Value wview = global.get(kit::var<"wview">);
  const Value cx = xview + wview / 2;
  const Value cy = global.get(kit::var<"yview">) + global.get(kit::var<"hview">) / 2;

  call(draw_set_alpha, self.get(black_alpha));
  call(draw_set_colour, 0);
  call(kit::script<"draw_rect_col">, xview, cy - 30, xview + wview, cy + 30, call(kit::builtin<"draw_get_colour">),
       false);

  Value k = 1;
  const Value scale = global.get(kit::var<"font_scale">);
  if (scale > 1) k = 1 - (scale - 1) / 8;

  // Additive: where the cyan copy and the two purple ones overlap the text is white.
  call(kit::builtin<"gpu_set_blendmode">, 1);
  self.set(alpha, 1 - call(kit::builtin<"abs">, self.get(offset)) / (wview / 2));
  auto jitter = [&] { return call(random, 1) - call(random, 1); };
  const Value off = self.get(offset);
  call(draw_set_alpha, self.get(alpha) - 0.2 + call(random, 0.2));
  call(draw_set_colour, 16776960);
  {
    const Value x = cx - off + 3 * k + jitter();
    const Value y = cy + 3 * k + jitter();
    call(draw_text_scaled, x, y, self.get(txt));
  }
  call(draw_set_alpha, self.get(alpha) - 0.2 + call(random, 0.2));
  call(draw_set_colour, 8388736);
  for (int copy = 0; copy < 2; ++copy) {
    const Value x = cx + off + jitter();
    const Value y = cy + jitter();
    call(draw_text_scaled, x, y, self.get(txt));
  }
  call(kit::builtin<"gpu_set_blendmode">, 0);
  call(draw_set_alpha, 1);
  call(draw_set_colour, 16777215);
}
