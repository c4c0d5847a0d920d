// Date and time built-ins. Fields go through localtime_r/mktime or gmtime_r/timegm; instants
// before 1970-01-01 00:00 UTC are refused both ways, as scripts have always been told.
#include "engine/runner/builtins/date_builtins.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"

namespace {

#define DATE_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, int argc, RValue* args)

constexpr double kEpochDays = 25569.0;
bool s_Utc = false;

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }
int MonthLength(int year, int month0) { return month0 == 1 && IsLeap(year) ? 29 : kMonthDays[month0]; }

double FromSeconds(int64_t s) { return (static_cast<double>(s) + 0.5) / 86400.0 + kEpochDays; }

// False for an instant before 1970 or a value no calendar can hold.
bool Breakdown(double d, std::tm* out) {
  const double secs = (d - kEpochDays) * 86400.0;
  if (!(secs >= 0.0) || secs > 1e15) return false;
  const time_t t = static_cast<time_t>(static_cast<int64_t>(secs));
  std::memset(out, 0, sizeof(*out));
  if (s_Utc) return gmtime_r(&t, out) != nullptr;
  tzset();
  return localtime_r(&t, out) != nullptr;
}

bool Compose(std::tm* fields, double* out) {
  const time_t t = s_Utc ? timegm(fields) : mktime(fields);
  if (t < 0) return false;  // mktime's failure is -1; anything below is before 1970 too
  *out = FromSeconds(static_cast<int64_t>(t));
  return true;
}

int64_t SecondsOfYear(int year, int month0, int day, int hour, int minute, int second) {
  if (year < 0) return 0;
  int64_t days = 0;
  for (int m = 0; m < month0 && m < 12; ++m) days += MonthLength(year, m);
  days += day - 1;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t FieldsSecondsOfYear(const std::tm& t, int dayOffset) {
  return SecondsOfYear(t.tm_year + 1900, t.tm_mon, t.tm_mday + dayOffset, t.tm_hour, t.tm_min, t.tm_sec);
}

int IntArg(const RValue* args, int n) {
  const double d = Arg_GetReal(args, n);
  if (!(d > -2147483648.0 && d < 2147483648.0)) return 0;
  return static_cast<int>(d);
}

int Sign(int64_t a, int64_t b) { return a == b ? 0 : (a > b ? 1 : -1); }

DATE_BUILTIN(D_CurrentDatetime) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, FromSeconds(static_cast<int64_t>(time(nullptr))));
}

DATE_BUILTIN(D_CreateDatetime) {
  (void)argc;
  std::tm t{};
  const int year = IntArg(args, 0);
  t.tm_year = year - 1900 > 0 ? year - 1900 : 0;
  t.tm_mon = IntArg(args, 1) - 1;
  t.tm_mday = IntArg(args, 2);
  t.tm_hour = IntArg(args, 3);
  t.tm_min = IntArg(args, 4);
  t.tm_sec = IntArg(args, 5);
  t.tm_isdst = -1;
  double d = 0;
  if (!Compose(&t, &d)) {
    Error_Raise("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return;
  }
  RValueAssignReal(&result, d);
}

DATE_BUILTIN(D_ValidDatetime) {
  (void)argc;
  const int year = IntArg(args, 0), month = IntArg(args, 1), day = IntArg(args, 2);
  const int hour = IntArg(args, 3), minute = IntArg(args, 4), second = IntArg(args, 5);
  bool ok = year >= 1970 && month >= 1 && month <= 12;
  ok = ok && day >= 1 && day <= MonthLength(year, month - 1);
  ok = ok && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
  RValueAssignReal(&result, ok ? 1 : 0);
}

enum Field { F_YEAR, F_MONTH, F_DAY, F_HOUR, F_MINUTE, F_SECOND, F_WEEK };

void Increment(RValue& result, const RValue* args, Field field) {
  std::tm t{};
  double d = -1;
  if (!Breakdown(Arg_GetReal(args, 0), &t)) {
    RValueAssignReal(&result, -1);
    return;
  }
  const int n = IntArg(args, 1);
  switch (field) {
    case F_YEAR: t.tm_year += n; break;
    case F_MONTH: t.tm_mon += n; break;
    case F_DAY: t.tm_mday += n; break;
    case F_WEEK: t.tm_mday += 7 * n; break;
    case F_HOUR: t.tm_hour += n; break;
    case F_MINUTE: t.tm_min += n; break;
    case F_SECOND: t.tm_sec += n; break;
  }
  if (!Compose(&t, &d)) d = -1;
  RValueAssignReal(&result, d);
}

#define DATE_INC(fn, field) \
  DATE_BUILTIN(fn) {        \
    (void)argc;             \
    Increment(result, args, field); \
  }
DATE_INC(D_IncYear, F_YEAR)
DATE_INC(D_IncMonth, F_MONTH)
DATE_INC(D_IncDay, F_DAY)
DATE_INC(D_IncHour, F_HOUR)
DATE_INC(D_IncMinute, F_MINUTE)
DATE_INC(D_IncSecond, F_SECOND)
DATE_INC(D_IncWeek, F_WEEK)

// A getter of one number from the fields, with the answer for a failed breakdown.
template <typename Get>
void FromFields(RValue& result, const RValue* args, double failed, Get get) {
  std::tm t{};
  RValueAssignReal(&result, Breakdown(Arg_GetReal(args, 0), &t) ? static_cast<double>(get(t)) : failed);
}

#define DATE_GET(fn, failed, expr) \
  DATE_BUILTIN(fn) {               \
    (void)argc;                    \
    FromFields(result, args, failed, [](const std::tm& t) -> int64_t { return expr; }); \
  }
DATE_GET(D_GetYear, -1, t.tm_year + 1900)
DATE_GET(D_GetMonth, -1, t.tm_mon + 1)
DATE_GET(D_GetDay, -1, t.tm_mday)
DATE_GET(D_GetHour, -1, t.tm_hour)
DATE_GET(D_GetMinute, -1, t.tm_min)
DATE_GET(D_GetSecond, -1, t.tm_sec)
DATE_GET(D_GetWeekday, -1, t.tm_wday)
DATE_GET(D_GetWeek, -1, FieldsSecondsOfYear(t, 1) / 86400 / 7)
DATE_GET(D_GetDayOfYear, 0, FieldsSecondsOfYear(t, 1) / 86400)
DATE_GET(D_GetHourOfYear, 0, FieldsSecondsOfYear(t, 0) / 3600)
DATE_GET(D_GetMinuteOfYear, 0, FieldsSecondsOfYear(t, 0) / 60)
DATE_GET(D_GetSecondOfYear, 0, FieldsSecondsOfYear(t, 0))
DATE_GET(D_DaysInMonth, 0, MonthLength(t.tm_year + 1900, t.tm_mon))
DATE_GET(D_DaysInYear, 365, IsLeap(t.tm_year + 1900) ? 366 : 365)
DATE_GET(D_LeapYear, 0, IsLeap(t.tm_year + 1900) ? 1 : 0)

#define DATE_SPAN(fn, factor) \
  DATE_BUILTIN(fn) {          \
    (void)argc;               \
    RValueAssignReal(&result, std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1)) * (factor)); \
  }
DATE_SPAN(D_YearSpan, 0.0027378507871321013)
DATE_SPAN(D_MonthSpan, 0.03285420944558522)
DATE_SPAN(D_WeekSpan, 0.14285714285714285)
DATE_SPAN(D_DaySpan, 1.0)
DATE_SPAN(D_HourSpan, 24.0)
DATE_SPAN(D_MinuteSpan, 1440.0)
DATE_SPAN(D_SecondSpan, 86400.0)

DATE_BUILTIN(D_CompareDatetime) {
  (void)argc;
  const double a = Arg_GetReal(args, 0), b = Arg_GetReal(args, 1);
  RValueAssignReal(&result, a == b ? 0 : (a > b ? 1 : -1));
}

// A date that cannot be broken down compares below every date that can.
template <typename Key>
void CompareFields(RValue& result, const RValue* args, Key key) {
  std::tm ta{}, tb{};
  const int64_t a = Breakdown(Arg_GetReal(args, 0), &ta) ? key(ta) : -1;
  const int64_t b = Breakdown(Arg_GetReal(args, 1), &tb) ? key(tb) : -1;
  RValueAssignReal(&result, Sign(a, b));
}

DATE_BUILTIN(D_CompareDate) {
  (void)argc;
  CompareFields(result, args, [](const std::tm& t) -> int64_t {
    return int64_t{t.tm_year} * 366 + t.tm_mon * 31 + t.tm_mday;
  });
}

DATE_BUILTIN(D_CompareTime) {
  (void)argc;
  CompareFields(result, args,
                [](const std::tm& t) -> int64_t { return (int64_t{t.tm_hour} * 60 + t.tm_min) * 60 + t.tm_sec; });
}

DATE_BUILTIN(D_DateOf) {
  (void)argc;
  std::tm t{};
  double d = -1;
  if (Breakdown(Arg_GetReal(args, 0), &t)) {
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    if (!Compose(&t, &d)) d = -1;
  }
  RValueAssignReal(&result, d);
}

DATE_BUILTIN(D_TimeOf) {
  (void)argc;
  std::tm t{};
  double d = -1;
  if (Breakdown(Arg_GetReal(args, 0), &t)) {
    t.tm_year = 70;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_wday = 4;
    t.tm_yday = 0;
    t.tm_isdst = -1;
    if (!Compose(&t, &d)) d = -1;
  }
  RValueAssignReal(&result, d);
}

// The user's locale as an object of its own: switching the process locale would race the
// collector and audio threads, which format numbers too.
locale_t UserLocale() {
  static locale_t s_Locale = [] {
    locale_t l = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (!l) l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return l;
  }();
  return s_Locale;
}

void FormatDate(RValue& result, const RValue* args, const char* format) {
  std::tm t{};
  char text[1024];
  const locale_t loc = UserLocale();
  if (!Breakdown(Arg_GetReal(args, 0), &t) || !loc || strftime_l(text, sizeof text, format, &t, loc) == 0) {
    RValueSetString(&result, "invalid time");
    return;
  }
  RValueSetString(&result, text);
}

DATE_BUILTIN(D_DatetimeString) {
  (void)argc;
  FormatDate(result, args, "%c");
}
DATE_BUILTIN(D_DateString) {
  (void)argc;
  FormatDate(result, args, "%x");
}
DATE_BUILTIN(D_TimeString) {
  (void)argc;
  FormatDate(result, args, "%X");
}

DATE_BUILTIN(D_IsToday) {
  (void)argc;
  std::tm t{}, now{};
  const bool ok = Breakdown(Arg_GetReal(args, 0), &t);
  Date_GetCurrentTm(&now);
  RValueAssignReal(&result, ok && t.tm_year == now.tm_year && t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday);
}

DATE_BUILTIN(D_SetTimezone) {
  (void)argc;
  s_Utc = Arg_GetReal(args, 0) != 0.0;
  RValueAssignReal(&result, 0);
}

DATE_BUILTIN(D_GetTimezone) {
  (void)argc;
  (void)args;
  RValueAssignReal(&result, s_Utc ? 1 : 0);
}

struct Entry {
  const char* name;
  TSLBuiltinFn function;
  int32_t args;
};

const Entry kDateBuiltins[] = {
    {"date_current_datetime", D_CurrentDatetime, 0},
    {"date_create_datetime", D_CreateDatetime, 6},
    {"date_valid_datetime", D_ValidDatetime, 6},
    {"date_inc_year", D_IncYear, 2},
    {"date_inc_month", D_IncMonth, 2},
    {"date_inc_day", D_IncDay, 2},
    {"date_inc_hour", D_IncHour, 2},
    {"date_inc_minute", D_IncMinute, 2},
    {"date_inc_second", D_IncSecond, 2},
    {"date_inc_week", D_IncWeek, 2},
    {"date_get_year", D_GetYear, 1},
    {"date_get_month", D_GetMonth, 1},
    {"date_get_day", D_GetDay, 1},
    {"date_get_hour", D_GetHour, 1},
    {"date_get_minute", D_GetMinute, 1},
    {"date_get_second", D_GetSecond, 1},
    {"date_get_weekday", D_GetWeekday, 1},
    {"date_get_week", D_GetWeek, 1},
    {"date_get_day_of_year", D_GetDayOfYear, 1},
    {"date_get_hour_of_year", D_GetHourOfYear, 1},
    {"date_get_minute_of_year", D_GetMinuteOfYear, 1},
    {"date_get_second_of_year", D_GetSecondOfYear, 1},
    {"date_year_span", D_YearSpan, 2},
    {"date_month_span", D_MonthSpan, 2},
    {"date_week_span", D_WeekSpan, 2},
    {"date_day_span", D_DaySpan, 2},
    {"date_hour_span", D_HourSpan, 2},
    {"date_minute_span", D_MinuteSpan, 2},
    {"date_second_span", D_SecondSpan, 2},
    {"date_compare_datetime", D_CompareDatetime, 2},
    {"date_compare_date", D_CompareDate, 2},
    {"date_compare_time", D_CompareTime, 2},
    {"date_date_of", D_DateOf, 1},
    {"date_time_of", D_TimeOf, 1},
    {"date_datetime_string", D_DatetimeString, 1},
    {"date_date_string", D_DateString, 1},
    {"date_time_string", D_TimeString, 1},
    {"date_days_in_month", D_DaysInMonth, 1},
    {"date_days_in_year", D_DaysInYear, 1},
    {"date_leap_year", D_LeapYear, 1},
    {"date_is_today", D_IsToday, 1},
    {"date_set_timezone", D_SetTimezone, 1},
    {"date_get_timezone", D_GetTimezone, 0},
};
static_assert(sizeof(kDateBuiltins) / sizeof(kDateBuiltins[0]) == 43, "the date family has 43 names");

}  // namespace

void Date_RegisterBuiltins() {
  for (const Entry& e : kDateBuiltins) Function_Add(e.name, e.function, e.args);
}

void Date_GetCurrentTm(std::tm* out) {
  const time_t now = time(nullptr);
  std::memset(out, 0, sizeof(*out));
  if (s_Utc) {
    gmtime_r(&now, out);
  } else {
    tzset();
    localtime_r(&now, out);
  }
}

void Date_SetUtc(bool utc) { s_Utc = utc; }
bool Date_IsUtc() { return s_Utc; }
