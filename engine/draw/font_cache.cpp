// The glyph cache of FreeType fonts and FreeType's one library with its distance-field spread.
#include "engine/draw/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstring>

#include "engine/draw/font.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"

namespace {

FT_Library s_Library = nullptr;

int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>(std::clamp<FT_Pos>((v + 63) >> 6, INT32_MIN, INT32_MAX)); }
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Coverage of pixel x in a row, as the alpha byte.
uint8_t Coverage(const FT_Bitmap& b, const uint8_t* row, uint32_t x) {
  switch (b.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return static_cast<uint8_t>(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 63);
    case FT_PIXEL_MODE_GRAY4: return static_cast<uint8_t>(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 7);
    case FT_PIXEL_MODE_GRAY: case FT_PIXEL_MODE_LCD: case FT_PIXEL_MODE_LCD_V: return row[x];
    default: return 0;
  }
}

bool KnownMode(unsigned char mode) {
  return mode == FT_PIXEL_MODE_MONO || mode == FT_PIXEL_MODE_GRAY2 || mode == FT_PIXEL_MODE_GRAY4 ||
         mode == FT_PIXEL_MODE_GRAY || mode == FT_PIXEL_MODE_LCD || mode == FT_PIXEL_MODE_LCD_V;
}

}  // namespace

int32_t g_FontSdfSpread = 8;
bool g_FontAntialiasEnabled = true;

FT_LibraryRec_* Font_FreeTypeLibrary() { return s_Library; }

void Font_FreeTypeInit() {
  if (!s_Library) {
    const FT_Error error = FT_Init_FreeType(&s_Library);
    if (error) {
      s_Library = nullptr;
      g_DebugConsole->Output("Error while initialising FreeType %d\n", error);
      return;
    }
  }
  FT_Int spread = 0;
  const FT_Error error = FT_Property_Get(s_Library, "bsdf", "spread", &spread);
  if (error) g_DebugConsole->Output("Couldn't get SDF spread value from FreeType %d\n", error);
  else g_FontSdfSpread = spread;
}

void Font_FreeTypeDone() {
  if (s_Library) FT_Done_FreeType(s_Library);
  s_Library = nullptr;
}

bool Font_ApplySdfSpread(int32_t spread) {
  if (spread == g_FontSdfSpread) return true;
  if (!s_Library) return false;
  FT_Int value = spread;
  if (FT_Property_Set(s_Library, "bsdf", "spread", &value) != 0) return false;
  g_FontSdfSpread = spread;
  return true;
}

int64_t FontGlyphCache_PageSize(int64_t start, int64_t lineHeight, int64_t maxAdvance, int64_t glyphCount) {
  const int64_t cellArea = std::max<int64_t>(1, (std::max<int64_t>(lineHeight, 0) + 4) *
                                                    (std::max<int64_t>(maxAdvance, 0) + 4));
  int64_t page = std::clamp<int64_t>(start, 0, INT32_MAX);
  while (page > 0 && page * page / cellArea > 4 * glyphCount) page /= 2;
  return page;
}

FontGlyphCache::~FontGlyphCache() {
  FreeSlots();
  if (face) FT_Done_Face(face);
}

void FontGlyphCache::FreeSlots() {
  for (FontCacheSlot* s : storage_) {
    if (s->glyph) s->glyph->x = s->glyph->y = -1;
    delete s;
  }
  storage_.clear();
  head = tail = nullptr;
  slotCount = 0;
}

void FontGlyphCache::Rebuild() {
  VertexBuilder_Flush();
  FreeSlots();
  if (cellWidth <= 0 || cellHeight <= 0) return;
  const int32_t stepX = cellWidth + 2 * padX;
  const int32_t stepY = cellHeight + 2 * padY;
  const int32_t count = std::max(1, (pageHeight / stepY) * (pageWidth / stepX));
  int32_t x = padX, y = padY;
  for (int32_t i = 0; i < count; ++i) {
    auto* s = new FontCacheSlot();
    s->x = x;
    s->y = y;
    s->prev = tail;
    if (tail) tail->next = s;
    else head = s;
    tail = s;
    storage_.push_back(s);
    x += stepX;
    if (x > pageWidth - cellWidth) {
      x = padX;
      y += stepY;
    }
  }
  slotCount = count;
}

// Clipped to the page: a cell may not reach past the CPU copy.
void FontGlyphCache::ClearRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!device || !device->pixelBuffer) return;
  const int32_t l = std::max(0, x), t = std::max(0, y);
  const int32_t r = std::min(device->width, x + w), b = std::min(device->height, y + h);
  for (int32_t row = t; row < b; ++row) {
    uint8_t* p = device->pixelBuffer + (static_cast<size_t>(row) * device->width + l) * 4;
    for (int32_t col = l; col < r; ++col, p += 4) {
      p[0] = p[1] = p[2] = 0xFF;
      p[3] = 0;
    }
  }
}

FontCacheSlot* FontGlyphCache::CacheGlyph(FontGlyph* glyph, uint64_t frame, bool antialias) {
  if (!face || !device || !device->pixelBuffer) return nullptr;
  FT_GlyphSlot slot = face->glyph;
  const FT_UInt index = FT_Get_Char_Index(face, FontGlyph_Char(glyph));
  bool rendered = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0;
  // A glyph that cannot fit a cell of the page is refused before FreeType rasterises it: a huge
  // size would otherwise make a huge bitmap, and its copy would pass the page's texels.
  const int64_t extra = sdfMode ? 2 * static_cast<int64_t>(cachedSpread) + 2 : 0;
  if (rendered) {
    const int64_t w = Ceil26(slot->metrics.width) + extra;
    const int64_t h = Ceil26(slot->metrics.height) + extra;
    if (w + 2 * padX > pageWidth || h + 2 * padY > pageHeight) rendered = false;
  }
  if (rendered) rendered = FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
  if (rendered && sdfMode) {
    Font_ApplySdfSpread(cachedSpread);
    rendered = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) == 0;
  }
  int32_t top = 0;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (rendered) {
    top = std::max(0, Ceil26(face->size->metrics.ascender - slot->metrics.horiBearingY));
    const int64_t bw = bitmap.width, bh = static_cast<int64_t>(top) + bitmap.rows;
    if (bw + 2 * padX > pageWidth || bh + 2 * padY > pageHeight) {
      rendered = false;  // larger than the page itself: refused, never clipped into a neighbour
    } else if (bw > cellWidth || bh > cellHeight) {
      cellWidth = std::max<int32_t>(cellWidth, static_cast<int32_t>(bw));
      cellHeight = std::max<int32_t>(cellHeight, static_cast<int32_t>(bh));
      Rebuild();
    }
  }
  if (!tail) return nullptr;  // nothing has rendered yet: no slot to leave transparent

  FontCacheSlot* victim = tail;
  if (victim != head) {
    tail = victim->prev;
    tail->next = nullptr;
    victim->prev = nullptr;
    victim->next = head;
    head->prev = victim;
    head = victim;
  }
  if (victim->glyph) {
    if (victim->lastUsed == frame) {
      VertexBuilder_Flush();  // quads queued this frame still sample the old pixels
      ++flushes;
    }
    victim->glyph->x = victim->glyph->y = -1;
  }
  victim->glyph = glyph;
  victim->lastUsed = frame;
  glyph->x = Clamp16(victim->x);
  glyph->y = Clamp16(victim->y);
  ClearRect(victim->x - padX, victim->y - padY, cellWidth + 2 * padX, cellHeight + 2 * padY);

  if (rendered) {
    glyph->w = Clamp16(bitmap.width);
    glyph->h = Clamp16(static_cast<int64_t>(top) + bitmap.rows);
    glyph->shift = Clamp16(Ceil26(slot->metrics.horiAdvance));
    glyph->offset = Clamp16(Ceil26(slot->metrics.horiBearingX));
    const int32_t rows = std::min<int32_t>(static_cast<int32_t>(bitmap.rows), cellHeight - top);
    const int32_t cols = std::min<int32_t>(static_cast<int32_t>(bitmap.width), cellWidth);
    const uint8_t* first = bitmap.pitch < 0 && bitmap.rows > 0
                               ? bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1) * -bitmap.pitch
                               : bitmap.buffer;
    for (int32_t r = 0; first && KnownMode(bitmap.pixel_mode) && r < rows; ++r) {
      const int32_t py = victim->y + top + r;
      if (py < 0 || py >= device->height) continue;
      const uint8_t* src = first + static_cast<ptrdiff_t>(r) * bitmap.pitch;
      for (int32_t c = 0; c < cols; ++c) {
        const int32_t px = victim->x + c;
        if (px < 0 || px >= device->width) continue;
        device->pixelBuffer[(static_cast<size_t>(py) * device->width + px) * 4 + 3] =
            Coverage(bitmap, src, static_cast<uint32_t>(c));
      }
    }
  }
  GR_D3D_UpdateRegion(device, victim->x - padX, victim->y - padY, cellWidth + 2 * padX, cellHeight + 2 * padY);
  return victim;
}
