// Message boxes: the installed provider answers, and without one the box answers at once.
#include "engine/platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string s_Shown;

int AnswerCancel(const char* text) {
  s_Shown = text;
  return 2;
}

TEST(MessageBox, TheProviderShowsTheTextAndGivesTheAnswer) {
  const MessageBoxProviderFn saved = g_MessageBoxProvider;
  g_MessageBoxProvider = AnswerCancel;
  EXPECT_EQ(ShowMessageBox("Unable to find game!!: x"), 2);
  EXPECT_EQ(s_Shown, "Unable to find game!!: x");
  g_MessageBoxProvider = saved;
}

TEST(MessageBox, WithoutADisplayTheBoxAnswersOkAtOnce) {
  EXPECT_EQ(ShowMessageBox("logged"), MESSAGE_BOX_OK);
  const MessageBoxProviderFn saved = g_MessageBoxProvider;
  g_MessageBoxProvider = nullptr;
  EXPECT_EQ(ShowMessageBox(nullptr), MESSAGE_BOX_OK);
  g_MessageBoxProvider = saved;
}

}  // namespace
