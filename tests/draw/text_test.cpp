// Text layout and drawing on the recording back end, with a writer-built font of known metrics:
// letters, digits and '<' '>' advance 10, the space 5, 'x' 101, 'V' kerns -2 after 'A'; every
// inked glyph is 8 x 12 with an ascender offset of 2.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/font.h"
#include "engine/draw/font_cache.h"
#include "engine/draw/font_seams.h"
#include "engine/draw/font_table.h"
#include "engine/draw/graphics_builtins.h"
#include "engine/draw/text.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "engine/platform/highscore.h"
#include "engine/runner/builtins/highscore_builtins.h"
#include "tests/draw/draw_calls.h"
#include "tests/draw/draw_device.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

using drawtest::Call;
using drawtest::CallNumber;
using drawtest::Num;

struct Vert {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(Vert) == 24);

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

std::string Glyph(int ch, int shift, int w, int h, const char* extra = "") {
  return "{\"char\": " + std::to_string(ch) + ", \"x\": 2, \"y\": 3, \"w\": " + std::to_string(w) +
         ", \"h\": " + std::to_string(h) + ", \"shift\": " + std::to_string(shift) + ", \"offset\": 0" + extra + "}";
}

std::string FontDescription(const char* name, int spread) {
  std::vector<std::string> g;
  g.push_back(Glyph(' ', 5, 0, 0));
  for (int c = '0'; c <= '9'; ++c) g.push_back(Glyph(c, 10, 8, 12));
  g.push_back(Glyph('<', 10, 8, 12));
  g.push_back(Glyph('>', 10, 8, 12));
  g.push_back(Glyph('A', 10, 8, 12));
  g.push_back(Glyph('V', 10, 8, 12, ", \"kerning\": [[65, -2]]"));
  for (int c = 'a'; c <= 'z'; ++c) g.push_back(Glyph(c, c == 'x' ? 101 : 10, 8, 12));
  std::string glyphs;
  for (const std::string& s : g) glyphs += (glyphs.empty() ? "" : ",") + s;
  return std::string(R"({"name": ")") + name + R"(", "face": "Test", "size": 12, "first": 32, "last": 127,
      "page_entry": 0, "x_scale": 1, "y_scale": 1, "ascender_offset": 2, "ascender": 9, "sdf_spread": )" +
         std::to_string(spread) + R"(, "glyphs": [)" + glyphs + "]}";
}

std::string Zeros(int n) {
  std::string s = "0";
  for (int i = 1; i < n; ++i) s += ",0";
  return s;
}

// Records the distance-field shader switches.
std::vector<int32_t> s_Applied;
int32_t s_ScriptShader = -1;

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    DrawState_InstallTextureSeam();
    if (Function_FindBuiltIn("draw_text") < 0) RegisterGraphicsFunctions();
    if (Function_FindBuiltIn("draw_highscore") < 0) HighScoreBuiltins_Register();
    g_FontShaderSeam.findByName = [](const char* n) { return std::strcmp(n, "__kx_sdf_shader") == 0 ? 5 : -1; };
    g_FontShaderSeam.current = [] { return s_ScriptShader; };
    g_FontShaderSeam.apply = [](int32_t shader) { s_Applied.push_back(shader); };
    g_FontShaderSeam.baseTextureStage = [](int32_t) { return 1; };
    s_Applied.clear();
    s_ScriptShader = -1;
    Font_Init();
    const std::string description = R"({"header": {"bytecode_version": 17},
      "texture_pages": [{"raw": {"width": 32, "height": 32, "texels": [)" + Zeros(32 * 32) + R"(]}}],
      "page_entries": [{"x": 0, "y": 0, "w": 32, "h": 32, "page": 0}],
      "fonts": [)" + FontDescription("fnt_test", 0) + "," + FontDescription("fnt_sdf", 3) + "]}";
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(description, &file_, &error)) << error;
    uint32_t txtr = 0, txtrSize = 0, tpag = 0, tpagSize = 0, font = 0, fontSize = 0;
    ASSERT_TRUE(FindChunk(file_, "TXTR", &txtr, &txtrSize));
    ASSERT_TRUE(FindChunk(file_, "TPAG", &tpag, &tpagSize));
    ASSERT_TRUE(FindChunk(file_, "FONT", &font, &fontSize));
    const auto size = static_cast<uint32_t>(file_.size());
    ASSERT_TRUE(TexturePages_Load(file_.data(), size, txtr, txtrSize, tpag, tpagSize));
    ASSERT_TRUE(Font_LoadChunk(file_.data(), size, font, fontSize, file_[17]));
    Font_FindSDFShader();
    GR_Text_SetFont(0);
    VertexBuilder_Flush();
  }
  void TearDown() override {
    VertexBuilder_Flush();
    GR_Text_Shutdown();
    Font_FreeAll();
    GR_Texture_FreeAll();
    TexturePages_Forget();
    g_FontShaderSeam = FontShaderSeam{};
    g_RenderStateManager.Reset();
    DrawState_ResetAll();
  }

  // The glyph quads waiting in the batch.
  std::vector<Vert> Pending() {
    if (g_VertexBatch.count == 0) return {};
    EXPECT_EQ(g_VertexBatch.kind, PR_TRIANGLELIST);
    EXPECT_EQ(g_VertexBatch.format, VF_TEXTURED);
    std::vector<Vert> out(static_cast<size_t>(g_VertexBatch.count));
    std::memcpy(out.data(), g_VertexBatch.staging, out.size() * sizeof(Vert));
    VertexBuilder_Flush();
    return out;
  }
  // The top-left corner of every quad.
  std::vector<std::pair<float, float>> Corners() {
    std::vector<std::pair<float, float>> out;
    const std::vector<Vert> v = Pending();
    for (size_t i = 0; i + 5 < v.size(); i += 6) out.emplace_back(v[i].x, v[i].y);
    return out;
  }

  static std::vector<std::string> Lines(const char* text, int32_t width) {
    TStringList list;
    GR_Text_SplitLines(text, width, &list);
    std::vector<std::string> out;
    for (const TStringLine& line : list.lines) {
      std::string s;
      for (const uint32_t* p = line.text; *p; ++p) s += static_cast<char>(*p);
      out.push_back(s);
    }
    return out;
  }

  drawtest::DrawDevice device_;
  std::vector<uint8_t> file_;
};

using Strings = std::vector<std::string>;

TEST_F(Text, SplitTable) {
  struct Case {
    const char* text;
    int32_t width;
    Strings lines;
  };
  const Case cases[] = {
      {"a\r\nb", -1, {"a", "b"}},
      {"a\n\rb", -1, {"a", "b"}},
      {"a\n\nb", -1, {"a", "", "b"}},
      {"a\r\rb", -1, {"a", "", "b"}},
      {"ab\n", -1, {"ab"}},
      {"", -1, {}},
      {"abcd efgh", kTextNoWrap, {"abcd efgh"}},          // that width means no wrapping
      {"abcd efgh", 60, {"abcd", "efgh"}},                 // breaks at the space
      {"abcdefghij", 30, {"abcdefghij"}},                  // a long word stays whole
      {"abcdefghij klm", 30, {"abcdefghij", "klm"}},
      {"ab  cd", 25, {"ab", "cd"}},                        // reaching the width keeps the space
      {"ab cd\r\nef", 100, {"ab cd", "ef"}},               // breaks still break when wrapping
      {"ab cd  ", 100, {"ab cd"}},                          // trailing spaces cut
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << '"' << c.text << "\" at " << c.width;
}

TEST_F(Text, AWidthBelowOneCharacterReportsAndKeepsTheLinesFound) {
  ConsoleCapture out{&g_ReleaseConsole};
  EXPECT_EQ(Lines("abc", 5), Strings{});
  ASSERT_EQ(out.lines().size(), 1u);
  EXPECT_EQ(out.lines()[0], "string \"abc\" with width 5 - unable to fit\ncallstack - \n");
  EXPECT_EQ(Lines(" \nab", 5), Strings{""});  // the line before the word that cannot fit
}

TEST_F(Text, PlainQuadCornersTextureAndColour) {
  GR_Draw_SetColour(0x123456);
  GR_Draw_SetAlpha(0.5f);
  GR_SetDrawDepth(7);
  GR_Text_Draw(100, 50, "a", -1, -1);
  const std::vector<Vert> v = Pending();
  ASSERT_EQ(v.size(), 6u);
  // Y = 50 - ascender offset 2; the quad grows a texel on every side.
  const float x0 = 99, x1 = 99 + 10, y0 = 47, y1 = 47 + 14;
  const float u0 = 1 / 32.0f, u1 = 11 / 32.0f, v0 = 2 / 32.0f, v1 = 16 / 32.0f;
  const float xs[6] = {x0, x1, x1, x1, x0, x0}, ys[6] = {y0, y0, y1, y1, y1, y0};
  const float us[6] = {u0, u1, u1, u1, u0, u0}, vs[6] = {v0, v0, v1, v1, v1, v0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
    EXPECT_FLOAT_EQ(v[i].u, us[i]) << i;
    EXPECT_FLOAT_EQ(v[i].v, vs[i]) << i;
    EXPECT_EQ(v[i].colour, 0x7F123456u) << i;
    EXPECT_EQ(v[i].z, 7.0f);
  }
  // Kerning pulls V towards A; the space draws nothing but advances.
  GR_Text_Draw(0, 0, "AV a", -1, -1);
  const auto c = Corners();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_FLOAT_EQ(c[0].first, -1);
  EXPECT_FLOAT_EQ(c[1].first, -1 + 10 - 2);
  EXPECT_FLOAT_EQ(c[2].first, -1 + 10 - 2 + 10 + 5);
}

TEST_F(Text, AlignmentOffsets) {
  // Centre: the 101-pixel line starts 50 left in whole pixels, 50.5 when transformed.
  GR_Text_SetHAlign(1);
  GR_Text_Draw(200, 0, "x", -1, -1);
  EXPECT_FLOAT_EQ(Corners().at(0).first, 200 - 50 - 1);
  GR_Text_DrawTransformed(200, 0, "x", -1, -1, 1, 1, 0);
  EXPECT_FLOAT_EQ(Corners().at(0).first, 200 - 50.5f - 1);
  GR_Text_SetHAlign(2);
  GR_Text_Draw(200, 0, "x", -1, -1);
  EXPECT_FLOAT_EQ(Corners().at(0).first, 200 - 101 - 1);
  GR_Text_SetHAlign(0);

  // Vertical, two lines of height 12: middle moves up 12 / 2 + 12 / 2, bottom 12 + 12.
  const float top = 100 - 2 - 1;
  struct Case {
    int32_t valign;
    float first;
  };
  for (const Case& k : {Case{0, top}, Case{1, top - 12}, Case{2, top - 24}}) {
    GR_Text_SetVAlign(k.valign);
    GR_Text_Draw(0, 100, "a\na", -1, -1);
    const auto c = Corners();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_FLOAT_EQ(c[0].second, k.first) << k.valign;
    EXPECT_FLOAT_EQ(c[1].second, k.first + 12) << k.valign;
  }
  // The gradient drawer moves by s * n / 2 with separation 20: 20 up for middle.
  GR_Text_SetVAlign(1);
  GR_Text_DrawColour(0, 100, "a\na", 20, -1, 0, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(Corners().at(0).second, top - 20);
}

TEST_F(Text, SeparationZeroAndTheGradientsOwnRule) {
  // Plain text takes separation 0 as the line height; the gradient form keeps all lines on one y.
  Call("draw_text_ext", {Num(0), Num(0), Num(0), Num(0), Num(-1)});  // a number draws its printed form
  EXPECT_EQ(Corners().size(), 1u);
  RValue text;
  RValueInitString(&text, "a\nb");
  Call("draw_text_ext", {Num(0), Num(10), text, Num(0), Num(-1)});
  auto c = Corners();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FLOAT_EQ(c[1].second - c[0].second, 12);
  Call("draw_text_ext_colour", {Num(0), Num(10), text, Num(0), Num(-1), Num(0xFF), Num(0xFF), Num(0xFF00), Num(0xFF00),
                                Num(1)});
  c = Corners();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FLOAT_EQ(c[1].second, c[0].second);
  EXPECT_FLOAT_EQ(c[1].first, c[0].first);
  RValueFree(&text);
}

TEST_F(Text, GradientSpreadsTheCornerColoursAcrossTheLine) {
  GR_Text_DrawColour(0, 0, "ab", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1);
  const std::vector<Vert> v = Pending();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour, 0xFF0000FFu);   // a: left edge the first colour
  EXPECT_EQ(v[6 + 1].colour, 0xFFFF0000u);  // b: right edge the second
  EXPECT_EQ(v[1].colour & 0xFFFFFF, v[6].colour & 0xFFFFFF);  // they meet halfway
}

TEST_F(Text, TransformedTurnsTheLineAndStepsAlongItsDownVector) {
  // 90 degrees: the line runs up the screen, the next line steps to the right.
  GR_Text_DrawTransformed(100, 100, "aa\na", -1, -1, 1, 1, 90);
  const std::vector<Vert> v = Pending();
  ASSERT_EQ(v.size(), 18u);
  EXPECT_NEAR(v[6].y - v[0].y, -10, 1e-4);  // the second glyph is 10 above the first
  EXPECT_NEAR(v[6].x - v[0].x, 0, 1e-4);
  EXPECT_NEAR(v[12].x - v[0].x, 12, 1e-4);  // the next line one line height along x
}

TEST_F(Text, MeasuringAndTheTextBuiltins) {
  EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
  EXPECT_EQ(GR_Text_Height("a\nb\nc", -1, -1), 36);
  EXPECT_EQ(GR_Text_Height("a\nb\nc", 20, -1), 52);
  EXPECT_EQ(GR_Text_Height("a\nb\nc", 0, -1), 12);
  EXPECT_EQ(GR_Text_Width("ab\nxa", -1, -1), 111);
  // A script's separation may be any int32: the height saturates rather than wrapping.
  EXPECT_EQ(GR_Text_Height("a\nb\nc", INT32_MAX, -1), INT32_MAX);
  GR_Text_SetVAlign(2);
  GR_Text_Draw(0, 0, "a\nb\nc", INT32_MAX, -1);
  EXPECT_EQ(Corners().size(), 3u);
  GR_Text_SetVAlign(0);
  RValue text;
  RValueInitString(&text, "abcd efgh");
  EXPECT_EQ(CallNumber("string_width", {text}), 85);
  EXPECT_EQ(CallNumber("string_height", {text}), 12);
  for (double sep : {-1.0, 0.0, 30.0}) EXPECT_EQ(CallNumber("string_width_ext", {text, Num(sep), Num(60)}), 40);
  EXPECT_EQ(CallNumber("string_height_ext", {text, Num(30), Num(60)}), 42);
  RValueFree(&text);

  for (double v : {7.0, -1.0, 0.0}) {
    Call("draw_set_halign", {Num(v)});
    Call("draw_set_valign", {Num(v)});
    EXPECT_EQ(CallNumber("draw_get_halign"), 0);
    EXPECT_EQ(CallNumber("draw_get_valign"), 0);
  }
  Call("draw_set_halign", {Num(2)});
  Call("draw_set_valign", {Num(1)});
  EXPECT_EQ(CallNumber("draw_get_halign"), 2);
  EXPECT_EQ(CallNumber("draw_get_valign"), 1);
  Call("draw_set_font", {Num(1)});
  EXPECT_EQ(CallNumber("draw_get_font"), 1);
  Call("draw_set_font", {Num(9)});  // no such font: the built-in one
  EXPECT_EQ(CallNumber("draw_get_font"), -1);
  EXPECT_EQ(GR_Text_SelectFont(), Font_GetDefault());
  // Game end puts the font and alignments back.
  GR_Text_SetFont(1);
  GR_Text_Reset();
  EXPECT_EQ(GR_Text_GetFont(), -1);
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
  EXPECT_EQ(GR_Text_GetVAlign(), 0);
}

TEST_F(Text, DistanceFieldFontsDrawInsideTheShaderBracket) {
  g_RenderStateManager.SetSamplerState(1, SS_MAGFILTER, 0);
  g_RenderStateManager.SetSamplerState(1, SS_MINFILTER, 2);
  GR_Text_SetFont(1);
  GR_Text_Draw(10, 10, "a\na", -1, -1);
  // Once a line: the SDF shader, then the default one back.
  EXPECT_EQ(s_Applied, (std::vector<int32_t>{5, -1, 5, -1}));
  EXPECT_FALSE(Font_SDFActive());
  EXPECT_EQ(g_RenderStateManager.GetSamplerState(1, SS_MAGFILTER), 0);
  EXPECT_EQ(g_RenderStateManager.GetSamplerState(1, SS_MINFILTER), 2);
  // The quad grows by the spread of 3 on every side.
  const auto c = Corners();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FLOAT_EQ(c[0].first, 10 - 3 - 1);
  EXPECT_FLOAT_EQ(c[0].second, 10 - 2 - 1 - 3);

  // Filters linear while the bracket is open.
  Font_SDFBegin(Font_Get(1));
  EXPECT_TRUE(Font_SDFActive());
  EXPECT_EQ(g_RenderStateManager.GetSamplerState(1, SS_MAGFILTER), 1);
  EXPECT_EQ(g_RenderStateManager.GetSamplerState(1, SS_MINFILTER), 1);
  Font_SDFEnd();
  // A script's shader stays in place.
  s_Applied.clear();
  s_ScriptShader = 2;
  GR_Text_Draw(10, 10, "a", -1, -1);
  EXPECT_TRUE(s_Applied.empty());
}

// Framed text: two paragraphs, wrapping, spacing and alignment.
struct Laid {
  std::string text;
  double x, y, gap, width;
  bool end;
  int32_t words;
};

std::vector<Laid> Layout(const char* text, int32_t w, int32_t h, int32_t align, bool wrap, double ls, double ps,
                         double* widest = nullptr, double* height = nullptr, TStringList* keep = nullptr) {
  TStringList local;
  TStringList* list = keep ? keep : &local;
  double wd = 0, ht = 0;
  GR_Text_LayoutParagraphs(text, list, w, h, align, wrap, 0, ls, ps, &wd, &ht);
  if (widest) *widest = wd;
  if (height) *height = ht;
  std::vector<Laid> out;
  for (const TStringLine& l : list->lines) {
    std::string s;
    for (const uint32_t* p = l.text; *p; ++p) s += static_cast<char>(*p);
    out.push_back({s, l.x, l.y, l.wordGap, l.width, l.endOfParagraph, l.words});
  }
  return out;
}

TEST_F(Text, FramedParagraphsWrapSpaceAndAlign) {
  double widest = 0, height = 0;
  // Two blank lines make one break; wrapping adds one paragraph spacing between them.
  auto l = Layout("ab\n\n\ncd", 100, 100, 0, true, 1, 7, &widest, &height);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].text, "ab");
  EXPECT_EQ(l[1].text, "cd");
  EXPECT_DOUBLE_EQ(l[1].y, 12 + 1 + 7);
  EXPECT_DOUBLE_EQ(height, 2 * 13 + 2 * 7 - 1 - 7);
  EXPECT_DOUBLE_EQ(widest, 20);

  // A word wider than the frame takes a line of its own, whole.
  l = Layout("abcdefgh ij", 50, 0, 0, true, 0, 0);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].text, "abcdefgh");
  EXPECT_EQ(l[1].text, "ij");

  // Runs of spaces between words become one.
  l = Layout("a   b", 100, 0, 0, true, 0, 0);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].text, "a b");
  EXPECT_DOUBLE_EQ(l[0].width, 25);

  // Justified: only lines inside a paragraph with two or more words stretch.
  l = Layout("ab cd ef gh\nij kl\nmnopqrs", 60, 0, 3, true, 0, 0);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].text, "ab cd");
  EXPECT_DOUBLE_EQ(l[0].width, 45);
  EXPECT_DOUBLE_EQ(l[0].gap, 15);
  EXPECT_FALSE(l[0].end);
  EXPECT_EQ(l[1].text, "ef gh");
  EXPECT_TRUE(l[1].end);
  EXPECT_DOUBLE_EQ(l[1].gap, 0);
  EXPECT_DOUBLE_EQ(l[2].gap, 0);
  EXPECT_EQ(l[3].words, 1);
  EXPECT_DOUBLE_EQ(l[3].gap, 0);

  // Right and centre against the frame; middle and bottom move the block when wrapping.
  l = Layout("ab", 60, 100, 2 | (1 << 8), true, 0, 0);
  EXPECT_DOUBLE_EQ(l.at(0).x, 40);
  EXPECT_DOUBLE_EQ(l.at(0).y, 44);
  l = Layout("ab", 60, 100, 1 | (2 << 8), true, 0, 0);
  EXPECT_DOUBLE_EQ(l.at(0).x, 20);
  EXPECT_DOUBLE_EQ(l.at(0).y, 88);

  // Without wrapping: no vertical alignment, no paragraph spacing between paragraphs, and
  // alignment against the widest line.
  l = Layout("ab\nabcd", 200, 200, 2 | (2 << 8), false, 0, 9, &widest, &height);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_DOUBLE_EQ(l[0].y, 0);
  EXPECT_DOUBLE_EQ(l[1].y, 12);
  EXPECT_DOUBLE_EQ(l[0].x, 20);
  EXPECT_DOUBLE_EQ(l[1].x, 0);
  EXPECT_FALSE(l[0].end);
  EXPECT_TRUE(l[1].end);
  EXPECT_DOUBLE_EQ(height, 24);
}

TEST_F(Text, LaidOutLinesDrawWithTheirWordGap) {
  TStringList list;
  Layout("ab cd ef", 60, 0, 3, true, 0, 0, nullptr, nullptr, &list);
  ASSERT_EQ(list.lines.size(), 2u);
  GR_Text_DrawLayout(100, 200, &list, 0);
  const auto c = Corners();
  ASSERT_EQ(c.size(), 6u);
  // The spaced line hangs from its top: line height 12 - ascender 9 - offset 2 = 1 down.
  EXPECT_FLOAT_EQ(c[0].second, 200 + 1 - 1);
  EXPECT_FLOAT_EQ(c[2].first, 100 + 20 + 5 + 15 - 1);  // gap 15 after the space
  EXPECT_FLOAT_EQ(c[4].second, 200 + 12 + 1 - 1);
}

TEST_F(Text, FreeTypeGlyphsComeFromTheCacheAndSdfSetsTheSpread) {
  const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
  ASSERT_GE(index, 0);
  CFontTW* font = Font_Get(index);
  GR_Text_SetFont(index);
  GR_Text_Draw(10, 10, "AVA", -1, -1);
  ASSERT_EQ(g_VertexBatch.texture, GR_Texture_GetDeviceTexture(font->Cache()->textureId));
  const std::vector<Vert> v = Pending();
  ASSERT_EQ(v.size(), 18u);
  for (const Vert& q : v) {
    EXPECT_GE(q.u, 0.0f);
    EXPECT_LE(q.u, 1.0f);
    EXPECT_GE(q.v, 0.0f);
    EXPECT_LE(q.v, 1.0f);
  }
  // DejaVu kerns V after A: V starts closer than A's advance.
  const FontGlyph* a = font->FindGlyph('A');
  EXPECT_LT(v[6].x - v[0].x, a->shift);

  // A distance-field font sets FreeType's spread to its own before its lines.
  font->SetSDFEnabled(true);
  const int32_t spread = g_FontSdfSpread == 6 ? 5 : 6;
  font->SetSDFSpread(spread);
  GR_Text_Draw(10, 10, "A", -1, -1);
  EXPECT_EQ(g_FontSdfSpread, spread);
  EXPECT_EQ(s_Applied, (std::vector<int32_t>{5, -1}));
  EXPECT_EQ(Pending().size(), 6u);
}

struct FrameCall {
  int32_t frame;
  float x, y;
  uint32_t colour;
};
std::vector<FrameCall> s_Frames;

TEST_F(Text, SpriteFontsDrawTheirFramesFromTheOriginAndSkipSpaces) {
  g_FontSpriteSeam.describe = [](int32_t sprite, FontSpriteInfo* out) {
    if (sprite != 4) return false;
    *out = FontSpriteInfo{"spr_font", 10, 12, 3};
    out->xOrigin = 2;
    out->yOrigin = 3;
    return true;
  };
  g_FontSpriteDrawSeam.drawFrame = [](int32_t sprite, int32_t frame, float x, float y, float, float, float,
                                      uint32_t colour, float) {
    if (sprite == 4) s_Frames.push_back({frame, x, y, colour});
  };
  s_Frames.clear();
  const int32_t font = Font_AddSpriteExt(4, "AB", false, 0);
  ASSERT_GE(font, 0);
  GR_Text_SetFont(font);
  GR_Draw_SetColour(0x00FF00);
  GR_Text_Draw(100, 50, "AB A", -1, -1);
  g_FontSpriteSeam = FontSpriteSeam{};
  g_FontSpriteDrawSeam = FontSpriteDrawSeam{};
  ASSERT_EQ(s_Frames.size(), 3u);
  EXPECT_EQ(s_Frames[0].frame, 0);
  EXPECT_EQ(s_Frames[1].frame, 1);
  EXPECT_EQ(s_Frames[2].frame, 0);
  EXPECT_FLOAT_EQ(s_Frames[0].x, 102);
  EXPECT_FLOAT_EQ(s_Frames[0].y, 53);
  EXPECT_FLOAT_EQ(s_Frames[1].x, 112);
  EXPECT_FLOAT_EQ(s_Frames[2].x, 132);  // the space advances by the widest glyph
  EXPECT_EQ(s_Frames[0].colour, 0x00FF00u);
  EXPECT_TRUE(Pending().empty());
}

TEST_F(Text, HighScoreTableDrawsNamesLeftAndValuesRight) {
  HighScore_Clear();
  HighScore_Add("ab", 12);
  auto* const installed = g_HighScoreDraw;
  g_HighScoreDraw = GR_Text_DrawHighscore;  // what the drawing layer's install puts there
  Call("draw_highscore", {Num(0), Num(0), Num(100), Num(100)});
  g_HighScoreDraw = installed;
  const auto c = Corners();
  ASSERT_EQ(c.size(), 4u + 9u * 9u);  // "ab" "12", then nine of "<nobody>" "0"
  EXPECT_FLOAT_EQ(c[0].first, -1);
  EXPECT_FLOAT_EQ(c[2].first, 100 - 20 - 1);
  EXPECT_FLOAT_EQ(c[4 + 8].first, 100 - 10 - 1);
  EXPECT_FLOAT_EQ(c[4 + 8].second - c[0].second, 10);  // one tenth of the height a place
  HighScore_Clear();
  HighScore_SetChanged(false);
}

}  // namespace
