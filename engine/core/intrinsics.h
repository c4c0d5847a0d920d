// The language intrinsics: the "@@...@@" built-ins behind array and object literals, self and
// other as values, new, typeof, instanceof, delete and try blocks, and their registrar.
#pragma once

struct RValue;
class KXObjectBase;

// Registers the intrinsics in their fixed order and connects the conversions and argument
// getters to the object model (struct numbers, numbers naming functions).
void Intrinsics_Register();
// Takes back the members the registration gave the shared prototypes, before the variable
// name table their keys come from is freed.
// Makes the shared prototypes and their members again under the current name ids: the data
// file's variable names replace the name table after the built-ins were registered.
void Intrinsics_RebindPrototypes();
void Intrinsics_Unregister();

// The first instance (or struct) a target value names, through the `with` iterator; null when
// it names none.
KXObjectBase* Target_FirstInstance(KXObjectBase* self, KXObjectBase* other, const RValue* target);

// The method-making built-in as the argument getters call it: (bound target, function), the
// target undefined or a struct, the function a number naming a built-in or a script, or a
// method value to rebind. Raises for anything else.
void Method_FromFunction(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);

// The intrinsics by themselves, for callers that hold no function table index.
void F_NewTSLArray(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
void F_NewTSLObject(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
void F_New(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
void F_TypeOf(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
void F_InstanceOf(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
// The type name text of a value as `typeof` gives it.
const char* TypeOf_Name(const RValue* value);
