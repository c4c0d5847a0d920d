// String behaviour: UTF-8 stepping, positions, searches, editing, case mapping, trimming,
// splitting, ranges, number formatting and placeholder substitution over zero-terminated texts.
#pragma once
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct RValue;
class RefDynamicArrayOfRValue;

// A piece of a text: n bytes from p (not zero-terminated).
struct TextSpan {
  const char* p;
  size_t n;
};

// The longest text a string value can hold: its record keeps the length in 31 bits.
constexpr size_t STRING_MAX_BYTES = 0x7FFFFFFF;

// A growing text whose block the result string takes over without a copy. Growth past
// STRING_MAX_BYTES is refused: the text stops growing and the refusal is reported when the
// text is handed over. Frees its block unless handed over (a raised error included).
class StringBuilder {
 public:
  StringBuilder() = default;
  ~StringBuilder();
  StringBuilder(const StringBuilder&) = delete;
  StringBuilder& operator=(const StringBuilder&) = delete;

  bool Reserve(size_t n);  // room for n more bytes; false once refused
  void Append(const char* p, size_t n);
  void Append(TextSpan s) { Append(s.p, s.n); }
  void Append(const char* text);
  void PutChar(uint32_t codePoint);  // 1 to 4 bytes
  // Records a request of bytes that cannot be a string, as a too-long append does.
  void Refuse(uint64_t bytes);

  const char* Text() const { return data_ ? data_ : ""; }
  size_t Length() const { return length_; }
  bool Refused() const { return refused_ != 0 || failed_; }

  // Makes value a string holding the text. A refused text is reported the way the
  // allocator reports a block it cannot give, and the value becomes a string without text.
  void MoveInto(RValue* value);

 private:
  char* data_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
  uint64_t refused_ = 0;  // bytes asked for past the limit, still to be reported
  bool failed_ = false;   // the allocator said no (and has reported it)
};

// Makes value a string holding a copy of the span.
void String_SetValue(RValue* value, TextSpan text);

// The step rule: a character's byte count judged from its first byte alone, never passing
// the terminating zero. String_Step does not move from the terminator.
size_t String_StepLength(const char* p);
inline const char* String_Step(const char* p) { return *p ? p + String_StepLength(p) : p; }
// Characters counted with the step rule.
int64_t String_StepCount(const char* text);
// Code point of the character at p by the step rule; bytes past the terminator count as 0.
uint32_t String_DecodeAt(const char* p);

// Access by position (1-based characters; byte positions for the byte forms).
TextSpan String_CharAt(const char* text, int64_t position);
int32_t String_OrdAt(const char* text, int64_t position);  // -1 past the end, 0 right at it
int32_t String_ByteAt(const char* text, int64_t position);
TextSpan String_Copy(const char* text, int64_t position, int64_t count);
void String_Delete(StringBuilder* out, const char* text, int64_t position, int64_t count);
void String_Insert(StringBuilder* out, const char* insert, const char* text, int64_t position);
void String_Repeat(StringBuilder* out, const char* text, int64_t count);

// Searches compare bytes at character starts (bytes 0x80..0xBF never start a character) and
// answer 1-based character positions, 0 when nothing is found.
int32_t String_Pos(const char* find, const char* text);
int32_t String_PosExt(const char* find, const char* text, int64_t start);
int32_t String_LastPos(const char* find, const char* text);
int32_t String_LastPosExt(const char* find, const char* text, int64_t start);
int32_t String_Count(const char* find, const char* text);
bool String_StartsWith(const char* text, const char* prefix);
bool String_EndsWith(const char* text, const char* suffix);
// Occurrences never overlap and replacements are not scanned again.
void String_Replace(StringBuilder* out, const char* text, const char* find, const char* replacement,
                    bool all);

// Case mapping with the wide-character tables of locale (characters up to U+FFFF); without
// a locale object only ASCII letters change.
void String_MapCase(StringBuilder* out, const char* text, bool upper, locale_t locale);
// A new locale object for case mapping from a locale name: C.UTF-8 in place of no name, C,
// POSIX or a locale the system lacks (the C locale only when even that is missing).
locale_t String_NewCaseLocale(const char* name);
// The user's locale for case mapping, made once from LC_ALL, LC_CTYPE or LANG; the process
// locale is never set.
locale_t String_UserLocale();

enum StringFilter { STRING_KEEP_DIGITS = 1, STRING_KEEP_LETTERS = 2 };
void String_Filter(StringBuilder* out, const char* text, int keep);
void String_HashToNewline(StringBuilder* out, const char* text);

// White space (UTF8_IsWhitespace) removed at either end.
TextSpan String_TrimWhitespace(const char* text, bool start, bool end);
// Listed strings removed: the byte offset of the first kept byte, or the byte length of the
// kept part; -1 when an element of the array is not a string.
int64_t String_TrimStartStrings(const char* text, const RefDynamicArrayOfRValue* array);
int64_t String_TrimEndStrings(const char* text, const RefDynamicArrayOfRValue* array);

// The pieces of text between occurrences of the delimiters (tried in order at each scan
// position; empty ones skipped), at most maximum splits.
void String_Split(const char* text, const std::vector<TextSpan>& delimiters, bool removeEmpty,
                  double maximum, std::vector<TextSpan>* pieces);

// Items chosen from a list of count items by an offset (negative: from the end) and a length
// (negative: backwards): first, then step (+1 or -1) for n items.
struct StringRange {
  int64_t first;
  int64_t n;
  int step;
};
StringRange String_ChooseRange(int64_t count, double offset, double length);

// Placeholders {0} .. {count - 1} replaced by the texts; anything else in braces stays.
void String_Substitute(StringBuilder* out, const char* format, const char* const* texts, int64_t count);
// The same as a new memory-manager block (the caller frees it); the empty text for no format.
char* String_SubstituteArgs(const char* format, const char* const* texts, int64_t count);

// The number right-aligned in max(total, 0) + max(decimals, 0) characters (one more for the
// point when there are decimals) with max(decimals, 0) decimals. The result lives in a
// 256-byte area: a longer one is cut to its first 255 bytes. Returns its length.
constexpr size_t STRING_FORMAT_AREA = 256;
size_t String_FormatNumber(char (&area)[STRING_FORMAT_AREA], double value, int32_t total,
                           int32_t decimals);
