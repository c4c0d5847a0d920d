// Calls of the network built-ins by name, as scripts make them, and the values they take.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "tests/core/test_values.h"

namespace nettest {

inline RValue N(double d) { return testvalues::Num(d); }
inline RValue T(const char* text) {
  RValue v = testvalues::Make(RVK_UNDEFINED);
  RValueSetString(&v, text);
  return v;
}

// The built-in's result; the arguments are destroyed.
inline RValue Call(const char* name, std::vector<RValue> args) {
  struct Release {
    std::vector<RValue>& values;
    ~Release() {
      for (RValue& v : values) RValueDestroy(&v);
    }
  } release{args};  // a raised error leaves through here too
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  RValue result = testvalues::Make(RVK_UNDEFINED);
  if (index >= 0) Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

inline double CallNumber(const char* name, std::vector<RValue> args) {
  RValue r = Call(name, std::move(args));
  const double v = RValueKindOf(&r) == RVK_NUMBER ? r.val : -999;
  RValueDestroy(&r);
  return v;
}

inline std::string CallText(const char* name, std::vector<RValue> args) {
  RValue r = Call(name, std::move(args));
  std::string s = RValueKindOf(&r) == RVK_STRING && r.pRefString && r.pRefString->text ? r.pRefString->text : "<no text>";
  RValueDestroy(&r);
  return s;
}

// The message a call raised, or "" when it raised none.
inline std::string CallRaised(const char* name, std::vector<RValue> args) {
  return testvalues::Raised([&] {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  });
}

}  // namespace nettest
