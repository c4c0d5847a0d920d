// The main save: the story progress, written at every story point and read at start-up. An
// older format ends after its continue room; such a file, and one let in by the version
// file, is taken without its check and written again at once in today's form.
#include "game/data/generated/constants.h"
#include "game/saves/save_codec.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& hash_seed = V<"hash_seed">;
auto& load_file = V<"load_file">;

const saves::SaveLayout& Progress() { return saves::SaveLayout_Of(saves::SaveFile::kProgress); }

void Log(kit::Body& b, const Value& text) { b.call(kit::builtin<"show_debug_message">, text); }

}  // namespace

KIT_SCRIPT(save_game) {
  if (kit::truth(global.get(V<"speedrun">))) {
    Log(*this, "In speedrun mode, normal saving blocked");
    call(kit::script<"save_current_speedrun">);
    return false;
  }
  // The console build flashes its save container here instead.
  if (saves::NoConsoleAccount(*this)) return true;
  global.set(V<"version_number">, 3);
  Log(*this, "save_game()");
  // The rooms that only lead into the next one are saved as it.
  if (global.get(V<"continue_room">) == 176) global.set(V<"continue_room">, 174);
  if (global.get(V<"continue_room">) == 177) global.set(V<"continue_room">, 175);
  saves::BuildText(*this, Progress());
  saves::HandToWriter(*this, Progress().name, true);
  return {};
}

KIT_SCRIPT(load_game) {
  if (saves::NoConsoleAccount(*this)) return true;
  Log(*this, "running script load_game");
  if (saves::QueuedOnConsole(*this, "load_game", Progress().name)) return false;
  Log(*this, "Loading File...");
  self.set(load_file, call(kit::script<"file_text_load">, kit::concat("VashenSave", global.get(V<"player_file_name">), ".hero")));
  if (self.get(load_file) == -1) {
    self.set(load_file, call(kit::script<"file_text_load">, Progress().name));
    if (self.get(load_file) == -1) {
      Log(*this, "No save file found! Saving new one");
      call(kit::script<"save_game">);
      return {};
    }
    Log(*this, "Opened default save");
  } else {
    Log(*this, "Opened player save");
  }

  const saves::SaveLayout& file = Progress();
  const std::vector<Value> before = saves::Snapshot(file);
  const int32_t oldEnd = saves::FirstMarker(file) - 1;  // the continue room's line
  const int32_t last = static_cast<int32_t>(file.lines.size());
  bool resave = false;
  self.set(hash_seed, saves::kHash.start);
  saves::ReadLines(*this, file, 1, oldEnd);
  Log(*this, "Hit end of old save format");
  Value expected = "null";
  if (kit::truth(global.get(V<"override_checksum">))) resave = true;
  if (global.get(V<"version_number">) < 2) {
    Log(*this, "Incorrect file format detected, saving new file format.");
    expected = call(kit::script<"load_variable_string">, "null");
    resave = true;
  } else {
    saves::ReadLines(*this, file, oldEnd + 1, oldEnd + 3);  // the markers
    Log(*this, "New save file part");
    expected = saves::ReadLines(*this, file, oldEnd + 4, last);
  }
  const Value h = saves::ChecksumOf(*this);
  Log(*this, kit::concat("hash seed = ", call(kit::builtin<"string">, self.get(hash_seed))));
  Log(*this, kit::concat("expected hash = ", call(kit::builtin<"string">, expected)));
  Log(*this, kit::concat("hash = ", call(kit::builtin<"string">, h)));
  bool accepted = true;
  if (!(h == expected) || expected == "null") {
    Log(*this, "Checksum failure");
    accepted = false;
  } else {
    Log(*this, "Checksum success");
  }
  if (resave) {
    Log(*this, "override save version update");
    // Without its check a file must still name a place the story and the rooms have; one
    // that does not is refused as a damaged file is, and its values are not kept.
    accepted = saves::StoryInRange(*this, true);
    if (!accepted) {
      Log(*this, "Save file holds no playable position, refused");
      saves::Restore(file, before);
    }
  }
  Log(*this, "File Loaded.");
  call(kit::builtin<"file_text_close">, self.get(load_file));
  if (accepted && resave) {
    Log(*this, "Old format save file detected, saving new save file");
    call(kit::script<"save_game">);
  }
  if (!accepted) call(kit::builtin<"instance_create_depth">, 0, 0, 0, OBJ_loadfail);
  return {};
}

KIT_GLOBAL_SCRIPT(save_game) {
  bind_function(V<"save_game">, kit::script<"save_game">);
  // The run file's writer lives in this file.
  bind_function(V<"save_current_speedrun">, kit::script<"save_current_speedrun">);
}
KIT_GLOBAL_SCRIPT(load_game) { bind_function(V<"load_game">, kit::script<"load_game">); }
