// obj_leveltext: a level's title across the middle of the view. Two coloured copies slide in
// from opposite sides over a fading black band and meet as white; then a prompt blinks beside
// the attack glyph until the player presses attack.
#include <cstdint>

#include "game/kit/kit.h"

namespace {

using kit::Value;

constexpr int32_t kSoundDismiss = 264;
constexpr int32_t kTextPrompt = 90;  // "PRESS ATTACK TO BEGIN BANISHING"
constexpr int32_t kFontNarrow = 2;   // the font with index 2 draws the cyan fringe closer

auto& offset = kit::var<"offset">;
auto& black_alpha = kit::var<"black_alpha">;
auto& die = kit::var<"die">;
auto& set = kit::var<"set">;
auto& blink = kit::var<"blink">;
auto& blink_timer = kit::var<"blink_timer">;
auto& txt = kit::var<"txt">;
auto& alpha = kit::var<"alpha">;

auto& random = kit::builtin<"random">;
auto& draw_set_alpha = kit::builtin<"draw_set_alpha">;
auto& draw_set_colour = kit::builtin<"draw_set_colour">;
auto& draw_text_scaled = kit::script<"draw_text_scaled">;

}  // namespace

KIT_OBJECT_EVENT(obj_leveltext, Create, 0) {
  self.set(offset, global.get(kit::var<"wview">));
  self.set(black_alpha, 0);
  self.set(die, false);
  self.set(set, false);
  self.set(blink, true);
  self.set(blink_timer, 0);
  self.set(txt, "LEVEL TEXT");
}

KIT_OBJECT_EVENT(obj_leveltext, Step, 0) {
  // A tenth of the way each step, at least 0.1 pixel.
  const Value off = self.get(offset);
  self.set(offset, off - call(kit::builtin<"max">, call(kit::builtin<"abs">, off) * 0.1, 0.1));
  if (!kit::truth(self.get(die))) {
    if (self.get(offset) < 0) {
      self.set(offset, 0);
      self.set(set, true);
    }
    if (self.get(black_alpha) < 0.7) self.add(black_alpha, 0.01);
    // Attack counts only once the title has arrived.
    if (kit::truth(self.get(set))) {
      self.add(blink_timer, 1.0);
      if (self.get(blink_timer) > 30) {
        self.set(blink, !kit::truth(self.get(blink)));
        self.set(blink_timer, 0);
      }
      if (kit::truth(call(kit::script<"controller_check_pressed_ext">, global.get(kit::var<"key_attack">)))) {
        self.set(die, true);
        call(kit::script<"play_sound_basic">, kSoundDismiss, 20, false);
      }
    }
  }
  if (kit::truth(self.get(die))) call(kit::builtin<"instance_destroy">);
}

KIT_OBJECT_EVENT(obj_leveltext, Draw, 0) {
  const Value xview = global.get(kit::var<"xview">);
  const Value wview = global.get(kit::var<"wview">);
  const Value cx = xview + wview / 2;
  const Value cy = global.get(kit::var<"yview">) + global.get(kit::var<"hview">) / 2;
  const Value scale = global.get(kit::var<"font_scale">);
  auto& font_textbox = kit::var<"font_textbox">;

  call(kit::script<"draw_set_font_localized">, global.get(kit::var<"font_big">));
  call(kit::builtin<"draw_set_valign">, 1);
  call(kit::builtin<"draw_set_halign">, 1);

  call(draw_set_alpha, self.get(black_alpha));
  call(draw_set_colour, 0);
  call(kit::script<"draw_rect_col">, xview, cy - 50, xview + wview, cy + 50, call(kit::builtin<"draw_get_colour">),
       false);

  // Additive: where the cyan copy and the two purple ones overlap the title is white.
  call(kit::builtin<"gpu_set_blendmode">, 1);
  self.set(alpha, 1 - call(kit::builtin<"abs">, self.get(offset)) / (wview / 2));
  call(draw_set_alpha, self.get(alpha) - 0.2 + call(random, 0.2));
  call(draw_set_colour, 16776960);
  Value k = 1;
  if (scale > 1) {
    k -= (scale - 1) / 8;
    if (call(kit::builtin<"draw_get_font">) == kFontNarrow) k -= 0.25;
  }
  auto jitter = [&] { return call(random, 1) - call(random, 1); };
  const Value off = self.get(offset);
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

  // The prompt in the text-box font; in Japanese at the font's own size.
  call(kit::script<"draw_set_font_localized">, global.get(font_textbox));
  if (global.get(kit::var<"game_language">) == 1) call(kit::script<"draw_set_font_override">, global.get(font_textbox));
  const bool arrived = kit::truth(self.get(set));
  if (arrived && kit::truth(self.get(blink))) {
    call(kit::script<"draw_text_scaled_outline_ext">, cx - 16, cy + 80, call(kit::script<"get_misc_text">, kTextPrompt),
         2, 0, 16777215);
  }
  // The glyph stays while the prompt blinks; its sub-image follows the blink.
  if (arrived) {
    const Value dy = call(kit::builtin<"draw_get_font">) == global.get(font_textbox) ? -4 : 0;
    const Value width = call(kit::builtin<"string_width">, call(kit::script<"get_misc_text">, kTextPrompt));
    call(kit::script<"draw_control">, cx + width * scale + 16, cy + 80 + dy, global.get(kit::var<"key_attack">),
         self.get(blink), 1);
  }
}
