// Achievement triggers: an earned achievement is only noted in the debug output, since this
// build reaches no platform achievement service. The console master's pending list is sent
// only for a signed-in console account, which this build never has.
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// Steps the console master waits after a send before it tries again.
constexpr int32_t kPendingResendDelay = 3600;
// A console achievement is sent at full progress.
constexpr int32_t kFullProgress = 100;

void Trigger(kit::Body& b, const Value& id) {
  b.call(kit::builtin<"show_debug_message">, kit::concat("triggering achivement ", b.call(kit::builtin<"string">, id)));
  b.call(kit::script<"trigger_xbox_achievement">, id);
}

}  // namespace

KIT_SCRIPT(trigger_steam_achievement) {
  Trigger(*this, arg(0));
  return {};
}

KIT_SCRIPT(trigger_steam_achievement_real) {
  Trigger(*this, arg(0));
  return {};
}

// The console hook: no achievement service is called and nothing is recorded.
KIT_SCRIPT(trigger_xbox_achievement) { return {}; }

KIT_SCRIPT(xbox_process_pending_achievements) {
  auto& account = V<"player_xbone_account">;
  for (kit::Obj master : with(OBJ_xbox_master)) {
    if (global.get(account) == -1) continue;
    if (!kit::truth(call(kit::builtin<"xboxone_user_is_signed_in">, global.get(account)))) continue;
    for (int32_t i = 0; Value(i) < global.get(V<"xbox_achievement_count">); ++i) {
      if (!kit::truth(master.get(V<"achievement_pending">, i))) continue;
      // Console achievements are named by their number from 1.
      const Value number = call(kit::builtin<"string">, i + 1);
      call(kit::builtin<"show_debug_message">, kit::concat("processing pending achievement: ", number));
      call(kit::builtin<"xboxone_achievements_set_progress">, global.get(account), number, kFullProgress);
    }
    master.set(V<"achievements_pending">, false);
    master.set(V<"achievement_pending_buffer">, kPendingResendDelay);
  }
  return {};
}

// Hooks of the console user's preferences and pending list, empty on every build.
KIT_SCRIPT(process_reload_userprefs) { return {}; }
KIT_SCRIPT(process_reload_achievements_pending) { return {}; }
KIT_SCRIPT(process_save_achievements_pending) { return {}; }
KIT_SCRIPT(process_game_initialize) { return {}; }
KIT_SCRIPT(process_save_userprefs) { return {}; }

KIT_GLOBAL_SCRIPT(trigger_steam_achievement) {
  bind_function(V<"trigger_steam_achievement">, kit::script<"trigger_steam_achievement">);
}
KIT_GLOBAL_SCRIPT(trigger_steam_achievement_real) {
  bind_function(V<"trigger_steam_achievement_real">, kit::script<"trigger_steam_achievement_real">);
}
KIT_GLOBAL_SCRIPT(trigger_xbox_achievement) {
  bind_function(V<"trigger_xbox_achievement">, kit::script<"trigger_xbox_achievement">);
}
KIT_GLOBAL_SCRIPT(xbox_process_pending_achievements) {
  bind_function(V<"xbox_process_pending_achievements">, kit::script<"xbox_process_pending_achievements">);
}
KIT_GLOBAL_SCRIPT(process_reload_userprefs) {
  bind_function(V<"process_reload_userprefs">, kit::script<"process_reload_userprefs">);
}
KIT_GLOBAL_SCRIPT(process_reload_achievements_pending) {
  bind_function(V<"process_reload_achievements_pending">, kit::script<"process_reload_achievements_pending">);
}
KIT_GLOBAL_SCRIPT(process_save_achievements_pending) {
  bind_function(V<"process_save_achievements_pending">, kit::script<"process_save_achievements_pending">);
}
KIT_GLOBAL_SCRIPT(process_game_initialize) {
  bind_function(V<"process_game_initialize">, kit::script<"process_game_initialize">);
}
KIT_GLOBAL_SCRIPT(process_save_userprefs) {
  bind_function(V<"process_save_userprefs">, kit::script<"process_save_userprefs">);
}
