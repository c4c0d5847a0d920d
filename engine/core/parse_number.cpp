// Text to number parsers on a C locale object, so a locale set by anyone else changes nothing.
#include "engine/core/parse_number.h"

#include <locale.h>
#include <stdlib.h>

#include <climits>

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// The C library's strtod, read in the C locale.
double ParseDouble(const char* text, char** end) {
  locale_t c = CLocale();
  return c ? strtod_l(text, end, c) : strtod(text, end);  // no locale object: no one set another
}

long long ParseLongLong(const char* text, char** end) {
  locale_t c = CLocale();
  return c ? strtoll_l(text, end, 10, c) : strtoll(text, end, 10);
}

bool EqualsNoCase(const char* text, const char* word) {  // word is lower-case ASCII
  for (; *word; ++text, ++word) {
    char ch = *text;
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != *word) return false;
  }
  return *text == '\0';
}

}  // namespace

bool String_ParseReal(const char* text, double* out) {
  *out = 0.0;
  if (!text) return false;
  char* end = nullptr;
  double d = ParseDouble(text, &end);
  if (end == text && text[0] == 'r' && text[1] == 'e' && text[2] == 'f' && text[3] == ' ') {
    d = ParseDouble(text + 4, &end);
    if (end == text + 4) return false;
  } else if (end == text) {
    return false;
  }
  *out = d;
  return true;
}

bool String_ParseBool(const char* text, bool* out) {
  *out = false;
  if (!text) return false;
  double d;
  if (String_ParseReal(text, &d)) {
    *out = d > 0.5;
    return true;
  }
  if (EqualsNoCase(text, "true")) {
    *out = true;
    return true;
  }
  return EqualsNoCase(text, "false");
}

bool String_ParseInt32(const char* text, int32_t* out) {
  *out = 0;
  if (!text) return false;
  char* end = nullptr;
  long long v = ParseLongLong(text, &end);
  if (end == text) return false;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = static_cast<int32_t>(v);
  return true;
}

bool String_ParseInt64(const char* text, int64_t* out) {
  *out = 0;
  if (!text) return false;
  char* end = nullptr;
  long long v = ParseLongLong(text, &end);  // saturates at the int64 limits by itself
  if (end == text) return false;
  *out = static_cast<int64_t>(v);
  return true;
}
