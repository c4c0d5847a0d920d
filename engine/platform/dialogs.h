// Dialog forms: a provider shows questions, input and login forms and file pickers and answers
// with the button pressed. Without a display the default answers at once and logs; tests
// install the scripted provider.
#pragma once
#include <cstdint>

#include "engine/platform/error_dialog.h"

constexpr int32_t DIALOG_INPUT = 0;
constexpr int32_t DIALOG_QUESTION = 1;
constexpr int32_t DIALOG_MESSAGE = 2;
constexpr int32_t DIALOG_LOGIN = 3;

// The answer buffer of the forms, UTF-8.
constexpr int32_t DIALOG_ANSWER_SIZE = 8194;
constexpr int32_t DIALOG_PATH_SIZE = 4096;

struct DialogForm {
  int32_t kind;                 // DIALOG_INPUT ...
  const char* title;            // the window caption; "Login" for the login form
  const char* prompt;           // the text shown
  const char* defaultText;      // input: the answer proposed; login: the user name
  const char* defaultPassword;  // login only
};

// What the form's buttons left: text is the input answer (the user name for the login form).
struct DialogAnswer {
  char text[DIALOG_ANSWER_SIZE];
  char password[DIALOG_ANSWER_SIZE];
};

struct FileDialogForm {
  bool save;                   // the save picker, else the open picker
  const char* filter;          // "description|pattern|description|pattern..."
  const char* defaultName;
  const char* directory;       // may be empty
  const char* title;           // may be empty
  const char* defaultExtension;  // save picker: proposed extension, may be empty
};

struct DialogProvider {
  // Shows a form modally: true for OK or Yes (answer filled for input and login forms).
  bool (*show)(const DialogForm& form, DialogAnswer* answer);
  // A file picker: true with the chosen path in path (size bytes), false when cancelled.
  bool (*chooseFile)(const FileDialogForm& form, char* path, int32_t size);
};
extern const DialogProvider* g_DialogProvider;

bool Dialog_Show(const DialogForm& form, DialogAnswer* answer);
bool Dialog_ChooseFile(const FileDialogForm& form, char* path, int32_t size);

// Copies text into a buffer of size bytes, cut on a UTF-8 character boundary.
void Dialog_CopyText(char* out, int32_t size, const char* text);

// The proposed extension of a filter: the text after the first '.' that follows the first '|',
// up to the next '|' or ';' (empty when there is none).
void Dialog_FilterExtension(const char* filter, char* out, int32_t size);

// The error form's buttons other than Abort and Ignore.
void ErrorForm_Copy(const ErrorForm* form);  // the text to the clipboard; nothing once cleared
void ErrorForm_Clear(ErrorForm* form);       // forgets the text

// The scripted provider: forms take the queued answers in order and are logged; with the
// queue empty a form answers as the default does. Install with DialogScript_Install, put the
// previous providers back with DialogScript_Uninstall.
void DialogScript_Install();
void DialogScript_Uninstall();
void DialogScript_Answer(bool ok, const char* text = "", const char* password = "");
// File pickers: a chosen path, or an empty one for Cancel.
void DialogScript_ChooseFile(const char* path);
// The error form's buttons pressed in order ("Copy", "Clear", "Ignore", "Abort"); a form
// takes buttons until one closes it. A button the form does not show is not pressed.
void DialogScript_ErrorButtons(const char* buttons);
struct DialogScriptShown {
  int32_t kind;  // DIALOG_*, or -1 for a file picker, -2 for the error form
  const char* title;
  const char* prompt;
  const char* defaultText;
  const char* extra;  // login: the default password; file pickers: the proposed extension
};
int32_t DialogScript_ShownCount();
DialogScriptShown DialogScript_Shown(int32_t i);
