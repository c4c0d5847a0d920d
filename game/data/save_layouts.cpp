// The seven save files, line by line, built once from their blocks.
#include "game/data/save_layouts.h"

#include <array>

namespace saves {
namespace {

template <kit::Text N>
constexpr kit::Var& G = kit::var<N>;

class Builder {
 public:
  Builder(SaveFile file, const char* name, bool checked) : layout_{file, name, checked, {}} {}

  Builder& global(kit::Var& v, int32_t element = -1) { return add(LineKind::kGlobal, &v, element, 0, nullptr); }
  Builder& time(kit::Var& v, int32_t element = -1) { return add(LineKind::kTime, &v, element, 0, nullptr); }
  Builder& elements(kit::Var& v, int32_t count) {
    for (int32_t i = 0; i < count; ++i) global(v, i);
    return *this;
  }
  Builder& marker(const char* text) { return add(LineKind::kMarker, nullptr, -1, 0, text); }
  Builder& constant(double value, int32_t count = 1) {
    for (int32_t i = 0; i < count; ++i) add(LineKind::kConstant, nullptr, -1, value, nullptr);
    return *this;
  }
  SaveLayout done() {
    if (layout_.checked) add(LineKind::kCheck, nullptr, -1, 0, nullptr);
    return std::move(layout_);
  }

 private:
  Builder& add(LineKind kind, kit::Var* v, int32_t element, double constant, const char* marker) {
    const bool folded = layout_.checked && kind != LineKind::kMarker && kind != LineKind::kCheck;
    layout_.lines.push_back({static_cast<int32_t>(layout_.lines.size()) + 1, kind, v, element, constant, marker, folded});
    return *this;
  }
  SaveLayout layout_;
};

// The thirteen story flags, each followed by its queued_ twin.
void FlagBlock(Builder& b) {
  kit::Var* const flags[][2] = {
      {&G<"receptionist_result">, &G<"queued_receptionist_result">},
      {&G<"penthouse_jump">, &G<"queued_penthouse_jump">},
      {&G<"penthouse_magic">, &G<"queued_penthouse_magic">},
      {&G<"motel_violence">, &G<"queued_motel_violence">},
      {&G<"devuverozer_shot">, &G<"queued_devuverozer_shot">},
      {&G<"devuverozer_mentioned_chronos">, &G<"queued_devuverozer_mentioned_chronos">},
      {&G<"zari_battlestance">, &G<"queued_zari_battlestance">},
      {&G<"girl_watch_snuff_film">, &G<"queued_girl_watch_snuff_film">},
      {&G<"psych_2_discussed_dreams">, &G<"queued_psych_2_discussed_dreams">},
      {&G<"dream_revealed_machine">, &G<"queued_dream_revealed_machine">},
      {&G<"dream_revealed_scientist">, &G<"queued_dream_revealed_scientist">},
      {&G<"killed_prison_cops">, &G<"queued_killed_prison_cops">},
      {&G<"gave_dadez_sword">, &G<"queued_gave_dadez_sword">},
  };
  for (auto& pair : flags) b.global(*pair[0]).global(*pair[1]);
}

// For each of the 11 entries: girl, queued girl, psych, queued psych.
void RelationshipBlock(Builder& b) {
  for (int32_t i = 0; i <= 10; ++i) {
    b.global(G<"relationship_girl">, i).global(G<"queued_relationship_girl">, i);
    b.global(G<"relationship_psych">, i).global(G<"queued_relationship_psych">, i);
  }
}

// The story state both the progress file and the speedrun file hold.
void StoryBlock(Builder& b, bool withUnlocks) {
  FlagBlock(b);
  b.global(G<"slaughterhouse_wake_position">).global(G<"bikechase_part">).global(G<"bikechase_continue_wave">);
  RelationshipBlock(b);
  b.elements(G<"haunted_key">, 3);
  b.global(G<"hostage_part2">).global(G<"sniper_awake">).global(G<"never_woke_sniper">);
  b.global(G<"vashen">);
  if (withUnlocks) {
    b.global(G<"has_govt_keycard">).global(G<"govt_unlocked">);
    b.elements(G<"vashen_unlocked">, 6);
  }
  b.elements(G<"secret">, 6);
  b.global(G<"current_scene">).global(G<"stage">).global(G<"continue_room">);
}

SaveLayout Progress() {
  Builder b(SaveFile::kProgress, "VashenSave.hero", true);
  b.global(G<"level_unlocked">).global(G<"level_unlocked_scene">);
  StoryBlock(b, true);
  b.marker("Kill").marker("Evil").marker("Spirits");
  b.global(G<"speedrun_unlocked">).global(G<"factorysci_alive">).global(G<"beat_psychboss">);
  b.global(G<"hero_intro_scene_complete">);
  b.constant(0, 19);
  return b.done();
}

SaveLayout Options() {
  Builder b(SaveFile::kOptions, "VashenOptions.hero", false);
  kit::Var* const options[] = {
      &G<"screenshake_scaler">,     &G<"hitpause_scaler">,        &G<"sfx_scaler">,
      &G<"music_scaler">,           &G<"text_response_scaler">,   &G<"text_speed_scaler">,
      &G<"skip_rewind">,            &G<"shaders">,                &G<"zoom_mode">,
      &G<"master_volume">,          &G<"fullscreen">,             &G<"vsync">,
      &G<"restart_shader">,         &G<"bloom_shader">,           &G<"rewind_shader">,
      &G<"invincible">,             &G<"hold_slowdown">,          &G<"controller_skin">,
      &G<"cursor_lock">,            &G<"rim_shading">,            &G<"sprite_recoloring">,
      &G<"show_crap_settings">,     &G<"particle_scaler_custom">, &G<"game_language">,
      &G<"controller_vibration">,   &G<"bloom_quality">,          &G<"show_blood">,
      &G<"right_stick_camera">,     &G<"land_roll">,              &G<"speedrun_end_override">,
      &G<"speedrun_reset_override">, &G<"moving_dropdown">,
  };
  for (kit::Var* v : options) b.global(*v);
  return b.done();
}

SaveLayout Controls() {
  Builder b(SaveFile::kControls, "VashenControls.hero", false);
  // The 19 actions, keyboard bindings first, then the gamepad's; two entries each.
  kit::Var* const keyboard[] = {
      &G<"keyboard_key_right">,          &G<"keyboard_key_left">,         &G<"keyboard_key_up">,
      &G<"keyboard_key_jump">,           &G<"keyboard_key_crouch">,       &G<"keyboard_key_confirm">,
      &G<"keyboard_key_back">,           &G<"keyboard_key_action">,       &G<"keyboard_key_interact">,
      &G<"keyboard_key_walk">,           &G<"keyboard_key_attack">,       &G<"keyboard_key_item">,
      &G<"keyboard_key_roll">,           &G<"keyboard_key_bullettime">,   &G<"keyboard_key_pause">,
      &G<"keyboard_key_replay_forward">, &G<"keyboard_key_replay_rewind">, &G<"keyboard_key_replay_pause">,
      &G<"keyboard_key_replay_eject">,
  };
  kit::Var* const gamepad[] = {
      &G<"gamepad_key_right">,          &G<"gamepad_key_left">,         &G<"gamepad_key_up">,
      &G<"gamepad_key_jump">,           &G<"gamepad_key_crouch">,       &G<"gamepad_key_confirm">,
      &G<"gamepad_key_back">,           &G<"gamepad_key_action">,       &G<"gamepad_key_interact">,
      &G<"gamepad_key_walk">,           &G<"gamepad_key_attack">,       &G<"gamepad_key_item">,
      &G<"gamepad_key_roll">,           &G<"gamepad_key_bullettime">,   &G<"gamepad_key_pause">,
      &G<"gamepad_key_replay_forward">, &G<"gamepad_key_replay_rewind">, &G<"gamepad_key_replay_pause">,
      &G<"gamepad_key_replay_eject">,
  };
  for (kit::Var* v : keyboard) b.elements(*v, 2);
  for (kit::Var* v : gamepad) b.elements(*v, 2);
  b.global(G<"controller_sensitivity">);
  b.elements(G<"keyboard_key_restart">, 2).elements(G<"gamepad_key_restart">, 2);
  return b.done();
}

SaveLayout Version() {
  Builder b(SaveFile::kVersion, "VashenVer.hero", false);
  b.constant(3);  // the format version
  return b.done();
}

SaveLayout Speedrun() {
  Builder b(SaveFile::kSpeedrun, "VashenSpeedrun.hero", true);
  StoryBlock(b, false);
  b.global(G<"factorysci_alive">);
  b.time(G<"speedrun_total_time">).global(G<"speedrun_total_deaths">);
  for (int32_t level = 0; level < 13; ++level) {
    b.time(G<"speedrun_level_time">, level).global(G<"speedrun_level_deaths">, level);
  }
  b.global(G<"current_speedrun_level_index">);
  b.constant(0, 10);
  return b.done();
}

SaveLayout SpeedrunOptions() {
  Builder b(SaveFile::kSpeedrunOptions, "VashenSpeedrunOpt.hero", true);
  kit::Var* const settings[] = {
      &G<"speedrun_stable_seed">,        &G<"speedrun_cutscene_skip">,   &G<"speedrun_action_only">,
      &G<"speedrun_skip_replay">,        &G<"speedrun_weapon">,          &G<"speedrun_start_level">,
      &G<"speedrun_dragon_dash_max">,    &G<"speedrun_hardmode">,        &G<"speedrun_challenge_no_slowmo">,
      &G<"speedrun_show_timer">,         &G<"speedrun_show_death_count">, &G<"speedrun_challenge_no_deaths">,
      &G<"speedrun_show_level_timer">,   &G<"speedrun_secret_boss">,
  };
  for (kit::Var* v : settings) b.global(*v);
  // Per level, per mode: time, deaths, ranking.
  kit::Var* const best[6][3] = {
      {&G<"speedrun_best_level_time">, &G<"speedrun_best_level_deaths">, &G<"speedrun_best_level_ranking">},
      {&G<"speedrun_best_level_time_no_cutscenes">, &G<"speedrun_best_level_deaths_no_cutscenes">,
       &G<"speedrun_best_level_ranking_no_cutscenes">},
      {&G<"speedrun_best_level_time_action_only">, &G<"speedrun_best_level_deaths_action_only">,
       &G<"speedrun_best_level_ranking_action_only">},
      {&G<"speedrun_best_level_time_hardmode">, &G<"speedrun_best_level_deaths_hardmode">,
       &G<"speedrun_best_level_ranking_hardmode">},
      {&G<"speedrun_best_level_time_no_cutscenes_hardmode">, &G<"speedrun_best_level_deaths_no_cutscenes_hardmode">,
       &G<"speedrun_best_level_ranking_no_cutscenes_hardmode">},
      {&G<"speedrun_best_level_time_action_only_hardmode">, &G<"speedrun_best_level_deaths_action_only_hardmode">,
       &G<"speedrun_best_level_ranking_action_only_hardmode">},
  };
  for (int32_t level = 0; level < 13; ++level) {
    for (auto& mode : best) b.time(*mode[0], level).global(*mode[1], level).global(*mode[2], level);
  }
  b.global(G<"mid_speedrun">);
  b.constant(0, 10);
  return b.done();
}

SaveLayout Achievements() {
  Builder b(SaveFile::kAchievements, "VashenAch.hero", true);
  b.global(G<"award_hardmode">).global(G<"award_speedrun_ranking">);
  b.constant(0, 20);
  return b.done();
}

}  // namespace

const SaveLayout& SaveLayout_Of(SaveFile file) {
  static const std::array<SaveLayout, kSaveFileCount> layouts = {
      Progress(), Options(), Controls(), Version(), Speedrun(), SpeedrunOptions(), Achievements(),
  };
  return layouts[static_cast<size_t>(file)];
}

}  // namespace saves
