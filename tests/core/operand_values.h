// Test operands: values described by plain data, built for one case and released after it.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

namespace operands {

// A value as a test table writes it. Strings are built fresh for every use; a null text
// stands for a string value whose record has no text.
struct V {
  uint32_t kind;
  double real = 0;
  int64_t integer = 0;
  const char* text = nullptr;
  void* pointer = nullptr;
};

inline V N(double d) { return {RVK_NUMBER, d}; }
inline V B(double d) { return {RVK_BOOL, d}; }
inline V I(int32_t i) { return {RVK_INT32, 0, i}; }
inline V L(int64_t i) { return {RVK_INT64, 0, i}; }
inline V R(int64_t payload) { return {RVK_REF, 0, payload}; }
inline V S(const char* text) { return {RVK_STRING, 0, 0, text}; }
inline V P(void* p) { return {RVK_PTR, 0, 0, nullptr, p}; }
inline V U() { return {RVK_UNDEFINED}; }
inline V Unset() { return {RVK_UNSET}; }
inline V Kind(uint32_t kind, void* p = nullptr) { return {kind, 0, 0, nullptr, p}; }

inline RValue Build(const V& v) {
  RValue r;
  std::memset(&r, 0, sizeof r);
  r.kind = v.kind;
  switch (v.kind) {
    case RVK_NUMBER:
    case RVK_BOOL: r.val = v.real; break;
    case RVK_INT32: r.v32 = static_cast<int32_t>(v.integer); break;
    case RVK_INT64:
    case RVK_REF: r.v64 = v.integer; break;
    case RVK_STRING: RValueSetString(&r, v.text); break;
    default: r.ptr = v.pointer; break;
  }
  return r;
}

// A built value that releases what it holds at the end of the scope.
struct Held {
  explicit Held(const V& v) : value(Build(v)) {}
  explicit Held(const RValue& v) : value(v) {}
  ~Held() { RValueDestroy(&value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  RValue value;
};

inline const char* TextOf(const RValue& v) {
  return v.pRefString ? v.pRefString->text : nullptr;
}

inline std::string Describe(const RValue& v) {
  switch (RValueKindOf(&v)) {
    case RVK_NUMBER: return "number " + std::to_string(v.val);
    case RVK_BOOL: return "bool " + std::to_string(v.val);
    case RVK_INT32: return "int32 " + std::to_string(v.v32);
    case RVK_INT64: return "int64 " + std::to_string(v.v64);
    case RVK_STRING: return std::string("string \"") + (TextOf(v) ? TextOf(v) : "<null>") + "\"";
    default: return "kind " + std::to_string(RValueKindOf(&v));
  }
}

// Kind and content as the table states them; numbers exactly (NaN matches NaN).
inline void ExpectIs(const RValue& got, const V& want) {
  ASSERT_EQ(RValueKindOf(&got), want.kind) << Describe(got);
  switch (want.kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
      if (std::isnan(want.real)) {
        EXPECT_TRUE(std::isnan(got.val)) << Describe(got);
      } else {
        EXPECT_EQ(got.val, want.real) << Describe(got);
      }
      break;
    case RVK_INT32: EXPECT_EQ(got.v32, want.integer); break;
    case RVK_INT64: EXPECT_EQ(got.v64, want.integer); break;
    case RVK_STRING: {
      const char* text = TextOf(got);
      EXPECT_STREQ(text ? text : "", want.text ? want.text : "");
      if (text) {
        EXPECT_EQ(static_cast<size_t>(RefString_Length(got.pRefString)), std::strlen(text));
      }
      break;
    }
    default: break;
  }
}

// The message Error_Raise threw while f ran, or "" when it threw nothing.
inline std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const KXTSLException& e) {
    const char* text = TextOf(e.value);
    return RValueKindOf(&e.value) == RVK_STRING && text ? text : "<no text>";
  }
  return "";
}

// Errors suppressed for the life of the scope; reported() tells whether a report was made.
struct Suppressed {
  Suppressed() {
    g_ErrorsSuppressed = true;
    g_ErrorOccurred = false;
  }
  ~Suppressed() {
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
  }
  bool reported() const { return g_ErrorOccurred; }
};

}  // namespace operands
