// Fuzz target: outside text through the number parsers, the script number conversion, the
// value conversions and argument getters, and printed numbers read back.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/js_number.h"
#include "engine/core/memory_manager.h"
#include "engine/core/parse_number.h"
#include "engine/core/rvalue.h"
#include "engine/core/scratch.h"
#include "engine/core/value_text.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Numbers print with two decimals at most, so reading the text back lands within 0.005.
void CheckPrintedNumber(double d) {
  RValue n;
  n.flags = 0;
  RValueFromReal(&n, d);
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  RValueAppendText(&write, &start, &capacity, &n);
  Check(start != nullptr && *write == '\0' && static_cast<size_t>(write - start) == std::strlen(start));
  double back = 0;
  Check(String_ParseReal(start, &back));
  if (std::isnan(d)) {
    Check(std::isnan(back));
  } else if (std::isinf(d)) {
    Check(back == d);
  } else {
    Check(std::fabs(back - d) <= 0.0050001 + std::fabs(d) * 1e-15);
  }
  VN_FREE(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first zero byte
  const char* t = text.c_str();

  double d = 0;
  bool real = String_ParseReal(t, &d);
  bool b = false;
  bool boolean = String_ParseBool(t, &b);
  if (real) Check(boolean && b == (d > 0.5));
  int32_t i32 = 0;
  int64_t i64 = 0;
  bool ok32 = String_ParseInt32(t, &i32);
  Check(ok32 == String_ParseInt64(t, &i64));
  if (ok32) Check(i32 == (i64 > INT32_MAX ? INT32_MAX : i64 < INT32_MIN ? INT32_MIN : i64));
  if (real) CheckPrintedNumber(d);

  RValue s;
  s.flags = 0;
  s.kind = RVK_UNDEFINED;
  RValueSetString(&s, t);
  for (bool allowInt64 : {false, true}) {
    RValue out;
    Check(JS_ToNumber(&out, &s, allowInt64) == 0);
    uint32_t kind = RValueKindOf(&out);
    Check(kind == RVK_NUMBER || kind == RVK_INT64);
    // With int64 allowed a hexadecimal text never comes back as a number.
    if (allowInt64 && kind == RVK_NUMBER) Check(std::isnan(out.val) || !std::strstr(t, "0x"));
    if (kind == RVK_NUMBER) CheckPrintedNumber(out.val);
  }

  // Every conversion and getter of a text argument, with reports suppressed.
  g_ErrorsSuppressed = true;
  (void)RValueToBool(&s);
  (void)RValueToInt32(&s);
  (void)RValueToInt64(&s);
  (void)RValueToReal(&s);
  (void)RValueToPtr(&s);
  (void)RValueHash(&s);
  (void)Arg_GetReal(&s, 0);
  (void)Arg_GetFloat(&s, 0);
  (void)Arg_GetInt32(&s, 0);
  (void)Arg_GetUInt32(&s, 0);
  (void)Arg_GetInt64(&s, 0);
  Check(std::strcmp(Arg_GetString(&s, 0), t) == 0);
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
  RValueDestroy(&s);
  ScratchArena_Reset();
  return 0;
}
