// Sprite drawing through the page-entry and whole-texture primitives, nine-slice settings, vector
// frames, posed skeletons and the view culling.
#include "engine/sprites/sprite_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/error.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/surface.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/profiler.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/skeleton_sprite.h"
#include "engine/sprites/sprite.h"

bool g_DrawNoCulling = false;
CInstance* Sprite_CurrentDrawInstance = nullptr;

namespace {

constexpr uint32_t kProfileCategory = 6;
constexpr uint32_t kRegionSpriteDraw = 15;
constexpr uint32_t kRegionSpriteDrawSimple = 16;
constexpr char kRefuseNineSlice[] = "This function can't be used to draw sprites that have nine-slice drawing enabled";

int32_t Wrap(int64_t i, int32_t n) { return static_cast<int32_t>(((i % n) + n) % n); }

// Truncation into int32 range; NaN reads as 0.
int64_t Trunc(double v) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

float Radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

void Failed(const CSprite* s, int number) {
  const char* name = s->name ? s->name : "";
  if (number < 0) g_DebugConsole->Output("Error attempting to draw sprite %s\n", name);
  else g_DebugConsole->Output("Error attempting to draw sprite (%d) %s\n", number, name);
}

bool Visible(float x, float y, float radius) {
  if (g_DrawNoCulling || g_DrawCullingBypass) return true;  // the GUI pass, the cursor, surfaces
  const float p[3] = {x, y, GR_GetDrawDepth()};
  return Draw_SphereInView(p, radius);
}

float ScaledRadius(const CSprite* s, float xscale, float yscale) {
  const auto r = static_cast<float>(s->cullRadius);
  return std::max(std::fabs(r * xscale), std::fabs(r * yscale));
}

bool RefusesNineSlice(const CSprite* s) {
  if (!NineSlice_Enabled(s)) return false;
  Error_Raise(kRefuseNineSlice);
  return true;
}

// The extended primitive for a bitmap frame; message numbers for an entry and a texture.
void DrawFrameExt(CSprite* s, int32_t frame, float xo, float yo, float x, float y, float xs, float ys, float angle,
                  uint32_t colour, float alpha, int entryMessage, int textureMessage) {
  if (TPageEntry* e = s->GetFramePageEntry(frame)) {
    if (!GR_PageEntry_DrawExt(e, xo, yo, x, y, xs, ys, Radians(angle), colour, alpha)) Failed(s, entryMessage);
  } else if (!GR_Texture_DrawExt(s->GetFrameTextureId(frame), xo, yo, x, y, xs, ys, Radians(angle), colour, alpha)) {
    Failed(s, textureMessage);
  }
}

// The whole bitmap path of SpriteDraw and DrawInstance once the frame is chosen and culled.
void DrawBitmapExt(CSprite* s, int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
                   float alpha, int entryMessage, int textureMessage) {
  if (s->kind == SPRITE_KIND_VECTOR) {
    s->DrawVectorFrame(frame, s->originX, s->originY, x, y, xs, ys, angle, colour, alpha);
    return;
  }
  if (s->kind != SPRITE_KIND_BITMAP) return;  // skeleton frames have no drawing yet
  if (CNineSliceData* d = NineSlice_Of(s); d && d->enabled) {
    d->Draw(x, y, static_cast<float>(s->width) * xs, static_cast<float>(s->height) * ys, angle, colour, alpha, frame,
            s, false);
    return;
  }
  DrawFrameExt(s, frame, static_cast<float>(s->originX), static_cast<float>(s->originY), x, y, xs, ys, angle, colour,
               alpha, entryMessage, textureMessage);
}

void DrawBitmapSimple(CSprite* s, int32_t frame, float x, float y, int entryMessage, int textureMessage) {
  if (s->kind == SPRITE_KIND_VECTOR) {
    s->DrawVectorFrame(frame, s->originX, s->originY, x, y, 1, 1, 0, 0xFFFFFF, 1.0f);
    return;
  }
  if (s->kind != SPRITE_KIND_BITMAP) return;
  if (CNineSliceData* d = NineSlice_Of(s); d && d->enabled) {
    d->Draw(x, y, static_cast<float>(s->width), static_cast<float>(s->height), 0, 0xFFFFFF, 1.0f, frame, s, false);
    return;
  }
  const float px = x - static_cast<float>(s->originX), py = y - static_cast<float>(s->originY);
  if (TPageEntry* e = s->GetFramePageEntry(frame)) {
    if (!GR_PageEntry_DrawSimple(e, px, py)) Failed(s, entryMessage);
  } else if (!GR_Texture_DrawSimple(s->GetFrameTextureId(frame), px, py)) {
    Failed(s, textureMessage);
  }
}

// First tile position and count along one axis: tiles of size t start on the grid through p and
// cover [from, from + extent); one tile at p when the axis is not tiled.
void TileSpan(double p, double t, bool tiled, double from, double extent, double* start, int64_t* count) {
  const double q = std::nearbyint(p);
  if (!tiled) {
    *start = q;
    *count = 1;
    return;
  }
  double s = std::fmod(q, t);
  if (s > 0) s -= t;
  if (from > s + t) s += t * std::ceil((from - s - t) / t);
  *start = s;
  const double n = std::ceil((from + extent - s) / t);
  *count = n > 0 ? static_cast<int64_t>(std::min(n, 9.0e15)) : 0;
}

uint32_t RoundedAlphaColour(uint32_t colour, float alpha) {
  const float a = alpha * 255.0f;
  const uint32_t byte = !(a > 0.0f) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(std::lround(a));
  return (byte << 24) | (colour & 0xFFFFFF);
}

}  // namespace

bool Draw_SphereInView(const float* point, float radius) {
  Matrix4 m;
  GR_GetMatrix(MATRIX_WORLD, &m);
  const float* M = m.m;
  const float c0 = std::sqrt(M[0] * M[0] + M[4] * M[4] + M[8] * M[8]);
  const float c1 = std::sqrt(M[1] * M[1] + M[5] * M[5] + M[9] * M[9]);
  const float c2 = std::sqrt(M[2] * M[2] + M[6] * M[6] + M[10] * M[10]);
  const float s = std::max(c0, std::max(c1, c2));
  float X = 0, Y = 0, Z = 0;
  if (point) {
    const float x = point[0], y = point[1], z = point[2];
    X = x * M[0] + y * M[4] + z * M[8] + M[12];
    Y = x * M[1] + y * M[5] + z * M[9] + M[13];
    Z = x * M[2] + y * M[6] + z * M[10] + M[14];
  }
  const float (*planes)[4] = GR_GetFrustumPlanes();
  const float limit = -(s * radius);
  for (int i = 0; i < 6; ++i) {
    const float* p = planes[i];
    if (p[0] * X + p[1] * Y + p[2] * Z + p[3] < limit) return false;
  }
  return true;
}

// A skeleton sprite posed for the instance (its own state, the image wrapped into its first
// track's frames) or, without one, a temporary state at the subimage as a frame.
void SkeletonDraw(CSprite* s, CInstance* in, float image, float x, float y, float xs, float ys, float angle,
                  uint32_t colour, float alpha) {
  if (!s->skeleton) return;
  CInstance* previous = Sprite_CurrentDrawInstance;
  Sprite_CurrentDrawInstance = in;
  if (CSkeletonInstance* state = in ? in->GetSkeletonState() : nullptr) {
    const float n = state->GetTrackFrameCount(s, 0);
    if (n > 0) image = std::fmod(std::fmod(image, n) + n, n);
  }
  s->skeleton->DrawForInstance(s, image, x, y, xs, ys, angle, colour, alpha);
  Sprite_CurrentDrawInstance = previous;
}

void SpriteDraw(CSprite* s, float subimage, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                float alpha) {
  if (!s || s->frameCount <= 0) return;
  if (s->sequence && subimage < 0) return;
  const int32_t frame = Wrap(Trunc(std::floor(static_cast<double>(subimage))), s->frameCount);
  ProfilerScope scope(kProfileCategory, kRegionSpriteDraw);
  if (s->kind == SPRITE_KIND_SKELETON) {
    SkeletonDraw(s, Sprite_CurrentDrawInstance, subimage, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (!Visible(x, y, ScaledRadius(s, xscale, yscale))) return;
  DrawBitmapExt(s, frame, x, y, xscale, yscale, angle, colour, alpha, -1, -1);
}

void SpriteDrawSimple(CSprite* s, float subimage, float x, float y) {
  if (!s || s->frameCount <= 0) return;
  if (s->sequence && subimage < 0) return;
  const int32_t frame = Wrap(Trunc(subimage), s->frameCount);
  ProfilerScope scope(kProfileCategory, kRegionSpriteDrawSimple);
  if (s->kind == SPRITE_KIND_SKELETON) {
    SkeletonDraw(s, Sprite_CurrentDrawInstance, subimage, x, y, 1, 1, 0, 0xFFFFFF, 1);
    return;
  }
  if (!Visible(x, y, static_cast<float>(s->cullRadius))) return;
  DrawBitmapSimple(s, frame, x, y, 7, 6);
}

void CSprite::DrawInstance(CInstance* in) {
  if (!in || frameCount <= 0) return;
  const float image = in->GetImageIndex();
  ProfilerScope scope(kProfileCategory, kRegionSpriteDraw);
  if (kind == SPRITE_KIND_SKELETON) {
    SkeletonDraw(this, in, image, in->x, in->y, in->xscale, in->yscale, in->angle, in->blend, in->alpha);
    return;
  }
  if (!Visible(in->x, in->y, ScaledRadius(this, in->xscale, in->yscale))) return;
  DrawBitmapExt(this, Wrap(Trunc(image), frameCount), in->x, in->y, in->xscale, in->yscale, in->angle, in->blend,
                in->alpha, 3, 4);
}

void CSprite::DrawInstanceSimple(CInstance* in) {
  if (!in) return;
  if (kind != SPRITE_KIND_SKELETON && !Visible(in->x, in->y, static_cast<float>(cullRadius))) return;
  if (frameCount <= 0) return;
  const float image = in->GetImageIndex();
  ProfilerScope scope(kProfileCategory, kRegionSpriteDrawSimple);
  if (kind == SPRITE_KIND_SKELETON) {
    SkeletonDraw(this, in, image, in->x, in->y, 1, 1, 0, 0xFFFFFF, 1);
    return;
  }
  DrawBitmapSimple(this, Wrap(Trunc(image), frameCount), in->x, in->y, 9, 8);
}

void CSprite::DrawGeneral(int32_t subimage, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (kind != SPRITE_KIND_BITMAP || frameCount <= 0) return;
  if (sequence && subimage < 0) return;
  const int32_t frame = Wrap(subimage, frameCount);
  const double sw = static_cast<double>(w) * xscale, sh = static_cast<double>(h) * yscale;
  const double a = static_cast<double>(Radians(angle));
  const double cx = x + (sw * std::cos(a) + sh * std::sin(a)) / 2, cy = y + (-sw * std::sin(a) + sh * std::cos(a)) / 2;
  if (!Visible(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(std::sqrt(sw * sw + sh * sh) / 2)))
    return;
  if (RefusesNineSlice(this)) return;
  if (TPageEntry* e = GetFramePageEntry(frame)) {
    if (!GR_PageEntry_DrawGeneral(e, left, top, w, h, x, y, xscale, yscale, Radians(angle), c1, c2, c3, c4, alpha))
      Failed(this, 14);
  } else if (!GR_Texture_DrawGeneral(GetFrameTextureId(frame), left, top, w, h, x, y, xscale, yscale, Radians(angle),
                                     c1, c2, c3, c4, alpha)) {
    Failed(this, 15);
  }
}

void CSprite::DrawPart(int32_t subimage, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
  if (kind != SPRITE_KIND_BITMAP || frameCount <= 0) return;
  if (sequence && subimage < 0) return;
  const int32_t frame = Wrap(subimage, frameCount);
  if (RefusesNineSlice(this)) return;
  if (TPageEntry* e = GetFramePageEntry(frame)) {
    if (!GR_PageEntry_DrawPart(e, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)) Failed(this, 12);
  } else if (!GR_Texture_DrawPart(GetFrameTextureId(frame), left, top, w, h, x, y, xscale, yscale, 0, colour,
                                  alpha)) {
    Failed(this, 13);
  }
}

void CSprite::DrawPos(int32_t subimage, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  if (kind != SPRITE_KIND_BITMAP || frameCount <= 0) return;
  if (sequence && subimage < 0) return;
  const int32_t frame = Wrap(subimage, frameCount);
  if (RefusesNineSlice(this)) return;
  TPageEntry* e = GetFramePageEntry(frame);
  if (!e) return;
  if (!GR_PageEntry_DrawPos(e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) Failed(this, 5);
}

void CSprite::DrawStretched(int32_t subimage, float x, float y, float w, float h, uint32_t colour, float alpha) {
  if (frameCount <= 0 || !(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
  if (sequence && subimage < 0) return;
  const int32_t frame = Wrap(subimage, frameCount);
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVectorFrame(frame, 0, 0, x, y, w / static_cast<float>(width), h / static_cast<float>(height), 0, colour, alpha);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;  // skeletons have no frames
  if (CNineSliceData* d = NineSlice_Of(this); d && d->enabled) {
    d->Draw(x, y, w, h, 0, colour, alpha, frame, this, true);
    return;
  }
  DrawFrameExt(this, frame, 0, 0, x, y, w / static_cast<float>(width), h / static_cast<float>(height), 0, colour,
               alpha, 10, 11);
}

void CSprite::DrawTiled(int32_t subimage, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) {
  if (frameCount <= 0 || (kind != SPRITE_KIND_BITMAP && kind != SPRITE_KIND_VECTOR)) return;
  if (sequence && subimage < 0) return;
  const int32_t frame = Wrap(subimage, frameCount);
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVectorTiled(frame, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight, colour,
                    alpha);
    return;
  }
  if (RefusesNineSlice(this)) return;
  TPageEntry* entry = GetFramePageEntry(frame);
  CTexture* t = nullptr;
  float uv[8], local[4];
  TPageEntry e{};
  if (entry) {
    std::memcpy(&e, entry, sizeof e);
    t = GR_Texture_Get(e.tp);
  } else {
    t = GR_Texture_Get(GetFrameTextureId(frame));
  }
  if (!t || !t->device) {
    Failed(this, entry ? 16 : 17);
    return;
  }
  // The frame's quad relative to a tile's position, and its texture range.
  const float xo = static_cast<float>(originX), yo = static_cast<float>(originY);
  float u0, v0, u1, v1;
  if (entry) {
    local[0] = (e.xOffset - xo) * xscale;
    local[1] = (e.yOffset - yo) * yscale;
    local[2] = local[0] + e.cropWidth * xscale;
    local[3] = local[1] + e.cropHeight * yscale;
    u0 = e.x * t->texelWidth;
    v0 = e.y * t->texelHeight;
    u1 = (e.x + e.w) * t->texelWidth;
    v1 = (e.y + e.h) * t->texelHeight;
  } else {
    local[0] = -xo * xscale;
    local[1] = -yo * yscale;
    local[2] = local[0] + t->width * xscale;
    local[3] = local[1] + t->height * yscale;
    u0 = v0 = 0;
    u1 = t->width * t->texelWidth;
    v1 = t->height * t->texelHeight;
  }
  const float frameW = entry ? e.originalWidth : t->width, frameH = entry ? e.originalHeight : t->height;
  // Whole-pixel tiles of at least one pixel; sizes past any area are limited before the cast.
  const double wantW = static_cast<double>(frameW) * xscale, wantH = static_cast<double>(frameH) * yscale;
  if (!(wantW >= 1.0) || !(wantH >= 1.0)) return;
  const auto tileW = static_cast<int64_t>(std::min(wantW, 1.0e15));
  const auto tileH2 = static_cast<int64_t>(std::min(wantH, 1.0e15));
  double sx, sy;
  int64_t nx, ny;
  TileSpan(x, static_cast<double>(tileW), tileH, areaLeft, areaWidth, &sx, &nx);
  TileSpan(y, static_cast<double>(tileH2), tileV, areaTop, areaHeight, &sy, &ny);
  // A tiny frame over a huge area would queue millions of quads: keep the first ones.
  if (nx > SPRITE_MAX_TILES || ny > SPRITE_MAX_TILES || nx * ny > SPRITE_MAX_TILES) {
    g_DebugConsole->Output("draw_sprite_tiled: %s needs more than %lld tiles, the rest are not drawn\n",
                           name ? name : "", static_cast<long long>(SPRITE_MAX_TILES));
    nx = std::min(nx, SPRITE_MAX_TILES);
    ny = std::min(ny, SPRITE_MAX_TILES / std::max<int64_t>(nx, 1));
  }
  const uint32_t c = RoundedAlphaColour(colour, alpha);
  const uint32_t colours[4] = {c, c, c, c};
  const float r[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  std::memcpy(uv, r, sizeof uv);
  for (int64_t i = 0; i < nx; ++i) {
    const auto px = static_cast<float>(sx + static_cast<double>(i * tileW));
    for (int64_t j = 0; j < ny; ++j) {
      const auto py = static_cast<float>(sy + static_cast<double>(j * tileH2));
      const float xy[8] = {px + local[0], py + local[1], px + local[2], py + local[1],
                           px + local[2], py + local[3], px + local[0], py + local[3]};
      GR_DrawQuadCorners(t->device, xy, uv, colours);
    }
  }
}
