// The dialog built-ins: modal messages, questions and input, the asynchronous forms with their
// queue and "Dialog" events, show_error, and the file pickers.
#include "engine/runner/builtins/dialog_builtins.h"

#include <cstring>
#include <deque>
#include <string>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/parse_number.h"
#include "engine/core/rvalue.h"
#include "engine/io/allow_list.h"
#include "engine/io/async_requests.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/message_box.h"
#include "engine/platform/mutex.h"
#include "engine/platform/runner_options.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/debug/debugger.h"
#include "engine/runner/runner_services.h"

namespace {

#define DLG_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

constexpr int32_t kDialogSubtype = 63;

MutexSlot s_HttpMutex;

const char* S(const RValue* args, int argc, int n) { return n < argc ? Arg_GetString(args, n) : ""; }

// The text of an argument that may be a number (a default answer): copied, since the next
// argument read may reuse the scratch area.
std::string Owned(const RValue* args, int argc, int n) { return S(args, argc, n); }

const char* Caption() {
  const char* c = Window_GetCaption();
  return c ? c : "";
}

double Number(const char* text) {
  double d = 0;
  return String_ParseReal(text, &d) ? d : 0.0;
}

void ClearInput() { RUNNER_SERVICE(clearInput); }

struct DialogRequest;
std::deque<DialogRequest*> s_Queue;  // oldest first: the form on screen is the front one
int32_t s_OpenId = -1;               // the request whose form is open, -1 for none

int ProcessDialog(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex);

struct DialogRequest final : HTTP_REQ_CONTEXT {
  DialogRequest(int32_t kind_, const char* title_, const char* prompt_, const char* default_)
      : HTTP_REQ_CONTEXT(nullptr, 0, ProcessDialog, nullptr, nullptr, true),
        kind(kind_), title(title_), prompt(prompt_), defaultText(default_) {}
  ~DialogRequest() override {
    MutexLock http(s_HttpMutex, "HttpMutex");
    for (auto it = s_Queue.begin(); it != s_Queue.end(); ++it)
      if (*it == this) {
        s_Queue.erase(it);
        break;
      }
    if (s_OpenId == id) s_OpenId = -1;
  }
  int32_t kind;
  std::string title, prompt, defaultText;
  int32_t statusValue = 0;
  std::string answer;
};

// Stores the closed form's answer in its request, when the request still exists.
void CompleteForm(int32_t id, int32_t statusValue, const char* answer) {
  MutexLock http(s_HttpMutex, "HttpMutex");
  if (s_OpenId == id) s_OpenId = -1;
  for (DialogRequest* r : s_Queue) {
    if (r->id != id) continue;
    r->statusValue = statusValue;
    r->answer = answer ? answer : "";
    r->received = static_cast<int32_t>(r->answer.size());
    r->state = HTTP_STATE_FINISHED;
    return;
  }
}

// Shows the oldest waiting form; the provider closes it before it returns.
void OpenOldest() {
  DialogRequest* r = nullptr;
  {
    MutexLock http(s_HttpMutex, "HttpMutex");
    if (s_OpenId >= 0) return;
    for (DialogRequest* q : s_Queue)
      if (q->state != HTTP_STATE_FINISHED) {
        r = q;
        break;
      }
    if (!r) return;
    s_OpenId = r->id;
  }
  const int32_t id = r->id;
  auto* answer = new DialogAnswer;
  DialogForm form{r->kind, r->title.c_str(), r->prompt.c_str(), r->defaultText.c_str(), ""};
  if (r->kind == DIALOG_LOGIN) form = {DIALOG_LOGIN, "Login", "", r->title.c_str(), r->prompt.c_str()};
  const bool ok = Dialog_Show(form, answer);
  int32_t status = ok ? 1 : 0;
  std::string text;
  switch (r->kind) {
    case DIALOG_MESSAGE:
      text = ok ? "OK" : "";
      status = 1;  // the message form has OK only
      break;
    case DIALOG_QUESTION:
      text = ok ? "1" : "";
      break;
    case DIALOG_LOGIN:
      if (ok) {
        text = std::string(answer->text) + '#' + answer->password;
        const size_t user = std::strlen(answer->text);
        status = user ? static_cast<int32_t>(user) + 1 : 0;
      } else {
        status = 0;
      }
      break;
    default:
      if (ok) text = answer->text;
      break;
  }
  delete answer;
  CompleteForm(id, status, text.c_str());
}

int ProcessDialog(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex) {
  auto* r = static_cast<DialogRequest*>(request);
  const double id = r->id;
  const char* answer = r->answer.c_str();
  switch (r->kind) {
    case DIALOG_INPUT:
      *mapIndex = DsMap_CreateFromPairs(4, "id", id, nullptr, "status", r->statusValue ? 1.0 : 0.0, nullptr,
                                        "result", 0.0, answer, "value", Number(answer), nullptr);
      break;
    case DIALOG_LOGIN: {
      // The user name is as long as the status says, so a '#' in the password stays its own.
      std::string user, password;
      if (!r->answer.empty()) {
        size_t userLength = r->statusValue > 0 ? static_cast<size_t>(r->statusValue - 1) : 0;
        if (userLength > r->answer.size()) userLength = r->answer.size();
        user = r->answer.substr(0, userLength);
        if (userLength < r->answer.size()) password = r->answer.substr(userLength + 1);
      }
      *mapIndex = DsMap_CreateFromPairs(4, "id", id, nullptr, "username", 0.0, user.c_str(), "password", 0.0,
                                        password.c_str(), "status", r->statusValue > 0 ? 1.0 : 0.0, nullptr);
      break;
    }
    default:
      *mapIndex = DsMap_CreateFromPairs(2, "id", id, nullptr, "status", r->statusValue ? 1.0 : 0.0, nullptr);
      break;
  }
  {
    MutexLock http(s_HttpMutex, "HttpMutex");
    for (auto it = s_Queue.begin(); it != s_Queue.end(); ++it)
      if (*it == r) {
        s_Queue.erase(it);
        break;
      }
  }
  OpenOldest();
  return kDialogSubtype;
}

int32_t Queue(int32_t kind, const char* title, const char* prompt, const char* defaultText) {
  auto* r = new DialogRequest(kind, title, prompt, defaultText);
  bool first = false;
  {
    MutexLock http(s_HttpMutex, "HttpMutex");
    first = s_Queue.empty();
    s_Queue.push_back(r);
  }
  const int32_t id = r->id;
  if (first) OpenOldest();
  return id;
}

// While a modal form holds the main thread a connected debugger is served from its own thread.
struct DebuggerServed {
  const bool on = Debug_IsConnected();
  DebuggerServed() {
    if (!on) return;
    if (g_RunnerOptions.newFormat) Debug_AddMessage(1, "Show modal dialog");
    Debug_StartThread();
  }
  ~DebuggerServed() {
    if (on) Debug_StopThread();
  }
  DebuggerServed(const DebuggerServed&) = delete;
  DebuggerServed& operator=(const DebuggerServed&) = delete;
};

// A modal form through the provider.
bool Modal(int32_t kind, const char* prompt, const char* defaultText, std::string* answer) {
  const DebuggerServed served;
  auto* a = new DialogAnswer;
  const DialogForm form{kind, Caption(), prompt, defaultText, ""};
  const bool ok = Dialog_Show(form, a);
  if (answer) *answer = ok ? a->text : "";
  delete a;
  ClearInput();
  return ok;
}

DLG_FN(ShowMessage) {
  (void)result;
  const DebuggerServed served;
  ShowMessageBox(S(args, argc, 0));
  ClearInput();
}

DLG_FN(ShowQuestion) {
  const std::string prompt = Owned(args, argc, 0);
  const bool yes = Modal(DIALOG_QUESTION, prompt.c_str(), "", nullptr);
  g_DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
  RValueFree(&result);
  RValueFromReal(&result, yes ? 1.0 : 0.0);
}

DLG_FN(GetInteger) {
  const std::string prompt = Owned(args, argc, 0), def = Owned(args, argc, 1);
  std::string answer;
  if (!Modal(DIALOG_INPUT, prompt.c_str(), def.c_str(), &answer)) return;  // Cancel: undefined
  RValueFree(&result);
  RValueFromReal(&result, Number(answer.c_str()));
}

DLG_FN(GetString) {
  const std::string prompt = Owned(args, argc, 0), def = Owned(args, argc, 1);
  std::string answer;
  Modal(DIALOG_INPUT, prompt.c_str(), def.c_str(), &answer);
  RValueFree(&result);
  RValueInitString(&result, answer.c_str());
}

void ReturnId(RValue& result, int32_t id) {
  RValueFree(&result);
  RValueFromReal(&result, id);
}

DLG_FN(ShowMessageAsync) {
  const std::string prompt = Owned(args, argc, 0);
  ReturnId(result, Queue(DIALOG_MESSAGE, Caption(), prompt.c_str(), ""));
  ClearInput();
}

DLG_FN(ShowQuestionAsync) {
  const std::string prompt = Owned(args, argc, 0);
  ReturnId(result, Queue(DIALOG_QUESTION, Caption(), prompt.c_str(), ""));
  ClearInput();
}

DLG_FN(GetInputAsync) {
  const std::string prompt = Owned(args, argc, 0), def = Owned(args, argc, 1);
  ReturnId(result, Queue(DIALOG_INPUT, Caption(), prompt.c_str(), def.c_str()));
}

DLG_FN(GetLoginAsync) {
  // The login request keeps the default user name as its title and the password as its prompt.
  const std::string user = Owned(args, argc, 0), password = Owned(args, argc, 1);
  ReturnId(result, Queue(DIALOG_LOGIN, user.c_str(), password.c_str(), ""));
}

DLG_FN(ShowError) {
  (void)result;
  const std::string text = Owned(args, argc, 0);
  if (Debug_IsConnected()) Debug_AddMessage(1, "Show error");
  Error_Raise("%s", text.c_str());
}

void ChooseFile(RValue& result, bool save, int argc, RValue* args, bool ext) {
  const std::string filter = Owned(args, argc, 0), name = Owned(args, argc, 1);
  const std::string directory = ext ? Owned(args, argc, 2) : "", title = ext ? Owned(args, argc, 3) : "";
  char extension[260];
  if (save)
    Dialog_FilterExtension(filter.c_str(), extension, sizeof extension);
  else
    extension[0] = '\0';
  const FileDialogForm form{save, filter.c_str(), name.c_str(), directory.c_str(), title.c_str(), extension};
  char path[DIALOG_PATH_SIZE];
  const bool chosen = Dialog_ChooseFile(form, path, sizeof path);
  if (chosen) AllowList_Add(save ? &g_WriteAllowList : &g_ReadAllowList, path, false);
  ClearInput();
  RValueFree(&result);
  RValueInitString(&result, chosen ? path : "");
}

DLG_FN(GetOpenFilename) { ChooseFile(result, false, argc, args, false); }
DLG_FN(GetOpenFilenameExt) { ChooseFile(result, false, argc, args, true); }
DLG_FN(GetSaveFilename) { ChooseFile(result, true, argc, args, false); }
DLG_FN(GetSaveFilenameExt) { ChooseFile(result, true, argc, args, true); }

}  // namespace

void DialogBuiltins_Register() {
  Function_Add("show_message", ShowMessage, 1);
  Function_Add("show_message_async", ShowMessageAsync, 1);
  Function_Add("show_question", ShowQuestion, 1);
  Function_Add("show_question_async", ShowQuestionAsync, 1);
  Function_Add("show_error", ShowError, 2);
  Function_Add("get_integer", GetInteger, 2);
  Function_Add("get_string", GetString, 2);
  Function_Add("get_integer_async", GetInputAsync, 2);
  Function_Add("get_string_async", GetInputAsync, 2);
  Function_Add("get_login_async", GetLoginAsync, 2);
}

void DialogBuiltins_RegisterFileDialogs() {
  Function_Add("get_open_filename", GetOpenFilename, 2);
  Function_Add("get_open_filename_ext", GetOpenFilenameExt, 4);
  Function_Add("get_save_filename", GetSaveFilename, 2);
  Function_Add("get_save_filename_ext", GetSaveFilenameExt, 4);
}
