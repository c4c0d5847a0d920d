// TextBuffer: a growable text into which the operators print their operands for error messages.
#pragma once
#include <cstdint>

struct RValue;

// data is zero-terminated at length whenever it is not null; an empty buffer is all zeros.
struct TextBuffer {
  char* data;
  int32_t capacity;
  int32_t length;
};

// Makes room for n more bytes and a terminator; returns the write position (data + length),
// or null when the block cannot grow that far (the buffer is then left as it was).
char* TextBuffer_Reserve(TextBuffer* buffer, int32_t n);
// Appends the printed form of value.
void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* value);
// Frees the block and zeroes the buffer.
void TextBuffer_Free(TextBuffer* buffer);
