// File access: whole-file reads from the bundle and the save area, writes and deletes in the save area.
#pragma once
#include <cstddef>
#include <cstdint>

// The whole file with a zero byte after it (free with MemoryManager_Free), or null.
void* LoadSave_ReadBundleFile(const char* name, int64_t* size);
void* LoadSave_ReadSaveFile(const char* name, int64_t* size);
// Creates the missing folders and replaces the file whole; false when the name is refused or
// the write fails, and then any old file is left as it was.
bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_DeleteSaveFile(const char* name);

// Gets the block (or null) and its size; the block is the callback's to free.
using LoadSaveReadCallback = void (*)(void* block, int64_t size, void* user);
// Maps the name now and reads the file on a worker of the runner's job pool, which then calls
// the callback. False for a null name or callback, or when the job could not be queued.
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* user);
