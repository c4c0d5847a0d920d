// The built-in default font, drawn when no valid font is selected: glyphs and image rendered at
// build time from a monospace TrueType font, made into a texture on first use.
#include <algorithm>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/draw/font.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/texture_table.h"

extern const int32_t kBuiltinFontImageWidth;
extern const int32_t kBuiltinFontImageHeight;
extern const int16_t kBuiltinFontGlyphs[96][7];
extern const uint8_t kBuiltinFontImage[];

namespace {

CFontTW* s_Default = nullptr;
TPageEntry s_DefaultEntry{};

}  // namespace

void CFontTW::BuildFromEmbedded() {
  Release();
  static const char kName[] = "builtin";
  name = static_cast<char*>(VN_ALLOC(sizeof kName));
  if (name) std::memcpy(name, kName, sizeof kName);
  size = 11.0;
  bold = true;
  first = 32;
  last = 127;
  antialias = 2;
  for (const auto& record : kBuiltinFontGlyphs) {
    FontGlyph* g = AddOwnedGlyph(0);
    if (!g) {
      valid = false;
      return;
    }
    g->ch = record[0];
    g->x = record[1];
    g->y = record[2];
    g->w = record[3];
    g->h = record[4];
    g->shift = record[5];
    g->offset = record[6];
    lineHeight = std::max<int32_t>(lineHeight, g->h);
  }
  SortGlyphs();
  textureId = GR_Texture_CreateBlank(kBuiltinFontImageWidth, kBuiltinFontImageHeight, GPU_FORMAT_RGBA8);
  CDeviceTexture* device = GR_Texture_GetDeviceTexture(textureId);
  if (!device || device->width != kBuiltinFontImageWidth || device->height != kBuiltinFontImageHeight) {
    valid = false;
    return;
  }
  for (int32_t i = 0; i < kBuiltinFontImageWidth * kBuiltinFontImageHeight; ++i) {
    uint8_t* p = device->pixelBuffer + static_cast<size_t>(i) * 4;
    p[0] = p[1] = p[2] = 0xFF;
    p[3] = kBuiltinFontImage[i];
  }
  s_DefaultEntry = TPageEntry{0, 0, static_cast<int16_t>(kBuiltinFontImageWidth),
                              static_cast<int16_t>(kBuiltinFontImageHeight), 0, 0,
                              static_cast<int16_t>(kBuiltinFontImageWidth),
                              static_cast<int16_t>(kBuiltinFontImageHeight),
                              static_cast<int16_t>(kBuiltinFontImageWidth),
                              static_cast<int16_t>(kBuiltinFontImageHeight), static_cast<int16_t>(textureId)};
  pageEntry = &s_DefaultEntry;
  pageWidth = kBuiltinFontImageWidth;
  pageHeight = kBuiltinFontImageHeight;
}

CFontTW* Font_GetDefault() {
  if (!s_Default) {
    s_Default = new CFontTW();
    s_Default->BuildFromEmbedded();
  }
  return s_Default;
}

void Font_FreeDefault() {
  delete s_Default;  // its texture goes with it
  s_Default = nullptr;
}
