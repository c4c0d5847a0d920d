// Menu labels in the player's language: one map from each English label to its texts in the
// ten languages, filled at boot from the label rows.
#include <cstdint>

#include "game/data/generated/texts.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

auto& options_translation_map = kit::var<"options_translation_map">;
auto& game_language = kit::var<"game_language">;

}  // namespace

// Each row: the ten texts, then "end". A label added twice keeps its first row.
KIT_SCRIPT(init_option_translations) {
  for (const gametext::OptionRow& row : gametext::kOptionRows) {
    Value texts = kit::new_array();
    for (int32_t lang = 0; lang < gametext::kOptionLanguages; ++lang) texts.set(lang, row.text[lang]);
    texts.set(gametext::kOptionLanguages, "end");
    call(kit::builtin<"ds_map_add">, global.get(options_translation_map), row.text[0], texts);
  }
  return {};
}

// "???" for a label without a row, in every language; never the English label instead.
KIT_SCRIPT(translate_option) {
  const Value texts = call(kit::builtin<"ds_map_find_value">, global.get(options_translation_map), arg(0));
  if (texts.is_undefined()) return "???";
  return texts[global.get(game_language).i32()];
}
