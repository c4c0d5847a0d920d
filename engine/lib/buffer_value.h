// Buffer values: a script value as the bytes of a data type, and those bytes as a value again.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

struct BufferBytes {
  uint8_t small[8];
  const uint8_t* bytes;  // small, or the text of a string value
  int64_t n;
};

// The bytes of the value as the type's conversion reads it (the argument getters; a misuse
// is reported through Error_Raise, and when that returns the value counts as 0 or empty).
// fillRules reads the unsigned 16- and 32-bit types as signed ones, as fills do. False for a
// type outside 1..13, or a text type with no text to write.
bool Buffer_EncodeValue(int32_t type, const RValue* value, bool fillRules, BufferBytes* out);
// Sets out (already released) from Buffer_TypeSize(type) bytes of a number type.
void Buffer_DecodeValue(int32_t type, const uint8_t* bytes, RValue* out);
// Sets out to a string of n bytes.
void Buffer_DecodeText(const uint8_t* bytes, int64_t n, RValue* out);
