// Misc and date built-ins through the built-in table: registration order, debug output,
// debug commands, game speed, statics and the calendar under fixed time zones.
#include "engine/runner/builtins/misc_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/core/gc.h"
#include "engine/core/js_object.h"
#include "engine/core/object.h"
#include "engine/platform/console.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/builtins/date_builtins.h"
#include "engine/runner/rooms/frame_tick.h"
#include "tests/core/test_values.h"

namespace {

using testvalues::Make;
using testvalues::Num;

struct Arg {
  Arg(double d) : value(Num(d)) {}
  Arg(int d) : value(Num(d)) {}
  Arg(const char* text) : value(Make(RVK_UNDEFINED)) { RValueSetString(&value, text); }
  Arg(const std::string& text) : Arg(text.c_str()) {}
  Arg(const RValue& v) : value(Make(RVK_UNDEFINED)) { RValueAssign(&value, &v); }
  Arg(const Arg& o) : value(Make(RVK_UNDEFINED)) { RValueAssign(&value, &o.value); }
  ~Arg() { RValueDestroy(&value); }
  RValue value;
};

void RegisterOnce() {
  static const bool registered = (Misc_RegisterBuiltins(), true);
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

double Real(const char* name, std::vector<Arg> args = {}) {
  RValue r = Call(name, std::move(args));
  const double d = RValueKindOf(&r) == RVK_NUMBER || RValueKindOf(&r) == RVK_BOOL ? r.val : NAN;
  RValueDestroy(&r);
  return d;
}

std::string Text(const char* name, std::vector<Arg> args) {
  RValue r = Call(name, std::move(args));
  std::string s = RValueKindOf(&r) == RVK_STRING && r.pRefString && r.pRefString->text ? r.pRefString->text : "<none>";
  RValueDestroy(&r);
  return s;
}

std::string Raised(const char* name, std::vector<Arg> args) {
  return testvalues::Raised([&] {
    RValue r = Call(name, args);
    RValueDestroy(&r);
  });
}

// Each Output call as one entry.
class RecordingConsole : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::vsnprintf(s.data(), s.size() + 1, format, args);
    calls.push_back(s);
    return nullptr;
  }
  std::vector<std::string> calls;
};

class MiscBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_ReleaseConsole;
    g_ReleaseConsole = &console_;
  }
  void TearDown() override { g_ReleaseConsole = saved_; }
  RecordingConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST(MiscRegistration, EveryNameSitsAtItsPlaceInOrder) {
  // Old-format data without the external-call switch: no GIF and gc_* names.
  const std::vector<std::pair<int, const char*>> places = {
      {0, "event_inherited"},   {4, "event_perform_object"}, {5, "external_define"}, {7, "external_free"},
      {8, "window_handle"},     {10, "show_debug_message"},  {14, "debug_get_callstack"}, {15, "alarm_set"},
      {25, "variable_struct_exists"}, {32, "variable_struct_remove"}, {34, "static_set"},
      {35, "clipboard_has_text"}, {38, "date_current_datetime"}, {48, "date_get_year"},
      {80, "date_get_timezone"}, {81, "game_set_speed"}, {82, "game_get_speed"}, {87, "extension_get_option_value"}};
  for (bool noExternal : {false, true}) {
    SCOPED_TRACE(noExternal ? "external calls left out" : "external calls in");
    g_RunnerOptions.noExternalCalls = noExternal;
    Function_Free();
    Misc_RegisterBuiltins();
    EXPECT_EQ(Function_Count(), noExternal ? 85 : 88);
    for (const auto& [at, name] : places) {
      if (noExternal && std::string(name).rfind("external_", 0) == 0) continue;
      const int index = noExternal && at > 7 ? at - 3 : at;
      const char* got = nullptr;
      Function_Get(index, &got, nullptr, nullptr);
      EXPECT_STREQ(got, name) << "index " << index;
    }
  }
  g_RunnerOptions.noExternalCalls = false;
  Function_Free();
  Misc_RegisterBuiltins();
}

TEST_F(MiscBuiltinsTest, DebugMessagesGoOutIn1023CharacterPieces) {
  const std::string long3000(3000, 'x');
  Real("show_debug_message", {long3000});
  ASSERT_EQ(console_.calls.size(), 3u);
  EXPECT_EQ(console_.calls[0], std::string(1023, 'x'));
  EXPECT_EQ(console_.calls[1], std::string(1023, 'x'));
  EXPECT_EQ(console_.calls[2], std::string(954, 'x') + "\n");

  console_.calls.clear();
  Real("show_debug_message", {std::string(1024, 'y')});
  ASSERT_EQ(console_.calls.size(), 1u);
  EXPECT_EQ(console_.calls[0], std::string(1024, 'y') + "\n");

  console_.calls.clear();
  Real("show_debug_message", {"{1} {0}", "a", "b"});
  Real("show_debug_message", {2.5});
  Real("show_debug_message", {"{0}+{0}", 7});
  EXPECT_EQ(console_.calls, (std::vector<std::string>{"b a\n", "2.50\n", "7+7\n"}));

  EXPECT_EQ(Raised("show_debug_message_ext", {3, 3}), "string_build_ext :: argument 0 is not a string");
  EXPECT_EQ(Raised("show_debug_message_ext", {"{0}", 3}), "string_build_ext :: argument 1 is not an array");
}

bool Member(const RValue& r, const char* name) {
  return RValueKindOf(&r) == RVK_STRUCT && r.pObj && r.pObj->HasMember(name);
}

TEST_F(MiscBuiltinsTest, DebugCommandsMatchOnTheStartOfTheText) {
  const bool trace = g_RunnerOptions.vmTrace;
  const bool threaded = GC_GetMultithreaded();
  g_RunnerOptions.vmTrace = false;
  GC_SetMultithreaded(true);

  RValue r = Call("debug_event", {"VMTraceOnNow"});
  EXPECT_TRUE(g_RunnerOptions.vmTrace);
  RValueDestroy(&r);
  r = Call("debug_event", {"MultithreadGCOf"});
  EXPECT_FALSE(GC_GetMultithreaded());
  RValueDestroy(&r);
  r = Call("debug_event", {"DumpMe", true});
  EXPECT_TRUE(Member(r, "totalUsed") || Member(r, "peakUsage")) << "memory statistics are in the struct";
  RValueDestroy(&r);
  r = Call("debug_event", {"GetUsedMem"});
  ASSERT_TRUE(Member(r, "usedMem"));
  RValueDestroy(&r);
  r = Call("debug_event", {"NoSuchCommand"});
  ASSERT_EQ(RValueKindOf(&r), RVK_STRUCT) << "an unknown command still gives a struct";
  for (const char* name : {"usedMem", "totalUsed", "free", "peakUsage"}) EXPECT_FALSE(Member(r, name)) << name;
  RValueDestroy(&r);

  g_RunnerOptions.vmTrace = trace;
  GC_SetMultithreaded(threaded);
}

TEST(MiscPrivateBytes, SumsPrivateCountersOfTheRollup) {
  EXPECT_EQ(Misc_PrivateBytesFromSmaps("Rss: 10 kB\nPrivate_Clean: 4 kB\nPrivate_Dirty: 6 kB\n"), 10 * 1024);
  EXPECT_EQ(Misc_PrivateBytesFromSmaps("Rss: 10 kB\n"), -1);
  EXPECT_EQ(Misc_PrivateBytesFromSmaps(""), -1);
}

TEST_F(MiscBuiltinsTest, GameSpeedByTypeAndItsRefusal) {
  struct Case {
    double value;
    int type;
    double start;
    double fps;
  };
  const Case cases[] = {
      {0, 5, 30, 0},              // 0 sets 0 whatever the type
      {60, 5, 30, 30},            // unknown type: nothing
      {50, 0, 30, 50},            // frames per second
      {20000, 1, 30, 50},         // microseconds per frame
  };
  for (const Case& c : cases) {
    GameSpeed_Set(c.start);
    Real("game_set_speed", {c.value, c.type});
    EXPECT_DOUBLE_EQ(GameSpeed.fps, c.fps) << c.value << " type " << c.type;
  }
  GameSpeed_Set(40);
  EXPECT_DOUBLE_EQ(Real("game_get_speed", {0}), 40);
  EXPECT_DOUBLE_EQ(Real("game_get_speed", {7}), 25000);
  GameSpeed_Set(0);
  EXPECT_EQ(Real("game_get_speed", {7}), 0);
  GameSpeed_Set(40);
  EXPECT_EQ(Raised("game_set_speed", {-1, 0}), "game_set_speed() - game time can't run backwards");
  EXPECT_DOUBLE_EQ(GameSpeed_GetFPS(), 40);
  GameSpeed_Set(0);
}

RValue NewStruct() {
  RValue r = Make(RVK_UNDEFINED);
  Object_New(&r);
  return r;
}

TEST_F(MiscBuiltinsTest, StaticSetRefusesPrototypeLoops) {
  RValue a = NewStruct(), b = NewStruct();
  const std::string self = Raised("static_set", {a, a});
  EXPECT_FALSE(self.empty());
  EXPECT_EQ(Raised("static_set", {a, b}), "");
  EXPECT_EQ(a.pObj->prototype, b.pObj);
  EXPECT_FALSE(Raised("static_set", {b, a}).empty()) << "b -> a -> b would loop";
  EXPECT_NE(b.pObj->prototype, a.pObj);
  RValue got = Call("static_get", {a});
  EXPECT_EQ(RValueKindOf(&got), RVK_STRUCT);
  EXPECT_EQ(got.pObj, b.pObj);
  RValueDestroy(&got);
  EXPECT_NE(Raised("static_set", {1, b}).find("needs to be a struct"), std::string::npos);
  RValueDestroy(&a);
  RValueDestroy(&b);
}

TEST_F(MiscBuiltinsTest, StructReflectionStoresReadsListsAndRemoves) {
  RValue s = NewStruct(), proto = NewStruct();
  EXPECT_EQ(Real("variable_struct_names_count", {s}), 0);
  EXPECT_EQ(Real("variable_instance_names_count", {-4}), -1) << "noone names no object";
  Real("variable_struct_set", {s, "hp", 5});
  EXPECT_EQ(Real("variable_struct_get", {s, "hp"}), 5);
  EXPECT_EQ(Real("variable_instance_exists", {s, "hp"}), 1);
  EXPECT_EQ(Real("variable_struct_set_post", {s, "hp", 7}), 5) << "the value before the store";
  EXPECT_EQ(Real("variable_struct_set_pre", {s, "hp", 9}), 9);
  Real("variable_struct_set", {s, "name", "ann"});
  EXPECT_EQ(Real("variable_struct_names_count", {s}), 2);
  RValue names = Call("variable_struct_get_names", {s});
  ASSERT_EQ(RValueKindOf(&names), RVK_ARRAY);
  std::vector<std::string> got;
  for (int i = 0; i < names.pArray->length; ++i) got.emplace_back(names.pArray->items[i].pRefString->text);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"hp", "name"}));
  RValueDestroy(&names);

  Real("variable_struct_remove", {s, "hp"});
  EXPECT_EQ(Real("variable_struct_exists", {s, "hp"}), 0);
  EXPECT_EQ(Real("variable_struct_names_count", {s}), 1);
  RValue missing = Call("variable_struct_get", {s, "hp"});
  EXPECT_EQ(RValueKindOf(&missing), RVK_UNDEFINED);
  RValueDestroy(&missing);

  Real("variable_struct_set", {proto, "shared", 1});
  Real("static_set", {s, proto});
  EXPECT_EQ(Real("variable_struct_exists", {s, "shared"}), 1) << "the prototype chain holds it";
  EXPECT_EQ(Raised("variable_struct_set", {s, "@@x", 1}), "illegal to use internal names (names that start with @@)");
  RValueDestroy(&s);
  RValueDestroy(&proto);
}

TEST_F(MiscBuiltinsTest, ClipboardKeepsTextWithoutAWindow) {
  Real("clipboard_set_text", {"h\u00e9llo"});
  EXPECT_EQ(Real("clipboard_has_text"), 1);
  EXPECT_EQ(Text("clipboard_get_text", {}), "h\u00e9llo");
  Real("clipboard_set_text", {""});
  EXPECT_EQ(Real("clipboard_has_text"), 0) << "an empty text empties the clipboard";
  EXPECT_EQ(Text("clipboard_get_text", {}), "");
  RValue handle = Call("window_handle", {});
  EXPECT_EQ(RValueKindOf(&handle), RVK_PTR);
  EXPECT_EQ(handle.ptr, nullptr) << "no window yet";
}

TEST_F(MiscBuiltinsTest, NewFormatNamesAreAbsentAndTheCallStackAnswers) {
  RegisterOnce();
  EXPECT_EQ(Function_FindBuiltIn("gif_open"), -1) << "GIF names are for new-format data only";
  EXPECT_EQ(Function_FindBuiltIn("gc_collect"), -1) << "gc_* names are for new-format data only";
  // Outside any script the stack is empty: the array holds only its closing 0.
  RValue stack = Call("debug_get_callstack", {});
  ASSERT_EQ(RValueKindOf(&stack), RVK_ARRAY);
  ASSERT_EQ(stack.pArray->length, 1);
  EXPECT_EQ(stack.pArray->items[0].val, 0.0);
  RValueFree(&stack);
}

// Dates under a fixed zone set by the test.
class DateBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterOnce();
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) oldTz_ = tz;
    setenv("LC_ALL", "C", 1);
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    Date_SetUtc(false);
  }
  static void Zone(const char* tz, bool utc) {
    setenv("TZ", tz, 1);
    tzset();
    Real("date_set_timezone", {utc ? 1 : 0});
  }
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(DateBuiltinsTest, UtcCalendarTable) {
  Zone("JST-9", true);  // a zone far from UTC: UTC mode must not look at it
  const double epoch = 25569 + 0.5 / 86400;
  EXPECT_DOUBLE_EQ(Real("date_create_datetime", {1970, 1, 1, 0, 0, 0}), epoch);
  EXPECT_EQ(Real("date_get_timezone"), 1);

  struct Valid {
    int y, m, d;
    double want;
  };
  for (const Valid& v : {Valid{2000, 2, 29, 1}, Valid{2100, 2, 29, 0}, Valid{1969, 6, 1, 0}, Valid{1969, 12, 31, 0},
                         Valid{2021, 4, 31, 0}, Valid{2024, 2, 29, 1}})
    EXPECT_EQ(Real("date_valid_datetime", {v.y, v.m, v.d, 0, 0, 0}), v.want) << v.y << "-" << v.m << "-" << v.d;
  EXPECT_EQ(Real("date_valid_datetime", {2021, 1, 1, 24, 0, 0}), 0);

  const double jan1 = Real("date_create_datetime", {2021, 1, 1, 5, 30, 0});
  const double jan7 = Real("date_create_datetime", {2021, 1, 7, 0, 0, 0});
  struct Get {
    const char* name;
    double d;
    double want;
  };
  const Get gets[] = {
      {"date_get_week", jan1, 0},        {"date_get_week", jan7, 1},          {"date_get_day_of_year", jan1, 1},
      {"date_get_day_of_year", jan7, 7}, {"date_get_hour_of_year", jan1, 5},  {"date_get_minute_of_year", jan1, 330},
      {"date_get_year", jan1, 2021},     {"date_get_month", jan1, 1},         {"date_get_hour", jan1, 5},
      {"date_get_minute", jan1, 30},     {"date_get_weekday", jan1, 5},       {"date_days_in_month", jan1, 31},
      {"date_days_in_year", jan1, 365},  {"date_leap_year", jan1, 0},
      // Before 1970: the breakdown fails and each gives its own answer.
      {"date_get_year", 25000, -1},      {"date_get_day_of_year", 25000, 0},  {"date_days_in_year", 25000, 365},
      {"date_date_of", 25000, -1},
  };
  for (const Get& g : gets) EXPECT_EQ(Real(g.name, {g.d}), g.want) << g.name << " of " << g.d;

  EXPECT_DOUBLE_EQ(Real("date_month_span", {100, 100 + 30.4375}), 1);
  EXPECT_DOUBLE_EQ(Real("date_hour_span", {2, 1}), 24);
  const double t = Real("date_time_of", {jan1});
  EXPECT_GT(t, 25569);
  EXPECT_LT(t, 25570);
  EXPECT_EQ(Real("date_get_hour", {t}), 5);
  EXPECT_EQ(Real("date_get_minute", {t}), 30);
  EXPECT_DOUBLE_EQ(Real("date_inc_day", {Real("date_create_datetime", {2021, 1, 31, 0, 0, 0}), 1}),
                   Real("date_create_datetime", {2021, 2, 1, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(Real("date_inc_second", {jan1, 0}), jan1);
  EXPECT_EQ(Real("date_compare_date", {jan1, jan7}), -1);
  EXPECT_EQ(Real("date_compare_time", {jan1, jan7}), 1);
  EXPECT_EQ(Real("date_compare_datetime", {NAN, 1}), -1);
  EXPECT_EQ(Real("date_compare_date", {25000, jan1}), -1) << "an unreadable date still compares";

  EXPECT_EQ(Text("date_time_string", {Real("date_create_datetime", {2021, 1, 1, 12, 34, 56})}), "12:34:56");
  EXPECT_EQ(Text("date_datetime_string", {25000}), "invalid time");
  EXPECT_EQ(Raised("date_create_datetime", {1969, 12, 31, 0, 0, 0}),
            "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

TEST_F(DateBuiltinsTest, LocalTimeFollowsTheZone) {
  Zone("EST5", false);
  EXPECT_EQ(Real("date_get_timezone"), 0);
  const double d = Real("date_create_datetime", {1970, 1, 1, 0, 0, 0});
  EXPECT_DOUBLE_EQ(d, 25569 + 5.0 / 24 + 0.5 / 86400) << "local midnight is five hours after UTC's";
  EXPECT_EQ(Real("date_get_hour", {d}), 0);
  EXPECT_EQ(Real("date_get_day", {d}), 1);
  Zone("UTC0", true);
  EXPECT_EQ(Real("date_get_hour", {d}), 5) << "the same instant in UTC";
  Zone("JST-9", false);
  EXPECT_FALSE(Raised("date_create_datetime", {1970, 1, 1, 0, 0, 0}).empty()) << "local midnight is before 1970 UTC";
}

TEST_F(DateBuiltinsTest, CurrentDateVariablesFollowTheDateZone) {
  Variable_BuiltIn_Init();
  const int32_t hourId = Variable_FindBuiltIn("current_hour");
  const int32_t dayId = Variable_FindBuiltIn("current_day");
  ASSERT_GE(hourId, 0);
  ASSERT_GE(dayId, 0);
  auto read = [](int32_t id) {
    RValue v = Make(RVK_UNDEFINED);
    EXPECT_TRUE(Variable_GetBuiltIn(nullptr, id, ARRAY_INDEX_WHOLE, &v));
    return v.val;
  };
  // Nine hours apart: in UTC mode the variables must not read the local zone. Retried when
  // the clock crosses an hour between the two readings.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const time_t now = time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    Zone("JST-9", true);
    const double hour = read(hourId), day = read(dayId);
    if (time(nullptr) / 3600 != now / 3600) continue;
    EXPECT_EQ(hour, utc.tm_hour);
    EXPECT_EQ(day, utc.tm_mday);
    Zone("JST-9", false);
    EXPECT_EQ(read(hourId), (utc.tm_hour + 9) % 24) << "local mode reads the zone";
    break;
  }
  Variable_BuiltInRegistry_Free();
}

TEST_F(DateBuiltinsTest, DateTextsLeaveTheProcessLocaleAlone) {
  Zone("UTC0", true);
  const std::string before = std::setlocale(LC_ALL, nullptr);
  EXPECT_NE(Text("date_date_string", {30000}), "invalid time");
  EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

}  // namespace
