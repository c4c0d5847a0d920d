// Texture groups: the pages a data file groups together, and the names of their external files.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t TEXTURE_FILE_NAME_MAX = 260;

struct TextureGroup {
  const char* name;
  const char* directory;  // may be null or empty
  const char* extension;  // dot included
  int32_t loadType;  // 0: pages in the data file; 1: external, loaded on demand
  uint8_t loaded;
  uint8_t fetched;
  uint8_t failed;
};

// The external file name of a page: "dir/group_N.ext", "group_N.ext", or "texture_N.kxtex" without
// a group (N the file index, or the data-file index without a group). False, with out empty,
// when the name would not fit in outSize bytes: a cut name could open another file.
bool TextureGroup_ExternalFileName(char* out, size_t outSize, const TextureGroup* group, int32_t fileIndex,
                                   int32_t dataIndex);
