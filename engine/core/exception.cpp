// Script exceptions: building the exception struct, script throws, the unhandled path.
#include "engine/core/exception.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/script_ref.h"
#include "engine/core/value_text.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/platform/console.h"
#include "engine/core/runtime_error.h"

ExceptionUnwindFn g_ExceptionUnwind = nullptr;
bool g_ExceptionUnwinding = false;

namespace {

constexpr uint32_t kDataAttributes = 7;  // enumerable, configurable, writable
constexpr int kBannerWidth = 92;
const char* const kMembers[] = {"message", "longMessage", "script", "line", "stacktrace"};

RValue s_Handler = {{0}, 0, RVK_UNDEFINED};

RValue Blank() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = RVK_UNDEFINED;
  return v;
}

struct Held {  // releases a value however the scope ends
  RValue v = Blank();
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { RValueDestroy(&v); }
};

struct Block {  // a memory manager block freed however the scope ends
  char* p = nullptr;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { VN_FREE(p); }
};

// A print buffer freed however the scope ends, unless Take() handed it on.
struct Printed {
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  Printed() = default;
  Printed(const Printed&) = delete;
  Printed& operator=(const Printed&) = delete;
  ~Printed() { VN_FREE(start); }
  void Add(const char* text) { Text_AppendToBuffer(&write, &start, &capacity, text); }
  void AddValue(const RValue* v) { RValueAppendText(&write, &start, &capacity, v); }
  char* Take() {
    char* p = start;
    start = write = nullptr;
    capacity = 0;
    return p;
  }
};

const RValue* Member(KXObjectBase* o, const char* name) {
  const int32_t id = VarName_Find(name);
  if (!o || id < 0) return nullptr;
  return o->slots && id < o->slotCount ? &o->slots[id] : o->FindHashedVariable(id);
}

const char* TextOf(const RValue* v) {
  return v && RValueKindOf(v) == RVK_STRING && v->pRefString ? v->pRefString->text : nullptr;
}

void AddRule(Printed* out) {
  char rule[kBannerWidth + 2];
  std::memset(rule, '#', kBannerWidth);
  rule[kBannerWidth] = '\n';
  rule[kBannerWidth + 1] = '\0';
  out->Add(rule);
}

// toString of exception structs: "{ message : ..., ... }" over the members present.
void ExceptionToString(RValue& result, KXObjectBase* self, KXObjectBase*, int, RValue*) {
  Printed text;
  text.Add("{ ");
  bool first = true;
  for (const char* name : kMembers) {
    const RValue* v = Member(self, name);
    if (!v || RValueKindOf(v) == RVK_UNSET) continue;
    if (!first) text.Add(", ");
    first = false;
    text.Add(name);
    text.Add(" : ");
    text.AddValue(v);
  }
  text.Add(" }");
  RValueSetString(&result, text.start);
}

KXObjectBase* MakePrototype() {
  KXObjectBase* proto = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  proto->className = "[[KXTSLException]]";
  proto->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
  auto* toString = new CScriptRef();
  toString->className = "Function";
  toString->builtin = ExceptionToString;
  toString->name = "toString";
  proto->AddObject("toString", toString, 6);  // not enumerable
  return proto;
}

[[noreturn]] void EndProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

bool IsCallable(const RValue* v) {
  return RValueKindOf(v) == RVK_STRUCT && v->pObj && v->pObj->objectKind == OBJECT_KIND_METHOD;
}

int RunHandler(const KXTSLException& exception) {
  Held result;
  RValueFromReal(&result.v, 1.0);
  Held argument;
  RValueCopyConstruct(&argument.v, &exception.value);
  Held handler;  // a copy: the handler may replace itself
  RValueCopyConstruct(&handler.v, &s_Handler);
  RValue* args[1] = {&argument.v};
  VM_CallMethod(g_GlobalObject, g_GlobalObject, &result.v, 1, &handler.v, args);
  g_ErrorsSuppressed = true;
  return RValueToInt32(&result.v);
}

}  // namespace

void Exception_BuildStruct(RValue* out, const char* message, const char* longMessage,
                           const char* script, int32_t line, char** texts, int32_t count) {
  KXObjectBase* proto = MakePrototype();
  KXObjectBase* e = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  e->className = "KXTSLException";
  e->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
  e->prototype = proto;
  GC_WriteBarrier(e, proto);
  out->v64 = 0;
  out->flags = 0;
  out->kind = RVK_STRUCT;
  out->pObj = e;
  e->AddString("message", message ? message : "", kDataAttributes);
  e->AddString("longMessage", longMessage ? longMessage : "", kDataAttributes);
  e->AddString("script", script ? script : "unknown", kDataAttributes);
  e->AddReal("line", static_cast<double>(line), kDataAttributes);

  RefDynamicArrayOfRValue* array = Array_CreateEmpty();
  Held stack;
  stack.v.kind = RVK_ARRAY;
  stack.v.pArray = array;
  if (count > 0 && Array_SetLength(array, count)) {
    for (int32_t i = count - 1; i >= 0; --i) RValueInitString(&array->items[i], texts[i]);
  }
  for (int32_t i = 0; i < count; ++i) VN_FREE(texts[i]);
  VN_FREE(texts);
  e->AddRValue("stacktrace", &stack.v, kDataAttributes);
}

bool Exception_IsErrorStruct(const RValue* value) {
  return RValueKindOf(value) == RVK_STRUCT && value->pObj && value->pObj->className &&
         std::strcmp(value->pObj->className, "KXTSLException") == 0;
}

char* Exception_ReportText(const RValue* thrown) {
  Printed text;
  if (Exception_IsErrorStruct(thrown)) {
    AddRule(&text);
    text.Add(TextOf(Member(thrown->pObj, "longMessage")));
    AddRule(&text);
    const RValue* stack = Member(thrown->pObj, "stacktrace");
    if (stack && RValueKindOf(stack) == RVK_ARRAY && stack->pArray) {
      for (int32_t i = 0; i < stack->pArray->length; ++i) {
        text.Add(TextOf(&stack->pArray->items[i]));
        text.Add("\n");
      }
    }
  } else {
    text.AddValue(thrown);  // may raise for an unset value
    text.Add("\n");
  }
  return text.Take();
}

namespace {
UnhandledEndFn s_UnhandledEnd = nullptr;
}  // namespace

void Exception_SetUnhandledEnd(UnhandledEndFn end) { s_UnhandledEnd = end; }

[[noreturn]] void Exception_HandleUnhandled(const KXTSLException& exception) {
  static bool s_Running = false;
  if (s_Running) {
    const char* message = exception.Message();
    std::fprintf(stderr, "Unhandled exception while ending the game: %s\n", message ? message : "");
    EndProcess(1);
  }
  s_Running = true;
  int code = 1;
  try {
    if (IsCallable(&s_Handler)) {
      code = RunHandler(exception);
    } else {
      Block text;
      text.p = Exception_ReportText(&exception.value);
      ShowErrorReport(text.p ? text.p : "", true);
    }
  } catch (const KXTSLException& second) {
    const char* message = second.Message();
    std::fprintf(stderr, "Unhandled exception while ending the game: %s\n", message ? message : "");
    code = 1;
  } catch (...) {
    code = 1;
  }
  if (s_UnhandledEnd) {
    s_Running = false;  // the driver goes on and may meet another
    const char* message = exception.Message();
    s_UnhandledEnd(code, message ? message : "");
  }
  EndProcess(code);
}

const RValue* Exception_GetUnhandledHandler() { return &s_Handler; }

void Exception_SetUnhandledHandler(const RValue* handler, RValue* old) {
  RValueCopyConstruct(old, &s_Handler);
  if (RValueKindOf(&s_Handler) == RVK_STRUCT && s_Handler.pObj) GC_RemoveRootObject(s_Handler.pObj);
  if (RValueKindOf(handler) == RVK_STRUCT && handler->pObj) GC_AddRootObject(handler->pObj);
  RValueAssign(&s_Handler, handler);
}

void VM_Throw(const RValue* value) {
  if (g_ExceptionUnwind && g_ExceptionUnwind(value)) return;
  if (Exception_IsErrorStruct(value)) throw KXTSLException(value);
  Printed text;
  text.AddValue(value);
  const RValue* callstack =
      RValueKindOf(value) == RVK_STRUCT ? Member(value->pObj, "callstack") : nullptr;
  const char* shown = text.start ? text.start : "";
  if (TextOf(callstack)) {
    Error_Raise("Unable to find a handler for exception %s\n%s\n", shown, TextOf(callstack));
  } else {
    Error_Raise("Unable to find a handler for exception %s\n", shown);
  }
}

KXObjectBase* Locals_Create(int32_t slotCount) {
  KXObjectBase* o = KXObjectBase_Alloc(slotCount, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  o->className = "Locals";
  o->prototype = nullptr;
  return o;
}

void Console_Printf(const char* format, ...) {
  if (!format) return;
  char wide[ERROR_TEXT_MAX + 4];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(wide, sizeof wide, format, args);
  va_end(args);
  const size_t keep = n > 0 ? Error_CutLength(wide, ERROR_TEXT_MAX - 1) : 0;
  wide[keep] = '\0';
  g_DebugConsole->Output("%s", wide);
}
