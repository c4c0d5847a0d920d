// Random numbers: the one WELL512a generator behind every draw of the runtime.
#pragma once
#include <cstdint>

// Saved copies keep these fields in this order; the game save reads and writes them directly.
struct RandomState {
  uint32_t words[16];
  uint32_t index;  // 0..15
  uint32_t seed;   // the seed last given to Random_SetSeed
};

extern RandomState g_RandomState;

uint32_t Random_SetSeed(uint32_t seed);  // returns the seed
uint32_t Random_GetSeed();
uint32_t Random_Next();
// One draw. n = 0 has no valid result and gives 0 (callers never pass it).
uint32_t Random_Below(int32_t n);
// Two draws: [0, n) for positive n, (n, 0] for negative n; 0 for n = 0.
int64_t Random_Int64Below(int64_t n);
double Random_Real(double x);  // one draw, [0, x) for positive x
void Random_SaveState(RandomState* out);
void Random_RestoreState(const RandomState* in);

// Once set (by the rollback session layer) scripts may no longer reseed; nothing clears it.
// Random_SetSeed itself does not look at it.
bool Random_IsSeedLocked();
void Random_LockSeed();

// The seed that randomize derives from a clock reading t.
uint32_t Random_ClockSeed(int64_t t);
// Seeds from the clock and returns the seed; the caller checks the seed lock.
uint32_t Random_Randomize();

// Integers from 0 to n inclusive on the side of n's sign, and from the smaller bound to the
// larger inclusive; two draws each, defined for every pair of 64-bit bounds.
int64_t Random_IRandom(int64_t n);
int64_t Random_IRandomRange(int64_t a, int64_t b);

// Entries that compiled game code calls directly.
double Math_Random(double x);
double Math_RandomRange(double a, double b);
double Math_IRandom(int64_t n);  // n +/- 1 formed in double precision
double Math_IRandomRange(int64_t a, int64_t b);
