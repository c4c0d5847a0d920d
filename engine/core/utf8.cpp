// UTF-8 text helpers: decoding, encoding, counting, comparing and scanning.
#include "engine/core/utf8.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>

namespace {

int SequenceLength(uint8_t lead) {
  if ((lead & 0x80) == 0) return 1;
  if ((lead & 0xF8) == 0xF0) return 4;
  return (lead & 0x20) ? 3 : 2;
}

// Decodes the sequence at p into *cp and returns its byte count. A continuation byte that
// is the terminator ends the sequence there: nothing past it is read.
int Decode(const uint8_t* p, uint32_t* cp) {
  const int n = SequenceLength(p[0]);
  static const uint8_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t c = p[0] & kLeadMask[n];
  for (int i = 1; i < n; ++i) {
    if (p[i] == 0) {
      *cp = UTF8_REPLACEMENT;
      return i;
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  *cp = c;
  return n;
}

// Lower-casing follows the C locale, whatever the process locale has been set to.
wint_t LowerCase(uint32_t c) {
  static const locale_t cLocale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  const wint_t w = static_cast<wint_t>(c & 0xFFFF);
  return cLocale ? towlower_l(w, cLocale) : towlower(w);
}

}  // namespace

uint32_t UTF8_DecodeNext(const char** text) {
  uint32_t c;
  *text += Decode(reinterpret_cast<const uint8_t*>(*text), &c);
  return c;
}

uint32_t UTF8_PeekChar(const char* text) {
  uint32_t c;
  Decode(reinterpret_cast<const uint8_t*>(text), &c);
  return c;
}

void UTF8_PutChar(char** writer, uint32_t c) {
  uint8_t* w = reinterpret_cast<uint8_t*>(*writer);
  if (c < 0x80) {
    *w++ = static_cast<uint8_t>(c);
  } else if (c < 0x800) {
    *w++ = static_cast<uint8_t>(0xC0 | (c >> 6));
    *w++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *w++ = static_cast<uint8_t>(0xE0 | (c >> 12));
    *w++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *w++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
  } else {
    *w++ = static_cast<uint8_t>(0xF0 | ((c >> 18) & 0x07));
    *w++ = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    *w++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *w++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
  }
  *writer = reinterpret_cast<char*>(w);
}

// Bytes that are not continuation bytes (10xxxxxx). Whole words are read only inside the
// text, so the scan never touches a byte past the terminator.
int32_t UTF8_Length(const char* text) {
  const int64_t bytes = static_cast<int64_t>(strlen(text));
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* end = p + bytes;
  int64_t continuation = 0;
  while (p < end && (reinterpret_cast<uintptr_t>(p) & 7) != 0) continuation += (*p++ & 0xC0) == 0x80;
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    // Bit 7 of each byte set, bit 6 clear; the multiply sums the flags into the top byte.
    const uint64_t flags = (w & ~(w << 1)) & 0x8080808080808080ull;
    continuation += static_cast<int64_t>(((flags >> 7) * 0x0101010101010101ull) >> 56);
  }
  while (p < end) continuation += (*p++ & 0xC0) == 0x80;
  return static_cast<int32_t>(bytes - continuation);
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
  if (*a == 0 && *b == 0) return 0;
  uint32_t ca = 0, cb = 0;
  for (int32_t i = 0; i < n; ++i) {
    ca = UTF8_DecodeNext(&a);
    cb = UTF8_DecodeNext(&b);
    if (ca != cb || ca == 0) break;  // a difference, or both texts ended together
  }
  return static_cast<int32_t>(ca - cb);
}

int32_t UTF8_CompareNoCase(const char* a, const char* b) {
  for (;;) {
    const uint32_t ca = UTF8_DecodeNext(&a);
    const uint32_t cb = UTF8_DecodeNext(&b);
    if (ca == 0 || cb == 0) return static_cast<int32_t>(ca - cb);  // no step past either end
    if (LowerCase(ca) != LowerCase(cb)) return static_cast<int32_t>(ca - cb);
  }
}

const char* UTF8_FindLastOf(const char* text, char c1, char c2) {
  const char* p = text + strlen(text);
  while (p > text) {
    --p;
    while (p > text && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
    const uint32_t c = UTF8_PeekChar(p);
    if (c == static_cast<uint8_t>(c1) || c == static_cast<uint8_t>(c2)) return p;
  }
  return nullptr;
}

bool UTF8_IsWhitespace(const char* text) {
  const uint32_t c = UTF8_PeekChar(text);
  if ((c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E)
    return true;
  if (c >= 0x2000 && c <= 0x200D) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x2060 ||
         c == 0x3000 || c == 0xFEFF;
}
