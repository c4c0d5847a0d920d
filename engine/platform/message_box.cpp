// Message boxes: the provider in force, and the default that answers without a display.
#include "engine/platform/message_box.h"

#include <cstdio>

namespace {

int LogAndAnswer(const char* text) {
  fprintf(stderr, "MessageBox: %s\n", text ? text : "");
  return MESSAGE_BOX_OK;
}

}  // namespace

MessageBoxProviderFn g_MessageBoxProvider = LogAndAnswer;

int ShowMessageBox(const char* text) {
  MessageBoxProviderFn provider = g_MessageBoxProvider ? g_MessageBoxProvider : LogAndAnswer;
  return provider(text);
}
