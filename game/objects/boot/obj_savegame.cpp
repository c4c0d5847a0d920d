// obj_savegame: writes one save file's whole text in its 16th step, shows the saving icon and
// destroys itself in its 26th. Repeated requests for one file within those 15 steps collapse
// into the newest; a writer whose room ends before it has written writes then.
#include <cstdint>
#include <string>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& savedata = V<"savedata">;
auto& filename = V<"filename">;
auto& timer = V<"timer">;
auto& step = V<"step">;
auto& animation_index = V<"animation_index">;
auto& written = V<"written">;

// The files that also get a per-player copy, with what the copy logs.
struct PlayerCopy {
  const char* file;
  const char* stem;
  const char* message;
};
constexpr PlayerCopy kPlayerCopies[] = {
    {"VashenSave.hero", "VashenSave", "Saving Playerid Save File..."},
    {"VashenSpeedrun.hero", "VashenSpeedrun", "Saving Playerid Speedrun File..."},
    {"VashenSpeedrunOpt.hero", "VashenSpeedrunOpt", "Saving Playerid Speedrun Options File..."},
    {"VashenAch.hero", "VashenAch", "Saving Playerid Achievements File..."},
};

// Writes text as the whole file. The file layer writes a closed text file under a temporary
// name and renames it over the old one, so a failed or cut-short write leaves the old file;
// whether the write happened is told by the file's digest afterwards.
bool WriteWhole(kit::Body& b, const Value& name, const Value& text) {
  const Value file = b.call(kit::builtin<"file_text_open_write">, name);
  if (file < 0) return false;
  b.call(kit::builtin<"file_text_write_string">, file, text);
  b.call(kit::builtin<"file_text_close">, file);
  // The file layer writes each lone line feed of a text file as CR LF.
  std::string onDisk;
  for (const char* p = text.text() ? text.text() : ""; *p; ++p) {
    if (*p == '\n' && (onDisk.empty() || onDisk.back() != '\r')) onDisk.push_back('\r');
    onDisk.push_back(*p);
  }
  return b.call(kit::builtin<"md5_file">, name) == b.call(kit::builtin<"md5_string_utf8">, Value(onDisk.c_str()));
}

// Logs what happened to one write; "File Saved." only when it did.
void Save(kit::Body& b, const Value& name, const Value& text, const Value& saved) {
  if (WriteWhole(b, name, text)) {
    b.call(kit::builtin<"show_debug_message">, saved);
  } else {
    b.call(kit::builtin<"show_debug_message">, kit::concat("Save failed: ", name));
  }
}

// The writer's file and, when the player has a file name of their own, its per-player copy.
void WriteFile(kit::Body& b) {
  const Value name = b.self.get(filename);
  const Value text = b.self.get(savedata);
  b.call(kit::builtin<"show_debug_message">, kit::concat("Saving File... ", name));
  Save(b, name, text, kit::concat("File Saved. ", name));
  b.self.set(written, true);
  const Value player = b.global.get(V<"player_file_name">);
  if (player == "") return;
  for (const PlayerCopy& copy : kPlayerCopies) {
    if (name != copy.file) continue;
    b.call(kit::builtin<"show_debug_message">, copy.message);
    Save(b, kit::concat(copy.stem, player, ".hero"), text, "File Saved.");
  }
}

}  // namespace

KIT_OBJECT_EVENT(obj_savegame, Create, 0) {
  self.set(savedata, "");
  self.set(filename, "");
  self.set(timer, 0);
  self.set(step, -1);
  self.set(animation_index, 0);
  self.set(written, false);
}

// The four states run one after another, so a state changed by one is seen by the next.
KIT_OBJECT_EVENT(obj_savegame, Step, 0) {
  if (self.get(step) == -1) {
    for (kit::Obj w : with(OBJ_savegame)) {
      if (w.get(V<"id">) != other.get(V<"id">) && w.get(filename) == other.get(filename)) {
        call(kit::builtin<"show_debug_message">, "Killing old save file");
        call(kit::builtin<"instance_destroy">);
      }
    }
    self.add(step, 1);
  }
  if (self.get(step) == 0) {
    self.add(timer, 1);
    if (self.get(timer) > 15) {
      self.add(step, 1);
      self.set(timer, 0);
    }
  }
  if (self.get(step) == 1) {
    WriteFile(*this);
    self.add(step, 1);
  }
  if (self.get(step) == 2) {
    self.add(timer, 1);
    if (self.get(timer) > 10) call(kit::builtin<"instance_destroy">);
  }
}

// Room end: a writer that has not written yet writes now, unless a newer writer of the same
// file is waiting (that one holds the newer text and writes in its turn).
KIT_OBJECT_EVENT(obj_savegame, Other, 5) {
  if (kit::truth(self.get(written))) return;
  for (kit::Obj w : with(OBJ_savegame)) {
    if (w.get(V<"id">) > other.get(V<"id">) && w.get(filename) == other.get(filename)) return;
  }
  WriteFile(*this);
}

KIT_OBJECT_EVENT(obj_savegame, Draw, 64) {
  self.add(animation_index, 0.5);
  const Value x = global.get(V<"screen_width_real">) - 64;
  const Value y = global.get(V<"screen_height_real">) - 64;
  call(kit::builtin<"draw_sprite_ext">, SPR_save_icon, self.get(animation_index), x, y, 2, 2, 0, 16777215, 1);
}
