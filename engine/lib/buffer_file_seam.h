// What buffer_save and buffer_load ask of the save area and the bundle. The file layer sits
// above lib and fills this at start-up (BufferFiles_Install); while it is null nothing is
// written or read.
#pragma once
#include <cstddef>
#include <cstdint>

struct BufferFileSeam {
  bool (*writeSaveFile)(const char* name, const void* data, size_t size);
  bool (*saveFileExists)(const char* name);
  void* (*readSaveFile)(const char* name, int64_t* size);  // a memory manager block, or null
  bool (*bundleFileExists)(const char* name);
  void* (*readBundleFile)(const char* name, int64_t* size);
};

extern const BufferFileSeam* g_BufferFileSeam;
