// Variable names and ids: the local-name list, the instance-name and global-name tables and
// the name map through which named variables get ids.
#pragma once
#include <cstdint>

constexpr int32_t VARIABLE_ID_NAMED_BASE = 100000;  // named variables; built-ins sit below 10000

// Frees and remakes the local-name list and the instance-name table with these capacities
// and a new name map. The tables are also made on first need.
void VarName_InitTables(int32_t localCapacity, int32_t instanceCapacity);
// Makes the global-name table count entries long, every entry still unnamed.
void VarName_InitGlobalTable(int32_t count);
// Frees every table (at shutdown).
void VarName_FreeTables();

// Name resolution of the compiled code's instance variables: the position of the name in
// the local-name list when it is there; else its named id, its built-in position, or a new id
// at the end of the instance-name table. The name then joins the local-name list.
int32_t VarName_FindOrAddLocal(const char* name);
// The built-in position; else the id of the name in the global-name table, appended there
// when new.
int32_t VarName_FindOrAddGlobal(const char* name);
// Members by name: the named id; else the built-in position; else a new id at the first free
// place of the instance-name table.
int32_t VarName_FindOrAdd(const char* name);
// The named id, or -1.
int32_t VarName_Find(const char* name);
// The built-in position when there is one; else for kinds 0, 1, 2 and 4 the named id; -1.
int32_t VarName_FindForKind(const char* name, int32_t kind);
// Enters a name whose id (100000 and up) the compiled code already carries: in the global-name
// and instance-name tables at id - 100000 and in the name map.
void VarName_Add(const char* name, int32_t id);
// The name of an id, or "<unknown variable>".
const char* VarName_GetName(int32_t id);

// Data files with bytecode before this version name variables through the global-name table.
constexpr int32_t VARNAME_INSTANCE_TABLE_VERSION = 15;
void VarName_SetBytecodeVersion(int32_t version);

int32_t VarName_LocalCount();
const char* VarName_LocalName(int32_t position);  // null outside the list
int32_t VarName_InstanceTableLength();
int32_t VarName_GlobalTableLength();
