// RValueCompare: the one three-way comparison of two script values, and the epsilon of numbers.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

// Numbers closer than this compare equal. The library's epsilon setter changes it.
constexpr double COMPARE_EPSILON_DEFAULT = 0.00001;
extern double g_CompareEpsilon;

// Returned when one side is undefined and the other number-like or a struct: no order, and
// not equal either.
constexpr int32_t COMPARE_UNORDERED = -2;

// -1 left is less, 0 equal, 1 left is greater (or merely unequal where no order exists), or
// COMPARE_UNORDERED. With report, an array against a scalar raises "Illegal array use" and a
// text that does not parse as the other side's kind raises the parser's message; without,
// both just give 1. An unset operand raises "Cannot compare unset variables" regardless.
int32_t RValueCompareSlow(const RValue* left, const RValue* right, double epsilon, bool report);

// Two numbers: a difference within epsilon is equal; a NaN difference is equal only for two
// like infinities and otherwise unequal.
inline int32_t RValueCompareNumbers(double left, double right, double epsilon) {
  double d = left - right;
  if (d != d) d = left == right ? 0.0 : 2.0 * epsilon;  // equal here only as like infinities
  if (d <= epsilon && d >= -epsilon) return 0;
  return d < 0 ? -1 : 1;
}

inline int32_t RValueCompare(const RValue* left, const RValue* right, double epsilon, bool report) {
  if (((left->kind | right->kind) & RVK_KIND_MASK) == RVK_NUMBER)
    return RValueCompareNumbers(left->val, right->val, epsilon);
  return RValueCompareSlow(left, right, epsilon, report);
}
