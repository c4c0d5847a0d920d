// Calling registered built-ins from the layer tests as compiled code would: arguments are
// released after the call (also when it raises), the result starts undefined.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/exception.h"
#include "engine/core/rvalue.h"

namespace spritetest {

inline RValue Num(double d) {
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, d);
  return v;
}

inline RValue Str(const char* text) {
  RValue v;
  v.flags = 0;
  RValueInitString(&v, text);
  return v;
}

inline RValue Call(const char* name, std::vector<RValue> args = {}, KXObjectBase* self = nullptr) {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
  struct Release {
    std::vector<RValue>& args;
    ~Release() {
      for (RValue& a : args) RValueDestroy(&a);
    }
  } release{args};
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  if (index >= 0) Function_CallByIndex(index, result, self, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

// The number (or bool) a built-in answers.
inline double Number(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  EXPECT_TRUE(RValueKindOf(&r) == RVK_NUMBER || RValueKindOf(&r) == RVK_BOOL) << name;
  const double v = r.val;
  RValueDestroy(&r);
  return v;
}

// The message a call raises, or "" when it raises nothing.
inline std::string Raised(const char* name, std::vector<RValue> args = {}) {
  try {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "(no text)";
  }
  return "";
}

}  // namespace spritetest
