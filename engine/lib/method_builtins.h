// Type tests, kind names, conversions, method values and weak references for scripts.
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;

#define VN_METHOD_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

VN_METHOD_BUILTIN(F_IsBool);
VN_METHOD_BUILTIN(F_IsReal);
VN_METHOD_BUILTIN(F_IsNumeric);
VN_METHOD_BUILTIN(F_IsString);
VN_METHOD_BUILTIN(F_IsArray);
VN_METHOD_BUILTIN(F_IsUndefined);
VN_METHOD_BUILTIN(F_IsInt32);
VN_METHOD_BUILTIN(F_IsInt64);
VN_METHOD_BUILTIN(F_IsPtr);
VN_METHOD_BUILTIN(F_IsStruct);
VN_METHOD_BUILTIN(F_IsCallable);
VN_METHOD_BUILTIN(F_KxAsm);
VN_METHOD_BUILTIN(F_Method);
VN_METHOD_BUILTIN(F_MethodGetIndex);
VN_METHOD_BUILTIN(F_MethodGetSelf);
VN_METHOD_BUILTIN(F_MethodCall);
VN_METHOD_BUILTIN(F_IsMethod);
VN_METHOD_BUILTIN(F_IsNan);
VN_METHOD_BUILTIN(F_IsInfinity);
VN_METHOD_BUILTIN(F_Typeof);
VN_METHOD_BUILTIN(F_Instanceof);
VN_METHOD_BUILTIN(F_IsInstanceof);

VN_METHOD_BUILTIN(F_Real);
VN_METHOD_BUILTIN(F_Bool);
VN_METHOD_BUILTIN(F_Int64);
VN_METHOD_BUILTIN(F_Ptr);

VN_METHOD_BUILTIN(F_WeakRefCreate);
VN_METHOD_BUILTIN(F_WeakRefAlive);
VN_METHOD_BUILTIN(F_WeakRefAnyAlive);

#undef VN_METHOD_BUILTIN

// The function index a method value names: 100000 + a script's index, a built-in's table
// position (the last entry of that function), or -1. The value must hold a method object.
int32_t Method_GetFunctionIndex(const RValue* method);
// A new unbound method of a built-in's table position or 100000 + a script's index, never
// the shared one `method` hands out; false (out untouched) when the index names nothing.
bool Method_CreateFromIndex(RValue* out, int32_t index);

// Forgets the unbound methods made from function indexes and lets the collector have them
// (the scripts they name are being freed, or the program ends).
void Method_FreeCache();
int32_t Method_CacheCount();

// What the method built-ins need to know of instances; the runner fills it in. Without it a
// bound instance reads back as the instance itself and matches no object name.
struct MethodInstanceSeam {
  int32_t (*id)(const KXObjectBase* instance);
  const char* (*objectName)(const KXObjectBase* instance);  // its object definition's name
};
extern const MethodInstanceSeam* g_MethodInstanceSeam;
