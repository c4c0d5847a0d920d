// Tests of the CRC-32 register: the complement of the usual CRC-32, over bytes and texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/crc32.h"

namespace {

// The usual CRC-32, bit by bit with the final inversion, as an independent reference.
uint32_t StandardCrc32(const uint8_t* p, size_t n) {
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    r ^= p[i];
    for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
  }
  return ~r;
}

}  // namespace

TEST(Crc32Test, KnownTextsGiveTheComplementOfTheUsualCrc) {
  struct Case { const char* text; uint32_t standard; };
  const Case cases[] = {
      {"", 0x00000000u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  Crc32_InitTable();
  for (const Case& c : cases) {
    int32_t n = int32_t(std::strlen(c.text));
    EXPECT_EQ(Crc32_Compute(c.text, n), ~c.standard) << c.text;
    EXPECT_EQ(Crc32_ComputeText(c.text), ~c.standard) << c.text;
  }
  EXPECT_EQ(Crc32_Compute("abc", 3), 0xCADBBE3Du);
}

TEST(Crc32Test, EveryByteValueAndLengthAgreesWithTheBitwiseReference) {
  std::vector<uint8_t> data(1000);
  uint32_t x = 1;
  for (uint8_t& b : data) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
  for (int i = 0; i < 256; ++i) data[i] = uint8_t(i);
  for (size_t n : {size_t(1), size_t(2), size_t(255), size_t(256), size_t(257), data.size()})
    EXPECT_EQ(Crc32_Compute(data.data(), int32_t(n)), ~StandardCrc32(data.data(), n)) << n;
}

TEST(Crc32Test, NothingToHashGivesTheInitialRegister) {
  EXPECT_EQ(Crc32_Compute(nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_Compute("abc", -5), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_ComputeText(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_ComputeText(""), 0xFFFFFFFFu);
}

TEST(Crc32Test, TextFormStopsAtTheZeroByte) {
  const char bytes[] = {'a', 'b', 'c', 0, 'd', 'e'};
  EXPECT_EQ(Crc32_ComputeText(bytes), Crc32_Compute(bytes, 3));
  EXPECT_NE(Crc32_Compute(bytes, 6), Crc32_Compute(bytes, 3));
}
