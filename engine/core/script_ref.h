// CScriptRef: method objects, and calling one.
#pragma once
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/tsl_function.h"

class CScriptRef : public KXObjectBase {
 public:
  CScriptRef();
  ~CScriptRef() override;

  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  void* script = nullptr;                   // bytecode script, or null
  TSLBuiltinFn builtin = nullptr;           // native built-in, or null
  TSLScriptFn function = nullptr;           // compiled script function, or null
  RValue staticValue;                       // unset, or a struct value
  RValue boundSelf;                         // unset, or a struct value
  KXObjectBase* functionObject = nullptr;   // made once per script
  void* hasInstanceHook = nullptr;
  void* constructHook = nullptr;
  const char* name = nullptr;
};

// The prototype every method shares (class "[[Method]]"), made on first use and kept
// alive by the root container.
KXObjectBase* Method_GetPrototype();

// Runs a method holding a bytecode script; the interpreter installs it. Null: nothing runs.
using MethodRunBytecodeFn = void (*)(KXObjectBase* self, KXObjectBase* other, RValue* result,
                                     CScriptRef* method, int argc, RValue* values);
extern MethodRunBytecodeFn g_MethodRunBytecode;

// Calls what the method holds with (self, other), self replaced by the method's bound self
// when it has one; the native forms run with self pushed as write owner. Answers 2 while a
// script exception is being unwound, else 0.
int Method_Invoke(KXObjectBase* self, KXObjectBase* other, RValue* result, CScriptRef* method,
                  int argc, RValue* values);
