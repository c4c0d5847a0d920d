// The console side of saving: the Switch save-data bracket, the asynchronous save of a finished
// save text into the console container, and the flash saves, in-memory snapshots of the story
// (and of a speedrun) taken instead of files while no console user is signed in. On this
// build the save scripts never come here: they always use their files.
#include <cstdint>

#include "game/saves/console_build.h"
#include "game/saves/save_codec.h"

namespace saves {
namespace {
bool s_ConsolePathsOpen = kXboxBuild;
}  // namespace
bool ConsolePathsOpen() { return s_ConsolePathsOpen; }
void ConsolePaths_OpenForTests(bool open) { s_ConsolePathsOpen = open; }
}  // namespace saves

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// "flashsave_" + N and "flashspeedrunsave_" + N, the two snapshot globals of N.
template <kit::Text A, kit::Text B>
constexpr auto Join() {
  constexpr size_t a = sizeof(A.text) - 1;
  constexpr size_t n = a + sizeof(B.text);
  char joined[n]{};
  for (size_t i = 0; i < a; ++i) joined[i] = A.text[i];
  for (size_t i = 0; i < sizeof(B.text); ++i) joined[a + i] = B.text[i];
  return kit::Text<n>(joined);
}

struct Snapshot {
  kit::Var* live;
  kit::Var* story;  // the story snapshot
  kit::Var* run;    // the speedrun snapshot
};
template <kit::Text N>
constexpr Snapshot S = {&kit::var<N>, &kit::var<Join<"flashsave_", N>()>, &kit::var<Join<"flashspeedrunsave_", N>()>};

// An entry of the snapshot list: one global, or arrays copied index by index side by side.
struct Entry {
  Snapshot globals[4];
  int32_t count;     // globals in the entry
  int32_t elements;  // 0: a plain value
};
constexpr Entry Value1(const Snapshot& s) { return {{s}, 1, 0}; }
constexpr Entry Array1(const Snapshot& s, int32_t elements) { return {{s}, 1, elements}; }

// The story list, in the order it is copied and restored.
constexpr Entry kStoryList[] = {
    Value1(S<"level_unlocked">),
    Value1(S<"level_unlocked_scene">),
    Value1(S<"receptionist_result">),
    Value1(S<"queued_receptionist_result">),
    Value1(S<"penthouse_jump">),
    Value1(S<"queued_penthouse_jump">),
    Value1(S<"penthouse_magic">),
    Value1(S<"queued_penthouse_magic">),
    Value1(S<"motel_violence">),
    Value1(S<"queued_motel_violence">),
    Value1(S<"devuverozer_shot">),
    Value1(S<"queued_devuverozer_shot">),
    Value1(S<"devuverozer_mentioned_chronos">),
    Value1(S<"queued_devuverozer_mentioned_chronos">),
    Value1(S<"zari_battlestance">),
    Value1(S<"queued_zari_battlestance">),
    Value1(S<"girl_watch_snuff_film">),
    Value1(S<"queued_girl_watch_snuff_film">),
    Value1(S<"psych_2_discussed_dreams">),
    Value1(S<"queued_psych_2_discussed_dreams">),
    Value1(S<"dream_revealed_machine">),
    Value1(S<"queued_dream_revealed_machine">),
    Value1(S<"dream_revealed_scientist">),
    Value1(S<"queued_dream_revealed_scientist">),
    Value1(S<"killed_prison_cops">),
    Value1(S<"queued_killed_prison_cops">),
    Value1(S<"gave_dadez_sword">),
    Value1(S<"queued_gave_dadez_sword">),
    Value1(S<"slaughterhouse_wake_position">),
    Value1(S<"bikechase_part">),
    Value1(S<"bikechase_continue_wave">),
    {{S<"relationship_girl">, S<"queued_relationship_girl">, S<"relationship_psych">, S<"queued_relationship_psych">},
     4,
     11},
    Array1(S<"haunted_key">, 3),
    Value1(S<"hostage_part2">),
    Value1(S<"sniper_awake">),
    Value1(S<"never_woke_sniper">),
    Value1(S<"vashen">),
    Value1(S<"has_govt_keycard">),
    Value1(S<"govt_unlocked">),
    Array1(S<"vashen_unlocked">, 6),
    Array1(S<"secret">, 6),
    Value1(S<"current_scene">),
    Value1(S<"stage">),
    Value1(S<"continue_room">),
    Value1(S<"speedrun_unlocked">),
    Value1(S<"factorysci_alive">),
    Value1(S<"beat_psychboss">),
};

// The speedrun snapshot's own entries after the story list (the story snapshot has none).
template <kit::Text N>
constexpr Snapshot R = {&kit::var<N>, nullptr, &kit::var<Join<"flashspeedrunsave_", N>()>};
constexpr Snapshot kTotalTime = R<"speedrun_total_time">;
constexpr Snapshot kTotalDeaths = R<"speedrun_total_deaths">;
constexpr Snapshot kLevelTime = R<"speedrun_level_time">;
constexpr Snapshot kLevelDeaths = R<"speedrun_level_deaths">;
constexpr Snapshot kLevelIndex = R<"current_speedrun_level_index">;
constexpr int32_t kLevels = 13;

enum class Kind : uint8_t { kStory, kRun };
enum class Way : uint8_t { kTake, kRestore };

kit::Var& SnapshotOf(const Snapshot& s, Kind kind) { return kind == Kind::kStory ? *s.story : *s.run; }

// One copy between a global and its snapshot, whole or one element.
void Copy(const Snapshot& s, Kind kind, Way way, int32_t element = -1) {
  constexpr kit::Globals global{};
  kit::Var& from = way == Way::kTake ? *s.live : SnapshotOf(s, kind);
  kit::Var& to = way == Way::kTake ? SnapshotOf(s, kind) : *s.live;
  if (element < 0) {
    global.set(to, global.get(from));
  } else {
    global.set(to, element, global.get(from, element));
  }
}

void CopyStory(Kind kind, Way way) {
  for (const Entry& e : kStoryList) {
    if (e.elements == 0) {
      Copy(e.globals[0], kind, way);
      continue;
    }
    for (int32_t i = 0; i < e.elements; ++i) {
      for (int32_t g = 0; g < e.count; ++g) Copy(e.globals[g], kind, way, i);
    }
  }
}

// The run's times are held as whole numbers both ways.
void CopyRun(kit::Body& b, Way way) {
  constexpr kit::Globals global{};
  auto rounded = [&](const Value& v) { return b.call(kit::builtin<"round">, v); };
  auto from = [&](const Snapshot& s) -> kit::Var& { return way == Way::kTake ? *s.live : *s.run; };
  auto to = [&](const Snapshot& s) -> kit::Var& { return way == Way::kTake ? *s.run : *s.live; };
  global.set(to(kTotalTime), rounded(global.get(from(kTotalTime))));
  global.set(to(kTotalDeaths), global.get(from(kTotalDeaths)));
  for (int32_t j = 0; j < kLevels; ++j) {
    global.set(to(kLevelTime), j, rounded(global.get(from(kLevelTime), j)));
    global.set(to(kLevelDeaths), j, global.get(from(kLevelDeaths), j));
  }
  global.set(to(kLevelIndex), global.get(from(kLevelIndex)));
}

bool NoUserOnConsole(const kit::Globals& global) {
  return saves::ConsolePathsOpen() && global.get(V<"player_xbone_account">) == -1;
}

void LogContinueRoom(kit::Body& b, const char* prefix) {
  constexpr kit::Globals global{};
  b.call(kit::builtin<"show_debug_message">,
         kit::concat(prefix, b.call(kit::builtin<"string">, global.get(V<"continue_room">))));
}

}  // namespace

KIT_SCRIPT(switch_saveload_begin) {
  call(kit::builtin<"switch_save_data_mount">, global.get(V<"player_switch_account">));
  return {};
}

KIT_SCRIPT(switch_save_end) {
  call(kit::builtin<"switch_save_data_commit">);
  return {};
}

// Run as the save writer: its text goes out as one buffer in the console's save container. One
// request at a time; a save asked for meanwhile is dropped.
KIT_SCRIPT(xbox_save_end) {
  if (kit::truth(global.get(V<"currently_saving_game">)) || kit::truth(global.get(V<"currently_loading_game">))) {
    return {};
  }
  constexpr int kGrow = 1;
  constexpr int kString = 11;
  call(kit::builtin<"buffer_async_group_begin">, "vashen_null_saves");
  call(kit::builtin<"buffer_async_group_option">, "showdialog", 0);
  call(kit::builtin<"buffer_async_group_option">, "slottitle", "SAVESLOT");
  call(kit::builtin<"buffer_async_group_option">, "subtitle", "Save file for my awesome game");
  global.set(V<"current_save_buffer">, call(kit::builtin<"buffer_create">, 1, kGrow, 1));
  const Value buffer = global.get(V<"current_save_buffer">);
  call(kit::builtin<"buffer_write">, buffer, kString, self.get(V<"savedata">));
  call(kit::builtin<"buffer_save_async">, buffer, self.get(V<"filename">), 0,
       call(kit::builtin<"buffer_get_size">, buffer));
  global.set(V<"current_save_id">, call(kit::builtin<"buffer_async_group_end">));
  call(kit::builtin<"show_debug_message">,
       kit::concat("Beginning Xbox save Async with id ", call(kit::builtin<"string">, global.get(V<"current_save_id">)),
                   " and filename ", call(kit::builtin<"string">, self.get(V<"filename">))));
  global.set(V<"currently_saving_game">, true);
  self.add(V<"step">, 1);
  return {};
}

KIT_SCRIPT(xbox_flash_save) {
  if (!NoUserOnConsole(global)) return {};
  call(kit::builtin<"show_debug_message">, "XBOX FLASH SAVE");
  LogContinueRoom(*this, "OG continue room = ");
  global.set(V<"xbox_has_flash_save">, true);
  CopyStory(Kind::kStory, Way::kTake);
  LogContinueRoom(*this, "NOW continue room = ");
  return {};
}

// The snapshot stays: the same one can be restored again.
KIT_SCRIPT(xbox_flash_load) {
  if (!NoUserOnConsole(global) || !kit::truth(global.get(V<"xbox_has_flash_save">))) return {};
  call(kit::builtin<"show_debug_message">, "XBOX FLASH LOAD");
  LogContinueRoom(*this, "OG continue room = ");
  CopyStory(Kind::kStory, Way::kRestore);
  LogContinueRoom(*this, "NOW continue room = ");
  return {};
}

KIT_SCRIPT(xbox_flash_save_speedrun) {
  if (!NoUserOnConsole(global)) return {};
  call(kit::builtin<"show_debug_message">, "XBOX FLASH SAVES SPEEDRUN");
  LogContinueRoom(*this, "OG continue room = ");
  global.set(V<"xbox_has_flash_speedrun_save">, true);
  CopyStory(Kind::kRun, Way::kTake);
  CopyRun(*this, Way::kTake);
  LogContinueRoom(*this, "NOW continue room = ");
  return {};
}

// Tells the title menu waiting for a speedrun whether one was restored.
KIT_SCRIPT(xbox_flash_load_speedrun) {
  if (!NoUserOnConsole(global) || !kit::truth(global.get(V<"xbox_has_flash_speedrun_save">))) {
    global.set(V<"loaded_speedrun_state">, 0);
    return {};
  }
  call(kit::builtin<"show_debug_message">, "XBOX FLASH LOAD SPEEDRUN");
  LogContinueRoom(*this, "OG continue room = ");
  global.set(V<"loaded_speedrun_state">, 1);
  CopyStory(Kind::kRun, Way::kRestore);
  CopyRun(*this, Way::kRestore);
  LogContinueRoom(*this, "NOW continue room = ");
  return {};
}
