// Typed access to a built-in's arguments: misuse is reported in the built-in's own terms, its
// name, the argument's number counted from 1 and the kind found.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

struct RValue;
class KXObjectBase;
class RefDynamicArrayOfRValue;

// Each reads args[n] (n counted from 0). A number in text that begins with a digit, and a
// struct, are first converted by the script language's own rules (JS_ToNumber), so "12abc"
// reads as NaN. After a report that returns (errors suppressed) the result is 0, false,
// null, -1 (Arg_GetPtrOrNumber) or the empty text.
bool Arg_GetBool(const RValue* args, int n);
double Arg_GetReal(const RValue* args, int n);
float Arg_GetFloat(const RValue* args, int n);       // also takes "-" and a digit
int32_t Arg_GetInt32(const RValue* args, int n);     // the low 32 bits: 4294967295 gives -1
uint32_t Arg_GetUInt32(const RValue* args, int n);
int64_t Arg_GetInt64(const RValue* args, int n);     // hexadecimal texts keep all 64 bits
void* Arg_GetPtr(const RValue* args, int n);
int64_t Arg_GetPtrOrNumber(const RValue* args, int n);
// A string's own text; most other kinds as their printed form, which lives in the scratch
// arena and stays valid until the end of the frame.
const char* Arg_GetString(const RValue* args, int n);
KXObjectBase* Arg_GetStruct(const RValue* args, int n);  // a struct, not an instance
RefDynamicArrayOfRValue* Arg_GetArray(const RValue* args, int n, bool refuseImmutable);
// A method value as it is, or a number naming a function made into a method value in the
// scratch arena.
const RValue* Arg_GetMethod(const RValue* args, int n, KXObjectBase* self, KXObjectBase* other);

// Numbers that name functions: the function table installs these once it exists. Until then
// no number names a function and only method values pass Arg_GetMethod.
// True for a built-in index below the built-in count, or 100000 + the index of a script.
using ArgFunctionIndexTestFn = bool (*)(int64_t index);
extern ArgFunctionIndexTestFn g_ArgIsFunctionIndex;
// The `method` built-in, called with (undefined, the index as a number).
extern TSLBuiltinFn g_ArgMethodBuiltin;
