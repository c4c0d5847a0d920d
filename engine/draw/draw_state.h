// The draw state: the current colour and alpha every drawing call reads, the circle precision
// and its table, the current font and text alignments, the corner-id mode, the current drawing
// depth, and the corner colours texture drawing asks for. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t CIRCLE_PRECISION_MAX = 64;

struct DrawState {
  uint32_t colour = 0xFF000000u;       // colour word: alpha byte in bits 24-31
  int32_t alpha = 255;                 // 0..255
  uint32_t startColour = 0xFFFFFFFFu;  // what resets give back to the colour
  int32_t circlePrecision = 24;        // 4..64, a multiple of 4
  float circleCos[CIRCLE_PRECISION_MAX + 1] = {};
  float circleSin[CIRCLE_PRECISION_MAX + 1] = {};
  int32_t font = -1;                   // -1: the built-in default font
  int32_t halign = 0;                  // 0 left, 1 centre, 2 right
  int32_t valign = 0;                  // 0 top, 1 middle, 2 bottom
  bool cornerId = false;
  float depth = 0.0f;                  // the z of every batched vertex
};
extern DrawState g_DrawState;

// Switches other drawing reads: vector-sprite antialiasing and skeleton slot blend modes.
struct DrawSwitches {
  bool swfAntialias = false;
  float swfAntialiasLevel = 1.0f;  // 0..1
  bool skeletonBlendModes = false;
};
extern DrawSwitches g_DrawSwitches;

// The alpha byte of a real alpha: truncation of clamp(alpha, 0, 1) * 255.
uint32_t Draw_AlphaByte(float alpha);
// (draw alpha << 24) | (colour & 0xFFFFFF).
uint32_t Draw_WithAlpha(uint32_t colour);

uint32_t GR_Draw_SetColour(uint32_t colour);
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();
float GR_Draw_GetAlpha();
void GR_Draw_SetCirclePrecision(int32_t n);
int32_t GR_Draw_GetCirclePrecision();
void GR_Draw_ResetCirclePrecision();
// The start-up table: the circle of precision 24.
void Primitives_InitCircleTable();

// Depth clamped to -16000..16000.
void GR_SetDrawDepth(float depth);
float GR_GetDrawDepth();

// The four corner colour words of a quad (top left, top right, bottom right, bottom left) for
// a colour and an alpha; valid until the next call.
const uint32_t* GR_GetQuadColours(uint32_t colour, float alpha);

// Game preparation: a "@@DrawColour" option sets the colour and the start colour; data of
// format 2 and later then draws in the start colour.
void DrawState_Prepare(bool hasOption, uint32_t option, bool newFormat);
// The end of a game and shutdown: colour back to the start colour, alpha 255, default font,
// alignments 0. Circle precision and corner-id mode stay.
void DrawState_ResetForGameEnd();
// Everything back to its start value (tests, and a new process-level run).
void DrawState_ResetAll();

// Fills the texture-drawing seam of the graphics layer with the depth, alpha and corner colours.
void DrawState_InstallTextureSeam();
void DrawState_UninstallTextureSeam();
