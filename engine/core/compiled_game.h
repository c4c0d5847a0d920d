// The compiled game code's name records and registration record, and resolving the names to
// ids when the data file loads.
#pragma once
#include <cstdint>

#include "engine/core/code.h"

// One per distinct variable name the compiled code uses; id is -1 until resolved.
struct VariableRef {
  const char* name;
  int32_t id;
  int32_t reserved;  // always 0
};

// One per distinct function name called or referenced; id 0 (built-ins) or a preset script id
// until resolved; -1 when the name names nothing.
struct FunctionRef {
  const char* name;
  int32_t id;
  int32_t reserved;  // always 0
};

struct ScriptStackFrame;

// Filled by the compiled code's registration routine, read once by the loader.
struct CompiledGameInfo {
  const uint8_t* dataFile;  // a data file compiled into the program, or null: read from disk
  uint32_t dataFileSize;
  // The compiled code's instance-variable count: the records resolved first, the local-name
  // list's capacity and the global slots a saved game holds.
  int32_t localNameCount;
  // The instance-name table's capacity, the global-name table's size and the slot count of
  // new structs.
  int32_t instanceNameCount;
  int32_t compiledFunctionCount;
  VariableRef** variables;  // null-terminated
  FunctionRef** functions;  // null-terminated
  const CompiledFunctionEntry* compiledFunctions;
  ScriptStackFrame** stackTop;  // where the error report finds the innermost frame
};

// Before any chunk is read: makes the name tables with the two counts and resolves the first
// localNameCount variable records as instance variables.
void CompiledGame_ResolveLocalNames(const CompiledGameInfo* info);
// After every chunk is read: makes the global-name table, gives every variable record its id,
// every function record its function id, and every script entry's record its own id. Raised
// errors throw the exception struct from here on.
void CompiledGame_ResolveNames(const CompiledGameInfo* info);

// Asked at every load once the records are resolved: false (with the reason in error) means a
// name the compiled code needs names nothing, and the start-up ends. Null: nothing to ask.
using CompiledNamesCheckFn = bool (*)(const CompiledGameInfo* info, char* error, int32_t size);
extern CompiledNamesCheckFn g_CompiledNamesCheck;

// What the runtime tells about the compiled game code it was given.
struct CompiledCodeDescriptor {
  void* reserved;   // always null
  uint32_t marker;  // COMPILED_CODE_MARKER
  int32_t count;    // the number of compiled functions, twice
  int32_t countAgain;
  int32_t entryCount;  // the entries of the compiled-function table
  const CompiledFunctionEntry* functions;
  const void* tables[3];  // the variable records, the function records, the stack-trace top
};
constexpr uint32_t COMPILED_CODE_MARKER = 0x43434E56u;  // "VNCC"
// Fills the descriptor from the compiled game the loader resolved last (zero counts and null
// tables before that). Answers 0.
int CompiledCode_Describe(CompiledCodeDescriptor* descriptor);

// The slot count new structs get: the second name count once known, else 0.
int32_t CompiledGame_StructSlotCount();

// Called with (0, the global object) when the loader makes the global object, and with (1, the
// new epsilon) when the comparison epsilon changes. Nothing installs one in this program.
using GlobalObjectCallbackFn = void (*)(int32_t what, void* data);
extern GlobalObjectCallbackFn g_GlobalObjectCallback;
