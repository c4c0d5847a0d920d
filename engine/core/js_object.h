// Objects of the script language beyond plain structs: the "Object" prototype, native
// "Function" objects, property attributes and the property operations, accessors, "Array"
// and "Arguments" objects, error objects and the text of structs.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

struct RValue;
class KXObjectBase;

// Property attributes: the flags word of a member's value.
constexpr uint32_t PROPERTY_ENUMERABLE = 0x1;
constexpr uint32_t PROPERTY_CONFIGURABLE = 0x2;
constexpr uint32_t PROPERTY_WRITABLE = 0x4;
constexpr uint32_t PROPERTY_DATA = 0x7;    // ordinary members
constexpr uint32_t PROPERTY_HIDDEN = 0x6;  // not enumerable ("length", "toString")

// The hooks every object may carry (KXObjectBase's three hook fields hold these types).
using PropertyGetHook = void (*)(KXObjectBase* object, RValue* out, const char* name);
using PropertyPutHook = int (*)(KXObjectBase* object, const char* name, const RValue* value, bool strict);
using PropertyDeleteHook = void (*)(KXObjectBase* object, RValue* out, const char* name, bool strict);

// Gives the object the ordinary get, put (Property_Define) and delete hooks.
void Property_SetOrdinaryHooks(KXObjectBase* object);

// Reads copy the member bit for bit (a borrowed view, no reference taken) or leave out unset.
void Property_GetOwn(KXObjectBase* object, RValue* out, const char* name);
void Property_GetNearest(KXObjectBase* object, RValue* out, const char* name);
void Property_Get(KXObjectBase* object, RValue* out, const char* name);  // own, then the chain
bool Property_Has(KXObjectBase* object, const char* name);
bool Property_CanPut(KXObjectBase* object, const char* name);
// Assignment: through an accessor found on the chain, else a data member (new ones with
// PROPERTY_DATA). Refused in strict mode raises "NoMessage".
void Property_Put(KXObjectBase* object, const RValue* value, const char* name, bool strict);
// Defines name with value's payload and value's flags as attributes. 1 stored (or nothing to
// change), 0 refused, 2 refused in strict mode.
int Property_Define(KXObjectBase* object, const char* name, const RValue* value, bool strict);
// out (fresh storage) = bool: deleted, or absent.
void Property_Delete(KXObjectBase* object, RValue* out, const char* name, bool strict);
bool Property_SameValue(const RValue* a, const RValue* b);

// The "Object" prototype: class "Object", no prototype, "toString" = Struct_ToText.
KXObjectBase* Object_GetPrototype();
// out (fresh storage) = a new struct of class "Object" with that prototype and the hooks.
void Object_New(RValue* out);
// A method object of class "Function" running fn, with "length" (attributes 0) and, when
// constructible, Object_New as its construct hook.
KXObjectBase* Function_CreateNativeObject(TSLBuiltinFn fn, int32_t length, bool constructible);
// The construct hook of method objects: result (fresh storage) = the new object.
using ConstructHook = void (*)(RValue* result, KXObjectBase* function, KXObjectBase* other, int argc,
                               RValue* args);
// 0: not an instance, 1: value's chain holds the function's "prototype", 2: no prototype.
int Function_HasInstance(KXObjectBase* function, const RValue* value);
using HasInstanceHook = int (*)(KXObjectBase* function, const RValue* value);

// result (fresh storage) = "{ name : value, ... }" over the own members that are set.
void Struct_ToText(RValue* result, KXObjectBase* self);
// Struct_ToText as a built-in, for "toString" members.
void Struct_ToTextBuiltin(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);

// Accessors: kind-2 objects whose ids 0 and 1 hold the getter and the setter as accessor
// values (kind 11 over a method), and the "Property" objects of the native layer.
KXObjectBase* Accessor_Create(const RValue* getter, const RValue* setter);
// The native routine of a getter or setter method without code, held as a pointer value in
// its member "[[Call_Cpp_Builtin]]": a getter is called with (self, 0, out), a setter with
// (self, 1, the value).
using AccessorNativeRoutine = void (*)(KXObjectBase* self, int argc, RValue* values);
bool RValueIsAccessor(const RValue* value);  // a struct value of either accessor kind
// out (fresh storage) = what the getter answers; undefined without one.
void Accessor_Get(KXObjectBase* self, RValue* out, const RValue* accessor);
void Accessor_Set(KXObjectBase* self, const RValue* value, const RValue* accessor);
// *value (a borrowed view) is replaced by a counted read through its accessor when it is one.
void Property_GetThroughAccessor(KXObjectBase* object, RValue* value, const char* name);

// "Array" objects keep their elements in an array-like object held in member id 1.
bool ArrayObject_Get(const RValue* value, const RValue* key, RValue* out);
void ArrayObject_SetElement(KXObjectBase* object, int32_t index, const RValue* value);
void ArrayObject_New(RValue* out);

// out (fresh storage) = an "Arguments" object over count values.
void Arguments_Create(RValue* out, KXObjectBase* method, int32_t count, const RValue* values,
                      bool withoutCallee);

// Argument index of an "Arguments" object, null for anything else or an index outside it.
RValue* Arguments_Element(KXObjectBase* arguments, int32_t index);

// out (fresh storage) = an error object of class "Error" named name.
void Error_Create(RValue* out, const char* name, KXObjectBase* prototype, const char* message);
// The prototype of reference errors (class "ReferenceError", inheriting the "Object"
// prototype), made on first need and kept for the whole run.
KXObjectBase* ReferenceError_GetPrototype();
// Unroots both prototypes so the next run makes its own: their member keys are ids of the
// run's variable name table. Objects still holding them keep them alive.
void Object_ReleasePrototypes();
// Throws a "ReferenceError" error object carrying text.
void VM_ThrowReferenceError(const char* text);
