// Test helper: the object-model fixture with the intrinsics registered once, and small makers
// of objects, methods and texts.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/core/builtins.h"
#include "engine/core/intrinsics.h"
#include "engine/core/js_object.h"
#include "engine/core/js_value.h"
#include "engine/core/ref_string.h"
#include "engine/core/script_ref.h"
#include "engine/core/vm_call.h"
#include "tests/core/script_values.h"

namespace jstest {

using objtest::Blank;
using objtest::Num;
using objtest::StructOf;

// The shared prototypes must exist before the fixture's snapshot, so that no test frees them.
class JsTest : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      Intrinsics_Register();
      return true;
    }();
    (void)registered;
    objtest::ObjectsTest::SetUp();
  }
};

inline RValue NewObject() {
  RValue v;
  Object_New(&v);
  return v;
}

// A method value running fn, made as the runtime makes native function objects.
inline RValue Native(TSLBuiltinFn fn, bool constructible = false) {
  return StructOf(Function_CreateNativeObject(fn, 0, constructible));
}

// Takes a string value's text and releases the value.
inline std::string Take(RValue* v) {
  std::string text = objtest::Text(*v);
  RValueDestroy(v);
  return text;
}

// Calls a registered built-in by name with borrowed arguments.
inline void Call(const char* name, RValue* result, std::initializer_list<RValue*> args,
                 KXObjectBase* self = nullptr, KXObjectBase* other = nullptr) {
  const int32_t index = Function_FindBuiltIn(name);
  ASSERT_GE(index, 0) << name;
  VM_CallBuiltIn(self, other, result, static_cast<int>(args.size()), index, const_cast<RValue**>(args.begin()));
}

}  // namespace jstest
