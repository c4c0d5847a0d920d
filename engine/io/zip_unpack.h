// Unpacking zip archives into the save area.
#pragma once
#include <cstddef>
#include <cstdint>

// The most bytes one entry may inflate to; larger entries are skipped. Set lower by tests.
extern int64_t g_ZipEntryLimit;

// Writes every file entry of the archive at the full path archivePath under the save-area
// folder destination and returns the number of entries (skipped ones included), 0 when the
// archive cannot be opened. Entries whose names would leave the destination, symbolic links
// and entries past the limit are skipped with a debug-console line.
int32_t Zip_Unpack(const char* archivePath, const char* destination);
// The same over an archive held in memory.
int32_t Zip_UnpackMemory(const void* bytes, size_t size, const char* destination);

// The entry name as a relative '/'-separated path, or false when it names a place outside the
// folder it is unpacked into (absolute, drive prefix, a ".." part) or is empty.
bool Zip_SafeEntryName(const char* name, char* out, size_t capacity);
