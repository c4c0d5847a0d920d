// Variable names and ids: the name map through which structs name their members.
#pragma once
#include <cstdint>

constexpr int32_t VARIABLE_ID_NAMED_BASE = 100000;  // named variables; built-ins sit below 10000

// The id of the name, made when the name is new.
int32_t VarName_FindOrAdd(const char* name);
// The id of the name, or -1 when it has none.
int32_t VarName_Find(const char* name);
// The name of an id, or null.
const char* VarName_GetName(int32_t id);
