// The runtime-error dialog: the provider in force, and the default that answers without a display.
#include "engine/platform/error_dialog.h"

#include <cstdio>

namespace {

int LogAndAbort(ErrorForm* form) {
  std::fprintf(stderr, "Code Error:%s\n", form && form->text ? form->text : "");
  std::fflush(stderr);
  return ERROR_DIALOG_ABORT;
}

}  // namespace

ErrorDialogProviderFn g_ErrorDialogProvider = LogAndAbort;

int ErrorDialog_Show(ErrorForm* form) {
  ErrorDialogProviderFn provider = g_ErrorDialogProvider ? g_ErrorDialogProvider : LogAndAbort;
  return provider(form);
}
