// CLoadSaveFile: a file held whole in memory from open to close, for the text and binary file built-ins.
#pragma once
#include <cstdint>

class IBuffer;

struct CLoadSaveFile {
  // A Buffer_Standard: size = data length, position = read/write position, used size = bytes saved.
  IBuffer* buffer;
  bool text;        // opened with 't'
  char* path;       // the name it is saved under on close; null: never saved
  bool write;       // opened with 'w', 'a' or '+'
};

// Mode letters anywhere in mode: t text, r read, w write, a append, + update. Reading and
// appending load the file from the bundle, else the save area; null when a read-only open finds
// nothing.
CLoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode);
// Saves a writing handle's used bytes into the save area, then frees the handle. False when that
// save failed (the old file is then left as it was); true when there was nothing to save.
bool LoadSaveFile_Close(CLoadSaveFile* file);

// Byte counts: up to size * count bytes; both return the bytes moved.
int64_t LoadSaveFile_Read(void* dst, int64_t size, int64_t count, CLoadSaveFile* file);
int64_t LoadSaveFile_Write(const void* src, int64_t size, int64_t count, CLoadSaveFile* file);
// 0xFF at or past the end, where the position still moves on by one.
int LoadSaveFile_ReadByte(CLoadSaveFile* file);
// Every line feed not right after a carriage return is written as CR LF.
int64_t LoadSaveFile_WriteText(CLoadSaveFile* file, const char* text);
// Skips white space, then reads the longest number the C library's strtod takes (in the C
// locale) without reading past the data; 0 when none. Returns the characters the number took.
int32_t LoadSaveFile_ReadReal(CLoadSaveFile* file, double* out);
// origin 0 from the start, 1 from the position, 2 back from the end; others leave it.
int32_t LoadSaveFile_Seek(CLoadSaveFile* file, int32_t offset, int32_t origin);
int32_t LoadSaveFile_Tell(const CLoadSaveFile* file);
bool LoadSaveFile_AtEnd(const CLoadSaveFile* file);
bool LoadSaveFile_AtLineEnd(const CLoadSaveFile* file);
