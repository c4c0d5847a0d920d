// Runtime error reporting: the long message, the exception or the report, the error dialog's
// layout and the error state.
#include "engine/core/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/instance_seam.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/stack_trace.h"
#include "engine/core/vm_call.h"
#include "engine/platform/console.h"
#include "engine/core/event_names.h"

ErrorEventContext g_ErrorEventContext;
RuntimeErrorSettings g_RuntimeErrorSettings;
const RuntimeErrorSeam* g_RuntimeErrorSeam = nullptr;
bool g_ErrorAborting = false;
namespace {
void FreeFormText(char* text) { VN_FREE(text); }
}  // namespace
ErrorForm g_ErrorForm = {nullptr, false, FreeFormText};

namespace {

RefString* s_ErrorLast = nullptr;
bool s_Dispatching = false;  // building an exception: an error raised meanwhile is not rebuilt

constexpr int kRuleWidth = 43;
constexpr size_t kConsoleChunk = 8192;  // below the error stream's own formatting limit

const char* OrUndefined(const char* name) { return name ? name : "<undefined>"; }

const char* RoomName(int32_t room) {
  return g_RuntimeErrorSeam && g_RuntimeErrorSeam->roomName ? OrUndefined(g_RuntimeErrorSeam->roomName(room))
                                                            : "<undefined>";
}
const char* TimelineName(int32_t timeline) {
  return g_RuntimeErrorSeam && g_RuntimeErrorSeam->timelineName
             ? OrUndefined(g_RuntimeErrorSeam->timelineName(timeline))
             : "<undefined>";
}
const char* ObjectName(int32_t object) {
  return g_InstanceSeam && g_InstanceSeam->objectName && object >= 0
             ? OrUndefined(g_InstanceSeam->objectName(object))
             : "<undefined>";
}

bool InterpretedFrame(InterpretedFrameInfo* info) {
  return g_RuntimeErrorSeam && g_RuntimeErrorSeam->interpretedFrame &&
         g_RuntimeErrorSeam->interpretedFrame(info) && info->codeName;
}

// The number that ends a name such as tsl_Object_obj_a_Step_2, or fallback.
int32_t TrailingNumber(const char* name, int32_t fallback) {
  const size_t n = std::strlen(name);
  size_t i = n;
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i == n || n - i > 9) return fallback;
  int32_t value = 0;
  for (; i < n; ++i) value = value * 10 + (name[i] - '0');
  return value;
}

// Formats into out (size bytes) and cuts at a character boundary.
void FormatCut(char* out, int32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void FormatCut(char* out, int32_t size, const char* format, ...) {
  if (size <= 0) return;
  const size_t limit = static_cast<size_t>(size) - 1;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    out[0] = '\0';
    return;
  }
  auto* full = static_cast<char*>(VN_ALLOC(static_cast<size_t>(n) + 1));
  if (!full) {
    std::vsnprintf(out, static_cast<size_t>(size), format, again);
    va_end(again);
    return;
  }
  std::vsnprintf(full, static_cast<size_t>(n) + 1, format, again);
  va_end(again);
  const size_t keep = Error_CutLength(full, limit);
  std::memcpy(out, full, keep);
  out[keep] = '\0';
  VN_FREE(full);
}

void FormatLongMessage(const char* text, int32_t action, char* out, int32_t size) {
  const ErrorEventContext& c = g_ErrorEventContext;
  switch (c.eventType) {
    case ERROR_EVENT_ROOM_CREATION:
      FormatCut(out, size, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "", RoomName(c.room), text);
      break;
    case ERROR_EVENT_SHADER:
      FormatCut(out, size, "%s%s\n\n\n%s\n",
                c.shaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                 : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                c.shaderName ? c.shaderName : "", text);
      break;
    case ERROR_EVENT_TIMELINE:
      FormatCut(out, size, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "",
                action + 1, c.eventSubtype, TimelineName(c.eventObject), text);
      break;
    default:
      FormatCut(out, size, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action + 1,
                Event_GetName(c.eventType, c.eventSubtype), ObjectName(c.eventObject), text);
      break;
  }
}

// The action number: the event context's, or the number ending a bytecode object event's name.
int32_t ActionOf(const InterpretedFrameInfo* frame, bool haveFrame) {
  int32_t action = g_ErrorEventContext.eventAction;
  if (haveFrame && std::strncmp(frame->codeName, "tsl_Object_", 11) == 0)
    action = TrailingNumber(frame->codeName, action + 1) - 1;
  return action;
}

// The long message followed by "\n" and the bytecode frame's place, as the report shows it.
// A memory manager block, or null.
char* ComposeLongMessage(const char* text, const InterpretedFrameInfo* frame, bool haveFrame) {
  auto* message = static_cast<char*>(VN_ALLOC(LONG_MESSAGE_MAX));
  if (!message) return nullptr;
  FormatLongMessage(text, ActionOf(frame, haveFrame), message, LONG_MESSAGE_MAX);
  TErrStreamConsole stream;
  for (size_t at = 0, n = std::strlen(message); at < n;) {  // whole characters per piece
    const size_t piece = Error_CutLength(message + at, kConsoleChunk);
    stream.Output("%.*s", static_cast<int>(piece), message + at);
    at += piece > 0 ? piece : n - at;
  }
  stream.Output("\n");
  if (haveFrame) {
    if (frame->sourceLine) {
      stream.Output(" at %s (line %d) - %s\n", frame->codeName, frame->line, frame->sourceLine);
    } else {
      stream.Output("at %s\n", frame->codeName);
    }
  }
  VN_FREE(message);
  return stream.Text() ? VM_StrDup(stream.Text()) : nullptr;
}

struct Block {  // a memory manager block freed however the scope ends
  char* p = nullptr;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { VN_FREE(p); }
};

class DispatchScope {
 public:
  DispatchScope() { s_Dispatching = true; }
  ~DispatchScope() { s_Dispatching = false; }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

[[noreturn]] void ThrowText(const char* text) {
  RValue v;
  v.flags = 0;
  RValueInitString(&v, text);
  KXTSLException e(&v);
  RValueDestroy(&v);
  throw e;
}

}  // namespace

void RuntimeError_FormatLongMessage(const char* text, char* out, int32_t size) {
  InterpretedFrameInfo frame{};
  const bool haveFrame = InterpretedFrame(&frame);
  FormatLongMessage(text ? text : "", ActionOf(&frame, haveFrame), out, size);
}

RefString* RuntimeError_Last() { return s_ErrorLast; }

void RuntimeError_Reset() {
  g_ErrorAborting = false;
  g_ErrorOccurred = false;
  if (s_ErrorLast) RefString_Release(s_ErrorLast);
  s_ErrorLast = nullptr;
  VN_FREE(g_ErrorForm.text);
  g_ErrorForm.text = nullptr;
  g_ErrorForm.mayIgnore = false;
}

void ShowRuntimeError(const char* text, bool fatal, bool noThrow) {
  if (!text) text = "";
  // Without a game, and when building the exception itself failed: the text alone.
  if (s_Dispatching || (!noThrow && g_ErrorRaiseMode == ERROR_RAISE_TEXT)) ThrowText(text);
  InterpretedFrameInfo frame{};
  const bool haveFrame = InterpretedFrame(&frame);
  Block longMessage;
  longMessage.p = ComposeLongMessage(text, &frame, haveFrame);
  const char* shown = longMessage.p ? longMessage.p : text;
  if (!noThrow && g_ErrorRaiseMode == ERROR_RAISE_STRUCT) {
    RValue exception;
    {
      DispatchScope dispatching;
      int32_t count = 0;
      char** texts = StackTrace_CollectTexts(&count);
      const char* script = g_ScriptStackTop && g_ScriptStackTop->name ? g_ScriptStackTop->name
                           : haveFrame                                ? frame.codeName
                                                                      : "unknown";
      Exception_BuildStruct(&exception, text, shown, script, haveFrame ? frame.line : 0, texts, count);
    }
    KXTSLException e(&exception);
    RValueDestroy(&exception);
    throw e;
  }
  ShowErrorReport(shown, fatal);
}

void ShowErrorReport(const char* text, bool fatal) {
  if (g_ErrorAborting) return;
  if (!text) text = "";
  bool ends = g_RuntimeErrorSettings.allErrorsFatal || fatal;
  if (!g_RuntimeErrorSettings.headless && g_RuntimeErrorSettings.dialogOn) {
    const bool abort = ShowErrorDialog(text, !ends);
    if (!ends) ends = abort;
  }
  if (g_RuntimeErrorSeam && g_RuntimeErrorSeam->clearInput) g_RuntimeErrorSeam->clearInput();
  RefString* last = RefString_Create(text);
  if (s_ErrorLast) RefString_Release(s_ErrorLast);
  s_ErrorLast = last;
  if (!g_ErrorsSuppressed) g_ReleaseConsole->Output("ERROR!!! :: %s\n", text);
  g_ErrorOccurred = true;
  if (ends) {
    g_ErrorAborting = true;
    if (g_RuntimeErrorSeam && g_RuntimeErrorSeam->endGame) g_RuntimeErrorSeam->endGame();
  }
}

char* ErrorDialog_LayOutText(const char* text) {
  if (!text) text = "";
  static const char kBreak[] = "\r\n";
  size_t size = 2 + kRuleWidth + 2 + 1;  // measured first: a tab takes seven bytes
  for (const char* p = text; *p; ++p) size += *p == '\t' ? 7 : (*p == '\r' || *p == '\n') ? 2 : 1;
  auto* out = static_cast<char*>(VN_ALLOC(size));
  if (!out) return nullptr;
  char* w = out;
  std::memcpy(w, kBreak, 2);
  w += 2;
  std::memset(w, '_', kRuleWidth);
  w += kRuleWidth;
  std::memcpy(w, kBreak, 2);
  w += 2;
  for (const char* p = text; *p; ++p) {
    if (*p == '\t') {
      std::memset(w, ' ', 7);
      w += 7;
    } else if (*p == '\r' || *p == '\n') {
      std::memcpy(w, kBreak, 2);
      w += 2;
      if (p[1] == '\r' || p[1] == '\n') ++p;  // "\r\n", "\n\r" and a blank line: one break
    } else {
      *w++ = *p;
    }
  }
  *w = '\0';
  return out;
}

bool ShowErrorDialog(const char* text, bool mayIgnore) {
  char* laidOut = ErrorDialog_LayOutText(text);
  VN_FREE(g_ErrorForm.text);
  g_ErrorForm.text = laidOut;
  g_ErrorForm.mayIgnore = mayIgnore;
  if (g_RuntimeErrorSeam && g_RuntimeErrorSeam->debuggerShowError &&
      g_RuntimeErrorSeam->debuggerShowError(g_ErrorForm.text ? g_ErrorForm.text : ""))
    return false;
  return ErrorDialog_Show(&g_ErrorForm) == ERROR_DIALOG_ABORT;
}
