// Half-precision floats: the 16-bit pattern of a number and the number of a pattern.
#pragma once
#include <cstdint>

// Rounds to single precision first, then to 16 bits (nearest, ties away from zero). Anything
// too large for a half is infinity of its sign; a quiet NaN gives 0x7E00.
uint16_t Half_FromDouble(double x);
// Exact: zeros, subnormals, infinities and NaN payloads are kept.
float Half_ToFloat(uint16_t h);
