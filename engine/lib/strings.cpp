// String behaviour: the step rule, positions, searches, edits, case mapping, trimming,
// splitting, ranges, number formatting and placeholders.
#include "engine/lib/strings.h"

#include <wctype.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/array.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/utf8.h"

namespace {

bool IsStart(char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }

// The next character start after p (p not the terminator, which is a start itself).
const char* NextStart(const char* p) {
  ++p;
  while (!IsStart(*p)) ++p;
  return p;
}

const char* FirstStart(const char* text) {
  while (!IsStart(*text)) ++text;
  return text;
}

// The character start before p, or null when there is none.
const char* PrevStart(const char* text, const char* p) {
  while (p > text) {
    --p;
    if (IsStart(*p)) return p;
  }
  return nullptr;
}

int64_t CountStarts(const char* text) { return UTF8_Length(text); }

// Skips n characters with the step rule; false when the end came before all were skipped.
bool SkipChars(const char** p, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (**p == 0) return false;
    *p = String_Step(*p);
  }
  return true;
}

// Skips up to n character starts, stopping at the end.
const char* SkipStarts(const char* p, int64_t n) {
  for (int64_t i = 0; i < n && *p; ++i) p = NextStart(p);
  return p;
}

bool BytesAt(const char* p, const char* end, const char* find, size_t n) {
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, find, n) == 0;
}

int32_t Clamp32(int64_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

}  // namespace

// ---------------------------------------------------------------------------------------
// StringBuilder

StringBuilder::~StringBuilder() { VN_FREE(data_); }

bool StringBuilder::Reserve(size_t n) {
  if (Refused()) return false;
  if (n > STRING_MAX_BYTES - length_) {
    Refuse(static_cast<uint64_t>(length_) + n + 1);
    return false;
  }
  if (capacity_ >= length_ + n + 1) return true;
  size_t grown = capacity_ ? capacity_ * 2 : 32;
  if (grown < length_ + n + 1) grown = length_ + n + 1;
  if (grown > STRING_MAX_BYTES + 1) grown = STRING_MAX_BYTES + 1;
  char* block = static_cast<char*>(VN_REALLOC(data_, grown));
  if (!block) {
    failed_ = true;
    return false;
  }
  data_ = block;
  capacity_ = grown;
  return true;
}

void StringBuilder::Append(const char* p, size_t n) {
  if (!Reserve(n)) return;
  if (n) std::memcpy(data_ + length_, p, n);
  length_ += n;
  data_[length_] = '\0';
}

void StringBuilder::Append(const char* text) { Append(text, std::strlen(text)); }

void StringBuilder::PutChar(uint32_t codePoint) {
  char bytes[4];
  char* w = bytes;
  UTF8_PutChar(&w, codePoint);
  Append(bytes, static_cast<size_t>(w - bytes));
}

void StringBuilder::Refuse(uint64_t bytes) {
  if (!refused_ && !failed_) refused_ = bytes;
}

void StringBuilder::MoveInto(RValue* value) {
  RefString* s = nullptr;
  if (refused_) {
    MemoryManager_ReportFailure(static_cast<size_t>(refused_));
  } else if (!failed_ && Reserve(0)) {
    s = new (std::nothrow) RefString{data_, 1, static_cast<int32_t>(length_)};
    if (s) {
      data_ = nullptr;
      length_ = capacity_ = 0;
    }
  }
  if (!s) s = RefString_Create(nullptr);  // refused or out of memory: a string without text
  if (RValueHoldsReference(value)) RValueFree(value);
  value->pRefString = s;
  value->kind = RVK_STRING;
}

void String_SetValue(RValue* value, TextSpan text) {
  RefString* s = text.n <= STRING_MAX_BYTES ? RefString_CreateBytes(text.p, static_cast<int32_t>(text.n))
                                            : RefString_Create(nullptr);
  if (RValueHoldsReference(value)) RValueFree(value);  // after the copy: text may be value's own
  value->pRefString = s;
  value->kind = RVK_STRING;
}

// ---------------------------------------------------------------------------------------
// The step rule and access by position

size_t String_StepLength(const char* p) {
  const uint8_t b = static_cast<uint8_t>(*p);
  const size_t n = b < 0x80 ? 1 : (b & 0xF8) == 0xF0 ? 4 : (b & 0x20) ? 3 : 2;
  for (size_t i = 1; i < n; ++i)
    if (p[i] == 0) return i;  // cut short by the terminator: the character ends there
  return n;
}

int64_t String_StepCount(const char* text) {
  int64_t n = 0;
  for (const char* p = text; *p; p = String_Step(p)) ++n;
  return n;
}

uint32_t String_DecodeAt(const char* p) {
  const uint8_t b0 = static_cast<uint8_t>(p[0]);
  const size_t n = b0 < 0x80 ? 1 : (b0 & 0xF8) == 0xF0 ? 4 : (b0 & 0x20) ? 3 : 2;
  uint8_t b[4] = {b0, 0, 0, 0};
  for (size_t i = 1; i < n && p[i - 1] != 0; ++i) b[i] = static_cast<uint8_t>(p[i]);
  switch (n) {
    case 1: return b0;
    case 2: return ((b0 & 0x1Fu) << 6) | (b[1] & 0x3Fu);
    case 3: return ((b0 & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
    default:
      return ((b0 & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
  }
}

TextSpan String_CharAt(const char* text, int64_t position) {
  const char* p = text;
  if (!SkipChars(&p, position > 1 ? position - 1 : 0) || !*p) return {text, 0};
  return {p, String_StepLength(p)};
}

int32_t String_OrdAt(const char* text, int64_t position) {
  const char* p = text;
  if (!SkipChars(&p, position > 1 ? position - 1 : 0)) return -1;
  return *p ? static_cast<int32_t>(String_DecodeAt(p)) : 0;
}

int32_t String_ByteAt(const char* text, int64_t position) {
  const size_t n = std::strlen(text);
  if (n == 0) return 0;
  uint64_t at = position > 1 ? static_cast<uint64_t>(position - 1) : 0;
  if (at > n - 1) at = n - 1;
  return static_cast<uint8_t>(text[at]);
}

TextSpan String_Copy(const char* text, int64_t position, int64_t count) {
  const char* p = text;
  if (!SkipChars(&p, position > 1 ? position - 1 : 0)) return {text, 0};
  const char* end = p;
  for (int64_t i = 0; i < count && *end; ++i) end = String_Step(end);
  return {p, static_cast<size_t>(end - p)};
}

void String_Delete(StringBuilder* out, const char* text, int64_t position, int64_t count) {
  const size_t n = std::strlen(text);
  const char* p = text;
  if (position < 1 || count <= 0 || !SkipChars(&p, position - 1)) return out->Append(text, n);
  const char* end = p;
  for (int64_t i = 0; i < count && *end; ++i) end = String_Step(end);
  if (!out->Reserve(n - static_cast<size_t>(end - p))) return;
  out->Append(text, static_cast<size_t>(p - text));
  out->Append(end);
}

void String_Insert(StringBuilder* out, const char* insert, const char* text, int64_t position) {
  const char* p = text;
  SkipChars(&p, position > 1 ? position - 1 : 0);  // a position past the end appends
  const size_t ni = std::strlen(insert);
  const size_t nt = std::strlen(text);
  if (!out->Reserve(ni + nt)) return;
  out->Append(text, static_cast<size_t>(p - text));
  out->Append(insert, ni);
  out->Append(p);
}

// Doubling copies: few memcpy calls however many repeats.
void String_Repeat(StringBuilder* out, const char* text, int64_t count) {
  const size_t len = std::strlen(text);
  if (count <= 0 || len == 0) return;
  if (static_cast<uint64_t>(count) > STRING_MAX_BYTES / len) {
    const bool wraps = static_cast<uint64_t>(count) > (UINT64_MAX - 1) / len;
    return out->Refuse(wraps ? UINT64_MAX : static_cast<uint64_t>(count) * len + 1);
  }
  const size_t total = static_cast<size_t>(count) * len;
  if (!out->Reserve(total)) return;
  out->Append(text, len);
  while (out->Length() < total) {
    const size_t have = out->Length();
    out->Append(out->Text(), have < total - have ? have : total - have);  // room is reserved
  }
}

// ---------------------------------------------------------------------------------------
// Searches

int32_t String_Pos(const char* find, const char* text) {
  const size_t fn = std::strlen(find);
  const size_t tn = std::strlen(text);
  if (fn > tn) return 0;
  if (fn == 0) return 1;
  const char* end = text + tn;
  int64_t pos = 1;
  for (const char* p = FirstStart(text); static_cast<size_t>(end - p) >= fn; p = NextStart(p), ++pos)
    if (std::memcmp(p, find, fn) == 0) return Clamp32(pos);
  return 0;
}

int32_t String_PosExt(const char* find, const char* text, int64_t start) {
  if (start < 0) return 0;
  const size_t fn = std::strlen(find);
  const char* end = text + std::strlen(text);
  int64_t pos = start > 1 ? start : 1;
  for (const char* p = SkipStarts(FirstStart(text), pos - 1); static_cast<size_t>(end - p) >= fn; ++pos) {
    if (std::memcmp(p, find, fn) == 0) return Clamp32(pos);
    if (!*p) break;
    p = NextStart(p);
  }
  return 0;
}

int32_t String_LastPos(const char* find, const char* text) {
  const size_t fn = std::strlen(find);
  const size_t tn = std::strlen(text);
  if (fn > tn || tn == 0) return 0;
  const int64_t count = CountStarts(text);
  if (fn == 0) return Clamp32(count);
  const char* end = text + tn;
  int64_t pos = count;
  for (const char* p = PrevStart(text, end); p; p = PrevStart(text, p), --pos)
    if (BytesAt(p, end, find, fn)) return Clamp32(pos);
  return 0;
}

int32_t String_LastPosExt(const char* find, const char* text, int64_t start) {
  const size_t fn = std::strlen(find);
  const size_t tn = std::strlen(text);
  if (start < 0 || fn > tn) return 0;
  const int64_t count = CountStarts(text);
  if (count == 0) return 0;
  int64_t pos = start < 1 ? 1 : start > count ? count : start;
  const char* end = text + tn;
  for (const char* p = SkipStarts(FirstStart(text), pos - 1); p; p = PrevStart(text, p), --pos)
    if (BytesAt(p, end, find, fn)) return Clamp32(pos);
  return 0;
}

int32_t String_Count(const char* find, const char* text) {
  const size_t fn = std::strlen(find);
  if (fn == 0) return Clamp32(CountStarts(text));
  const char* end = text + std::strlen(text);
  int64_t n = 0;
  for (const char* p = FirstStart(text); static_cast<size_t>(end - p) >= fn; p = NextStart(p))
    n += std::memcmp(p, find, fn) == 0;
  return Clamp32(n);
}

bool String_StartsWith(const char* text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return std::strncmp(text, prefix, n) == 0;  // stops at text's end: a longer prefix differs
}

bool String_EndsWith(const char* text, const char* suffix) {
  const size_t tn = std::strlen(text);
  const size_t sn = std::strlen(suffix);
  return sn <= tn && std::memcmp(text + tn - sn, suffix, sn) == 0;
}

// A text to find that begins with a continuation byte never stands at a character start;
// otherwise every occurrence of its first byte is a character start.
void String_Replace(StringBuilder* out, const char* text, const char* find, const char* replacement,
                    bool all) {
  const size_t tn = std::strlen(text);
  const size_t fn = std::strlen(find);
  const size_t rn = std::strlen(replacement);
  if (fn == 0 || fn > tn || !IsStart(find[0])) return out->Append(text, tn);
  if (!out->Reserve(rn <= fn ? tn : tn + (rn - fn))) return;
  const char* end = text + tn;
  const char* from = text;
  const char* p = text;
  while (static_cast<size_t>(end - p) >= fn) {
    p = static_cast<const char*>(std::memchr(p, find[0], static_cast<size_t>(end - p) - fn + 1));
    if (!p) break;
    if (std::memcmp(p, find, fn) != 0) {
      ++p;
      continue;
    }
    out->Append(from, static_cast<size_t>(p - from));
    out->Append(replacement, rn);
    p += fn;
    from = p;
    if (!all) break;
  }
  out->Append(from, static_cast<size_t>(end - from));
}

// ---------------------------------------------------------------------------------------
// Case mapping and filters

void String_MapCase(StringBuilder* out, const char* text, bool upper, locale_t locale) {
  if (!out->Reserve(std::strlen(text))) return;
  for (const char* p = text; *p; p = String_Step(p)) {
    uint32_t c = String_DecodeAt(p);
    if (c == 0) break;  // an over-long zero: a zero ends the text
    if (c <= 0xFFFF) {
      const wint_t w = static_cast<wint_t>(c);
      if (locale) {
        if (upper ? iswlower_l(w, locale) : iswupper_l(w, locale))
          c = static_cast<uint32_t>(upper ? towupper_l(w, locale) : towlower_l(w, locale));
      } else if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) {
        c ^= 0x20;
      }
    }
    out->PutChar(c);
  }
}

namespace {

// The name the C library would take for the character type of an unnamed locale, read
// without touching the process locale.
const char* UserLocaleName() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

}  // namespace

locale_t String_NewCaseLocale(const char* name) {
  locale_t made = static_cast<locale_t>(0);
  if (name && *name && std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0)
    made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (!made) made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!made) made = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  return made;
}

locale_t String_UserLocale() {
  static const locale_t user = String_NewCaseLocale(UserLocaleName());  // kept for good
  return user;
}

void String_Filter(StringBuilder* out, const char* text, int keep) {
  if (!out->Reserve(std::strlen(text))) return;
  for (const char* p = text; *p;) {
    const size_t n = String_StepLength(p);
    const char c = *p;
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (n == 1 && (((keep & STRING_KEEP_DIGITS) && digit) || ((keep & STRING_KEEP_LETTERS) && letter)))
      out->Append(p, 1);
    p += n;
  }
}

void String_HashToNewline(StringBuilder* out, const char* text) {
  if (!out->Reserve(std::strlen(text))) return;
  for (const char* p = text; *p;) {
    const size_t n = String_StepLength(p);
    if (*p == '#') {
      out->Append("\r\n", 2);
    } else if (*p == '\\' && p[1] == '#') {
      out->Append("#", 1);  // the backslash goes, the number sign stays
      p += 2;
      continue;
    } else {
      out->Append(p, n);
    }
    p += n;
  }
}

// ---------------------------------------------------------------------------------------
// Trimming

TextSpan String_TrimWhitespace(const char* text, bool start, bool end) {
  const char* p = text;
  if (start)
    while (*p && UTF8_IsWhitespace(p)) p = String_Step(p);
  if (!end) return {p, std::strlen(p)};
  const char* kept = p;  // the end of the last character that is not white space
  for (const char* q = p; *q;) {
    const bool space = UTF8_IsWhitespace(q);
    q = String_Step(q);
    if (!space) kept = q;
  }
  return {p, static_cast<size_t>(kept - p)};
}

namespace {

// The elements' texts, or false when one is not a string. Empty ones are left out.
bool TrimList(const RefDynamicArrayOfRValue* array, std::vector<TextSpan>* list) {
  for (int32_t i = 0; i < array->length; ++i) {
    const RValue* v = &array->items[i];
    if (RValueKindOf(v) != RVK_STRING) return false;
    const char* t = v->pRefString && v->pRefString->text ? v->pRefString->text : "";
    if (*t) list->push_back({t, std::strlen(t)});
  }
  return true;
}

}  // namespace

int64_t String_TrimStartStrings(const char* text, const RefDynamicArrayOfRValue* array) {
  std::vector<TextSpan> list;
  if (!TrimList(array, &list)) return -1;
  const size_t n = std::strlen(text);
  size_t at = 0;
  for (bool again = true; again;) {
    again = false;
    for (const TextSpan& s : list) {
      if (n - at >= s.n && std::memcmp(text + at, s.p, s.n) == 0) {
        at += s.n;
        again = true;
        break;  // the first that matches wins; then the list is tried from its start
      }
    }
  }
  return static_cast<int64_t>(at);
}

int64_t String_TrimEndStrings(const char* text, const RefDynamicArrayOfRValue* array) {
  std::vector<TextSpan> list;
  if (!TrimList(array, &list)) return -1;
  size_t n = std::strlen(text);
  for (bool again = true; again;) {
    again = false;
    for (const TextSpan& s : list) {
      if (n >= s.n && std::memcmp(text + n - s.n, s.p, s.n) == 0) {
        n -= s.n;
        again = true;
        break;
      }
    }
  }
  return static_cast<int64_t>(n);
}

// ---------------------------------------------------------------------------------------
// Splitting and ranges

void String_Split(const char* text, const std::vector<TextSpan>& delimiters, bool removeEmpty,
                  double maximum, std::vector<TextSpan>* pieces) {
  const char* end = text + std::strlen(text);
  size_t shortest = SIZE_MAX;  // while not even the shortest delimiter fits, none does
  for (const TextSpan& d : delimiters)
    if (d.n && d.n < shortest) shortest = d.n;
  const char* from = text;
  double splits = 0;
  for (const char* p = text; shortest != SIZE_MAX && static_cast<size_t>(end - p) >= shortest;) {
    const TextSpan* hit = nullptr;
    for (const TextSpan& d : delimiters) {
      if (d.n && BytesAt(p, end, d.p, d.n)) {
        hit = &d;
        break;
      }
    }
    if (!hit) {
      p = NextStart(p);
      continue;
    }
    if (p > from || !removeEmpty) pieces->push_back({from, static_cast<size_t>(p - from)});
    p += hit->n;
    from = p;
    if (++splits >= maximum) break;
  }
  if (end > from || !removeEmpty) pieces->push_back({from, static_cast<size_t>(end - from)});
}

// NaN offsets count as the most negative offset, NaN lengths as backwards to the first item.
StringRange String_ChooseRange(int64_t count, double offset, double length) {
  if (count <= 0) return {0, 0, 1};
  const double L = static_cast<double>(count);
  double s = offset > -L ? offset : -L;
  if (L - 1 < s) s = L - 1;
  int64_t first = static_cast<int64_t>(std::trunc(s));
  if (first < 0) first += count;
  if (length >= 0) {
    double stop = static_cast<double>(first) + length;
    if (stop > L) stop = L;
    const int64_t last = static_cast<int64_t>(std::trunc(stop));
    return {first, last > first ? last - first : 0, 1};
  }
  const double back = -length;
  const double room = static_cast<double>(first + 1);
  const int64_t n = static_cast<int64_t>(std::trunc(back < room ? back : room));
  return {first, n > 0 ? n : 0, -1};
}

// ---------------------------------------------------------------------------------------
// Placeholders and number formatting

namespace {

// The length of the placeholder {k} at p with k < count, writing k; 0 when none is there.
// A leading zero or anything but digits in the braces is no placeholder.
size_t MatchPlaceholder(const char* p, int64_t count, int64_t* k) {
  if (p[0] != '{' || p[1] < '0' || p[1] > '9') return 0;
  int64_t value = 0;
  size_t i = 1;
  if (p[1] == '0') {
    i = 2;
  } else {
    for (; p[i] >= '0' && p[i] <= '9'; ++i) {
      value = value * 10 + (p[i] - '0');
      if (value >= count) return 0;
    }
  }
  if (p[i] != '}' || value >= count) return 0;
  *k = value;
  return i + 1;
}

}  // namespace

void String_Substitute(StringBuilder* out, const char* format, const char* const* texts, int64_t count) {
  const size_t n = std::strlen(format);
  if (count <= 0) return out->Append(format, n);
  if (!out->Reserve(n)) return;
  const char* from = format;
  for (const char* p = format; *p;) {
    int64_t k;
    const size_t m = *p == '{' ? MatchPlaceholder(p, count, &k) : 0;
    if (!m) {
      p = String_Step(p);
      continue;
    }
    out->Append(from, static_cast<size_t>(p - from));
    out->Append(texts[k] ? texts[k] : "");
    p += m;
    from = p;
  }
  out->Append(from);
}

char* String_SubstituteArgs(const char* format, const char* const* texts, int64_t count) {
  StringBuilder out;
  if (format) String_Substitute(&out, format, texts, count);
  char* copy = static_cast<char*>(VN_ALLOC(out.Length() + 1));
  if (copy) std::memcpy(copy, out.Text(), out.Length() + 1);
  return copy;
}

// Digits are made with at most kMaxDigits decimals: a double has no non-zero digit beyond
// 1074 decimals, so further decimals are zeros added without formatting them.
size_t String_FormatNumber(char (&area)[STRING_FORMAT_AREA], double value, int32_t total,
                           int32_t decimals) {
  constexpr int64_t kMaxDigits = 1100;
  const int64_t t = total > 0 ? total : 0;
  const int64_t d = decimals > 0 ? decimals : 0;
  const int64_t width = t + d + (d > 0 ? 1 : 0);
  char digits[kMaxDigits + 400];  // sign, 309 whole digits, point, decimals
  const int64_t made = d < kMaxDigits ? d : kMaxDigits;
  const std::to_chars_result r =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, static_cast<int>(made));
  const int64_t shown = r.ptr - digits;
  const int64_t zeros = std::isfinite(value) ? d - made : 0;
  const int64_t numberLength = shown + zeros;
  const int64_t pad = width > numberLength ? width - numberLength : 0;

  const size_t room = STRING_FORMAT_AREA - 1;
  size_t n = 0;
  const auto put = [&](const char* bytes, int64_t count) {
    const size_t take = static_cast<uint64_t>(count) < room - n ? static_cast<size_t>(count) : room - n;
    std::memcpy(area + n, bytes, take);
    n += take;
  };
  const auto fill = [&](char c, int64_t count) {
    const size_t take = static_cast<uint64_t>(count) < room - n ? static_cast<size_t>(count) : room - n;
    std::memset(area + n, c, take);
    n += take;
  };
  fill(' ', pad);
  put(digits, shown);
  fill('0', zeros);
  area[n] = '\0';
  return n;
}
