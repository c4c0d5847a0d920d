// The render-state manager and its stack.
#include "engine/gpu/render_states.h"

#include <cstring>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/state_layer.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"

RenderStateManager g_RenderStateManager;

int32_t Gpu_FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

float Gpu_BitsFloat(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

namespace {

const int32_t kRenderDefaults[GPU_RENDER_STATES] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, Gpu_FloatBits(0.0f), Gpu_FloatBits(1.0f),
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, -1, -1, 0, 5, 6};
const int32_t kSamplerDefaults[GPU_SAMPLER_STATES] = {
    1, 1, 1, 1, 1, Gpu_FloatBits(0.0f), Gpu_FloatBits(16.0f), Gpu_FloatBits(0.0f), 16, 2};

inline bool SamplerBit(const uint64_t words[2], int32_t k) { return (words[k >> 6] >> (k & 63)) & 1u; }

}  // namespace

void RenderStateManager::SetRenderState(int32_t id, int32_t value) {
  if (id < 0 || id >= GPU_RENDER_STATES || render[id] == value) return;
  render[id] = value;
  const uint64_t bit = uint64_t{1} << id;
  if (value != appliedRender[id]) renderDirty |= bit;
  else renderDirty &= ~bit;
  UpdateAny();
}

int32_t RenderStateManager::GetRenderState(int32_t id) const {
  return id >= 0 && id < GPU_RENDER_STATES ? render[id] : 0;
}

void RenderStateManager::SetSamplerState(int32_t stage, int32_t state, int32_t value) {
  if (stage < 0 || stage >= GPU_SAMPLER_STAGES || state < 0 || state >= GPU_SAMPLER_STATES) return;
  const int32_t k = stage * GPU_SAMPLER_STATES + state;
  if (sampler[k] == value) return;
  sampler[k] = value;
  const uint64_t bit = uint64_t{1} << (k & 63);
  if (value != appliedSampler[k]) samplerDirty[k >> 6] |= bit;
  else samplerDirty[k >> 6] &= ~bit;
  UpdateAny();
}

int32_t RenderStateManager::GetSamplerState(int32_t stage, int32_t state) const {
  if (stage < 0 || stage >= GPU_SAMPLER_STAGES || state < 0 || state >= GPU_SAMPLER_STATES) return 0;
  return sampler[stage * GPU_SAMPLER_STATES + state];
}

int32_t RenderStateManager::GetAppliedSamplerState(int32_t stage, int32_t state) const {
  if (stage < 0 || stage >= GPU_SAMPLER_STAGES || state < 0 || state >= GPU_SAMPLER_STATES) return 0;
  return appliedSampler[stage * GPU_SAMPLER_STATES + state];
}

void RenderStateManager::Reset() {
  for (int32_t id = 1; id < GPU_RENDER_STATES; ++id) render[id] = appliedRender[id] = kRenderDefaults[id];
  for (int32_t k = 0; k < GPU_SAMPLER_SLOTS; ++k)
    sampler[k] = appliedSampler[k] = kSamplerDefaults[k % GPU_SAMPLER_STATES];
  renderDirty = (uint64_t{1} << GPU_RENDER_STATES) - 1;
  samplerDirty[0] = ~uint64_t{0};
  samplerDirty[1] = (uint64_t{1} << (GPU_SAMPLER_SLOTS - 64)) - 1;
  UpdateAny();
}

void RenderStateManager::FlushDirty() {
  if (renderDirty) {
    // Increasing id order: with old data files state 1 also sets the depth write that state 4 then overrides.
    for (int32_t id = 0; id < GPU_RENDER_STATES; ++id) {
      if (!((renderDirty >> id) & 1u)) continue;
      D3DState_SetRenderState(id, render[id]);
      appliedRender[id] = render[id];
    }
    renderDirty = 0;
  }
  if (!samplerDirty[0] && !samplerDirty[1]) {
    anyDirty = 0;
    return;
  }
  for (int32_t k = 0; k < GPU_SAMPLER_SLOTS; ++k) {
    if (!SamplerBit(samplerDirty, k)) continue;
    D3DState_SetSamplerState(k / GPU_SAMPLER_STATES, k % GPU_SAMPLER_STATES, sampler[k]);
    appliedSampler[k] = sampler[k];
  }
  samplerDirty[0] = samplerDirty[1] = 0;
  anyDirty = 0;
}

void RenderStateManager::Flush() {
  renderDirty = (uint64_t{1} << GPU_RENDER_STATES) - 1;
  samplerDirty[0] = ~uint64_t{0};
  samplerDirty[1] = (uint64_t{1} << (GPU_SAMPLER_SLOTS - 64)) - 1;
  UpdateAny();
  FlushDirty();
}

void RenderStateManager::PushStates() {
  std::memcpy(stack[stackDepth].render, render, sizeof render);
  std::memcpy(stack[stackDepth].sampler, sampler, sizeof sampler);
  if (stackDepth < GPU_STATE_STACK - 1) ++stackDepth;
  else g_DebugConsole->Output("GPU state stack has run out of space\n");
}

void RenderStateManager::PopStates() {
  if (stackDepth > 0) --stackDepth;
  else g_DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
  const Entry& e = stack[stackDepth];
  for (int32_t id = 0; id < GPU_RENDER_STATES; ++id) SetRenderState(id, e.render[id]);
  for (int32_t k = 0; k < GPU_SAMPLER_SLOTS; ++k)
    SetSamplerState(k / GPU_SAMPLER_STATES, k % GPU_SAMPLER_STATES, e.sampler[k]);
}

int32_t RenderStateManager::PeekPrevState(int32_t id) const {
  if (stackDepth <= 0) {
    g_DebugConsole->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    return 0;
  }
  return id >= 0 && id < GPU_RENDER_STATES ? stack[stackDepth - 1].render[id] : 0;
}

int32_t RenderStateManager::WriteToBuffer(uint8_t* out) const {
  for (int32_t id = 1; id < GPU_RENDER_STATES; ++id) {
    const uint32_t v = static_cast<uint32_t>(render[id]);
    for (int32_t b = 0; b < 4; ++b) *out++ = static_cast<uint8_t>(v >> (8 * b));
  }
  return GPU_RENDER_STATES - 1;
}

void GR_SetBlendMode(int32_t mode) {
  int32_t src = 5, dest = 6;
  if (mode == 1) dest = 2;
  else if (mode == 2) dest = 4;
  else if (mode == 3) src = 1, dest = 4;
  RenderStateManager& m = g_RenderStateManager;
  m.SetRenderState(RS_SRCBLEND, src);
  m.SetRenderState(RS_DESTBLEND, dest);
  m.SetRenderState(RS_SRCBLENDALPHA, src);
  m.SetRenderState(RS_DESTBLENDALPHA, dest);
}

void GR_SetLighting(bool on) { g_RenderStateManager.SetRenderState(RS_LIGHTING, on ? 1 : 0); }

void GR_SetTextureFilterAll(bool linear) {
  for (int32_t s = 0; s < GPU_SAMPLER_STAGES; ++s) {
    g_RenderStateManager.SetSamplerState(s, SS_MAGFILTER, linear ? 1 : 0);
    g_RenderStateManager.SetSamplerState(s, SS_MINFILTER, linear ? 1 : 0);
  }
}

bool GR_GetTextureFilter() { return g_RenderStateManager.GetSamplerState(0, SS_MAGFILTER) == 1; }

void GR_ResetStates() {
  if (!GR_HasDevice()) return;
  D3DState_SetDefaults();
  g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 1);
  GR_D3D_SetTexture(0, nullptr);
  GR_SetTextureFilterAll(g_GpuDisplay.interpolate);
  GPU_PIPELINE(flushBatch);
  g_RenderStateManager.Flush();
}

namespace {

GpuPipelineHooks s_Hooks{};

void MarkAllDirty() {
  g_GpuStates.dirty = GPU_DIRTY_ALL;
  for (bool& made : g_GpuStates.blocksMade) made = false;
}

void ApplyDefaults() {
  g_RenderStateManager.Reset();
  GR_ResetStates();
}

void Reapply() {
  if (!Data_NewFormat()) GR_ResetStates();
}

void SamplerDirty(int stage) {
  if (stage >= 0 && stage < GPU_SAMPLER_STAGES) g_GpuStates.dirty |= GPU_DIRTY_SAMPLER0 << stage;
}

int StageMipMode(int stage) { return g_RenderStateManager.GetSamplerState(stage, SS_MIPENABLE); }

}  // namespace

GpuPipelineHooks* Gpu_OwnHooks() {
  if (g_GpuPipelineHooks != &s_Hooks) {
    s_Hooks = g_GpuPipelineHooks ? *g_GpuPipelineHooks : GpuPipelineHooks{};
    g_GpuPipelineHooks = &s_Hooks;
  }
  return &s_Hooks;
}

void Gpu_InstallStateHooks() {
  Gpu_OwnHooks();
  // Entries already installed (a test's own) stay.
  if (!s_Hooks.markStateDirty) s_Hooks.markStateDirty = MarkAllDirty;
  if (!s_Hooks.releaseStateObjects) s_Hooks.releaseStateObjects = StateManagerRelease;
  if (!s_Hooks.applyDefaultStates) s_Hooks.applyDefaultStates = ApplyDefaults;
  if (!s_Hooks.reapplyStates) s_Hooks.reapplyStates = Reapply;
  if (!s_Hooks.samplerDirty) s_Hooks.samplerDirty = SamplerDirty;
  if (!s_Hooks.stageMipMode) s_Hooks.stageMipMode = StageMipMode;
}

void Gpu_ResetRenderStates() { g_RenderStateManager.Reset(); }
