// obj_init: the first game object. Its create event gives every game-wide global its start
// value, builds the sprite fonts and the text tables, loads the save files and asks for room 1.
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/data/random_sequence.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& G = kit::var<N>;

// ---- Start values, one table per group, in the order they are set ----

enum class Kind : uint8_t { kNumber, kBool, kNumbers, kBools, kTable };

struct Start {
  kit::Var* var;
  Kind kind;
  double value;
  int32_t count;         // arrays
  const double* values;  // kTable: the elements, count of them
};

constexpr Start Number(kit::Var& v, double x) { return {&v, Kind::kNumber, x, 0, nullptr}; }
constexpr Start Bool(kit::Var& v, bool b) { return {&v, Kind::kBool, b ? 1.0 : 0.0, 0, nullptr}; }
constexpr Start Numbers(kit::Var& v, int32_t n, double x) { return {&v, Kind::kNumbers, x, n, nullptr}; }
constexpr Start Bools(kit::Var& v, int32_t n, bool b) { return {&v, Kind::kBools, b ? 1.0 : 0.0, n, nullptr}; }
template <size_t N>
constexpr Start Table(kit::Var& v, const double (&t)[N]) {
  return {&v, Kind::kTable, 0, static_cast<int32_t>(N), t};
}

// player .. particle_scaler (init_levelselect_data runs after them).
constexpr Start kPlayState[] = {
    Number(G<"player">, 1),
    Number(G<"mode">, 0),
    Number(G<"gametype">, 0),
    Number(G<"time">, 1),
    Number(G<"max_time">, 6000),
    Number(G<"stock">, 5),
    Number(G<"max_record_frames">, 20000),
    Bool(G<"air_dodge_enabled">, false),
    Number(G<"wait">, 0),
    Bool(G<"character_coloring">, true),
    Bool(G<"particle_coloring">, true),
    Number(G<"particle_scaler">, 1),
};

// current_scene .. shader_qual (the two shader surfaces are made after them).
constexpr Start kView[] = {
    Number(G<"current_scene">, 0),
    Number(G<"xview">, 0),
    Number(G<"yview">, 0),
    Number(G<"hview">, 0),
    Number(G<"wview">, 0),
    Number(G<"screen_width_real">, 1280),
    Number(G<"screen_height_real">, 720),
    Number(G<"shader_qual">, 2),
};

constexpr Start kRender[] = {
    Number(G<"door_sprite">, 989),
    Bool(G<"character_lighting">, true),
    Bool(G<"platform_lighting">, true),
    Bool(G<"has_bloodmap">, false),
    Bool(G<"app_surface">, true),
    Bool(G<"replay_enabled">, true),
    Number(G<"my_sprite">, -1),
    Number(G<"my_shader">, -1),
    Number(G<"my_shader_big">, -1),
    Number(G<"my_shader_unbatched">, -1),
    Number(G<"fr">, 1),
    Number(G<"slowdown">, 1),
    Bool(G<"fighting">, false),
    Number(G<"light_power">, 1),
    Number(G<"trail_smoothness">, 5),
    Number(G<"trail_alpha">, 1.5),
    Bool(G<"can_restart">, true),
    Bools(G<"secondary_item">, 4, false),  // entry 0 is then made true
    Number(G<"secondary_itemIndex">, 0),
};

// Each story flag is set together with its queued_ twin.
constexpr Start kProgress[] = {
    Number(G<"vashen">, 0),
    Bool(G<"has_govt_keycard">, false),
    Bool(G<"govt_unlocked">, false),
    Bools(G<"vashen_unlocked">, 6, false),
    Bools(G<"secret">, 6, false),
    Bool(G<"hero_intro_scene_complete">, false),
    Bool(G<"award_hardmode">, false),
    Bool(G<"award_speedrun_ranking">, false),
    Number(G<"stage">, 1),
    Number(G<"level_unlocked">, 1),
    Number(G<"level_unlocked_scene">, 0),
    Number(G<"continue_room">, 0),
    Numbers(G<"relationship_girl">, 11, 0),
    Numbers(G<"queued_relationship_girl">, 11, 0),
    Numbers(G<"relationship_psych">, 11, 0),
    Numbers(G<"queued_relationship_psych">, 11, 0),
    Bool(G<"girl_watch_snuff_film">, false),
    Bool(G<"queued_girl_watch_snuff_film">, false),
    Number(G<"receptionist_result">, 0),
    Number(G<"queued_receptionist_result">, 0),
    Bool(G<"penthouse_jump">, true),
    Bool(G<"queued_penthouse_jump">, true),
    Bool(G<"penthouse_magic">, false),
    Bool(G<"queued_penthouse_magic">, false),
    Bool(G<"motel_violence">, false),
    Bool(G<"queued_motel_violence">, false),
    Bool(G<"killed_prison_cops">, false),
    Bool(G<"queued_killed_prison_cops">, false),
    Bool(G<"gave_dadez_sword">, false),
    Bool(G<"queued_gave_dadez_sword">, false),
    Bool(G<"devuverozer_shot">, false),
    Bool(G<"queued_devuverozer_shot">, false),
    Bool(G<"devuverozer_mentioned_chronos">, false),
    Bool(G<"queued_devuverozer_mentioned_chronos">, false),
    Bool(G<"zari_battlestance">, false),
    Bool(G<"queued_zari_battlestance">, false),
    Bool(G<"psych_2_discussed_dreams">, false),
    Bool(G<"queued_psych_2_discussed_dreams">, false),
    Bool(G<"dream_revealed_machine">, false),
    Bool(G<"queued_dream_revealed_machine">, false),
    Bool(G<"dream_revealed_scientist">, false),
    Bool(G<"queued_dream_revealed_scientist">, false),
    Number(G<"slaughterhouse_wake_position">, 0),
    Number(G<"bikechase_part">, 0),
    Number(G<"bikechase_continue_wave">, 0),
    Bool(G<"prison_headphones_in">, true),
    Bools(G<"haunted_key">, 3, false),
    Bool(G<"cart_bg1">, false),
    Bool(G<"cart_bg2">, false),
    Bool(G<"cart_bg3">, false),
    Bool(G<"hostage_part2">, false),
    Bool(G<"sniper_awake">, false),
    Number(G<"sniper_wave">, -1),
    Bool(G<"never_woke_sniper">, false),
    Bool(G<"girl_videostore">, false),
    Number(G<"bike_spd">, 25),
    Number(G<"bike_bullet_height">, 40),
    Number(G<"psychiatrist_inject_time">, 690),
    Number(G<"headhunter_battle_part">, 0),
    Bool(G<"factorysci_alive">, false),
    Bool(G<"beat_psychboss">, false),
    // Dialogue colours (textbox_color_pres, a merge, follows).
    Number(G<"textbox_color_dragon">, 16776960),
    Number(G<"textbox_color_null">, 4235519),
};

constexpr Start kOptions[] = {
    Bool(G<"gifmode">, false),
    Bool(G<"updated_controls">, false),
    Number(G<"screenshake_scaler">, 1),
    Number(G<"hitpause_scaler">, 1),
    Number(G<"sfx_scaler">, 1),
    Number(G<"music_scaler">, 1),
    Number(G<"text_response_scaler">, 0),
    Number(G<"text_speed_scaler">, 0),
    Bool(G<"skip_rewind">, false),
    Bool(G<"shaders">, true),
    Number(G<"master_volume">, 1),
    Number(G<"zoom_mode">, 0),
    Bool(G<"fullscreen">, true),
    Bool(G<"vsync">, false),
    Bool(G<"restart_shader">, true),
    Bool(G<"bloom_shader">, true),
    Bool(G<"rewind_shader">, true),
    Bool(G<"invincible">, false),
    Bool(G<"hold_slowdown">, true),
    Number(G<"controller_threshold">, 0.5),
    Number(G<"controller_sensitivity">, 0.5),
    Number(G<"controller_skin">, 0),
    Number(G<"controller_vibration">, 0.5),
    Number(G<"bloom_quality">, 0.75),
    Number(G<"cursor_lock">, 0),
    Bool(G<"show_crap_settings">, false),
    Bool(G<"rim_shading">, true),
    Bool(G<"sprite_recoloring">, true),
    Number(G<"particle_scaler_custom">, 1),
    Bool(G<"show_blood">, true),
    Bool(G<"right_stick_camera">, true),
    Bool(G<"land_roll">, true),
    Bool(G<"moving_dropdown">, true),
    Number(G<"blood_timer_max">, 2),
};

// Speedrun settings before the 18 best-result arrays.
constexpr Start kSpeedrun[] = {
    Bool(G<"speedrun_unlocked">, false),
    Bool(G<"speedrun">, false),
    Bool(G<"speedrun_stable_seed">, true),
    Bool(G<"speedrun_cutscene_skip">, true),
    Bool(G<"speedrun_action_only">, true),
    Bool(G<"speedrun_skip_replay">, true),
    Number(G<"speedrun_weapon">, 0),
    Number(G<"speedrun_start_level">, 0),
    Bool(G<"speedrun_dragon_dash_max">, true),
    Bool(G<"speedrun_hardmode">, false),
    Bool(G<"speedrun_challenge_no_slowmo">, false),
    Bool(G<"speedrun_show_timer">, true),
    Bool(G<"speedrun_show_death_count">, true),
    Bool(G<"speedrun_secret_boss">, false),
    Bool(G<"mid_speedrun">, false),
    Bool(G<"speedrun_end_override">, false),
    Bool(G<"speedrun_reset_override">, false),
};

// Time, deaths and ranking of each of the six modes.
kit::Var* const kBestResults[] = {
    &G<"speedrun_best_level_time">, &G<"speedrun_best_level_deaths">, &G<"speedrun_best_level_ranking">,
    &G<"speedrun_best_level_time_no_cutscenes">, &G<"speedrun_best_level_deaths_no_cutscenes">,
    &G<"speedrun_best_level_ranking_no_cutscenes">, &G<"speedrun_best_level_time_action_only">,
    &G<"speedrun_best_level_deaths_action_only">, &G<"speedrun_best_level_ranking_action_only">,
    &G<"speedrun_best_level_time_hardmode">, &G<"speedrun_best_level_deaths_hardmode">,
    &G<"speedrun_best_level_ranking_hardmode">, &G<"speedrun_best_level_time_no_cutscenes_hardmode">,
    &G<"speedrun_best_level_deaths_no_cutscenes_hardmode">, &G<"speedrun_best_level_ranking_no_cutscenes_hardmode">,
    &G<"speedrun_best_level_time_action_only_hardmode">, &G<"speedrun_best_level_deaths_action_only_hardmode">,
    &G<"speedrun_best_level_ranking_action_only_hardmode">,
};
constexpr int32_t kLevels = 13;

constexpr Start kSpeedrunLate[] = {
    Table(G<"random_seed">, game_data::kRandomSequence),
    Number(G<"random_seed_index">, 0),
    Bool(G<"speedrun_show_level_timer">, false),
    Bool(G<"speedrun_challenge_no_deaths">, false),
};

void Apply(const Start& s) {
  constexpr kit::Globals global{};
  switch (s.kind) {
    case Kind::kNumber:
      global.set(*s.var, Value(s.value));
      break;
    case Kind::kBool:
      global.set(*s.var, Value(s.value != 0));
      break;
    case Kind::kNumbers:
    case Kind::kBools: {
      Value a = kit::new_array();
      for (int32_t i = 0; i < s.count; ++i) a.set(i, s.kind == Kind::kBools ? Value(s.value != 0) : Value(s.value));
      global.set(*s.var, a);
      break;
    }
    case Kind::kTable: {
      Value a = kit::new_array();
      for (int32_t i = 0; i < s.count; ++i) a.set(i, s.values[i]);
      global.set(*s.var, a);
      break;
    }
  }
}

template <size_t N>
void ApplyAll(const Start (&rows)[N]) {
  for (const Start& s : rows) Apply(s);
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

  ApplyAll(kPlayState);
  call(kit::script<"init_levelselect_data">);
  ApplyAll(kView);
  const Value width = global.get(G<"screen_width_real">);
  const Value height = global.get(G<"screen_height_real">);
  const Value qual = global.get(G<"shader_qual">);
  global.set(G<"shader_surface">, call(kit::builtin<"surface_create">, width / qual, height / qual));
  global.set(G<"constant_shader_surface">, call(kit::builtin<"surface_create">, width, height));
  ApplyAll(kRender);
  global.set(G<"secondary_item">, 0, true);

  ApplyAll(kProgress);
  global.set(G<"textbox_color_pres">, call(kit::builtin<"merge_colour">, 255, 0, 0.5));
  ApplyAll(kOptions);
  ApplyAll(kSpeedrun);
  for (kit::Var* v : kBestResults) global.set(*v, kit::new_array());
  for (int32_t level = 0; level < kLevels; ++level) {
    for (kit::Var* v : kBestResults) global.set(*v, level, -1);
  }
  ApplyAll(kSpeedrunLate);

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
    for (int32_t level = 0; level < kLevels; ++level) {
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
