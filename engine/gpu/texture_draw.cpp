// Texture and page-entry quads.
#include "engine/gpu/texture_draw.h"

#include <cmath>

#include "engine/gpu/device_texture.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/runner_options.h"

TextureDrawState g_TextureDrawState;

namespace {

using V24 = VertexPCT;

float Depth() { return g_TextureDrawState.depth ? g_TextureDrawState.depth() : 0.0f; }
float DrawAlpha() { return g_TextureDrawState.drawAlpha ? g_TextureDrawState.drawAlpha() : 1.0f; }

uint32_t AlphaByteTruncated(float alpha) {
  const float a = alpha * 255.0f;
  if (!(a > 0.0f)) return 0;
  return a >= 255.0f ? 255u : static_cast<uint32_t>(a);
}

void QuadColours(uint32_t colour, float alpha, uint32_t out[4]) {
  if (g_TextureDrawState.quadColours) {
    g_TextureDrawState.quadColours(colour, alpha, out);
    return;
  }
  const uint32_t c = (AlphaByteTruncated(alpha) << 24) | (colour & 0xFFFFFF);
  for (int i = 0; i < 4; ++i) out[i] = c;
}

// The four local corners (left, top) to (right, bottom) placed at (x, y), turned by angle when
// it is not below the threshold.
void Place(float left, float top, float right, float bottom, float x, float y, float angle, float threshold,
           float xy[8]) {
  const float local[8] = {left, top, right, top, right, bottom, left, bottom};
  if (std::fabs(angle) < threshold) {
    for (int i = 0; i < 4; ++i) {
      xy[2 * i] = x + local[2 * i];
      xy[2 * i + 1] = y + local[2 * i + 1];
    }
    return;
  }
  const float s = std::sin(angle), c = std::cos(angle);
  for (int i = 0; i < 4; ++i) {
    const float u = local[2 * i], v = local[2 * i + 1];
    xy[2 * i] = x + u * c + v * s;
    xy[2 * i + 1] = y - u * s + v * c;
  }
}

void Rect(float u0, float v0, float u1, float v1, float uv[8]) {
  const float r[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  for (int i = 0; i < 8; ++i) uv[i] = r[i];
}

// The page of an entry, ready to draw; null without one. Zero target sizes become 1 in the entry.
CTexture* EntryTexture(TPageEntry* e) {
  if (!e) return nullptr;
  if (e->cropWidth == 0) e->cropWidth = 1;
  if (e->cropHeight == 0) e->cropHeight = 1;
  CTexture* t = GR_Texture_Get(e->tp);
  return t && t->device ? t : nullptr;
}

// Texel rectangle -> texture coordinates of the record.
void TexelRect(const CTexture* t, float x0, float y0, float x1, float y1, float uv[8]) {
  Rect(x0 * t->texelWidth, y0 * t->texelHeight, x1 * t->texelWidth, y1 * t->texelHeight, uv);
}

uint32_t AlphaByteRounded(float alpha) {
  const float a = alpha * 255.0f;
  if (!(a > 0.0f)) return 0;
  return a >= 255.0f ? 255u : static_cast<uint32_t>(std::lround(a));
}

void Quad(const CTexture* t, const float xy[8], const float uv[8], const uint32_t colours[4]) {
  GR_DrawQuadCorners(t->device, xy, uv, colours);
}

}  // namespace

void GR_DrawQuadCorners(CDeviceTexture* tex, const float xy[8], const float uv[8], const uint32_t colours[4]) {
  auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, tex, VF_TEXTURED, 6));
  if (!v) return;
  const float z = Depth();
  static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int k = kOrder[i];
    v[i] = V24{uv[2 * k], uv[2 * k + 1], colours[k], xy[2 * k], xy[2 * k + 1], z};
  }
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y) {
  CTexture* t = GR_Texture_Get(id);
  if (!t) return false;
  float xy[8], uv[8];
  uint32_t colours[4];
  Place(0, 0, t->width, t->height, x, y, 0, 1, xy);
  TexelRect(t, 0, 0, t->width, t->height, uv);
  QuadColours(0xFFFFFF, DrawAlpha(), colours);
  Quad(t, xy, uv, colours);
  return true;
}

bool GR_PageEntry_DrawSimple(TPageEntry* e, float x, float y) {
  CTexture* t = EntryTexture(e);
  if (!t) return false;
  float xy[8], uv[8];
  uint32_t colours[4];
  Place(e->xOffset, e->yOffset, e->xOffset + e->cropWidth, e->yOffset + e->cropHeight, x, y, 0, 1, xy);
  TexelRect(t, e->x, e->y, e->x + e->w, e->y + e->h, uv);
  QuadColours(0xFFFFFF, DrawAlpha(), colours);
  Quad(t, xy, uv, colours);
  return true;
}

bool GR_Texture_DrawExt(int32_t id, float xo, float yo, float x, float y, float xs, float ys, float angle,
                        uint32_t colour, float alpha) {
  CTexture* t = GR_Texture_Get(id);
  if (!t) return false;
  if (t->width == 0 || t->height == 0) {
    t->width = t->height = t->physicalWidth = t->physicalHeight = 8;
    t->texelWidth = t->texelHeight = 0.125f;
  }
  const float left = -xo * xs, top = -yo * ys;
  float xy[8], uv[8];
  Place(left, top, left + t->width * xs, top + t->height * ys, x, y, angle, 0.001f, xy);
  TexelRect(t, 0, 0, t->width, t->height, uv);
  const uint32_t c = (AlphaByteTruncated(alpha) << 24) | (colour & 0xFFFFFF);
  const uint32_t colours[4] = {c, c, c, c};
  Quad(t, xy, uv, colours);
  return true;
}

bool GR_PageEntry_DrawExt(TPageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float angle,
                          uint32_t colour, float alpha) {
  CTexture* t = EntryTexture(e);
  if (!t) return false;
  const float left = (e->xOffset - xo) * xs, top = (e->yOffset - yo) * ys;
  float xy[8], uv[8];
  uint32_t colours[4];
  Place(left, top, left + e->cropWidth * xs, top + e->cropHeight * ys, x, y, angle, 0.001f, xy);
  TexelRect(t, e->x, e->y, e->x + e->w, e->y + e->h, uv);
  QuadColours(colour, alpha, colours);
  Quad(t, xy, uv, colours);
  return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t colour, float alpha) {
  CTexture* t = GR_Texture_Get(id);
  if (!t) return false;
  float xy[8], uv[8];
  Place(0, 0, width * xs, height * ys, x, y, angle, 0.001f, xy);
  TexelRect(t, left, top, left + width, top + height, uv);
  const uint32_t c = (AlphaByteTruncated(alpha) << 24) | (colour & 0xFFFFFF);
  const uint32_t colours[4] = {c, c, c, c};
  Quad(t, xy, uv, colours);
  return true;
}

bool GR_PageEntry_DrawPart(TPageEntry* e, float left, float top, float width, float height, float x, float y,
                           float xs, float ys, float angle, uint32_t colour, float alpha) {
  CTexture* t = EntryTexture(e);
  if (!t) return false;
  const float s = std::sin(angle), c = std::cos(angle);
  float ox, oy;
  if (e->xOffset > left) {
    const float d = e->xOffset - left;
    width -= d;
    ox = 0;
    x += d * c * xs;
    y -= d * s * ys;
  } else {
    ox = left - e->xOffset;
  }
  if (e->yOffset > top) {
    const float d = e->yOffset - top;
    height -= d;
    oy = 0;
    x += d * s * xs;
    y += d * c * ys;
  } else {
    oy = top - e->yOffset;
  }
  if (ox + width > e->cropWidth) width = e->cropWidth - ox;
  if (oy + height > e->cropHeight) height = e->cropHeight - oy;
  if (width <= 0 || height <= 0) return true;
  const float rx = static_cast<float>(e->w) / e->cropWidth, ry = static_cast<float>(e->h) / e->cropHeight;
  float xy[8], uv[8];
  uint32_t colours[4];
  Place(0, 0, width * xs, height * ys, x, y, angle, 0.001f, xy);
  const float u0 = e->x + ox * rx, v0 = e->y + oy * ry;
  TexelRect(t, u0, v0, u0 + width * rx, v0 + height * ry, uv);
  QuadColours(colour, alpha, colours);
  Quad(t, xy, uv, colours);
  return true;
}

bool GR_PageEntry_DrawPos(TPageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                          float y4, uint32_t colour, float alpha) {
  CTexture* t = EntryTexture(e);
  if (!t) return false;
  const float xy[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  float uv[8];
  uint32_t colours[4];
  TexelRect(t, e->x, e->y, e->x + e->w, e->y + e->h, uv);
  QuadColours(colour, alpha, colours);
  Quad(t, xy, uv, colours);
  return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                            float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  CTexture* t = GR_Texture_Get(id);
  if (!t) return false;
  float xy[8], uv[8];
  Place(0, 0, width * xs, height * ys, x, y, angle, 0.0001f, xy);
  TexelRect(t, left, top, left + width, top + height, uv);
  const uint32_t a = AlphaByteTruncated(alpha) << 24;
  const uint32_t colours[4] = {a | (c1 & 0xFFFFFF), a | (c2 & 0xFFFFFF), a | (c3 & 0xFFFFFF), a | (c4 & 0xFFFFFF)};
  Quad(t, xy, uv, colours);
  return true;
}

bool GR_PageEntry_DrawGeneral(TPageEntry* e, float left, float top, float width, float height, float x, float y,
                              float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) {
  CTexture* t = EntryTexture(e);
  if (!t) return false;
  const float s = std::sin(angle), c = std::cos(angle);
  float ox = left - e->xOffset, oy = top - e->yOffset;
  if (e->xOffset > left) {
    const float d = e->xOffset - left;
    width -= d;
    ox = 0;
    x += d * c * xs;
    y -= d * s * ys;
  }
  if (e->yOffset > top) {
    const float d = e->yOffset - top;
    height -= d;
    oy = 0;
    x += d * s * xs;
    y += d * c * ys;
  }
  if (width > e->cropWidth) width = e->cropWidth;
  if (height > e->cropHeight) height = e->cropHeight;
  float xy[8], uv[8];
  Place(0, 0, width * xs, height * ys, x, y, angle, 0.0001f, xy);
  TexelRect(t, e->x + ox, e->y + oy, e->x + ox + width, e->y + oy + height, uv);
  const uint32_t a = AlphaByteRounded(alpha) << 24;
  uint32_t colours[4] = {a | (c1 & 0xFFFFFF), a | (c2 & 0xFFFFFF), a | (c3 & 0xFFFFFF), a | (c4 & 0xFFFFFF)};
  if (g_TextureDrawState.cornerIdMode && g_TextureDrawState.cornerIdMode()) {
    // Shaders tell the four corners apart by bits 0 and 16.
    constexpr uint32_t kTags[4] = {0, 0x1, 0x10000, 0x10001};
    for (int i = 0; i < 4; ++i) colours[i] = (colours[i] & ~0x10001u) | kTags[i];
  }
  GR_DrawQuadCorners(t->device, xy, uv, colours);
  return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xo, float yo, float x, float y, float xs, float ys, bool across, bool down,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha) {
  CTexture* t = GR_Texture_Get(id);
  if (!t) return false;
  const auto tileW = static_cast<int32_t>(t->width * xs);
  const auto tileH = static_cast<int32_t>(t->height * ys);
  if (tileW <= 0 || tileH <= 0) return false;
  const float left = -xo * xs, top = -yo * ys;
  const float right = left + t->width * xs, bottom = top + t->height * ys;
  const float u1 = t->width * t->texelWidth, v1 = t->height * t->texelHeight;
  const uint32_t c = (AlphaByteRounded(alpha) << 24) | (colour & 0xFFFFFF);
  const float z = Depth();
  const auto regionRight = static_cast<int64_t>(regionLeft + regionWidth);
  const auto regionBottom = static_cast<int64_t>(regionTop + regionHeight);
  int64_t sx = std::llround(x);
  if (across) {
    sx %= tileW;
    if (sx > 0) sx -= tileW;
    while (regionLeft > static_cast<float>(sx + tileW)) sx += tileW;
  }
  int64_t startY = std::llround(y);
  if (down) {
    startY %= tileH;
    if (startY > 0) startY -= tileH;
    while (regionTop > static_cast<float>(startY + tileH)) startY += tileH;
  }
  for (; sx < regionRight; sx += tileW) {
    for (int64_t sy = startY; sy < regionBottom; sy += tileH) {
      auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLEFAN, t->device, VF_TEXTURED, 4));
      if (!v) return true;
      const float px = static_cast<float>(sx), py = static_cast<float>(sy);
      v[0] = V24{0, 0, c, px + left, py + top, z};
      v[1] = V24{u1, 0, c, px + right, py + top, z};
      v[2] = V24{u1, v1, c, px + right, py + bottom, z};
      v[3] = V24{0, v1, c, px + left, py + bottom, z};
      if (!down) break;
    }
    if (!across) break;
  }
  return true;
}

bool GR_PageEntry_DrawTiled(TPageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool across,
                            bool down, uint32_t colour, float alpha) {
  if (std::fabs(xs) < 0.0001f || std::fabs(ys) < 0.0001f) return false;
  CTexture* t = EntryTexture(e);
  if (!t) return false;
  const bool axisAligned = !g_TextureDrawState.viewAxisAligned || g_TextureDrawState.viewAxisAligned();
  if ((g_RunnerOptions.newFormat && !axisAligned) || (!across && !down)) {
    GR_PageEntry_DrawExt(e, xo, yo, x, y, xs, ys, 0, colour, alpha);
    return true;
  }
  const double ax = std::fabs(xs), ay = std::fabs(ys);
  const double tileW = e->originalWidth * ax, tileH = e->originalHeight * ay;
  if (!(tileW > 0) || !(tileH > 0)) return false;
  const float* view = g_GpuView.viewBounds;  // left, top, right, bottom
  int64_t countX = 1, countY = 1;
  double startX = x, startY = y;
  if (across) {
    countX = static_cast<int64_t>(std::fmin((view[2] - view[0] + tileW - 1) / tileW + 2, 1e12));
    startX = std::fmod(x - view[0], tileW) + view[0] - tileW;
  }
  if (down) {
    countY = static_cast<int64_t>(std::fmin((view[3] - view[1] + tileH - 1) / tileH + 2, 1e12));
    startY = std::fmod(y - view[1], tileH) + view[1] - tileH;
  }
  if (countX <= 0 || countY <= 0) return true;
  if (countX > TILED_QUADS_MAX / countY) return false;  // a view of millions of tiles is refused, not queued
  uint32_t colours[4];
  QuadColours(colour, alpha, colours);
  const float u0 = e->x * t->texelWidth, v0 = e->y * t->texelHeight;
  const float u1 = (e->x + e->w) * t->texelWidth, v1 = (e->y + e->h) * t->texelHeight;
  const float qw = e->cropWidth * xs, qh = e->cropHeight * ys;
  const float z = Depth();
  int64_t left = countX * countY * 6;  // vertices still to write
  V24* v = nullptr;
  int32_t room = 0;
  for (int64_t row = 0; row < countY; ++row) {
    const auto top = static_cast<float>(startY + e->yOffset * ay + row * tileH);
    for (int64_t col = 0; col < countX; ++col) {
      if (room == 0) {
        const int64_t chunk = left < 16384 ? left : 16384 / 6 * 6;
        v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, t->device, VF_TEXTURED,
                                                        static_cast<int32_t>(chunk)));
        if (!v) return true;
        room = static_cast<int32_t>(chunk);
      }
      const auto l = static_cast<float>(startX + e->xOffset * ax + col * tileW);
      const V24 bl{u0, v1, colours[0], l, top + qh, z}, tl{u0, v0, colours[1], l, top, z};
      const V24 tr{u1, v0, colours[2], l + qw, top, z}, br{u1, v1, colours[3], l + qw, top + qh, z};
      v[0] = bl;
      v[1] = tl;
      v[2] = tr;
      v[3] = tr;
      v[4] = br;
      v[5] = bl;
      v += 6;
      room -= 6;
      left -= 6;
    }
  }
  return true;
}
