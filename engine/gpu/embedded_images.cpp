#include "engine/gpu/embedded_images.h"

#include <cstring>
#include <vector>

#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"

namespace {

std::vector<EmbeddedImage> s_Images;
const EmbeddedImage* s_Fallback = nullptr;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Refuse(const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk EMBI: %s\n", what);
  EmbeddedImage_FreeAll();
  return false;
}

// The TPAG entry at that file offset, or null.
TPageEntry* EntryAt(const uint8_t* image, uint32_t at) {
  const auto* wanted = reinterpret_cast<const TPageEntry*>(image + at);
  for (int32_t i = 0; i < TexturePages_EntryCount(); ++i)
    if (TexturePages_Entry(i) == wanted) return TexturePages_Entry(i);
  return nullptr;
}

}  // namespace

bool EmbeddedImage_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size) {
  EmbeddedImage_FreeAll();
  const uint64_t end = uint64_t{offset} + size;
  if (!image || end > imageSize) return Refuse("the chunk lies outside the file");
  if (size == 0) return true;
  if (size < 8) return Refuse("too short for its version and count");
  if (ReadU32(image + offset) != 1) return Refuse("unknown version");
  const uint32_t n = ReadU32(image + offset + 4);
  if (n > (size - 8) / 8) return Refuse("the image list runs past the chunk");
  std::vector<EmbeddedImage> images;
  images.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t nameAt = ReadU32(image + offset + 8 + 8 * i);
    const uint32_t entryAt = ReadU32(image + offset + 12 + 8 * i);
    if (nameAt >= imageSize || !std::memchr(image + nameAt, 0, imageSize - nameAt))
      return Refuse("an image's name runs past the file");
    TPageEntry* entry = EntryAt(image, entryAt);
    if (!entry) return Refuse("an image names no page entry");
    images.push_back({reinterpret_cast<const char*>(image + nameAt), entry});
  }
  s_Images = std::move(images);
  return true;
}

void EmbeddedImage_FreeAll() {
  s_Images.clear();
  s_Fallback = nullptr;
}

int32_t EmbeddedImage_Count() { return static_cast<int32_t>(s_Images.size()); }

const EmbeddedImage* EmbeddedImage_Get(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_Images.size() ? &s_Images[index] : nullptr;
}

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring) {
  if (!name) return nullptr;
  for (const EmbeddedImage& e : s_Images)
    if (substring ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}

void EmbeddedImage_FindFallback() { s_Fallback = EmbeddedImage_Find("fallbacktexture", true); }

int32_t EmbeddedImage_FallbackTexture() {
  if (!s_Fallback) return -1;
  int16_t tp;
  std::memcpy(&tp, &s_Fallback->entry->tp, 2);
  return tp;
}
