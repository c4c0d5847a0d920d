// Tests of the random generator: seeding, the WELL512a sequence, draw counts and the 64-bit edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/random.h"

namespace {

// Taken before main, after constant initialisation: the state every run starts from.
const RandomState s_StartState = g_RandomState;
const bool s_LockedAtStart = Random_IsSeedLocked();

// A second generator written from the published WELL512a recurrence (state vector V, the
// MAT0/MAT3/MAT4 matrices, M1 = 13, M2 = 9), kept apart from the engine's code.
struct ReferenceWell {
  uint32_t v[16];
  unsigned i = 0;

  explicit ReferenceWell(uint32_t seed) {
    uint32_t x = seed;
    for (uint32_t& w : v) {
      x = uint32_t(uint64_t(x) * 214013u + 2531011u) >> 16;
      w = x;
    }
  }
  static uint32_t Mat0Pos(int t, uint32_t x) { return x ^ (x >> t); }
  static uint32_t Mat0Neg(int t, uint32_t x) { return x ^ (x << -t); }
  static uint32_t Mat3Neg(int t, uint32_t x) { return x << -t; }
  static uint32_t Mat4Neg(int t, uint32_t b, uint32_t x) { return x ^ ((x << -t) & b); }

  uint32_t Next() {
    uint32_t z0 = v[(i + 15) & 15];
    uint32_t z1 = Mat0Neg(-16, v[i]) ^ Mat0Neg(-15, v[(i + 13) & 15]);
    uint32_t z2 = Mat0Pos(11, v[(i + 9) & 15]);
    v[i] = z1 ^ z2;
    v[(i + 15) & 15] = Mat0Neg(-2, z0) ^ Mat0Neg(-18, z1) ^ Mat3Neg(-28, z2) ^ Mat4Neg(-5, 0xda442d24u, v[i]);
    i = (i + 15) & 15;
    return v[i];
  }
  uint64_t Next63() {
    uint64_t lo = Next();
    uint64_t hi = Next();
    return ((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull;
  }
};

bool SameState(const RandomState& a, const RandomState& b) {
  return std::memcmp(a.words, b.words, sizeof a.words) == 0 && a.index == b.index && a.seed == b.seed;
}

// Runs op from a fresh seed and returns how many steps of the generator it took (-1: none fits).
template <typename Op>
int DrawsTaken(Op op) {
  Random_SetSeed(1234);
  RandomState before;
  Random_SaveState(&before);
  op();
  RandomState after;
  Random_SaveState(&after);
  Random_RestoreState(&before);
  for (int k = 0; k <= 4; ++k) {
    RandomState now;
    Random_SaveState(&now);
    if (SameState(now, after)) return k;
    Random_Next();
  }
  return -1;
}

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

}  // namespace

TEST(RandomTest, StartsAsIfSeededWithZero) {
  EXPECT_EQ(s_StartState.seed, 0u);
  EXPECT_EQ(s_StartState.index, 0u);
  Random_SetSeed(0);
  EXPECT_TRUE(SameState(s_StartState, g_RandomState));
}

TEST(RandomTest, SeedFillsWordsWithTheShiftedLcg) {
  struct Case { uint32_t seed; uint32_t first[4]; };
  const Case cases[] = {{0, {38, 162, 567, 1890}}, {1, {41, 172, 600, 1997}}};
  for (const Case& c : cases) {
    EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g_RandomState.words[k], c.first[k]) << c.seed << " word " << k;
    for (uint32_t w : g_RandomState.words) EXPECT_LT(w, 65536u);
    EXPECT_EQ(g_RandomState.index, 0u);
  }
}

TEST(RandomTest, FirstValuesAfterSeedZero) {
  Random_SetSeed(0);
  EXPECT_EQ(Random_Next(), 3473694700u);
  EXPECT_EQ(Random_Next(), 3873705934u);
}

TEST(RandomTest, SequenceMatchesThePublishedRecurrence) {
  for (uint32_t seed : {0u, 1u, 42u, 0xFFFFFFFFu}) {
    Random_SetSeed(seed);
    ReferenceWell ref(seed);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(Random_Next(), ref.Next()) << "seed " << seed << " draw " << k;
  }
}

TEST(RandomTest, SeedIsKeptAsUnsigned) {
  Random_SetSeed(uint32_t(-1));
  EXPECT_EQ(Random_GetSeed(), 4294967295u);
}

TEST(RandomTest, SaveDrawRestoreRepeatsTheDraws) {
  Random_SetSeed(77);
  for (int k = 0; k < 21; ++k) Random_Next();  // an index away from 0
  RandomState saved;
  Random_SaveState(&saved);
  uint32_t first[40];
  for (uint32_t& x : first) x = Random_Next();
  Random_SetSeed(5);  // the restore must bring the seed back too
  Random_RestoreState(&saved);
  EXPECT_EQ(Random_GetSeed(), 77u);
  for (int k = 0; k < 40; ++k) EXPECT_EQ(Random_Next(), first[k]) << k;
}

TEST(RandomTest, RestoredIndexOutOfRangeStaysInsideTheWords) {
  RandomState bad;
  Random_SetSeed(3);
  Random_SaveState(&bad);
  bad.index = 0xFFFFFFF0u;  // a damaged saved record
  Random_RestoreState(&bad);
  Random_Next();
  EXPECT_LT(g_RandomState.index, 16u);
}

TEST(RandomTest, DrawsPerOperation) {
  struct Case { const char* name; void (*op)(); int draws; };
  const Case cases[] = {
      {"Random_Next", [] { Random_Next(); }, 1},
      {"Random_Below", [] { Random_Below(7); }, 1},
      {"Random_Real", [] { Random_Real(3.0); }, 1},
      {"Random_Int64Below", [] { Random_Int64Below(7); }, 2},
      {"Math_Random", [] { Math_Random(0.0); }, 1},
      {"Math_RandomRange", [] { Math_RandomRange(4.0, 4.0); }, 1},
      {"Math_IRandom", [] { Math_IRandom(0); }, 2},
      {"Math_IRandom max", [] { Math_IRandom(kMax); }, 2},
      {"Math_IRandomRange", [] { Math_IRandomRange(5, 5); }, 2},
      {"Math_IRandomRange full", [] { Math_IRandomRange(kMin, kMax); }, 2},
      {"Random_IRandom", [] { Random_IRandom(-3); }, 2},
      {"Random_IRandomRange", [] { Random_IRandomRange(7, 3); }, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawsTaken(c.op), c.draws) << c.name;
}

TEST(RandomTest, BelowIsTheDrawModuloTheMagnitude) {
  const int32_t ns[] = {1, 2, 7, -7, 1000, std::numeric_limits<int32_t>::min()};
  for (int32_t n : ns) {
    Random_SetSeed(9);
    ReferenceWell ref(9);
    uint32_t m = n == std::numeric_limits<int32_t>::min() ? 0x80000000u : uint32_t(n < 0 ? -n : n);
    for (int k = 0; k < 50; ++k) ASSERT_EQ(Random_Below(n), ref.Next() % m) << n;
  }
}

TEST(RandomTest, Int64BelowTakesLowWordThenHighWord) {
  const int64_t ns[] = {1, 10, -10, int64_t(1) << 40, -(int64_t(1) << 40), kMax};
  for (int64_t n : ns) {
    Random_SetSeed(11);
    ReferenceWell ref(11);
    for (int k = 0; k < 50; ++k) {
      uint64_t v = ref.Next63();
      int64_t expect = n > 0 ? int64_t(v % uint64_t(n)) : -int64_t(v % uint64_t(-n));
      ASSERT_EQ(Random_Int64Below(n), expect) << n;
    }
  }
}

TEST(RandomTest, Int64BelowOfTheMinimumStaysInRange) {
  Random_SetSeed(12);
  ReferenceWell ref(12);
  for (int k = 0; k < 50; ++k) {
    int64_t r = Random_Int64Below(kMin);
    EXPECT_EQ(r, -int64_t(ref.Next63()));  // |min| = 2^63 exceeds every 63-bit draw
    EXPECT_LE(r, 0);
    EXPECT_GT(r, kMin);
  }
}

TEST(RandomTest, RealScalesTheDrawByTwoToMinus32) {
  Random_SetSeed(13);
  ReferenceWell ref(13);
  for (int k = 0; k < 50; ++k) {
    double x = k - 20.5;
    ASSERT_EQ(Random_Real(x), double(ref.Next()) * 2.3283064365386963e-10 * x);
  }
  Random_SetSeed(14);
  for (int k = 0; k < 1000; ++k) {
    double r = Random_Real(1.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(RandomTest, RandomAndRandomRange) {
  Random_SetSeed(15);
  ReferenceWell ref(15);
  for (int k = 0; k < 20; ++k) {
    double u = double(ref.Next()) * 2.3283064365386963e-10;
    ASSERT_EQ(Math_Random(6.5), u * 6.5);
    u = double(ref.Next()) * 2.3283064365386963e-10;
    ASSERT_EQ(Math_RandomRange(10.0, 2.0), 2.0 + u * 8.0);  // bounds in either order
  }
  EXPECT_EQ(Math_RandomRange(4.0, 4.0), 4.0);
  EXPECT_EQ(Math_Random(0.0), 0.0);
  for (int k = 0; k < 200; ++k) {
    double r = Math_Random(-2.0);
    ASSERT_LE(r, 0.0);
    ASSERT_GT(r, -2.0);
  }
}

TEST(RandomTest, IRandomCoversZeroToNOnTheSideOfItsSign) {
  struct Case { int64_t n; int64_t lo, hi; };
  const Case cases[] = {{0, 0, 0}, {-3, -3, 0}, {2, 0, 2}, {1, 0, 1}};
  Random_SetSeed(16);
  for (const Case& c : cases) {
    bool seen[4] = {};
    for (int k = 0; k < 400; ++k) {
      double a = Math_IRandom(c.n);
      int64_t b = Random_IRandom(c.n);
      ASSERT_GE(a, double(c.lo));
      ASSERT_LE(a, double(c.hi));
      ASSERT_EQ(a, std::floor(a));
      ASSERT_GE(b, c.lo);
      ASSERT_LE(b, c.hi);
      seen[b - c.lo] = true;
    }
    for (int64_t x = c.lo; x <= c.hi; ++x) EXPECT_TRUE(seen[x - c.lo]) << c.n << " never gave " << x;
  }
}

TEST(RandomTest, IRandomRangeIncludesBothBounds) {
  EXPECT_EQ(Math_IRandomRange(5, 5), 5.0);
  Random_SetSeed(17);
  bool seen[5] = {};
  for (int k = 0; k < 400; ++k) {
    int64_t r = Random_IRandomRange(7, 3);
    ASSERT_GE(r, 3);
    ASSERT_LE(r, 7);
    seen[r - 3] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

// Where n + 1 and |b - a| + 1 fit in 64 bits the results are v mod (n + 1), and low + v mod (span + 1).
TEST(RandomTest, IRandomFormulasWithinTheRepresentableRange) {
  const int64_t ns[] = {0, 6, -6, kMax - 1, kMin + 2, int64_t(1) << 50};
  for (int64_t n : ns) {
    Random_SetSeed(18);
    ReferenceWell ref(18);
    uint64_t v = ref.Next63();
    int64_t expect = n >= 0 ? int64_t(v % uint64_t(n + 1)) : -int64_t(v % uint64_t(-(n - 1)));
    EXPECT_EQ(Random_IRandom(n), expect) << n;
  }
  struct Range { int64_t a, b; };
  const Range ranges[] = {{-5, 9}, {9, -5}, {kMin, -2}, {1, kMax}, {-(int64_t(1) << 61), int64_t(1) << 61}};
  for (const Range& r : ranges) {
    Random_SetSeed(19);
    ReferenceWell ref(19);
    uint64_t v = ref.Next63();
    int64_t low = r.a < r.b ? r.a : r.b;
    int64_t span = r.a < r.b ? r.b - r.a : r.a - r.b;
    EXPECT_EQ(Random_IRandomRange(r.a, r.b), low + int64_t(v % uint64_t(span + 1))) << r.a << " " << r.b;
  }
}

// n +/- 1 goes through double: at 2^53 + 1 both the conversion and the + 1 round to 2^53, so the
// bound is 2^53 and not 2^53 + 2; results below 2^53 stay exact as doubles.
TEST(RandomTest, MathIRandomFormsTheBoundInDouble) {
  const int64_t n = (int64_t(1) << 53) + 1;
  const uint64_t bound = uint64_t(1) << 53;
  for (uint32_t seed = 0; seed < 8; ++seed) {
    Random_SetSeed(seed);
    ReferenceWell ref(seed);
    uint64_t v = ref.Next63();
    EXPECT_EQ(Math_IRandom(n), double(v % bound)) << seed;
    Random_SetSeed(seed);
    EXPECT_EQ(Math_IRandom(-n), -double(v % bound)) << seed;
  }
}

// Bounds whose count of results does not fit in 64 bits: defined, in range, two draws.
TEST(RandomTest, ExtremeBoundsStayDefinedAndInRange) {
  Random_SetSeed(20);
  ReferenceWell ref(20);
  for (int k = 0; k < 50; ++k) {
    uint64_t v = ref.Next63();
    EXPECT_EQ(Random_IRandom(kMax), int64_t(v));  // 2^63 results: the draw itself
    v = ref.Next63();
    EXPECT_EQ(Random_IRandom(kMin), -int64_t(v % ((uint64_t(1) << 63) + 1)));
    v = ref.Next63();
    EXPECT_EQ(Random_IRandomRange(kMin, kMax), kMin + int64_t(v));  // a span of 2^64 values
    v = ref.Next63();
    EXPECT_EQ(Random_IRandomRange(kMax, -1), -1 + int64_t(v));      // a span of exactly 2^63 + 1 values
    v = ref.Next63();
    EXPECT_EQ(Random_IRandomRange(0, kMax), int64_t(v));
    v = ref.Next63();
    EXPECT_EQ(Math_IRandom(kMax), double(int64_t(v % uint64_t(kMax))));  // the bound 2^63 saturates
    v = ref.Next63();
    EXPECT_EQ(Math_IRandom(kMin), -double(int64_t(v)));  // min - 1 rounds back to min in double
  }
  EXPECT_EQ(Random_IRandomRange(kMax, kMax), kMax);
  EXPECT_EQ(Random_IRandomRange(kMin, kMin), kMin);
  for (int k = 0; k < 200; ++k) {
    double hi = Math_IRandom(kMax);
    EXPECT_GE(hi, 0.0);
    EXPECT_LE(hi, 9223372036854775808.0);
    double lo = Math_IRandom(kMin);
    EXPECT_LE(lo, 0.0);
    EXPECT_GE(lo, -9223372036854775808.0);
    double both = Math_IRandomRange(kMin, kMax);
    EXPECT_GE(both, -9223372036854775808.0);
    EXPECT_LE(both, 9223372036854775808.0);
  }
}

TEST(RandomTest, ZeroBoundsDrawButNeverDivide) {
  Random_SetSeed(21);
  EXPECT_EQ(Random_Below(0), 0u);
  EXPECT_EQ(Random_Int64Below(0), 0);
  EXPECT_EQ(DrawsTaken([] { Random_Below(0); }), 1);
  EXPECT_EQ(DrawsTaken([] { Random_Int64Below(0); }), 2);
}

TEST(RandomTest, ClockSeedMixesBothHalves) {
  struct Case { int64_t t; uint32_t seed; };
  const Case cases[] = {
      {0, 0},
      {1, 0x00010001u},                   // lo = 1: 1 ^ 0 ^ 0x10000
      {0x0000000100000000ll, 1},          // hi only
      {0x12345678, 0x12345678u ^ 0x1234u ^ 0x56780000u},
      {-1, 0xFFFFFFFEu ^ 0xFFFFu ^ 0xFFFF0000u},  // hi + lo wraps
  };
  for (const Case& c : cases) EXPECT_EQ(Random_ClockSeed(c.t), c.seed) << c.t;
}

TEST(RandomTest, RandomizeSeedsAndReturnsTheSeed) {
  uint32_t seed = Random_Randomize();
  EXPECT_EQ(Random_GetSeed(), seed);
  ReferenceWell ref(seed);
  EXPECT_EQ(Random_Next(), ref.Next());
}

TEST(RandomTest, SeedLockDoesNotStopDirectSeeding) {
  EXPECT_FALSE(s_LockedAtStart);
  Random_LockSeed();
  EXPECT_TRUE(Random_IsSeedLocked());
  Random_SetSeed(99);
  EXPECT_EQ(Random_GetSeed(), 99u);
}
