// Drawing whole textures and texture-page entries as textured quads through the vertex batch.
// Every draw returns true when it queued its geometry (or had nothing left after clipping) and
// false when there is no entry or no texture to draw with.
#pragma once
#include <cstdint>

struct TPageEntry;
class CDeviceTexture;

// What the draw state supplies: the depth every vertex takes, the draw alpha and the four
// corner colours of a quad for a colour 0x00BBGGRR and an alpha. Until the draw state installs
// its own, the depth is 0, the alpha 1 and all four corners carry the colour with that alpha.
struct TextureDrawState {
  float (*depth)() = nullptr;
  float (*drawAlpha)() = nullptr;
  void (*quadColours)(uint32_t colour, float alpha, uint32_t out[4]) = nullptr;
  // Whether the current camera's view is axis-aligned (true until the cameras answer).
  bool (*viewAxisAligned)() = nullptr;
  // Whether general page draws tag their corners in bits 0 and 16 (off until the state says so).
  bool (*cornerIdMode)() = nullptr;
};
extern TextureDrawState g_TextureDrawState;

bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_PageEntry_DrawSimple(TPageEntry* entry, float x, float y);
bool GR_Texture_DrawExt(int32_t id, float xo, float yo, float x, float y, float xs, float ys, float angle,
                        uint32_t colour, float alpha);
bool GR_PageEntry_DrawExt(TPageEntry* entry, float xo, float yo, float x, float y, float xs, float ys, float angle,
                          uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t colour, float alpha);
bool GR_PageEntry_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                           float xs, float ys, float angle, uint32_t colour, float alpha);
bool GR_PageEntry_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                          float y4, uint32_t colour, float alpha);
// Four corner colours: top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                            float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool GR_PageEntry_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                              float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha);
// Tiles the texture over the region; every tile is a fan of its own, so a draw call each.
bool GR_Texture_DrawTiled(int32_t id, float xo, float yo, float x, float y, float xs, float ys, bool across, bool down,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha);
// Tiles the entry's untrimmed frame over the current view's culling rectangle (one copy with
// neither flag, or when a camera turns the view off the axes in new-format data); all tiles
// share the batch. False for a scale below 0.0001, a missing page or an empty frame, and for
// more than TILED_QUADS_MAX tiles.
constexpr int64_t TILED_QUADS_MAX = int64_t{1} << 22;
bool GR_PageEntry_DrawTiled(TPageEntry* entry, float xo, float yo, float x, float y, float xs, float ys, bool across,
                            bool down, uint32_t colour, float alpha);
// Six vertices of one quad; corners and texture coordinates top-left, top-right, bottom-right,
// bottom-left.
void GR_DrawQuadCorners(CDeviceTexture* tex, const float xy[8], const float uv[8], const uint32_t colours[4]);
