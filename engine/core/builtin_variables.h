// Built-in variable registry: names served by getters and setters, identified by position.
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;
constexpr int32_t BUILTIN_VARIABLE_ID_LIMIT = 10000;  // built-in variable ids lie below

// Both answer a success flag; a setter answers false after raising.
using BuiltinVariableGetter = bool (*)(KXObjectBase* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(KXObjectBase* self, int32_t arrayIndex, const RValue* value);

struct BuiltinVariableEntry {
  char* name;  // own copy
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;
  bool settable;  // a setter was given
};

// Empties the registry and makes its name index (also done on first registration).
void Variable_BuiltInRegistry_Init();
void Variable_BuiltInRegistry_Free();
// Ends the instance block: ids below the boundary, read or written through an instance,
// go to the getter and setter with that instance.
void Variable_BuiltInRegistry_MarkBoundary();
int32_t Variable_BuiltInBoundary();
int32_t Variable_BuiltInCount();

// Registers in order; past BUILTIN_VARIABLE_MAX it says so in a message box and registers
// nothing. setter may be null (read-only).
void Variable_RegisterBuiltIn(const char* name, BuiltinVariableGetter getter,
                              BuiltinVariableSetter setter);
int32_t Variable_FindBuiltIn(const char* name);  // position or -1
// The name, or "<unknown built-in variable>".
const char* Variable_BuiltInName(int32_t id);
bool Variable_BuiltInSettable(int32_t id);
// out becomes unset, then the getter's answer; false for an id that names no entry.
bool Variable_GetBuiltIn(KXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out);
// The setter's answer; false for an id that names no entry and for a read-only one.
bool Variable_SetBuiltIn(KXObjectBase* self, int32_t id, int32_t arrayIndex, const RValue* value);
