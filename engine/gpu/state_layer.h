// The GL state layer: the values the blend, depth-stencil, rasterizer and sampler groups and the
// built-in shaders' uniform blocks are made from, with one dirty bit per group. The vertex batch
// calls StateManagerFlush before each draw; only changed groups reach GL.
#pragma once
#include <cstdint>

constexpr uint32_t GPU_DIRTY_MATRICES = 0x1;
constexpr uint32_t GPU_DIRTY_BLEND = 0x2;
constexpr uint32_t GPU_DIRTY_DEPTH_STENCIL = 0x4;
constexpr uint32_t GPU_DIRTY_RASTER = 0x8;
constexpr uint32_t GPU_DIRTY_SAMPLER0 = 0x10;  // << stage
constexpr uint32_t GPU_DIRTY_SAMPLERS = 0xFF0;
constexpr uint32_t GPU_DIRTY_PIXEL_BLOCK = 0x1000;
constexpr uint32_t GPU_DIRTY_FOG_BLOCK = 0x2000;
constexpr uint32_t GPU_DIRTY_LIGHT_BLOCK = 0x4000;
constexpr uint32_t GPU_DIRTY_ALL = 0x7FFF;

struct GpuStateRecord {
  int32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
  int32_t colourWriteMask;
  bool blendEnable;
  bool depthEnable;
  int32_t depthFunc;
  bool depthWrite;
  bool lightingEnable;
  int32_t cullMode;
  int32_t fillMode;
  int32_t samplerStates[9][8];  // [sampler state 0..8][stage]
  bool alphaTestEnable;
  int32_t alphaTestRef;
  bool fogEnable;
  int32_t fogColour;
  float fogStart, fogEnd;
  bool stencilEnable;
  int32_t stencilRef, stencilReadMask, stencilWriteMask, stencilFunc;
  int32_t stencilFailOp, stencilDepthFailOp, stencilPassOp;
};

struct GpuStateLayer {
  GpuStateRecord state{};
  GpuStateRecord saved{};
  uint32_t dirty = GPU_DIRTY_ALL;
  bool lightingCopy = false;
  bool depthEnableCopy = false;
  int32_t cullModeCopy = 0;
  bool fogEnableCopy = false;
  bool blocksMade[4] = {};  // by GPU_BLOCK_* binding
};
extern GpuStateLayer g_GpuStates;

// Uniform-block sizes (std140 in our GLSL).
constexpr int32_t GPU_MATRIX_BLOCK_SIZE = 192;
constexpr int32_t GPU_FOG_BLOCK_SIZE = 16;
constexpr int32_t GPU_PIXEL_BLOCK_SIZE = 48;  // the colour is a vec3 on a 16-byte boundary
constexpr int32_t GPU_LIGHT_BLOCK_SIZE = 528;

void D3DState_SetRenderState(int32_t id, int32_t value);
void D3DState_SetSamplerState(int32_t stage, int32_t state, int32_t value);
void D3DState_SetDefaults();
void D3DState_Save();
void D3DState_Restore();
void StateManagerFlush(bool full);
void StateManagerRelease();
int32_t StateManagerCreateSamplers();

// The blocks' contents; the matrix and light layers install their sources (until then the
// matrices are identities and every light is off).
void GpuState_FillMatrixBlock(uint8_t out[GPU_MATRIX_BLOCK_SIZE]);
void GpuState_FillFogBlock(uint8_t out[GPU_FOG_BLOCK_SIZE]);
void GpuState_FillPixelBlock(uint8_t out[GPU_PIXEL_BLOCK_SIZE]);
void GpuState_FillLightBlock(uint8_t out[GPU_LIGHT_BLOCK_SIZE]);
using GpuBlockSource = void (*)(uint8_t* out);
void GpuState_SetMatrixSource(GpuBlockSource source);
void GpuState_SetLightSource(GpuBlockSource source);

// Conversions of the engine's numbering to GL enums.
uint32_t GpuState_ColourFactor(int32_t v);
uint32_t GpuState_AlphaFactor(int32_t v);
uint32_t GpuState_Comparison(int32_t v);
uint32_t GpuState_StencilOp(int32_t v);
