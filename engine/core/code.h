// CCode: the record behind a code index, bound to a compiled function, with the code list and table.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/core/tsl_function.h"

class KXObjectBase;
struct FunctionRef;

// Compiled object events and room creation code: fn(self, other).
using TSLEventFn = void (*)(KXObjectBase* self, KXObjectBase* other);

// Which member is set follows from the name: scripts ("tsl_Script", "tsl_GlobalScript")
// have the script signature, every other entry the event signature.
union CompiledFunction {
  TSLScriptFn script;
  TSLEventFn event;
};

// One entry per code index, generated with the game code.
struct CompiledFunctionEntry {
  const char* name;
  CompiledFunction function;
  FunctionRef* functionRef;  // the script's function record; null for events and room code
};

// What runs compiled code and built-ins reports to while a profiler measures: each call opens
// a region (category 1 with the code index, 0 with the built-in index). Null while nothing
// measures, which costs the callers one test.
struct CodeProfileHooks {
  void (*begin)(uint32_t category, uint32_t index);
  void (*end)();
};
extern const CodeProfileHooks* g_CodeProfileHooks;
constexpr uint32_t CODE_PROFILE_BUILTIN = 0;
constexpr uint32_t CODE_PROFILE_CODE = 1;

// Opens a region for its own lifetime, so a script exception closes it too.
class CodeProfileRegion {
 public:
  CodeProfileRegion(uint32_t category, uint32_t index) : hooks_(g_CodeProfileHooks) {
    if (hooks_) hooks_->begin(category, index);
  }
  ~CodeProfileRegion() {
    if (hooks_) hooks_->end();
  }
  CodeProfileRegion(const CodeProfileRegion&) = delete;
  CodeProfileRegion& operator=(const CodeProfileRegion&) = delete;

 private:
  const CodeProfileHooks* hooks_;
};

enum CodeKind : int32_t {
  CODE_KIND_RUN = 1,
  CODE_KIND_RUN_ALT = 2,
  CODE_KIND_CONSTANT = 3,  // yields its constant value
};

class CCode {
 public:
  // Binds the index (bit 31 marks a constructor and is kept in flags) and links the record
  // at the head of the code list. In compiled mode an index outside the compiled functions
  // is raised before anything is made.
  CCode(int32_t index, int32_t kindMinusOne);
  virtual ~CCode();  // unlinks from the code list unless detached
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* next = nullptr;
  int32_t kind = CODE_KIND_RUN;
  const char* sourceText = "";
  RValue constantValue;
  const char* name = nullptr;
  int32_t index = 0;
  const CompiledFunctionEntry* compiledEntry = nullptr;
  bool detached = false;
  int32_t scriptFlag = 0;
  int32_t localCount = 0;
  int32_t argumentCount = 0;
  uint32_t flags = 0;
  KXObjectBase* functionObject = nullptr;

  // The code's function object, made on first request and kept for the run.
  KXObjectBase* GetFunctionObject();
};

// A new function object: an empty struct open to members, of class "[[Method]]", whose
// prototype is the shared method prototype and whose property hooks are the ordinary ones;
// a collector root for the run.
KXObjectBase* Code_NewFunctionObject();

// Compiled mode: the compiled-function table the records bind to (null: none). The runtime
// binds to its own copy of the table (one per table, kept for the process), so that an entry
// can be swapped while the game runs; everything that calls compiled code (events, scripts,
// game-to-game calls) goes through it.
void Code_SetCompiledFunctions(const CompiledFunctionEntry* table, int32_t count);
const CompiledFunctionEntry* Code_GetCompiledFunctions(int32_t* count);
// Puts replacement into every entry of that name (a test double); the number of entries
// changed, 0 when the name is not in the table. previous, when given, receives the function
// the first of them held.
int32_t Code_SwapCompiledFunction(const char* name, CompiledFunction replacement, CompiledFunction* previous);
// Every entry back to the function the table was given with.
void Code_RestoreCompiledFunctions();

// Set by the "-oldexec" option: nothing runs.
extern bool g_CodeOldExec;

// The code list: every record, newest first.
CCode* Code_ListHead();
int32_t Code_ListCount();

// The code table starts with room for the data file's code entries and grows by half (from
// nothing too).
void Code_InitTable(int32_t codeEntryCount);
// Appends a new record, or null when index is -1 or there is no code to bind; the position.
int32_t Code_Add(int32_t index, int32_t kindMinusOne);
CCode* Code_Get(int32_t position);  // null outside the table
int32_t Code_TableCount();
int32_t Code_TableCapacity();
// Deletes every record of the list and frees the table.
void Code_FreeAll();

// Runs the record: a script with (self, other, result, 0, no arguments), any other compiled
// code with (self, other); a constant record copies its value into result. Always true.
bool Code_Execute(KXObjectBase* self, KXObjectBase* other, CCode* code, RValue* result, int argc);
// Code_Execute where a script exception raised by the code goes on to the caller.
bool Code_ExecuteOrRaise(KXObjectBase* self, KXObjectBase* other, CCode* code, RValue* result, int argc);
// Code_Execute that stops a script exception raised by the code: its text becomes the
// scripts' last error (Script_LastError) and the answer is false.
bool Code_ExecuteOrError(KXObjectBase* self, KXObjectBase* other, CCode* code, RValue* result, int argc);
