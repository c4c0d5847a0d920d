// Dialog forms: the provider in force, the default that answers without a display, the
// scripted provider of tests, and the error form's Copy and Clear.
#include "engine/platform/dialogs.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/platform/sdl/sdl_clipboard.h"

namespace {

const char* Text(const char* t) { return t ? t : ""; }

// Input forms keep what they propose, questions answer No, pickers Cancel.
bool AnswerAtOnce(const DialogForm& form, DialogAnswer* answer) {
  std::fprintf(stderr, "Dialog (%d) %s: %s\n", form.kind, Text(form.title), Text(form.prompt));
  answer->text[0] = answer->password[0] = '\0';
  switch (form.kind) {
    case DIALOG_INPUT:
      Dialog_CopyText(answer->text, DIALOG_ANSWER_SIZE, form.defaultText);
      return true;
    case DIALOG_LOGIN:
      Dialog_CopyText(answer->text, DIALOG_ANSWER_SIZE, form.defaultText);
      Dialog_CopyText(answer->password, DIALOG_ANSWER_SIZE, form.defaultPassword);
      return true;
    case DIALOG_MESSAGE:
      return true;
    default:
      return false;
  }
}

bool CancelAtOnce(const FileDialogForm& form, char* path, int32_t size) {
  std::fprintf(stderr, "File dialog (%s) %s: cancelled\n", form.save ? "save" : "open", Text(form.filter));
  if (path && size > 0) path[0] = '\0';
  return false;
}

const DialogProvider kImmediate = {AnswerAtOnce, CancelAtOnce};

// The scripted provider's state.
struct Shown {
  int32_t kind;
  std::string title, prompt, defaultText, extra;
};
struct Answer {
  bool ok;
  std::string text, password;
};
struct Scripted {
  std::deque<Answer> answers;
  std::deque<std::string> paths;
  std::deque<std::string> errorButtons;
  std::vector<Shown> shown;
  const DialogProvider* savedProvider = nullptr;
  ErrorDialogProviderFn savedError = nullptr;
  bool installed = false;
};
Scripted& Script() {
  static Scripted s;
  return s;
}

bool ScriptedShow(const DialogForm& form, DialogAnswer* answer) {
  Scripted& s = Script();
  s.shown.push_back({form.kind, Text(form.title), Text(form.prompt), Text(form.defaultText),
                     Text(form.defaultPassword)});
  if (s.answers.empty()) return AnswerAtOnce(form, answer);
  const Answer a = s.answers.front();
  s.answers.pop_front();
  Dialog_CopyText(answer->text, DIALOG_ANSWER_SIZE, a.text.c_str());
  Dialog_CopyText(answer->password, DIALOG_ANSWER_SIZE, a.password.c_str());
  return a.ok;
}

bool ScriptedChooseFile(const FileDialogForm& form, char* path, int32_t size) {
  Scripted& s = Script();
  s.shown.push_back({-1, Text(form.title), Text(form.filter), Text(form.defaultName), Text(form.defaultExtension)});
  if (s.paths.empty()) return CancelAtOnce(form, path, size);
  const std::string chosen = s.paths.front();
  s.paths.pop_front();
  Dialog_CopyText(path, size, chosen.c_str());
  return !chosen.empty();
}

int ScriptedError(ErrorForm* form) {
  Scripted& s = Script();
  s.shown.push_back({-2, "Code Error", form && form->text ? form->text : "", "", form && form->mayIgnore ? "Ignore" : ""});
  while (!s.errorButtons.empty()) {
    const std::string button = s.errorButtons.front();
    s.errorButtons.pop_front();
    if (button == "Abort") return ERROR_DIALOG_ABORT;
    if (button == "Ignore" && form && form->mayIgnore) return ERROR_DIALOG_IGNORE;
    if (button == "Copy") ErrorForm_Copy(form);
    if (button == "Clear") ErrorForm_Clear(form);
  }
  return ERROR_DIALOG_ABORT;  // as without a display
}

const DialogProvider kScripted = {ScriptedShow, ScriptedChooseFile};

}  // namespace

const DialogProvider* g_DialogProvider = &kImmediate;

bool Dialog_Show(const DialogForm& form, DialogAnswer* answer) {
  const DialogProvider* p = g_DialogProvider && g_DialogProvider->show ? g_DialogProvider : &kImmediate;
  answer->text[0] = answer->password[0] = '\0';
  return p->show(form, answer);
}

bool Dialog_ChooseFile(const FileDialogForm& form, char* path, int32_t size) {
  if (!path || size <= 0) return false;
  path[0] = '\0';
  const DialogProvider* p = g_DialogProvider && g_DialogProvider->chooseFile ? g_DialogProvider : &kImmediate;
  const bool chosen = p->chooseFile(form, path, size);
  path[size - 1] = '\0';
  return chosen && path[0];
}

void Dialog_CopyText(char* out, int32_t size, const char* text) {
  if (!out || size <= 0) return;
  text = Text(text);
  size_t keep = strnlen(text, static_cast<size_t>(size));
  if (keep >= static_cast<size_t>(size)) {
    keep = static_cast<size_t>(size) - 1;
    // Never leave half a character: step back over continuation bytes to a lead byte.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  std::memcpy(out, text, keep);
  out[keep] = '\0';
}

void Dialog_FilterExtension(const char* filter, char* out, int32_t size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  const char* bar = filter ? std::strchr(filter, '|') : nullptr;
  const char* dot = bar ? std::strchr(bar + 1, '.') : nullptr;
  if (!dot) return;
  ++dot;
  size_t n = std::strcspn(dot, "|;");
  if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
  std::memcpy(out, dot, n);
  out[n] = '\0';
  if (std::strchr(out, '*')) out[0] = '\0';  // "*.*" proposes nothing
}

void ErrorForm_Copy(const ErrorForm* form) {
  if (form && form->text) Clipboard_SetText(form->text);
}

void ErrorForm_Clear(ErrorForm* form) {
  if (!form || !form->text) return;
  if (form->freeText) form->freeText(form->text);
  form->text = nullptr;
}

void DialogScript_Install() {
  Scripted& s = Script();
  s.answers.clear();
  s.paths.clear();
  s.errorButtons.clear();
  s.shown.clear();
  if (s.installed) return;
  s.savedProvider = g_DialogProvider;
  s.savedError = g_ErrorDialogProvider;
  g_DialogProvider = &kScripted;
  g_ErrorDialogProvider = ScriptedError;
  s.installed = true;
}

void DialogScript_Uninstall() {
  Scripted& s = Script();
  if (!s.installed) return;
  g_DialogProvider = s.savedProvider;
  g_ErrorDialogProvider = s.savedError;
  s.installed = false;
  s.answers.clear();
  s.paths.clear();
  s.errorButtons.clear();
  s.shown.clear();
}

void DialogScript_Answer(bool ok, const char* text, const char* password) {
  Script().answers.push_back({ok, Text(text), Text(password)});
}

void DialogScript_ChooseFile(const char* path) { Script().paths.emplace_back(Text(path)); }

void DialogScript_ErrorButtons(const char* buttons) {
  std::string all = Text(buttons);
  size_t at = 0;
  while (at < all.size()) {
    const size_t end = all.find(' ', at);
    const std::string word = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!word.empty()) Script().errorButtons.push_back(word);
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

int32_t DialogScript_ShownCount() { return static_cast<int32_t>(Script().shown.size()); }

DialogScriptShown DialogScript_Shown(int32_t i) {
  const Scripted& s = Script();
  if (i < 0 || i >= static_cast<int32_t>(s.shown.size())) return {0, "", "", "", ""};
  const Shown& f = s.shown[static_cast<size_t>(i)];
  return {f.kind, f.title.c_str(), f.prompt.c_str(), f.defaultText.c_str(), f.extra.c_str()};
}
