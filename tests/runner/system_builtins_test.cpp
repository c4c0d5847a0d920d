// System-service built-ins through the built-in table: stubs, URL opening through a recording
// spawner on a real save area, the pause event, cloud and analytics checks, locale codes.
#include "engine/runner/builtins/system_builtins.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/core/ref_string.h"
#include "engine/io/machine_identity.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/runner_services.h"
#include "engine/runner/builtins/misc_builtins.h"
#include "tests/core/test_values.h"
#include "tests/io/file_roots.h"

namespace {

using testvalues::Make;
using testvalues::Num;

struct Arg {
  Arg(double d) : value(Num(d)) {}
  Arg(int d) : value(Num(d)) {}
  Arg(const char* text) : value(Make(RVK_UNDEFINED)) { RValueSetString(&value, text); }
  Arg(const std::string& text) : Arg(text.c_str()) {}
  Arg(const Arg& o) : value(Make(RVK_UNDEFINED)) { RValueAssign(&value, &o.value); }
  ~Arg() { RValueDestroy(&value); }
  RValue value;
};

void RegisterOnce() {
  static const bool registered = (Function_Free(), SystemServices_RegisterBuiltins(), Win8Uwp_RegisterBuiltins(), true);
  (void)registered;
}

RValue Call(const char* name, std::vector<Arg> args) {
  RegisterOnce();
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  std::vector<RValue> raw;
  for (const Arg& a : args) raw.push_back(a.value);
  RValue result = Make(RVK_UNDEFINED);
  if (index >= 0) Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
  return result;
}

std::string Shown(const char* name, std::vector<Arg> args) {
  RValue r = Call(name, std::move(args));
  std::string s;
  switch (RValueKindOf(&r)) {
    case RVK_NUMBER: s = std::to_string(static_cast<int>(r.val)); break;
    case RVK_BOOL: s = r.val != 0 ? "true" : "false"; break;
    case RVK_STRING: s = "\"" + std::string(r.pRefString && r.pRefString->text ? r.pRefString->text : "") + "\""; break;
    case RVK_UNDEFINED: s = "undefined"; break;
    default: s = "?"; break;
  }
  RValueDestroy(&r);
  return s;
}

std::string Raised(const char* name, std::vector<Arg> args) {
  return testvalues::Raised([&] {
    RValue r = Call(name, args);
    RValueDestroy(&r);
  });
}

std::vector<std::vector<std::string>> s_Spawns;
bool s_SpawnSucceeds = true;
bool Record(const char* program, const char* const* argv) {
  std::vector<std::string> call{program};
  for (const char* const* a = argv; *a; ++a) call.emplace_back(*a);
  s_Spawns.push_back(call);
  return s_SpawnSucceeds;
}

class SystemBuiltinsTest : public FileRootsTest {
 protected:
  void SetUp() override {
    FileRootsTest::SetUp();
    s_Spawns.clear();
    s_SpawnSucceeds = true;
    Url_SetSpawner(Record);
  }
  void TearDown() override {
    Url_SetSpawner(nullptr);
    Network_SetProbe(nullptr);
    FileRootsTest::TearDown();
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : debug.lines()) n += line == text;
    return n;
  }
};

TEST_F(SystemBuiltinsTest, StubFamiliesAnswerAtOnceWhateverTheArguments) {
  struct Row {
    const char* name;
    const char* result;
    const char* message;
  };
  const Row rows[] = {
      {"switch_get_operation_mode", "-1", nullptr},
      {"xboxone_user_for_pad", "-1", nullptr},
      {"achievement_login", "0", nullptr},
      {"Wuxo_GetCPUDetails", "0", nullptr},
      {"extension_stubfunc_string", "\"\"", nullptr},
      {"win8_appbar_enable", "0", "Windows8 functionality not supported\n"},
      {"uwp_appbar_enable", "0", "Windows UWP functionality not supported\n"},
  };
  for (const Row& r : rows) {
    for (const std::vector<Arg>& args : {std::vector<Arg>{}, std::vector<Arg>{1, "two", 3, 4, 5, 6, 7, 8, 9}}) {
      const int before = r.message ? Count(r.message) : 0;
      EXPECT_EQ(Shown(r.name, args), r.result) << r.name << " with " << args.size() << " arguments";
      if (r.message) {
        EXPECT_EQ(Count(r.message), before + 1) << r.name << " prints once per call";
      }
    }
  }
  EXPECT_EQ(Shown("shop_leave_rating", {"a", "b", "c", "d"}), "undefined");
}

TEST_F(SystemBuiltinsTest, RegistrarsPutEveryNameAtItsPlacePsnAccountTwice) {
  Function_Free();
  SystemServices_RegisterBuiltins();
  // 31 service rows, 365 console-service stubs and the second psn_account_id_for_pad, 56
  // mobile stubs, 8 digests, 46 input-device, GUI-layer and surface names, 14 video names.
  constexpr int kService = 31, kConsole = 365, kMobile = 56, kDigests = 8, kDevices = 46, kVideo = 14;
  constexpr int kSystemTotal = kService + kConsole + 1 + kMobile + kDigests + kDevices + kVideo;
  ASSERT_EQ(Function_Count(), kSystemTotal);
  struct Place {
    int index;
    const char* name;
    int args;
  };
  const int console = kService, mobile = console + kConsole + 1, digests = mobile + kMobile;
  const int devices = digests + kDigests, video = devices + kDevices;
  const Place places[] = {
      {0, "os_get_info", 0},
      {16, "url_get_domain", 1},
      {kService - 1, "shop_leave_rating", 4},
      {console, "ps4_share_screenshot_enable", 1},
      {console + 5, "ps5_share_features_enable", 1},
      {console + 21, "psn_account_id_for_pad", 1},
      {console + kConsole - 1, "zrq_resume_movie_recording", 0},
      {console + kConsole, "psn_account_id_for_pad", 1},
      {mobile, "push_local_notification", 4},
      {mobile + kMobile - 1, "extension_stubfunc_real", 0},
      {digests, "md5_string_utf8", 1},
      {digests + kDigests - 1, "base64_decode", 1},
      {devices, "device_mouse_check_button", 2},
      {devices + 1, "Wuxo_MouseCheckButton", 2},
      {devices + 24, "virtual_key_add", 5},
      {devices + 32, "display_get_dpi_x", 0},
      {devices + 39, "application_surface_enable", 1},
      {devices + 43, "zrq_record_input_playback", 1},
      {video, "video_open", 1},
      {video + kVideo - 1, "video_get_format", 0},
  };
  for (const Place& p : places) {
    const char* name = nullptr;
    int32_t args = -2;
    Function_Get(p.index, &name, nullptr, &args);
    EXPECT_STREQ(name, p.name) << "index " << p.index;
    EXPECT_EQ(args, p.args) << p.name;
  }
  // Lookups by name find the first of the two psn_account_id_for_pad entries.
  EXPECT_EQ(Function_FindBuiltIn("psn_account_id_for_pad"), console + 21);
  std::vector<std::string> names;
  for (int i = 0; i < Function_Count(); ++i) {
    const char* name = nullptr;
    Function_Get(i, &name, nullptr, nullptr);
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> twice;
  for (size_t i = 1; i < names.size(); ++i)
    if (names[i] == names[i - 1]) twice.push_back(names[i]);
  EXPECT_EQ(twice, std::vector<std::string>{"psn_account_id_for_pad"});

  Win8Uwp_RegisterBuiltins();
  EXPECT_EQ(Function_Count(), kSystemTotal + 33 + 21);
  const char* name = nullptr;
  Function_Get(kSystemTotal, &name, nullptr, nullptr);
  EXPECT_STREQ(name, "win8_livetile_tile_notification");
  Function_Get(kSystemTotal + 33, &name, nullptr, nullptr);
  EXPECT_STREQ(name, "uwp_livetile_tile_clear");
}

TEST_F(SystemBuiltinsTest, NamesOfLaterServicesRaiseNotAvailable) {
  Function_Free();
  SystemServices_RegisterBuiltins();
  Win8Uwp_RegisterBuiltins();
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"device_mouse_x", "device_mouse_x: device input is not available"},
                        Case{"Wuxo_AddVirtualKey", "Wuxo_AddVirtualKey: device input is not available"},
                        Case{"display_get_gui_width", "display_get_gui_width: the GUI layer is not available"},
                        Case{"zrq_input_playback", "zrq_input_playback: input recording is not available"},
                        Case{"video_open", "video_open: video playback is not available"}})
    EXPECT_EQ(Raised(c.name, {"a"}), c.message);
  // The digests answer: they moved here, their bodies did not change.
  EXPECT_EQ(Shown("md5_string_utf8", {""}), "\"d41d8cd98f00b204e9800998ecf8427e\"");
}

TEST_F(SystemBuiltinsTest, UrlOpenNeverRunsAShellAndRefusesWhatItMust) {
  WriteFile(save + "page.html", "<p>");
  EXPECT_EQ(Shown("url_open", {"page.html"}), "0");
  ASSERT_EQ(s_Spawns.size(), 1u);
  EXPECT_EQ(s_Spawns[0], (std::vector<std::string>{"xdg-open", "xdg-open", "file:" + save + "page.html"}));

  const std::string missing =
      "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
  const std::string unsupported = "Requested URI protocol is not supported.";
  struct Refusal {
    const char* url;
    std::string message;
  };
  for (const Refusal& r : {Refusal{"nowhere.html", missing}, Refusal{"-x", missing}, Refusal{"FILE:/x", unsupported},
                           Refusal{"JavaScript:/x", unsupported}, Refusal{"javascript:alert(1)", unsupported}})
    EXPECT_EQ(Raised("url_open", {r.url}), r.message) << r.url;
  EXPECT_EQ(Raised("url_open", {3}), "Illegal argument type");
  EXPECT_EQ(Raised("url_open", {"a", "b"}), "Illegal argument count");

  EXPECT_EQ(Shown("url_open", {"-x:y"}), "1") << "the opener would read it as an option";
  EXPECT_EQ(Shown("url_open_ext", {"http:\\\\a.b//c\\d", "_blank"}), "0");
  EXPECT_EQ(s_Spawns.back().back(), "http://a.b/c/d");
  s_SpawnSucceeds = false;
  EXPECT_EQ(Shown("url_open_full", {"https://a.b", "_blank", ""}), "1");
  for (const auto& call : s_Spawns) {
    EXPECT_EQ(call[0], "xdg-open");
    EXPECT_EQ(call.size(), 3u) << "the URL is one argument";
  }
  EXPECT_EQ(s_Spawns.size(), 3u);
}

TEST_F(SystemBuiltinsTest, PausedForExactlyOneFrameAfterARequest) {
  PauseEvent_Update();
  PauseEvent_Update();
  EXPECT_EQ(Shown("os_is_paused", {}), "0");
  PauseEvent_Request();
  EXPECT_EQ(Shown("os_is_paused", {}), "0") << "not before the frame step";
  PauseEvent_Update();
  EXPECT_EQ(Shown("os_is_paused", {}), "1");
  PauseEvent_Update();
  EXPECT_EQ(Shown("os_is_paused", {}), "0");
  EXPECT_EQ(Count("Pause event has been registered for this frame\n"), 1);
  EXPECT_EQ(Count("Pause event has been unregistered\n"), 1);
}

TEST_F(SystemBuiltinsTest, CloudAndAnalyticsCheckTheirArguments) {
  const std::string malformed = "malformed analytics parameter must be string, number pair";
  struct Case {
    std::vector<Arg> args;
    std::string raised;
  };
  const Case analytics[] = {
      {{"ev"}, ""},
      {{"ev", "k", 1}, ""},
      {{"ev", "k", 1, "trailing"}, ""},
      {{"ev", "k", "v"}, malformed},
      {{"ev", 1, 1}, malformed},
      {{"ev", "k", 1, "k2", "v2"}, malformed},
  };
  for (const Case& c : analytics) EXPECT_EQ(Raised("analytics_event_ext", c.args), c.raised) << c.args.size();
  EXPECT_EQ(Raised("cloud_string_save", {"data", 1}), "");
  EXPECT_EQ(Raised("cloud_string_save", {1, "desc"}), "");
  EXPECT_EQ(Raised("cloud_string_save", {1, 2}), "Illegal argument type");
  EXPECT_EQ(Raised("cloud_string_save", {"a"}), "Illegal argument count");
  EXPECT_EQ(Shown("cloud_file_save", {"none.txt", "d"}), "0");
  EXPECT_EQ(Count("ERROR!!! :: Failed to open file: none.txt\n"), 1);
}

TEST_F(SystemBuiltinsTest, NetworkAnswerComesFromTheProbe) {
  Network_SetProbe([] { return true; });
  EXPECT_EQ(Shown("os_is_network_connected", {}), "true");
  EXPECT_EQ(Shown("os_is_network_connected", {3}), "true");
  Network_SetProbe([] { return false; });
  EXPECT_EQ(Shown("os_is_network_connected", {0}), "false");
  EXPECT_EQ(Raised("os_is_network_connected", {4}),
            "os_is_network_connected called with unsupported attempt_connection parameter (4)\n");
}

TEST_F(SystemBuiltinsTest, InfoMapReleaseModeAndFocus) {
  // os_get_info: a map of the adapter, the machine's identity (never the raw id) and the word size.
  WriteFile(save + "machine-id", "0123456789abcdef0123456789abcdef\n");
  MachineIdentity_SetSourcePath((save + "machine-id").c_str());
  const RValue info = Call("os_get_info", {});
  MachineIdentity_SetSourcePath(nullptr);
  ASSERT_EQ(RValueKindOf(&info), RVK_NUMBER);
  const int32_t map = static_cast<int32_t>(info.val);
  ASSERT_NE(DsMap_Get(map), nullptr);
  auto value = [&](const char* key) -> const RValue* {
    RValue k;
    RValueInitString(&k, key);
    const DsMapEntry* e = DsMap_Get(map)->FindEntry(&k);
    RValueDestroy(&k);
    return e ? &e->value : nullptr;
  };
  const RValue* udid = value("udid");
  ASSERT_NE(udid, nullptr);
  ASSERT_EQ(RValueKindOf(udid), RVK_STRING);
  EXPECT_EQ(std::strlen(udid->pRefString->text), 40u);
  EXPECT_EQ(std::string(udid->pRefString->text).find("0123456789abcdef"), std::string::npos);
  const RValue* wide = value("is64bit");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->val, 1.0);
  EXPECT_NE(value("video_adapter_description"), nullptr);
  DsMap_DestroyIndex(map);

  // tsl_release_mode: checks off from 0.5, on below.
  EXPECT_EQ(Shown("tsl_release_mode", {0.5}), "undefined");
  EXPECT_FALSE(RuntimeChecksEnabled);
  Shown("tsl_release_mode", {0.2});
  EXPECT_TRUE(RuntimeChecksEnabled);

  // window_has_focus asks the window service; without one the game counts as focused.
  const RunnerServices* saved = g_RunnerServices;
  g_RunnerServices = nullptr;
  EXPECT_EQ(Shown("window_has_focus", {}), "1");
  static RunnerServices unfocused{};
  unfocused.mainWindowActive = [] { return false; };
  g_RunnerServices = &unfocused;
  EXPECT_EQ(Shown("window_has_focus", {}), "0");
  g_RunnerServices = saved;
}

TEST_F(SystemBuiltinsTest, SystemVariablesReadTheKernelAndTheWindow) {
  RegisterOnce();
  Variable_BuiltIn_Init();
  Window_SetStoredSize(640, 360);
  auto read = [](const char* name) {
    RValue out = Make(RVK_UNDEFINED);
    const int32_t id = Variable_FindBuiltIn(name);
    EXPECT_GE(id, 0) << name;
    EXPECT_TRUE(Variable_GetBuiltIn(nullptr, id, ARRAY_INDEX_WHOLE, &out)) << name;
    EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER) << name;
    return out.val;
  };
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const double version = read("os_version");
  EXPECT_GT(version, 65536.0) << names.release;
  EXPECT_EQ(version, OS_VersionOfRelease(names.release));
  EXPECT_EQ(read("os_type"), 0);
  EXPECT_EQ(read("os_device"), -1);
  EXPECT_EQ(read("os_browser"), -1);
  EXPECT_EQ(read("browser_width"), 640);
  EXPECT_EQ(read("browser_height"), 360);
  Window_SetStoredSize(0, 0);

  struct Release {
    const char* text;
    double version;
  };
  for (const Release& r : {Release{"6.1.0-18-amd64", 6 * 65536 + 1}, Release{"5.15.153.1-microsoft-standard", 5 * 65536 + 15},
                           Release{"4.19", 4 * 65536 + 19}, Release{"6", -1}, Release{"", -1}, Release{"x.1", -1},
                           Release{"6.x", -1}, Release{"70000.1", -1}})
    EXPECT_EQ(OS_VersionOfRelease(r.text), r.version) << r.text;
}

TEST(LocaleCodes, LanguageAndRegionOfALocaleName) {
  struct Case {
    const char* locale;
    const char* language;
    const char* region;
  };
  for (const Case& c : {Case{"de_AT.UTF-8", "de", "AT"}, Case{"fr_FR", "fr", "FR"}, Case{"sr_RS@latin", "sr", "RS"},
                        Case{"ja", "ja", ""}, Case{"C.UTF-8", "en", ""}, Case{"POSIX", "en", ""}}) {
    char language[16], region[16];
    Locale_SplitName(c.locale, language, region, 16);
    EXPECT_STREQ(language, c.language) << c.locale;
    EXPECT_STREQ(region, c.region) << c.locale;
  }
}

}  // namespace
