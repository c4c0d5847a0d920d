// Code records: binding to compiled functions, running them, the code list and table.
#include "engine/core/code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/js_object.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::RaisedBy;
using objtest::Str;
using objtest::Text;

struct Seen {
  KXObjectBase* self = nullptr;
  KXObjectBase* other = nullptr;
  int argc = -1;
  RValue** args = reinterpret_cast<RValue**>(1);
  int calls = 0;
} s_Seen;

RValue* AddScript(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue** args) {
  s_Seen = {self, other, argc, args, s_Seen.calls + 1};
  RValueAssignReal(result, 42);
  return result;
}
void StepEvent(KXObjectBase* self, KXObjectBase* other) {
  s_Seen = {self, other, -1, nullptr, s_Seen.calls + 1};
}
void EmptyBody(KXObjectBase*, KXObjectBase*) {}

KXObjectBase* const kSelf = reinterpret_cast<KXObjectBase*>(0x1000);
KXObjectBase* const kOther = reinterpret_cast<KXObjectBase*>(0x2000);

const CompiledFunctionEntry kTable[] = {
    {"tsl_Script_add", {.script = AddScript}, nullptr},
    {"tsl_Object_obj_player_Step_0", {.event = StepEvent}, nullptr},
    {"tsl_Object_obj_player_Draw_0", {.event = EmptyBody}, nullptr},
    {"tsl_GlobalScript_add", {.script = AddScript}, nullptr},
    {"tsl_RoomCC_rm_start_0_Create", {.event = StepEvent}, nullptr},
    {"tsl_Room_rm_start_Create", {.event = StepEvent}, nullptr},
};
constexpr int32_t kCount = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);

class Code : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_FreeAll();
    Code_SetCompiledFunctions(kTable, kCount);
    s_Seen = Seen{};
  }
  void TearDown() override {
    Code_FreeAll();
    Code_SetCompiledFunctions(nullptr, 0);
    g_CodeOldExec = false;
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
  }
};

TEST_F(Code, NamesMarkScripts) {
  const int32_t expected[kCount] = {1, 0, 0, 1, 0, 0};
  for (int32_t i = 0; i < kCount; ++i) {
    CCode code(i, 0);
    EXPECT_EQ(code.scriptFlag, expected[i]) << kTable[i].name;
    EXPECT_STREQ(code.name, kTable[i].name);
    EXPECT_EQ(code.compiledEntry, Code_GetCompiledFunctions(nullptr) + i);
    EXPECT_EQ(code.compiledEntry->function.event, kTable[i].function.event);
    EXPECT_STREQ(code.sourceText, "");
    EXPECT_EQ(code.kind, CODE_KIND_RUN);
  }
}

TEST_F(Code, AScriptIsCalledWithNoArgumentsAndItsResultComesBack) {
  CCode code(0, 0);
  RValue result = Str("old");  // released before the script's value goes in
  EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 3));
  EXPECT_EQ(RValueKindOf(&result), RVK_NUMBER);
  EXPECT_EQ(result.val, 42);
  EXPECT_EQ(s_Seen.self, kSelf);
  EXPECT_EQ(s_Seen.other, kOther);
  EXPECT_EQ(s_Seen.argc, 0) << "scripts run by code index get no arguments";
  EXPECT_EQ(s_Seen.args, nullptr);
}

TEST_F(Code, EventsReceiveOnlySelfAndOther) {
  for (int32_t index : {1, 4, 5}) {
    s_Seen = Seen{};
    CCode code(index, 0);
    RValue result = Blank(RVK_UNSET);
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 2));
    EXPECT_EQ(s_Seen.calls, 1) << kTable[index].name;
    EXPECT_EQ(s_Seen.self, kSelf);
    EXPECT_EQ(s_Seen.other, kOther);
    EXPECT_EQ(RValueKindOf(&result), RVK_UNSET) << "an event leaves the result alone";
  }
}

int s_DoubleCalls = 0;
void DoubleEvent(KXObjectBase*, KXObjectBase*) { ++s_DoubleCalls; }

TEST_F(Code, ASwappedEntryRunsTheDoubleForRecordsBoundBeforeAndAfterUntilRestored) {
  s_DoubleCalls = 0;
  CCode before(1, 0);
  CompiledFunction previous{};
  EXPECT_EQ(Code_SwapCompiledFunction("tsl_Object_obj_player_Step_0", {.event = DoubleEvent}, &previous), 1);
  EXPECT_EQ(previous.event, StepEvent);
  CCode after(1, 0);
  RValue result = Blank(RVK_UNSET);
  Code_Execute(kSelf, kOther, &before, &result, 0);
  Code_Execute(kSelf, kOther, &after, &result, 0);
  EXPECT_EQ(s_DoubleCalls, 2);
  EXPECT_EQ(s_Seen.calls, 0) << "the original is not called";
  EXPECT_EQ(kTable[1].function.event, StepEvent) << "the game's own table is never written";

  // A script's entry swaps as an event's does; a name not in the table changes nothing.
  EXPECT_EQ(Code_SwapCompiledFunction("tsl_Script_add", {.script = nullptr}, nullptr), 1);
  EXPECT_EQ(Code_SwapCompiledFunction("tsl_Script_missing", {.event = DoubleEvent}, &previous), 0);
  EXPECT_EQ(Code_SwapCompiledFunction(nullptr, {.event = DoubleEvent}, nullptr), 0);

  Code_RestoreCompiledFunctions();
  Code_Execute(kSelf, kOther, &before, &result, 0);
  EXPECT_EQ(s_DoubleCalls, 2);
  EXPECT_EQ(s_Seen.calls, 1);
  CCode script(0, 0);
  Code_Execute(kSelf, kOther, &script, &result, 0);
  EXPECT_EQ(result.val, 42) << "the script is back too";
}

TEST_F(Code, AnEmptyBodyReturns) {
  CCode code(2, 1);
  RValue result = Blank(RVK_UNSET);
  EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 0));
  EXPECT_EQ(RValueKindOf(&result), RVK_UNSET);
  EXPECT_EQ(s_Seen.calls, 0);
}

TEST_F(Code, AConstantRecordCopiesItsValue) {
  CCode code(0, CODE_KIND_CONSTANT - 1);
  RValue result = Str("replaced");
  Code_Execute(kSelf, kOther, &code, &result, 0);
  EXPECT_EQ(RValueKindOf(&result), RVK_UNSET) << "unset unless its creator set it";

  RValue text = Str("constant");
  RValueAssign(&code.constantValue, &text);
  RValueDestroy(&text);
  Code_Execute(kSelf, kOther, &code, &result, 0);
  EXPECT_EQ(Text(result), "constant");
  EXPECT_EQ(result.pRefString, code.constantValue.pRefString) << "shared, counted";
  RValueDestroy(&result);
  EXPECT_EQ(s_Seen.calls, 0);
}

TEST_F(Code, OldExecRunsNothingAndRunningClearsThePendingError) {
  CCode code(0, 0);
  RValue result = Blank(RVK_UNSET);
  g_CodeOldExec = true;
  EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 0));
  EXPECT_EQ(s_Seen.calls, 0);
  g_CodeOldExec = false;
  g_ErrorOccurred = true;
  Code_Execute(kSelf, kOther, &code, &result, 0);
  EXPECT_FALSE(g_ErrorOccurred);
  EXPECT_EQ(s_Seen.calls, 1);
}

TEST_F(Code, AnIndexOutsideTheCompiledFunctionsIsRaisedAndLinksNothing) {
  for (int32_t index : {kCount, 5000, INT32_MAX}) {
    EXPECT_EQ(RaisedBy([&] { CCode code(index, 0); }),
              "Code index " + std::to_string(index) + " is outside the 6 compiled functions");
  }
  EXPECT_EQ(Code_ListCount(), 0);
  EXPECT_EQ(Code_ListHead(), nullptr);

  g_ErrorsSuppressed = true;  // the report returns: the record binds nothing and runs nothing
  CCode code(kCount, 0);
  EXPECT_EQ(code.compiledEntry, nullptr);
  RValue result = Blank(RVK_UNSET);
  EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 0));
  EXPECT_EQ(s_Seen.calls, 0);
}

TEST_F(Code, BitThirtyOneMarksAConstructorAndIsNotPartOfTheIndex) {
  CCode code(static_cast<int32_t>(0x80000003u), 0);
  EXPECT_EQ(code.index, 3);
  EXPECT_EQ(code.flags, 0x80000000u);
  EXPECT_EQ(code.compiledEntry, Code_GetCompiledFunctions(nullptr) + 3);
}

TEST_F(Code, TheListKeepsNewestFirstAndForgetsDeletedRecords) {
  auto* a = new CCode(0, 0);
  auto* b = new CCode(1, 0);
  auto* c = new CCode(2, 0);
  EXPECT_EQ(Code_ListHead(), c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(Code_ListCount(), 3);
  delete b;
  EXPECT_EQ(c->next, a);
  EXPECT_EQ(Code_ListCount(), 2);
  Code_FreeAll();  // deletes a and c
  EXPECT_EQ(Code_ListHead(), nullptr);
  EXPECT_EQ(Code_ListCount(), 0);
}

TEST_F(Code, ATableMadeForNoEntriesStillGrows) {
  for (int32_t start : {0, 1, 4}) {
    Code_FreeAll();
    Code_InitTable(start);
    EXPECT_EQ(Code_TableCapacity(), start);
    for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(Code_Add(i % kCount, 0), i) << "start " << start;
    EXPECT_EQ(Code_TableCount(), 40);
    EXPECT_GE(Code_TableCapacity(), 40);
    for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(Code_Get(i)->compiledEntry, Code_GetCompiledFunctions(nullptr) + i % kCount);
    EXPECT_EQ(Code_Get(40), nullptr);
    EXPECT_EQ(Code_Get(-1), nullptr);
  }
}

TEST_F(Code, AddKeepsAPlaceForIndexMinusOneAndForCodeThatDoesNotExist) {
  Code_InitTable(2);
  EXPECT_EQ(Code_Add(-1, 0), 0);
  EXPECT_EQ(Code_Get(0), nullptr);
  Code_SetCompiledFunctions(nullptr, 0);
  EXPECT_EQ(Code_Add(1, 0), 1);
  EXPECT_EQ(Code_Get(1), nullptr);
  EXPECT_EQ(Code_TableCount(), 2);
  EXPECT_EQ(Code_ListCount(), 0);
}

}  // namespace

namespace {

RValue* RaisingScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  Error_Raise("the script failed");
  return result;
}
void RaisingEvent(KXObjectBase*, KXObjectBase*) { Error_Raise("the event failed"); }

const CompiledFunctionEntry kRaising[] = {
    {"tsl_Script_fails", {.script = RaisingScript}, nullptr},
    {"tsl_Object_obj_a_Step_0", {.event = RaisingEvent}, nullptr},
    {"tsl_Script_add", {.script = AddScript}, nullptr},
};

TEST_F(Code, TheRaisingFormPassesAScriptExceptionOnAndTheErrorFormStopsIt) {
  Code_SetCompiledFunctions(kRaising, 3);
  struct Case {
    int32_t index;
    const char* text;
  } cases[] = {{0, "the script failed"}, {1, "the event failed"}};
  for (const Case& c : cases) {
    CCode code(c.index, 0);
    RValue result = Blank(RVK_UNDEFINED);
    EXPECT_EQ(RaisedBy([&] { Code_ExecuteOrRaise(kSelf, kOther, &code, &result, 0); }), c.text);
    Script_SetLastError("");
    EXPECT_FALSE(Code_ExecuteOrError(kSelf, kOther, &code, &result, 0));
    EXPECT_STREQ(Script_LastError(), c.text);
  }
  // Without an exception both answer what Code_Execute answers.
  CCode fine(2, 0);
  RValue result = Blank(RVK_UNDEFINED);
  Script_SetLastError("earlier");
  EXPECT_TRUE(Code_ExecuteOrRaise(kSelf, kOther, &fine, &result, 0));
  EXPECT_TRUE(Code_ExecuteOrError(kSelf, kOther, &fine, &result, 0));
  EXPECT_EQ(result.val, 42);
  EXPECT_STREQ(Script_LastError(), "earlier");
  EXPECT_EQ(s_Seen.calls, 2);
}

class CodeFunctionObjects : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    Code_SetCompiledFunctions(kTable, kCount);
  }
  void TearDown() override {
    for (KXObjectBase* o : made_) GC_RemoveRootObject(o);
    Code_FreeAll();
    Code_SetCompiledFunctions(nullptr, 0);
    ObjectsTest::TearDown();
  }
  KXObjectBase* Made(KXObjectBase* o) {
    made_.push_back(o);
    return o;
  }
  std::vector<KXObjectBase*> made_;
};

TEST_F(CodeFunctionObjects, AreOpenMethodClassStructsUnderTheMethodPrototypeAndRooted) {
  KXObjectBase* f = Made(Code_NewFunctionObject());
  EXPECT_EQ(f->objectKind, OBJECT_KIND_STRUCT);
  EXPECT_STREQ(f->className, "[[Method]]");
  EXPECT_EQ(f->prototype, Method_GetPrototype());
  EXPECT_TRUE(f->objFlags & OBJFLAG_ACCEPTS_MEMBERS);
  EXPECT_EQ(f->getOwnPropertyHook, reinterpret_cast<KXPropertyHook>(&Property_GetOwn));
  EXPECT_TRUE(GC_IsRootObject(f));
  // Static variables live on it as ordinary members.
  RValue one = objtest::Num(1);
  EXPECT_EQ(Property_Define(f, "counter", &one, false), 1);
  RValue read = Blank(RVK_UNSET);
  Property_GetOwn(f, &read, "counter");
  EXPECT_EQ(read.val, 1);
}

TEST_F(CodeFunctionObjects, ARecordMakesItsFunctionObjectOnce) {
  auto* code = new CCode(1, 0);
  EXPECT_EQ(code->functionObject, nullptr) << "made on first request only";
  KXObjectBase* f = Made(code->GetFunctionObject());
  EXPECT_EQ(code->GetFunctionObject(), f);
  EXPECT_EQ(f->prototype, Method_GetPrototype());
  EXPECT_STREQ(f->className, "[[Method]]");
}

}  // namespace
