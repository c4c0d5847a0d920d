// RValueCompare: the rule for every pair of kinds, chosen through one table lookup.
#include "engine/core/compare.h"

#include <cmath>
#include <cstring>

#include "engine/core/double_convert.h"
#include "engine/core/error.h"
#include "engine/core/parse_number.h"
#include "engine/core/ref_string.h"

double g_CompareEpsilon = COMPARE_EPSILON_DEFAULT;

namespace {

enum Rule : uint8_t {
  OTHER,            // -1 when the left kind is number, else 1
  REAL_REAL,        // number or bool on both sides
  NUMBER_INT64,
  INT64_NUMBER,
  NUMBER_SMALL,     // small: int32 or ref, compared as single-precision floats with numbers
  SMALL_NUMBER,
  INT32_INT32,
  SMALL_INT64,
  INT64_SMALL,
  INT64_INT64,
  REF_REF,
  BOOL_SMALL,
  SMALL_BOOL,
  BOOL_INT64,
  INT64_BOOL,
  STRING_STRING,
  NUMBER_STRING,
  STRING_NUMBER,
  STRING_SMALL,
  SMALL_STRING,
  STRING_INT64,
  INT64_STRING,
  STRING_BOOL,
  BOOL_STRING,
  ARRAY_ARRAY,
  ARRAY_UNDEFINED,
  UNDEFINED_ARRAY,
  ARRAY_SCALAR,     // either order
  IDENTITY,         // ptr with ptr, struct with struct
  UNDEFINED_UNDEFINED,
  UNORDERED,
  UNSET,
};

// Kinds 0 to 15 keep their number; unset is class 16 and every other kind word class 17.
constexpr int kClasses = 18;
constexpr int kUnsetClass = 16;
constexpr int kOtherClass = 17;

inline int ClassOf(const RValue* v) {
  uint32_t kind = RValueKindOf(v);
  if (kind < 16) return static_cast<int>(kind);
  return kind == RVK_UNSET ? kUnsetClass : kOtherClass;
}

struct RuleTable {
  uint8_t rule[kClasses][kClasses];
};

constexpr RuleTable MakeRules() {
  RuleTable t{};
  auto set = [&t](int l, int r, Rule rule) { t.rule[l][r] = rule; };
  const int scalars[] = {RVK_NUMBER, RVK_STRUCT, RVK_INT32, RVK_INT64, RVK_BOOL, RVK_REF};
  const int small[] = {RVK_INT32, RVK_REF};
  const int reals[] = {RVK_NUMBER, RVK_BOOL};
  const int comparedWithUnset[] = {RVK_NUMBER, RVK_ARRAY, RVK_STRUCT, RVK_INT32,
                                   RVK_INT64,  RVK_BOOL,  RVK_REF,    kUnsetClass};

  for (int l : reals)
    for (int r : reals) set(l, r, REAL_REAL);
  set(RVK_NUMBER, RVK_INT64, NUMBER_INT64);
  set(RVK_INT64, RVK_NUMBER, INT64_NUMBER);
  for (int s : small) {
    set(RVK_NUMBER, s, NUMBER_SMALL);
    set(s, RVK_NUMBER, SMALL_NUMBER);
    set(s, RVK_INT64, SMALL_INT64);
    set(RVK_INT64, s, INT64_SMALL);
    set(RVK_BOOL, s, BOOL_SMALL);
    set(s, RVK_BOOL, SMALL_BOOL);
    set(RVK_STRING, s, STRING_SMALL);
    set(s, RVK_STRING, SMALL_STRING);
  }
  set(RVK_INT32, RVK_INT32, INT32_INT32);
  set(RVK_INT64, RVK_INT64, INT64_INT64);
  set(RVK_REF, RVK_REF, REF_REF);
  set(RVK_BOOL, RVK_INT64, BOOL_INT64);
  set(RVK_INT64, RVK_BOOL, INT64_BOOL);

  set(RVK_STRING, RVK_STRING, STRING_STRING);
  set(RVK_NUMBER, RVK_STRING, NUMBER_STRING);
  set(RVK_STRING, RVK_NUMBER, STRING_NUMBER);
  set(RVK_STRING, RVK_INT64, STRING_INT64);
  set(RVK_INT64, RVK_STRING, INT64_STRING);
  set(RVK_STRING, RVK_BOOL, STRING_BOOL);
  set(RVK_BOOL, RVK_STRING, BOOL_STRING);

  set(RVK_ARRAY, RVK_ARRAY, ARRAY_ARRAY);
  set(RVK_ARRAY, RVK_UNDEFINED, ARRAY_UNDEFINED);
  set(RVK_UNDEFINED, RVK_ARRAY, UNDEFINED_ARRAY);
  for (int s : scalars) {
    set(RVK_ARRAY, s, ARRAY_SCALAR);
    set(s, RVK_ARRAY, ARRAY_SCALAR);
    set(RVK_UNDEFINED, s, UNORDERED);
    set(s, RVK_UNDEFINED, UNORDERED);
  }
  set(RVK_PTR, RVK_PTR, IDENTITY);
  set(RVK_STRUCT, RVK_STRUCT, IDENTITY);
  set(RVK_UNDEFINED, RVK_UNDEFINED, UNDEFINED_UNDEFINED);

  for (int k : comparedWithUnset) {
    set(kUnsetClass, k, UNSET);
    set(k, kUnsetClass, UNSET);
  }
  return t;
}

constexpr RuleTable kRules = MakeRules();

// Integers are compared as they are: the sign of a wrapping difference is wrong at the
// extremes (INT32_MAX against -1 would say less).
template <typename T>
inline int32_t Order(T left, T right) {
  return left < right ? -1 : (left > right ? 1 : 0);
}

inline int32_t SignOf(double d) {
  if (d == 0) return 0;
  return d < 0 ? -1 : 1;  // NaN lands on 1
}

inline int32_t Within(double d, double epsilon) {
  if (std::fabs(d) <= epsilon) return 0;
  return d < 0 ? -1 : 1;
}

// A string value with no record or no text is parsed as the empty text, which fails.
inline const char* TextOf(const RValue* v) {
  const char* text = v->pRefString ? v->pRefString->text : nullptr;
  return text ? text : "";
}

bool ParseReal(const RValue* v, bool report, double* out) {
  const char* text = TextOf(v);
  if (String_ParseReal(text, out)) return true;
  if (report) Error_Raise("unable to convert string \"%s\" to float", text);
  return false;
}

bool ParseInt64(const RValue* v, bool report, int64_t* out) {
  const char* text = TextOf(v);
  if (String_ParseInt64(text, out)) return true;
  if (report) Error_Raise("unable to convert string \"%s\" to int64", text);
  return false;
}

bool ParseBool(const RValue* v, bool report, int32_t* out) {
  const char* text = TextOf(v);
  bool b;
  if (String_ParseBool(text, &b)) {
    *out = b ? 1 : 0;
    return true;
  }
  if (report) Error_Raise("unable to convert string \"%s\" to bool", text);
  return false;
}

// Exact, no epsilon: a number against text compares with what the text says.
int32_t CompareParsed(double left, double right) {
  double d = left - right;
  if (d != d && left == right) d = 0;  // like infinities
  return SignOf(d);
}

int32_t CompareStrings(const RValue* left, const RValue* right) {
  const char* a = left->pRefString ? left->pRefString->text : nullptr;
  const char* b = right->pRefString ? right->pRefString->text : nullptr;
  if (!a || !b) {
    const char* other = a ? a : b;
    return other && other[0] ? 1 : 0;  // a missing text is unequal to any other
  }
  int c = std::strcmp(a, b);  // compares as unsigned bytes
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

inline int32_t Small(const RValue* v) { return v->v32; }
inline int32_t BoolToInt32(const RValue* v) { return Double_TruncateToInt32(v->val); }
inline int64_t BoolToInt64(const RValue* v) { return Double_TruncateToInt64(v->val); }

}  // namespace

int32_t RValueCompareSlow(const RValue* left, const RValue* right, double epsilon, bool report) {
  switch (kRules.rule[ClassOf(left)][ClassOf(right)]) {
    case REAL_REAL:
      return RValueCompareNumbers(left->val, right->val, epsilon);
    case NUMBER_INT64:
      return Within(left->val - static_cast<double>(right->v64), epsilon);
    case INT64_NUMBER:
      return Within(static_cast<double>(left->v64) - right->val, epsilon);
    case NUMBER_SMALL:
      return Within(static_cast<float>(left->val) - static_cast<float>(Small(right)), epsilon);
    case SMALL_NUMBER:
      return Within(static_cast<float>(Small(left)) - static_cast<float>(right->val), epsilon);
    case INT32_INT32:
      return Order(left->v32, right->v32);
    case SMALL_INT64:
      return Order(static_cast<int64_t>(Small(left)), right->v64);
    case INT64_SMALL:
      return Order(left->v64, static_cast<int64_t>(Small(right)));
    case INT64_INT64:
    case REF_REF:
      return Order(left->v64, right->v64);
    case BOOL_SMALL:
      return Order(BoolToInt32(left), Small(right));
    case SMALL_BOOL:
      return Order(Small(left), BoolToInt32(right));
    case BOOL_INT64:
      return Order(BoolToInt64(left), right->v64);
    case INT64_BOOL:
      return Order(left->v64, BoolToInt64(right));

    case STRING_STRING:
      return CompareStrings(left, right);
    case NUMBER_STRING: {
      double parsed;
      if (!ParseReal(right, report, &parsed)) return 1;
      return CompareParsed(left->val, parsed);
    }
    case STRING_NUMBER: {
      double parsed;
      if (!ParseReal(left, report, &parsed)) return 1;
      return CompareParsed(parsed, right->val);
    }
    case STRING_SMALL: {
      int64_t parsed;
      if (!ParseInt64(left, report, &parsed)) return 1;
      return Order(static_cast<int32_t>(parsed), Small(right));  // the parsed value's low 32 bits
    }
    case SMALL_STRING: {
      int64_t parsed;
      if (!ParseInt64(right, report, &parsed)) return 1;
      return Order(Small(left), static_cast<int32_t>(parsed));
    }
    case STRING_INT64: {
      int64_t parsed;
      if (!ParseInt64(left, report, &parsed)) return 1;
      return Order(parsed, right->v64);
    }
    case INT64_STRING: {
      int64_t parsed;
      if (!ParseInt64(right, report, &parsed)) return 1;
      return Order(left->v64, parsed);
    }
    case STRING_BOOL: {
      int32_t parsed;
      if (!ParseBool(left, report, &parsed)) return 1;
      return Order(parsed, BoolToInt32(right));
    }
    case BOOL_STRING: {
      int32_t parsed;
      if (!ParseBool(right, report, &parsed)) return 1;
      return Order(BoolToInt32(left), parsed);
    }

    case ARRAY_ARRAY:
      return left->pArray && left->pArray == right->pArray ? 0 : 1;
    case ARRAY_UNDEFINED:
      return left->pArray ? 1 : 0;
    case UNDEFINED_ARRAY:
      return right->pArray ? 1 : 0;
    case ARRAY_SCALAR:
      if (report) Error_Raise("Illegal array use");
      return 1;
    case IDENTITY: {
      auto a = reinterpret_cast<uintptr_t>(left->ptr);
      auto b = reinterpret_cast<uintptr_t>(right->ptr);
      if (a == b) return 0;
      return a < b ? 1 : -1;
    }
    case UNDEFINED_UNDEFINED:
      return 0;
    case UNORDERED:
      return COMPARE_UNORDERED;
    case UNSET:
      Error_Raise("Cannot compare unset variables");
      return 0;
    case OTHER:
    default:
      return RValueKindOf(left) == RVK_NUMBER ? -1 : 1;
  }
}
