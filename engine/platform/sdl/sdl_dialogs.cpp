// The dialog providers on a display: SDL message boxes for messages, questions and the error
// form. SDL has no text entry box and no file picker: input and login forms show their prompt
// and keep what they propose, pickers answer Cancel.
#include "engine/platform/sdl/sdl_dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "engine/platform/dialogs.h"
#include "engine/platform/message_box.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/platform/timing.h"

namespace {

const char* Text(const char* t) { return t ? t : ""; }

constexpr int kNoBox = -2;  // no box could be shown (no display): answered as without one
constexpr int kClosed = -1;  // closed without a button

int Box(Uint32 flags, const char* title, const char* text, const SDL_MessageBoxButtonData* buttons, int count) {
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = SdlWindow_Get();
  data.title = title;
  data.message = text;
  data.numbuttons = count;
  data.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return kNoBox;
  return pressed < 0 ? kClosed : pressed;
}

MessageBoxProviderFn s_SavedBox = nullptr;
const DialogProvider* s_SavedDialogs = nullptr;
ErrorDialogProviderFn s_SavedError = nullptr;
bool s_Installed = false;

int ShowBox(const char* text) {
  const SDL_MessageBoxButtonData ok[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MESSAGE_BOX_OK, "OK"}};
  if (Box(SDL_MESSAGEBOX_INFORMATION, "", Text(text), ok, 1) == kNoBox && s_SavedBox) return s_SavedBox(text);
  return MESSAGE_BOX_OK;
}

bool ShowForm(const DialogForm& form, DialogAnswer* answer) {
  std::string text = Text(form.prompt);
  int pressed = -1;
  if (form.kind == DIALOG_MESSAGE) {
    const SDL_MessageBoxButtonData ok[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"}};
    pressed = Box(SDL_MESSAGEBOX_INFORMATION, Text(form.title), text.c_str(), ok, 1);
  } else if (form.kind == DIALOG_QUESTION) {
    const SDL_MessageBoxButtonData yesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                              {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
    pressed = Box(SDL_MESSAGEBOX_INFORMATION, Text(form.title), text.c_str(), yesNo, 2);
  } else {
    // No text entry here: the form shows what it would answer with OK.
    if (form.kind == DIALOG_LOGIN) text = std::string("Username: ") + Text(form.defaultText);
    else text += std::string("\n\n") + Text(form.defaultText);
    const SDL_MessageBoxButtonData okCancel[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
                                                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"}};
    pressed = Box(SDL_MESSAGEBOX_INFORMATION, Text(form.title), text.c_str(), okCancel, 2);
    if (pressed == 1) {
      Dialog_CopyText(answer->text, DIALOG_ANSWER_SIZE, form.defaultText);
      Dialog_CopyText(answer->password, DIALOG_ANSWER_SIZE, form.defaultPassword);
    }
  }
  if (pressed == kNoBox) return s_SavedDialogs && s_SavedDialogs->show ? s_SavedDialogs->show(form, answer) : false;
  if (pressed == kClosed) return form.kind == DIALOG_MESSAGE;  // as Cancel or No
  return pressed == 1;
}

bool ChooseNothing(const FileDialogForm& form, char* path, int32_t size) {
  std::fprintf(stderr, "File dialog (%s): no file picker on this platform\n", form.save ? "save" : "open");
  if (path && size > 0) path[0] = '\0';
  return false;
}

const DialogProvider kSdlDialogs = {ShowForm, ChooseNothing};

enum { kAbort = 3, kIgnore = 4, kCopy = 1063, kClear = 1064 };

int ShowErrorForm(ErrorForm* form) {
  // Let the window settle before the box takes the focus.
  for (int i = 0; i < 2; ++i) {
    Timing_Sleep(100000, false);
    SDL_PumpEvents();  // queued for the game's own pump, so a close is not lost
  }
  for (;;) {
    SDL_MessageBoxButtonData buttons[4];
    int n = 0;
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAbort, "Abort"};
    if (form->mayIgnore) buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIgnore, "Ignore"};
    buttons[n++] = {0, kCopy, "Copy"};
    buttons[n++] = {0, kClear, "Clear"};
    const int pressed = Box(SDL_MESSAGEBOX_ERROR, "Code Error", form->text ? form->text : " ", buttons, n);
    if (pressed == kNoBox) return s_SavedError ? s_SavedError(form) : ERROR_DIALOG_ABORT;
    if (pressed == kClosed) return ERROR_DIALOG_IGNORE;  // a fatal error ends the game all the same
    if (pressed == kAbort) return ERROR_DIALOG_ABORT;
    if (pressed == kIgnore) return ERROR_DIALOG_IGNORE;
    if (pressed == kCopy) ErrorForm_Copy(form);
    if (pressed == kClear) ErrorForm_Clear(form);
  }
}

}  // namespace

void SdlDialogs_Install() {
  if (s_Installed) return;
  s_SavedBox = g_MessageBoxProvider;
  s_SavedDialogs = g_DialogProvider;
  s_SavedError = g_ErrorDialogProvider;
  g_MessageBoxProvider = ShowBox;
  g_DialogProvider = &kSdlDialogs;
  g_ErrorDialogProvider = ShowErrorForm;
  s_Installed = true;
}

void SdlDialogs_Uninstall() {
  if (!s_Installed) return;
  g_MessageBoxProvider = s_SavedBox;
  g_DialogProvider = s_SavedDialogs;
  g_ErrorDialogProvider = s_SavedError;
  s_Installed = false;
}
