// The speedrun run file: the story state a run has reached, its totals and its 13 levels,
// checked by its last line.
#include "game/saves/save_codec.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& hash_seed = V<"hash_seed">;
auto& load_file = V<"load_file">;
auto& loaded_speedrun_state = V<"loaded_speedrun_state">;

const saves::SaveLayout& RunFile() { return saves::SaveLayout_Of(saves::SaveFile::kSpeedrun); }

void Log(kit::Body& b, const Value& text) { b.call(kit::builtin<"show_debug_message">, text); }

// The line of continue_room: the rooms that only lead into the next one are saved as it.
void RemapContinueRoom(kit::Body& b) {
  if (b.global.get(V<"continue_room">) == 176) b.global.set(V<"continue_room">, 174);
  if (b.global.get(V<"continue_room">) == 177) b.global.set(V<"continue_room">, 175);
}

// The line numbers of the level block: the total time, then two lines per level.
int32_t LineOf(const kit::Var& global, int32_t element) {
  for (const saves::SaveLine& l : RunFile().lines) {
    if (l.global == &global && l.element == element) return l.line;
  }
  return 0;
}

}  // namespace

KIT_SCRIPT(save_current_speedrun) {
  // The console build flashes its save container here instead.
  if (saves::NoConsoleAccount(*this)) return true;
  Log(*this, "save_current_speedrun()");
  const saves::SaveLayout& run = RunFile();
  self.set(V<"savedata">, "");
  self.set(hash_seed, saves::kHash.start);
  RemapContinueRoom(*this);
  const int32_t total = LineOf(V<"speedrun_total_time">, -1);
  saves::WriteLines(*this, run, 1, total + 1);
  for (int32_t level = 0; level < 13; ++level) {
    Log(*this, kit::concat("level ", call(kit::builtin<"string">, level)));
    const int32_t first = LineOf(V<"speedrun_level_time">, level);
    saves::WriteLines(*this, run, first, first + 1);
  }
  saves::WriteLines(*this, run, LineOf(V<"current_speedrun_level_index">, -1), static_cast<int32_t>(run.lines.size()));
  saves::HandToWriter(*this, run.name, true);
  return {};
}

KIT_SCRIPT(load_current_speedrun) {
  if (saves::NoConsoleAccount(*this)) return true;
  Log(*this, kit::concat("running script load_current_speedrun from object = ",
                         call(kit::builtin<"object_get_name">, self.get(V<"object_index">))));
  if (saves::QueuedOnConsole(*this, "load_current_speedrun", RunFile().name)) return false;
  Log(*this, "Loading Speedrun File...");
  self.set(load_file, call(kit::script<"file_text_load">,
                           kit::concat("VashenSpeedrun", global.get(V<"player_file_name">), ".hero")));
  if (!(self.get(load_file) == -1)) {
    Log(*this, "Opened player speedrun save");
  } else {
    self.set(load_file, call(kit::script<"file_text_load">, RunFile().name));
    if (self.get(load_file) == -1) {
      Log(*this, "No speedrun save file found!");
      global.set(loaded_speedrun_state, 0);
      return false;
    }
    Log(*this, "Opened default speedrun save");
  }
  const saves::SaveLayout& run = RunFile();
  const std::vector<Value> before = saves::Snapshot(run);
  self.set(hash_seed, saves::kHash.start);
  const int32_t total = LineOf(V<"speedrun_total_time">, -1);
  saves::ReadLines(*this, run, 1, total + 1);
  for (int32_t level = 0; level < 13; ++level) {
    Log(*this, kit::concat("level ", call(kit::builtin<"string">, level)));
    const int32_t first = LineOf(V<"speedrun_level_time">, level);
    saves::ReadLines(*this, run, first, first + 1);
  }
  const Value expected =
      saves::ReadLines(*this, run, LineOf(V<"current_speedrun_level_index">, -1), static_cast<int32_t>(run.lines.size()));
  const Value h = saves::ChecksumOf(*this);
  Log(*this, kit::concat("hash seed = ", call(kit::builtin<"string">, self.get(hash_seed))));
  Log(*this, kit::concat("expected hash = ", expected));
  Log(*this, kit::concat("hash = ", h));
  const bool accepted = h == expected && !(expected == "null");
  Log(*this, accepted ? "Checksum success" : "Checksum failure");
  Log(*this, "THE GOSHDARN SPEEDRUN FILE IS LOADED.");
  call(kit::builtin<"file_text_close">, self.get(load_file));
  // A run goes on only at a level of the run order, and a file let in without its check only
  // from a place the story has.
  const Value index = global.get(V<"current_speedrun_level_index">);
  bool playable = index.is_number() && index.real() >= -1 && index.real() <= 12 &&
                  index.real() == static_cast<double>(index.i32());
  if (kit::truth(global.get(V<"override_checksum">)) && !saves::StoryInRange(*this, false)) playable = false;
  if (!playable) {
    Log(*this, "Speedrun file holds no playable position, refused");
    saves::Restore(run, before);
    global.set(loaded_speedrun_state, 0);
    return false;
  }
  if (kit::truth(global.get(V<"override_checksum">))) {
    Log(*this, "Old format save file detected, saving new save file");
    call(kit::script<"save_current_speedrun">);
    global.set(loaded_speedrun_state, 1);
    return true;
  }
  global.set(loaded_speedrun_state, accepted ? 1 : 0);
  return accepted;
}

KIT_GLOBAL_SCRIPT(load_current_speedrun) {
  bind_function(V<"load_current_speedrun">, kit::script<"load_current_speedrun">);
}
