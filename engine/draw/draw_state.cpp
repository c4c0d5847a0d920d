// The draw state and the corner colours of quads.
#include "engine/draw/draw_state.h"

#include <cmath>

#include "engine/draw/camera.h"
#include "engine/gpu/texture_draw.h"

DrawState g_DrawState;
DrawSwitches g_DrawSwitches;

namespace {

constexpr float kPi = 3.1415927f;

struct QuadColourSets {
  uint32_t whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t whiteTagged[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  double whiteAlpha = 1.0;
  uint32_t other[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};
QuadColourSets s_Quad;

void BuildCircleTable(int32_t precision) {
  for (int32_t i = 0; i <= precision; ++i) {
    const float a = static_cast<float>(2 * i) * kPi / static_cast<float>(precision);
    g_DrawState.circleCos[i] = std::cos(a);
    g_DrawState.circleSin[i] = std::sin(a);
  }
}

// Corner ids live in bit 0 (red) and bit 16 (blue).
void Tag(uint32_t w, uint32_t out[4]) {
  const uint32_t base = w & ~0x10001u;
  out[0] = base;
  out[1] = base | 1u;
  out[2] = base | 0x10000u;
  out[3] = w | 0x10001u;
}

float SeamDepth() { return g_DrawState.depth; }
float SeamAlpha() { return GR_Draw_GetAlpha(); }
void SeamQuadColours(uint32_t colour, float alpha, uint32_t out[4]) {
  const uint32_t* c = GR_GetQuadColours(colour, alpha);
  for (int i = 0; i < 4; ++i) out[i] = c[i];
}

// A view turned by a multiple of 90 degrees still tiles along the culling rectangle's edges.
bool SeamViewAxisAligned() {
  const CCamera* camera = g_CameraManager.GetActive();
  return !camera || std::fabs(std::remainder(camera->GetViewAngle(), 90.0f)) < 0.0001f;
}

}  // namespace

uint32_t Draw_AlphaByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha >= 1.0f) return 255;
  return static_cast<uint32_t>(alpha * 255.0f);
}

uint32_t Draw_WithAlpha(uint32_t colour) {
  return (static_cast<uint32_t>(g_DrawState.alpha) << 24) | (colour & 0xFFFFFFu);
}

uint32_t GR_Draw_SetColour(uint32_t colour) {
  g_DrawState.colour = Draw_WithAlpha(colour);
  return g_DrawState.colour;
}

void GR_Draw_SetAlpha(float alpha) {
  g_DrawState.alpha = static_cast<int32_t>(Draw_AlphaByte(alpha));
  g_DrawState.colour = Draw_WithAlpha(g_DrawState.colour);
}

uint32_t GR_Draw_GetColour() { return g_DrawState.colour; }
float GR_Draw_GetAlpha() { return static_cast<float>(g_DrawState.alpha) / 255.0f; }

void GR_Draw_SetCirclePrecision(int32_t n) {
  if (n < 4) n = 4;
  n = n > CIRCLE_PRECISION_MAX ? CIRCLE_PRECISION_MAX : n & ~3;
  g_DrawState.circlePrecision = n;
  BuildCircleTable(n);
}

int32_t GR_Draw_GetCirclePrecision() { return g_DrawState.circlePrecision; }
void GR_Draw_ResetCirclePrecision() { GR_Draw_SetCirclePrecision(24); }
void Primitives_InitCircleTable() { GR_Draw_ResetCirclePrecision(); }

void GR_SetDrawDepth(float depth) {
  if (depth > 16000.0f) depth = 16000.0f;
  else if (depth < -16000.0f) depth = -16000.0f;
  else if (std::isnan(depth)) depth = 0.0f;
  g_DrawState.depth = depth;
}

float GR_GetDrawDepth() { return g_DrawState.depth; }

const uint32_t* GR_GetQuadColours(uint32_t colour, float alpha) {
  int64_t a = std::isfinite(alpha) ? static_cast<int64_t>(std::trunc(static_cast<double>(alpha) * 255.0)) : 0;
  if (std::isinf(alpha)) a = alpha > 0.0f ? 255 : 0;
  if (a >= 256) a = 255;
  if (a < 0) a = 0;
  const uint32_t byte = static_cast<uint32_t>(a) << 24;
  if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
    if (std::fabs(static_cast<double>(alpha) - s_Quad.whiteAlpha) > 0.0001) {
      s_Quad.whiteAlpha = alpha;
      const uint32_t w = byte | 0xFFFFFFu;
      for (uint32_t& c : s_Quad.whitePlain) c = w;
      Tag(w, s_Quad.whiteTagged);
    }
    return g_DrawState.cornerId ? s_Quad.whiteTagged : s_Quad.whitePlain;
  }
  const uint32_t w = byte | (colour & 0xFFFFFFu);
  if (g_DrawState.cornerId) {
    Tag(w, s_Quad.other);
  } else {
    for (uint32_t& c : s_Quad.other) c = w;
  }
  return s_Quad.other;
}

void DrawState_Prepare(bool hasOption, uint32_t option, bool newFormat) {
  if (hasOption) {
    g_DrawState.colour = option;
    g_DrawState.startColour = option;
  } else if (newFormat) {
    g_DrawState.colour = 0xFFFFFFFFu;  // what registering the GPU built-ins does for such data
  }
  if (newFormat) g_DrawState.colour = g_DrawState.startColour;
}

void DrawState_ResetForGameEnd() {
  g_DrawState.colour = g_DrawState.startColour;
  g_DrawState.alpha = 255;
  g_DrawState.font = -1;
  g_DrawState.halign = 0;
  g_DrawState.valign = 0;
}

void DrawState_ResetAll() {
  g_DrawState = DrawState{};
  g_DrawSwitches = DrawSwitches{};
  s_Quad = QuadColourSets{};
  BuildCircleTable(g_DrawState.circlePrecision);
}

void DrawState_InstallTextureSeam() {
  g_TextureDrawState.depth = SeamDepth;
  g_TextureDrawState.drawAlpha = SeamAlpha;
  g_TextureDrawState.quadColours = SeamQuadColours;
  g_TextureDrawState.viewAxisAligned = SeamViewAxisAligned;
  g_TextureDrawState.cornerIdMode = [] { return g_DrawState.cornerId; };
}

void DrawState_UninstallTextureSeam() { g_TextureDrawState = TextureDrawState{}; }
