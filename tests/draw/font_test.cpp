// Fonts: sprite fonts, data-file fonts read back from writer-built FONT chunks (and damaged ones
// refused), FreeType fonts from Debian's DejaVu files with their glyph cache, distance fields and
// the font table's indices and names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/draw/font.h"
#include "engine/draw/font_cache.h"
#include "engine/draw/font_seams.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "tests/gpu/recording_fixture.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

bool FindChunk(const std::vector<uint8_t>& b, const char* tag, uint32_t* offset, uint32_t* size) {
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4)) {
    if (std::memcmp(b.data() + at, tag, 4) == 0) {
      *offset = static_cast<uint32_t>(at + 8);
      *size = Word(b, at + 4);
      return true;
    }
  }
  return false;
}

// A five-frame sprite 10 x 12 whose frames span 4, 7, 5, 6 and 3 texels from x = 1.
const int32_t kSpans[5] = {4, 7, 5, 6, 3};
bool Describe(int32_t sprite, FontSpriteInfo* out) {
  if (sprite != 3) return false;
  *out = FontSpriteInfo{"spr_letters", 10, 12, 5};
  return true;
}
bool FrameSpan(int32_t sprite, int32_t frame, double* left, double* right) {
  if (sprite != 3 || frame < 0 || frame >= 5) return false;
  *left = 1;
  *right = 1 + kSpans[frame];
  return true;
}

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    g_FontSpriteSeam = FontSpriteSeam{Describe, FrameSpan};
    g_FontTexturePageSize = 1024;
    Font_Init();
  }
  void TearDown() override {
    Font_FreeAll();
    GR_Texture_FreeAll();
    g_FontSpriteSeam = FontSpriteSeam{};
    g_FontShaderSeam = FontShaderSeam{};
    g_FontTexturePageSize = 1024;
    Font_SetSystemFontFolder(nullptr);
  }

  // Loads the pages and fonts of a description through the real readers.
  bool Load(const std::string& description) {
    std::string error;
    if (!DataFileWriter_Build(description, &file_, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    uint32_t txtr = 0, txtrSize = 0, tpag = 0, tpagSize = 0, font = 0, fontSize = 0;
    FindChunk(file_, "TXTR", &txtr, &txtrSize);
    FindChunk(file_, "TPAG", &tpag, &tpagSize);
    if (!FindChunk(file_, "FONT", &font, &fontSize)) return false;
    if (!TexturePages_Load(file_.data(), static_cast<uint32_t>(file_.size()), txtr, txtrSize, tpag, tpagSize))
      return false;
    return Font_LoadChunk(file_.data(), static_cast<uint32_t>(file_.size()), font, fontSize, file_[fontVersionAt_]);
  }

  gputest::RecordingDevice dev;
  ConsoleCapture debug_{&g_DebugConsole};
  ConsoleCapture errors_{&g_ErrorConsole};
  static std::string Joined(const ConsoleCapture& c) {
    std::string all;
    for (const std::string& line : c.lines()) all += line;
    return all;
  }
  std::vector<uint8_t> file_;
  size_t fontVersionAt_ = 17;  // GEN8's payload starts at 16: the format byte is its second
};

TEST_F(Fonts, SpriteFontAppendsASpaceWithTheWidestShift) {
  const int32_t index = Font_AddSpriteExt(3, "ABC", true, 1);
  ASSERT_EQ(index, 0);
  CFontTW* font = Font_Get(index);
  ASSERT_EQ(font->GlyphCount(), 4);
  EXPECT_STREQ(font->name, "spr_letters");
  EXPECT_EQ(font->spriteIndex, 3);
  EXPECT_EQ(font->lineHeight, 12);
  const FontGlyph* a = font->FindGlyph('A');
  const FontGlyph* b = font->FindGlyph('B');
  const FontGlyph* space = font->FindGlyph(' ');
  ASSERT_TRUE(a && b && space);
  EXPECT_EQ(a->w, 0);  // the frame index
  EXPECT_EQ(b->w, 1);
  EXPECT_EQ(a->shift, 5);  // span 4 + separation 1
  EXPECT_EQ(a->offset, -1);
  EXPECT_EQ(space->shift, 8);  // B's 7 + 1, the widest of A, B and C
  EXPECT_EQ(font->first, ' ');
  EXPECT_EQ(font->last, ' ' + 4);

  // Not proportional: every glyph advances by the sprite's width.
  CFontTW* fixed = Font_Get(Font_AddSprite(3, 'a', false, 2));
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->GlyphCount(), 6);  // a..e and the space
  EXPECT_EQ(fixed->FindGlyph('e')->shift, 12);
  uint32_t text[] = {'a', 'b', 'c', 0};
  EXPECT_EQ(fixed->TextWidth(text, 1), 12 * 3 + 2);

  EXPECT_EQ(Font_AddSpriteExt(9, "ABC", true, 0), -1);  // no such sprite
  EXPECT_FALSE(Font_ReplaceSprite(-1, 3, 'A', true, 0));
  EXPECT_FALSE(Font_ReplaceSprite(Font_TableSize(), 3, 'A', true, 0));
  EXPECT_EQ(Font_TableSize(), 2);
  EXPECT_TRUE(Font_ReplaceSpriteExt(0, 3, "XY Z", true, 0));
  EXPECT_EQ(Font_Get(0)->GlyphCount(), 4);  // a space in the map: none appended
  EXPECT_STREQ(Font_GetName(0), "__newfont0");
}

// Seven fonts: the first with kerning and the fallback glyph, on TPAG entry 1.
std::string SevenFonts(int version) {
  std::string fonts;
  for (int i = 0; i < 7; ++i) {
    if (i) fonts += ",";
    if (i == 0) {
      fonts += R"({"name": "fnt_main", "face": "Main Face", "size": -16, "bold": true, "first": 32, "last": 127,
        "charset": 1, "antialias": 2, "page_entry": 1, "x_scale": 1, "y_scale": 2, "ascender_offset": 3,
        "ascender": 13, "sdf_spread": 6,
        "glyphs": [{"char": 65, "x": 1, "y": 2, "w": 8, "h": 14, "shift": 9, "offset": 1},
                   {"char": 86, "x": 10, "y": 2, "w": 8, "h": 15, "shift": 9, "kerning": [[65, -2], [84, -1]]},
                   {"char": 9647, "x": 20, "y": 2, "w": 7, "h": 12, "shift": 8}]})";
    } else {
      fonts += R"({"name": "fnt_)" + std::to_string(i) + R"(", "face": "F", "size": 10, "glyphs": []})";
    }
  }
  return R"({"header": {"bytecode_version": )" + std::to_string(version) + R"(},
    "texture_pages": [{"raw": {"width": 4, "height": 4, "texels": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}}],
    "page_entries": [{"x": 0, "y": 0, "w": 2, "h": 2, "page": 0}, {"x": 1, "y": 1, "w": 3, "h": 3, "page": 0}],
    "fonts": [)" + fonts + "]}";
}

TEST_F(Fonts, FontChunkOfTheNewestVersionLoadsSizeGlyphsAndKerning) {
  ASSERT_TRUE(Load(SevenFonts(17)));
  ASSERT_EQ(Font_Count(), 7);
  CFontTW* font = Font_Get(0);
  EXPECT_EQ(font->size, 16.0);
  EXPECT_TRUE(font->bold);
  EXPECT_STREQ(font->name, "Main Face");
  EXPECT_STREQ(Font_GetName(0), "fnt_main");
  EXPECT_EQ(font->charset, 1);
  EXPECT_EQ(font->antialias, 2);
  EXPECT_EQ(font->yScale, 2.0);
  EXPECT_EQ(font->ascenderOffset, 3);
  EXPECT_EQ(font->ascender, 13);
  EXPECT_EQ(font->sdfSpread, 6);
  EXPECT_TRUE(font->sdfEnabled);
  EXPECT_EQ(font->lineHeight, 15);
  ASSERT_EQ(font->pageEntry, TexturePages_Entry(1));
  EXPECT_EQ(font->TextureId(), TexturePages_Entry(1)->tp);
  const FontGlyph* v = font->FindGlyph('V');
  ASSERT_NE(v, nullptr);
  const int16_t* pair = FindKerning(font, 'A', v);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair[1], -2);
  EXPECT_EQ(FindKerning(font, 'B', v), nullptr);
  EXPECT_EQ(font->FindGlyph('Z'), font->FindGlyph(kFontFallbackChar));  // the U+25AF glyph
  EXPECT_EQ(Font_FindByName("fnt_3"), 3);

  // The first run-time font takes index 7; a failing one takes nothing.
  const int32_t added = Font_AddSpriteExt(3, "AB", false, 0);
  EXPECT_EQ(added, 7);
  EXPECT_STREQ(Font_GetName(7), "__newfont7");
  EXPECT_EQ(Font_Add("no-such-font-file.ttf", 12, false, false, 32, 127), -1);
  EXPECT_NE(Joined(debug_).find("FreeType :: unable to find font file no-such-font-file.ttf\n"), std::string::npos);
  EXPECT_EQ(Font_AddSpriteExt(3, "C", false, 0), 8);

  EXPECT_TRUE(Font_Delete(3));
  EXPECT_FALSE(Font_Exists(3));
  EXPECT_STREQ(Font_GetName(3), "<undefined>");
  EXPECT_EQ(Font_FindByName("fnt_3"), -1);
  EXPECT_FALSE(Font_Delete(3));
}

TEST_F(Fonts, OlderFontRecordsKeepIntegerSizesAndNoAscender) {
  fontVersionAt_ = 17;
  ASSERT_TRUE(Load(SevenFonts(16)));
  CFontTW* font = Font_Get(0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->size, 16.0);
  EXPECT_EQ(font->ascender, 0);
  EXPECT_FALSE(font->sdfEnabled);
  EXPECT_EQ(font->GlyphCount(), 3);
}

TEST_F(Fonts, DamagedFontChunksAreRefused) {
  std::string error;
  ASSERT_TRUE(DataFileWriter_Build(SevenFonts(17), &file_, &error)) << error;
  uint32_t font = 0, size = 0, txtr = 0, txtrSize = 0, tpag = 0, tpagSize = 0;
  ASSERT_TRUE(FindChunk(file_, "FONT", &font, &size));
  FindChunk(file_, "TXTR", &txtr, &txtrSize);
  FindChunk(file_, "TPAG", &tpag, &tpagSize);
  const uint32_t record = Word(file_, font + 4);
  const uint32_t firstGlyph = Word(file_, record + 56);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool halfWord;
  };
  const Case cases[] = {
      {"font count", font, 0x40000000u, false},
      {"record offset", font + 4, 0xFFFFFFF0u, false},
      {"glyph count", record + 52, 0x3FFFFFFFu, false},
      {"glyph offset", record + 56, static_cast<uint32_t>(file_.size() - 4), false},
      {"odd glyph offset", record + 56, firstGlyph + 1, false},
      {"negative kerning count", firstGlyph + 14, 0x8000u, true},
      {"kerning past the chunk", firstGlyph + 14, 0x7FFFu, true},
      {"page entry", record + 28, record, false},
      {"face name", record + 4, static_cast<uint32_t>(file_.size() + 10), false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = file_;
    if (c.halfWord) {
      const uint16_t v = static_cast<uint16_t>(c.value);
      std::memcpy(image.data() + c.at, &v, 2);
    } else {
      std::memcpy(image.data() + c.at, &c.value, 4);
    }
    ASSERT_TRUE(TexturePages_Load(image.data(), static_cast<uint32_t>(image.size()), txtr, txtrSize, tpag, tpagSize));
    EXPECT_FALSE(Font_LoadChunk(image.data(), static_cast<uint32_t>(image.size()), font, size, 17)) << c.what;
    EXPECT_EQ(Font_TableSize(), 0) << c.what;
    GR_Texture_FreeAll();
  }
  EXPECT_NE(Joined(errors_).find("Broken data file: chunk FONT"), std::string::npos);
  EXPECT_FALSE(Font_LoadChunk(file_.data(), static_cast<uint32_t>(file_.size()), font,
                              static_cast<uint32_t>(file_.size()), 17));  // the chunk runs past the file
}

TEST_F(Fonts, TrueTypeFontFromTheSystemFolderHasPositiveMetrics) {
  const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 1000);
  ASSERT_GE(index, 0) << Joined(debug_);
  CFontTW* font = Font_Get(index);
  ASSERT_TRUE(font->IsFreeType());
  EXPECT_GT(font->lineHeight, 0);
  EXPECT_EQ(font->last, 255);  // kerning kept for characters up to 255 only
  EXPECT_GT(font->GlyphCount(), 1000);
  FontGlyph* a = font->FindGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_GT(a->w, 0);
  EXPECT_GT(a->h, 0);
  EXPECT_GT(a->shift, 0);
  EXPECT_GE(a->x, 0);  // resident in the cache
  FontGlyph* greek = font->FindGlyph(0x3A9);  // beyond last, still drawable
  ASSERT_NE(greek, nullptr);
  EXPECT_EQ(FontGlyph_Char(greek), 0x3A9);
  EXPECT_GE(greek->x, 0);
  // DejaVu kerns "AV": the pair sits on V's record.
  const FontGlyph* v = font->FindGlyph('V');
  ASSERT_NE(FindKerning(font, 'A', v), nullptr);
  EXPECT_LT(FindKerning(font, 'A', v)[1], 0);
  // Without the extension, through the system folder.
  EXPECT_GE(Font_Add("DejaVuSansMono", 10, false, false, 32, 127), 0);
  EXPECT_EQ(Font_Add("../../etc/passwd", 10, false, false, 32, 127), -1);
}

TEST_F(Fonts, NameWithoutExtensionIsFoundWithTtfAppended) {
  // One folder per process: test runs of other checkouts may share the temporary folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vn_font_folder_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "family");
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", dir / "family" / "myserif.ttf");
  Font_SetSystemFontFolder(dir.c_str());
  EXPECT_GE(Font_Add("myserif", 10, false, false, 32, 127), 0);
  EXPECT_GE(Font_Add("family/myserif.ttf", 10, false, false, 32, 127), 0);
  EXPECT_EQ(Font_Add("DejaVuSans.ttf", 10, false, false, 32, 127), -1);  // not in this folder
  {
    std::FILE* f = std::fopen((dir / "broken.ttf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a font at all", f);
    std::fclose(f);
  }
  const int32_t before = Font_TableSize();
  EXPECT_EQ(Font_Add("broken.ttf", 10, false, false, 32, 127), -1);
  EXPECT_EQ(Font_TableSize(), before);
  EXPECT_NE(Joined(debug_).find(":: Unable to open font file broken.ttf\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(Fonts, CachePageSizeFollowsTheCellCount) {
  // Cells of 24 x 20 and 201 glyphs: 1024 holds 2,184 cells (> 804), 512 holds 546.
  EXPECT_EQ(FontGlyphCache_PageSize(1024, 20, 16, 201), 512);
  EXPECT_EQ(FontGlyphCache_PageSize(1024, 20, 16, 2000), 1024);
  EXPECT_EQ(FontGlyphCache_PageSize(0, 20, 16, 201), 0);

  // A font_texture_page_size write takes effect for the next font.
  g_FontTexturePageSize = 256;
  CFontTW* small = Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Cache()->pageWidth, 256);
  g_FontTexturePageSize = 1024;
  CFontTW* large = Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->Cache()->pageWidth, 1024);
  EXPECT_EQ(large->Cache()->pageHeight, 1024);
}

TEST_F(Fonts, ReusingASlotOfTheCurrentFrameFlushesFirst) {
  g_FontTexturePageSize = 64;
  CFontTW* font = Font_Get(Font_Add("DejaVuSansMono.ttf", 12, false, false, 32, 127));
  ASSERT_NE(font, nullptr);
  FontGlyphCache* cache = font->Cache();
  for (uint32_t c = 'A'; c <= 'Z'; ++c) font->FindGlyph(c);  // the cell settles on the largest glyph
  cache->Rebuild();
  const int32_t slots = cache->SlotCount();
  ASSERT_GT(slots, 1);
  ASSERT_LT(slots, 26);
  ++g_VertexBatch.frame;
  const int32_t drawsBefore = g_VertexBatch.drawCalls;
  const int32_t flushesBefore = cache->flushes;
  for (uint32_t c = 'A'; c <= 'Z'; ++c) {
    const FontGlyph* g = font->FindGlyph(c);
    ASSERT_GE(g->x, 0);
    ASSERT_NE(VertexBuilder_AllocVerts(PR_TRIANGLELIST, cache->device, VF_TEXTURED, 6), nullptr);
  }
  EXPECT_EQ(cache->flushes - flushesBefore, 26 - slots);
  EXPECT_EQ(g_VertexBatch.drawCalls - drawsBefore, 26 - slots);  // each with the quads queued before it
  VertexBuilder_Flush();
  // First in, first out: the last `slots` letters are resident, the earlier ones not.
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    const FontGlyph* g = font->Glyph(i);  // looked at without making it resident
    const uint32_t c = FontGlyph_Char(g);
    if (c >= 'A' && c <= 'Z') {
      EXPECT_EQ(g->x >= 0, c > 'Z' - static_cast<uint32_t>(slots)) << c;
    }
  }
}

TEST_F(Fonts, HugeSizesAndGlyphsLargerThanThePageAreRefusedSafely) {
  EXPECT_EQ(Font_Add("DejaVuSans.ttf", 1e30, false, false, 32, 127), -1);
  EXPECT_EQ(Font_Add("DejaVuSans.ttf", std::nan(""), false, false, 32, 127), -1);
  g_FontTexturePageSize = 64;
  const int32_t index = Font_Add("DejaVuSans.ttf", 400, false, false, 32, 127);
  ASSERT_GE(index, 0);  // FreeType takes the size, but no glyph can fit the 64-texel page
  CFontTW* font = Font_Get(index);
  EXPECT_EQ(font->Cache()->pageWidth, 64);
  FontGlyph* w = font->FindGlyph('W');
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->x, -1);
  EXPECT_EQ(font->Cache()->SlotCount(), 0);
  EXPECT_GE(Font_Add("DejaVuSans.ttf", 8, false, false, 32, 127), 0);
}

TEST_F(Fonts, DistanceFieldAlphaFallsSmoothlyAcrossTheEdge) {
  CFontTW* font = Font_Get(Font_Add("DejaVuSans.ttf", 32, false, false, 32, 127));
  ASSERT_NE(font, nullptr);
  auto row = [&](uint32_t c) {
    const FontGlyph* g = font->FindGlyph(c);
    EXPECT_GE(g->x, 0);
    const CDeviceTexture* d = font->Cache()->device;
    std::vector<int> alpha;
    const int32_t y = g->y + g->h / 2 + (g->h > 4 ? 0 : 0);
    for (int32_t x = g->x; x < g->x + g->w; ++x) alpha.push_back(d->pixelBuffer[(y * d->width + x) * 4 + 3]);
    return alpha;
  };
  const std::vector<int> hard = row('l');
  font->SetSDFEnabled(true);
  EXPECT_EQ(font->FindGlyph('A')->x >= 0, true);
  const std::vector<int> soft = row('l');
  ASSERT_GT(soft.size(), hard.size());  // the field reaches past the outline by the spread
  std::set<int> levels(soft.begin(), soft.end());
  EXPECT_GE(levels.size(), 8u);
  int largestStep = 0;
  for (size_t i = 1; i < soft.size(); ++i) largestStep = std::max(largestStep, std::abs(soft[i] - soft[i - 1]));
  EXPECT_LE(largestStep, 48);
  EXPECT_LT(soft.front(), 64);   // outside
  EXPECT_GT(*std::max_element(soft.begin(), soft.end()), 128);  // inside the stem: past the edge value
  // The spread rebuilds the cache only in SDF mode.
  font->SetSDFSpread(16);
  EXPECT_EQ(font->FindGlyph('A')->x >= 0, true);
  EXPECT_EQ(g_FontSdfSpread, 16);
}

TEST_F(Fonts, SdfShaderIsLookedUpByName) {
  Font_FindSDFShader();
  EXPECT_EQ(Font_SDFShader(), -1);
  g_FontShaderSeam.findByName = [](const char* name) { return std::strcmp(name, "__kx_sdf_shader") == 0 ? 4 : -1; };
  Font_FindSDFShader();
  EXPECT_EQ(Font_SDFShader(), 4);
}

TEST_F(Fonts, DefaultFontHoldsTheBuiltInGlyphs) {
  CFontTW* font = Font_GetDefault();
  ASSERT_TRUE(font->valid);
  EXPECT_STREQ(font->name, "builtin");
  EXPECT_EQ(font->GlyphCount(), 96);
  EXPECT_EQ(font->size, 11.0);
  ASSERT_NE(font->pageEntry, nullptr);
  const FontGlyph* m = font->FindGlyph('M');
  ASSERT_NE(m, nullptr);
  EXPECT_GT(m->w, 0);
  EXPECT_EQ(m->shift, font->FindGlyph('i')->shift);  // monospace
  const CDeviceTexture* d = GR_Texture_GetDeviceTexture(font->pageEntry->tp);
  ASSERT_NE(d, nullptr);
  int covered = 0;
  for (int32_t y = m->y; y < m->y + m->h; ++y)
    for (int32_t x = m->x; x < m->x + m->w; ++x) covered += d->pixelBuffer[(y * d->width + x) * 4 + 3] > 128;
  EXPECT_GT(covered, 10);
  EXPECT_EQ(Font_GetDefault(), font);
}

}  // namespace
