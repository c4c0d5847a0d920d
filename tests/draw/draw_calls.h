// Calling registered built-ins from a test, and catching what they raise.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"

namespace drawtest {

inline RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

// Calls a registered built-in; the result starts undefined, as the caller sets it.
inline RValue Call(const char* name, std::vector<RValue> args = {}) {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  if (index < 0) return result;
  const char* found = nullptr;
  TSLBuiltinFn fn = nullptr;
  int32_t count = 0;
  Function_Get(index, &found, &fn, &count);
  EXPECT_TRUE(count == -1 || count == static_cast<int32_t>(args.size())) << name << " takes " << count;
  fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

inline double CallNumber(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
  return r.val;
}

// The message a call raises, or "" when it raises nothing.
inline std::string Raised(const char* name, std::vector<RValue> args = {}) {
  try {
    Call(name, std::move(args));
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "(no text)";
  }
  return "";
}

}  // namespace drawtest
