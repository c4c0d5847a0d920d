// The options file (the 32 player options, applied after loading) and the version file (the
// save format's number, which lets an older format's checked files in once).
#include "game/saves/save_codec.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& savedata = V<"savedata">;
auto& hash_seed = V<"hash_seed">;
auto& load_file = V<"load_file">;

const saves::SaveLayout& Options() { return saves::SaveLayout_Of(saves::SaveFile::kOptions); }
const saves::SaveLayout& Version() { return saves::SaveLayout_Of(saves::SaveFile::kVersion); }

}  // namespace

KIT_SCRIPT(save_options) {
  if (saves::NoConsoleAccount(*this)) return true;
  call(kit::builtin<"show_debug_message">, "save_options()");
  saves::BuildText(*this, Options());
  saves::HandToWriter(*this, Options().name, false);
  return {};
}

KIT_SCRIPT(load_options) {
  if (saves::NoConsoleAccount(*this)) return true;
  call(kit::builtin<"show_debug_message">, "running script load_options");
  if (saves::QueuedOnConsole(*this, "load_options", Options().name)) return false;
  call(kit::builtin<"show_debug_message">, "Loading Options File...");
  self.set(load_file, call(kit::script<"file_text_load">, Options().name));
  if (self.get(load_file) == -1) {
    call(kit::builtin<"show_debug_message">, "No options file found! Saving new one");
    call(kit::script<"save_options">);
    return {};
  }
  self.set(hash_seed, saves::kHash.start);
  saves::ReadLines(*this, Options(), 1, static_cast<int32_t>(Options().lines.size()));
  // The language is chosen at every start; its line only keeps the lines after it in place.
  global.set(V<"game_language">, 0);
  call(kit::builtin<"audio_master_gain">, global.get(V<"master_volume">));
  call(kit::builtin<"window_set_fullscreen">, global.get(V<"fullscreen">));
  call(kit::script<"set_windowsize">, global.get(V<"zoom_mode">));
  call(kit::builtin<"display_reset">, 0, global.get(V<"vsync">));
  call(kit::builtin<"show_debug_message">, "File Loaded.");
  call(kit::builtin<"file_text_close">, self.get(load_file));
  return {};
}

KIT_SCRIPT(save_version_number) {
  if (saves::NoConsoleAccount(*this)) return true;
  call(kit::builtin<"show_debug_message">, "save_version_number()");
  saves::BuildText(*this, Version());  // the format's own number, whatever version_number holds
  saves::HandToWriter(*this, Version().name, false);
  return {};
}

KIT_SCRIPT(load_version_number) {
  if (saves::NoConsoleAccount(*this)) return true;
  call(kit::builtin<"show_debug_message">, "running script load_version_number");
  if (saves::QueuedOnConsole(*this, "load_version_number", Version().name)) return false;
  call(kit::builtin<"show_debug_message">, "Loading version File...");
  self.set(load_file, call(kit::script<"file_text_load">, Version().name));
  if (self.get(load_file) == -1) {
    call(kit::builtin<"show_debug_message">, "No version file found! Saving new one");
    call(kit::script<"save_version_number">);
    return {};
  }
  self.set(hash_seed, saves::kHash.start);
  global.set(V<"version_number">, call(kit::script<"load_variable">, global.get(V<"version_number">)));
  call(kit::builtin<"show_debug_message">,
       kit::concat("Test - Version number should be 3 = ", call(kit::builtin<"string">, global.get(V<"version_number">))));
  call(kit::builtin<"show_debug_message">, "File Loaded.");
  call(kit::builtin<"file_text_close">, self.get(load_file));
  if (!(global.get(V<"version_number">) == Version().lines[0].constant)) global.set(V<"override_checksum">, true);
  return {};
}

KIT_GLOBAL_SCRIPT(save_options) { bind_function(V<"save_options">, kit::script<"save_options">); }
KIT_GLOBAL_SCRIPT(load_options) { bind_function(V<"load_options">, kit::script<"load_options">); }
KIT_GLOBAL_SCRIPT(save_version_number) { bind_function(V<"save_version_number">, kit::script<"save_version_number">); }
KIT_GLOBAL_SCRIPT(load_version_number) { bind_function(V<"load_version_number">, kit::script<"load_version_number">); }
