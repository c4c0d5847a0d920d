// Text to number: the parsers behind the value conversions, in the C locale whatever the process's.
#pragma once
#include <cstdint>

// Each succeeds when it consumes at least one character; text after the number is ignored.
// Leading white space and a sign are accepted. A null text fails. On failure out is 0.

// A double as the C library reads it (decimal, hexadecimal, inf, nan); also after a leading
// "ref ", the printed form of a reference.
bool String_ParseReal(const char* text, double* out);
// A number read as above gives value > 0.5; otherwise the whole text must be "true" or "false"
// in any letter case.
bool String_ParseBool(const char* text, bool* out);
// Base 10, saturating at the limits of the result type.
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);
