// The start values of the game-wide globals that the boot object gives and the reset of the
// game data gives back: one row per global, in groups. Rows marked as story progress are the
// ones the main save holds and the story reset puts back.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/data/random_sequence.h"
#include "game/kit/kit.h"

namespace game_data {

enum class StartKind : uint8_t { kNumber, kBool, kNumbers, kBools, kTable };

struct StartValue {
  kit::Var* var;
  StartKind kind;
  double value;
  int32_t count;         // arrays: elements 0 to count - 1
  const double* values;  // kTable: the elements
  bool story;            // story progress
};

// How arrays are given their values: the boot makes new ones, the reset writes the elements
// over the arrays it finds (elements past the count keep theirs).
enum class StartArrays : uint8_t { kNew, kElements };

void StartValues_Apply(const StartValue* rows, size_t count, StartArrays arrays);
template <size_t N>
void StartValues_Apply(const StartValue (&rows)[N], StartArrays arrays) {
  StartValues_Apply(rows, N, arrays);
}
// Only the story-progress rows.
void StartValues_ApplyStory(const StartValue* rows, size_t count, StartArrays arrays);
template <size_t N>
void StartValues_ApplyStory(const StartValue (&rows)[N], StartArrays arrays) {
  StartValues_ApplyStory(rows, N, arrays);
}

namespace start {

template <kit::Text N>
constexpr kit::Var& G = kit::var<N>;

constexpr StartValue Number(kit::Var& v, double x, bool story = false) {
  return {&v, StartKind::kNumber, x, 0, nullptr, story};
}
constexpr StartValue Bool(kit::Var& v, bool b, bool story = false) {
  return {&v, StartKind::kBool, b ? 1.0 : 0.0, 0, nullptr, story};
}
constexpr StartValue Numbers(kit::Var& v, int32_t n, double x, bool story = false) {
  return {&v, StartKind::kNumbers, x, n, nullptr, story};
}
constexpr StartValue Bools(kit::Var& v, int32_t n, bool b, bool story = false) {
  return {&v, StartKind::kBools, b ? 1.0 : 0.0, n, nullptr, story};
}
template <size_t N>
constexpr StartValue Table(kit::Var& v, const double (&t)[N]) {
  return {&v, StartKind::kTable, 0, static_cast<int32_t>(N), t, false};
}
constexpr bool kStory = true;

}  // namespace start

// player .. particle_scaler.
inline constexpr StartValue kPlayState[] = {
    start::Number(start::G<"player">, 1),
    start::Number(start::G<"mode">, 0),
    start::Number(start::G<"gametype">, 0),
    start::Number(start::G<"time">, 1),
    start::Number(start::G<"max_time">, 6000),
    start::Number(start::G<"stock">, 5),
    start::Number(start::G<"max_record_frames">, 20000),
    start::Bool(start::G<"air_dodge_enabled">, false),
    start::Number(start::G<"wait">, 0),
    start::Bool(start::G<"character_coloring">, true),
    start::Bool(start::G<"particle_coloring">, true),
    start::Number(start::G<"particle_scaler">, 1),
};

// current_scene .. shader_qual.
inline constexpr StartValue kView[] = {
    start::Number(start::G<"current_scene">, 0, start::kStory),
    start::Number(start::G<"xview">, 0),
    start::Number(start::G<"yview">, 0),
    start::Number(start::G<"hview">, 0),
    start::Number(start::G<"wview">, 0),
    start::Number(start::G<"screen_width_real">, 1280),
    start::Number(start::G<"screen_height_real">, 720),
    start::Number(start::G<"shader_qual">, 2),
};

inline constexpr StartValue kRender[] = {
    start::Number(start::G<"door_sprite">, 989),
    start::Bool(start::G<"character_lighting">, true),
    start::Bool(start::G<"platform_lighting">, true),
    start::Bool(start::G<"has_bloodmap">, false),
    start::Bool(start::G<"app_surface">, true),
    start::Bool(start::G<"replay_enabled">, true),
    start::Number(start::G<"my_sprite">, -1),
    start::Number(start::G<"my_shader">, -1),
    start::Number(start::G<"my_shader_big">, -1),
    start::Number(start::G<"my_shader_unbatched">, -1),
    start::Number(start::G<"fr">, 1),
    start::Number(start::G<"slowdown">, 1),
    start::Bool(start::G<"fighting">, false),
    start::Number(start::G<"light_power">, 1),
    start::Number(start::G<"trail_smoothness">, 5),
    start::Number(start::G<"trail_alpha">, 1.5),
    start::Bool(start::G<"can_restart">, true),
    start::Bools(start::G<"secondary_item">, 4, false),  // entry 0 is then made true
    start::Number(start::G<"secondary_itemIndex">, 0),
};

// The sword, the unlocks, the story and its choices: each story flag with its queued_ twin.
inline constexpr StartValue kProgress[] = {
    start::Number(start::G<"vashen">, 0, start::kStory),
    start::Bool(start::G<"has_govt_keycard">, false, start::kStory),
    start::Bool(start::G<"govt_unlocked">, false, start::kStory),
    start::Bools(start::G<"vashen_unlocked">, 6, false, start::kStory),
    start::Bools(start::G<"secret">, 6, false, start::kStory),
    start::Bool(start::G<"award_hardmode">, false),
    start::Bool(start::G<"award_speedrun_ranking">, false),
    start::Number(start::G<"stage">, 1, start::kStory),
    start::Number(start::G<"level_unlocked">, 1, start::kStory),
    start::Number(start::G<"level_unlocked_scene">, 0, start::kStory),
    start::Number(start::G<"continue_room">, 0, start::kStory),
    start::Numbers(start::G<"relationship_girl">, 11, 0, start::kStory),
    start::Numbers(start::G<"queued_relationship_girl">, 11, 0, start::kStory),
    start::Numbers(start::G<"relationship_psych">, 11, 0, start::kStory),
    start::Numbers(start::G<"queued_relationship_psych">, 11, 0, start::kStory),
    start::Bool(start::G<"girl_watch_snuff_film">, false, start::kStory),
    start::Bool(start::G<"queued_girl_watch_snuff_film">, false, start::kStory),
    start::Number(start::G<"receptionist_result">, 0, start::kStory),
    start::Number(start::G<"queued_receptionist_result">, 0, start::kStory),
    start::Bool(start::G<"penthouse_jump">, true, start::kStory),
    start::Bool(start::G<"queued_penthouse_jump">, true, start::kStory),
    start::Bool(start::G<"penthouse_magic">, false, start::kStory),
    start::Bool(start::G<"queued_penthouse_magic">, false, start::kStory),
    start::Bool(start::G<"motel_violence">, false, start::kStory),
    start::Bool(start::G<"queued_motel_violence">, false, start::kStory),
    start::Bool(start::G<"killed_prison_cops">, false, start::kStory),
    start::Bool(start::G<"queued_killed_prison_cops">, false, start::kStory),
    start::Bool(start::G<"gave_dadez_sword">, false, start::kStory),
    start::Bool(start::G<"queued_gave_dadez_sword">, false, start::kStory),
    start::Bool(start::G<"devuverozer_shot">, false, start::kStory),
    start::Bool(start::G<"queued_devuverozer_shot">, false, start::kStory),
    start::Bool(start::G<"devuverozer_mentioned_chronos">, false, start::kStory),
    start::Bool(start::G<"queued_devuverozer_mentioned_chronos">, false, start::kStory),
    start::Bool(start::G<"zari_battlestance">, false, start::kStory),
    start::Bool(start::G<"queued_zari_battlestance">, false, start::kStory),
    start::Bool(start::G<"psych_2_discussed_dreams">, false, start::kStory),
    start::Bool(start::G<"queued_psych_2_discussed_dreams">, false, start::kStory),
    start::Bool(start::G<"dream_revealed_machine">, false, start::kStory),
    start::Bool(start::G<"queued_dream_revealed_machine">, false, start::kStory),
    start::Bool(start::G<"dream_revealed_scientist">, false, start::kStory),
    start::Bool(start::G<"queued_dream_revealed_scientist">, false, start::kStory),
    start::Number(start::G<"slaughterhouse_wake_position">, 0, start::kStory),
    start::Number(start::G<"bikechase_part">, 0, start::kStory),
    start::Number(start::G<"bikechase_continue_wave">, 0, start::kStory),
    start::Bool(start::G<"prison_headphones_in">, true),
    start::Bools(start::G<"haunted_key">, 3, false, start::kStory),
    start::Bool(start::G<"cart_bg1">, false),
    start::Bool(start::G<"cart_bg2">, false),
    start::Bool(start::G<"cart_bg3">, false),
    start::Bool(start::G<"hostage_part2">, false, start::kStory),
    start::Bool(start::G<"sniper_awake">, false, start::kStory),
    start::Number(start::G<"sniper_wave">, -1),
    start::Bool(start::G<"never_woke_sniper">, false, start::kStory),
    start::Bool(start::G<"girl_videostore">, false),
    start::Number(start::G<"bike_spd">, 25),
    start::Number(start::G<"bike_bullet_height">, 40),
    start::Number(start::G<"psychiatrist_inject_time">, 690),
    start::Number(start::G<"headhunter_battle_part">, 0),
    start::Bool(start::G<"factorysci_alive">, false, start::kStory),
    start::Bool(start::G<"beat_psychboss">, false, start::kStory),
};

// The options as a new game has them (the options file replaces them).
inline constexpr StartValue kOptions[] = {
    start::Bool(start::G<"updated_controls">, false),
    start::Number(start::G<"screenshake_scaler">, 1),
    start::Number(start::G<"hitpause_scaler">, 1),
    start::Number(start::G<"sfx_scaler">, 1),
    start::Number(start::G<"music_scaler">, 1),
    start::Number(start::G<"text_response_scaler">, 0),
    start::Number(start::G<"text_speed_scaler">, 0),
    start::Bool(start::G<"skip_rewind">, false),
    start::Bool(start::G<"shaders">, true),
    start::Number(start::G<"master_volume">, 1),
    start::Number(start::G<"zoom_mode">, 0),
    start::Bool(start::G<"fullscreen">, true),
    start::Bool(start::G<"vsync">, false),
    start::Bool(start::G<"restart_shader">, true),
    start::Bool(start::G<"bloom_shader">, true),
    start::Bool(start::G<"rewind_shader">, true),
    start::Bool(start::G<"invincible">, false),
    start::Bool(start::G<"hold_slowdown">, true),
    start::Number(start::G<"controller_threshold">, 0.5),
    start::Number(start::G<"controller_sensitivity">, 0.5),
    start::Number(start::G<"controller_skin">, 0),
    start::Number(start::G<"controller_vibration">, 0.5),
    start::Number(start::G<"bloom_quality">, 0.75),
    start::Number(start::G<"cursor_lock">, 0),
    start::Bool(start::G<"show_crap_settings">, false),
    start::Bool(start::G<"rim_shading">, true),
    start::Bool(start::G<"sprite_recoloring">, true),
    start::Number(start::G<"particle_scaler_custom">, 1),
    start::Bool(start::G<"show_blood">, true),
    start::Bool(start::G<"right_stick_camera">, true),
    start::Bool(start::G<"land_roll">, true),
    start::Bool(start::G<"moving_dropdown">, true),
    start::Number(start::G<"blood_timer_max">, 2),
};

// Speedrun settings before the best-result arrays.
inline constexpr StartValue kSpeedrun[] = {
    start::Bool(start::G<"speedrun_unlocked">, false, start::kStory),
    start::Bool(start::G<"speedrun">, false),
    start::Bool(start::G<"speedrun_stable_seed">, true),
    start::Bool(start::G<"speedrun_cutscene_skip">, true),
    start::Bool(start::G<"speedrun_action_only">, true),
    start::Bool(start::G<"speedrun_skip_replay">, true),
    start::Number(start::G<"speedrun_weapon">, 0),
    start::Number(start::G<"speedrun_start_level">, 0),
    start::Bool(start::G<"speedrun_dragon_dash_max">, true),
    start::Bool(start::G<"speedrun_hardmode">, false),
    start::Bool(start::G<"speedrun_challenge_no_slowmo">, false),
    start::Bool(start::G<"speedrun_show_timer">, true),
    start::Bool(start::G<"speedrun_show_death_count">, true),
    start::Bool(start::G<"speedrun_secret_boss">, false),
    start::Bool(start::G<"mid_speedrun">, false),
    start::Bool(start::G<"speedrun_end_override">, false),
    start::Bool(start::G<"speedrun_reset_override">, false),
};

// Time, deaths and ranking of each of the six modes, one entry per level; -1 is no record.
inline constexpr kit::Var* kBestResults[] = {
    &start::G<"speedrun_best_level_time">,
    &start::G<"speedrun_best_level_deaths">,
    &start::G<"speedrun_best_level_ranking">,
    &start::G<"speedrun_best_level_time_no_cutscenes">,
    &start::G<"speedrun_best_level_deaths_no_cutscenes">,
    &start::G<"speedrun_best_level_ranking_no_cutscenes">,
    &start::G<"speedrun_best_level_time_action_only">,
    &start::G<"speedrun_best_level_deaths_action_only">,
    &start::G<"speedrun_best_level_ranking_action_only">,
    &start::G<"speedrun_best_level_time_hardmode">,
    &start::G<"speedrun_best_level_deaths_hardmode">,
    &start::G<"speedrun_best_level_ranking_hardmode">,
    &start::G<"speedrun_best_level_time_no_cutscenes_hardmode">,
    &start::G<"speedrun_best_level_deaths_no_cutscenes_hardmode">,
    &start::G<"speedrun_best_level_ranking_no_cutscenes_hardmode">,
    &start::G<"speedrun_best_level_time_action_only_hardmode">,
    &start::G<"speedrun_best_level_deaths_action_only_hardmode">,
    &start::G<"speedrun_best_level_ranking_action_only_hardmode">,
};
constexpr int32_t kSpeedrunLevels = 13;
constexpr double kNoRecord = -1;

// After the records: the stable random sequence, handed out from its start.
inline constexpr StartValue kSpeedrunLate[] = {
    start::Table(start::G<"random_seed">, kRandomSequence),
    start::Number(start::G<"random_seed_index">, 0),
    start::Bool(start::G<"speedrun_show_level_timer">, false),
    start::Bool(start::G<"speedrun_challenge_no_deaths">, false),
};

}  // namespace game_data
