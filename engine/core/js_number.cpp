// JS_ToNumber: values and texts to numbers by the script language's rules.
#include "engine/core/js_number.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/parse_number.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/utf8.h"

JSStructToNumberFn g_JSStructToNumber = nullptr;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void SetNumber(RValue* out, double d) {
  out->val = d;
  out->flags = 0;
  out->kind = RVK_NUMBER;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether [p, end) is exactly one decimal literal: sign, digits with an optional fraction
// (or a fraction alone), and an optional exponent with digits.
bool IsDecimalLiteral(const char* p, const char* end) {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  const char* digits = p;
  while (p < end && IsDigit(*p)) ++p;
  bool any = p > digits;
  if (p < end && *p == '.') {
    ++p;
    const char* fraction = p;
    while (p < end && IsDigit(*p)) ++p;
    any = any || p > fraction;
  }
  if (!any) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* exponent = p;
    while (p < end && IsDigit(*p)) ++p;
    if (p == exponent) return false;
  }
  return p == end;
}

bool Equals(const char* p, const char* end, const char* word) {
  size_t n = std::strlen(word);
  return static_cast<size_t>(end - p) == n && std::memcmp(p, word, n) == 0;
}

void TextToNumber(RValue* out, const char* text, bool allowInt64) {
  const char* p = text;
  while (*p && UTF8_IsWhitespace(p)) UTF8_DecodeNext(&p);
  const char* end = p;
  for (const char* q = p; *q;) {  // end: just past the last code point that is not space
    bool space = UTF8_IsWhitespace(q);
    UTF8_DecodeNext(&q);
    if (!space) end = q;
  }
  if (p == end) return SetNumber(out, 0.0);
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (p == end) return SetNumber(out, kNaN);
    uint64_t v = 0;
    for (; p < end; ++p) {
      int digit = HexDigit(*p);
      if (digit < 0) return SetNumber(out, kNaN);
      v = (v << 4) | static_cast<uint64_t>(digit);  // beyond 16 digits the high ones drop off
    }
    if (!allowInt64 && v <= 0x7FFFFFFFu) return SetNumber(out, static_cast<double>(v));
    out->v64 = static_cast<int64_t>(v);
    out->flags = 0;
    out->kind = RVK_INT64;
    return;
  }
  if (Equals(p, end, "Infinity") || Equals(p, end, "+Infinity")) return SetNumber(out, HUGE_VAL);
  if (Equals(p, end, "-Infinity")) return SetNumber(out, -HUGE_VAL);
  if (!IsDecimalLiteral(p, end)) return SetNumber(out, kNaN);
  double d;
  String_ParseReal(p, &d);  // the literal is complete, so the parser stops exactly at end
  SetNumber(out, d);
}

}  // namespace

int JS_ToNumber(RValue* out, const RValue* value, bool allowInt64) {
  switch (RValueKindOf(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      SetNumber(out, value->val);
      return 0;
    case RVK_INT32:
    case RVK_REF:
      SetNumber(out, static_cast<double>(value->v32));
      return 0;
    case RVK_INT64:
      if (!allowInt64) {
        SetNumber(out, static_cast<double>(value->v64));
      } else {
        out->v64 = value->v64;
        out->flags = 0;
        out->kind = RVK_INT64;
      }
      return 0;
    case RVK_NULL:
      SetNumber(out, 0.0);
      return 0;
    case RVK_UNDEFINED:
      SetNumber(out, kNaN);
      return 0;
    case RVK_STRING: {
      const RefString* s = value->pRefString;
      TextToNumber(out, s && s->text ? s->text : "", allowInt64);
      return 0;
    }
    case RVK_STRUCT:
      if (!value->pObj) {
        SetNumber(out, 0.0);  // the null object
        return 0;
      }
      if (g_JSStructToNumber) return g_JSStructToNumber(out, value->pObj, allowInt64);
      SetNumber(out, kNaN);
      return 0;
    default:
      SetNumber(out, kNaN);
      return 1;
  }
}
