// File system: opening, whole-file reads and safe whole-file writes, and directories, on full paths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

FILE* File_FOpen(const char* path, const char* mode);
// The path names something that can be opened for reading and is not a directory.
bool File_ExistsUtf8(const char* path);
// The whole file with a zero byte after it (free with MemoryManager_Free), or null when the path
// is not a regular file that can be read. size, when given, receives the length.
void* File_ReadWhole(const char* path, int64_t* size);
// Replaces the file with the bytes, or leaves the old file as it was: the bytes go to a new file
// in the same folder, which is renamed over the old one once complete. False on any failure.
bool File_WriteWhole(const char* path, const void* data, size_t size);

// Creates the folders a file path lies in.
bool File_CreateDirectoryOfPath(const char* path);
// Creates a folder and its missing parents; a relative path's first folder must already exist.
bool Directory_CreateTree(const char* path);
bool Directory_Create(const char* path);
// Deletes a folder with everything in it (links are removed, never followed); stops at the first
// failure with false.
bool Directory_DeleteTree(const char* path);
bool Directory_Exists(const char* path);
bool File_IsRegular(const char* path);
// 0 on success; fails when the new name exists.
int File_Rename(const char* from, const char* to);

// Deletes a file (never a folder); false when there is none or it cannot be removed.
bool File_Delete(const char* path);

// Paths inside the save or the program directory are resolved beneath it: a symbolic link may
// be followed only where it stays inside, so no link leads a read, write, folder creation or
// delete out of its area. openat2's RESOLVE_BENEATH does that where the kernel has it; else a
// walk component by component follows no link at all.

// Removes the temporary files of writers that died mid-save from the folder and those below it;
// the temporaries of live processes stay.
void File_RemoveStaleTemporaries(const char* dir);

// Test-only: resolve beneath the areas by the component walk even where openat2 is there.
extern bool g_FileBeneathByWalk;

// Test-only: called between the steps of File_WriteWhole so a test can end the process there.
enum class FileWriteStep { TempOpened, ChunkWritten, TempComplete, Replaced };
using FileWriteHook = void (*)(FileWriteStep step);
extern FileWriteHook g_FileWriteTestHook;
