// The font object: reset and release, glyph lookup with its fallback, kerning, measuring, sprite
// fonts and the distance-field switches of FreeType fonts.
#include "engine/draw/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/utf8.h"
#include "engine/draw/font_cache.h"
#include "engine/draw/font_seams.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"

FontSpriteSeam g_FontSpriteSeam{};
FontShaderSeam g_FontShaderSeam{};

uint64_t Font_CurrentFrame() { return g_VertexBatch.frame; }

CFontTW::CFontTW() { Reset(); }

CFontTW::~CFontTW() { Release(); }

void CFontTW::Reset() {
  size = 12.0;
  ascenderOffset = ascender = 0;
  bold = italic = false;
  first = 32;
  last = 128;
  valid = true;
  spriteIndex = -1;
  textureId = -1;
  lineHeight = 0;
  xScale = yScale = 1.0;
  quadPad = 0.0;
  pageEntry = nullptr;
  glyphs.clear();
  sdfSpread = g_FontSdfSpread;
  sdfEnabled = false;
  charset = 0;
  antialias = 0;
  pageWidth = pageHeight = 0;
}

void CFontTW::Release() {
  VN_FREE(name);
  name = nullptr;
  cache_.reset();  // the face goes with it
  VN_FREE(fileData);
  fileData = nullptr;
  fileSize = 0;
  for (int16_t* block : owned_) VN_FREE(block);
  owned_.clear();
  slotsByGlyph_.clear();
  ReleaseTexture();
  Reset();
}

void CFontTW::ReleaseTexture() {
  if (textureId >= 0) GR_Texture_Free(textureId);
  textureId = -1;
}

int32_t CFontTW::TextureId() const {
  if (pageEntry) return pageEntry->tp;
  return textureId;
}

void CFontTW::TakeRecord(const TPageEntry* entry, std::vector<FontGlyph*> records) {
  pageEntry = entry;
  if (entry) {
    pageWidth = entry->w;
    pageHeight = entry->h;
  }
  glyphs = std::move(records);
  lineHeight = 0;
  for (const FontGlyph* g : glyphs) lineHeight = std::max<int32_t>(lineHeight, g->h);
}

FontGlyph* CFontTW::AddOwnedGlyph(int32_t pairCount) {
  const size_t bytes = sizeof(FontGlyph) + static_cast<size_t>(std::max(0, pairCount)) * 4;
  auto* block = static_cast<int16_t*>(VN_ALLOC_CLEAR(bytes));
  if (!block) return nullptr;
  owned_.push_back(block);
  auto* g = reinterpret_cast<FontGlyph*>(block);
  g->kerningCount = static_cast<int16_t>(pairCount);
  glyphs.push_back(g);
  return g;
}

void CFontTW::SortGlyphs() {
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const FontGlyph* a, const FontGlyph* b) { return FontGlyph_Char(a) < FontGlyph_Char(b); });
}

int32_t CFontTW::FindIndex(uint32_t c) const {
  int32_t lo = 0, hi = static_cast<int32_t>(glyphs.size()) - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const uint32_t at = FontGlyph_Char(glyphs[mid]);
    if (at == c) return mid;
    if (at < c) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

FontGlyph* CFontTW::FindGlyph(uint32_t c) {
  int32_t i = FindIndex(c);
  if (i < 0) {
    if (c == kFontFallbackChar) return nullptr;
    i = FindIndex(kFontFallbackChar);
    if (i < 0) return nullptr;
  }
  FontGlyph* g = glyphs[i];
  if (cache_) {
    const uint64_t frame = Font_CurrentFrame();
    if (g->x == -1 && g->y == -1) {
      FontCacheSlot* slot = cache_->CacheGlyph(g, frame, antialias != 0);
      if (static_cast<size_t>(i) < slotsByGlyph_.size()) slotsByGlyph_[i] = slot;
    }
    if (static_cast<size_t>(i) < slotsByGlyph_.size() && slotsByGlyph_[i] && slotsByGlyph_[i]->glyph == g)
      slotsByGlyph_[i]->lastUsed = frame;
  }
  return g;
}

const int16_t* FindKerning(const CFontTW*, uint32_t previous, const FontGlyph* glyph) {
  if (!glyph || glyph->kerningCount <= 0) return nullptr;
  const int16_t* pairs = FontGlyph_Pairs(glyph);
  const int16_t want = static_cast<int16_t>(previous);
  int32_t lo = 0, hi = glyph->kerningCount - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int16_t at = pairs[mid * 2];
    if (at == want) return pairs + mid * 2;
    if (at < want) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

int32_t CFontTW::GetGlyphAdvance(uint32_t c) {
  const FontGlyph* g = FindGlyph(c);
  return g ? g->shift : 0;
}

int32_t CFontTW::TextHeight() const { return static_cast<int32_t>(lineHeight * yScale); }

int32_t CFontTW::TextWidth(const uint32_t* text, int32_t spacing) {
  int32_t total = 0;
  for (const uint32_t* p = text; p && *p; ++p) {
    const FontGlyph* g = FindGlyph(*p);
    if (g) total = static_cast<int32_t>(total + g->shift * xScale);
    if (p[1]) total += spacing;
  }
  return total;
}

double CFontTW::TextWidthN(const uint32_t* text, int32_t n, int32_t spacing) {
  double total = 0.0;
  for (int32_t i = 0; text && i < n && text[i]; ++i) {
    const FontGlyph* g = FindGlyph(text[i]);
    if (g) total += g->shift * xScale;
    if (i + 1 < n && text[i + 1]) total += spacing;
  }
  return total;
}

void CFontTW::SetSDFEnabled(bool enabled) {
  if (!cache_) return;
  sdfEnabled = enabled;
  if (cache_->sdfMode != enabled) {
    cache_->sdfMode = enabled;
    cache_->Rebuild();
  }
}

void CFontTW::SetSDFSpread(int32_t spread) {
  if (!cache_) return;
  sdfSpread = spread;
  if (cache_->cachedSpread != spread) {
    cache_->cachedSpread = spread;
    if (cache_->sdfMode) cache_->Rebuild();
  }
}

void CFontTW::BuildFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  Release();
  FontSpriteInfo info{};
  if (!g_FontSpriteSeam.describe || !g_FontSpriteSeam.describe(sprite, &info) || info.frameCount <= 0 ||
      !info.pageFrames) {
    valid = false;
    return;
  }
  const char* spriteName = info.name ? info.name : "";
  name = static_cast<char*>(VN_ALLOC(std::strlen(spriteName) + 1));
  if (name) std::strcpy(name, spriteName);
  spriteIndex = sprite;

  std::vector<uint32_t> codes;
  for (const char* p = map ? map : ""; *p;) codes.push_back(UTF8_DecodeNext(&p));
  const int32_t n = std::min<int32_t>(info.frameCount, static_cast<int32_t>(codes.size()));
  // A space anywhere in the text, even past the last frame, means no space glyph is added.
  const bool hasSpace = std::find(codes.begin(), codes.end(), uint32_t{' '}) != codes.end();
  int32_t widest = 0;
  for (int32_t j = 0; j < n; ++j) {
    FontGlyph* g = AddOwnedGlyph(0);
    if (!g) {
      valid = false;
      return;
    }
    g->ch = static_cast<int16_t>(codes[j]);
    g->w = static_cast<int16_t>(j);
    g->h = static_cast<int16_t>(info.height);
    double left = 0.0, right = 0.0;
    if (proportional && g_FontSpriteSeam.frameSpan && g_FontSpriteSeam.frameSpan(sprite, j, &left, &right)) {
      g->shift = static_cast<int16_t>(right - left + separation);
      g->offset = static_cast<int16_t>(-left);
    } else {
      g->shift = static_cast<int16_t>(info.width + separation);
      g->offset = 0;
    }
    if (codes[j] != ' ') widest = std::max<int32_t>(widest, g->shift);
  }
  if (!hasSpace) {
    FontGlyph* g = AddOwnedGlyph(0);
    if (!g) {
      valid = false;
      return;
    }
    g->ch = ' ';
    g->w = static_cast<int16_t>(n);  // entry n: the frame after the mapped ones
    g->h = static_cast<int16_t>(info.height);
    g->shift = static_cast<int16_t>(widest);
  }
  lineHeight = info.height;
  SortGlyphs();
  first = glyphs.empty() ? 0 : FontGlyph_Char(glyphs.front());
  last = first + static_cast<int32_t>(glyphs.size());
}
