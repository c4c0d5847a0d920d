// UTF-8 text helpers: decode, encode, count, compare and scan zero-terminated texts.
#pragma once
#include <cstdint>

// A sequence's length follows from its lead byte alone; sequences are not validated. A
// sequence cut short by the terminator decodes as U+FFFD and stops on the terminator.
constexpr uint32_t UTF8_REPLACEMENT = 0xFFFD;

uint32_t UTF8_DecodeNext(const char** text);  // advances past the sequence
uint32_t UTF8_PeekChar(const char* text);
void UTF8_PutChar(char** writer, uint32_t codePoint);  // 1 to 4 bytes; room for 4 needed
int32_t UTF8_Length(const char* text);                 // code points
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
int32_t UTF8_CompareNoCase(const char* a, const char* b);
const char* UTF8_FindLastOf(const char* text, char c1, char c2);  // null when neither occurs
bool UTF8_IsWhitespace(const char* text);
