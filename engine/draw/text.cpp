// Text layout: the font in use, line splitting with word wrap, the four text drawers, measuring,
// framed paragraphs and the distance-field bracket around SDF lines.
#include "engine/draw/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/core/utf8.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/font.h"
#include "engine/draw/font_cache.h"
#include "engine/draw/font_seams.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/render_states.h"
#include "engine/platform/console.h"
#include "engine/platform/highscore.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

struct SdfBracket {
  bool active = false;
  int32_t stage = 0;
  int32_t savedMag = 0;
  int32_t savedMin = 0;
};
SdfBracket s_Sdf;

bool IsBreak(uint32_t c) { return c == 13 || c == 10; }

bool IsWhite(uint32_t c) {
  if (c == 0 || (c >= 9 && c <= 13) || c == 32) return true;
  switch (c) {
    case 0x85: case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x205F: case 0x3000:
      return true;
    default:
      return (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D);
  }
}

void Decode(const char* text, std::vector<uint32_t>* out) {
  out->clear();
  for (const char* p = text ? text : ""; *p;) out->push_back(UTF8_DecodeNext(&p));
  out->push_back(0);
}

void AddLine(TStringList* list, const uint32_t* text) {
  TStringLine line;
  line.text = text;
  list->lines.push_back(line);
}

// Lines only at CR, LF and their pairs.
void SplitAtBreaks(TStringList* list) {
  std::vector<uint32_t>& c = list->codes;
  const size_t n = c.size() - 1;
  size_t at = 0;
  while (at < n) {
    const size_t start = at;
    while (at < n && !IsBreak(c[at])) ++at;
    AddLine(list, &c[start]);
    if (at >= n) break;
    const uint32_t brk = c[at];
    c[at++] = 0;
    if (at < n && IsBreak(c[at]) && c[at] != brk) c[at++] = 0;
  }
}

void SplitWrapped(CFontTW* font, const char* text, int32_t width, TStringList* list) {
  std::vector<uint32_t>& c = list->codes;
  const size_t n = c.size() - 1;
  size_t start = 0;
  while (start < n) {
    size_t p = start;
    while (p < n && c[p] == ' ') ++p;
    const size_t measured = p;
    int32_t w = 0;
    while (p < n && w < width && !IsBreak(c[p])) w += font->GetGlyphAdvance(c[p++]);
    if (w > width) --p;
    if (p < n && IsBreak(c[p])) {
      const uint32_t brk = c[p];
      c[p] = 0;
      size_t next = p + 1;
      if (next < n && IsBreak(c[next]) && c[next] != brk) c[next++] = 0;
      for (size_t t = p; t > start && IsWhite(c[t - 1]);) c[--t] = 0;
      AddLine(list, &c[start]);
      start = next;
      continue;
    }
    if (p == measured && p < n) {
      g_ReleaseConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text ? text : "",
                               width, "");
      return;
    }
    size_t brk = p;
    if (p < n && !IsWhite(c[p])) {
      size_t space = p;
      while (space > measured && c[space - 1] != ' ') --space;
      if (space > measured) {
        brk = space - 1;
      } else {
        while (brk < n && !IsWhite(c[brk])) ++brk;  // the word overflows the width
      }
    }
    if (brk < n) c[brk] = 0;
    for (size_t t = brk; t > start && IsWhite(c[t - 1]);) c[--t] = 0;
    AddLine(list, &c[start]);
    start = brk + 1;
  }
}

// The current separation rules: s <= 0 (or < 0) becomes the line height.
int32_t Separation(int32_t s, int32_t h, bool zeroToo) { return (zeroToo ? s <= 0 : s < 0) ? h : s; }

float DrawAlpha() { return GR_Draw_GetAlpha(); }
uint32_t DrawColour() { return g_DrawState.colour & 0xFFFFFFu; }

int32_t AlignOffset(int32_t width) {
  if (g_DrawState.halign == 1) return -(width / 2);
  if (g_DrawState.halign == 2) return -width;
  return 0;
}

void Transformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                 float angle, const uint32_t* colours, float alpha) {
  CFontTW* font = GR_Text_SelectFont();
  if (!font) return;
  TStringList list;
  GR_Text_SplitLines(text, width, &list);
  const int32_t s = Separation(separation, font->TextHeight(), false);
  const float theta = angle * kPi / 180.0f;
  const float cs = std::cos(theta), sn = std::sin(theta);
  const float stepX = sn * yscale * static_cast<float>(s), stepY = cs * yscale * static_cast<float>(s);
  const auto n = static_cast<float>(list.lines.size());
  if (g_DrawState.valign == 1) {
    x -= stepX * n / 2.0f;
    y -= stepY * n / 2.0f;
  } else if (g_DrawState.valign == 2) {
    x -= stepX * n;
    y -= stepY * n;
  }
  const auto gsx = static_cast<float>(xscale * font->xScale), gsy = static_cast<float>(yscale * font->yScale);
  for (const TStringLine& line : list.lines) {
    if (line.text[0]) {
      const auto w = static_cast<float>(font->TextWidth(line.text, 0));
      float o = 0.0f;
      if (g_DrawState.halign == 1) o = -(w * xscale * 0.5f);
      else if (g_DrawState.halign == 2) o = -(w * xscale);
      if (colours)
        font->DrawLineTransformedColour(x + o * cs, y - o * sn, line.text, gsx, gsy, angle, colours[0], colours[1],
                                        colours[2], colours[3], alpha);
      else
        font->DrawLineTransformed(x + o * cs, y - o * sn, line.text, gsx, gsy, angle, DrawColour(), alpha);
    }
    x += stepX;
    y += stepY;
  }
}

}  // namespace

void GR_Text_SetFont(int32_t font) {
  if (Font_Exists(font)) {
    g_DrawState.font = font;
    return;
  }
  Font_GetDefault();
  g_DrawState.font = -1;
}

void GR_Text_SetHAlign(int32_t value) { g_DrawState.halign = value == 1 || value == 2 ? value : 0; }
void GR_Text_SetVAlign(int32_t value) { g_DrawState.valign = value == 1 || value == 2 ? value : 0; }
int32_t GR_Text_GetFont() { return g_DrawState.font; }
int32_t GR_Text_GetHAlign() { return g_DrawState.halign; }
int32_t GR_Text_GetVAlign() { return g_DrawState.valign; }

CFontTW* GR_Text_SelectFont() {
  if (Font_Exists(g_DrawState.font)) return Font_Get(g_DrawState.font);
  return Font_GetDefault();
}

void GR_Text_SplitLines(const char* text, int32_t width, TStringList* list) {
  list->Clear();
  Decode(text, &list->codes);
  if (list->codes.size() <= 1) return;
  CFontTW* font = GR_Text_SelectFont();
  if (width < 0 || width >= kTextNoWrap || !font) SplitAtBreaks(list);
  else SplitWrapped(font, text, width, list);
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
  CFontTW* font = GR_Text_SelectFont();
  if (!font) return;
  TStringList list;
  GR_Text_SplitLines(text, width, &list);
  // Whole-pixel arithmetic in 64 bits: a script's separation can be any int32.
  const int64_t h = font->TextHeight();
  const int64_t s = Separation(separation, font->TextHeight(), true);
  const auto n = static_cast<int64_t>(list.lines.size());
  if (g_DrawState.valign == 1) y -= static_cast<float>(h / 2 + (n - 1) * s / 2);
  else if (g_DrawState.valign == 2) y -= static_cast<float>(h + (n - 1) * s);
  for (const TStringLine& line : list.lines) {
    if (line.text[0])
      font->DrawLine(x + static_cast<float>(AlignOffset(font->TextWidth(line.text, 0))), y, line.text, DrawColour(),
                     DrawAlpha());
    y += static_cast<float>(s);
  }
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  CFontTW* font = GR_Text_SelectFont();
  if (!font) return;
  TStringList list;
  GR_Text_SplitLines(text, width, &list);
  const int64_t s = Separation(separation, font->TextHeight(), false);
  const auto n = static_cast<int64_t>(list.lines.size());
  if (g_DrawState.valign == 1) y -= static_cast<float>(s * n / 2);
  else if (g_DrawState.valign == 2) y -= static_cast<float>(s * n);
  for (const TStringLine& line : list.lines) {
    if (line.text[0])
      font->DrawLineColour(x + static_cast<float>(AlignOffset(font->TextWidth(line.text, 0))), y, line.text, c1, c2,
                           c3, c4, alpha);
    y += static_cast<float>(s);
  }
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                             float yscale, float angle) {
  Transformed(x, y, text, separation, width, xscale, yscale, angle, nullptr, DrawAlpha());
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha) {
  const uint32_t colours[4] = {c1, c2, c3, c4};
  Transformed(x, y, text, separation, width, xscale, yscale, angle, colours, alpha);
}

int32_t GR_Text_Width(const char* text, int32_t, int32_t width) {
  CFontTW* font = GR_Text_SelectFont();
  if (!font) return 0;
  TStringList list;
  GR_Text_SplitLines(text, width, &list);
  int32_t widest = 0;
  for (const TStringLine& line : list.lines) widest = std::max(widest, font->TextWidth(line.text, 0));
  return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width) {
  CFontTW* font = GR_Text_SelectFont();
  if (!font) return 0;
  TStringList list;
  GR_Text_SplitLines(text, width, &list);
  if (list.lines.empty()) return 0;
  const int32_t h = font->TextHeight();
  const int64_t total = h + int64_t{Separation(separation, h, false)} * (static_cast<int64_t>(list.lines.size()) - 1);
  return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void GR_Text_LayoutParagraphs(const char* text, TStringList* list, int32_t frameWidth, int32_t frameHeight,
                              int32_t alignment, bool wrap, double charSpacing, double lineSpacing,
                              double paragraphSpacing, double* widestOut, double* heightOut) {
  list->Clear();
  Decode(text, &list->codes);
  CFontTW* font = GR_Text_SelectFont();
  std::vector<uint32_t>& c = list->codes;
  const size_t n = c.size() - 1;
  if (!font) {
    if (widestOut) *widestOut = 0.0;
    if (heightOut) *heightOut = 0.0;
    return;
  }
  const double lineStep = font->lineHeight + lineSpacing;
  const auto cs = static_cast<int32_t>(charSpacing);
  const double spaceWidth = font->GetGlyphAdvance(' ') + charSpacing;
  double y = 0.0, widest = 0.0;

  // Paragraphs: every run of CR and LF is one break.
  std::vector<std::pair<size_t, size_t>> paragraphs;
  size_t start = 0;
  for (size_t i = 0; i < n;) {
    if (!IsBreak(c[i])) {
      ++i;
      continue;
    }
    paragraphs.emplace_back(start, i);
    while (i < n && IsBreak(c[i])) c[i++] = 0;
    start = i;
  }
  if (start < n) paragraphs.emplace_back(start, n);

  auto addNode = [&](size_t at, double width, int32_t words) {
    TStringLine line;
    line.text = &c[at];
    line.y = y;
    line.width = width;
    line.words = words;
    list->lines.push_back(line);
    widest = std::max(widest, width);
    y += lineStep;
  };

  for (size_t k = 0; k < paragraphs.size(); ++k) {
    size_t a = paragraphs[k].first, b = paragraphs[k].second;
    const size_t before = list->lines.size();
    if (!wrap) {
      addNode(a, font->TextWidth(&c[a], cs), 0);
      if (k + 1 == paragraphs.size()) {
        list->lines.back().endOfParagraph = true;
        y += paragraphSpacing;
      }
      continue;
    }
    while (a < b && c[a] == ' ') ++a;
    if (a == b) {
      y += lineStep + paragraphSpacing;
      continue;
    }
    // Runs of spaces between words become one space.
    size_t w = a;
    for (size_t r = a; r < b; ++r) {
      if (c[r] == ' ' && w > a && c[w - 1] == ' ') continue;
      c[w++] = c[r];
    }
    for (size_t r = w; r < b; ++r) c[r] = 0;
    b = w;

    size_t lineStart = a, lastWordEnd = a;
    double t = 0.0;
    int32_t words = 0;
    for (size_t ws = a; ws < b;) {
      if (c[ws] == ' ') {
        ++ws;
        continue;
      }
      size_t we = ws;
      while (we < b && c[we] != ' ') ++we;
      const double g = font->TextWidthN(&c[ws], static_cast<int32_t>(we - ws), cs);
      if (t + g > frameWidth) {
        if (words == 0) {
          if (we < b) c[we] = 0;
          addNode(ws, g, 1);
          lineStart = we + 1;
          t = 0.0;
        } else {
          c[lastWordEnd] = 0;
          addNode(lineStart, t, words);
          lineStart = ws;
          t = g;
          words = 1;
          lastWordEnd = we;
        }
      } else {
        if (words == 0) lineStart = ws;
        t += g + (words > 0 ? spaceWidth : 0.0);
        ++words;
        lastWordEnd = we;
      }
      ws = we + 1;
    }
    if (words > 0) {
      if (lastWordEnd < b) c[lastWordEnd] = 0;
      addNode(lineStart, font->TextWidthN(&c[lineStart], static_cast<int32_t>(lastWordEnd - lineStart), cs), words);
    }
    if (list->lines.size() > before) list->lines.back().endOfParagraph = true;
    y += paragraphSpacing;
  }

  const double height = y - lineSpacing - paragraphSpacing;
  if (wrap) {
    const double d = frameHeight - height;
    const int32_t valign = (alignment >> 8) & 0xFF;
    if (d != 0.0 && (valign == 1 || valign == 2))
      for (TStringLine& line : list->lines) line.y += valign == 1 ? d / 2 : d;
  }
  const double room = wrap ? frameWidth : widest;
  const int32_t halign = alignment & 0xFF;
  for (TStringLine& line : list->lines) {
    if (halign == 2) line.x = room - line.width;
    else if (halign == 1) line.x = (room - line.width) / 2;
    else if (halign == 3 && !line.endOfParagraph && line.words > 1)
      line.wordGap = (room - line.width) / (line.words - 1);
  }
  if (widestOut) *widestOut = widest;
  if (heightOut) *heightOut = height;
}

void GR_Text_DrawLayout(float x, float y, const TStringList* list, float charSpacing) {
  CFontTW* font = GR_Text_SelectFont();
  if (!font) return;
  for (const TStringLine& line : list->lines)
    if (line.text && line.text[0])
      font->DrawLineSpaced(x + static_cast<float>(line.x), y + static_cast<float>(line.y), line.text, DrawColour(),
                           DrawAlpha(), charSpacing, static_cast<float>(line.wordGap));
}

void Font_SDFBegin(CFontTW* font) {
  if (font->IsFreeType() && font->sdfSpread != g_FontSdfSpread && !Font_ApplySdfSpread(font->sdfSpread))
    g_DebugConsole->Output("Could not set spread value of %d for SDF rendering of font %s\n", font->sdfSpread,
                           font->name ? font->name : "unknown");
  const FontShaderSeam& seam = g_FontShaderSeam;
  const int32_t shader = Font_SDFShader();
  if (s_Sdf.active || shader < 0 || !seam.apply) return;
  if (seam.current && seam.current() >= 0) return;  // a script's shader stays
  seam.apply(shader);
  s_Sdf.stage = seam.baseTextureStage ? seam.baseTextureStage(shader) : 0;
  if (s_Sdf.stage < 0 || s_Sdf.stage >= GPU_SAMPLER_STAGES) s_Sdf.stage = 0;
  s_Sdf.savedMag = g_RenderStateManager.GetSamplerState(s_Sdf.stage, SS_MAGFILTER);
  s_Sdf.savedMin = g_RenderStateManager.GetSamplerState(s_Sdf.stage, SS_MINFILTER);
  g_RenderStateManager.SetSamplerState(s_Sdf.stage, SS_MAGFILTER, 1);
  g_RenderStateManager.SetSamplerState(s_Sdf.stage, SS_MINFILTER, 1);
  s_Sdf.active = true;
}

void Font_SDFEnd() {
  if (!s_Sdf.active) return;
  if (g_FontShaderSeam.apply) g_FontShaderSeam.apply(-1);
  g_RenderStateManager.SetSamplerState(s_Sdf.stage, SS_MAGFILTER, s_Sdf.savedMag);
  g_RenderStateManager.SetSamplerState(s_Sdf.stage, SS_MINFILTER, s_Sdf.savedMin);
  s_Sdf.active = false;
}

bool Font_SDFActive() { return s_Sdf.active; }

void GR_Text_Reset() {
  Font_SDFEnd();
  g_DrawState.font = -1;
  g_DrawState.halign = 0;
  g_DrawState.valign = 0;
}

void GR_Text_Shutdown() {
  GR_Text_Reset();
  Font_FreeDefault();
}

void GR_Text_DrawHighscore(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int64_t step = (int64_t{y2} - y1) / 10;
  for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place) {
    const auto y = static_cast<float>(y1 + (place - 1) * step);
    const char* name = HighScore_Name(place);
    if (name) GR_Text_Draw(static_cast<float>(x1), y, name, -1, -1);
    char value[16];
    std::snprintf(value, sizeof value, "%d", HighScore_Value(place));
    GR_Text_Draw(static_cast<float>(int64_t{x2} - GR_Text_Width(value, -1, -1)), y, value, -1, -1);
  }
}
