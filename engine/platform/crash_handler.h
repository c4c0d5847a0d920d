// The crash handler: on a fatal signal it prints what it knows of the failing script, writes a
// crash report into the dump directory and ends the process with code 1.
#pragma once
#include <cstdint>

// Installs the handler (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT on an alternate stack) and
// names the report now (a new UUID). With report false the handler only prints; full asks
// for the long report (the process's memory map too).
void CrashHandler_Install(bool report, bool full);
// Where the report goes: "<directory>/<uuid>.dmp", made when the crash comes. An empty text
// is the working directory. False when the path would not fit (the report is then not written).
bool CrashHandler_SetDirectory(const char* directory);
// Puts the previous handlers back (tests, and a run that no longer asks for reports).
void CrashHandler_Uninstall();
bool CrashHandler_Installed();
const char* CrashHandler_ReportPath();

// The script call stack as text, kept by the calling interface while the handler is installed
// (the handler cannot run script code to ask for it): one name a line, outermost first.
extern volatile bool g_CrashStackOn;
// Writes the name after the first `at` bytes of the text; answers the new length. Names past
// the buffer are left out (the length stays).
int32_t CrashStack_Put(int32_t at, const char* name);
void CrashStack_SetLength(int32_t length);
// The text as it stands (for tests).
const char* CrashStack_Text();
