// Runtime error reporting: the long message by event context, the report path and its state,
// and the dialog's layout.
#include "engine/core/runtime_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/platform/console_capture.h"

namespace {

std::vector<std::string> g_Dialogs;
int g_DialogAnswer = ERROR_DIALOG_ABORT;
int g_EndGames = 0;
int g_InputClears = 0;

int RecordDialog(ErrorForm* form) {
  g_Dialogs.push_back(std::string(form->text ? form->text : "") + (form->mayIgnore ? "|ignorable" : ""));
  return g_DialogAnswer;
}

const RuntimeErrorSeam kSeam{
    [](int32_t room) -> const char* { return room == 2 ? "room_motel" : nullptr; },
    [](int32_t timeline) -> const char* { return timeline == 1 ? "tl_intro" : nullptr; },
    nullptr,
    nullptr,
    [] { ++g_InputClears; },
    [] { ++g_EndGames; },
};

class RuntimeErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeError_Reset();
    g_Dialogs.clear();
    g_DialogAnswer = ERROR_DIALOG_ABORT;
    g_EndGames = g_InputClears = 0;
    g_ErrorDialogProvider = RecordDialog;
    g_RuntimeErrorSeam = &kSeam;
    g_ErrorEventContext = ErrorEventContext{};
    g_RuntimeErrorSettings = RuntimeErrorSettings{};
  }
  void TearDown() override {
    RuntimeError_Reset();
    g_ErrorDialogProvider = nullptr;
    g_RuntimeErrorSeam = nullptr;
    g_ErrorEventContext = ErrorEventContext{};
    g_RuntimeErrorSettings = RuntimeErrorSettings{};
    g_ErrorRaiseMode = ERROR_RAISE_TEXT;
    g_ErrorsSuppressed = false;
  }
  static std::string Long(const char* text) {
    char out[LONG_MESSAGE_MAX];
    RuntimeError_FormatLongMessage(text, out, sizeof out);
    return out;
  }
  static std::string Last() {
    RefString* last = RuntimeError_Last();
    return last && last->text ? last->text : "<none>";
  }
};

TEST_F(RuntimeErrors, TheLongMessageNamesWhereTheErrorHappened) {
  struct Case {
    ErrorEventContext context;
    const char* expected;
  } cases[] = {
      {{-2, 0, -1, 0, 2, nullptr, false}, "FATAL ERROR in Room Creation Code for room room_motel\n\n\nbad\n"},
      {{-2, 0, -1, 0, 9, nullptr, false}, "FATAL ERROR in Room Creation Code for room <undefined>\n\n\nbad\n"},
      {{-1, 0, -1, 0, 0, "sh_glow", true},
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nbad\n"},
      {{-1, 0, -1, 0, 0, "sh_glow", false}, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nbad\n"},
      {{100000, 30, 1, 0, 0, nullptr, false}, "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nbad"},
      {{3, 0, 99, 0, 0, nullptr, false}, "ERROR in\naction number 1\nof  Step Event0\nfor object <undefined>:\n\n\nbad"},
      {{2, 1, -1, 0, 0, nullptr, false}, "ERROR in\naction number 1\nof Alarm Event for alarm 1\nfor object <undefined>:\n\n\nbad"},
  };
  for (const Case& c : cases) {
    g_ErrorEventContext = c.context;
    EXPECT_EQ(Long("bad"), c.expected);
  }
}

TEST_F(RuntimeErrors, ALongMessageIsCutAtACharacterBoundary) {
  std::string text(LONG_MESSAGE_MAX, 'a');
  text.replace(LONG_MESSAGE_MAX - 69, 2, "\xC3\xA9");  // framed, it straddles the cut
  for (int shift = 0; shift < 4; ++shift) {
    const std::string message = Long(text.substr(shift).c_str());
    ASSERT_LT(message.size(), static_cast<size_t>(LONG_MESSAGE_MAX));
    const unsigned char lastByte = static_cast<unsigned char>(message.back());
    EXPECT_TRUE(lastByte < 0x80 || (lastByte & 0xC0) == 0x80) << "no lead byte left without its tail";
    EXPECT_NE(lastByte, 0xC3);
  }
}

TEST_F(RuntimeErrors, TheReportPathKeepsTheErrorAndEndsTheGame) {
  g_ErrorRaiseMode = ERROR_RAISE_REPORT;
  ConsoleCapture release(&g_ReleaseConsole);
  EXPECT_NO_THROW(Error_Raise("data file is too small (%d bytes)", 3));
  ASSERT_EQ(g_Dialogs.size(), 1u);
  EXPECT_NE(g_Dialogs[0].find("data file is too small (3 bytes)"), std::string::npos);
  EXPECT_EQ(g_Dialogs[0].find("|ignorable"), std::string::npos) << "a fatal error cannot be ignored";
  EXPECT_EQ(Last(),
            "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\ndata file is too small (3 bytes)\n");
  ASSERT_EQ(release.lines().size(), 1u);
  EXPECT_EQ(release.lines()[0], "ERROR!!! :: " + Last() + "\n");
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_TRUE(g_ErrorAborting);
  EXPECT_EQ(g_EndGames, 1);
  EXPECT_EQ(g_InputClears, 1);

  Error_Raise("later");  // the game is already ending: nothing more
  EXPECT_EQ(g_Dialogs.size(), 1u);
  EXPECT_EQ(release.lines().size(), 1u);
  EXPECT_EQ(g_EndGames, 1);
}

TEST_F(RuntimeErrors, TheDialogDecidesForANonFatalError) {
  struct Case {
    int answer;
    bool allFatal;
    bool ends;
  } cases[] = {
      {ERROR_DIALOG_IGNORE, false, false},
      {ERROR_DIALOG_ABORT, false, true},
      {-1, false, false},  // no dialog could be made: not Abort
      {ERROR_DIALOG_IGNORE, true, true},
  };
  for (const Case& c : cases) {
    RuntimeError_Reset();
    g_Dialogs.clear();
    g_DialogAnswer = c.answer;
    g_RuntimeErrorSettings.allErrorsFatal = c.allFatal;
    ShowErrorReport("careful", false);
    ASSERT_EQ(g_Dialogs.size(), 1u);
    EXPECT_EQ(g_Dialogs[0].find("|ignorable") != std::string::npos, !c.allFatal);
    EXPECT_EQ(g_ErrorAborting, c.ends);
    EXPECT_EQ(Last(), "careful");
  }
}

TEST_F(RuntimeErrors, HeadlessOrWithoutTheDialogTheReportStillEndsTheGame) {
  for (bool headless : {true, false}) {
    RuntimeError_Reset();
    g_RuntimeErrorSettings.headless = headless;
    g_RuntimeErrorSettings.dialogOn = headless;  // off when not headless
    ShowErrorReport("quiet end", true);
    EXPECT_TRUE(g_Dialogs.empty());
    EXPECT_TRUE(g_ErrorAborting);
    EXPECT_EQ(Last(), "quiet end");
  }
}

TEST_F(RuntimeErrors, SuppressedErrorsAreKeptButNotWritten) {
  ConsoleCapture release(&g_ReleaseConsole);
  g_ErrorsSuppressed = true;
  ShowErrorReport("%s is not a format here", true);
  EXPECT_TRUE(release.lines().empty());
  EXPECT_EQ(Last(), "%s is not a format here");
}

TEST_F(RuntimeErrors, WithoutAGameTheTextAloneIsThrown) {
  try {
    ShowRuntimeError("%d plain", true, false);
    FAIL();
  } catch (const KXTSLException& e) {
    EXPECT_STREQ(e.Message(), "%d plain");
  }
  EXPECT_TRUE(g_Dialogs.empty());
  ShowRuntimeError("no throw", false, true);  // reported
  EXPECT_EQ(Last(), "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nno throw\n");
}

TEST_F(RuntimeErrors, TheDialogLayout) {
  struct Case {
    const char* text;
    const char* body;
  } cases[] = {
      {"a\n\nb", "a\r\nb"},
      {"a\r\nb\n\rc", "a\r\nb\r\nc"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {"\tx", "       x"},
      {"end\n", "end\r\n"},
      {"", ""},
  };
  const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
  for (const Case& c : cases) {
    char* laidOut = ErrorDialog_LayOutText(c.text);
    EXPECT_EQ(std::string(laidOut), rule + c.body) << c.text;
    VN_FREE(laidOut);
  }
  std::string tabs(5000, '\t');
  char* laidOut = ErrorDialog_LayOutText(tabs.c_str());  // seven bytes for each one
  EXPECT_EQ(std::string(laidOut).size(), rule.size() + 7 * tabs.size());
  VN_FREE(laidOut);
}

TEST_F(RuntimeErrors, TheDialogRecordKeepsTheLaidOutText) {
  g_DialogAnswer = ERROR_DIALOG_ABORT;
  EXPECT_TRUE(ShowErrorDialog("x", true));
  EXPECT_TRUE(g_ErrorForm.mayIgnore);
  EXPECT_EQ(std::string(g_ErrorForm.text), "\r\n" + std::string(43, '_') + "\r\nx");
  g_DialogAnswer = ERROR_DIALOG_IGNORE;
  EXPECT_FALSE(ShowErrorDialog("y", false));
  EXPECT_FALSE(g_ErrorForm.mayIgnore);
}

}  // namespace
