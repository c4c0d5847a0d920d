// FONT payloads: the first 20 bytes give the TXTR, TPAG and FONT ranges and the format byte; the
// rest of the input is the data image they point into. Every loaded font's glyphs are looked up
// and their kerning searched, so a record that passed the checks is read whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/draw/font.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    static DummyConsole sink;
    g_ErrorConsole = &sink;
    g_DebugConsole = &sink;
    return true;
  }();
  (void)quiet;
  if (size < 28) return 0;
  uint32_t ranges[7];
  std::memcpy(ranges, data, 28);
  std::vector<uint8_t> image(data + 28, data + size);  // exactly the image: reads past it are caught
  const uint32_t imageSize = static_cast<uint32_t>(image.size());
  if (TexturePages_Load(image.data(), imageSize, ranges[0], ranges[1], ranges[2], ranges[3]) &&
      Font_LoadChunk(image.data(), imageSize, ranges[4], ranges[5], static_cast<uint8_t>(ranges[6]))) {
    for (int32_t i = 0; i < Font_TableSize(); ++i) {
      CFontTW* font = Font_Get(i);
      if (!font) continue;
      for (int32_t g = 0; g < font->GlyphCount(); ++g) {
        const FontGlyph* glyph = font->Glyph(g);
        font->FindGlyph(FontGlyph_Char(glyph));
        if (glyph->kerningCount > 0) FindKerning(font, static_cast<uint16_t>(FontGlyph_Pairs(glyph)[0]), glyph);
      }
      (void)Font_GetName(i);
    }
  }
  Font_FreeAll();
  GR_Texture_FreeAll();
  return 0;
}
