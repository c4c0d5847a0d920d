// Half-precision floats: encoding with rounding and overflow, exact decoding.
#include "engine/lib/half_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

TEST(HalfFloat, EncodesTheTable) {
  struct Case {
    double x;
    uint16_t h;
  } cases[] = {
      {1.0, 0x3C00},
      {-0.0, 0x8000},
      {0.1, 0x2E66},
      {65504.0, 0x7BFF},              // the largest half
      {65520.0, 0x7C00},              // rounds up out of the mantissa into infinity
      {70000.0, 0x7C00},              // exponent 143: would spell a NaN
      {131071.0, 0x7C00},             // exponent 143 with a carry: would flip the sign
      {-131071.0, 0xFC00},
      {-70000.0, 0xFC00},
      {1e300, 0x7C00},                // infinite as a float already
      {1.0 + std::ldexp(1.0, -11), 0x3C01},  // a tie goes away from zero
      {std::ldexp(1.0, -14), 0x0400}, // the smallest normal
      {std::ldexp(1.0, -15), 0x0200},
      {std::ldexp(1.0, -24), 0x0001}, // the smallest subnormal
      {1e-10, 0x0000},
      {std::ldexp(1.0, -47), 0x0000},
      {std::numeric_limits<double>::infinity(), 0x7C00},
      {-std::numeric_limits<double>::infinity(), 0xFC00},
      {std::numeric_limits<double>::quiet_NaN(), 0x7E00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Half_FromDouble(c.x), c.h);
  }
}

TEST(HalfFloat, DecodesExactly) {
  EXPECT_EQ(Half_ToFloat(0x3C00), 1.0f);
  EXPECT_EQ(Half_ToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(Half_ToFloat(0x03FF), std::ldexp(1023.0f, -24));
  EXPECT_EQ(FloatBits(Half_ToFloat(0x8000)), 0x80000000u);
  EXPECT_EQ(Half_ToFloat(0xFC00), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(FloatBits(Half_ToFloat(0x7C01)), 0x7F802000u);  // the payload moves into place
  EXPECT_EQ(FloatBits(Half_ToFloat(0xFE00)), 0xFFC00000u);
}

// Every half that is a number comes back to the same pattern.
TEST(HalfFloat, EveryNumberSurvivesARoundTrip) {
  for (uint32_t h = 0; h <= 0xFFFF; ++h) {
    const bool nan = (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0;
    if (nan) continue;
    ASSERT_EQ(Half_FromDouble(Half_ToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
  }
}

// Over a sweep of all float magnitudes: the pattern keeps the sign, is never a NaN for a
// number, and never falls as the number grows.
TEST(HalfFloat, EncodingIsMonotoneAndNeverANaN) {
  uint16_t last = 0;
  for (uint64_t bits = 0; bits <= 0x7F800000u; bits += 997) {
    const uint32_t b = static_cast<uint32_t>(bits);
    float f;
    memcpy(&f, &b, 4);
    const uint16_t h = Half_FromDouble(f);
    ASSERT_EQ(h & 0x8000, 0) << f;
    ASSERT_FALSE((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0) << f;
    ASSERT_GE(h, last) << f;
    ASSERT_EQ(Half_FromDouble(-static_cast<double>(f)), h | 0x8000) << f;
    last = h;
  }
  EXPECT_EQ(last, 0x7C00);
}

}  // namespace
