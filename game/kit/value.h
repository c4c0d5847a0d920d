// kit::Value: a script value owned by C++ code, with the runtime's own operators, comparison
// (epsilon included) and truth rule. A value never converts to bool by itself: write
// truth(v) where the script tests a value, or compare it.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/operators.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/tsl.h"

namespace kit {

class Value {
 public:
  Value() { Clear(raw_); }
  Value(double d) { Number(raw_, d); }
  Value(int i) { Number(raw_, static_cast<double>(i)); }
  Value(bool b) {
    raw_.flags = 0;
    RValueFromBool(&raw_, b);
  }
  // A copy of the text.
  Value(const char* text) {
    raw_.flags = 0;
    RValueInitString(&raw_, text);
  }
  // A copy of a runtime value (its reference counted).
  explicit Value(const RValue* from) {
    Clear(raw_);
    RValueAssign(&raw_, from);
  }
  ~Value() { RValueDestroy(&raw_); }

  Value(const Value& from) {
    Clear(raw_);
    RValueAssign(&raw_, &from.raw_);
  }
  Value(Value&& from) noexcept {
    Bits(raw_, from.raw_);
    Clear(from.raw_);
  }
  Value& operator=(const Value& from) {
    RValueAssign(&raw_, &from.raw_);
    return *this;
  }
  Value& operator=(Value&& from) noexcept {
    // The release of a reference is a call, kept off the path of plain values so a number can
    // stay in its register across the assignment.
    if (RValueHoldsReference(&raw_)) [[unlikely]] return MoveOverReference(from);
    Bits(raw_, from.raw_);
    Clear(from.raw_);
    return *this;
  }

  // Takes over a value the runtime made (the operators' results): no reference is added.
  static Value Adopt(const RValue& made) {
    Value v;
    Bits(v.raw_, made);
    return v;
  }
  static Value Int64(int64_t i) { return Adopt(RValueConstInt64(i)); }
  // Storage for a runtime value, e.g. as an out parameter; undefined to start with.
  RValue* raw() { return &raw_; }
  const RValue* raw() const { return &raw_; }
  // Gives the value to the runtime's storage at out, which must hold no reference.
  void MoveTo(RValue* out) {
    Bits(*out, raw_);
    Clear(raw_);
  }

  // The script never tests a value this way; truth(v) says what it does.
  explicit operator bool() const = delete;
  bool operator!() const = delete;

  uint32_t kind() const { return RValueKindOf(&raw_); }
  bool is_number() const { return kind() == RVK_NUMBER; }
  bool is_string() const { return kind() == RVK_STRING; }
  bool is_array() const { return kind() == RVK_ARRAY; }
  bool is_struct() const { return kind() == RVK_STRUCT; }
  bool is_undefined() const { return kind() == RVK_UNDEFINED; }

  // Conversions by the runtime's rules; misuse is raised.
  double real() const { return RValueAsReal(&raw_); }
  int32_t i32() const { return RValueToInt32(&raw_); }
  int64_t i64() const { return RValueToInt64(&raw_); }
  // The text of a string value; null for other kinds.
  const char* text() const { return is_string() && raw_.pRefString ? raw_.pRefString->text : nullptr; }

  // Array elements: element i where it stands (raised when out of range: undefined then), and
  // a store that grows the array (made an array of the current self's when it is none). The
  // element is read in place: copy it into a Value to keep it past a change of the array.
  const Value& operator[](int32_t i) const;
  const Value& operator[](const Value& i) const { return (*this)[i.i32()]; }
  void set(int32_t i, const Value& v) { tsl::SetElement(&raw_, i, &v.raw_); }
  // The element count of an array, 0 for any other value.
  int32_t length() const { return is_array() && raw_.pArray ? raw_.pArray->length : 0; }

  // Compound operators, in place as the script's x += y.
  Value& operator+=(const Value& r) {
    RValueAddAssign(&raw_, &r.raw_);
    return *this;
  }
  Value& operator-=(const Value& r) {
    RValueSubAssign(&raw_, &r.raw_);
    return *this;
  }
  Value& operator*=(const Value& r) {
    RValueMulAssign(&raw_, &r.raw_);
    return *this;
  }
  Value& operator/=(const Value& r) {
    RValueDivAssign(&raw_, &r.raw_);
    return *this;
  }
  Value& operator%=(const Value& r) {
    RValueModAssign(&raw_, &r.raw_);
    return *this;
  }
  Value& operator+=(double x) {
    if (is_number()) {
      raw_.val += x;
      return *this;
    }
    RValueAddAssignReal(&raw_, x);
    return *this;
  }
  Value& operator-=(double x) { return *this += -x; }
  Value& operator++() {
    RValueIncrement(&raw_);
    return *this;
  }
  Value& operator--() {
    RValueDecrement(&raw_);
    return *this;
  }

 private:
  [[gnu::noinline]] Value& MoveOverReference(Value& from) noexcept {
    if (this != &from) {
      RValueFree(&raw_);
      Bits(raw_, from.raw_);
      Clear(from.raw_);
    }
    return *this;
  }
  // Field by field: a value just written as 8 + 4 + 4 bytes is read back the same way, so the
  // stores forward to the loads instead of stalling one 16-byte load. The payload goes by
  // memcpy, so the compiler may keep a number in a floating-point register all the way.
  static void Bits(RValue& to, const RValue& from) {
    std::memcpy(&to.v64, &from.v64, sizeof to.v64);
    to.flags = from.flags;
    to.kind = from.kind;
  }
  static void Clear(RValue& v) {
    v.v64 = 0;
    v.flags = 0;
    v.kind = RVK_UNDEFINED;
  }
  static void Number(RValue& v, double d) {
    v.val = d;
    v.flags = 0;
    v.kind = RVK_NUMBER;
  }
  RValue raw_;
};

// The undefined value, for reads that find nothing.
inline const Value kUndefined{};

inline const Value& Value::operator[](int32_t i) const {
  if (const RValue* e = tsl::Element(const_cast<RValue*>(&raw_), i)) return *reinterpret_cast<const Value*>(e);
  return kUndefined;
}

// The script's truth test of a value.
inline bool truth(const Value& v) { return RValueToBool(v.raw()); }

// Binary operators: the left operand's kind decides, as in the runtime.
inline Value operator+(const Value& l, const Value& r) { return Value::Adopt(RValueAdd(l.raw(), r.raw())); }
inline Value operator-(const Value& l, const Value& r) { return Value::Adopt(RValueSub(l.raw(), r.raw())); }
inline Value operator*(const Value& l, const Value& r) { return Value::Adopt(RValueMul(l.raw(), r.raw())); }
inline Value operator/(const Value& l, const Value& r) { return Value::Adopt(RValueDiv(l.raw(), r.raw())); }
inline Value operator%(const Value& l, const Value& r) {
  Value out(l);
  out %= r;
  return out;
}
inline Value operator+(const Value& l, double r) { return Value::Adopt(RValueAddReal(l.raw(), r)); }
inline Value operator-(const Value& l, double r) { return Value::Adopt(RValueSubReal(l.raw(), r)); }
inline Value operator*(const Value& l, double r) { return Value::Adopt(RValueMulReal(l.raw(), r)); }
inline Value operator/(const Value& l, double r) { return Value::Adopt(RValueDivReal(l.raw(), r)); }
inline Value operator+(double l, const Value& r) { return Value::Adopt(RValueAddRealLhs(l, r.raw())); }
inline Value operator-(double l, const Value& r) { return Value::Adopt(RValueSubRealLhs(l, r.raw())); }
inline Value operator*(double l, const Value& r) { return Value::Adopt(RValueMulRealLhs(l, r.raw())); }
inline Value operator/(double l, const Value& r) { return Value::Adopt(RValueDivRealLhs(l, r.raw())); }
// Integer operands are numbers, as the script's literals are.
inline Value operator+(const Value& l, int r) { return l + static_cast<double>(r); }
inline Value operator-(const Value& l, int r) { return l - static_cast<double>(r); }
inline Value operator*(const Value& l, int r) { return l * static_cast<double>(r); }
inline Value operator/(const Value& l, int r) { return l / static_cast<double>(r); }
inline Value operator+(int l, const Value& r) { return static_cast<double>(l) + r; }
inline Value operator-(int l, const Value& r) { return static_cast<double>(l) - r; }
inline Value operator*(int l, const Value& r) { return static_cast<double>(l) * r; }
inline Value operator/(int l, const Value& r) { return static_cast<double>(l) / r; }

// Comparisons through RValueCompare with the runtime's epsilon; undefined against a number is
// neither less, greater nor equal.
inline bool operator==(const Value& l, const Value& r) { return RValueEqual(l.raw(), r.raw()); }
inline bool operator<(const Value& l, const Value& r) { return RValueLess(l.raw(), r.raw()); }
inline bool operator<=(const Value& l, const Value& r) { return RValueLessEqual(l.raw(), r.raw()); }
inline bool operator>(const Value& l, const Value& r) { return RValueGreater(l.raw(), r.raw()); }
inline bool operator>=(const Value& l, const Value& r) { return RValueGreaterEqual(l.raw(), r.raw()); }
inline bool operator==(const Value& l, double r) { return RValueEqualReal(l.raw(), r); }
inline bool operator<(const Value& l, double r) { return RValueLessReal(l.raw(), r); }
inline bool operator<=(const Value& l, double r) { return RValueLessEqualReal(l.raw(), r); }
inline bool operator>(const Value& l, double r) { return RValueGreaterReal(l.raw(), r); }
inline bool operator>=(const Value& l, double r) { return RValueGreaterEqualReal(l.raw(), r); }
inline bool operator<(double l, const Value& r) { return r > l; }
inline bool operator<=(double l, const Value& r) { return r >= l; }
inline bool operator>(double l, const Value& r) { return r < l; }
inline bool operator>=(double l, const Value& r) { return r <= l; }
inline bool operator==(const Value& l, int r) { return l == static_cast<double>(r); }
inline bool operator<(const Value& l, int r) { return l < static_cast<double>(r); }
inline bool operator<=(const Value& l, int r) { return l <= static_cast<double>(r); }
inline bool operator>(const Value& l, int r) { return l > static_cast<double>(r); }
inline bool operator>=(const Value& l, int r) { return l >= static_cast<double>(r); }
inline bool operator<(int l, const Value& r) { return static_cast<double>(l) < r; }
inline bool operator<=(int l, const Value& r) { return static_cast<double>(l) <= r; }
inline bool operator>(int l, const Value& r) { return static_cast<double>(l) > r; }
inline bool operator>=(int l, const Value& r) { return static_cast<double>(l) >= r; }

// String building: each part joined with the + operator's rules (texts concatenate).
template <class... Parts>
Value concat(const Value& first, const Parts&... rest) {
  Value out(first);
  ((out += Value(rest)), ...);
  return out;
}

// A new empty array, as the literal [].
inline Value new_array() {
  Value v;
  v.raw()->pArray = Array_CreateEmpty();
  if (v.raw()->pArray) v.raw()->kind = RVK_ARRAY;
  return v;
}

}  // namespace kit
