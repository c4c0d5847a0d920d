// Sorting stored values: ordered results, and safety under comparisons that are random or
// raise.
#include "engine/lib/ds_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "tests/core/test_values.h"

namespace {

using testvalues::Num;

int32_t Ascending(const RValue* a, const RValue* b, void*) { return a->val < b->val ? -1 : a->val > b->val; }

// Answers at random: no order exists, and a sort that trusts one walks out of its range.
int32_t Random(const RValue* a, const RValue* b, void* context) {
  (void)a;
  (void)b;
  return static_cast<int32_t>((*static_cast<std::mt19937*>(context))() % 3) - 1;
}

struct Throwing {
  int remaining;
};
int32_t ThrowAfter(const RValue* a, const RValue* b, void* context) {
  if (--static_cast<Throwing*>(context)->remaining < 0) throw std::runtime_error("compare");
  return Ascending(a, b, nullptr);
}

std::vector<double> Values(const std::vector<RValue>& v) {
  std::vector<double> out;
  for (const RValue& r : v) out.push_back(r.val);
  return out;
}

TEST(DsSort, SortsEveryLength) {
  std::mt19937 gen(3);
  for (int n : {0, 1, 2, 3, 7, 16, 17, 100, 1023}) {
    std::vector<RValue> items;
    for (int i = 0; i < n; ++i) items.push_back(Num(static_cast<double>(gen() % 50)));
    std::vector<double> expected = Values(items);
    std::sort(expected.begin(), expected.end());
    DsSort_Values(items.data(), n, Ascending, nullptr);
    EXPECT_EQ(Values(items), expected) << n;
  }
}

TEST(DsSort, ARandomComparisonKeepsEveryItem) {
  std::mt19937 gen(11);
  std::vector<RValue> items;
  for (int i = 0; i < 10000; ++i) items.push_back(Num(i));
  DsSort_Values(items.data(), static_cast<int32_t>(items.size()), Random, &gen);
  std::vector<double> after = Values(items);
  std::sort(after.begin(), after.end());
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(after[i], i);
}

TEST(DsSort, AComparisonThatThrowsLeavesTheItemsAsTheyWere) {
  std::vector<RValue> items;
  for (int i = 0; i < 50; ++i) items.push_back(Num(50 - i));
  const std::vector<double> before = Values(items);
  Throwing t{100};
  EXPECT_THROW(DsSort_Values(items.data(), 50, ThrowAfter, &t), std::runtime_error);
  EXPECT_EQ(Values(items), before);
}

}  // namespace
