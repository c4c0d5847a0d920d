// Test helpers for the containers: ds_* built-ins called through the built-in table, and a
// fixture that leaves every table empty and the precision at its default.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/builtins.h"
#include "engine/io/ds_map_secure.h"
#include "engine/lib/ds_builtins.h"
#include "engine/lib/ds_table.h"
#include "tests/core/test_values.h"

namespace dstest {

using testvalues::Make;
using testvalues::Num;

inline void EnsureRegistered() {
  static const bool registered = (Ds_RegisterBuiltins(), DsMapSecure_RegisterBuiltins(), true);
  (void)registered;
}

// The result must be released with RValueDestroy.
inline RValue Call(const char* name, std::vector<RValue> args) {
  EnsureRegistered();
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name << " is not registered";
  RValue result = Make(RVK_UNDEFINED);
  if (index >= 0)
    Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

// Calls that answer a number; any other kind fails the test and gives NaN.
inline double Real(const char* name, std::vector<RValue> args) {
  RValue r = Call(name, std::move(args));
  const bool isNumber = RValueKindOf(&r) == RVK_NUMBER && r.kind == RVK_NUMBER;
  EXPECT_TRUE(isNumber) << name << " answered kind " << r.kind;
  const double d = isNumber ? r.val : __builtin_nan("");
  RValueDestroy(&r);
  return d;
}

inline uint32_t KindOf(const char* name, std::vector<RValue> args) {
  RValue r = Call(name, std::move(args));
  const uint32_t kind = r.kind;
  RValueDestroy(&r);
  return kind;
}

inline std::string RaisedBy(const char* name, std::vector<RValue> args) {
  return testvalues::Raised([&] {
    RValue r = Call(name, args);
    RValueDestroy(&r);
  });
}

constexpr const char* kMissing = "Data structure with index does not exist.";

// Every test starts with empty tables (their lengths are what earlier tests left) and the
// default precision. Values made through `values` live until after the tables are emptied.
class DsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    DsTables_DestroyAll();
    Ds_SetPrecision(DS_PRECISION_DEFAULT);
  }
  void TearDown() override {
    DsTables_DestroyAll();
    Ds_SetPrecision(DS_PRECISION_DEFAULT);
  }
  testvalues::Values values;
};

}  // namespace dstest
