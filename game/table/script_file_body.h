// The body every script file gets unless the game code writes its own: the file's global of
// the script's name becomes a method of the script, bound to self (the global object).
#pragma once
#include <cstdint>

class KXObjectBase;
struct RValue;

// self: the table entry of the body itself (its stack-trace name); var: the variable record of
// the global; script: the table entry of the script, read at every run so a double put there
// is what gets bound.
RValue* ScriptFile_Bind(int32_t self, int32_t var, int32_t script, KXObjectBase* object, RValue* result);

template <int32_t Self, int32_t Var, int32_t Script>
RValue* ScriptFileBody(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  return ScriptFile_Bind(Self, Var, Script, self, result);
}
