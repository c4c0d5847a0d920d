// Random numbers: WELL512a with a 16-bit LCG fill, its seed lock and the draws built on it.
#include "engine/core/random.h"

#include "engine/core/double_convert.h"
#include "engine/platform/timing.h"

namespace {

constexpr uint32_t kTemperMask = 0xDA442D24u;
constexpr double kTwoPowMinus32 = 2.3283064365386963e-10;

// Only the shifted value feeds the next step, so every word stays below 65536.
constexpr RandomState SeededState(uint32_t seed) {
  RandomState s{};
  uint32_t x = seed;
  for (uint32_t& w : s.words) {
    x = (x * 214013u + 2531011u) >> 16;
    w = x;
  }
  s.index = 0;
  s.seed = seed;
  return s;
}

// Two draws, low word first, with the top bit dropped: a non-negative 63-bit value.
uint64_t Draw63() {
  uint64_t lo = Random_Next();
  uint64_t hi = Random_Next();
  return ((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull;
}

bool s_SeedLocked = false;

}  // namespace

// Constant-initialised: draws made by other static initialisers already see the seeded state.
constinit RandomState g_RandomState = SeededState(0);

uint32_t Random_SetSeed(uint32_t seed) {
  g_RandomState = SeededState(seed);
  return seed;
}

uint32_t Random_GetSeed() { return g_RandomState.seed; }

uint32_t Random_Next() {
  uint32_t* w = g_RandomState.words;
  uint32_t i = g_RandomState.index & 15;  // a restored record may carry any index
  uint32_t a = w[i];
  uint32_t c = w[(i + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = w[(i + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  w[i] = a;
  uint32_t d = a ^ ((a << 5) & kTemperMask);
  i = (i + 15) & 15;
  g_RandomState.index = i;
  a = w[i];
  w[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  return w[i];
}

uint32_t Random_Below(int32_t n) {
  uint32_t r = Random_Next();
  uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);  // |INT32_MIN| is 2^31
  return m == 0 ? 0 : r % m;
}

int64_t Random_Int64Below(int64_t n) {
  uint64_t v = Draw63();
  if (n == 0) return 0;
  if (n > 0) return int64_t(v % uint64_t(n));
  uint64_t m = 0 - uint64_t(n);  // 2^63 for the minimum, where negating n would overflow
  return -int64_t(v % m);         // the remainder is at most v < 2^63
}

double Random_Real(double x) { return double(Random_Next()) * kTwoPowMinus32 * x; }

void Random_SaveState(RandomState* out) { *out = g_RandomState; }

void Random_RestoreState(const RandomState* in) { g_RandomState = *in; }

bool Random_IsSeedLocked() { return s_SeedLocked; }

void Random_LockSeed() { s_SeedLocked = true; }

uint32_t Random_ClockSeed(int64_t t) {
  uint64_t u = uint64_t(t);
  uint32_t lo = uint32_t(u);
  uint32_t hi = uint32_t(u >> 32);
  return (hi + lo) ^ (lo >> 16) ^ (lo << 16);
}

uint32_t Random_Randomize() {
  // The start reading varies between runs; the time since start alone would repeat seeds.
  uint64_t t = uint64_t(Timing_GetTimeUs()) + uint64_t(Timing_StartCount());
  return Random_SetSeed(Random_ClockSeed(int64_t(t)));
}

// The count of results is |n| + 1, computed unsigned so that it cannot overflow (at most
// 2^63 + 1); where n +/- 1 fits in 64 bits this is exactly v mod (n +/- 1) towards n's sign.
int64_t Random_IRandom(int64_t n) {
  uint64_t v = Draw63();
  if (n >= 0) return int64_t(v % (uint64_t(n) + 1));
  uint64_t count = (0 - uint64_t(n)) + 1;
  return -int64_t(v % count);
}

// The span is exact in unsigned arithmetic; a span of all 2^64 values wraps the count to 0,
// and every offset the 63-bit draw can give then lies within the bounds.
int64_t Random_IRandomRange(int64_t a, int64_t b) {
  int64_t low = a < b ? a : b;
  int64_t high = a < b ? b : a;
  uint64_t count = uint64_t(high) - uint64_t(low) + 1;
  uint64_t v = Draw63();
  uint64_t offset = count == 0 ? v : v % count;
  return int64_t(uint64_t(low) + offset);
}

double Math_Random(double x) { return Random_Real(1.0) * x; }

double Math_RandomRange(double a, double b) {
  double low = b, span = a - b;
  if (a < b) {
    low = a;
    span = b - a;
  }
  return low + Random_Real(1.0) * span;
}

double Math_IRandom(int64_t n) {
  double bound = n >= 0 ? double(n) + 1.0 : double(n) - 1.0;
  return double(Random_Int64Below(Double_TruncateToInt64Saturating(bound)));
}

double Math_IRandomRange(int64_t a, int64_t b) { return double(Random_IRandomRange(a, b)); }
