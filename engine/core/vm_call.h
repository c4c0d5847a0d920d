// The calls compiled code makes into the runtime: built-ins by index, method values, script
// function objects, methods of compiled functions, new values and the small helpers of the
// calling interface.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

struct RValue;
class KXObjectBase;

// Calls built-in index with argc arguments copied bit for bit (the callee borrows them). The
// result's old reference is released and the result made undefined before the call; the
// current built-in names the entry for the call. An index outside the table is raised.
RValue* VM_CallBuiltIn(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc,
                       int32_t index, RValue** args);
// Calls a method value, or a number naming a built-in or a script. Anything else raises
// "argument is not a method, unable to call" and leaves result as it was.
RValue* VM_CallMethod(KXObjectBase* self, KXObjectBase* other, RValue* result, int argc,
                      const RValue* method, RValue** args);
// Method_Invoke for a method value; 1 (nothing called) for any other value.
int Method_CallIfMethod(KXObjectBase* self, KXObjectBase* other, RValue* result, const RValue* value,
                        int argc, RValue* values);
int Method_CallIfMethodOnSelf(KXObjectBase* self, RValue* result, const RValue* value, int argc,
                              RValue* values);

// True for a built-in index inside the table or 100000 + the index of a script.
bool VM_IsFunctionIndex(int64_t index);
// Makes out (fresh storage) an unbound method of a built-in index or a script id; false, with
// out undefined, when the index names neither.
bool VM_MakeMethodFromIndex(RValue* out, int64_t index);

// The function object of script id (100000 + index), made on first use; null below 100000 and
// for ids naming neither a script nor a code entry.
KXObjectBase* VM_GetScriptFunction(int32_t id);
// The id VM_GetScriptFunction last found an object for, -1 after VM_ClearCaches: a script
// calling itself again finds its function object made without a lookup.
extern int32_t g_LastScriptFunctionId;
// Makes out (fresh storage) a method of a compiled script function, bound to boundSelf when
// given; a constructor when its script's code index says so.
void VM_MakeMethod(RValue* out, TSLScriptFn function, KXObjectBase* boundSelf);
// Fresh storage made a struct value of a new, empty method object / struct.
void VM_NewMethodValue(RValue* out);
void RValueNewStruct(RValue* out);
// A memory manager copy of text; null for null.
char* VM_StrDup(const char* text);

// Forget the script-function and method-to-script caches (the scripts are being freed).
void VM_ClearCaches();
// Also run by VM_ClearCaches: caches kept outside core that point at scripts (the method cache).
extern void (*g_VMClearCachesHook)();

// The object's variable lookups as compiled code calls them.
RValue* KXObjectBase_CallGetVariable(KXObjectBase* object, int32_t id);
RValue* KXObjectBase_CallGetOwnVariable(KXObjectBase* object, int32_t id);
// The pointer held in the first field of a runtime record.
void* ReturnFirstField(const void* record);
// The one body of every event whose compiled code is empty.
void EmptyEventBody(KXObjectBase* self, KXObjectBase* other);
