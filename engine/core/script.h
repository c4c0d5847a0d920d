// Scripts: the script table read from the data file, lookups by index, name and function,
// linking to compiled code, the global initialisation code and running a script by id.
#pragma once
#include <cstdint>

#include "engine/core/code.h"

struct RValue;
class KXObjectBase;

constexpr uint32_t SCRIPT_CONSTRUCTOR_BIT = 0x80000000u;
constexpr int32_t SCRIPT_ID_BASE = 100000;

class CScript {
 public:
  CScript(const char* name, int32_t codeIndex);
  virtual ~CScript();  // deletes its code entry
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  CCode* GetCode() { return code; }
  // The script's function object, made on first use with this class name and the "Object"
  // prototype; it lives until Script_Free.
  KXObjectBase* GetFunctionObject(const char* newClassName);

  CCode* code = nullptr;                             // bytecode scripts only
  const CompiledFunctionEntry* compiled = nullptr;   // compiled scripts
  KXObjectBase* functionObject = nullptr;
  int32_t codeIndex = 0;         // bit 31: a constructor
  char* sourceText = nullptr;    // data files with neither bytecode nor compiled code
  const char* name = nullptr;    // the table's copy
};

// Logs the count and frees any table; installs the script lookup of Function_FindByName.
void Script_Init();
// Data files that carry bytecode: code fields are code indexes even without compiled code.
void Script_SetDataHasBytecode(bool hasBytecode);
// Builds the table from the SCPT payload at payloadOffset (all offsets count from the data
// file's start). False, with an empty table, when any part lies outside the file.
bool Script_Load(const uint8_t* file, uint32_t fileSize, uint32_t payloadOffset, uint32_t payloadSize);
// The global-code list (code indexes, in order) that Script_Prepare runs.
void Script_SetGlobalCode(const int32_t* codeIndexes, int32_t count);
// Links every script to its code and runs the global code with the global object as self and
// other. False when a script cannot be linked ("COMPILATION ERROR in Script: ..." is raised).
bool Script_Prepare();
void Script_Free();

CScript* Script_Get(int32_t index);  // null outside the table and for empty slots
int32_t Script_Count();
bool Script_Exists(int32_t id);  // an index or 100000 + index of a script
int32_t Script_FindByName(const char* name);    // the highest index of that exact name, or -1
int32_t Script_FindIdByName(const char* name);  // with or without "tsl_Script_"; 100000 + index or -1
const char* Script_GetName(int32_t id);         // without "tsl_Script_", or "<undefined>"
CScript* Script_FindByFunction(TSLScriptFn function);
CScript* Script_FindByCodeIndex(int32_t codeIndex);

// Runs script id (an index or 100000 + index) with argc values. False for no script, and for a
// bytecode script whose run failed (result "ERROR", the last error text "In script ...").
bool Script_Perform(int32_t id, KXObjectBase* self, KXObjectBase* other, int argc, RValue* result,
                    RValue* args);

// The arguments of the running bytecode script.
extern RValue* g_ScriptArguments;
extern int32_t g_ScriptArgumentCount;

// The last error text of a failed link or run; "" when none.
const char* Script_LastError();
void Script_SetLastError(const char* text);

// Asked before each piece of global code: true while the game is ending (room code -100).
using ScriptGameEndingFn = bool (*)();
extern ScriptGameEndingFn g_ScriptGameEnding;
