// Script exceptions: the exception struct of runtime errors, script throws from compiled code,
// the unhandled-exception path and its handler, and "Locals" objects.
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;
class KXTSLException;

// Builds into out (written as fresh storage) a struct of class "KXTSLException" with members
// message, longMessage, script, line and stacktrace (texts[0] first). The texts and the array
// holding them are consumed: freed through the memory manager.
void Exception_BuildStruct(RValue* out, const char* message, const char* longMessage,
                           const char* script, int32_t line, char** texts, int32_t count);

// True for a struct value of class "KXTSLException".
bool Exception_IsErrorStruct(const RValue* value);

// The end of every exception no script caught: the installed handler decides the exit code,
// else the exception is reported with the '#' banner and the code is 1. Ends the process.
// An unhandled exception raised while this runs ends the process at once with code 1.
[[noreturn]] void Exception_HandleUnhandled(const KXTSLException& exception);
// Where the unhandled path ends instead of the process: a test driver installs a function that
// unwinds back to itself (it must not return; when it does, the process ends after all). It
// gets the exit code and the exception's message. Null: the process ends.
using UnhandledEndFn = void (*)(int exitCode, const char* message);
void Exception_SetUnhandledEnd(UnhandledEndFn end);
// The text the report shows for a thrown value (the banner form for an exception struct).
// A memory manager block, or null.
char* Exception_ReportText(const RValue* thrown);

// The installed unhandled-exception handler (undefined when none); the collector keeps a
// struct handler alive while it is installed.
const RValue* Exception_GetUnhandledHandler();
// Installs handler (undefined removes it) and copies the previous one into old.
void Exception_SetUnhandledHandler(const RValue* handler, RValue* old);

// A script throw: when the interpreter's unwinding finds no handler (always, while only
// compiled code runs), an exception struct is thrown again as it is, and any other value is
// raised as "Unable to find a handler for exception %s\n" with its text.
void VM_Throw(const RValue* value);
// The interpreter's unwinding: true when a try block of interpreted code took the value.
using ExceptionUnwindFn = bool (*)(const RValue* value);
extern ExceptionUnwindFn g_ExceptionUnwind;
// Set by the interpreter while it unwinds towards a handler; method calls answer 2 then.
extern bool g_ExceptionUnwinding;

// A new struct of class "Locals" without prototype.
KXObjectBase* Locals_Create(int32_t slotCount);

// Formats at most 1023 bytes (cut at a character boundary) to the debug console.
void Console_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
