// Support routines: CSV files into grids, directory parts of paths, directory texts, the
// environment in UTF-8, the display adapter's description, the language table and powers of two.
#pragma once
#include <cstdint>

struct RValue;

// A new ds_grid of the file's comma-separated fields (save area, else bundle), every cell a
// string; its index, or -1 for a missing or empty file or one without any non-empty line.
int32_t CSV_LoadGrid(const char* name);
// The same over bytes in memory (the data ends at the first zero byte or at size).
int32_t CSV_LoadGridFromBytes(const char* data, int64_t size);

// A new text (MemoryManager_Free): path up to its last '\' or '/', with that separator when
// include is set; "" when there is none or the part before it is empty.
char* FileName_GetDir(const char* path, bool include);

// Makes value a string of the directory text with a '/' appended when it ends in neither '/'
// nor '\'. An empty text stays empty.
void Value_SetDirectoryText(RValue* value, const char* text);

// A new text (MemoryManager_Free) of the variable's value, or null when it is not set.
char* Env_GetVariableUtf8(const char* name);

// What the graphics device tells of the adapter; unset (null) until the device exists.
struct VideoAdapterSeam {
  const char* (*renderer)();
  const char* (*vendor)();
  void* (*device)();
  void* (*context)();
  void* (*swapchain)();
};
extern const VideoAdapterSeam* g_VideoAdapterSeam;
// A new ds_map of the adapter's description, ids, memory sizes and device pointers; zeros and
// null pointers where the device knows nothing. Its index, or -1.
int32_t OS_CreateVideoAdapterInfoMap();

// The language table of the data file's LANG chunk: pointers into the loaded image.
struct LanguageRecord {
  const char* name;
  const char* region;
  const char** texts;  // entryCount of them, null for none
};
struct LanguageTable {
  int32_t status;  // -1 until a chunk with languages and entries was read whole, then 0
  int32_t languageCount;
  int32_t entryCount;
  const char** entryNames;
  LanguageRecord* languages;
};
// Reads the chunk at [payload, payload + size) of the image. Every count and text offset is
// checked against the chunk and the image first; anything out of bounds leaves the empty table
// with status -1, as zero or negative counts do.
void Language_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size);
const LanguageTable& Language_Table();
// Back to the empty table (the image it points into is going away).
void Language_Free();

// The smallest power of two at or above n; 0 for 0 and for n above 2^31.
uint32_t NextPowerOfTwo(uint32_t n);
