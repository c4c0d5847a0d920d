// Half-precision floats: the 16-bit pattern of a number and the number of a pattern.
#include "engine/lib/half_float.h"

#include <cstring>

uint16_t Half_FromDouble(double x) {
  const float f = static_cast<float>(x);
  uint32_t bits;
  memcpy(&bits, &f, 4);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
  const int32_t e = static_cast<int32_t>((bits >> 23) & 0xFF);
  const uint32_t m = bits & 0x7FFFFF;
  uint32_t h;
  if (e == 255) {
    h = (m & 0x400000) ? 0x7E00 : 0x7C00;  // a signalling NaN passes as infinity
  } else if (e >= 143) {
    // 2^16 and up: at 143 the exponent field would be all ones (a NaN), and a rounding
    // carry would run into the sign bit.
    h = 0x7C00;
  } else {
    const uint32_t rounded = m + ((m & 0x1000) ? 0x2000 : 0);
    if (e <= 102) {
      h = 0;  // below half the smallest subnormal
    } else if (e <= 112) {
      h = (rounded + 0x800000) >> (126 - e);
    } else if (rounded & 0x800000) {
      h = static_cast<uint32_t>(e - 111) << 10;  // the carry: next power of two (infinity at 142)
    } else {
      h = (static_cast<uint32_t>(e - 112) << 10) | (rounded >> 13);
    }
  }
  return static_cast<uint16_t>(h | sign);
}

float Half_ToFloat(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
  int32_t e = (h >> 10) & 0x1F;
  uint32_t m = h & 0x3FF;
  uint32_t bits;
  if (e == 31) {
    bits = sign | 0x7F800000 | (m << 13);
  } else if (e != 0) {
    bits = sign | (static_cast<uint32_t>(e + 112) << 23) | (m << 13);
  } else if (m == 0) {
    bits = sign;
  } else {
    e = 1;
    while ((m & 0x400) == 0) {  // normalise the subnormal
      m <<= 1;
      --e;
    }
    bits = sign | (static_cast<uint32_t>(e + 112) << 23) | ((m & 0x3FF) << 13);
  }
  float f;
  memcpy(&f, &bits, 4);
  return f;
}
