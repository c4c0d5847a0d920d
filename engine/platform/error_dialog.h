// The runtime-error dialog: a provider shows the error text and answers Abort or Ignore.
#pragma once

// Shared with the error report. text is null after the user pressed "Clear".
struct ErrorForm {
  char* text;
  bool mayIgnore;  // the "Ignore" button is shown
  void (*freeText)(char* text);  // how "Clear" gives the text back to its owner (may be null)
};

constexpr int ERROR_DIALOG_ABORT = 1;
constexpr int ERROR_DIALOG_IGNORE = 0;

// Shows the "Code Error" dialog for the record and answers ERROR_DIALOG_ABORT, ERROR_DIALOG_IGNORE
// or -1 when no dialog could be made. Without a display the default logs the text and answers
// Abort at once.
using ErrorDialogProviderFn = int (*)(ErrorForm* form);
extern ErrorDialogProviderFn g_ErrorDialogProvider;

int ErrorDialog_Show(ErrorForm* form);
