// The texts of a SPRT skeleton block are stored with a running key added to each byte: the key
// starts at the seed for each text and becomes key x (key + 1) after every byte.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t SKELETON_SCRAMBLE_SEED = 0x5B;

inline void Skeleton_Scramble(uint8_t* bytes, size_t length, int sign = 1) {
  uint8_t key = SKELETON_SCRAMBLE_SEED;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] + sign * key);
    key = static_cast<uint8_t>(key * (key + 1));
  }
}

inline void Skeleton_Unscramble(uint8_t* bytes, size_t length) { Skeleton_Scramble(bytes, length, -1); }
