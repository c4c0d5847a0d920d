// Script values for the buffer tests, built without the conversion layer.
#pragma once
#include <cstdint>

#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

inline RValue Real(double d) {
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, d);
  return v;
}
inline RValue Int32(int32_t i) {
  RValue v;
  v.flags = 0;
  v.v64 = 0;
  v.v32 = i;
  v.kind = RVK_INT32;
  return v;
}
inline RValue Int64(int64_t i) {
  RValue v;
  v.flags = 0;
  v.v64 = i;
  v.kind = RVK_INT64;
  return v;
}
inline RValue Bool(bool b) {
  RValue v;
  v.flags = 0;
  RValueFromBool(&v, b);
  return v;
}
inline RValue Undefined() {
  RValue v;
  v.flags = 0;
  v.v64 = 0;
  v.kind = RVK_UNDEFINED;
  return v;
}

// A string value that releases its record when it goes.
struct ScopedString {
  explicit ScopedString(const char* text) {
    v.flags = 0;
    RValueInitString(&v, text);
  }
  ~ScopedString() { RValueDestroy(&v); }
  ScopedString(const ScopedString&) = delete;
  ScopedString& operator=(const ScopedString&) = delete;
  RValue v;
};

// A value that releases what a read left in it.
struct ScopedValue {
  ScopedValue() : v(Real(0)) {}
  ~ScopedValue() { RValueDestroy(&v); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
  const char* Text() const { return v.pRefString && v.pRefString->text ? v.pRefString->text : ""; }
  RValue v;
};
