// Dialog answers cut on a character boundary, the save picker's proposed extension, the
// default provider without a display, and the error form's Copy and Clear.
#include "engine/platform/dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/sdl/sdl_clipboard.h"
#include "engine/platform/sdl/sdl_dialogs.h"

namespace {

TEST(DialogText, AnswersAreCutOnACharacterBoundary) {
  struct Case {
    const char* text;
    int32_t size;
    const char* kept;
  };
  const Case cases[] = {
      {"abc", 8, "abc"},
      {"abcdef", 4, "abc"},
      {"a\xC3\xA9z", 3, "a"},              // 'é' would not fit whole
      {"a\xC3\xA9z", 4, "a\xC3\xA9"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 6, "\xE2\x82\xAC"},  // the second euro sign is cut whole
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, 'x', sizeof out);
    Dialog_CopyText(out, c.size, c.text);
    EXPECT_STREQ(out, c.kept) << c.text << " in " << c.size;
  }
  // A long answer into the form's own buffer.
  std::string longText(DIALOG_ANSWER_SIZE - 2, 'a');
  longText += "\xC3\xA9";  // its last byte would be past the buffer
  auto* answer = new DialogAnswer;
  Dialog_CopyText(answer->text, DIALOG_ANSWER_SIZE, longText.c_str());
  EXPECT_EQ(std::strlen(answer->text), static_cast<size_t>(DIALOG_ANSWER_SIZE - 2));
  delete answer;
}

TEST(DialogText, TheSaveFilterProposesTheFirstPatternsExtension) {
  struct Case {
    const char* filter;
    const char* extension;
  };
  const Case cases[] = {
      {"Saves|*.sav|All files|*.*", "sav"}, {"Images|*.png;*.jpg", "png"}, {"All|*.*", ""},
      {"no bar here.txt", ""},              {"Text|txt", ""},              {nullptr, ""},
  };
  for (const Case& c : cases) {
    char out[32];
    Dialog_FilterExtension(c.filter, out, sizeof out);
    EXPECT_STREQ(out, c.extension) << (c.filter ? c.filter : "null");
  }
}

TEST(DialogDefault, WithoutADisplayFormsAnswerAtOnce) {
  auto* answer = new DialogAnswer;
  EXPECT_TRUE(Dialog_Show({DIALOG_INPUT, "t", "p", "proposed", ""}, answer));
  EXPECT_STREQ(answer->text, "proposed");
  EXPECT_FALSE(Dialog_Show({DIALOG_QUESTION, "t", "p", "", ""}, answer));
  EXPECT_TRUE(Dialog_Show({DIALOG_MESSAGE, "t", "p", "", ""}, answer));
  char path[64] = "stale";
  EXPECT_FALSE(Dialog_ChooseFile({false, "Text|*.txt", "a", "", "", ""}, path, sizeof path));
  EXPECT_STREQ(path, "");
  delete answer;
  ErrorForm form{nullptr, true, nullptr};
  EXPECT_EQ(ErrorDialog_Show(&form), ERROR_DIALOG_ABORT);
}

TEST(ErrorFormButtons, ClearForgetsTheTextAndCopyThenCopiesNothing) {
  Clipboard_SetText("kept");
  char* text = static_cast<char*>(std::malloc(6));
  std::memcpy(text, "oops!", 6);
  ErrorForm form{text, false, [](char* t) { std::free(t); }};
  ErrorForm_Copy(&form);
  EXPECT_EQ(Clipboard_GetText(), "oops!");
  Clipboard_SetText("kept");
  ErrorForm_Clear(&form);
  EXPECT_EQ(form.text, nullptr);
  ErrorForm_Copy(&form);
  EXPECT_EQ(Clipboard_GetText(), "kept");
  ErrorForm_Clear(&form);  // twice is harmless
}

TEST(ErrorFormButtons, TheScriptedFormPressesOnlyTheButtonsItShows) {
  DialogScript_Install();
  ErrorForm fatal{nullptr, false, nullptr};
  DialogScript_ErrorButtons("Ignore");
  EXPECT_EQ(ErrorDialog_Show(&fatal), ERROR_DIALOG_ABORT);
  ErrorForm ignorable{nullptr, true, nullptr};
  DialogScript_ErrorButtons("Copy Ignore Abort");
  EXPECT_EQ(ErrorDialog_Show(&ignorable), ERROR_DIALOG_IGNORE);
  EXPECT_EQ(ErrorDialog_Show(&ignorable), ERROR_DIALOG_ABORT);  // the rest of the script
  EXPECT_EQ(DialogScript_ShownCount(), 3);
  DialogScript_Uninstall();
}

}  // namespace

namespace {

// Without a display no SDL box can be shown: every form falls back to the provider it
// replaced, here the scripted one.
TEST(SdlDialogs, WithoutADisplayTheFormsFallBackToThePreviousProvider) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  DialogScript_Install();
  DialogScript_Answer(true, "typed");
  DialogScript_ErrorButtons("Ignore");
  SdlDialogs_Install();
  auto* answer = new DialogAnswer;
  EXPECT_TRUE(Dialog_Show({DIALOG_INPUT, "t", "p", "d", ""}, answer));
  EXPECT_STREQ(answer->text, "typed");
  delete answer;
  char path[32];
  EXPECT_FALSE(Dialog_ChooseFile({true, "Text|*.txt", "a", "", "", "txt"}, path, sizeof path));
  ErrorForm form{nullptr, true, nullptr};
  EXPECT_EQ(ErrorDialog_Show(&form), ERROR_DIALOG_IGNORE);
  SdlDialogs_Uninstall();
  DialogScript_Uninstall();
}

}  // namespace
