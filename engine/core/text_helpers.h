// Small text helpers of the value layer: bounded lengths, digits, integers to text, white space.
#pragma once
#include <cstddef>
#include <cstdint>

// The shared constant empty text, handed out where a text is wanted and there is none.
extern const char Text_Empty[];

// The position of the first zero byte within the first n bytes, else n.
size_t Text_BoundedLength(const char* text, size_t n);

// value in the given radix (2 to 36, lower-case letters) into buffer, which needs 33 bytes;
// only radix 10 writes a minus sign, other radices show the 32 bits unsigned. Returns buffer.
// Another radix writes the empty text.
char* Text_IntToString(int32_t value, char* buffer, int radix);

// True when c is one of the first base characters of "0123456789abc...z" or of "0123...Z".
bool Text_IsDigitOfBase(int c, int base);

// White space: 32, 9-13, 160 and 0x2028; above 160 also the general categories Mc, Zs, Zl,
// Zp, Cc, Cf, Cs and Co.
bool Unicode_IsSpace(uint32_t codePoint);

// Error_Raise with a text that is never read as a format.
void Error_RaiseText(const char* text);
