// Renders the built-in default font at build time: 96 glyphs (32..127) of a monospace TrueType
// font at 11 points and 96 dpi, packed into one coverage image, written as a C++ source file
// with the glyph records and the image.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFirst = 32;
constexpr int kCount = 96;
constexpr int kWidth = 256;  // image width; rows are added as the glyphs need them

int Ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

struct Rendered {
  int w = 0, rows = 0, top = 0, shift = 0, offset = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT.ttf OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face) || FT_Set_Char_Size(face, 0, 11 * 64, 96, 96)) {
    std::fprintf(stderr, "cannot open %s at 11 points\n", argv[1]);
    return 1;
  }
  std::vector<Rendered> glyphs(kCount);
  int lineHeight = 0;
  for (int i = 0; i < kCount; ++i) {
    Rendered& g = glyphs[i];
    if (FT_Load_Char(face, kFirst + i, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
      std::fprintf(stderr, "cannot render character %d\n", kFirst + i);
      return 1;
    }
    const FT_GlyphSlot s = face->glyph;
    g.top = std::max(0, Ceil26(face->size->metrics.ascender - s->metrics.horiBearingY));
    g.w = static_cast<int>(s->bitmap.width);
    g.rows = static_cast<int>(s->bitmap.rows);
    g.shift = Ceil26(s->metrics.horiAdvance);
    g.offset = Ceil26(s->metrics.horiBearingX);
    g.pixels.resize(static_cast<size_t>(g.w) * g.rows);
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.w; ++c) g.pixels[r * g.w + c] = s->bitmap.buffer[r * s->bitmap.pitch + c];
    lineHeight = std::max(lineHeight, g.top + g.rows);
  }
  // Cells of one line height, one texel apart, left to right and down.
  std::vector<int> xs(kCount), ys(kCount);
  int x = 1, y = 1;
  for (int i = 0; i < kCount; ++i) {
    if (x + glyphs[i].w + 1 > kWidth) {
      x = 1;
      y += lineHeight + 1;
    }
    xs[i] = x;
    ys[i] = y;
    x += std::max(glyphs[i].w, 1) + 1;
  }
  int height = 1;
  while (height < y + lineHeight + 1) height *= 2;
  std::vector<uint8_t> image(static_cast<size_t>(kWidth) * height, 0);
  for (int i = 0; i < kCount; ++i)
    for (int r = 0; r < glyphs[i].rows; ++r)
      for (int c = 0; c < glyphs[i].w; ++c)
        image[(ys[i] + glyphs[i].top + r) * kWidth + xs[i] + c] = glyphs[i].pixels[r * glyphs[i].w + c];

  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "// Made at build time by gen_builtin_font from %s; do not edit.\n#include <cstdint>\n\n", argv[1]);
  std::fprintf(out, "extern const int32_t kBuiltinFontImageWidth = %d;\nextern const int32_t kBuiltinFontImageHeight = %d;\n",
               kWidth, height);
  std::fprintf(out, "// {character, x, y, width, height, shift, offset} per glyph.\n");
  std::fprintf(out, "extern const int16_t kBuiltinFontGlyphs[%d][7] = {\n", kCount);
  for (int i = 0; i < kCount; ++i)
    std::fprintf(out, "  {%d, %d, %d, %d, %d, %d, %d},\n", kFirst + i, xs[i], ys[i], glyphs[i].w,
                 glyphs[i].top + glyphs[i].rows, glyphs[i].shift, glyphs[i].offset);
  std::fprintf(out, "};\n// Coverage, one byte a texel, rows top to bottom.\n");
  std::fprintf(out, "extern const uint8_t kBuiltinFontImage[%zu] = {", image.size());
  for (size_t i = 0; i < image.size(); ++i) std::fprintf(out, "%s%u,", i % 32 ? "" : "\n", image[i]);
  std::fprintf(out, "\n};\n");
  const bool ok = std::fclose(out) == 0;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return ok ? 0 : 1;
}
