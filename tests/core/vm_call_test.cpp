// Calls from compiled code: built-ins by index, method values, script function objects and
// methods of compiled functions.
#include "engine/core/vm_call.h"

#include <gtest/gtest.h>

#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/current_builtin.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/tsl.h"
#include "engine/core/var_names.h"
#include "tests/core/script_table.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::Str;
using objtest::StructOf;
using objtest::Text;

// What the probe built-in saw.
struct Seen {
  int calls = 0;
  int argc = -1;
  int32_t firstCount = -1;     // the first argument's string count during the call
  uint32_t resultKind = 99;    // the result's kind on entry
  std::string builtin;         // the current built-in's name during the call
  KXObjectBase* self = nullptr;
  KXObjectBase* other = nullptr;
} g_Seen;

void Probe(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  ++g_Seen.calls;
  g_Seen.argc = argc;
  g_Seen.resultKind = RValueKindOf(&result);
  g_Seen.builtin = Builtin_CurrentName();
  g_Seen.self = self;
  g_Seen.other = other;
  if (argc > 0 && RValueKindOf(&args[0]) == RVK_STRING) g_Seen.firstCount = args[0].pRefString->referenceCount;
  RValueAssignReal(&result, 42);
}

RValue* Twice(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  tsl::Frame frame("tsl_Script_twice", self);
  tsl::BeginScript(result);
  g_Seen.self = self;
  if (argc > 0) RValueAssignReal(result, 2 * RValueToReal(args[0]));
  return result;
}

RValue* Maker(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  tsl::Frame frame("tsl_Script_Maker", self);
  tsl::BeginScript(result);
  return result;
}

const CompiledFunctionEntry kCompiled[] = {
    {"tsl_Script_twice", {Twice}, nullptr},
    {"tsl_Script_Maker", {Maker}, nullptr},
};

class Calls : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    g_Seen = Seen{};
    if (s_Probe < 0) s_Probe = Function_Add("probe", Probe, -1);
  }
  static inline int32_t s_Probe = -1;
};

TEST_F(Calls, ABuiltInBorrowsItsArgumentsAndGetsAFreshUndefinedResult) {
  RValue text = Str("borrowed");
  RValue number = Num(3);
  RValue result = Str("old result");
  RefString* old = result.pRefString;
  RefString_AddRef(old);  // keeps the record readable after the call released it
  RValue* args[] = {&text, &number};
  VM_CallBuiltIn(nullptr, nullptr, &result, 2, s_Probe, args);
  EXPECT_EQ(g_Seen.argc, 2);
  EXPECT_EQ(g_Seen.firstCount, 1) << "no reference was taken for the call";
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  EXPECT_EQ(g_Seen.resultKind, RVK_UNDEFINED);
  EXPECT_EQ(old->referenceCount, 1) << "the old string was released before the call";
  EXPECT_EQ(g_Seen.builtin, "probe");
  EXPECT_EQ(g_CurrentBuiltin, nullptr) << "the current built-in is restored";
  EXPECT_EQ(result.val, 42);
  RefString_Release(old);
  RValueDestroy(&text);
}

TEST_F(Calls, ABuiltInIndexOutsideTheTableIsRaised) {
  RValue result = Blank();
  EXPECT_NE(RaisedBy([&] { VM_CallBuiltIn(nullptr, nullptr, &result, 0, Function_Count() + 5, nullptr); }), "");
}

TEST_F(Calls, ANumberNamingABuiltInIsCalledAsThatBuiltIn) {
  KXObjectBase* self = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  RValue index = Num(s_Probe);
  RValue result = Blank();
  VM_CallMethod(self, self, &result, 0, &index, nullptr);
  EXPECT_EQ(g_Seen.calls, 1);
  EXPECT_EQ(g_Seen.self, self);
  EXPECT_EQ(result.val, 42);
}

TEST_F(Calls, MisusedMethodValuesAreRaised) {
  scripttest::LoadedScripts scripts(kCompiled, 2, {{"tsl_Script_twice", 0}});
  struct Case {
    RValue method;
    std::string message;
  } cases[] = {
      {Num(100007), "attempting to call invalid function with script index 100007"},
      {Num(-3), "attempting to call invalid function with script index -3"},
      {Str("not callable"), "argument is not a method, unable to call"},
      {Blank(RVK_UNDEFINED), "argument is not a method, unable to call"},
  };
  for (Case& c : cases) {
    RValue result = Str("kept");
    EXPECT_EQ(RaisedBy([&] { VM_CallMethod(nullptr, nullptr, &result, 0, &c.method, nullptr); }), c.message);
    EXPECT_EQ(Text(result), "kept") << "the result is left as it was";
    RValueDestroy(&result);
    RValueDestroy(&c.method);
  }
}

TEST_F(Calls, AScriptIdCallsTheCompiledScript) {
  scripttest::LoadedScripts scripts(kCompiled, 2, {{"tsl_Script_twice", 0}});
  RValue id = Num(100000);
  RValue argument = Num(21);
  RValue* args[] = {&argument};
  RValue result = Blank();
  VM_CallMethod(nullptr, nullptr, &result, 1, &id, args);
  EXPECT_EQ(result.val, 42);
}

TEST_F(Calls, AMethodBoundToAStructRunsWithThatStructAsSelf) {
  scripttest::LoadedScripts scripts(kCompiled, 2, {{"tsl_Script_twice", 0}});
  KXObjectBase* bound = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  KXObjectBase* caller = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  RValue method = Blank();
  VM_MakeMethod(&method, Twice, bound);
  RValue argument = Num(4);
  RValue* args[] = {&argument};
  RValue result = Blank();
  VM_CallMethod(caller, caller, &result, 1, &method, args);
  EXPECT_EQ(g_Seen.self, bound);
  EXPECT_EQ(result.val, 8);

  RValue unbound = Blank();
  VM_MakeMethod(&unbound, Twice, nullptr);
  VM_CallMethod(caller, caller, &result, 1, &unbound, args);
  EXPECT_EQ(g_Seen.self, caller);
}

TEST_F(Calls, AMethodHoldingABuiltInGetsCountedCopiesThatAreReleasedAfter) {
  RValue method = Blank();
  ASSERT_TRUE(VM_MakeMethodFromIndex(&method, s_Probe));
  RValue text = Str("copied");
  RValue* args[] = {&text};
  RValue result = Blank();
  VM_CallMethod(nullptr, nullptr, &result, 1, &method, args);
  EXPECT_EQ(g_Seen.firstCount, 2) << "the method's callee holds a counted copy";
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  RValueDestroy(&text);
}

TEST_F(Calls, CallIfMethodCallsOnlyMethods) {
  RValue method = Blank();
  ASSERT_TRUE(VM_MakeMethodFromIndex(&method, s_Probe));
  RValue number = Num(1);
  RValue result = Blank();
  EXPECT_EQ(Method_CallIfMethod(nullptr, nullptr, &result, &number, 0, nullptr), 1);
  EXPECT_EQ(g_Seen.calls, 0);
  KXObjectBase* self = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  EXPECT_EQ(Method_CallIfMethodOnSelf(self, &result, &method, 0, nullptr), 0);
  EXPECT_EQ(g_Seen.other, self) << "other is self";
}

TEST_F(Calls, ScriptFunctionObjectsAreMadeOnceAndOnlyForScriptIds) {
  scripttest::LoadedScripts scripts(kCompiled, 2, {{"tsl_Script_twice", 0}});
  EXPECT_EQ(VM_GetScriptFunction(99999), nullptr);
  EXPECT_EQ(VM_GetScriptFunction(100005), nullptr);
  KXObjectBase* f = VM_GetScriptFunction(100000);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->className, "[[Method]]");
  EXPECT_EQ(VM_GetScriptFunction(100000), f);
  EXPECT_TRUE(GC_IsRootObject(f)) << "lives until the scripts are freed";
}

TEST_F(Calls, AMethodOfAConstructorScriptIsMarkedAndGetsTheScriptsFunctionObject) {
  scripttest::LoadedScripts scripts(kCompiled, 2, {{"tsl_Script_twice", 0}, {"tsl_Script_Maker", 0x80000001u}});
  RValue maker = Blank();
  VM_MakeMethod(&maker, Maker, nullptr);
  auto* m = static_cast<CScriptRef*>(maker.pObj);
  EXPECT_TRUE(m->objFlags & OBJFLAG_CONSTRUCTOR);
  ASSERT_NE(m->functionObject, nullptr);
  EXPECT_STREQ(m->functionObject->className, "tsl_Script_Maker");
  RValue twice = Blank();
  VM_MakeMethod(&twice, Twice, nullptr);
  EXPECT_FALSE(static_cast<CScriptRef*>(twice.pObj)->objFlags & OBJFLAG_CONSTRUCTOR);
}

TEST_F(Calls, SmallHelpers) {
  RValue s = Blank();
  RValueNewStruct(&s);
  ASSERT_EQ(RValueKindOf(&s), RVK_STRUCT);
  EXPECT_STREQ(s.pObj->className, "Object");
  RValue m = Blank();
  VM_NewMethodValue(&m);
  EXPECT_EQ(m.pObj->objectKind, OBJECT_KIND_METHOD);
  char* copy = VM_StrDup("text");
  EXPECT_STREQ(copy, "text");
  VN_FREE(copy);
  EXPECT_EQ(VM_StrDup(nullptr), nullptr);
  void* record[2] = {&s, nullptr};
  EXPECT_EQ(ReturnFirstField(record), &s);
  const int32_t id = VarName_FindOrAdd("helperVariable");
  RValue* own = KXObjectBase_CallGetOwnVariable(s.pObj, id);
  RValueAssignReal(own, 5);
  EXPECT_EQ(KXObjectBase_CallGetVariable(s.pObj, id), own);
  EmptyEventBody(s.pObj, s.pObj);
}

}  // namespace
