// The console user and pause glue: the language from the system's locale, the game rooms, the
// profile pause over whatever runs, the game pause, rich presence, the shown user name, and a
// change of user. Every build runs the same code; here the console services answer -1, so the
// account stays -1 and only the game's own objects and globals are touched.
#include <cstdint>
#include <iterator>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& player_xbone_account = V<"player_xbone_account">;
auto& player_xbone_gamertag = V<"player_xbone_gamertag">;
auto& force_pause = V<"force_pause">;
auto& menu_state = V<"menu_state">;
auto& force_profile_picker = V<"force_profile_picker">;

constexpr int32_t kNoAccount = -1;
constexpr int32_t kNoInstance = -4;
constexpr int32_t kNoUserText = 275;
constexpr int32_t kProfilePauseDepth = -6000;

// Languages by the locale's language code, first match; "en" and codes not listed follow the
// region.
constexpr int32_t kByRegion = -1;
struct Language {
  const char* code;
  int32_t language;
};
constexpr Language kLanguages[] = {
    {"en", kByRegion}, {"fr", 4},    {"de", 3},    {"pt", 6},    {"ru", 7},    {"es", 5},    {"ja", 1},
    {"ko", 2},         {"ko-KR", 2}, {"zh", 8},    {"zh-CN", 8}, {"zh-SG", 8}, {"zh-HK", 9}, {"zh-TW", 9},
};
constexpr int32_t kEnglish = 0;
constexpr int32_t kKorean = 2;

// The pause types: the console master's own pause, the gamepad events', the title menu's
// account choice. All of them show the menu's first screen.
constexpr int32_t kPauseUnconstrain = -1;
constexpr int32_t kPauseAccountChoice = -2;
constexpr int32_t kFirstScreen = 1;

// Rich presence: by room first, then by story stage while a stage is played.
struct RoomPresence {
  int32_t room;
  const char* id;
};
constexpr RoomPresence kRoomPresence[] = {
    {0, "title"},     {1, "title"},     {2, "title"},     {3, "title"},     {4, "title"},     {137, "title"},
    {138, "title"},   {145, "title"},   {116, "therapy"}, {118, "therapy"}, {119, "therapy"}, {121, "home"},
    {123, "home"},    {132, "home"},    {112, "home"},    {113, "home"},    {114, "home"},    {115, "home"},
    {111, "government"},
};
constexpr const char* kStagePresence[] = {
    "factory", "hotel", "club", "prison", "studio", "mansion", "chinatown", "dragon", "slaughterhouse", "bunker", "bunker",
};  // stages 1 to 11

// The first rooms are the boot, the logo and the front end.
constexpr int32_t kFrontEndRooms = 5;

constexpr double kPresenceDelayMin = 30;

Value BracketedName(kit::Body& b, const Value& account) {
  if (!(account == kNoAccount)) {
    return kit::concat("<", b.call(kit::builtin<"xboxone_gamedisplayname_for_user">, account), ">");
  }
  return kit::concat("<", b.call(kit::script<"get_misc_text">, kNoUserText), ">");
}

void Log(kit::Body& b, const Value& line) { b.call(kit::builtin<"show_debug_message">, line); }

}  // namespace

KIT_SCRIPT(xbox_get_os_language) {
  Log(*this, "loading xbox language");
  const Value lang = call(kit::builtin<"os_get_language">);
  Log(*this, kit::concat("lang = ", call(kit::builtin<"string">, lang)));
  const Value region = call(kit::builtin<"os_get_region">);
  Log(*this, kit::concat("reg = ", call(kit::builtin<"string">, region)));
  int32_t language = kByRegion;
  for (const Language& l : kLanguages) {
    if (lang == Value(l.code)) {
      language = l.language;
      break;
    }
  }
  if (language == kByRegion) language = region == Value("KR") ? kKorean : kEnglish;
  global.set(V<"game_language">, language);
  return {};
}

KIT_SCRIPT(xbox_room_is_game_room) {
  for (int32_t r = 0; r < kFrontEndRooms; ++r) {
    if (arg(0) == Value(r)) return false;
  }
  return true;
}

// Declines (true) in the boot room and while the menu already shows what is asked.
KIT_SCRIPT(xbox_create_profile_pause) {
  Value type = arg(0);
  bool picker = false;
  Log(*this, "Attempting a xbox profile pause");
  call(kit::builtin<"instance_activate_object">, OBJ_xbox_pause_menu);
  const bool menuShown = kit::truth(call(kit::builtin<"instance_exists">, OBJ_xbox_pause_menu));
  if ((menuShown && (at(OBJ_xbox_pause_menu).get(menu_state) == type || type == kPauseUnconstrain ||
                     type == kPauseAccountChoice)) ||
      global.get(V<"room">) == 0) {
    return true;
  }
  if (type == kPauseUnconstrain) type = kFirstScreen;
  if (type == kPauseAccountChoice) {
    type = kFirstScreen;
    picker = true;
  }
  Log(*this, "Creating xbox profile pause");
  for (kit::Obj master : with(OBJ_xbox_master)) master.set(force_pause, true);

  if (!menuShown) {
    const Value menu = call(kit::builtin<"instance_create_depth">, 0, 0, kProfilePauseDepth, OBJ_xbox_pause_menu);
    at(menu).set(menu_state, type);
    for ([[maybe_unused]] kit::Obj m : with(menu)) call(kit::builtin<"event_user">, 0);
    at(menu).set(force_profile_picker, picker);
    // The profile pause takes over from the game's own pause and its menus.
    if (kit::truth(call(kit::builtin<"instance_exists">, OBJ_gamepaused))) {
      for (kit::Obj paused : with(OBJ_gamepaused)) {
        const Value opened = paused.get(V<"my_menu">);
        if (!(opened == kNoInstance)) {
          for ([[maybe_unused]] kit::Obj m : with(opened)) call(kit::builtin<"instance_destroy">);
        }
        call(kit::builtin<"instance_destroy">);
      }
      call(kit::builtin<"instance_destroy">, OBJ_optionsmenu);
    }
  } else {
    for (kit::Obj m : with(OBJ_xbox_pause_menu)) {
      m.set(menu_state, type);
      call(kit::builtin<"event_user">, 0);
      m.set(force_profile_picker, picker);
    }
  }

  // The game pause object is a kind of obj_pause, so a running one keeps this from making a
  // second.
  if (!kit::truth(call(kit::builtin<"instance_exists">, OBJ_pause))) {
    const Value paused = call(kit::script<"instance_create">, 0, 0, OBJ_gamepaused);
    at(paused).set(V<"my_menu">, kNoInstance);
    call(kit::builtin<"instance_destroy">, OBJ_pausemenu);
  }
  call(kit::builtin<"instance_activate_object">, OBJ_xbox_pause_menu);
  return {};
}

KIT_SCRIPT(xbox_pause_game) {
  for (kit::Obj master : with(OBJ_xbox_master)) master.set(force_pause, true);
  const bool playing = kit::truth(call(kit::builtin<"instance_exists">, OBJ_master)) ||
                       kit::truth(call(kit::builtin<"instance_exists">, OBJ_cutscene_master));
  if (playing && !kit::truth(call(kit::builtin<"instance_exists">, OBJ_pause))) {
    call(kit::script<"instance_create">, 0, 0, OBJ_gamepaused);
  }
  return {};
}

KIT_SCRIPT(xbox_unpause_game) {
  for (kit::Obj master : with(OBJ_xbox_master)) master.set(force_pause, false);
  for (kit::Obj menu : with(OBJ_xbox_pause_menu)) menu.set(V<"unpause_game">, true);
  return {};
}

KIT_SCRIPT(xbox_room_start_set_rich_presence) {
  const Value account = global.get(player_xbone_account);
  if (account == kNoAccount) return {};
  const Value room = global.get(V<"room">);
  for (const RoomPresence& p : kRoomPresence) {
    if (room == Value(p.room)) {
      call(kit::script<"xbox_set_rich_presence">, account, p.id);
      return {};
    }
  }
  if (!kit::truth(global.get(V<"in_stage">))) return {};
  const Value stage = global.get(V<"stage">);
  for (int32_t s = 1; s <= static_cast<int32_t>(std::size(kStagePresence)); ++s) {
    if (stage == Value(s)) {
      call(kit::script<"xbox_set_rich_presence">, account, kStagePresence[s - 1]);
      return {};
    }
  }
  return {};
}

// Queued only: the console master sends it once its timer has run down.
KIT_SCRIPT(xbox_set_rich_presence) {
  for (kit::Obj master : with(OBJ_xbox_master)) {
    master.set(V<"presence_queue">, true);
    master.set(V<"presence_user">, arg(0));
    master.set(V<"presence_string">, arg(1));
    master.set(V<"presence_delay_timer">,
               call(kit::builtin<"max">, master.get(V<"presence_delay_timer">), kPresenceDelayMin));
    Log(*this, kit::concat("queue-ing rich presence: ",
                           call(kit::builtin<"string">, master.get(V<"presence_string">))));
  }
  return {};
}

KIT_SCRIPT(xbox_reset_gamertag) {
  global.set(player_xbone_gamertag, BracketedName(*this, global.get(player_xbone_account)));
  return {};
}

KIT_SCRIPT(xbox_kick_to_title) {
  Log(*this, "XBOX KICKING TO TITLE SCREEN");
  for (kit::Obj menu : with(OBJ_xbox_pause_menu)) {
    menu.set(V<"kick_to_title_screen">, true);
    menu.set(V<"force_selection">, true);
  }
  call(kit::script<"xbox_reset_gamertag">);
  return {};
}

KIT_SCRIPT(xbox_abort_loading) {
  for ([[maybe_unused]] kit::Obj loader : with(OBJ_xbox_load_master)) call(kit::builtin<"event_user">, 0);
  return {};
}

// True when the account changed. pointer_null and 0 stand for no user.
KIT_SCRIPT(xbox_change_user) {
  auto text = [&](const Value& v) { return call(kit::builtin<"string">, v); };
  const Value pointerNull = global.get(V<"pointer_null">);
  Log(*this, kit::concat("xbox_change_user(", text(arg(0)), ")"));
  Log(*this, kit::concat("pointer_null = ", text(pointerNull)));
  Value account = kNoAccount;
  if (!(arg(0) == pointerNull) && !(arg(0) == 0)) {
    Log(*this, "xbox change user B");
    account = arg(0);
  } else {
    Log(*this, "xbox change user A");
  }
  if (global.get(player_xbone_account) == account) {
    Log(*this, "xbox change user D");
    return false;
  }
  Log(*this, "xbox change user C");
  Log(*this, kit::concat("_acct = ", text(account)));
  if (!(global.get(player_xbone_account) == kNoAccount)) {
    call(kit::builtin<"xboxone_stats_remove_user">, global.get(player_xbone_account));
  }
  global.set(player_xbone_account, account);
  if (!(account == kNoAccount)) call(kit::builtin<"xboxone_stats_add_user">, account);
  call(kit::builtin<"xboxone_set_savedata_user">, account);
  global.set(player_xbone_gamertag, BracketedName(*this, account));
  call(kit::script<"process_reload_achievements_pending">);
  call(kit::script<"process_reload_userprefs">);
  return true;
}
