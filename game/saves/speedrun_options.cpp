// The speedrun options file: the 14 run settings, the records of the six run modes for each of
// the 13 levels, and whether a run was left unfinished, checked by its last line. A refused
// file keeps what it held until the player deletes it from the failure screen.
#include "game/data/generated/constants.h"
#include "game/saves/save_codec.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& hash_seed = V<"hash_seed">;
auto& load_file = V<"load_file">;

const saves::SaveLayout& OptionsFile() { return saves::SaveLayout_Of(saves::SaveFile::kSpeedrunOptions); }

void Log(kit::Body& b, const Value& text) { b.call(kit::builtin<"show_debug_message">, text); }

}  // namespace

KIT_SCRIPT(save_speedrun_options) {
  if (saves::NoConsoleAccount(*this)) return true;
  Log(*this, "save_speedrun_options()");
  saves::BuildText(*this, OptionsFile());
  saves::HandToWriter(*this, OptionsFile().name, true);
  return {};
}

KIT_SCRIPT(load_speedrun_options) {
  if (saves::NoConsoleAccount(*this)) return true;
  Log(*this, "running script load_speedrun_options");
  const saves::SaveLayout& file = OptionsFile();
  if (saves::QueuedOnConsole(*this, "load_speedrun_options", file.name)) return false;
  Log(*this, "Loading Speedrun File...");
  self.set(load_file, call(kit::script<"file_text_load">,
                           kit::concat("VashenSpeedrunOpt", global.get(V<"player_file_name">), ".hero")));
  if (!(self.get(load_file) == -1)) {
    Log(*this, "Opened player speedrun options");
  } else {
    self.set(load_file, call(kit::script<"file_text_load">, file.name));
    if (self.get(load_file) == -1) {
      Log(*this, "No speedrun options file found! Saving new one");
      call(kit::script<"save_speedrun_options">);
      return {};
    }
    Log(*this, "Opened default speedrun options");
  }
  self.set(hash_seed, saves::kHash.start);
  const Value expected = saves::ReadLines(*this, file, 1, static_cast<int32_t>(file.lines.size()));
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
    call(kit::script<"save_speedrun_options">);
  } else if (!accepted) {
    call(kit::builtin<"instance_create_depth">, 0, 0, 0, OBJ_loadfail_speedrun);
  }
  return {};
}

KIT_GLOBAL_SCRIPT(save_speedrun_options) {
  bind_function(V<"save_speedrun_options">, kit::script<"save_speedrun_options">);
}
KIT_GLOBAL_SCRIPT(load_speedrun_options) {
  bind_function(V<"load_speedrun_options">, kit::script<"load_speedrun_options">);
}
