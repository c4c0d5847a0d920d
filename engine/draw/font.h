// Fonts: the glyph records, their kerning pairs, the font object of every kind (data-file,
// sprite, FreeType and built-in fonts), glyph lookup and the measuring helpers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct TPageEntry;
class FontGlyphCache;
struct FontCacheSlot;

// One glyph: eight signed 16-bit fields, then kerning count x {previous character, amount},
// sorted by previous character. Data-file fonts point straight into the loaded image.
#pragma pack(push, 1)
struct FontGlyph {
  int16_t ch;  // compared unsigned: 0..65535
  int16_t x, y;  // -1, -1: a FreeType glyph not in the cache
  int16_t w;     // sprite fonts: the frame index
  int16_t h;
  int16_t shift;
  int16_t offset;
  int16_t kerningCount;
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 16);

inline const int16_t* FontGlyph_Pairs(const FontGlyph* g) { return reinterpret_cast<const int16_t*>(g + 1); }
inline uint16_t FontGlyph_Char(const FontGlyph* g) { return static_cast<uint16_t>(g->ch); }

constexpr uint32_t kFontFallbackChar = 0x25AF;  // drawn for characters a font lacks

class CFontTW {
 public:
  CFontTW();  // the reset state, for LoadFromRecord
  virtual ~CFontTW();
  CFontTW(const CFontTW&) = delete;
  CFontTW& operator=(const CFontTW&) = delete;

  // Frees what the font owns and returns to the reset values.
  void Release();
  void ReleaseTexture();

  // The glyph of c, or the U+25AF glyph, or null; FreeType glyphs are made resident.
  FontGlyph* FindGlyph(uint32_t c);
  int32_t GetGlyphAdvance(uint32_t c);
  int32_t TextHeight() const;
  // Code points up to a 0, or at most n of them.
  int32_t TextWidth(const uint32_t* text, int32_t spacing);
  double TextWidthN(const uint32_t* text, int32_t n, int32_t spacing);

  // One line of code points at the pen (x, y): colours 0x00BBGGRR, angles in degrees.
  void DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
  void DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                      float alpha);
  void DrawLineSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
                      float wordSpacing);
  void DrawLineTransformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha);
  void DrawLineTransformedColour(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                                 uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

  void SetSDFEnabled(bool enabled);
  void SetSDFSpread(int32_t spread);

  bool IsFreeType() const { return cache_ != nullptr; }
  // The page entry when there is one (as a pointer value), else the texture id.
  const TPageEntry* PageEntry() const { return pageEntry; }
  int32_t TextureId() const;
  FontGlyphCache* Cache() { return cache_.get(); }
  int32_t GlyphCount() const { return static_cast<int32_t>(glyphs.size()); }
  FontGlyph* Glyph(int32_t i) { return i >= 0 && i < GlyphCount() ? glyphs[i] : nullptr; }

  // Filled by the font table's FONT reader; the font keeps pointers into the image.
  void TakeRecord(const TPageEntry* entry, std::vector<FontGlyph*> records);
  // Owned glyph records (sprite and FreeType fonts): each block holds the glyph and its pairs.
  FontGlyph* AddOwnedGlyph(int32_t pairCount);
  void SortGlyphs();

  // Fields.
  char* name = nullptr;
  const TPageEntry* pageEntry = nullptr;
  std::vector<FontGlyph*> glyphs;  // sorted by character
  uint8_t* fileData = nullptr;
  int32_t fileSize = 0;
  double size = 12.0;
  int32_t ascenderOffset = 0;
  int32_t ascender = 0;
  int32_t sdfSpread = 8;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32;
  int32_t last = 128;
  int32_t spriteIndex = -1;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int32_t lineHeight = 0;
  int32_t textureId = -1;
  double xScale = 1.0;
  double yScale = 1.0;
  double quadPad = 0.0;
  bool bold = false;
  bool italic = false;
  bool valid = true;
  bool sdfEnabled = false;

  // Construction of the kinds made at run time; each leaves valid false when it fails.
  void BuildFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation);
  void BuildFromFile(const char* fileName, double pointSize, bool isBold, bool isItalic, int32_t firstChar,
                     int32_t lastChar);
  void BuildFromEmbedded();

 private:
  void Reset();
  int32_t FindIndex(uint32_t c) const;

  std::vector<int16_t*> owned_;
  std::unique_ptr<FontGlyphCache> cache_;
  std::vector<FontCacheSlot*> slotsByGlyph_;
};

// The kerning pair of glyph for the previous character, or null (binary search).
const int16_t* FindKerning(const CFontTW* font, uint32_t previous, const FontGlyph* glyph);

// The built-in font drawn when no valid font is selected: made on first use, kept until
// Font_FreeDefault.
CFontTW* Font_GetDefault();
void Font_FreeDefault();

// The render frame a FreeType glyph was last used in; the vertex batch's frame counter.
uint64_t Font_CurrentFrame();
