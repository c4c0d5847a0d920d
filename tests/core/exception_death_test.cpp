// The unhandled-exception path: exit codes, the '#' banner, the game's handler, and no
// recursion when the path itself raises.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/tsl.h"
#include "engine/core/runtime_error.h"
#include "tests/core/script_values.h"

namespace {

RValue* Failing(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  tsl::Frame frame("tsl_Script_failing", self);
  tsl::BeginScript(result);
  frame.Line(12);
  Error_Raise("division went wrong");
  return result;
}

void EventCallingAFailingScript(KXObjectBase* self, KXObjectBase* other) {
  tsl::Frame frame("tsl_Object_obj_b_Create_0", self);
  tsl::Value result;
  tsl::CallScript(Failing, self, other, &result.v);
}

// An outer catcher, as the frame tick and start-up have.
void RunAsTheRunnerDoes(void (*body)()) {
  try {
    body();
  } catch (const KXTSLException& e) {
    Exception_HandleUnhandled(e);
  }
}

void RaiseInAnEvent() {
  g_ErrorRaiseMode = ERROR_RAISE_STRUCT;
  EventCallingAFailingScript(nullptr, nullptr);
}

void InstallBuiltinHandler(const char* name, TSLBuiltinFn fn) {
  RValue method = objtest::Blank();
  ASSERT_TRUE(VM_MakeMethodFromIndex(&method, Function_Add(name, fn, 1)));
  RValue old = objtest::Blank();
  Exception_SetUnhandledHandler(&method, &old);
  RValueDestroy(&method);
  RValueDestroy(&old);
}

void AnswerZero(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  // The handler gets the thrown exception struct.
  const bool exceptionStruct = argc == 1 && Exception_IsErrorStruct(&args[0]);
  RValueAssignReal(&result, exceptionStruct ? 0 : 9);
}

void AnswerText(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) { RValueSetString(&result, "3"); }

void RaiseAgain(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) { Error_Raise("handler failed"); }

void EnterTheUnhandledPathAgain(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {
  try {
    Error_Raise("second one");
  } catch (const KXTSLException& e) {
    Exception_HandleUnhandled(e);
  }
}

class UnhandledDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(UnhandledDeathTest, AnUncaughtErrorEndsWithCode1AndTheBanner) {
  EXPECT_EXIT(RunAsTheRunnerDoes(RaiseInAnEvent), ::testing::ExitedWithCode(1),
              "#{92}.*Create Event.*division went wrong.*#{92}.*tsl_Script_failing \\(line 12\\).*"
              "tsl_Object_obj_b_Create_0 \\(line 0\\)");
}

TEST_F(UnhandledDeathTest, AThrownValueThatIsNoExceptionStructIsPrintedAsItIs) {
  EXPECT_EXIT(RunAsTheRunnerDoes([] {
                RValue oops = objtest::Str("plain value");
                throw KXTSLException(&oops);
              }),
              ::testing::ExitedWithCode(1), "plain value");
}

TEST_F(UnhandledDeathTest, AHandlerThatAnswers0EndsWithCode0AndNoReport) {
  EXPECT_EXIT(
      {
        InstallBuiltinHandler("answer_zero", AnswerZero);
        RunAsTheRunnerDoes(RaiseInAnEvent);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(UnhandledDeathTest, TheHandlersAnswerIsConvertedToTheExitCode) {
  EXPECT_EXIT(
      {
        InstallBuiltinHandler("answer_text", AnswerText);
        RunAsTheRunnerDoes(RaiseInAnEvent);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(UnhandledDeathTest, AHandlerThatRaisesEndsWithCode1) {
  EXPECT_EXIT(
      {
        InstallBuiltinHandler("raise_again", RaiseAgain);
        RunAsTheRunnerDoes(RaiseInAnEvent);
      },
      ::testing::ExitedWithCode(1), "while ending the game: handler failed");
}

TEST_F(UnhandledDeathTest, TheUnhandledPathEnteredAgainDoesNotRecurse) {
  EXPECT_EXIT(
      {
        InstallBuiltinHandler("enter_again", EnterTheUnhandledPathAgain);
        RunAsTheRunnerDoes(RaiseInAnEvent);
      },
      ::testing::ExitedWithCode(1), "while ending the game: second one");
}

}  // namespace

namespace {

struct Unwound {
  int code;
  std::string message;
};
void UnwindToTheDriver(int code, const char* message) { throw Unwound{code, message}; }
void ReturnToThePath(int, const char*) {}

TEST(UnhandledEnd, AnInstalledEndUnwindsToTheDriverWithTheCodeAndMessageAndIsReadyAgain) {
  Exception_SetUnhandledEnd(UnwindToTheDriver);
  for (int round = 0; round < 2; ++round) {  // the path is left ready for the next one
    try {
      RunAsTheRunnerDoes(RaiseInAnEvent);
      ADD_FAILURE() << "the path returned";
    } catch (const Unwound& u) {
      EXPECT_EQ(u.code, 1);
      EXPECT_EQ(u.message, "division went wrong");
    }
  }
  Exception_SetUnhandledEnd(nullptr);
}

TEST_F(UnhandledDeathTest, AnEndThatReturnsStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        Exception_SetUnhandledEnd(ReturnToThePath);
        RunAsTheRunnerDoes(RaiseInAnEvent);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
