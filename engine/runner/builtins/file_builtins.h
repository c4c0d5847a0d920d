// File built-ins: the binary and text file tables, files and directories, listings, file names,
// the command line and the environment, CSV grids; the File category's registration.
#pragma once
#include <cstdint>

// Registers the File category in its order: the file built-ins, then INI, JSON, zip and HTTP.
// Clears both file tables and the listing first.
void File_RegisterBuiltins();
// Shutdown: every open binary slot is closed as file_bin_close closes it (a writing handle is
// written); open text slots are dropped unwritten.
void File_CloseAll();

// The command line's words for the rollback sessions: the count, and a new copy of word n
// (MemoryManager_Free), null outside 0 to count - 1.
int32_t CommandLine_WordCount();
char* CommandLine_WordCopy(int32_t n);
