// Test helpers for the array and method built-ins: arrays of values, calls under a built-in's
// name, methods over native callbacks, and what a call raised.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/current_builtin.h"
#include "engine/core/scratch.h"
#include "engine/core/vm_call.h"
#include "engine/lib/method_builtins.h"
#include "tests/core/script_values.h"

namespace arraytest {

using objtest::Blank;
using objtest::Num;
using BuiltinFn = void (*)(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*);

// A built-in record as the table lays it out: the name first.
struct FakeBuiltin {
  char name[64];
};

inline RValue Bool(bool b) {
  RValue v = Blank();
  RValueFromBool(&v, b);
  return v;
}

// Arrays, methods and strings made here are freed at each test's end as the collector would;
// the method cache is emptied first, since the objects it holds go with them.
class Calls : public objtest::ObjectsTest {
 protected:
  void TearDown() override {
    Method_FreeCache();
    g_CurrentBuiltin = nullptr;
    RValueDestroy(&result_);
    for (RValue& v : held_) RValueDestroy(&v);
    ScratchArena_Reset();
    ObjectsTest::TearDown();
  }

  RValue S(const char* text) {
    RValue v = objtest::Str(text);
    held_.push_back(v);
    return v;
  }
  static RValue ArrayValue(RefDynamicArrayOfRValue* a) {
    RValue v = Blank(RVK_ARRAY);
    v.pArray = a;
    return v;
  }
  static RValue List(const std::vector<RValue>& items) {
    RefDynamicArrayOfRValue* a = Array_CreateEmpty();
    Array_SetLength(a, static_cast<int32_t>(items.size()));
    GC_PushWriteOwner(a);
    for (size_t i = 0; i < items.size(); ++i) RValueCopyConstruct(&a->items[i], &items[i]);
    GC_PopWriteOwner();
    return ArrayValue(a);
  }
  static RValue Nums(const std::vector<double>& numbers) {
    std::vector<RValue> items;
    for (double d : numbers) items.push_back(Num(d));
    return List(items);
  }
  // The elements as numbers; a non-number shows as NaN.
  static std::vector<double> Reals(const RValue& v) {
    std::vector<double> out;
    EXPECT_EQ(RValueKindOf(&v), RVK_ARRAY);
    if (RValueKindOf(&v) != RVK_ARRAY || !v.pArray) return out;
    for (int32_t i = 0; i < v.pArray->length; ++i) {
      const RValue& e = v.pArray->items[i];
      out.push_back(RValueKindOf(&e) == RVK_NUMBER ? e.val : std::nan(""));
    }
    return out;
  }
  static RValue Method(TSLBuiltinFn fn) {
    auto* m = new CScriptRef();
    m->builtin = fn;
    return objtest::StructOf(m);
  }
  static RValue ScriptMethod(TSLScriptFn fn) {
    RValue v = Blank();
    VM_MakeMethod(&v, fn, nullptr);
    return v;
  }

  // Calls fn as the built-in called name; the result is kept until the next call.
  const RValue& Call(const char* name, BuiltinFn fn, std::vector<RValue> args, KXObjectBase* self = nullptr) {
    std::strncpy(builtin_.name, name, sizeof builtin_.name - 1);
    g_CurrentBuiltin = reinterpret_cast<const BuiltinFunctionEntry*>(&builtin_);
    RValueDestroy(&result_);
    result_ = Blank();
    fn(result_, self, self, static_cast<int>(args.size()), args.data());
    return result_;
  }
  double Real(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    const RValue& r = Call(name, fn, std::move(args));
    EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
    return RValueKindOf(&r) == RVK_NUMBER ? r.val : std::nan("");
  }
  // A bool result as 0 or 1; anything else as -1.
  int Truth(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    const RValue& r = Call(name, fn, std::move(args));
    return RValueKindOf(&r) == RVK_BOOL ? (r.val != 0 ? 1 : 0) : -1;
  }
  std::vector<double> RealsOf(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    return Reals(Call(name, fn, std::move(args)));
  }
  // The message fn raised under name, or "" when it raised nothing.
  std::string Raised(const char* name, BuiltinFn fn, std::vector<RValue> args) {
    return objtest::RaisedBy([&] { Call(name, fn, std::move(args)); });
  }

  FakeBuiltin builtin_{};
  RValue result_ = Blank();
  std::vector<RValue> held_;
};

}  // namespace arraytest
