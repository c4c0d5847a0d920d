// One input as the main save, the run file, the options, speedrun options and achievements files
// at once (the first byte picks the version file), read by their loaders in a fresh game: no
// crash, no hang, a refused file leaves the failure screen or a story position the game can play
// from.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/code.h"
#include "engine/core/stack_trace.h"
#include "game/data/generated/tables.h"
#include "game/data/save_layouts.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play.h"

namespace {

using kit::Value;
template <kit::Text N>
constexpr kit::Var& G = kit::var<N>;

vnharness::Play* s_Play = nullptr;
bool s_Run = false;

RValue* NoScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }
void NoEvent(KXObjectBase*, KXObjectBase*) {}

bool Whole(const Value& v, double low, double high) {
  if (!v.is_number()) return false;
  const double x = v.real();
  return std::isfinite(x) && std::floor(x) == x && x >= low && x <= high;
}

// The three loaders on the probe's self, and what they must leave.
void Probe(KXObjectBase* self, KXObjectBase* other) {
  if (!s_Run) return;
  ScriptStackFrame frame{};
  kit::Body b(frame, "save_files_fuzz", self, other);
  for (saves::SaveFile f : {saves::SaveFile::kProgress, saves::SaveFile::kSpeedrun, saves::SaveFile::kOptions,
                            saves::SaveFile::kSpeedrunOptions, saves::SaveFile::kAchievements}) {
    for (const saves::SaveLine& l : saves::SaveLayout_Of(f).lines) {
      if (!l.global) continue;
      if (l.element < 0) {
        b.global.set(*l.global, 0);
      } else {
        if (!b.global.get(*l.global).is_array()) b.global.set(*l.global, kit::new_array());
        b.global.set(*l.global, l.element, 0);
      }
    }
  }
  Value table = kit::new_array();
  for (int32_t stage = 0; stage < 13; ++stage) {
    Value row = kit::new_array();
    for (int32_t scene = 0; scene < 3; ++scene) row.set(scene, 7 + scene);
    table.set(stage, row);
  }
  b.global.set(G<"scene">, table);
  b.global.set(G<"stage">, 1);
  b.global.set(G<"level_unlocked">, 1);
  b.global.set(G<"continue_room">, 0);
  b.global.set(G<"current_speedrun_level_index">, -1);
  b.global.set(G<"version_number">, 0);
  b.global.set(G<"override_checksum">, false);
  b.global.set(G<"player_file_name">, "");
  b.global.set(G<"speedrun">, false);
  b.global.set(G<"screen_width_real">, 1280);
  b.global.set(G<"screen_height_real">, 720);

  b.call(kit::script<"load_version_number">);
  // A run file let in must be playable.
  if (kit::truth(b.call(kit::script<"load_current_speedrun">))) {
    if (!Whole(b.global.get(G<"current_speedrun_level_index">), -1, 12)) std::abort();
  }
  b.global.set(G<"stage">, 1);
  b.global.set(G<"current_scene">, 0);
  b.global.set(G<"continue_room">, 0);
  b.call(kit::script<"load_game">);
  const bool failed = kit::truth(b.call(kit::builtin<"instance_exists">, 13));
  // Let in without a valid check line: the story position must be one the game has.
  if (!failed && kit::truth(b.global.get(G<"override_checksum">))) {
    if (!Whole(b.global.get(G<"stage">), 1, 13) || !Whole(b.global.get(G<"current_scene">), 0, 2)) std::abort();
  }
  b.call(kit::script<"load_options">);
  b.call(kit::script<"load_speedrun_options">);
  b.call(kit::script<"load_achievements">);
}

bool Open() {
  static bool tried = false;
  if (tried) return s_Play != nullptr;
  tried = true;
  // The window's and the failure screen's code belong to other areas: they do nothing here.
  const int32_t i = GameTable_Find("tsl_Script_set_windowsize");
  if (i >= 0) g_GameFunctionTable[i].function.script = NoScript;
  for (const char* e : {"tsl_Object_obj_loadfail_Create_0", "tsl_Object_obj_loadfail_Step_0",
                        "tsl_Object_obj_loadfail_Draw_0", "tsl_Object_obj_loadfail_speedrun_Create_0",
                        "tsl_Object_obj_loadfail_speedrun_Step_0", "tsl_Object_obj_loadfail_speedrun_Draw_0"}) {
    const int32_t k = GameTable_Find(e);
    if (k >= 0) g_GameFunctionTable[k].function.event = NoEvent;
  }
  const int32_t probe = GameTable_Find("tsl_Object_obj_dummy_Create_0");
  if (probe < 0) return false;
  g_GameFunctionTable[probe].function.event = Probe;
  vnharness::PlayOptions o;
  o.dataPath = VN_GAME_DATAFILE;
  o.game = vnharness::Play_GameCode();
  o.room = "__unused_room_1";
  o.recordDraws = true;
  std::string error;
  s_Play = new vnharness::Play();
  if (!s_Play->Open(o, &error)) {
    delete s_Play;
    s_Play = nullptr;
    return false;
  }
  // Closed before the engine's own statics go, which were made before it.
  std::atexit([] {
    s_Play->Close();
    delete s_Play;
    s_Play = nullptr;
  });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Open() || size == 0) return 0;
  std::string error;
  if (!s_Play->Reset("__unused_room_1", 1, &error)) std::abort();
  const std::filesystem::path dir = s_Play->SaveDirectory();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const char* name : {"VashenSave.hero", "VashenSpeedrun.hero", "VashenOptions.hero", "VashenSpeedrunOpt.hero",
                           "VashenAch.hero"})
    std::ofstream(dir / name, std::ios::binary) << text;
  // The version file: none, the current one, or an older one that lets files in unchecked.
  const uint8_t version = data[0] % 4;
  if (version > 0) std::ofstream(dir / "VashenVer.hero", std::ios::binary) << static_cast<int>(version) << "\r\n";
  s_Run = true;
  s_Play->Place("obj_dummy", 0, 0);
  s_Run = false;
  // Every writer the loaders made writes in its 16th step: none is left for the run's end,
  // which comes in an exit handler after the thread's own storage has gone.
  s_Play->Step(16);
  return 0;
}
