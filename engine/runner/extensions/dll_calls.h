// External library calls: the table of defined native functions, loading from the program
// folder, export lookup, argument marshalling and the explanation of a failed load.
#pragma once
#include <cstddef>
#include <cstdint>

struct RValue;
class KXObjectBase;

constexpr int32_t DLL_MAX_ARGUMENTS = 16;
constexpr int32_t DLL_MAX_TEXT_ARGUMENTS = 4;  // calls past this many arguments take reals only
constexpr int32_t DLL_PATH_MAX = 1024;

// How an export was found: under its plain name (0), or as a function of the built-in
// signature (2), which gets the script values as they are.
constexpr int32_t DLL_BINDING_PLAIN = 0;
constexpr int32_t DLL_BINDING_BUILTIN = 2;

struct DLL_RFunction {
  char* path = nullptr;    // the library path DLL_Load resolved
  void* module = nullptr;  // null once freed
  char* name = nullptr;    // the export asked for
  void* proc = nullptr;
  int32_t binding = DLL_BINDING_PLAIN;
  int32_t argCount = 0;
  int32_t argTypes[DLL_MAX_ARGUMENTS] = {};  // 1 text, 0 real
  int32_t returnsString = 0;
};

// The system's library calls; tests swap them to watch what is asked for.
struct DllSystem {
  void* (*open)(const char* path);  // dlopen(path, RTLD_NOW | RTLD_LOCAL)
  void* (*symbol)(void* module, const char* name);
  void (*close)(void* module);
  const char* (*lastError)();  // the text of the last failed open, or null
};
extern const DllSystem* g_DllSystem;

// Defines a function; its index, or -1. callConvention is accepted and ignored: the platform
// has one calling convention. stringFlags may be null for none.
int32_t DLL_Define(const char* dllName, const char* functionName, int32_t callConvention, int32_t argCount,
                   const int32_t* stringFlags, bool returnsString);
// Calls a defined function; the result is the number 0 when nothing could be called.
void DLL_Call(KXObjectBase* self, KXObjectBase* other, int32_t index, int argc, RValue* args, RValue* result);
// Releases the library of the records whose path is exactly this text.
void DLL_Free(const char* path);

// Only a file inside the program folder is ever loaded: out gets its full path. False for a
// name that climbs out of it or names no file there (out is then empty).
bool DLL_ResolvePath(const char* name, char* out, size_t capacity);
// The library handle or null; out receives the resolved path. The working directory is never
// changed: a library finds its own dependencies through its run path.
void* DLL_Load(const char* dllName, const char* functionName, bool reuse, char* out, size_t capacity);
void* DLL_FindFunction(void* module, const char* path, const char* functionName, int32_t* binding,
                       int32_t argCount, const int32_t* stringFlags);
// Why a library could not be loaded, as far as its header tells ("" when it looks loadable).
const char* DLL_InspectFile(const char* path);

// A '|'-separated list of library names: the first found in the program folder has the
// export called with the argument text. 0 called, -1 not.
int32_t DLL_PreGraphicsInit(const char* fileList, const char* functionName, const char* argument);
int32_t DLL_CallExport(const char* dllName, const char* functionName, const char* argument);

// The defined records (tests and the debugger read them).
int32_t DLL_FunctionCount();
int32_t DLL_FunctionCapacity();
const DLL_RFunction* DLL_GetFunction(int32_t index);
// Drops every record and closes their libraries (at shutdown and between tests).
void DLL_Reset();

// The Itanium-mangled export name of a function of the built-in signature
// void name(RValue&, CInstance*, CInstance*, int, RValue*).
void DLL_BuiltinSymbol(const char* functionName, char* out, size_t capacity);
