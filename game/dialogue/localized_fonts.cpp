// Fonts in the player's language: each screen names the font it was designed with, and the
// language picks the font actually used with a size factor and a baseline shift, which the
// draw_text_scaled scripts apply to everything they draw.
#include <cstdint>
#include <span>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& G = kit::var<N>;

auto& game_language = G<"game_language">;
auto& font_scale = G<"font_scale">;
auto& font_yoffset = G<"font_yoffset">;

// A data-file font by index, or a sprite font made at boot by its global.
struct Font {
  int32_t file;
  kit::Var* global;
};
constexpr Font File(int32_t n) { return {n, nullptr}; }
constexpr Font Sprite(kit::Var& v) { return {-1, &v}; }
constexpr Font kSame{-1, nullptr};

// One case of a language group: the font a screen passes, the factor and shift it gets, and
// the font used instead (kSame: the font passed).
struct Case {
  Font font;
  double scale;
  double yoffset;
  Font instead = kSame;
};

constexpr Case kEnglish[] = {
    {File(2), 1, -2},
    {Sprite(G<"font_vhs">), 1, 2},
    {File(0), 1, 1},
    {Sprite(G<"font_big">), 1, -3},
};
constexpr Case kJapanese[] = {
    {Sprite(G<"font_textbox">), 1, 1}, {File(0), 2, 0}, {Sprite(G<"font_big">), 4, 1},
    {Sprite(G<"font_vhs">), 0.8, 3},   {File(1), 0.64, 0}, {File(2), 3.2, 2},
    {File(3), 2.5, 2},                 {File(4), 1, 0},    {File(5), 1.2, 0},
    {File(6), 1.75, 2},                {File(7), 2.5, 2},
};
constexpr Case kKorean[] = {
    {Sprite(G<"font_textbox">), 1, 0}, {File(0), 2, -2},   {Sprite(G<"font_big">), 4, -1},
    {Sprite(G<"font_vhs">), 0.9, 1},   {File(1), 0.64, 0}, {File(2), 3.2, 0},
    {File(3), 2.5, 1},                 {File(4), 1, 0},    {File(5), 1.2, 0},
    {File(6), 2, 0},                   {File(7), 2.5, -1},
};
constexpr Case kEuropean[] = {
    {Sprite(G<"font_textbox">), 1, 0},
    {File(0), 1, 1},
    {Sprite(G<"font_big">), 1, -3},
    {Sprite(G<"font_vhs">), 1, 2},
    {File(1), 0.64, 0, Sprite(G<"font_textbox">)},
    {File(2), 1, -2},
    {File(3), 1, 0},
    {File(4), 0.8, 0, Sprite(G<"font_textbox">)},
    {File(5), 1.2, 0, Sprite(G<"font_textbox">)},
    {File(6), 1, 0},
    {File(7), 1, 0},
};
constexpr Case kRussian[] = {
    {Sprite(G<"font_textbox">), 1, 0},
    {File(0), 1, -1, Sprite(G<"font_xirod_rus">)},
    {Sprite(G<"font_big">), 1, -3},
    {Sprite(G<"font_vhs">), 1, 2},
    {File(1), 0.64, 0, Sprite(G<"font_textbox">)},
    {File(2), 1, -2, Sprite(G<"font_vcr">)},
    {File(3), 1.5, 0, Sprite(G<"font_vcr_small">)},
    {File(6), 1, 0, Sprite(G<"font_vcr_small">)},
    {File(7), 1.4, 0, Sprite(G<"font_vcr_small">)},
    {File(4), 1, 0, Sprite(G<"font_textbox">)},
    {File(5), 1.4, 0, Sprite(G<"font_textbox">)},
};
// Shifts before the Chinese font's own lowering by 1.
constexpr Case kChinese[] = {
    {Sprite(G<"font_textbox">), 1, 1}, {File(0), 2, -1},    {Sprite(G<"font_big">), 4, 1},
    {Sprite(G<"font_vhs">), 0.9, 2},   {File(1), 0.64, -1}, {File(2), 3.2, 0},
    {File(3), 2.5, 1},                 {File(4), 1, 1},     {File(5), 1.3, -1},
    {File(6), 1.75, 1},                {File(7), 2.5, -1},
};

enum class Group : uint8_t { kNone, kEnglish, kJapanese, kKorean, kEuropean, kRussian, kChinese };

Group GroupOf(const Value& language) {
  for (int32_t i = 0; i <= 9; ++i) {
    if (!(language == i)) continue;
    if (i == 0) return Group::kEnglish;
    if (i == 1) return Group::kJapanese;
    if (i == 2) return Group::kKorean;
    if (i <= 6) return Group::kEuropean;
    if (i == 7) return Group::kRussian;
    return Group::kChinese;
  }
  return Group::kNone;
}

std::span<const Case> CasesOf(Group g) {
  switch (g) {
    case Group::kEnglish: return kEnglish;
    case Group::kJapanese: return kJapanese;
    case Group::kKorean: return kKorean;
    case Group::kEuropean: return kEuropean;
    case Group::kRussian: return kRussian;
    case Group::kChinese: return kChinese;
    case Group::kNone: break;
  }
  return {};
}

Value FontValue(const kit::Globals& global, const Font& f) {
  return f.global ? global.get(*f.global) : Value(f.file);
}

}  // namespace

KIT_SCRIPT(draw_set_font_localized) {
  Value font = arg(0);
  global.set(font_scale, 1);
  global.set(font_yoffset, 0);
  // These two look the same in every language.
  const bool kept = font == global.get(G<"font_cyrillic">) || font == global.get(G<"font_casino_money">);
  const Group group = kept ? Group::kNone : GroupOf(global.get(game_language));
  if (group != Group::kNone) {
    for (const Case& c : CasesOf(group)) {
      if (!(font == FontValue(global, c.font))) continue;
      global.set(font_scale, c.scale);
      global.set(font_yoffset, c.yoffset);
      if (c.instead.file >= 0 || c.instead.global) font = FontValue(global, c.instead);
      break;
    }
    // The languages with a script of their own draw every font in their font.
    if (group == Group::kJapanese) font = FNT_japanese;
    if (group == Group::kKorean) font = FNT_korean;
    if (group == Group::kChinese) {
      global.set(font_yoffset, global.get(font_yoffset) - 1);
      font = global.get(G<"font_chinese">);
    }
  }
  call(kit::builtin<"draw_set_font">, font);
  return {};
}

KIT_SCRIPT(draw_set_font_override) {
  global.set(font_scale, 1);
  global.set(font_yoffset, 0);
  call(kit::builtin<"draw_set_font">, arg(0));
  return {};
}

// ---- Drawing with the selected font's factor and shift ----
// The shift runs down the screen, scaled by the factor and the call's own vertical scale.

namespace {

template <class Body>
Value Shifted(Body& b, const Value& y, const Value& vertical_scale) {
  return y + b.global.get(font_yoffset) * b.global.get(font_scale) * vertical_scale;
}

template <class Body>
void TransformedColour(Body& b) {
  const Value s = b.global.get(font_scale);
  b.call(kit::builtin<"draw_text_transformed_color">, b.arg(0), Shifted(b, b.arg(1), b.arg(4)), b.arg(2),
         b.arg(3) * s, b.arg(4) * s, b.arg(5), b.arg(6), b.arg(7), b.arg(8), b.arg(9), b.arg(10));
}

template <class Body>
void ScaledColour(Body& b) {
  const Value s = b.global.get(font_scale);
  b.call(kit::builtin<"draw_text_transformed_color">, b.arg(0), Shifted(b, b.arg(1), 1), b.arg(2), s, s, 0, b.arg(3),
         b.arg(4), b.arg(5), b.arg(6), b.arg(7));
}

}  // namespace

KIT_SCRIPT(draw_text_scaled) {
  const Value s = global.get(font_scale);
  call(kit::builtin<"draw_text_transformed">, arg(0), Shifted(*this, arg(1), 1), arg(2), s, s, 0);
  return {};
}

KIT_SCRIPT(draw_text_scaled_color) {
  ScaledColour(*this);
  return {};
}

KIT_SCRIPT(draw_text_scaled_colour) {
  ScaledColour(*this);
  return {};
}

KIT_SCRIPT(draw_text_scaled_transformed) {
  const Value s = global.get(font_scale);
  call(kit::builtin<"draw_text_transformed">, arg(0), Shifted(*this, arg(1), arg(4)), arg(2), arg(3) * s, arg(4) * s,
       arg(5));
  return {};
}

KIT_SCRIPT(draw_text_scaled_ext_transformed) {
  const Value s = global.get(font_scale);
  call(kit::builtin<"draw_text_ext_transformed">, arg(0), Shifted(*this, arg(1), arg(6)), arg(2), arg(3), arg(4),
       arg(5) * s, arg(6) * s, arg(7));
  return {};
}

KIT_SCRIPT(draw_text_scaled_transformed_colour) {
  TransformedColour(*this);
  return {};
}

KIT_SCRIPT(draw_text_scaled_transformed_color) {
  TransformedColour(*this);
  return {};
}

KIT_SCRIPT(draw_text_scaled_outline_ext) {
  const Value s = global.get(font_scale);
  call(kit::script<"draw_text_outline_ext">, arg(0), Shifted(*this, arg(1), arg(3)), arg(2), arg(3) * s, arg(4),
       arg(5));
  return {};
}

KIT_SCRIPT(draw_text_scaled_glow_ext) {
  const Value s = global.get(font_scale);
  call(kit::script<"draw_text_glow_ext">, arg(0), Shifted(*this, arg(1), arg(4)), arg(2), arg(3), arg(4) * s, arg(5),
       arg(6));
  return {};
}
