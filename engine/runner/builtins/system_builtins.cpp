// System-service built-ins. The opener of URLs is started directly with the URL as its one
// argument: no shell ever sees the text.
#include "engine/runner/builtins/system_builtins.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/memory_manager.h"
#include "engine/io/async_requests.h"
#include "engine/io/digest_builtins.h"
#include "engine/io/file_system.h"
#include "engine/io/machine_identity.h"
#include "engine/io/path_mapping.h"
#include "engine/io/support.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/runner_services.h"

extern char** environ;

namespace {

#define SYS_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, int argc, RValue* args)

constexpr const char* kProtocolMissing =
    "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
constexpr size_t kUrlBuffer = 1024;

bool s_PauseRequested = false;
bool s_Paused = false;

bool SpawnReal(const char* program, const char* const* argv) {
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  // The opener hands the URL to the browser and exits; reaping it keeps no zombie behind.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
UrlSpawnFn s_Spawn = SpawnReal;

bool ProbeInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    up = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
  }
  freeifaddrs(list);
  return up;
}
NetworkProbeFn s_Probe = ProbeInterfaces;

// Backslashes become slashes; runs of slashes shrink to one except the two after a colon.
std::string NormaliseSlashes(const char* url) {
  std::string s(url);
  for (char& c : s)
    if (c == '\\') c = '/';
  size_t at = 0;
  while ((at = s.find("//", at)) != std::string::npos) {
    if (at > 0 && s[at - 1] == ':') {
      at += 1;
      continue;
    }
    s.erase(at, 1);
  }
  return s;
}

bool StartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// Resolves a script file name in the save area, else the bundle; empty when in neither.
std::string ResolveExisting(const char* name) {
  char path[2048];
  if (LoadSave_ResolveSavePath(path, sizeof path, name) == 0 && path[0] && File_ExistsUtf8(path)) return path;
  if (LoadSave_ResolveBundlePath(path, sizeof path, name) == 0 && path[0] && File_ExistsUtf8(path)) return path;
  return std::string();
}

void UrlOpen(RValue& result, int argc, RValue* args) {
  RValueAssignReal(&result, 0);
  if (argc != 1) {
    Error_Raise("Illegal argument count");
    return;
  }
  if (RValueKindOf(&args[0]) != RVK_STRING) {
    Error_Raise("Illegal argument type");
    return;
  }
  const char* url = args[0].pRefString && args[0].pRefString->text ? args[0].pRefString->text : "";
  const char* colon = std::strchr(url, ':');
  if (!colon || colon - url == 1) {
    const std::string full = ResolveExisting(url);
    if (full.empty()) {
      Error_Raise("%s", kProtocolMissing);
      return;
    }
    // An absolute path already starts with its slash: "file:/" and it make one.
    std::string buffer = "file:/" + full.substr(full[0] == '/' ? 1 : 0);
    if (buffer.size() >= kUrlBuffer) buffer.resize(kUrlBuffer - 1);
    RValueAssignReal(&result, OpenURL(buffer.c_str()));
    return;
  }
  if (StartsNoCase(url, "file:/") || StartsNoCase(url, "javascript:")) {
    Error_Raise("Requested URI protocol is not supported.");
    return;
  }
  RValueAssignReal(&result, OpenURL(url));
}

SYS_BUILTIN(S_UrlOpen) { UrlOpen(result, argc, args); }
// The target and options are not read.
SYS_BUILTIN(S_UrlOpenMore) { UrlOpen(result, argc > 1 ? 1 : argc, args); }

SYS_BUILTIN(S_OsIsPaused) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, s_Paused ? 1 : 0);
}

SYS_BUILTIN(S_OsIsNetworkConnected) {
  RValueAssignBool(&result, false);
  const int32_t attempt = argc > 0 ? Arg_GetInt32(args, 0) : 1;
  if (attempt < 0 || attempt > 3) {
    Error_Raise("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", attempt);
    return;
  }
  RValueAssignBool(&result, OS_IsInternetConnected());
}

SYS_BUILTIN(S_OsGetConfig) {
  (void)argc;
  (void)args;
  const char* name = Data_GetHeader().configName;
  RValueSetString(&result, name && *name ? name : "Default");
}

char s_Language[16];
char s_Region[16];

const char* UserLocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "C";
}

SYS_BUILTIN(S_OsGetLanguage) {
  (void)argc;
  (void)args;
  Locale_SplitName(UserLocaleName(), s_Language, s_Region, sizeof s_Language);
  RValueSetString(&result, s_Language);
}

SYS_BUILTIN(S_OsGetRegion) {
  (void)argc;
  (void)args;
  Locale_SplitName(UserLocaleName(), s_Language, s_Region, sizeof s_Region);
  RValueSetString(&result, s_Region);
}

SYS_BUILTIN(S_OsPowersaveEnable) {
  (void)result;
  (void)argc;
  Arg_GetBool(args, 0);
}

SYS_BUILTIN(S_OsLockOrientation) {
  (void)argc;
  Arg_GetInt32(args, 0);
  RValueAssignReal(&result, 0);
}

SYS_BUILTIN(S_OsSetOrientationLock) {
  (void)argc;
  Arg_GetBool(args, 0);
  Arg_GetBool(args, 1);
  RValueAssignReal(&result, 0);
}

SYS_BUILTIN(S_GetTimer) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, static_cast<double>(Timing_GetTimeUs()));
}

SYS_BUILTIN(S_MinusOne) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, -1);
}

SYS_BUILTIN(S_Zero) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, 0);
}

SYS_BUILTIN(S_One) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, 1);
}

SYS_BUILTIN(S_Win8) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, 0);
  g_DebugConsole->Output("Windows8 functionality not supported\n");
}

SYS_BUILTIN(S_Uwp) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, 0);
  g_DebugConsole->Output("Windows UWP functionality not supported\n");
}

SYS_BUILTIN(S_EmptyString) {
  (void)argc;
  (void)args;
  RValueSetString(&result, "");
}

SYS_BUILTIN(S_ShopLeaveRating) {
  (void)result;
  for (int i = 0; i < argc && i < 4; ++i) Arg_GetString(args, i);
}

SYS_BUILTIN(S_UrlGetDomain) {
  (void)argc;
  (void)args;
  RValueSetString(&result, "localhost");
}

SYS_BUILTIN(S_AnalyticsEvent) {
  (void)result;
  (void)argc;
  Arg_GetString(args, 0);
}

SYS_BUILTIN(S_AnalyticsEventExt) {
  (void)result;
  for (int i = 1; i + 1 < argc; i += 2) {
    const bool key = RValueKindOf(&args[i]) == RVK_STRING;
    const bool value = RValueKindOf(&args[i + 1]) == RVK_NUMBER;
    if (!key || !value) {
      Error_Raise("malformed analytics parameter must be string, number pair");
      return;
    }
  }
}

// The cloud calls check their arguments; no cloud service exists here, so no event follows.
bool CloudArguments(RValue& result, int argc, const RValue* args) {
  RValueAssignReal(&result, 0);
  if (argc != 2) {
    Error_Raise("Illegal argument count");
    return false;
  }
  if (RValueKindOf(&args[0]) != RVK_STRING && RValueKindOf(&args[1]) != RVK_STRING) {
    Error_Raise("Illegal argument type");
    return false;
  }
  return true;
}

SYS_BUILTIN(S_CloudFileSave) {
  if (!CloudArguments(result, argc, args)) return;
  const char* name = RValueKindOf(&args[0]) == RVK_STRING && args[0].pRefString && args[0].pRefString->text
                         ? args[0].pRefString->text
                         : "";
  const std::string path = ResolveExisting(name);
  if (path.empty()) {
    g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  char chunk[4096];
  while (std::fread(chunk, 1, sizeof chunk, f) > 0) {
  }
  std::fclose(f);
  RValueAssignReal(&result, HttpRequests_CurrentId());
}

SYS_BUILTIN(S_CloudStringSave) {
  if (!CloudArguments(result, argc, args)) return;
  RValueAssignReal(&result, HttpRequests_CurrentId());
}

SYS_BUILTIN(S_CloudSynchronise) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, HttpRequests_CurrentId());
}

#define SYS_MISSING(fn, name, service) \
  SYS_BUILTIN(fn) {                    \
    (void)result;                      \
    (void)argc;                        \
    (void)args;                        \
    GameCores_Missing(name, service);  \
  }
// A new ds_map of the display adapter, the machine's identity and the word size.
SYS_BUILTIN(S_OsGetInfo) {
  (void)argc;
  (void)args;
  const int32_t map = OS_CreateVideoAdapterInfoMap();
  if (map >= 0) {
    char* udid = MachineIdentity_Get();
    std::string text = udid ? udid : "NOT SUPPORTED";
    VN_FREE(udid);
    if (text.size() > 2047) text.resize(2047);
    DsMap_AddString(map, "udid", text.c_str());
    DsMap_AddReal(map, "is64bit", sizeof(void*) == 8 ? 1 : 0);
  }
  RValueAssignReal(&result, map);
}

// Release mode turns the run-time checks off and puts the fast container and vertex writers in.
SYS_BUILTIN(S_TslReleaseMode) {
  (void)result;
  const bool checks = !(argc > 0 && Arg_GetReal(args, 0) >= 0.5);
  RuntimeChecksEnabled = checks;
  DsGrid_BindAccessors(checks);
  if (g_GameServiceCores && g_GameServiceCores->selectVertexWriters) g_GameServiceCores->selectVertexWriters(checks);
}

// Without a window the game counts as focused, as the runner's window services say.
SYS_BUILTIN(S_WindowHasFocus) {
  (void)argc;
  (void)args;
  const bool focus = !g_RunnerServices || !g_RunnerServices->mainWindowActive || g_RunnerServices->mainWindowActive();
  RValueAssignReal(&result, focus ? 1 : 0);
}

// Names registered now for services that arrive later: each keeps its place in the table, and
// the service's own issue puts its body in by name.
SYS_BUILTIN(S_InputDeviceMissing) {
  (void)result;
  (void)argc;
  (void)args;
  GameCores_Missing(Builtin_CurrentName(), "device input");
}
SYS_BUILTIN(S_GuiLayerMissing) {
  (void)result;
  (void)argc;
  (void)args;
  GameCores_Missing(Builtin_CurrentName(), "the GUI layer");
}
SYS_BUILTIN(S_InputPlaybackMissing) {
  (void)result;
  (void)argc;
  (void)args;
  GameCores_Missing(Builtin_CurrentName(), "input recording");
}
SYS_BUILTIN(S_VideoMissing) {
  (void)result;
  (void)argc;
  (void)args;
  GameCores_Missing(Builtin_CurrentName(), "video playback");
}

// os_* and browser_*: read-only, so only the reader is served.
bool ReadSystemVariable(const char* name, KXObjectBase* /*self*/, int32_t /*index*/, RValue* out) {
  double value = 0;
  if (std::strcmp(name, "os_version") == 0) {
    value = OS_GetVersion();
  } else if (std::strcmp(name, "os_device") == 0 || std::strcmp(name, "os_browser") == 0) {
    value = -1;  // no device kind, not a browser
  } else if (std::strcmp(name, "browser_width") == 0) {
    value = Window_GetStoredWidth();
  } else if (std::strcmp(name, "browser_height") == 0) {
    value = Window_GetStoredHeight();
  } else {
    GameCores_Missing(name, "the system information");
    return false;
  }
  RValueFromReal(out, value);
  return true;
}
const VariableServiceCores kSystemVariables = {ReadSystemVariable, nullptr};

struct Entry {
  const char* name;
  TSLBuiltinFn function;
  int32_t args;
};

const Entry kSystem[] = {
    {"os_get_info", S_OsGetInfo, 0},
    {"os_get_language", S_OsGetLanguage, 0},
    {"os_get_region", S_OsGetRegion, 0},
    {"os_get_config", S_OsGetConfig, 0},
    {"Wuxo_GetConfig", S_OsGetConfig, 0},
    {"os_is_network_connected", S_OsIsNetworkConnected, 0},
    {"os_is_paused", S_OsIsPaused, 0},
    {"os_powersave_enable", S_OsPowersaveEnable, 1},
    {"os_lock_orientation", S_OsLockOrientation, 1},
    {"os_set_orientation_lock", S_OsSetOrientationLock, 2},
    {"get_timer", S_GetTimer, 0},
    {"Wuxo_GetTimer", S_GetTimer, 0},
    {"Wuxo_GetDevice", S_MinusOne, 0},
    {"code_is_compiled", S_One, 0},
    {"tsl_release_mode", S_TslReleaseMode, 1},
    {"window_has_focus", S_WindowHasFocus, 0},
    {"url_get_domain", S_UrlGetDomain, 1},
    {"url_open", S_UrlOpen, 1},
    {"Wuxo_OpenURL", S_UrlOpen, 1},
    {"url_open_ext", S_UrlOpenMore, 2},
    {"Wuxo_OpenURL_ext", S_UrlOpenMore, 2},
    {"url_open_full", S_UrlOpenMore, 3},
    {"Wuxo_OpenURL_full", S_UrlOpenMore, 3},
    {"cloud_file_save", S_CloudFileSave, 2},
    {"cloud_string_save", S_CloudStringSave, 2},
    {"cloud_synchronise", S_CloudSynchronise, 0},
    {"analytics_event", S_AnalyticsEvent, 1},
    {"analytics_event_ext", S_AnalyticsEventExt, -1},
    {"Wuxo_GetCPUDetails", S_Zero, 0},
    {"extension_stubfunc_string", S_EmptyString, 0},
    {"shop_leave_rating", S_ShopLeaveRating, 4},
};

// Mouse and touch devices, virtual keys, the GUI layer, the application surface, input
// recording, then video playback.
const Entry kDevices[] = {
    {"device_mouse_check_button", S_InputDeviceMissing, 2},
    {"Wuxo_MouseCheckButton", S_InputDeviceMissing, 2},
    {"device_mouse_check_button_pressed", S_InputDeviceMissing, 2},
    {"Wuxo_MouseCheckButtonPressed", S_InputDeviceMissing, 2},
    {"device_mouse_check_button_released", S_InputDeviceMissing, 2},
    {"Wuxo_MouseCheckButtonReleased", S_InputDeviceMissing, 2},
    {"device_mouse_x", S_InputDeviceMissing, 1},
    {"Wuxo_MouseX", S_InputDeviceMissing, 1},
    {"device_mouse_y", S_InputDeviceMissing, 1},
    {"Wuxo_MouseY", S_InputDeviceMissing, 1},
    {"device_mouse_raw_x", S_InputDeviceMissing, 1},
    {"Wuxo_MouseXRaw", S_InputDeviceMissing, 1},
    {"device_mouse_raw_y", S_InputDeviceMissing, 1},
    {"Wuxo_MouseYRaw", S_InputDeviceMissing, 1},
    {"device_mouse_x_to_gui", S_InputDeviceMissing, 1},
    {"device_mouse_y_to_gui", S_InputDeviceMissing, 1},
    {"device_get_tilt_x", S_InputDeviceMissing, 0},
    {"Wuxo_GetTiltX", S_InputDeviceMissing, 0},
    {"device_get_tilt_y", S_InputDeviceMissing, 0},
    {"Wuxo_GetTiltY", S_InputDeviceMissing, 0},
    {"device_get_tilt_z", S_InputDeviceMissing, 0},
    {"Wuxo_GetTiltZ", S_InputDeviceMissing, 0},
    {"device_is_keypad_open", S_InputDeviceMissing, 0},
    {"Wuxo_IsKeypadOpen", S_InputDeviceMissing, 0},
    {"virtual_key_add", S_InputDeviceMissing, 5},
    {"Wuxo_AddVirtualKey", S_InputDeviceMissing, 5},
    {"virtual_key_delete", S_InputDeviceMissing, 1},
    {"Wuxo_DeleteVirtualKey", S_InputDeviceMissing, 1},
    {"virtual_key_show", S_InputDeviceMissing, 1},
    {"Wuxo_ShowVirtualKey", S_InputDeviceMissing, 1},
    {"virtual_key_hide", S_InputDeviceMissing, 1},
    {"Wuxo_HideVirtualKey", S_InputDeviceMissing, 1},
    {"display_get_dpi_x", S_GuiLayerMissing, 0},
    {"display_get_dpi_y", S_GuiLayerMissing, 0},
    {"display_set_gui_size", S_GuiLayerMissing, 2},
    {"display_set_gui_maximise", S_GuiLayerMissing, 2},
    {"display_set_gui_maximize", S_GuiLayerMissing, 2},
    {"display_get_gui_width", S_GuiLayerMissing, 0},
    {"display_get_gui_height", S_GuiLayerMissing, 0},
    {"application_surface_enable", S_GuiLayerMissing, 1},
    {"application_surface_is_enabled", S_GuiLayerMissing, 0},
    {"application_surface_draw_enable", S_GuiLayerMissing, 1},
    {"application_get_position", S_GuiLayerMissing, 0},
    {"zrq_record_input_playback", S_InputPlaybackMissing, 1},
    {"zrq_save_input_playback", S_InputPlaybackMissing, 1},
    {"zrq_input_playback", S_InputPlaybackMissing, 1},
    {"video_open", S_VideoMissing, 1},
    {"video_close", S_VideoMissing, 0},
    {"video_draw", S_VideoMissing, 0},
    {"video_pause", S_VideoMissing, 0},
    {"video_resume", S_VideoMissing, 0},
    {"video_seek_to", S_VideoMissing, 1},
    {"video_enable_loop", S_VideoMissing, 1},
    {"video_is_looping", S_VideoMissing, 0},
    {"video_set_volume", S_VideoMissing, 1},
    {"video_get_volume", S_VideoMissing, 0},
    {"video_get_duration", S_VideoMissing, 0},
    {"video_get_position", S_VideoMissing, 0},
    {"video_get_status", S_VideoMissing, 0},
    {"video_get_format", S_VideoMissing, 0},
};

struct StubEntry {
  const char* name;
  int32_t args;
};

const StubEntry kConsoleStubs[] = {
    {"ps4_share_screenshot_enable", 1},
    {"ps4_share_video_enable", 1},
    {"ps4_touchpad_mouse_enable", 1},
    {"ps4_gamepad_reset_color", 1},
    {"ps4_gamepad_reset_colour", 1},
    {"ps5_share_features_enable", 1},
    {"ps5_share_features_disable", 1},
    {"ps5_gamepad_reset_color", 1},
    {"ps5_gamepad_reset_colour", 1},
    {"ps5_gamepad_set_vibration_mode", 2},
    {"ps5_gamepad_set_trigger_effect_off", 2},
    {"ps5_gamepad_set_trigger_effect_feedback", 3},
    {"ps5_gamepad_set_trigger_effect_weapon", 5},
    {"ps5_gamepad_set_trigger_effect_vibration", 5},
    {"ps5_gamepad_get_trigger_effect_state", 2},
    {"ps5_set_high_frame_rate", 1},
    {"psn_save_data_backup", 2},
    {"psn_get_leaderboard_score_range", 4},
    {"psn_default_user_name", 0},
    {"psn_name_for_pad", 1},
    {"psn_age_level_for_pad", 1},
    {"psn_account_id_for_pad", 1},
    {"psn_unlock_trophy", 2},
    {"psn_get_trophy_unlock_state", 1},
    {"psn_init_np_libs", 3},
    {"psn_exit_np_libs", 0},
    {"psn_get_leaderboard_score", 2},
    {"psn_post_leaderboard_score", 3},
    {"psn_post_leaderboard_score_comment", 4},
    {"psn_check_np_availability", 2},
    {"psn_tick_error_dialog", 0},
    {"psn_get_friends_scores", 4},
    {"psn_name_for_user", 1},
    {"psn_default_user", 0},
    {"psn_user_for_pad", 1},
    {"psn_matchmaking_create_game_session", 0},
    {"psn_set_content_restriction", 1},
    {"psn_load_modules", 0},
    {"psn_get_avatar_url", 1},
    {"psn_get_tus_data", 2},
    {"psn_set_tus_data", 4},
    {"psn_get_tus_variable", 2},
    {"psn_set_tus_variable", 3},
    {"psn_delete_tus_data", 2},
    {"psn_content_restriction_add", 2},
    {"psn_mask_profanity", 1},
    {"psn_tick", 0},
    {"psn_init_trophy", 1},
    {"psn_init_leaderboard", 1},
    {"psn_np_status", 1},
    {"psn_show_error_dialog", 1},
    {"psn_communication_restriction_status", 1},
    {"psn_post_uds_event", 3},
    {"xboxone_get_user_count", 0},
    {"xboxone_get_user", 1},
    {"xboxone_get_activating_user", 1},
    {"xboxone_user_is_active", 1},
    {"xboxone_user_is_guest", 1},
    {"xboxone_user_is_signed_in", 1},
    {"xboxone_user_is_remote", 1},
    {"xboxone_gamedisplayname_for_user", 1},
    {"xboxone_appdisplayname_for_user", 1},
    {"xboxone_user_id_for_user", 1},
    {"xboxone_agegroup_for_user", 1},
    {"xboxone_gamerscore_for_user", 1},
    {"xboxone_reputation_for_user", 1},
    {"xboxone_user_for_pad", 1},
    {"xboxone_pad_count_for_user", 1},
    {"xboxone_pad_for_user", 2},
    {"xboxone_sponsor_for_user", 2},
    {"xboxone_show_account_picker", 2},
    {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2},
    {"xboxone_verify_string_async", 2},
    {"xboxone_generate_player_session_id", 0},
    {"xboxone_set_savedata_user", 1},
    {"xboxone_get_savedata_user", 0},
    {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0},
    {"xboxone_is_suspending", 0},
    {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0},
    {"xboxone_show_help", 1},
    {"xboxone_check_privilege", 3},
    {"xboxone_fire_event", -1},
    {"xboxone_get_stats_for_user", -1},
    {"xboxone_stats_setup", 2},
    {"xboxone_stats_set_stat_real", 3},
    {"xboxone_stats_set_stat_int", 3},
    {"xboxone_stats_set_stat_string", 3},
    {"xboxone_stats_delete_stat", 2},
    {"xboxone_stats_get_stat", 2},
    {"xboxone_stats_get_stat_names", 1},
    {"xboxone_stats_add_user", 1},
    {"xboxone_stats_remove_user", 1},
    {"xboxone_stats_flush_user", 2},
    {"xboxone_stats_get_leaderboard", 6},
    {"xboxone_stats_get_social_leaderboard", 7},
    {"xboxone_achievements_set_progress", 3},
    {"xboxone_get_achievement", 2},
    {"xboxone_streaming_is_enabled", 0},
    {"xboxone_streaming_set_show_controls", 1},
    {"xboxone_streaming_get_show_controls", 0},
    {"xboxone_streaming_get_info", 0},
    {"xboxone_set_rich_presence", 3},
    {"xboxone_update_recent_players", 2},
    {"xboxone_matchmaking_create", 4},
    {"xboxone_matchmaking_find", 3},
    {"xboxone_matchmaking_start", 1},
    {"xboxone_matchmaking_stop", 1},
    {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1},
    {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2},
    {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_matchmaking_join_session", 3},
    {"xboxone_matchmaking_set_find_timeout", 1},
    {"xboxone_chat_add_user_to_channel", 2},
    {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 2},
    {"xboxone_chat_get_muted", 1},
    {"xboxone_chat_add_user", 1},
    {"xboxone_chat_remove_user", 1},
    {"xboxone_chat_set_communication_relationship", 3},
    {"xboxone_set_service_configuration_id", 1},
    {"xboxone_read_player_leaderboard", 4},
    {"xboxseriesxs_set_high_frame_rate", 1},
    {"xboxseriesxs_get_high_frame_rate", 0},
    {"xboxseriesxs_supports_high_frame_rate", 0},
    {"xboxlive_get_user_count", 0},
    {"xboxlive_get_user", 1},
    {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1},
    {"xboxlive_user_is_guest", 1},
    {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_signing_in", 1},
    {"xboxlive_user_is_remote", 1},
    {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1},
    {"xboxlive_gamertag_for_user", -1},
    {"xboxlive_user_id_for_user", 1},
    {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1},
    {"xboxlive_reputation_for_user", 1},
    {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1},
    {"xboxlive_pad_for_user", 2},
    {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2},
    {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2},
    {"xboxlive_verify_string_async", 2},
    {"xboxlive_get_token_and_signature", -1},
    {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_read_player_leaderboard", 4},
    {"xboxlive_achievement_show_achievements", 0},
    {"xboxlive_achievement_load_friends", 0},
    {"xboxlive_achievement_load_leaderboard", 4},
    {"xboxlive_set_savedata_user", 1},
    {"xboxlive_get_savedata_user", 0},
    {"xboxlive_get_file_error", 0},
    {"xboxlive_fire_event", -1},
    {"xboxlive_get_stats_for_user", -1},
    {"xboxlive_stats_setup", 2},
    {"xboxlive_stats_set_stat_real", 3},
    {"xboxlive_stats_set_stat_int", 3},
    {"xboxlive_stats_set_stat_string", 3},
    {"xboxlive_stats_delete_stat", 2},
    {"xboxlive_stats_get_stat", 2},
    {"xboxlive_stats_get_stat_names", 1},
    {"xboxlive_stats_add_user", 1},
    {"xboxlive_stats_remove_user", 1},
    {"xboxlive_stats_flush_user", 2},
    {"xboxlive_stats_get_leaderboard", 6},
    {"xboxlive_stats_get_social_leaderboard", 7},
    {"xboxlive_achievements_set_progress", 3},
    {"xboxlive_set_rich_presence", 3},
    {"xboxlive_matchmaking_create", -1},
    {"xboxlive_matchmaking_find", -1},
    {"xboxlive_matchmaking_start", 1},
    {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1},
    {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3},
    {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4},
    {"xboxlive_matchmaking_join_session", 3},
    {"xboxlive_matchmaking_set_find_timeout", 1},
    {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2},
    {"xboxlive_chat_set_muted", 2},
    {"xboxlive_chat_get_muted", 1},
    {"xboxlive_chat_add_user", 1},
    {"xboxlive_chat_remove_user", 1},
    {"xboxlive_chat_set_communication_relationship", 3},
    {"xboxlive_set_service_configuration_id", 1},
    {"uwp_was_terminated", 0},
    {"uwp_is_suspending", 0},
    {"uwp_is_constrained", 0},
    {"uwp_suspend", 0},
    {"uwp_show_help", 1},
    {"uwp_check_privilege", 3},
    {"matchmaking_reset_create_params", 0},
    {"matchmaking_add_create_param", 2},
    {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1},
    {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1},
    {"matchmaking_session_set_open", 1},
    {"matchmaking_session_set_hidden", 1},
    {"matchmaking_reset_find_params", 0},
    {"matchmaking_add_find_param", 3},
    {"matchmaking_session_find", 0},
    {"matchmaking_session_join", 1},
    {"matchmaking_session_leave", 1},
    {"matchmaking_session_update", 1},
    {"matchmaking_start", 2},
    {"matchmaking_stop", 0},
    {"matchmaking_session_invite_start", 1},
    {"matchmaking_send_invites_no_ui", 4},
    {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0},
    {"matchmaking_join_invite", 1},
    {"switch_get_operation_mode", 0},
    {"switch_get_performance_mode", 0},
    {"switch_set_performance_config", 2},
    {"switch_set_cpu_boost_mode", 1},
    {"switch_get_performance_config", 1},
    {"switch_language_get_desired_language", 0},
    {"switch_set_local_network_mode", 1},
    {"switch_controller_vibration_permitted", 0},
    {"switch_controller_show_strap_guide", 0},
    {"switch_controller_support_show", 0},
    {"switch_controller_support_set_defaults", 0},
    {"switch_controller_support_set_all", 8},
    {"switch_controller_support_set_identification_color", 2},
    {"switch_controller_support_set_identification_colour", 2},
    {"switch_controller_support_set_show_explain_text", 1},
    {"switch_controller_support_set_show_identification_colors", 1},
    {"switch_controller_support_set_show_identification_colours", 1},
    {"switch_controller_support_set_left_justify", 1},
    {"switch_controller_support_set_permit_joycon_dual", 1},
    {"switch_controller_support_set_singleplayer_only", 1},
    {"switch_controller_support_set_maintain_connections", 1},
    {"switch_controller_support_set_player_min", 1},
    {"switch_controller_support_set_player_max", 1},
    {"switch_controller_support_set_explain_text", 2},
    {"switch_controller_support_get_player_count", 0},
    {"switch_controller_support_get_selected_id", 0},
    {"switch_controller_joycon_set_holdtype", 1},
    {"switch_controller_joycon_get_holdtype", 0},
    {"switch_controller_joycon_left_connected", 1},
    {"switch_controller_joycon_right_connected", 1},
    {"switch_controller_set_supported_styles", 1},
    {"switch_controller_get_supported_styles", 0},
    {"switch_controller_set_handheld_activation_mode", 1},
    {"switch_controller_get_handheld_activation_mode", 0},
    {"switch_controller_vibrate_hd", 6},
    {"switch_controller_acceleration", -1},
    {"switch_controller_angular_velocity", -1},
    {"switch_controller_direction", -1},
    {"switch_controller_angle", -1},
    {"switch_controller_is_at_rest", -1},
    {"switch_controller_get_sixaxis_handle_count", 1},
    {"switch_controller_set_gyro_zero_drift_mode", 2},
    {"switch_controller_get_gyro_zero_drift_mode", 3},
    {"switch_controller_is_sensor_fusion_enabled", 2},
    {"switch_controller_enable_sensor_fusion", 3},
    {"switch_controller_set_sensor_fusion_params", 4},
    {"switch_controller_get_sensor_fusion_params", 2},
    {"switch_controller_reset_sensor_fusion_params", 2},
    {"switch_screenshot_disable", 0},
    {"switch_screenshot_enable", 0},
    {"switch_screenshot_set_orientation", 1},
    {"switch_recording_enable", 0},
    {"switch_recording_disable", 0},
    {"switch_save_data_mount", 1},
    {"switch_save_data_commit", 0},
    {"switch_save_data_unmount", 0},
    {"switch_theme_set", 1},
    {"switch_add_ssl_certificate", 2},
    {"switch_set_net_autoconnect", 1},
    {"switch_accounts_get_accounts", 0},
    {"switch_accounts_get_nickname", 1},
    {"switch_accounts_get_handle", 1},
    {"switch_accounts_open_preselected_user", 0},
    {"switch_accounts_open_user", 1},
    {"switch_accounts_close_user", 1},
    {"switch_accounts_login_user", 1},
    {"switch_accounts_is_user_open", 1},
    {"switch_accounts_is_user_online", 1},
    {"switch_accounts_select_account", -1},
    {"switch_accounts_get_online_token", 1},
    {"switch_accounts_network_service_available", 1},
    {"switch_irsensor_get_mode", 1},
    {"switch_irsensor_set_mode", 2},
    {"switch_accounts_get_netid", 1},
    {"switch_irsensor_common_config_set_all", 5},
    {"switch_irsensor_common_config_set_exposure_time", 2},
    {"switch_irsensor_common_config_set_light_target", 2},
    {"switch_irsensor_common_config_set_gain", 2},
    {"switch_irsensor_common_config_is_negative_image_used", 2},
    {"switch_irsensor_cluster_config_set_defaults", 1},
    {"switch_irsensor_cluster_config_set_window_of_interest", 5},
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", 2},
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", 2},
    {"switch_irsensor_cluster_config_set_object_intensity_min", 2},
    {"switch_irsensor_cluster_config_set_external_light_filtering", 2},
    {"switch_irsensor_cluster_create_state_buffer", 1},
    {"switch_irsensor_moment_config_set_defaults", 1},
    {"switch_irsensor_moment_config_set_window_of_interest", 5},
    {"switch_irsensor_moment_config_set_preprocess", 2},
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", 2},
    {"switch_irsensor_moment_create_state_buffer", 1},
    {"switch_irsensor_image_config_set_defaults", 1},
    {"switch_irsensor_image_config_set_format", 2},
    {"switch_irsensor_image_config_set_orig_format", 2},
    {"switch_irsensor_image_config_set_trimming_format", 2},
    {"switch_irsensor_image_config_set_trimming_start", 3},
    {"switch_irsensor_image_config_set_external_light_filtering", 2},
    {"switch_irsensor_image_create_state_buffers", 1},
    {"switch_irsensor_hand_config_set_mode", 2},
    {"switch_irsensor_hand_create_state_buffers", 1},
    {"switch_bnvib_load", 1},
    {"switch_bnvib_unload", 1},
    {"switch_bnvib_get_value", 2},
    {"switch_bnvib_is_looping", 1},
    {"switch_bnvib_get_loop_end_position", 1},
    {"switch_bnvib_get_loop_interval", 1},
    {"switch_bnvib_get_loop_start_position", 1},
    {"switch_bnvib_get_length", 1},
    {"switch_bnvib_get_sampling_rate", 1},
    {"switch_matchmaking_start", 1},
    {"switch_matchmaking_stop", 1},
    {"switch_matchmaking_session_create", 7},
    {"switch_matchmaking_session_leave", 2},
    {"switch_matchmaking_session_find", 3},
    {"switch_matchmaking_session_join", 2},
    {"switch_matchmaking_session_autojoin", 7},
    {"switch_gameserver_login_user", 3},
    {"switch_gameserver_logout_user", 1},
    {"switch_controller_get_default joycon_assignment", 0},
    {"switch_controller_set_default_joycon_assignment", 1},
    {"switch_controller_start_lr_assignment", 0},
    {"switch_controller_stop_lr_assignment", 0},
    {"switch_leaderboard_get_scores", -1},
    {"switch_leaderboard_post_score", 3},
    {"switch_leaderboard_post_common_data", -1},
    {"switch_error_show_os_code", 1},
    {"switch_error_get_os_code_info", 1},
    {"switch_error_begin", 0},
    {"switch_error_end", 0},
    {"switch_error_set_application_code", 1},
    {"switch_error_set_dialog_message", 1},
    {"switch_error_set_fullscreen_message", 1},
    {"switch_error_set_language_code", 1},
    {"switch_free_communication_start", 1},
    {"switch_free_communication_end", 0},
    {"switch_free_communication_available", 0},
    {"switch_check_profanity", 1},
    {"switch_mask_profanity", 1},
    {"zrq_start_movie_recording", 4},
    {"zrq_stop_movie_recording", 1},
    {"zrq_pause_movie_recording", 0},
    {"zrq_resume_movie_recording", 0},
};
const StubEntry kMobileStubs[] = {
    {"push_local_notification", 4},
    {"push_get_first_local_notification", 1},
    {"push_get_next_local_notification", 1},
    {"push_cancel_local_notification", 1},
    {"push_get_application_badge_number", 0},
    {"push_set_application_badge_number", 1},
    {"achievement_available", 0},
    {"achievement_post_score", 2},
    {"achievement_post", 2},
    {"achievement_increment", 2},
    {"achievement_event", 1},
    {"achievement_login", 0},
    {"achievement_logout", 0},
    {"achievement_reset", 0},
    {"achievement_show_achievements", 0},
    {"achievement_show", 2},
    {"achievement_show_leaderboards", 0},
    {"achievement_load_friends", 0},
    {"achievement_load_leaderboard", 4},
    {"achievement_get_pic", 1},
    {"achievement_get_info", 1},
    {"achievement_load_progress", 0},
    {"achievement_send_challenge", 5},
    {"achievement_get_challenges", 0},
    {"achievement_show_challenge_notifications", 3},
    {"achievement_login_status", 0},
    {"clickable_add", 6},
    {"clickable_add_ext", 8},
    {"clickable_change", 4},
    {"clickable_change_ext", 5},
    {"clickable_delete", 1},
    {"clickable_exists", 1},
    {"clickable_set_style", 2},
    {"winphone_tile_title", 1},
    {"winphone_tile_count", 1},
    {"winphone_tile_back_title", 1},
    {"winphone_tile_back_content", 1},
    {"winphone_tile_back_content_wide", 1},
    {"winphone_tile_front_image", 1},
    {"winphone_tile_front_image_small", 1},
    {"winphone_tile_front_image_wide", 1},
    {"winphone_tile_back_image", 1},
    {"winphone_tile_back_image_wide", 1},
    {"winphone_tile_background_color", 1},
    {"winphone_tile_background_colour", 1},
    {"winphone_tile_icon_image", 1},
    {"winphone_tile_small_icon_image", 1},
    {"winphone_tile_wide_content", 2},
    {"winphone_tile_cycle_images", -1},
    {"winphone_tile_small_background_image", 1},
    {"os_request_permission", 1},
    {"os_check_permission", 1},
    {"Wuxo_GetPlatform", 0},
    {"Wuxo_GetSessionKey", 0},
    {"zrq_rewarded_ad", 6},
    {"extension_stubfunc_real", 0},
};
const StubEntry kWin8Stubs[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};
const StubEntry kUwpStubs[] = {
    {"uwp_livetile_tile_clear", 0},
    {"uwp_livetile_badge_notification", 1},
    {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1},
    {"uwp_secondarytile_pin", 8},
    {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2},
    {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1},
    {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2},
    {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1},
    {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1},
    {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1},
    {"uwp_appbar_enable", 1},
    {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1},
    {"uwp_device_touchscreen_available", 0},
};

template <size_t N>
void AddStubs(const StubEntry (&entries)[N], TSLBuiltinFn stub) {
  for (const StubEntry& e : entries) Function_Add(e.name, stub, e.args);
}

}  // namespace

void SystemServices_RegisterBuiltins() {
  g_VariableServices[VARIABLE_SERVICE_SYSTEM] = &kSystemVariables;
  for (const Entry& e : kSystem) Function_Add(e.name, e.function, e.args);
  AddStubs(kConsoleStubs, S_MinusOne);
  // Registered twice: lookups by name find the first.
  Function_Add("psn_account_id_for_pad", S_MinusOne, 1);
  AddStubs(kMobileStubs, S_Zero);
  Digest_RegisterBuiltins();
  for (const Entry& e : kDevices) Function_Add(e.name, e.function, e.args);
}

void Win8Uwp_RegisterBuiltins() {
  AddStubs(kWin8Stubs, S_Win8);
  AddStubs(kUwpStubs, S_Uwp);
}

void Url_SetSpawner(UrlSpawnFn spawn) { s_Spawn = spawn ? spawn : SpawnReal; }

double OpenURL(const char* url) {
  const std::string normal = NormaliseSlashes(url ? url : "");
  if (normal.empty() || normal[0] == '-') {
    // The opener would read a leading '-' as one of its options.
    g_DebugConsole->Output("OpenURL: refused a URL that begins with '-'.\n");
    return 1.0;
  }
  const char* argv[] = {"xdg-open", normal.c_str(), nullptr};
  if (!s_Spawn("xdg-open", argv)) {
    g_DebugConsole->Output("OpenURL: ShellExecute failed.\n");
    return 1.0;
  }
  return 0.0;
}

void Network_SetProbe(NetworkProbeFn probe) { s_Probe = probe ? probe : ProbeInterfaces; }
bool OS_IsInternetConnected() { return s_Probe(); }

void PauseEvent_Request() { s_PauseRequested = true; }

void PauseEvent_Update() {
  if (s_PauseRequested) {
    g_DebugConsole->Output("Pause event has been registered for this frame\n");
    s_Paused = true;
    s_PauseRequested = false;
  } else if (s_Paused) {
    g_DebugConsole->Output("Pause event has been unregistered\n");
    s_Paused = false;
  }
}

bool PauseEvent_IsPaused() { return s_Paused; }

void Locale_SplitName(const char* locale, char* language, char* region, int32_t capacity) {
  if (capacity <= 0) return;
  language[0] = region[0] = '\0';
  if (!locale || !*locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 ||
      std::strncmp(locale, "C.", 2) == 0) {
    std::snprintf(language, static_cast<size_t>(capacity), "%s", "en");
    return;
  }
  const size_t langLength = std::strcspn(locale, "_.@");
  std::snprintf(language, static_cast<size_t>(capacity), "%.*s", static_cast<int>(langLength), locale);
  if (locale[langLength] == '_') {
    const char* r = locale + langLength + 1;
    std::snprintf(region, static_cast<size_t>(capacity), "%.*s", static_cast<int>(std::strcspn(r, ".@")), r);
  }
}

double OS_VersionOfRelease(const char* release) {
  if (!release) return -1;
  char* end = nullptr;
  errno = 0;
  const unsigned long major = std::strtoul(release, &end, 10);
  if (end == release || *end != '.' || errno != 0 || major > 0xFFFF) return -1;
  const char* minorText = end + 1;
  const unsigned long minor = std::strtoul(minorText, &end, 10);
  if (end == minorText || errno != 0 || minor > 0xFFFF) return -1;
  return static_cast<double>(major) * 65536.0 + static_cast<double>(minor);
}

double OS_GetVersion() {
  utsname names{};
  if (uname(&names) != 0) return -1;
  return OS_VersionOfRelease(names.release);
}
