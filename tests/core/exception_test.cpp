// Script exceptions: the exception struct a nested compiled call raises, the call stack, the
// unhandled-exception handler built-in, script throws and the report text.
#include "engine/core/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/exception_builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/tsl.h"
#include "engine/core/value_text.h"
#include "engine/core/var_names.h"
#include "engine/platform/console_capture.h"
#include "engine/core/runtime_error.h"
#include "tests/core/fake_instances.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::Str;
using objtest::StructOf;
using objtest::Text;

const RValue* Member(const RValue& v, const char* name) {
  return Variable_GetByName(v.pObj, name);
}

std::vector<std::string> Strings(const RValue* array) {
  std::vector<std::string> out;
  if (!array || RValueKindOf(array) != RVK_ARRAY) return out;
  for (int32_t i = 0; i < array->pArray->length; ++i) out.push_back(Text(array->pArray->items[i]));
  return out;
}

// The message raised while running fn, or "".
template <typename Fn>
std::string Raised(Fn fn) {
  try {
    fn();
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "<no message>";
  }
  return "";
}

std::string Printed(const RValue& v) {
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  RValueAppendText(&write, &start, &capacity, &v);
  std::string text = start ? start : "";
  VN_FREE(start);
  return text;
}

int32_t g_LocalCount = -1;  // the outer script's string local, seen from the inner script

RValue* Inner(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  tsl::Frame frame("tsl_Script_inner", self);
  tsl::BeginScript(result);
  frame.Line(7);
  g_LocalCount = args[0]->pRefString->referenceCount;
  Error_Raise("boom %d", 1);
  return result;
}

RValue* Outer(KXObjectBase* self, KXObjectBase* other, RValue* result, int, RValue**) {
  tsl::Frame frame("tsl_Script_outer", self);
  tsl::BeginScript(result);
  frame.Line(3);
  tsl::Value local("held by the outer script");
  tsl::Value inner;
  tsl::CallScript(Inner, self, other, &inner.v, {&local.v});
  return result;
}

void StepEvent(KXObjectBase* self, KXObjectBase* other) {
  tsl::Frame frame("tsl_Object_obj_a_Step_0", self);
  frame.Line(-1);
  tsl::Value result;
  tsl::CallScript(Outer, self, other, &result.v);
}

class Exceptions : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    g_ErrorRaiseMode = ERROR_RAISE_STRUCT;
    world.AddObject(4, "obj_a");
    g_ErrorEventContext = ErrorEventContext{};
    g_ErrorEventContext.eventType = 3;  // step
    g_ErrorEventContext.eventObject = 4;
  }
  void TearDown() override {
    g_ErrorRaiseMode = ERROR_RAISE_TEXT;
    g_ErrorEventContext = ErrorEventContext{};
    world.Release();
    ObjectsTest::TearDown();
  }
  fakeworld::FakeWorld world;
};

TEST_F(Exceptions, ANestedCompiledCallRaisesTheExceptionStructAndUnwindsCleanly) {
  KXObjectBase* instance = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  KXObjectBase* outerSelf = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  g_CurrentSelf = outerSelf;
  const int32_t blocks = MemoryManager_LiveBlocks();
  RValue thrown = Blank();
  try {
    StepEvent(instance, instance);
    FAIL() << "nothing was raised";
  } catch (const KXTSLException& e) {
    RValueCopyConstruct(&thrown, &e.value);
  }
  EXPECT_EQ(g_ScriptStackTop, nullptr);
  EXPECT_EQ(g_CurrentSelf, outerSelf);
  EXPECT_EQ(g_LocalCount, 1) << "arguments are passed by pointer";

  ASSERT_EQ(RValueKindOf(&thrown), RVK_STRUCT);
  EXPECT_STREQ(thrown.pObj->className, "KXTSLException");
  ASSERT_NE(thrown.pObj->prototype, nullptr);
  EXPECT_STREQ(thrown.pObj->prototype->className, "[[KXTSLException]]");
  EXPECT_EQ(Text(*Member(thrown, "message")), "boom 1");
  EXPECT_EQ(Text(*Member(thrown, "longMessage")),
            "ERROR in\naction number 1\nof  Step Event0\nfor object obj_a:\n\n\nboom 1\n");
  EXPECT_EQ(Text(*Member(thrown, "script")), "tsl_Script_inner");
  EXPECT_EQ(Member(thrown, "line")->val, 0) << "only bytecode positions give a line";
  EXPECT_EQ(Strings(Member(thrown, "stacktrace")),
            (std::vector<std::string>{"tsl_Script_inner (line 7)", "tsl_Script_outer (line 3)",
                                      "tsl_Object_obj_a_Step_0"}));
  EXPECT_EQ(Printed(thrown).rfind("{ message : \"boom 1\", longMessage : \"ERROR in", 0), 0u) << Printed(thrown);
  RValueDestroy(&thrown);
  EXPECT_GE(MemoryManager_LiveBlocks(), blocks);  // the struct is the collector's now
}

TEST_F(Exceptions, DebugGetCallstackCountsFramesInnermostFirst) {
  if (Function_FindBuiltIn("debug_get_callstack") < 0) ExceptionBuiltins_Register();
  const int32_t index = Function_FindBuiltIn("debug_get_callstack");
  ScriptStackFrame frames[5];
  const char* names[] = {"f0", "f1", "f2", "f3", "f4"};
  for (int i = 0; i < 5; ++i) PushStackFrame(&frames[i], names[i], i == 3 ? -1 : 10 * i);
  RValue two = Num(2);
  RValue* args[] = {&two};
  RValue result = Blank();
  VM_CallBuiltIn(nullptr, nullptr, &result, 1, index, args);
  ASSERT_EQ(RValueKindOf(&result), RVK_ARRAY);
  ASSERT_EQ(result.pArray->length, 3);
  EXPECT_EQ(Text(result.pArray->items[0]), "f4:41");
  EXPECT_EQ(Text(result.pArray->items[1]), "f3") << "a frame without a line";
  EXPECT_EQ(result.pArray->items[2].kind, RVK_NUMBER);
  EXPECT_EQ(result.pArray->items[2].val, 0);
  VM_CallBuiltIn(nullptr, nullptr, &result, 0, index, nullptr);
  EXPECT_EQ(result.pArray->length, 6) << "100 frames at most by default";
  for (int i = 4; i >= 0; --i) PopStackFrame(&frames[i]);
  EXPECT_EQ(g_ScriptStackTop, nullptr);
  RValueDestroy(&result);
}

TEST_F(Exceptions, TheHandlerBuiltInChecksAndSwapsHandlers) {
  if (Function_FindBuiltIn("exception_unhandled_handler") < 0) ExceptionBuiltins_Register();
  const int32_t index = Function_FindBuiltIn("exception_unhandled_handler");
  auto call = [&](RValue value, RValue* result) {
    tsl::Value argument;
    argument.v = value;  // released however the call ends
    VM_CallBuiltIn(nullptr, nullptr, result, 1, index, tsl::Pointers({&argument.v}));
  };
  RValue result = Blank();
  EXPECT_EQ(Raised([&] { call(Str("text"), &result); }), "argument needs to be callable");
  EXPECT_EQ(Raised([&] { call(Num(100050), &result); }),
            "attempting to call invalid function with script index 100050");

  call(Num(index), &result);  // a built-in index becomes a method
  EXPECT_EQ(RValueKindOf(&result), RVK_UNDEFINED) << "no handler before";
  const RValue* installed = Exception_GetUnhandledHandler();
  ASSERT_EQ(RValueKindOf(installed), RVK_STRUCT);
  KXObjectBase* method = installed->pObj;
  EXPECT_TRUE(GC_IsRootObject(method));

  call(Blank(RVK_UNDEFINED), &result);  // removes it and answers the old one
  EXPECT_EQ(result.pObj, method);
  EXPECT_FALSE(GC_IsRootObject(method));
  EXPECT_EQ(RValueKindOf(Exception_GetUnhandledHandler()), RVK_UNDEFINED);
  RValueDestroy(&result);
}

TEST_F(Exceptions, AScriptThrowWithoutInterpretedHandlers) {
  RValue oops = Str("oops");
  try {
    VM_Throw(&oops);
    FAIL();
  } catch (const KXTSLException& e) {
    EXPECT_STREQ(e.Message(), "Unable to find a handler for exception oops\n");
  }
  KXObjectBase* error = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  error->AddString("callstack", "at somewhere", 7);
  RValue withStack = StructOf(error);
  g_ErrorRaiseMode = ERROR_RAISE_TEXT;
  EXPECT_EQ(Raised([&] { VM_Throw(&withStack); }),
            "Unable to find a handler for exception \nat somewhere\n");
  g_ErrorRaiseMode = ERROR_RAISE_STRUCT;

  RValue structure = Blank();
  try {
    Error_Raise("first");
  } catch (const KXTSLException& e) {
    RValueCopyConstruct(&structure, &e.value);
  }
  try {
    VM_Throw(&structure);
    FAIL();
  } catch (const KXTSLException& e) {
    EXPECT_EQ(e.value.pObj, structure.pObj) << "an exception struct is thrown again as it is";
  }
  RValueDestroy(&structure);
  RValueDestroy(&oops);
}

TEST_F(Exceptions, TheReportTextFramesTheLongMessageWithTheBanner) {
  char** texts = static_cast<char**>(VN_ALLOC(2 * sizeof(char*)));
  texts[0] = VM_StrDup("inner (line 2)");
  texts[1] = VM_StrDup("outer");
  RValue e = Blank();
  Exception_BuildStruct(&e, "m", "long\n", "inner", 0, texts, 2);
  char* report = Exception_ReportText(&e);
  const std::string rule(92, '#');
  EXPECT_EQ(std::string(report), rule + "\nlong\n" + rule + "\ninner (line 2)\nouter\n");
  VN_FREE(report);
  RValue number = Num(12.5);
  report = Exception_ReportText(&number);
  EXPECT_STREQ(report, "12.50\n");
  VN_FREE(report);
}

TEST_F(Exceptions, LocalsAndTheConsolePrintf) {
  KXObjectBase* locals = Locals_Create(4);
  EXPECT_STREQ(locals->className, "Locals");
  EXPECT_EQ(locals->prototype, nullptr);
  ConsoleCapture capture(&g_DebugConsole);
  Console_Printf("%s and %d", "%s", 5);
  Console_Printf("%s", std::string(2000, 'x').c_str());
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0], "%s and 5") << "the formatted text is not formatted again";
  EXPECT_EQ(capture.lines()[1].size(), 1023u);
}

}  // namespace
