// Built-in function table: every native function scripts can call, by name and by index.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

struct RValue;
class KXObjectBase;

// Room for the longest registered name (64 characters) and its terminator.
constexpr int32_t BUILTIN_NAME_SIZE = 72;
constexpr int32_t BUILTIN_TABLE_GROWTH = 500;

// Id spaces answered by Function_FindByName.
constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

// The name leads the record: the current built-in's name is read through a pointer to it.
struct BuiltinFunctionEntry {
  char name[BUILTIN_NAME_SIZE];
  TSLBuiltinFn function;
  int32_t argumentCount;  // -1: any number
  int32_t reserved;       // always -1
};

// Appends a record and answers its index, which never changes. A name registered twice
// gets two records. -1 (nothing registered) for a null name or one that does not fit.
int32_t Function_Add(const char* name, TSLBuiltinFn function, int32_t argumentCount);
// A script, then an extension function, then the first built-in of that name: the id, or
// false with id -1.
bool Function_FindByName(const char* name, int32_t* id);
// The first built-in of that name: its index, or -1. Scripts do not shadow it here.
int32_t Function_FindBuiltIn(const char* name);
// Fills the outputs for an index inside the table; leaves them as they were otherwise.
void Function_Get(int32_t index, const char** name, TSLBuiltinFn* function, int32_t* argumentCount);
// The record of an index, or null outside the table.
const BuiltinFunctionEntry* Function_GetEntry(int32_t index);
// Gives the first record of that exact name another function; nothing when there is none.
void Function_ReplaceByName(const char* name, TSLBuiltinFn function);
int32_t Function_Count();
int32_t Function_Capacity();
// Frees the table (at shutdown).
void Function_Free();

// Calls built-in index with the current built-in set to it for the call (restored however
// the call ends). An index outside the table is raised, never called.
void Function_CallByIndex(int32_t index, RValue& result, KXObjectBase* self, KXObjectBase* other,
                          int argc, RValue* args);

// Lookups that answer before the built-ins: the script table and the extension packages
// install them. Each answers an index or -1; null means nothing to ask.
using FunctionNameLookupFn = int32_t (*)(const char* name);
extern FunctionNameLookupFn g_FunctionScriptLookup;
extern FunctionNameLookupFn g_FunctionExtensionLookup;
