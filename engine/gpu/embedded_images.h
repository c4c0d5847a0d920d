// Embedded images: the data file's named page entries (chunk EMBI); the one named like
// "fallbacktexture" stands in for pages that are still loading or could not be loaded.
#pragma once
#include <cstdint>

struct TPageEntry;

struct EmbeddedImage {
  const char* name;  // in the data image
  TPageEntry* entry;  // one of the TPAG entries
};

// EMBI payload [offset, offset + size) of the image, read once the page entries are. False, with
// the reason on the error console and no images kept, unless version 1 and every name and
// entry lies in the file (each entry must be one of the TPAG entries read).
bool EmbeddedImage_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size);
void EmbeddedImage_FreeAll();
int32_t EmbeddedImage_Count();
const EmbeddedImage* EmbeddedImage_Get(int32_t index);
// With substring set, the first image whose name contains name; else the first whose name
// equals it. Null for a null name or no match.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring);
// Takes the first image whose name contains "fallbacktexture" as the fallback (none when no
// name does).
void EmbeddedImage_FindFallback();
// The texture id of the fallback image's page, -1 when there is none.
int32_t EmbeddedImage_FallbackTexture();
