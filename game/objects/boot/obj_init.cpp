// obj_init: the first game object. Its create event gives every game-wide global its start
// value, builds the sprite fonts and the text tables, loads the save files and asks for room 1.
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/data/start_values.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& G = kit::var<N>;

// ---- Start values: the groups the reset of the game data shares, and the boot's own ----

using game_data::StartArrays;
using game_data::StartValue;
namespace start = game_data::start;

// Set between the shared groups, in their order.
constexpr StartValue kIntro[] = {start::Bool(G<"hero_intro_scene_complete">, false)};
constexpr StartValue kDialogueColours[] = {
    start::Number(G<"textbox_color_dragon">, 16776960),
    start::Number(G<"textbox_color_null">, 4235519),
};
constexpr StartValue kBootOptions[] = {start::Bool(G<"gifmode">, false)};

template <size_t N>
void ApplyAll(const StartValue (&rows)[N]) {
  game_data::StartValues_Apply(rows, StartArrays::kNew);
}

// ---- The sprite fonts ----

// Character n of a glyph string is drawn with frame n of the sprite.
constexpr const char* kFull =
    "\u00A0 Q_T%YmMWVpqgyD@?ESGA3B6547CX9L8ORP0H&2UNFK/\\j<>vewsJzrbaZd$hcnfuox*~+kt])=}[{(I1-,i;l^|!.:\"`'ÄäÀàÂâËëÉéÈèÊêÏïÎîŒœÖöÔôÙùÛûÜüẞßÇçÑñÁáÃãÆæÍíÓóÚú…⁃‐‑‒–—―АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяё¿¡Õõª";
constexpr const char* kCyrillicFirst =
    "\u00A0 АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя.1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzÆæÄäÁáÀàÂâÃãËëÉéÈèÊêÏïÎîÍíŒœÖöÔôÓóÕõÙùÛûÜüÚúẞßÇçÑñª'-‐‑‒–—―";
constexpr const char* kDisplay =
    "\u00A0 АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ1234567890@%!?():;.,'][{}|_/\\*^#~>=<+-ABCDONTFIREPLSGHJKMQUVWXYZабвгдеёжзийклмнопрстуфхцчшщъыьэюяabcdontfireplsghjkmquvwxyz";
constexpr const char* kCapitals =
    "\u00A0 ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ1234567890ÄÀÁÂÃËÈÉÊÖÓÔÕÜÙÚÛÏÍÎÆŒẞÇÑ.-'";

struct SpriteFont {
  kit::Var* var;
  int32_t sprite;
  const char* glyphs;
  bool proportional;
  int32_t separation;
};

constexpr SpriteFont kSpriteFonts[] = {
    {&G<"font_textbox">, SPR_font_textbox, kFull, true, 2},
    {&G<"font_cyrillic">, SPR_font_textbox, kFull, true, 2},
    {&G<"font_vcr">, SPR_font_vcr, kFull, false, 2},
    {&G<"font_vcr_small">, SPR_font_vcr_small, kFull, false, 2},
    {&G<"font_vhs">, SPR_font_vhs, kCyrillicFirst, true, 1},
    {&G<"font_xirod_rus">, SPR_font_xirod_rus, kDisplay, true, 1},
    {&G<"font_big">, SPR_font_big, kCapitals, true, 1},
    {&G<"font_casino_money">, SPR_font_casino_money, "0123456789.", true, 1},
    {&G<"font_timer">, SPR_font_timer, "0123456789abcdefghij/:.", false, 1},
};

auto& first_time = G<"first_time">;
auto& override_checksum = G<"override_checksum">;
auto& gameChineseLoc = G<"gameChineseLoc">;
auto& load_file = G<"load_file">;

// The loaders of every save file but the version file, in the order they run.
void LoadSaves(kit::Body& b) {
  b.call(kit::script<"load_game">);
  b.call(kit::script<"load_speedrun_options">);
  b.call(kit::script<"load_options">);
  b.call(kit::script<"load_controls">);
  b.call(kit::script<"load_achievements">);
}

}  // namespace

KIT_OBJECT_EVENT(obj_init, Create, 0) {
  call(kit::builtin<"randomize">);
  call(kit::builtin<"show_debug_message">, "Game Is Launching");
  global.set(G<"redmist_track">, 13);
  if (call(kit::builtin<"irandom">, 40) == 0) global.set(G<"redmist_track">, 890);

  global.set(G<"game_language">, 0);
  global.set(gameChineseLoc, true);
  global.set(G<"options_translation_map">, call(kit::builtin<"ds_map_create">));
  global.set(G<"font_scale">, 1);
  global.set(G<"font_yoffset">, 0);
  call(kit::script<"init_lines">);
  call(kit::script<"init_misc_text">);
  call(kit::script<"init_option_translations">);

  global.set(G<"luna_debug">, false);
  global.set(G<"col_halogen">, call(kit::builtin<"make_colour_rgb">, 100, 100, 255));
  for (const SpriteFont& f : kSpriteFonts) {
    global.set(*f.var, call(kit::builtin<"font_add_sprite_ext">, f.sprite, f.glyphs, f.proportional, f.separation));
  }
  global.set(G<"font_chinese">, 10);

  ApplyAll(game_data::kPlayState);
  call(kit::script<"init_levelselect_data">);
  ApplyAll(game_data::kView);
  const Value width = global.get(G<"screen_width_real">);
  const Value height = global.get(G<"screen_height_real">);
  const Value qual = global.get(G<"shader_qual">);
  global.set(G<"shader_surface">, call(kit::builtin<"surface_create">, width / qual, height / qual));
  global.set(G<"constant_shader_surface">, call(kit::builtin<"surface_create">, width, height));
  ApplyAll(game_data::kRender);
  global.set(G<"secondary_item">, 0, true);

  ApplyAll(kIntro);
  ApplyAll(game_data::kProgress);
  ApplyAll(kDialogueColours);
  global.set(G<"textbox_color_pres">, call(kit::builtin<"merge_colour">, 255, 0, 0.5));
  ApplyAll(kBootOptions);
  ApplyAll(game_data::kOptions);
  ApplyAll(game_data::kSpeedrun);
  for (kit::Var* v : game_data::kBestResults) global.set(*v, kit::new_array());
  for (int32_t level = 0; level < game_data::kSpeedrunLevels; ++level) {
    for (kit::Var* v : game_data::kBestResults) global.set(*v, level, game_data::kNoRecord);
  }
  ApplyAll(game_data::kSpeedrunLate);

  call(kit::script<"init_default_controls">);
  global.set(G<"version_number">, 0);
  global.set(override_checksum, false);
  global.set(G<"player_file_name">, "");

  call(kit::builtin<"event_user">, 0);

  if (!kit::truth(call(kit::builtin<"instance_exists">, OBJ_backgroundFill))) {
    call(kit::builtin<"instance_create_depth">, 0, 0, -500, OBJ_backgroundFill);
  }
  if (kit::truth(global.get(gameChineseLoc))) global.set(G<"show_blood">, false);
  call(kit::builtin<"show_debug_message">, "Game has initialized");
}

// Loading: a missing progress save is a first run, which reads and writes nothing.
KIT_OBJECT_EVENT(obj_init, Other, 10) {
  global.set(first_time, false);
  call(kit::builtin<"show_debug_message">, "Checking if there's save data");
  self.set(load_file, call(kit::script<"file_text_load">, "VashenSave.hero"));
  if (self.get(load_file) == -1) {
    global.set(first_time, true);
  } else {
    call(kit::builtin<"file_text_close">, self.get(load_file));
    call(kit::script<"load_version_number">);
    call(kit::builtin<"event_user">, 1);
  }
  call(kit::builtin<"event_user">, 2);
}

// The loads after the version file: the speedrun in progress only when an old format asks for
// its reset, then the other files, then the version file in today's format.
KIT_OBJECT_EVENT(obj_init, Other, 11) {
  if (kit::truth(global.get(first_time))) return;
  if (kit::truth(global.get(override_checksum))) {
    global.set(G<"speedrun_total_time">, 0);
    global.set(G<"speedrun_total_deaths">, 0);
    for (int32_t level = 0; level < game_data::kSpeedrunLevels; ++level) {
      global.set(G<"speedrun_level_time">, level, 0);
      global.set(G<"speedrun_level_deaths">, level, 0);
    }
    global.set(G<"current_speedrun_level_index">, -1);
    call(kit::script<"load_current_speedrun">);
  }
  LoadSaves(*this);
  call(kit::script<"save_version_number">);
  global.set(override_checksum, false);
}

KIT_OBJECT_EVENT(obj_init, Other, 12) {
  const Value fullscreen = global.get(G<"fullscreen">);
  if (kit::truth(call(kit::builtin<"window_get_fullscreen">)) != kit::truth(fullscreen)) {
    call(kit::builtin<"window_set_fullscreen">, fullscreen);
  }
  call(kit::builtin<"room_goto">, 1);
}

KIT_OBJECT_EVENT(obj_init, Draw, 0) {}
