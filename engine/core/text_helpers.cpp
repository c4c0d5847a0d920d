// Small text helpers of the value layer.
#include "engine/core/text_helpers.h"

#include <cstring>

#include "engine/core/error.h"

namespace {

struct CodePointRange {
  uint32_t first, last;
};

constexpr CodePointRange kSpaceRanges[] = {
#include "engine/core/unicode_space_ranges.inc"
};

}  // namespace

const char Text_Empty[] = "";

size_t Text_BoundedLength(const char* text, size_t n) {
  const void* zero = std::memchr(text, 0, n);
  return zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : n;
}

char* Text_IntToString(int32_t value, char* buffer, int radix) {
  buffer[0] = '\0';
  if (radix < 2 || radix > 36) return buffer;
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint32_t magnitude = static_cast<uint32_t>(value);
  char* p = buffer;
  if (radix == 10 && value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;  // also right for the smallest int32
  }
  char reversed[32];
  int n = 0;
  do {
    reversed[n++] = digits[magnitude % static_cast<uint32_t>(radix)];
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude);
  while (n) *p++ = reversed[--n];
  *p = '\0';
  return buffer;
}

bool Text_IsDigitOfBase(int c, int base) {
  if (base <= 0) return false;
  if (base > 36) base = 36;
  int v;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
  else return false;
  return v < base;
}

bool Unicode_IsSpace(uint32_t cp) {
  if (cp <= 160) return cp == 32 || (cp >= 9 && cp <= 13) || cp == 160;
  if (cp == 0x2028) return true;
  if (cp > 0x10FFFF) return false;
  size_t lo = 0, hi = sizeof kSpaceRanges / sizeof kSpaceRanges[0];
  while (lo < hi) {  // first range whose last is not below cp
    size_t mid = (lo + hi) / 2;
    if (kSpaceRanges[mid].last < cp) lo = mid + 1;
    else hi = mid;
  }
  return lo < sizeof kSpaceRanges / sizeof kSpaceRanges[0] && kSpaceRanges[lo].first <= cp;
}

void Error_RaiseText(const char* text) { Error_Raise("%s", text ? text : ""); }
