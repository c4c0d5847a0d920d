// The GL state layer.
#include "engine/gpu/state_layer.h"

#include <GL/glcorearb.h>

#include <cstring>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/runner/datafile/data_file.h"

GpuStateLayer g_GpuStates;

namespace {

GpuBlockSource s_MatrixSource = nullptr;
GpuBlockSource s_LightSource = nullptr;

void Put(uint8_t* out, int32_t offset, const void* value) { std::memcpy(out + offset, value, 4); }
void PutInt(uint8_t* out, int32_t offset, int32_t v) { Put(out, offset, &v); }
void PutFloat(uint8_t* out, int32_t offset, float v) { Put(out, offset, &v); }

float SamplerFloat(int32_t state, int32_t stage) {
  float f;
  std::memcpy(&f, &g_GpuStates.state.samplerStates[state][stage], sizeof f);
  return f;
}

void UpdateBlock(int32_t binding, const uint8_t* data, int32_t size) {
  GpuBackend* be = Gpu_Backend();
  if (!be) return;
  const bool ok = be->UpdateUniformBlock(binding, data, size);
  if (!ok) GPU_CHECK(GPU_E_OUTOFMEMORY, "GR_D3D_Device->CreateBuffer");
  g_GpuStates.blocksMade[binding] = ok;
}

}  // namespace

uint32_t GpuState_ColourFactor(int32_t v) {
  switch (v) {
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
  }
}

uint32_t GpuState_AlphaFactor(int32_t v) {
  switch (v) {
    case 2: return GL_ONE;
    case 3: case 5: return GL_SRC_ALPHA;
    case 4: case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: case 9: return GL_DST_ALPHA;
    case 8: case 10: return GL_ONE_MINUS_DST_ALPHA;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
  }
}

uint32_t GpuState_Comparison(int32_t v) {
  return v >= 1 && v <= 7 ? GL_NEVER + static_cast<uint32_t>(v - 1) : GL_ALWAYS;
}

uint32_t GpuState_StencilOp(int32_t v) {
  switch (v) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

void D3DState_SetRenderState(int32_t id, int32_t value) {
  GpuStateRecord& s = g_GpuStates.state;
  uint32_t& dirty = g_GpuStates.dirty;
  const bool on = value != 0;
  switch (id) {
    case 1:
      s.depthEnable = g_GpuStates.depthEnableCopy = on;
      if (!Data_NewFormat()) s.depthWrite = on;
      dirty |= GPU_DIRTY_DEPTH_STENCIL;
      break;
    case 2: s.fillMode = value; dirty |= GPU_DIRTY_RASTER; break;
    case 4: s.depthWrite = on; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 5: s.alphaTestEnable = on; dirty |= GPU_DIRTY_PIXEL_BLOCK; break;
    case 6: s.srcBlend = value; dirty |= GPU_DIRTY_BLEND; break;
    case 7: s.destBlend = value; dirty |= GPU_DIRTY_BLEND; break;
    case 34: s.srcBlendAlpha = value; dirty |= GPU_DIRTY_BLEND; break;
    case 35: s.destBlendAlpha = value; dirty |= GPU_DIRTY_BLEND; break;
    case 8: s.cullMode = g_GpuStates.cullModeCopy = value; dirty |= GPU_DIRTY_RASTER; break;
    case 9: s.depthFunc = value; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 10: s.alphaTestRef = value; dirty |= GPU_DIRTY_PIXEL_BLOCK; break;
    case 12: s.blendEnable = on; dirty |= GPU_DIRTY_BLEND; break;
    case 13: s.fogEnable = g_GpuStates.fogEnableCopy = on; dirty |= GPU_DIRTY_PIXEL_BLOCK | GPU_DIRTY_FOG_BLOCK; break;
    case 15: s.fogColour = value; dirty |= GPU_DIRTY_PIXEL_BLOCK; break;
    case 17: std::memcpy(&s.fogStart, &value, 4); dirty |= GPU_DIRTY_FOG_BLOCK; break;
    case 18: std::memcpy(&s.fogEnd, &value, 4); dirty |= GPU_DIRTY_FOG_BLOCK; break;
    case 21: s.lightingEnable = g_GpuStates.lightingCopy = on; dirty |= GPU_DIRTY_FOG_BLOCK; break;
    case 24: s.colourWriteMask = value; dirty |= GPU_DIRTY_BLEND; break;
    case 25: s.stencilEnable = on; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 26: s.stencilFailOp = value; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 27: s.stencilDepthFailOp = value; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 28: s.stencilPassOp = value; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 29: s.stencilFunc = value; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 30: s.stencilRef = value; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 31: s.stencilReadMask = value; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    case 32: s.stencilWriteMask = value; dirty |= GPU_DIRTY_DEPTH_STENCIL; break;
    default: break;
  }
}

void D3DState_SetSamplerState(int32_t stage, int32_t state, int32_t value) {
  if (stage < 0 || stage > 7 || state < 0 || state > 8) return;
  // The record's order: mag, min, mip filter, address u, address v, lowest, highest mip, bias, anisotropy.
  static const int8_t kSlot[9] = {0, 1, 3, 4, 2, 5, 6, 7, 8};
  g_GpuStates.state.samplerStates[kSlot[state]][stage] = value;
  // A stage with nothing bound is rebuilt when a texture is bound to it.
  if (GR_D3D_StageTexture(stage)) g_GpuStates.dirty |= GPU_DIRTY_SAMPLER0 << stage;
}

void D3DState_SetDefaults() {
  GpuStateRecord& s = g_GpuStates.state;
  s.srcBlend = s.srcBlendAlpha = 2;
  s.destBlend = s.destBlendAlpha = 1;
  s.cullMode = g_GpuStates.cullModeCopy = 0;
  s.lightingEnable = g_GpuStates.lightingCopy = true;
  s.blendEnable = false;
  s.depthEnable = g_GpuStates.depthEnableCopy = true;
  s.fillMode = 3;
  g_GpuStates.dirty |= GPU_DIRTY_ALL & ~(GPU_DIRTY_MATRICES | GPU_DIRTY_LIGHT_BLOCK);
}

void D3DState_Save() { g_GpuStates.saved = g_GpuStates.state; }

void D3DState_Restore() {
  g_GpuStates.state = g_GpuStates.saved;
  g_GpuStates.dirty |= GPU_DIRTY_ALL & ~(GPU_DIRTY_MATRICES | GPU_DIRTY_LIGHT_BLOCK);
  g_GpuStates.lightingCopy = g_GpuStates.state.lightingEnable;
}

void GpuState_SetMatrixSource(GpuBlockSource source) { s_MatrixSource = source; }
void GpuState_SetLightSource(GpuBlockSource source) { s_LightSource = source; }

void GpuState_FillMatrixBlock(uint8_t out[GPU_MATRIX_BLOCK_SIZE]) {
  if (s_MatrixSource) {
    s_MatrixSource(out);
    return;
  }
  std::memset(out, 0, GPU_MATRIX_BLOCK_SIZE);
  for (int32_t m = 0; m < 3; ++m)
    for (int32_t i = 0; i < 4; ++i) PutFloat(out, m * 64 + i * 20, 1.0f);
}

void GpuState_FillFogBlock(uint8_t out[GPU_FOG_BLOCK_SIZE]) {
  const GpuStateRecord& s = g_GpuStates.state;
  PutInt(out, 0, s.lightingEnable ? 1 : 0);
  PutInt(out, 4, s.fogEnable ? 1 : 0);
  PutFloat(out, 8, s.fogStart);
  const float range = s.fogEnd - s.fogStart;
  PutFloat(out, 12, range > 0.0f ? 1.0f / range : 1.0f);
}

void GpuState_FillPixelBlock(uint8_t out[GPU_PIXEL_BLOCK_SIZE]) {
  const GpuStateRecord& s = g_GpuStates.state;
  std::memset(out, 0, GPU_PIXEL_BLOCK_SIZE);
  PutInt(out, 0, s.fogEnable ? 1 : 0);
  const uint32_t c = static_cast<uint32_t>(s.fogColour);
  for (int32_t i = 0; i < 3; ++i) PutFloat(out, 16 + 4 * i, static_cast<float>((c >> (8 * i)) & 0xFF) / 255.0f);
  PutInt(out, 28, s.alphaTestEnable ? 1 : 0);
  PutFloat(out, 32, static_cast<float>(s.alphaTestRef) / 255.0f);
}

void GpuState_FillLightBlock(uint8_t out[GPU_LIGHT_BLOCK_SIZE]) {
  if (s_LightSource) {
    s_LightSource(out);
    return;
  }
  std::memset(out, 0, GPU_LIGHT_BLOCK_SIZE);
  for (int32_t r = 0; r < 16; ++r) {
    PutFloat(out, 16 + r * 32 + 4, 1.0f);   // posdir (0, 1, 0)
    PutFloat(out, 16 + r * 32 + 12, 1.0f);  // range 1
  }
}

int32_t StateManagerCreateSamplers() {
  GpuBackend* be = Gpu_Backend();
  int32_t count = 0;
  for (int32_t stage = 0; stage < 8; ++stage) {
    const uint32_t bit = GPU_DIRTY_SAMPLER0 << stage;
    if (!(g_GpuStates.dirty & bit)) continue;
    const auto& st = g_GpuStates.state.samplerStates;
    GpuSamplerDesc d{};
    const int32_t mip = st[2][stage];
    if (mip == 2) {
      d.minFilter = GL_LINEAR_MIPMAP_LINEAR;
      d.magFilter = GL_LINEAR;
      d.maxAnisotropy = static_cast<float>(st[8][stage]);
    } else {
      const bool minLinear = st[1][stage] == 1;
      d.magFilter = st[0][stage] == 1 ? GL_LINEAR : GL_NEAREST;
      d.minFilter = mip == 1 ? (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                             : (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
      d.maxAnisotropy = 1.0f;
    }
    d.wrapS = st[3][stage] != 0 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    d.wrapT = st[4][stage] != 0 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    d.minLod = SamplerFloat(5, stage);
    d.maxLod = SamplerFloat(6, stage);
    d.lodBias = SamplerFloat(7, stage);
    if (be) be->SetSampler(stage, d);
    g_GpuStates.dirty &= ~bit;
    count = stage + 1;
  }
  return count;
}

void StateManagerFlush(bool full) {
  uint32_t& dirty = g_GpuStates.dirty;
  if (!dirty) return;
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice()) return;
  const GpuStateRecord& s = g_GpuStates.state;
  if (full) {
    if (dirty & GPU_DIRTY_MATRICES) {
      uint8_t block[GPU_MATRIX_BLOCK_SIZE];
      GpuState_FillMatrixBlock(block);
      UpdateBlock(GPU_BLOCK_MATRICES, block, sizeof block);
    }
    if (dirty & GPU_DIRTY_FOG_BLOCK) {
      uint8_t block[GPU_FOG_BLOCK_SIZE];
      GpuState_FillFogBlock(block);
      UpdateBlock(GPU_BLOCK_VERTEX_MATERIAL, block, sizeof block);
    }
    if (dirty & GPU_DIRTY_LIGHT_BLOCK) {
      uint8_t block[GPU_LIGHT_BLOCK_SIZE];
      GpuState_FillLightBlock(block);
      UpdateBlock(GPU_BLOCK_LIGHTS, block, sizeof block);
    }
    if (dirty & GPU_DIRTY_PIXEL_BLOCK) {
      uint8_t block[GPU_PIXEL_BLOCK_SIZE];
      GpuState_FillPixelBlock(block);
      UpdateBlock(GPU_BLOCK_PIXEL_MATERIAL, block, sizeof block);
    }
  }
  if (dirty & GPU_DIRTY_BLEND) {
    GpuBlendDesc d{};
    d.enable = s.blendEnable;
    d.srcColour = GpuState_ColourFactor(s.srcBlend);
    d.destColour = GpuState_ColourFactor(s.destBlend);
    d.srcAlpha = GpuState_AlphaFactor(s.srcBlendAlpha);
    d.destAlpha = GpuState_AlphaFactor(s.destBlendAlpha);
    d.writeMask = static_cast<uint32_t>(s.colourWriteMask) & 15u;
    be->SetBlendState(d);
  }
  if (dirty & GPU_DIRTY_DEPTH_STENCIL) {
    GpuDepthStencilDesc d{};
    d.depthEnable = s.depthEnable;
    d.depthWrite = s.depthWrite;
    d.depthFunc = GpuState_Comparison(s.depthFunc);
    d.stencilEnable = s.stencilEnable;
    d.stencilReadMask = static_cast<uint32_t>(s.stencilReadMask) & 0xFFu;
    d.stencilWriteMask = static_cast<uint32_t>(s.stencilWriteMask) & 0xFFu;
    d.stencilFail = GpuState_StencilOp(s.stencilFailOp);
    d.stencilDepthFail = GpuState_StencilOp(s.stencilDepthFailOp);
    d.stencilPass = GpuState_StencilOp(s.stencilPassOp);
    d.stencilFunc = GpuState_Comparison(s.stencilFunc);
    d.stencilRef = s.stencilRef;
    be->SetDepthStencilState(d);
  }
  if (dirty & GPU_DIRTY_RASTER) {
    GpuRasterDesc d{};
    d.polygonMode = s.fillMode == 1 || s.fillMode == 2 ? GL_LINE : GL_FILL;
    d.cullEnable = s.cullMode == 1 || s.cullMode == 2;
    d.cullFace = s.cullMode == 1 ? GL_FRONT : GL_BACK;
    // Clockwise triangles on the screen are front faces; the upper-left clip origin already
    // flips GL's facing to match the image's rows (checked by the pixel tests).
    d.frontFace = GL_CW;
    be->SetRasterizerState(d);
  }
  if (dirty & GPU_DIRTY_SAMPLERS) StateManagerCreateSamplers();
  if (full) dirty &= GPU_DIRTY_SAMPLERS;
  else dirty &= ~(GPU_DIRTY_BLEND | GPU_DIRTY_DEPTH_STENCIL | GPU_DIRTY_RASTER | GPU_DIRTY_SAMPLERS);
}

void StateManagerRelease() {
  if (GpuBackend* be = Gpu_Backend()) be->ReleaseStateObjects();
  for (bool& made : g_GpuStates.blocksMade) made = false;
}
