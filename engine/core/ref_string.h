// RefString: the reference-counted string record behind every string value.
#pragma once
#include <cstdint>

// length holds the byte length of text; a set bit 31 marks text the record must never free
// (the literals of the game code), so a constant record has a negative length.
struct RefString {
  char* text;  // NUL-terminated, or null
  int32_t referenceCount;
  int32_t length;
};
static_assert(sizeof(RefString) == 16, "RefString is a 16-byte record");

constexpr uint32_t REFSTRING_CONSTANT = 0x80000000u;

inline bool RefString_IsConstant(const RefString* s) { return s->length < 0; }
inline int32_t RefString_Length(const RefString* s) {
  return static_cast<int32_t>(static_cast<uint32_t>(s->length) & ~REFSTRING_CONSTANT);
}

// New records with a count of 1, or null when the record itself cannot be had.
RefString* RefString_Create(const char* text);          // copies the text (null stays null)
RefString* RefString_CreateBytes(const char* bytes, int32_t n);  // n bytes plus a zero
RefString* RefString_CreateConstant(const char* text);  // borrows the text for good

// Raising a count takes no lock; releasing does (the collector thread releases too).
inline void RefString_AddRef(RefString* s) { ++s->referenceCount; }
void RefString_Release(RefString* s);
