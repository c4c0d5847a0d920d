// The glyph cache of a FreeType font: one texture cut into equal cells, the glyphs drawn so far
// rasterised into them, slots reused first in, first out.
#pragma once
#include <cstdint>
#include <vector>

struct FontGlyph;
struct FT_FaceRec_;
class CDeviceTexture;

struct FontCacheSlot {
  FontCacheSlot* next = nullptr;
  FontCacheSlot* prev = nullptr;
  FontGlyph* glyph = nullptr;
  int32_t x = 0;  // top-left of the cell, inside its margin
  int32_t y = 0;
  uint64_t lastUsed = 0;
};

class FontGlyphCache {
 public:
  FontGlyphCache() = default;
  ~FontGlyphCache();
  FontGlyphCache(const FontGlyphCache&) = delete;
  FontGlyphCache& operator=(const FontGlyphCache&) = delete;

  // Drops every cached glyph and lays the slots out again for the current cell size.
  void Rebuild();
  // Renders the glyph into the oldest slot; null when it could not get one.
  FontCacheSlot* CacheGlyph(FontGlyph* glyph, uint64_t frame, bool antialias);

  int32_t SlotCount() const { return slotCount; }
  FontCacheSlot* Head() const { return head; }

  CDeviceTexture* device = nullptr;
  FT_FaceRec_* face = nullptr;
  int32_t textureId = -1;
  int32_t slotCount = 0;
  int32_t cellWidth = -1;
  int32_t cellHeight = -1;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int32_t padX = 2;
  int32_t padY = 2;
  bool sdfMode = false;
  int32_t cachedSpread = 8;
  int32_t flushes = 0;  // flushes forced by reusing a slot of the current frame

 private:
  void FreeSlots();
  void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h);

  std::vector<FontCacheSlot*> storage_;
  FontCacheSlot* head = nullptr;
  FontCacheSlot* tail = nullptr;
};

// The side of a FreeType font's cache page: from the font_texture_page_size value, halved while
// more than four cells of (line height + 4) x (largest advance + 4) per glyph would fit.
int64_t FontGlyphCache_PageSize(int64_t start, int64_t lineHeight, int64_t maxAdvance, int64_t glyphCount);

// FreeType's library, made by Font_Init; null when set-up failed.
struct FT_LibraryRec_* Font_FreeTypeLibrary();
void Font_FreeTypeInit();
void Font_FreeTypeDone();
// The spread FreeType's distance-field renderer uses now; set before rendering when it differs.
extern int32_t g_FontSdfSpread;
bool Font_ApplySdfSpread(int32_t spread);  // false when FreeType refused it
// font_add_enable_aa: fonts added later render with grey levels.
extern bool g_FontAntialiasEnabled;
