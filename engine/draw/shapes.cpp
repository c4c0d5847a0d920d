// Shapes as vertices of the batch, all on the white texture so runs of them share one batch.
#include "engine/draw/shapes.h"

#include <cmath>

#include "engine/draw/colour.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/vertex_batch.h"

namespace {

using V16 = VertexPC;
using V24 = VertexPCT;

V16* Plain(int32_t kind, int32_t count) {
  return static_cast<V16*>(VertexBuilder_AllocVerts(kind, GR_D3D_WhiteTexture(), VF_POSITION_COLOUR, count));
}
V24* Textured(int32_t kind, int32_t count) {
  return static_cast<V24*>(VertexBuilder_AllocVerts(kind, GR_D3D_WhiteTexture(), VF_TEXTURED, count));
}

void Put(V16& v, float x, float y, uint32_t colour) { v = {x, y, g_DrawState.depth, colour}; }
void Put(V24& v, float x, float y, uint32_t colour) { v = {0.0f, 0.0f, colour, x, y, g_DrawState.depth}; }

float Length(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

void Order(float* a, float* b) {
  if (*a > *b) {
    const float t = *a;
    *a = *b;
    *b = t;
  }
}

// A whole larger edge grows a hundredth so its last pixel row is covered.
float GrowIfWhole(float v) { return v == std::floor(v) ? v + 0.01f : v; }

void LineWords(float x1, float y1, float x2, float y2, uint32_t w1, uint32_t w2) {
  V16* v = Plain(PR_LINELIST, 2);
  if (!v) return;
  Put(v[0], x1 + PRIMITIVE_OFFSET, y1 + PRIMITIVE_OFFSET, w1);
  Put(v[1], x2 + PRIMITIVE_OFFSET, y2 + PRIMITIVE_OFFSET, w2);
}

void LineWidthWords(float x1, float y1, float x2, float y2, float width, uint32_t w1, uint32_t w2) {
  const float length = Length(x1, y1, x2, y2);
  if (length == 0.0f) return;
  x1 += PRIMITIVE_OFFSET;
  y1 += PRIMITIVE_OFFSET;
  x2 += PRIMITIVE_OFFSET;
  y2 += PRIMITIVE_OFFSET;
  const float px = (x2 - x1) * width / 2.0f / length;
  const float py = (y2 - y1) * width / 2.0f / length;
  V16* v = Plain(PR_TRIANGLEFAN, 4);
  if (!v) return;
  Put(v[0], x1 - py, y1 + px, w1);
  Put(v[1], x2 - py, y2 + px, w2);
  Put(v[2], x2 + py, y2 - px, w2);
  Put(v[3], x1 + py, y1 - px, w1);
}

void TriangleWords(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t w1, uint32_t w2,
                   uint32_t w3, bool outline) {
  x1 += PRIMITIVE_OFFSET;
  y1 += PRIMITIVE_OFFSET;
  x2 += PRIMITIVE_OFFSET;
  y2 += PRIMITIVE_OFFSET;
  x3 += PRIMITIVE_OFFSET;
  y3 += PRIMITIVE_OFFSET;
  V24* v = Textured(outline ? PR_LINESTRIP : PR_TRIANGLELIST, outline ? 4 : 3);
  if (!v) return;
  Put(v[0], x1, y1, w1);
  Put(v[1], x2, y2, w2);
  Put(v[2], x3, y3, w3);
  if (outline) Put(v[3], x1, y1, w1);
}

}  // namespace

void GR_Draw_Point(float x, float y) {
  V16* v = Plain(PR_POINTLIST, 1);
  if (v) Put(v[0], x + PRIMITIVE_OFFSET, y + PRIMITIVE_OFFSET, g_DrawState.colour);
}

void GR_Draw_PointColour(float x, float y, uint32_t colour) {
  V16* v = Plain(PR_POINTLIST, 1);
  if (v) Put(v[0], x + PRIMITIVE_OFFSET, y + PRIMITIVE_OFFSET, Draw_WithAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
  LineWords(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  LineWords(x1, y1, x2, y2, Draw_WithAlpha(colour1), Draw_WithAlpha(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  LineWidthWords(x1, y1, x2, y2, width, g_DrawState.colour, g_DrawState.colour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                             uint32_t colour2) {
  LineWidthWords(x1, y1, x2, y2, width, Draw_WithAlpha(colour1), Draw_WithAlpha(colour2));
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  const uint32_t c = g_DrawState.colour;
  GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline) {
  x2 += PRIMITIVE_OFFSET;
  y2 += PRIMITIVE_OFFSET;
  Order(&x1, &x2);
  Order(&y1, &y2);
  x2 = GrowIfWhole(x2);
  y2 = GrowIfWhole(y2);
  const uint32_t w[4] = {Draw_WithAlpha(colour1), Draw_WithAlpha(colour2), Draw_WithAlpha(colour3),
                         Draw_WithAlpha(colour4)};
  const float xs[4] = {x1, x2, x2, x1};
  const float ys[4] = {y1, y1, y2, y2};
  if (V24* v = Textured(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5)) {
    for (int i = 0; i < 5; ++i) Put(v[i], xs[i & 3], ys[i & 3], w[i & 3]);
  }
  if (!outline) return;
  // The strip may leave its corner pixels out; the points put them in.
  if (V24* v = Textured(PR_POINTLIST, 4)) {
    for (int i = 0; i < 4; ++i) Put(v[i], xs[i], ys[i], w[i]);
  }
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  Order(&x1, &x2);
  Order(&y1, &y2);
  GR_Draw_RoundRectGeneral(x1, y1, GrowIfWhole(x2), GrowIfWhole(y2), rx, ry, g_DrawState.colour, g_DrawState.colour,
                           outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline) {
  Order(&x1, &x2);
  Order(&y1, &y2);
  GR_Draw_RoundRectGeneral(x1, y1, GrowIfWhole(x2), GrowIfWhole(y2), rx, ry, Draw_WithAlpha(centre),
                           Draw_WithAlpha(edge), outline);
}

void GR_Draw_RoundRectGeneral(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centreWord,
                              uint32_t edgeWord, bool outline) {
  x1 += PRIMITIVE_OFFSET;
  y1 += PRIMITIVE_OFFSET;
  x2 += PRIMITIVE_OFFSET;
  y2 += PRIMITIVE_OFFSET;
  const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  const float ax = std::fmin(w, rx), ay = std::fmin(h, ry);
  const float hx = w / 2.0f - ax / 2.0f, hy = h / 2.0f - ay / 2.0f;
  const int32_t p = g_DrawState.circlePrecision, q = p / 4;
  V24* v = Textured(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, p + 6);
  if (!v) return;
  const float* cs = g_DrawState.circleCos;
  const float* sn = g_DrawState.circleSin;
  int32_t n = 1;
  // One quadrant from index a to b around a corner centre: bottom right, bottom left, top left,
  // top right. Each repeats the previous quadrant's last index, which makes the straight sides.
  auto arc = [&](int32_t a, int32_t b, float ox, float oy) {
    for (int32_t i = a; i <= b; ++i) Put(v[n++], ox + ax / 2.0f * cs[i], oy + ay / 2.0f * sn[i], edgeWord);
  };
  arc(0, q, cx + hx, cy + hy);
  arc(q, p / 2, cx - hx, cy + hy);
  arc(p / 2, 3 * q, cx - hx, cy - hy);
  arc(3 * q, p, cx + hx, cy - hy);
  v[n] = v[1];
  if (outline) v[0] = v[1];
  else Put(v[0], cx, cy, centreWord);
}

void GR_Draw_Circle(float x, float y, float r, bool outline) {
  GR_Draw_EllipseGeneral(x - r, y - r, x + r, y + r, g_DrawState.colour, g_DrawState.colour, outline);
}

void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
  GR_Draw_EllipseGeneral(x - r, y - r, x + r, y + r, Draw_WithAlpha(centre), Draw_WithAlpha(edge), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  GR_Draw_EllipseGeneral(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  GR_Draw_EllipseGeneral(x1, y1, x2, y2, Draw_WithAlpha(centre), Draw_WithAlpha(edge), outline);
}

void GR_Draw_EllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord,
                            bool outline) {
  x1 += PRIMITIVE_OFFSET;
  y1 += PRIMITIVE_OFFSET;
  x2 += PRIMITIVE_OFFSET;
  y2 += PRIMITIVE_OFFSET;
  const float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
  const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  const int32_t p = g_DrawState.circlePrecision;
  const float* cs = g_DrawState.circleCos;
  const float* sn = g_DrawState.circleSin;
  if (outline) {
    V16* v = Plain(PR_LINESTRIP, p + 1);
    if (!v) return;
    for (int32_t i = 0; i <= p; ++i) Put(v[i], cx + rx * cs[i], cy + ry * sn[i], edgeWord);
    return;
  }
  V16* v = Plain(PR_TRIANGLELIST, 3 * p);
  if (!v) return;
  for (int32_t i = 0; i < p; ++i) {
    Put(v[3 * i], cx, cy, centreWord);
    Put(v[3 * i + 1], cx + rx * cs[i], cy + ry * sn[i], edgeWord);
    Put(v[3 * i + 2], cx + rx * cs[i + 1], cy + ry * sn[i + 1], edgeWord);
  }
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t c = g_DrawState.colour;
  TriangleWords(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline) {
  TriangleWords(x1, y1, x2, y2, x3, y3, Draw_WithAlpha(colour1), Draw_WithAlpha(colour2), Draw_WithAlpha(colour3),
                outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float length = Length(x1, y1, x2, y2);
  if (length == 0.0f) return;
  const float s = std::fmin(length, size);
  const float ax = (x2 - x1) * s / length, ay = (y2 - y1) * s / length;
  const uint32_t c = g_DrawState.colour;
  LineWords(x1, y1, x2, y2, c, c);
  V24* v = Textured(PR_TRIANGLELIST, 3);
  if (!v) return;
  const float o = PRIMITIVE_OFFSET;
  Put(v[0], x2 - ax - ay / 3.0f + o, y2 - ay + ax / 3.0f + o, c);
  Put(v[1], x2 + o, y2 + o, c);
  Put(v[2], x2 - ax + ay / 3.0f + o, y2 - ay - ax / 3.0f + o, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  const uint32_t light = up ? 0xFFFFFFu : 0x808080u;
  const uint32_t dark = up ? 0x808080u : 0xFFFFFFu;
  GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
  GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
  GR_Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min,
                       uint32_t mid, uint32_t max, int32_t direction, bool showBack, bool showBorder) {
  if (showBack) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  const float r = !(amount > 0.0f) ? 0.0f : (amount > 100.0f ? 100.0f : amount);
  if (r == 0.0f) return;
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * r / 100.0f; break;
    case 2: y2 = y1 + (y2 - y1) * r / 100.0f; break;
    case 3: y1 = y2 - (y2 - y1) * r / 100.0f; break;
    default: x2 = x1 + (x2 - x1) * r / 100.0f; break;
  }
  const uint32_t c = r <= 50.0f ? GR_Colour_Merge(min, mid, r / 50.0f) : GR_Colour_Merge(mid, max, (r - 50.0f) / 50.0f);
  GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
  if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void GR_Draw_Clear(uint32_t word) {
  VertexBuilder_Flush();
  GR_D3D_ClearTargets(static_cast<int32_t>(word), 1.0f, 7);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
  GR_Draw_Clear((Draw_AlphaByte(alpha) << 24) | (colour & 0xFFFFFFu));
}
