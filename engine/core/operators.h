// Value operators: the arithmetic, comparison and conversion forms compiled code calls on values.
#pragma once
#include <cstdint>

#include "engine/core/compare.h"
#include "engine/core/convert.h"
#include "engine/core/rvalue.h"

// Compound operators change left in place and return it. Misuse goes through Error_Raise; when
// the report returns (errors suppressed) left is as it was before the operator. Integers wrap;
// the smallest int32 or int64 divided by -1 gives itself and leaves a remainder of 0.
// The ...Slow forms are the full rules behind the inline fast paths; call the plain names.
RValue* RValueAddAssignSlow(RValue* left, const RValue* right);
RValue* RValueSubAssignSlow(RValue* left, const RValue* right);
RValue* RValueMulAssignSlow(RValue* left, const RValue* right);
RValue* RValueDivAssignSlow(RValue* left, const RValue* right);
RValue* RValueModAssign(RValue* left, const RValue* right);
RValue* RValueIncrement(RValue* value);
RValue* RValueDecrement(RValue* value);
RValue* RValueAddAssignInt(RValue* left, int32_t n);
RValue* RValueAddAssignReal(RValue* left, double x);

// Both operands plain numbers: one kind test and no call.
inline bool RValueBothNumbers(const RValue* left, const RValue* right) {
  return ((left->kind | right->kind) & RVK_KIND_MASK) == RVK_NUMBER;
}

inline RValue* RValueAddAssign(RValue* left, const RValue* right) {
  if (!RValueBothNumbers(left, right)) return RValueAddAssignSlow(left, right);
  left->val += right->val;
  return left;
}
inline RValue* RValueSubAssign(RValue* left, const RValue* right) {
  if (!RValueBothNumbers(left, right)) return RValueSubAssignSlow(left, right);
  left->val -= right->val;
  return left;
}
inline RValue* RValueMulAssign(RValue* left, const RValue* right) {
  if (!RValueBothNumbers(left, right)) return RValueMulAssignSlow(left, right);
  left->val *= right->val;
  return left;
}
inline RValue* RValueDivAssign(RValue* left, const RValue* right) {
  if (!RValueBothNumbers(left, right)) return RValueDivAssignSlow(left, right);
  left->val /= right->val;  // IEEE: a zero divisor gives an infinity or NaN
  return left;
}

inline RValue RValueConstNumber(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = RVK_NUMBER;
  return v;
}
inline RValue RValueConstInt64(int64_t i) {
  RValue v;
  v.v64 = i;
  v.flags = 0;
  v.kind = RVK_INT64;
  return v;
}

// Binary forms: a new value, made as a copy of the left operand with the compound operator
// applied; it is the caller's to destroy. When the operator raises, the half-built value is
// destroyed before the error leaves. Errors are reported under the compound operator's text.
RValue RValueAddSlow(const RValue* left, const RValue* right);
RValue RValueSubSlow(const RValue* left, const RValue* right);
RValue RValueMulSlow(const RValue* left, const RValue* right);
RValue RValueDivSlow(const RValue* left, const RValue* right);

inline RValue RValueNumberLike(const RValue* left, double d) {
  RValue r;
  r.val = d;
  r.flags = left->flags;
  r.kind = left->kind;
  return r;
}
inline RValue RValueAdd(const RValue* left, const RValue* right) {
  if (RValueBothNumbers(left, right)) return RValueNumberLike(left, left->val + right->val);
  return RValueAddSlow(left, right);
}
inline RValue RValueSub(const RValue* left, const RValue* right) {
  if (RValueBothNumbers(left, right)) return RValueNumberLike(left, left->val - right->val);
  return RValueSubSlow(left, right);
}
inline RValue RValueMul(const RValue* left, const RValue* right) {
  if (RValueBothNumbers(left, right)) return RValueNumberLike(left, left->val * right->val);
  return RValueMulSlow(left, right);
}
inline RValue RValueDiv(const RValue* left, const RValue* right) {
  if (RValueBothNumbers(left, right)) return RValueNumberLike(left, left->val / right->val);
  return RValueDivSlow(left, right);
}

// A native constant on the right: + keeps an int32 left an int32 (RValueAddAssignInt) and
// adds a double or float through RValueAddAssignReal; the others make a number value of it.
// A number operand takes the inline path; the ...Slow forms hold the full rules.
RValue RValueAddIntSlow(const RValue* left, int32_t n);
RValue RValueAddRealSlow(const RValue* left, double x);
RValue RValueSubRealSlow(const RValue* left, double x);
RValue RValueMulRealSlow(const RValue* left, double x);
RValue RValueDivRealSlow(const RValue* left, double x);
RValue RValueModInt(const RValue* left, int32_t n);

inline bool RValueIsNumber(const RValue* v) { return (v->kind & RVK_KIND_MASK) == RVK_NUMBER; }

inline RValue RValueAddInt(const RValue* left, int32_t n) {
  if (RValueIsNumber(left)) return RValueNumberLike(left, left->val + n);
  return RValueAddIntSlow(left, n);
}
inline RValue RValueAddReal(const RValue* left, double x) {
  if (RValueIsNumber(left)) return RValueNumberLike(left, left->val + x);
  return RValueAddRealSlow(left, x);
}
inline RValue RValueAddFloat(const RValue* left, float x) { return RValueAddReal(left, x); }
inline RValue RValueSubReal(const RValue* left, double x) {
  if (RValueIsNumber(left)) return RValueNumberLike(left, left->val - x);
  return RValueSubRealSlow(left, x);
}
inline RValue RValueSubInt(const RValue* left, int32_t n) { return RValueSubReal(left, n); }
inline RValue RValueMulReal(const RValue* left, double x) {
  if (RValueIsNumber(left)) return RValueNumberLike(left, left->val * x);
  return RValueMulRealSlow(left, x);
}
inline RValue RValueMulInt(const RValue* left, int32_t n) { return RValueMulReal(left, n); }
inline RValue RValueDivReal(const RValue* left, double x) {
  if (RValueIsNumber(left)) return RValueNumberLike(left, left->val / x);
  return RValueDivRealSlow(left, x);
}

// A native constant on the left: starts from a number value made of it.
RValue RValueAddRealLhsSlow(double x, const RValue* right);
RValue RValueSubRealLhsSlow(double x, const RValue* right);
RValue RValueMulRealLhsSlow(double x, const RValue* right);
RValue RValueDivRealLhsSlow(double x, const RValue* right);

inline RValue RValueAddRealLhs(double x, const RValue* right) {
  if (RValueIsNumber(right)) return RValueConstNumber(x + right->val);
  return RValueAddRealLhsSlow(x, right);
}
inline RValue RValueAddIntLhs(int32_t n, const RValue* right) { return RValueAddRealLhs(n, right); }
inline RValue RValueAddFloatLhs(float x, const RValue* right) { return RValueAddRealLhs(x, right); }
inline RValue RValueSubRealLhs(double x, const RValue* right) {
  if (RValueIsNumber(right)) return RValueConstNumber(x - right->val);
  return RValueSubRealLhsSlow(x, right);
}
inline RValue RValueSubIntLhs(int32_t n, const RValue* right) { return RValueSubRealLhs(n, right); }
inline RValue RValueMulRealLhs(double x, const RValue* right) {
  if (RValueIsNumber(right)) return RValueConstNumber(x * right->val);
  return RValueMulRealLhsSlow(x, right);
}
inline RValue RValueMulIntLhs(int32_t n, const RValue* right) { return RValueMulRealLhs(n, right); }
inline RValue RValueMulFloatLhs(float x, const RValue* right) { return RValueMulRealLhs(x, right); }
inline RValue RValueDivRealLhs(double x, const RValue* right) {
  if (RValueIsNumber(right)) return RValueConstNumber(x / right->val);
  return RValueDivRealLhsSlow(x, right);
}

// Comparisons leave both operands as they are. == and != never report a misuse (an array
// against a number is simply unequal); the orderings raise "Illegal array use" and a failed
// parse. Undefined against a number is neither less, greater nor equal. Unset raises always.
inline bool RValueEqual(const RValue* left, const RValue* right) {
  return RValueCompare(left, right, g_CompareEpsilon, false) == 0;
}
inline bool RValueNotEqual(const RValue* left, const RValue* right) {
  return RValueCompare(left, right, g_CompareEpsilon, false) != 0;
}
inline bool RValueLess(const RValue* left, const RValue* right) {
  int32_t r = RValueCompare(left, right, g_CompareEpsilon, true);
  return r != COMPARE_UNORDERED && r < 0;
}
inline bool RValueLessEqual(const RValue* left, const RValue* right) {
  int32_t r = RValueCompare(left, right, g_CompareEpsilon, true);
  return r != COMPARE_UNORDERED && r <= 0;
}
inline bool RValueGreater(const RValue* left, const RValue* right) {
  int32_t r = RValueCompare(left, right, g_CompareEpsilon, true);
  return r != COMPARE_UNORDERED && r > 0;
}
inline bool RValueGreaterEqual(const RValue* left, const RValue* right) {
  int32_t r = RValueCompare(left, right, g_CompareEpsilon, true);
  return r != COMPARE_UNORDERED && r >= 0;
}

// The constant forms compare against a temporary on the stack: an int or double constant
// stands as a number value, an int64 constant as an int64 value.
inline bool RValueEqualInt(const RValue* left, int32_t n) {
  RValue r = RValueConstNumber(n);
  return RValueEqual(left, &r);
}
inline bool RValueEqualReal(const RValue* left, double x) {
  RValue r = RValueConstNumber(x);
  return RValueEqual(left, &r);
}
inline bool RValueEqualInt64(const RValue* left, int64_t i) {
  RValue r = RValueConstInt64(i);
  return RValueEqual(left, &r);
}
inline bool RValueNotEqualInt(const RValue* left, int32_t n) {
  RValue r = RValueConstNumber(n);
  return RValueNotEqual(left, &r);
}
inline bool RValueLessInt(const RValue* left, int32_t n) {
  RValue r = RValueConstNumber(n);
  return RValueLess(left, &r);
}
inline bool RValueLessReal(const RValue* left, double x) {
  RValue r = RValueConstNumber(x);
  return RValueLess(left, &r);
}
inline bool RValueLessInt64(const RValue* left, int64_t i) {
  RValue r = RValueConstInt64(i);
  return RValueLess(left, &r);
}
inline bool RValueLessEqualInt(const RValue* left, int32_t n) {
  RValue r = RValueConstNumber(n);
  return RValueLessEqual(left, &r);
}
inline bool RValueLessEqualReal(const RValue* left, double x) {
  RValue r = RValueConstNumber(x);
  return RValueLessEqual(left, &r);
}
inline bool RValueLessEqualIntLhs(int32_t n, const RValue* right) {
  RValue l = RValueConstNumber(n);
  return RValueLessEqual(&l, right);
}
inline bool RValueGreaterInt(const RValue* left, int32_t n) {
  RValue r = RValueConstNumber(n);
  return RValueGreater(left, &r);
}
inline bool RValueGreaterReal(const RValue* left, double x) {
  RValue r = RValueConstNumber(x);
  return RValueGreater(left, &r);
}
inline bool RValueGreaterInt64(const RValue* left, int64_t i) {
  RValue r = RValueConstInt64(i);
  return RValueGreater(left, &r);
}
inline bool RValueGreaterEqualInt(const RValue* left, int32_t n) {
  RValue r = RValueConstNumber(n);
  return RValueGreaterEqual(left, &r);
}
inline bool RValueGreaterEqualReal(const RValue* left, double x) {
  RValue r = RValueConstNumber(x);
  return RValueGreaterEqual(left, &r);
}

// Getters for compiled code.
inline double RValueAsReal(const RValue* v) {
  return RValueKindOf(v) == RVK_NUMBER ? v->val : RValueToReal(v);
}
inline bool RValueAsBool(const RValue* v) { return RValueToBool(v); }
inline int32_t RValueAsInt32(const RValue* v) { return RValueToInt32(v); }
inline int64_t RValueAsInt64(const RValue* v) { return RValueToInt64(v); }

// Raises "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)" with both operands printed.
void RValueOperatorError(const char* op, const RValue* left, const RValue* right);
