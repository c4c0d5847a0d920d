// The four text tables by language (dialogue lines with their line-breaking widths, answers,
// every other text) and their lookups by id in the player's language.
#include <cstdint>

#include "game/data/generated/texts.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

auto& game_language = kit::var<"game_language">;
auto& translation_line_array = kit::var<"translation_line_array">;
auto& translation_line_textbox_width_array = kit::var<"translation_line_textbox_width_array">;
auto& translation_choice_array = kit::var<"translation_choice_array">;
auto& translation_misc_array = kit::var<"translation_misc_array">;

// A table of eight language rows from its constant texts; each call makes it anew with the
// same contents, so filling twice changes nothing.
template <class T, size_t N>
Value Table(const T (&rows)[gametext::kLanguages][N]) {
  Value table = kit::new_array();
  for (int32_t lang = 0; lang < gametext::kLanguages; ++lang) {
    Value row = kit::new_array();
    for (int32_t id = static_cast<int32_t>(N) - 1; id >= 0; --id) row.set(id, Value(rows[lang][id]));
    table.set(lang, row);
  }
  return table;
}

// Element [game_language][id] of the table. The id and the language read as whole numbers
// (89.7 reads 89). A language the table has no row for (the two Chinese ones) answers as an
// untranslated entry: the empty text, or row 0's width; its id is still checked against row 0.
Value Lookup(const kit::Globals& global, const kit::Var& name, const Value& id, bool widths) {
  const int32_t n = id.i32();
  const int32_t lang = global.get(game_language).i32();
  const Value table = global.get(name);
  if (table.is_array() && (lang < 0 || lang >= table.length())) {
    const Value& untranslated = table[0][n];
    return widths ? untranslated : Value("");
  }
  return table[lang][n];
}

}  // namespace

KIT_SCRIPT(init_lines) {
  global.set(translation_line_array, Table(gametext::kLineText));
  global.set(translation_line_textbox_width_array, Table(gametext::kLineWidth));
  global.set(translation_choice_array, Table(gametext::kChoiceText));
  return {};
}

KIT_SCRIPT(init_misc_text) {
  global.set(translation_misc_array, Table(gametext::kMiscText));
  return {};
}

KIT_SCRIPT(get_line_text) { return Lookup(global, translation_line_array, arg(0), false); }
KIT_SCRIPT(get_line_textbox_width) { return Lookup(global, translation_line_textbox_width_array, arg(0), true); }
KIT_SCRIPT(get_choice_text) { return Lookup(global, translation_choice_array, arg(0), false); }
KIT_SCRIPT(get_misc_text) { return Lookup(global, translation_misc_array, arg(0), false); }
