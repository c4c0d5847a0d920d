// Test helpers for the buffer built-ins: one registration, calls by name through the built-in
// table, and a fixture that starts every test from an empty buffer table.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/io/buffer_async.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_builtins.h"
#include "engine/lib/buffer_table.h"
#include "tests/core/test_values.h"

namespace buffercalls {

// The table index of the first buffer built-in; the family is registered once per process.
inline int32_t RegisterOnce() {
  static const int32_t first = [] {
    const int32_t at = Function_Count();
    Buffer_RegisterFunctions();
    BufferFiles_Install();
    return at;
  }();
  return first;
}

// Calls the built-in of that name as compiled code does, with the result first undefined.
// The caller releases the result.
inline RValue Call(const char* name, std::vector<RValue> args) {
  RValue result = testvalues::Make(RVK_UNDEFINED);
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name << " is not registered";
  if (index >= 0)
    Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

// A call whose result is a number.
inline double Real(const char* name, std::vector<RValue> args) {
  RValue r = Call(name, std::move(args));
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
  RValueDestroy(&r);
  return r.val;
}

// A call made while the runtime goes on after errors: its result, and whether it reported.
inline RValue CallContinuing(const char* name, std::vector<RValue> args, bool* reported) {
  g_ErrorsSuppressed = true;
  g_ErrorOccurred = false;
  RValue r = Call(name, std::move(args));
  *reported = g_ErrorOccurred;
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
  return r;
}

class BufferBuiltins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterOnce(); }
  void SetUp() override { Buffer_FreeTable(); }
  void TearDown() override { Buffer_FreeTable(); }

  // A new buffer through buffer_create; its index.
  static int32_t Create(int32_t size, int32_t type, int32_t alignment) {
    using testvalues::Num;
    return static_cast<int32_t>(Real("buffer_create", {Num(size), Num(type), Num(alignment)}));
  }
};

}  // namespace buffercalls
