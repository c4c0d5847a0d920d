// The render and sampler states scripts and the drawing code ask for, in the engine's own
// numbering, with one dirty bit per state and a stack of saved sets. Nothing reaches the device
// until the vertex batch flushes (FlushDirty hands the dirty states to the GL state layer).
#pragma once
#include <cstdint>

constexpr int32_t GPU_RENDER_STATES = 36;
constexpr int32_t GPU_SAMPLER_STAGES = 8;
constexpr int32_t GPU_SAMPLER_STATES = 10;  // per stage
constexpr int32_t GPU_SAMPLER_SLOTS = GPU_SAMPLER_STAGES * GPU_SAMPLER_STATES;
constexpr int32_t GPU_STATE_STACK = 32;

// Render-state ids.
enum GpuRenderStateId : int32_t {
  RS_ZTESTENABLE = 1, RS_FILLMODE = 2, RS_ZWRITEENABLE = 4, RS_ALPHATESTENABLE = 5, RS_SRCBLEND = 6,
  RS_DESTBLEND = 7, RS_CULLMODE = 8, RS_ZFUNC = 9, RS_ALPHATESTREF = 10, RS_ALPHATESTFUNC = 11,
  RS_BLENDENABLE = 12, RS_FOGENABLE = 13, RS_FOGCOLOR = 15, RS_FOGSTART = 17, RS_FOGEND = 18,
  RS_LIGHTING = 21, RS_COLORWRITEENABLE = 24, RS_STENCILENABLE = 25, RS_STENCILFAIL = 26,
  RS_STENCILZFAIL = 27, RS_STENCILPASS = 28, RS_STENCILFUNC = 29, RS_STENCILREF = 30,
  RS_STENCILREADMASK = 31, RS_STENCILWRITEMASK = 32, RS_SEPALPHAENABLE = 33, RS_SRCBLENDALPHA = 34,
  RS_DESTBLENDALPHA = 35,
};
// Sampler-state numbers within a stage.
enum GpuSamplerStateId : int32_t {
  SS_MAGFILTER = 0, SS_MINFILTER = 1, SS_ADDRESSU = 2, SS_ADDRESSV = 3, SS_MIPFILTER = 4, SS_MINMIP = 5,
  SS_MAXMIP = 6, SS_MIPBIAS = 7, SS_MAXANISO = 8, SS_MIPENABLE = 9,
};

// A float state's word holds the float's bits.
int32_t Gpu_FloatBits(float f);
float Gpu_BitsFloat(int32_t bits);

class RenderStateManager {
 public:
  RenderStateManager() { Reset(); }  // the process starts with the defaults
  uint64_t renderDirty = 0;
  uint64_t samplerDirty[2] = {0, 0};
  int32_t appliedRender[GPU_RENDER_STATES] = {};
  int32_t appliedSampler[GPU_SAMPLER_SLOTS] = {};
  int32_t render[GPU_RENDER_STATES] = {};
  int32_t sampler[GPU_SAMPLER_SLOTS] = {};
  uint64_t anyDirty = 0;
  struct Entry {
    int32_t render[GPU_RENDER_STATES];
    int32_t sampler[GPU_SAMPLER_SLOTS];
  };
  Entry stack[GPU_STATE_STACK] = {};
  int32_t stackDepth = 0;

  void SetRenderState(int32_t id, int32_t value);
  int32_t GetRenderState(int32_t id) const;
  void SetSamplerState(int32_t stage, int32_t state, int32_t value);
  int32_t GetSamplerState(int32_t stage, int32_t state) const;
  int32_t GetAppliedSamplerState(int32_t stage, int32_t state) const;
  void Reset();
  void FlushDirty();
  void Flush();
  void PushStates();
  void PopStates();
  int32_t PeekPrevState(int32_t id) const;
  // Writes render states 1..35 as 32-bit little-endian words at out; the count written (35).
  int32_t WriteToBuffer(uint8_t* out) const;

 private:
  void UpdateAny() { anyDirty = renderDirty | ((samplerDirty[0] | samplerDirty[1]) ? 1u : 0u); }
};
extern RenderStateManager g_RenderStateManager;

void GR_SetBlendMode(int32_t mode);
void GR_SetLighting(bool on);
void GR_SetTextureFilterAll(bool linear);
bool GR_GetTextureFilter();
void GR_ResetStates();

// Puts the state layers' entries into the device's pipeline hooks, keeping those other layers
// installed.
void Gpu_InstallStateHooks();
// The device's hooks as a copy this layer owns (entries already installed are kept).
struct GpuPipelineHooks;
GpuPipelineHooks* Gpu_OwnHooks();
void Gpu_ResetRenderStates();
