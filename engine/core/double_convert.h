// Doubles to integers with a defined result for every input, NaN and infinities included.
#pragma once
#include <cstdint>
#include <cstring>

// Truncation toward zero. NaN and values outside the int64 range give the smallest int64,
// which is what the processor's own conversion yields; the script values rely on that.
constexpr int64_t Double_TruncateToInt64(double d) {
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return INT64_MIN;  // NaN fails both tests
}

// The same in 32 bits: NaN and values outside the int32 range give -2147483648.
constexpr int32_t Double_TruncateToInt32(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  return INT32_MIN;
}

// Truncation that clamps instead: NaN gives 0, values beyond the range the nearer limit.
constexpr int64_t Double_TruncateToInt64Saturating(double d) {
  if (d != d) return 0;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// The same in 32 bits: NaN gives 0, values beyond the int32 range the nearer limit.
constexpr int32_t Double_TruncateToInt32Saturating(double d) {
  if (d != d) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// The low 32 bits of the int64 truncation: 4294967296.0 gives 0, 4294967295.0 gives -1.
constexpr int32_t Double_TruncateToLow32(double d) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Double_TruncateToInt64(d))));
}

// True when every exponent bit is set.
inline bool Double_IsInfOrNaN(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}
