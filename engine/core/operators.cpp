// Value operators: the kind rules of + - * / % ++ --, the binary and constant forms, and their errors.
#include "engine/core/operators.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/text_buffer.h"

namespace {

// RefString keeps its length in 31 bits: a longer text cannot be a string value.
constexpr uint64_t kStringMaxLength = 0x7FFFFFFF;

double RealOf(const RValue* v) { return RValueKindOf(v) == RVK_NUMBER ? v->val : RValueToReal(v); }

// Integer arithmetic wraps, as the processor's does; the division forms are defined for the
// smallest value by -1 (the quotient wraps back to it, the remainder is 0) instead of trapping.
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t Div32(int32_t a, int32_t b) { return b == -1 ? Sub32(0, a) : a / b; }
int32_t Mod32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
int64_t Add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
int64_t Div64(int64_t a, int64_t b) { return b == -1 ? Sub64(0, a) : a / b; }
int64_t Mod64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// Kind changes write the whole kind word, as the setters do.
void BecomeNumber(RValue* v, double d) {
  v->val = d;
  v->kind = RVK_NUMBER;
}
void BecomeInt64(RValue* v, int64_t i) {
  v->v64 = i;
  v->kind = RVK_INT64;
}

const char* TextOrEmpty(const RValue* v) {
  const char* text = v->pRefString ? v->pRefString->text : nullptr;
  return text ? text : "";
}

// A text too long for a string record is refused the way the memory manager refuses a block
// it cannot give: its message to the out-of-memory handler, and an empty string in its place.
void RefuseText(RValue* v, uint64_t bytes) {
  MemoryManager_ReportFailure(size_t(bytes));
  RValueSetString(v, nullptr);
}

// Builds a text of n bytes with fill and makes v a string holding it. The record takes the
// block as it is: a long result is never copied a second time.
template <typename Fill>
void SetBuiltString(RValue* v, size_t n, Fill fill) {
  char* block = static_cast<char*>(VN_ALLOC(n + 1));
  RefString* s = nullptr;
  if (block) {  // else the allocator has reported it, and v becomes a string without text
    fill(block);
    block[n] = '\0';
    s = new (std::nothrow) RefString{block, 1, static_cast<int32_t>(n)};
    if (!s) VN_FREE(block);
  } else {
    s = RefString_Create(nullptr);
  }
  if (RValueHoldsReference(v)) RValueFree(v);
  v->pRefString = s;
  v->kind = RVK_STRING;
}

void Concatenate(RValue* left, const RValue* right) {
  const char* a = TextOrEmpty(left);
  const char* b = TextOrEmpty(right);
  const size_t na = std::strlen(a);
  const size_t nb = std::strlen(b);
  const uint64_t n = static_cast<uint64_t>(na) + nb;
  if (n > kStringMaxLength) return RefuseText(left, n + 1);
  SetBuiltString(left, static_cast<size_t>(n), [&](char* out) {
    std::memcpy(out, a, na);  // both texts are read before left lets go of its record
    std::memcpy(out + na, b, nb);
  });
}

void Repeat(RValue* left, const RValue* right) {
  const int32_t count = RValueToInt32(left);
  const char* text = TextOrEmpty(right);
  const size_t len = std::strlen(text);
  const uint64_t n = count > 0 ? static_cast<uint64_t>(count) * len : 0;
  if (n > kStringMaxLength) return RefuseText(left, n + 1);
  SetBuiltString(left, static_cast<size_t>(n), [&](char* out) {
    if (n == 0) return;
    std::memcpy(out, text, len);
    for (size_t filled = len; filled < n;) {  // doubling: few copies however many repeats
      const size_t step = filled < n - filled ? filled : static_cast<size_t>(n) - filled;
      std::memcpy(out + filled, out, step);
      filled += step;
    }
  });
}

// The divisor of a real % : zero or NaN refused.
bool ModDivisor(const RValue* right, double* d) {
  *d = RealOf(right);
  if (*d == 0 || std::isnan(*d)) {
    Error_Raise("unable to mod by 0");
    return false;
  }
  return true;
}

// Error texts raised when the report returns leave left as it was.
bool NonZero(int64_t divisor, const char* message) {
  if (divisor != 0) return true;
  Error_Raise("%s", message);
  return false;
}

// The binary forms: a copy of left with the compound operator applied, destroyed if it raises.
template <typename Op>
RValue Apply(const RValue* left, Op op) {
  RValue result;
  if (RValueHoldsReference(left)) RValueCopyConstruct(&result, left);
  else result = *left;  // the 16 bytes are the whole copy
  try {
    op(&result);
  } catch (...) {
    RValueDestroy(&result);
    throw;
  }
  return result;
}

template <typename Op>
RValue ApplyFromNumber(double d, Op op) {
  RValue start = RValueConstNumber(d);
  return Apply(&start, op);
}

// Frees the operand texts of an operator error however Error_Raise leaves.
struct OperandTexts {
  TextBuffer left{};
  TextBuffer right{};
  OperandTexts() = default;
  ~OperandTexts() {
    TextBuffer_Free(&left);
    TextBuffer_Free(&right);
  }
  OperandTexts(const OperandTexts&) = delete;
  OperandTexts& operator=(const OperandTexts&) = delete;
};

}  // namespace

void RValueOperatorError(const char* op, const RValue* left, const RValue* right) {
  OperandTexts texts;
  TextBuffer_AppendValue(&texts.left, left);
  TextBuffer_AppendValue(&texts.right, right);
  Error_Raise("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op,
              texts.left.data ? texts.left.data : "", static_cast<int>(RValueKindOf(left)),
              texts.right.data ? texts.right.data : "", static_cast<int>(RValueKindOf(right)));
}

RValue* RValueAddAssignSlow(RValue* left, const RValue* right) {
  switch (RValueKindOf(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      left->val += RealOf(right);  // a bool stays a bool
      break;
    case RVK_STRING:
      if (RValueKindOf(right) == RVK_STRING) Concatenate(left, right);
      else Error_Raise("unable to add a number to string");
      break;
    case RVK_INT32:
      switch (RValueKindOf(right)) {
        case RVK_NUMBER: BecomeNumber(left, left->v32 + right->val); break;
        case RVK_INT64: BecomeInt64(left, Add64(left->v32, right->v64)); break;
        case RVK_INT32: left->v32 = Add32(left->v32, right->v32); break;  // no conversion call
        default: left->v32 = Add32(left->v32, RValueToInt32(right)); break;
      }
      break;
    case RVK_INT64:
      if (RValueKindOf(right) == RVK_NUMBER) BecomeNumber(left, static_cast<double>(left->v64) + right->val);
      else left->v64 = Add64(left->v64, RValueToInt64(right));
      break;
    default:
      RValueOperatorError("+=", left, right);
      break;
  }
  return left;
}

RValue* RValueAddAssignInt(RValue* left, int32_t n) {
  switch (RValueKindOf(left)) {
    case RVK_NUMBER:
    case RVK_BOOL: left->val += n; break;
    case RVK_STRING: Error_Raise("unable to add a number to string"); break;
    case RVK_INT32: left->v32 = Add32(left->v32, n); break;
    case RVK_INT64: left->v64 = Add64(left->v64, n); break;
    default: {
      RValue right = RValueConstNumber(n);
      RValueOperatorError("+=", left, &right);
      break;
    }
  }
  return left;
}

RValue* RValueAddAssignReal(RValue* left, double x) {
  switch (RValueKindOf(left)) {
    case RVK_NUMBER:
    case RVK_BOOL: left->val += x; break;
    case RVK_STRING: Error_Raise("unable to add a number to string"); break;
    case RVK_INT32: BecomeNumber(left, left->v32 + x); break;
    case RVK_INT64: BecomeNumber(left, static_cast<double>(left->v64) + x); break;
    default: {
      RValue right = RValueConstNumber(x);
      RValueOperatorError("+=", left, &right);
      break;
    }
  }
  return left;
}

RValue* RValueSubAssignSlow(RValue* left, const RValue* right) {
  switch (RValueKindOf(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      left->val -= RealOf(right);
      break;
    case RVK_STRING: {
      const double l = RValueToReal(left);
      const double d = l - RealOf(right);
      RValueAssignReal(left, d);
      break;
    }
    case RVK_INT32:
      switch (RValueKindOf(right)) {
        case RVK_NUMBER: BecomeNumber(left, left->v32 - right->val); break;
        case RVK_INT64: BecomeInt64(left, Sub64(left->v32, right->v64)); break;
        case RVK_INT32: left->v32 = Sub32(left->v32, right->v32); break;
        default: left->v32 = Sub32(left->v32, RValueToInt32(right)); break;
      }
      break;
    case RVK_INT64:
      if (RValueKindOf(right) == RVK_NUMBER) BecomeNumber(left, static_cast<double>(left->v64) - right->val);
      else left->v64 = Sub64(left->v64, RValueToInt64(right));
      break;
    default:
      RValueOperatorError("-=", left, right);
      break;
  }
  return left;
}

RValue* RValueMulAssignSlow(RValue* left, const RValue* right) {
  if (RValueKindIn(left->kind, RVK_SET_NUMERIC) && RValueKindOf(right) == RVK_STRING) {
    Repeat(left, right);
    return left;
  }
  switch (RValueKindOf(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      left->val *= RealOf(right);
      break;
    case RVK_INT32:
      switch (RValueKindOf(right)) {
        case RVK_INT32: left->v32 = Mul32(left->v32, right->v32); break;
        case RVK_INT64: BecomeInt64(left, Mul64(left->v32, right->v64)); break;
        default: {
          const double d = left->v32 * RealOf(right);
          BecomeNumber(left, d);
          break;
        }
      }
      break;
    case RVK_INT64:
      switch (RValueKindOf(right)) {
        case RVK_INT32: left->v64 = Mul64(left->v64, right->v32); break;
        case RVK_INT64: left->v64 = Mul64(left->v64, right->v64); break;
        default: {
          const double d = static_cast<double>(left->v64) * RealOf(right);
          BecomeNumber(left, d);
          break;
        }
      }
      break;
    default:
      RValueOperatorError("*=", left, right);  // a string on the left included
      break;
  }
  return left;
}

RValue* RValueDivAssignSlow(RValue* left, const RValue* right) {
  switch (RValueKindOf(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      if (RValueKindOf(right) == RVK_PTR) RValueOperatorError("/=", left, right);
      else left->val /= RealOf(right);  // IEEE: a zero divisor gives an infinity or NaN
      break;
    case RVK_STRING: {
      const double l = RValueToReal(left);
      const double d = l / RealOf(right);
      RValueAssignReal(left, d);
      break;
    }
    case RVK_INT32:
      switch (RValueKindOf(right)) {
        case RVK_INT32:
          if (NonZero(right->v32, "divide by zero")) left->v32 = Div32(left->v32, right->v32);
          break;
        case RVK_INT64:
          if (NonZero(right->v64, "divide by zero")) BecomeInt64(left, Div64(left->v32, right->v64));
          break;
        default: {
          const double d = left->v32 / RealOf(right);
          BecomeNumber(left, d);
          break;
        }
      }
      break;
    case RVK_INT64:
      switch (RValueKindOf(right)) {
        case RVK_PTR:
          RValueOperatorError("/=", left, right);
          break;
        case RVK_INT32:
          if (NonZero(right->v32, "divide by zero")) left->v64 = Div64(left->v64, right->v32);
          break;
        case RVK_INT64:
          if (NonZero(right->v64, "divide by zero")) left->v64 = Div64(left->v64, right->v64);
          break;
        default: {
          const double d = static_cast<double>(left->v64) / RealOf(right);
          BecomeNumber(left, d);
          break;
        }
      }
      break;
    default:
      RValueOperatorError("/=", left, right);
      break;
  }
  return left;
}

RValue* RValueModAssign(RValue* left, const RValue* right) {
  const uint32_t rightKind = RValueKindOf(right);
  double d;
  switch (RValueKindOf(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      if (rightKind == RVK_PTR) RValueOperatorError("%=", left, right);
      else if (ModDivisor(right, &d)) left->val = std::fmod(left->val, d);
      break;
    case RVK_STRING:
      if (ModDivisor(right, &d)) {
        const double l = RValueToReal(left);
        RValueAssignReal(left, std::fmod(l, d));
      }
      break;
    case RVK_INT32:
      switch (rightKind) {
        case RVK_PTR:
          RValueOperatorError("%=", left, right);
          break;
        case RVK_INT32:
          if (NonZero(right->v32, "unable to mod by 0")) left->v32 = Mod32(left->v32, right->v32);
          break;
        case RVK_INT64:
          if (NonZero(right->v64, "unable to mod by 0")) BecomeInt64(left, Mod64(left->v32, right->v64));
          break;
        default:
          if (ModDivisor(right, &d)) BecomeNumber(left, std::fmod(static_cast<double>(left->v32), d));
          break;
      }
      break;
    case RVK_INT64:
      switch (rightKind) {
        case RVK_PTR:
          RValueOperatorError("%=", left, right);
          break;
        case RVK_INT32:
          if (NonZero(right->v32, "unable to mod by 0")) left->v64 = Mod64(left->v64, right->v32);
          break;
        case RVK_INT64:
          if (NonZero(right->v64, "unable to mod by 0")) left->v64 = Mod64(left->v64, right->v64);
          break;
        default:
          if (ModDivisor(right, &d)) BecomeNumber(left, std::fmod(static_cast<double>(left->v64), d));
          break;
      }
      break;
    default:
      RValueOperatorError("%=", left, right);
      break;
  }
  return left;
}

RValue* RValueIncrement(RValue* value) {
  switch (RValueKindOf(value)) {
    case RVK_NUMBER: value->val += 1; break;
    case RVK_BOOL: BecomeNumber(value, value->val + 1); break;
    case RVK_STRING: {
      const double d = RValueToReal(value) + 1;
      RValueAssignReal(value, d);
      break;
    }
    case RVK_INT32: value->v32 = Add32(value->v32, 1); break;
    case RVK_INT64: value->v64 = Add64(value->v64, 1); break;
    default: RValueOperatorError("++", value, value); break;
  }
  return value;
}

RValue* RValueDecrement(RValue* value) {
  switch (RValueKindOf(value)) {
    case RVK_NUMBER:
    case RVK_BOOL: value->val -= 1; break;  // unlike ++, a bool stays a bool
    case RVK_STRING: {
      const double d = RValueToReal(value) - 1;
      RValueAssignReal(value, d);
      break;
    }
    case RVK_INT32: value->v32 = Sub32(value->v32, 1); break;
    case RVK_INT64: value->v64 = Sub64(value->v64, 1); break;
    default: RValueOperatorError("--", value, value); break;
  }
  return value;
}

// ---------------------------------------------------------------------------------------
// Binary and constant forms.

RValue RValueAddSlow(const RValue* left, const RValue* right) {
  return Apply(left, [right](RValue* r) { RValueAddAssignSlow(r, right); });
}
RValue RValueSubSlow(const RValue* left, const RValue* right) {
  return Apply(left, [right](RValue* r) { RValueSubAssignSlow(r, right); });
}
RValue RValueMulSlow(const RValue* left, const RValue* right) {
  return Apply(left, [right](RValue* r) { RValueMulAssignSlow(r, right); });
}
RValue RValueDivSlow(const RValue* left, const RValue* right) {
  return Apply(left, [right](RValue* r) { RValueDivAssignSlow(r, right); });
}

RValue RValueAddIntSlow(const RValue* left, int32_t n) {
  return Apply(left, [n](RValue* r) { RValueAddAssignInt(r, n); });
}
RValue RValueAddRealSlow(const RValue* left, double x) {
  return Apply(left, [x](RValue* r) { RValueAddAssignReal(r, x); });
}
RValue RValueSubRealSlow(const RValue* left, double x) {
  const RValue right = RValueConstNumber(x);
  return Apply(left, [&right](RValue* r) { RValueSubAssign(r, &right); });
}
RValue RValueMulRealSlow(const RValue* left, double x) {
  const RValue right = RValueConstNumber(x);
  return Apply(left, [&right](RValue* r) { RValueMulAssign(r, &right); });
}
RValue RValueDivRealSlow(const RValue* left, double x) {
  const RValue right = RValueConstNumber(x);
  return Apply(left, [&right](RValue* r) { RValueDivAssign(r, &right); });
}
RValue RValueModInt(const RValue* left, int32_t n) {
  const RValue right = RValueConstNumber(n);
  return Apply(left, [&right](RValue* r) { RValueModAssign(r, &right); });
}

RValue RValueAddRealLhsSlow(double x, const RValue* right) {
  return ApplyFromNumber(x, [right](RValue* r) { RValueAddAssign(r, right); });
}
RValue RValueSubRealLhsSlow(double x, const RValue* right) {
  return ApplyFromNumber(x, [right](RValue* r) { RValueSubAssign(r, right); });
}
RValue RValueMulRealLhsSlow(double x, const RValue* right) {
  return ApplyFromNumber(x, [right](RValue* r) { RValueMulAssign(r, right); });
}
RValue RValueDivRealLhsSlow(double x, const RValue* right) {
  return ApplyFromNumber(x, [right](RValue* r) { RValueDivAssign(r, right); });
}
