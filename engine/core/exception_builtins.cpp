// Built-ins of script exceptions: argument checks and messages; the behaviour is exception.cpp's.
#include "engine/core/exception_builtins.h"

#include <cstdio>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/stack_trace.h"
#include "engine/core/vm_call.h"

namespace {

constexpr int32_t kDefaultDepth = 100;

void SetUndefined(RValue* v) {
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
}

struct Held {
  RValue v;
  Held() {
    v.flags = 0;
    SetUndefined(&v);
  }
  ~Held() { RValueDestroy(&v); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

}  // namespace

void F_ExceptionUnhandledHandler(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Held handler;
  if (argc > 0) {
    const RValue* given = &args[0];
    if (RValueKindIn(given->kind, RVK_SET_NUMERIC)) {
      const int64_t index = RValueToInt64(given);
      if (!VM_MakeMethodFromIndex(&handler.v, index)) {
        Error_Raise("attempting to call invalid function with script index %d", static_cast<int32_t>(index));
        return;
      }
    } else if (RValueKindOf(given) != RVK_UNDEFINED) {
      const bool callable = RValueKindOf(given) == RVK_STRUCT && given->pObj &&
                            given->pObj->objectKind == OBJECT_KIND_METHOD;
      if (!callable) {
        Error_Raise("argument needs to be callable");
        return;
      }
      RValueAssign(&handler.v, given);
    }
  }
  Held old;
  Exception_SetUnhandledHandler(&handler.v, &old.v);
  RValueAssign(&result, &old.v);
}

void F_DebugGetCallstack(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  int32_t depth = argc > 0 ? Arg_GetInt32(args, 0) : kDefaultDepth;
  if (depth < 0) depth = 0;
  int32_t frames = StackTrace_Depth();
  if (frames > depth) frames = depth;
  RefDynamicArrayOfRValue* array = Array_CreateEmpty();
  array->owner = g_CurrentSelf;
  RValueDestroy(&result);
  result.v64 = 0;
  result.kind = RVK_ARRAY;
  result.pArray = array;
  if (!Array_SetLength(array, frames + 1)) {
    Error_Raise("Out of memory growing array to %d elements", frames + 1);
    return;
  }
  const ScriptStackFrame* f = g_ScriptStackTop;
  for (int32_t i = 0; i < frames; ++i, f = f->prev) {
    const char* name = f->name ? f->name : "<unknown>";
    if (f->line < 0) {
      RValueInitString(&array->items[i], name);
    } else {
      char text[1024];
      std::snprintf(text, sizeof text, "%s:%d", name, f->line + 1);
      RValueInitString(&array->items[i], text);
    }
  }
  RValueFromReal(&array->items[frames], 0.0);
}

void F_Throw(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValue undefined;
  undefined.flags = 0;
  SetUndefined(&undefined);
  VM_Throw(argc > 0 ? &args[0] : &undefined);
}

void ExceptionBuiltins_Register() {
  // The intrinsics registrar lists two of these in its own order: never add a name twice.
  if (Function_FindBuiltIn("exception_unhandled_handler") < 0)
    Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1);
  if (Function_FindBuiltIn("debug_get_callstack") < 0) Function_Add("debug_get_callstack", F_DebugGetCallstack, -1);
  if (Function_FindBuiltIn("@@throw@@") < 0) Function_Add("@@throw@@", F_Throw, 1);
}
