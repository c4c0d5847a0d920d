// Random built-ins: results against the generator's known sequence, draws per call, ranges,
// choose, the seed built-ins and the seed lock.
#include "engine/lib/random_builtins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/current_builtin.h"
#include "engine/core/ref_string.h"
#include "engine/core/random.h"
#include "tests/core/test_values.h"

namespace {

using namespace testvalues;

using BuiltinFn = void (*)(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*);

// The first two values of the sequence seeded with 0.
constexpr uint32_t kSeed0First = 3473694700u;
constexpr uint32_t kSeed0Second = 3873705934u;
constexpr uint64_t kSeed0Draw63 = ((uint64_t(kSeed0Second) << 32) | kSeed0First) & 0x7FFFFFFFFFFFFFFFull;
constexpr double kTwo32 = 4294967296.0;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct FakeBuiltin {
  char name[64];
};

// Calls a built-in under its name. The result must be released with RValueDestroy.
RValue CallAs(const char* name, BuiltinFn fn, std::vector<RValue> args) {
  static FakeBuiltin builtin;
  std::strncpy(builtin.name, name, sizeof builtin.name - 1);
  g_CurrentBuiltin = reinterpret_cast<const BuiltinFunctionEntry*>(&builtin);
  RValue result = Make(RVK_UNDEFINED);
  fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  g_CurrentBuiltin = nullptr;
  return result;
}

double RealOf(const char* name, BuiltinFn fn, std::vector<RValue> args) {
  RValue r = CallAs(name, fn, std::move(args));
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
  RValueDestroy(&r);
  return r.val;
}

// Steps of the generator that op took from a known state (-1: more than 4, or none fits).
template <typename Op>
int DrawsTaken(Op op) {
  Random_SetSeed(4321);
  RandomState before, after;
  Random_SaveState(&before);
  op();
  Random_SaveState(&after);
  Random_RestoreState(&before);
  for (int k = 0; k <= 4; ++k) {
    if (std::memcmp(&g_RandomState, &after, sizeof after) == 0) return k;
    Random_Next();
  }
  return -1;
}

TEST(RandomBuiltins, ResultsFollowTheSequenceSeededWithZero) {
  Random_SetSeed(0);
  EXPECT_EQ(RealOf("random", F_Random, {Num(kTwo32)}), double(kSeed0First));
  EXPECT_EQ(RealOf("random", F_Random, {Num(kTwo32)}), double(kSeed0Second));

  Random_SetSeed(0);
  EXPECT_EQ(RealOf("random_range", F_RandomRange, {Num(kTwo32 + 10), Num(10)}), 10.0 + kSeed0First);

  struct Row {
    const char* name;
    BuiltinFn fn;
    std::vector<RValue> args;
    int64_t expected;
  };
  const Row rows[] = {
      {"irandom", F_IRandom, {Num(1000)}, int64_t(kSeed0Draw63 % 1001)},
      {"irandom", F_IRandom, {Num(-1000)}, -int64_t(kSeed0Draw63 % 1001)},
      {"irandom", F_IRandom, {Num(2.7)}, int64_t(kSeed0Draw63 % 3)},  // 2.7 reads as 2
      {"irandom", F_IRandom, {I64(int64_t(1) << 40)}, int64_t(kSeed0Draw63 % ((uint64_t(1) << 40) + 1))},
      {"irandom_range", F_IRandomRange, {Num(-5), Num(9)}, -5 + int64_t(kSeed0Draw63 % 15)},
      {"irandom_range", F_IRandomRange, {Num(9), Num(-5)}, -5 + int64_t(kSeed0Draw63 % 15)},
      {"irandom_range", F_IRandomRange, {I64(kMin), I64(kMax)}, kMin + int64_t(kSeed0Draw63)},
  };
  for (const Row& row : rows) {
    Random_SetSeed(0);
    EXPECT_EQ(RealOf(row.name, row.fn, row.args), double(row.expected)) << row.name;
  }
}

TEST(RandomBuiltins, DrawsPerCall) {
  Values values;
  const RValue text = values.Str("a");
  struct Row {
    const char* name;
    BuiltinFn fn;
    std::vector<RValue> args;
    int draws;
  };
  const Row rows[] = {
      {"random", F_Random, {Num(1)}, 1},
      {"random", F_Random, {Num(0)}, 1},
      {"random_range", F_RandomRange, {Num(4), Num(4)}, 1},
      {"irandom", F_IRandom, {Num(0)}, 2},
      {"irandom", F_IRandom, {I64(kMax)}, 2},
      {"irandom_range", F_IRandomRange, {Num(5), Num(5)}, 2},
      {"irandom_range", F_IRandomRange, {I64(kMin), I64(kMax)}, 2},
      {"choose", F_Choose, {}, 0},
      {"choose", F_Choose, {text}, 1},
      {"choose", F_Choose, {Num(1), Num(2), Num(3)}, 1},
      {"random_get_seed", F_RandomGetSeed, {}, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DrawsTaken([&] {
                RValue r = CallAs(row.name, row.fn, row.args);
                RValueDestroy(&r);
              }),
              row.draws)
        << row.name << " with " << row.args.size() << " arguments";
  }
}

TEST(RandomBuiltins, RangesIncludeTheirBounds) {
  struct Row {
    const char* name;
    BuiltinFn fn;
    std::vector<RValue> args;
    int64_t lo, hi;
  };
  const Row rows[] = {
      {"irandom", F_IRandom, {Num(0)}, 0, 0},
      {"irandom", F_IRandom, {Num(-3)}, -3, 0},
      {"irandom", F_IRandom, {Num(2.7)}, 0, 2},
      {"irandom_range", F_IRandomRange, {Num(5), Num(5)}, 5, 5},
      {"irandom_range", F_IRandomRange, {Num(7), Num(3)}, 3, 7},
      {"irandom_range", F_IRandomRange, {Num(-2), Num(2)}, -2, 2},
  };
  Random_SetSeed(5);
  for (const Row& row : rows) {
    bool seen[5] = {};
    for (int k = 0; k < 300; ++k) {
      const double r = RealOf(row.name, row.fn, row.args);
      ASSERT_GE(r, double(row.lo)) << row.name;
      ASSERT_LE(r, double(row.hi)) << row.name;
      ASSERT_EQ(r, double(int64_t(r))) << row.name;
      seen[int64_t(r) - row.lo] = true;
    }
    for (int64_t x = row.lo; x <= row.hi; ++x) EXPECT_TRUE(seen[x - row.lo]) << row.name << " never gave " << x;
  }

  EXPECT_EQ(RealOf("random_range", F_RandomRange, {Num(4), Num(4)}), 4.0);
  EXPECT_EQ(RealOf("random", F_Random, {Num(0)}), 0.0);
  for (int k = 0; k < 300; ++k) {
    const double r = RealOf("random", F_Random, {Num(-2)});
    ASSERT_LE(r, 0.0);
    ASSERT_GT(r, -2.0);
    const double s = RealOf("random_range", F_RandomRange, {Num(7), Num(3)});
    ASSERT_GE(s, 3.0);
    ASSERT_LT(s, 7.0);
  }
  // Bounds whose span does not fit in 64 bits stay defined.
  for (int k = 0; k < 50; ++k) {
    const double top = RealOf("irandom", F_IRandom, {I64(kMax)});
    ASSERT_GE(top, 0.0);
    const double bottom = RealOf("irandom", F_IRandom, {I64(kMin)});
    ASSERT_LE(bottom, 0.0);
    const double any = RealOf("irandom_range", F_IRandomRange, {I64(kMax), I64(kMin)});
    ASSERT_GE(any, double(kMin));
  }
}

TEST(RandomBuiltins, ChooseCopiesOneArgumentOfAnyKind) {
  Values values;
  const RValue text = values.Str("b");

  RValue none = CallAs("choose", F_Choose, {});
  EXPECT_EQ(RValueKindOf(&none), RVK_NUMBER);
  EXPECT_EQ(none.val, 0.0);

  // kSeed0First % 3 is 1: the middle argument, the string, shared by reference.
  Random_SetSeed(0);
  const int32_t before = text.pRefString->referenceCount;
  RValue picked = CallAs("choose", F_Choose, {Num(10), text, I32(30)});
  ASSERT_EQ(kSeed0First % 3, 1u);
  ASSERT_EQ(RValueKindOf(&picked), RVK_STRING);
  EXPECT_EQ(picked.pRefString, text.pRefString);
  EXPECT_EQ(text.pRefString->referenceCount, before + 1);
  RValueDestroy(&picked);

  // The entry for compiled code picks the same way.
  RValue a = Num(10), b = text, c = I32(30), d = Num(40);
  RValue* ptrs[] = {&a, &b, &c, &d};
  RValue out = Make(RVK_UNDEFINED);
  Random_SetSeed(0);
  Random_Next();
  ASSERT_EQ(kSeed0Second % 4, 2u);
  Math_Choose(&out, 4, ptrs);
  EXPECT_EQ(RValueKindOf(&out), RVK_INT32);
  EXPECT_EQ(out.v32, 30);
  RandomState before0, after0;
  Random_SaveState(&before0);
  Math_Choose(&out, 0, ptrs);
  Random_SaveState(&after0);
  EXPECT_EQ(std::memcmp(&before0, &after0, sizeof before0), 0);
  EXPECT_EQ(out.val, 0.0);
  RValueDestroy(&out);
}

TEST(RandomBuiltins, GetSeedIsUnsigned) {
  Random_SetSeed(4294967295u);
  EXPECT_EQ(RealOf("random_get_seed", F_RandomGetSeed, {}), 4294967295.0);
  Random_SetSeed(17);
  EXPECT_EQ(RealOf("random_get_seed", F_RandomGetSeed, {}), 17.0);
}

TEST(RandomBuiltins, MisusesAreReportedWithTheBuiltinsName) {
  Values values;
  struct Row {
    const char* name;
    BuiltinFn fn;
    std::vector<RValue> args;
    const char* report;
  };
  const std::vector<Row> rows = {
      {"random", F_Random, {values.Str("abc")}, "random argument 1 incorrect type (string) expecting a Number (KXGR)"},
      {"irandom", F_IRandom, {Make(RVK_UNDEFINED)}, "irandom argument 1 incorrect type (undefined) expecting a Number"},
      {"irandom_range", F_IRandomRange, {Num(1), values.Array({})},
       "irandom_range argument 2 incorrect type (array) expecting a Number"},
      {"random_set_seed", F_RandomSetSeed, {Make(RVK_UNDEFINED)},
       "random_set_seed argument 1 incorrect type (undefined) expecting a Number (KXGU32)"},
      {"random_range", F_RandomRange, {Num(1)}, "random_range() - wrong number of arguments"},
      {"random_set_seed", F_RandomSetSeed, {}, "random_set_seed() - wrong number of arguments"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t seed = Random_SetSeed(808);
    EXPECT_EQ(Raised([&] { RValue r = CallAs(row.name, row.fn, row.args); RValueDestroy(&r); }), row.report);
    EXPECT_EQ(Random_GetSeed(), seed);
  }
}

// The seed lock cannot be undone and other tests of this program set it, so the seed
// built-ins are checked in a fresh copy of the program (the threadsafe death-test style runs
// the test again in a new process), which starts unlocked. Failures are printed there and
// end it with exit code 1.
int s_Failures = 0;
void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++s_Failures;
}

void SeedBuiltinsAroundTheLock() {
  Check(!Random_IsSeedLocked(), "a fresh program starts unlocked");

  RValue r = CallAs("random_set_seed", F_RandomSetSeed, {Num(-1)});
  Check(RValueKindOf(&r) == RVK_NUMBER && r.val == 0.0, "random_set_seed answers 0");
  Check(Random_GetSeed() == 4294967295u, "-1 is the seed 4294967295");
  Check(RealOf("random_get_seed", F_RandomGetSeed, {}) == 4294967295.0, "random_get_seed of -1");

  CallAs("random_set_seed", F_RandomSetSeed, {Num(1.9)});
  const uint32_t first[4] = {41, 172, 600, 1997};
  Check(std::memcmp(g_RandomState.words, first, sizeof first) == 0 && g_RandomState.index == 0,
        "seed 1 fills the words");
  CallAs("random_set_seed", F_RandomSetSeed, {Num(0)});
  Check(Random_Next() == kSeed0First, "seed 0 gives the known sequence");

  const double seed = RealOf("randomize", F_Randomize, {});
  Check(seed == double(Random_GetSeed()), "randomize answers the seed it set");
  Check(seed >= 0 && seed <= 4294967295.0 && seed == double(uint32_t(seed)), "the seed is a uint32");
  RandomState seeded;
  Random_SaveState(&seeded);
  Random_SetSeed(Random_GetSeed());
  Check(std::memcmp(&seeded, &g_RandomState, sizeof seeded) == 0, "randomize seeds through Random_SetSeed");

  Random_LockSeed();
  Random_SetSeed(55);
  const std::string readOnly = "The random number seed is set to be read-only";
  Check(Raised([] { CallAs("random_set_seed", F_RandomSetSeed, {Num(9)}); }) == readOnly,
        "random_set_seed reports the lock");
  Check(Random_GetSeed() == 55, "a raised report leaves the seed");
  Check(Raised([] { CallAs("randomize", F_Randomize, {}); }) == readOnly, "randomize reports the lock");
  Check(Raised([] { CallAs("randomise", F_Randomize, {}); }) == readOnly, "randomise reports the lock");
  Check(Random_GetSeed() == 55, "a raised randomize leaves the seed");

  // With reports suppressed the seed is set all the same.
  Check(ReportedQuietly([] { CallAs("random_set_seed", F_RandomSetSeed, {Num(9)}); }), "quiet report");
  Check(Random_GetSeed() == 9, "suppressed: seeded anyway");
  double quietSeed = -1;
  Check(ReportedQuietly([&] { quietSeed = RealOf("randomize", F_Randomize, {}); }), "quiet randomize");
  Check(quietSeed == double(Random_GetSeed()), "suppressed randomize seeds and answers the seed");
  std::exit(s_Failures == 0 ? 0 : 1);
}

TEST(RandomBuiltinsDeathTest, SeedBuiltinsAndTheSeedLock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SeedBuiltinsAroundTheLock(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
