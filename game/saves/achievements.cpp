// The achievements file: the two awards the speedrun results grant, twenty reserved lines and,
// on the console build, the console master's pending list, checked by its last line. A file
// that fails its check takes both awards away and is written again.
#include "game/data/generated/constants.h"
#include "game/saves/save_codec.h"

namespace {

using kit::Value;
using saves::kXboxBuild;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& hash_seed = V<"hash_seed">;
auto& load_file = V<"load_file">;
auto& achievement_pending = V<"achievement_pending">;

const saves::SaveLayout& AchievementsFile() { return saves::SaveLayout_Of(saves::SaveFile::kAchievements); }
// The awards and the reserved lines; the check line closes the file.
int32_t LastValueLine() { return static_cast<int32_t>(AchievementsFile().lines.size()) - 1; }

void Log(kit::Body& b, const Value& text) { b.call(kit::builtin<"show_debug_message">, text); }

// The console build keeps the pending list between the reserved lines and the check line.
bool KeepsPendingList(kit::Body& b) {
  return kXboxBuild && kit::truth(b.call(kit::builtin<"instance_exists">, OBJ_xbox_master));
}

}  // namespace

KIT_SCRIPT(save_achievements) {
  if (saves::NoConsoleAccount(*this)) return true;
  Log(*this, "save_achievements()");
  const saves::SaveLayout& file = AchievementsFile();
  self.set(V<"savedata">, "");
  self.set(hash_seed, saves::kHash.start);
  saves::WriteLines(*this, file, 1, LastValueLine());
  if (KeepsPendingList(*this)) {
    for (int32_t i = 0; Value(i) < global.get(V<"xbox_achievement_count">); ++i) {
      call(kit::script<"save_variable">, at(OBJ_xbox_master).get(achievement_pending)[i]);
    }
  }
  saves::WriteLines(*this, file, LastValueLine() + 1, LastValueLine() + 1);
  saves::HandToWriter(*this, file.name, true);
  return {};
}

KIT_SCRIPT(load_achievements) {
  if (saves::NoConsoleAccount(*this)) return true;
  Log(*this, "running script load_achievements");
  const saves::SaveLayout& file = AchievementsFile();
  if (saves::QueuedOnConsole(*this, "load_achievements", file.name)) return false;
  Log(*this, "Loading Achievements File...");
  self.set(load_file, call(kit::script<"file_text_load">,
                           kit::concat("VashenAch", global.get(V<"player_file_name">), ".hero")));
  if (!(self.get(load_file) == -1)) {
    Log(*this, "Opened player achievements");
  } else {
    self.set(load_file, call(kit::script<"file_text_load">, file.name));
    if (self.get(load_file) == -1) {
      Log(*this, "No achievements file found! Saving new one");
      call(kit::script<"save_achievements">);
      return {};
    }
    Log(*this, "Opened default achievements");
  }
  self.set(hash_seed, saves::kHash.start);
  saves::ReadLines(*this, file, 1, LastValueLine());
  if (KeepsPendingList(*this)) {
    for (int32_t i = 0; Value(i) < global.get(V<"xbox_achievement_count">); ++i) {
      // Read once, by the loading instance, whose file and accumulator these are.
      const Value entry = call(kit::script<"load_variable">, 0);
      for (kit::Obj master : with(OBJ_xbox_master)) master.set(achievement_pending, i, entry);
    }
    for (kit::Obj master : with(OBJ_xbox_master)) {
      for (int32_t i = 0; Value(i) < global.get(V<"xbox_achievement_count">); ++i) {
        if (!kit::truth(master.get(achievement_pending, i))) continue;
        Log(*this, "USER ADDED: an achievement is pending!");
        master.set(V<"achievements_pending">, true);
      }
    }
  }
  const Value expected = saves::ReadLines(*this, file, LastValueLine() + 1, LastValueLine() + 1);
  const Value h = saves::ChecksumOf(*this);
  Log(*this, kit::concat("hash seed = ", call(kit::builtin<"string">, self.get(hash_seed))));
  Log(*this, kit::concat("expected hash = ", call(kit::builtin<"string">, expected)));
  Log(*this, kit::concat("hash = ", call(kit::builtin<"string">, h)));
  const bool accepted = h == expected && !(expected == "null");
  Log(*this, accepted ? "Checksum success" : "Checksum failure");
  Log(*this, "File Loaded.");
  call(kit::builtin<"file_text_close">, self.get(load_file));
  if (kit::truth(global.get(V<"override_checksum">))) {
    Log(*this, "Old format save file detected, saving new save file");
    call(kit::script<"save_achievements">);
  } else if (!accepted) {
    Log(*this, "Resetting all achievements");
    global.set(V<"award_hardmode">, 0);
    global.set(V<"award_speedrun_ranking">, 0);
    call(kit::script<"save_achievements">);
  }
  return {};
}

KIT_GLOBAL_SCRIPT(save_achievements) { bind_function(V<"save_achievements">, kit::script<"save_achievements">); }
KIT_GLOBAL_SCRIPT(load_achievements) { bind_function(V<"load_achievements">, kit::script<"load_achievements">); }
