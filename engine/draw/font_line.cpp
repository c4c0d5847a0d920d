// Drawing one line of a font: glyph quads into the vertex batch (plain, spaced, transformed),
// gradient glyphs through the texture drawers, and sprite fonts through their sprite.
#include <cmath>

#include "engine/draw/colour.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/font.h"
#include "engine/draw/font_seams.h"
#include "engine/draw/text.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"

FontSpriteDrawSeam g_FontSpriteDrawSeam{};

namespace {

using V24 = VertexPCT;
static_assert(sizeof(V24) == 24);

constexpr float kPi = 3.14159265358979323846f;

// The texture a font's glyphs come from, with the page entry's offset in it.
struct LineTexture {
  const CTexture* texture = nullptr;
  float ex = 0.0f, ey = 0.0f;
};

bool FindTexture(const CFontTW* font, LineTexture* out) {
  const int32_t id = font->pageEntry ? font->pageEntry->tp : font->textureId;
  if (!font->pageEntry && font->textureId < 0) return false;
  const CTexture* t = GR_Texture_Get(id);
  if (!t || !t->device) return false;
  out->texture = t;
  if (font->pageEntry) {
    out->ex = font->pageEntry->x;
    out->ey = font->pageEntry->y;
  }
  return true;
}

// Corners top left, top right, bottom right, bottom left; written TL TR BR BR BL TL.
void Quad(const LineTexture& lt, const float xy[8], const float uv[8], const uint32_t colours[4]) {
  auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, lt.texture->device, VF_TEXTURED, 6));
  if (!v) return;
  const float z = g_DrawState.depth;
  static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int k = kOrder[i];
    v[i] = V24{uv[2 * k], uv[2 * k + 1], colours[k], xy[2 * k], xy[2 * k + 1], z};
  }
}

void GlyphUV(const LineTexture& lt, const FontGlyph* g, float q, float uv[8]) {
  const float tw = lt.texture->texelWidth, th = lt.texture->texelHeight;
  const float u0 = (lt.ex + g->x - 1 - q) * tw, v0 = (lt.ey + g->y - 1 - q) * th;
  const float u1 = (lt.ex + g->x + g->w + 1 + q) * tw, v1 = (lt.ey + g->y + g->h + 1 + q) * th;
  const float r[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  for (int i = 0; i < 8; ++i) uv[i] = r[i];
}

// Keeps the four corner words: GR_GetQuadColours hands back shared storage.
void CornerWords(uint32_t colour, float alpha, uint32_t out[4]) {
  const uint32_t* w = GR_GetQuadColours(colour & 0xFFFFFFu, alpha);
  for (int i = 0; i < 4; ++i) out[i] = w[i];
}

// Brackets a line of an SDF font and gives the spread the quads grow by.
class SdfScope {
 public:
  explicit SdfScope(CFontTW* font) : on_(font->sdfEnabled) {
    if (on_) Font_SDFBegin(font);
    spread = on_ ? static_cast<float>(font->sdfSpread) : 0.0f;
  }
  ~SdfScope() {
    if (on_) Font_SDFEnd();
  }
  SdfScope(const SdfScope&) = delete;
  SdfScope& operator=(const SdfScope&) = delete;
  float spread = 0.0f;

 private:
  bool on_;
};

// The pen moves by the sprite's origin; turned, both of its parts scale by the x scale.
void MoveByOrigin(const FontSpriteInfo& info, float sx, float sy, float angleDeg, float c, float s, float* x,
                  float* y) {
  const float ox = static_cast<float>(info.xOrigin) * sx, oy = static_cast<float>(info.yOrigin);
  if (angleDeg == 0.0f) {
    *x += ox;
    *y += oy * sy;
  } else {
    *x += ox * c + oy * sx * s;
    *y += -ox * s + oy * sx * c;
  }
}

// Sprite fonts: each non-space glyph is its sprite's frame, the pen moved by the origin first.
void SpriteLine(CFontTW* font, float x, float y, const uint32_t* text, float sx, float sy, float angleDeg,
                uint32_t colour, float alpha, float charSpacing, bool moveByOrigin) {
  if (!g_FontSpriteDrawSeam.drawFrame) return;
  FontSpriteInfo info{};
  if (g_FontSpriteSeam.describe && !g_FontSpriteSeam.describe(font->spriteIndex, &info)) return;
  const float theta = angleDeg * kPi / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  if (moveByOrigin) MoveByOrigin(info, sx, sy, angleDeg, c, s, &x, &y);
  for (const uint32_t* p = text; *p; ++p) {
    const FontGlyph* g = font->FindGlyph(*p);
    if (!g) continue;
    if (*p != ' ') {
      const float along = g->offset * sx;
      g_FontSpriteDrawSeam.drawFrame(font->spriteIndex, g->w, x + along * c, y - along * s, sx, sy, angleDeg, colour,
                                 alpha);
    }
    const float step = g->shift * sx + charSpacing;
    x += step * c;
    y -= step * s;
  }
}

// The gradient across a line: the advance sum truncated per glyph.
int32_t LineAdvance(CFontTW* font, const uint32_t* text) {
  int32_t total = 0;
  for (const uint32_t* p = text; *p; ++p)
    if (const FontGlyph* g = font->FindGlyph(*p)) total = static_cast<int32_t>(total + g->shift * font->xScale);
  return total;
}

struct Gradient {
  uint32_t c1, c2, c3, c4;
  float width;
  void At(double a0, double a1, uint32_t out[4]) const {
    const float f0 = width != 0.0f ? static_cast<float>(a0 / width) : 0.0f;
    const float f1 = width != 0.0f ? static_cast<float>(a1 / width) : 0.0f;
    out[0] = GR_Colour_Merge(c1, c2, f0);
    out[1] = GR_Colour_Merge(c1, c2, f1);
    out[2] = GR_Colour_Merge(c4, c3, f1);
    out[3] = GR_Colour_Merge(c4, c3, f0);
  }
};

void DrawGlyphGeneral(CFontTW* font, const FontGlyph* g, float x, float y, float sx, float sy, float angleRad,
                      const uint32_t c[4], float alpha) {
  const float left = g->x - 1.0f, top = g->y - 1.0f, w = g->w + 2.0f, h = g->h + 2.0f;
  if (font->pageEntry)
    GR_PageEntry_DrawGeneral(const_cast<TPageEntry*>(font->pageEntry), left, top, w, h, x, y, sx, sy, angleRad, c[0],
                             c[1], c[2], c[3], alpha);
  else if (font->textureId >= 0)
    GR_Texture_DrawGeneral(font->textureId, left, top, w, h, x, y, sx, sy, angleRad, c[0], c[1], c[2], c[3], alpha);
}

void SpriteLineGeneral(CFontTW* font, float x, float y, const uint32_t* text, float sx, float sy, float angleDeg,
                       const Gradient& grad, float alpha, bool moveByOrigin) {
  if (!g_FontSpriteDrawSeam.drawFrameGeneral) return;
  FontSpriteInfo info{};
  if (g_FontSpriteSeam.describe && !g_FontSpriteSeam.describe(font->spriteIndex, &info)) return;
  const float theta = angleDeg * kPi / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  if (moveByOrigin) MoveByOrigin(info, sx, sy, angleDeg, c, s, &x, &y);
  double advance = 0.0;
  for (const uint32_t* p = text; *p; ++p) {
    const FontGlyph* g = font->FindGlyph(*p);
    if (!g) continue;
    const double step = g->shift * font->xScale;
    if (*p != ' ') {
      uint32_t colours[4];
      grad.At(advance, advance + step, colours);
      const float along = g->offset * sx;
      g_FontSpriteDrawSeam.drawFrameGeneral(font->spriteIndex, g->w, 0.0f, 0.0f, static_cast<float>(info.width),
                                        static_cast<float>(info.height), x + along * c, y - along * s, sx, sy,
                                        angleDeg, colours[0], colours[1], colours[2], colours[3], alpha);
    }
    advance += step;
    x += g->shift * sx * c;
    y -= g->shift * sx * s;
  }
}

// The plain and the spaced line; the spaced one hangs from the line's top instead of the
// ascender offset.
void PlainLine(CFontTW* font, float x, float y, const uint32_t* text, uint32_t colour, float alpha,
               float charSpacing, float wordSpacing, bool spaced) {
  if (font->spriteIndex >= 0) {
    SpriteLine(font, x, y, text, static_cast<float>(font->xScale), static_cast<float>(font->yScale), 0.0f, colour,
               alpha, charSpacing, true);
    return;
  }
  LineTexture lt;
  if (!FindTexture(font, &lt)) return;
  const float sx = static_cast<float>(font->xScale), sy = static_cast<float>(font->yScale);
  float X = x;
  const float Y = spaced ? y + (font->lineHeight - font->ascender - font->ascenderOffset) * sy
                          : y - font->ascenderOffset * sy;
  SdfScope sdf(font);
  const float s = sdf.spread, q = static_cast<float>(font->quadPad);
  uint32_t colours[4];
  CornerWords(colour, alpha, colours);
  bool previousFound = false;
  uint32_t previous = 0;
  for (const uint32_t* p = text; *p; ++p) {
    const FontGlyph* g = font->FindGlyph(*p);
    if (g) {
      if (previousFound && g->kerningCount > 0)
        if (const int16_t* k = FindKerning(font, previous, g)) X += k[1] * sx;
      if (g->w * g->h > 0) {
        const float left = (g->offset - s) * sx + X - 1 - q;
        const float right = (g->offset - s) * sx + X - 1 + (g->w + 2) * sx + q;
        const float top = Y - 1 - s - q;
        const float bottom = Y - 1 - s + (g->h + 2) * sy + q;
        const float xy[8] = {left, top, right, top, right, bottom, left, bottom};
        float uv[8];
        GlyphUV(lt, g, q, uv);
        Quad(lt, xy, uv, colours);
      }
      X += g->shift * sx;
    }
    X += charSpacing;
    if (*p == ' ') X += wordSpacing;
    previousFound = g != nullptr;
    previous = *p;
  }
}


}  // namespace

void CFontTW::DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
  PlainLine(this, x, y, text, colour, alpha, 0.0f, 0.0f, false);
}

void CFontTW::DrawLineSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                             float charSpacing, float wordSpacing) {
  PlainLine(this, x, y, text, colour, alpha, charSpacing, wordSpacing, true);
}

void CFontTW::DrawLineTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                  uint32_t colour, float alpha) {
  if (spriteIndex >= 0) {
    SpriteLine(this, x, y, text, sx, sy, angle, colour, alpha, 0.0f, true);
    return;
  }
  LineTexture lt;
  if (!FindTexture(this, &lt)) return;
  const float theta = angle * kPi / 180.0f;
  const float cs = std::cos(theta), sn = std::sin(theta);
  const float rx = cs * sx, ry = -sn * sx;  // along the line
  const float dx = sn * sy, dy = cs * sy;   // down the line
  const bool straight = std::fabs(theta) < 0.001f;
  SdfScope sdf(this);
  const float s = sdf.spread, q = static_cast<float>(quadPad);
  uint32_t colours[4];
  CornerWords(colour, alpha, colours);
  float px = x - ascenderOffset * dx, py = y - ascenderOffset * dy;
  bool previousFound = false;
  uint32_t previous = 0;
  for (const uint32_t* p = text; *p; ++p) {
    const FontGlyph* g = FindGlyph(*p);
    if (g) {
      if (previousFound && g->kerningCount > 0)
        if (const int16_t* k = FindKerning(this, previous, g)) {
          px += k[1] * rx;
          py += k[1] * ry;
        }
      if (g->w * g->h > 0) {
        float xy[8];
        if (straight) {
          const float left = (g->offset - 1 - s) * sx + px - q;
          const float top = py - (s + 1) * sy - q;
          const float right = left + (g->w + 2) * sx + 2 * q;
          const float bottom = top + (g->h + 2) * sy + 2 * q;
          const float r[8] = {left, top, right, top, right, bottom, left, bottom};
          for (int i = 0; i < 8; ++i) xy[i] = r[i];
        } else {
          const float a = g->offset - s - 1, b = s + 1;
          const float tlx = px + a * rx - b * dx, tly = py + a * ry - b * dy;
          const float w = g->w + 2.0f, h = g->h + 2.0f;
          const float trx = tlx + w * rx, try_ = tly + w * ry;
          const float brx = trx + h * dx, bry = try_ + h * dy;
          const float blx = tlx + h * dx, bly = tly + h * dy;
          const float r[8] = {tlx - q, tly - q, trx - q, try_ - q, brx + q, bry + q, blx + q, bly + q};
          for (int i = 0; i < 8; ++i) xy[i] = r[i];
        }
        float uv[8];
        GlyphUV(lt, g, q, uv);
        Quad(lt, xy, uv, colours);
      }
      px += g->shift * rx;
      py += g->shift * ry;
    }
    previousFound = g != nullptr;
    previous = *p;
  }
}

void CFontTW::DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) {
  const Gradient grad{c1, c2, c3, c4, static_cast<float>(LineAdvance(this, text))};
  if (spriteIndex >= 0) {
    SpriteLineGeneral(this, x, y, text, static_cast<float>(xScale), static_cast<float>(yScale), 0.0f, grad, alpha,
                      false);
    return;
  }
  const float sx = static_cast<float>(xScale), sy = static_cast<float>(yScale);
  float X = x;
  const float Y = y - ascenderOffset * sy;
  SdfScope sdf(this);
  const float s = sdf.spread;
  const bool page = pageEntry != nullptr;
  double advance = 0.0;
  bool previousFound = false;
  uint32_t previous = 0;
  for (const uint32_t* p = text; *p; ++p) {
    const FontGlyph* g = FindGlyph(*p);
    if (g) {
      if (previousFound && g->kerningCount > 0)
        if (const int16_t* k = FindKerning(this, previous, g)) X += k[1] * sx;
      const double step = g->shift * xScale;
      if (g->w * g->h > 0) {
        uint32_t colours[4];
        grad.At(advance, advance + step, colours);
        DrawGlyphGeneral(this, g, g->offset - s - 1 + X, Y - 1 - s, page ? sx : 1.0f, page ? sy : 1.0f, 0.0f, colours,
                         alpha);
      }
      advance += step;
      X += g->shift * sx;
    }
    previousFound = g != nullptr;
    previous = *p;
  }
}

void CFontTW::DrawLineTransformedColour(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const Gradient grad{c1, c2, c3, c4, static_cast<float>(LineAdvance(this, text))};
  if (spriteIndex >= 0) {
    SpriteLineGeneral(this, x, y, text, sx, sy, angle, grad, alpha, true);
    return;
  }
  const float theta = angle * kPi / 180.0f;
  const float cs = std::cos(theta), sn = std::sin(theta);
  const float rx = cs * sx, ry = -sn * sx;
  const float dx = sn * sy, dy = cs * sy;
  SdfScope sdf(this);
  const float s = sdf.spread;
  float px = x - ascenderOffset * dx, py = y - ascenderOffset * dy;
  double advance = 0.0;
  bool previousFound = false;
  uint32_t previous = 0;
  for (const uint32_t* p = text; *p; ++p) {
    const FontGlyph* g = FindGlyph(*p);
    if (g) {
      if (previousFound && g->kerningCount > 0)
        if (const int16_t* k = FindKerning(this, previous, g)) {
          px += k[1] * rx;
          py += k[1] * ry;
        }
      const double step = g->shift * xScale;
      if (g->w * g->h > 0) {
        uint32_t colours[4];
        grad.At(advance, advance + step, colours);
        const float a = g->offset - s - 1, b = s + 1;
        DrawGlyphGeneral(this, g, px + a * rx - b * dx, py + a * ry - b * dy, sx, sy, theta, colours, alpha);
      }
      advance += step;
      px += g->shift * rx;
      py += g->shift * ry;
    }
    previousFound = g != nullptr;
    previous = *p;
  }
}
