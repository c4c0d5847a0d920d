// Lights for the built-in shaders.
#include "engine/gpu/lights.h"

#include <cmath>
#include <cstring>

#include "engine/gpu/state_layer.h"

GpuScriptLights g_ScriptLights;
GpuDeviceLights g_DeviceLights;

namespace {

void ColourOf(uint32_t c, float out[4]) {
  out[0] = static_cast<float>(c & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

void Put(uint8_t* out, int32_t at, const float* v, int32_t n) { std::memcpy(out + at, v, sizeof(float) * n); }

// Ambient, then eight directional and eight point records of {vector, range; colour}; lights
// that are off or of the other kind read {0, 1, 0, 1} with no colour.
void FillLightBlock(uint8_t* out) {
  const GpuDeviceLights& d = g_DeviceLights;
  std::memset(out, 0, GPU_LIGHT_BLOCK_SIZE);
  Put(out, 0, d.ambient, 4);
  for (int32_t table = 0; table < 2; ++table) {
    for (int32_t i = 0; i < GPU_LIGHTS; ++i) {
      const int32_t at = 16 + (table * GPU_LIGHTS + i) * 32;
      if (d.enabled[i] && d.kind[i] == table) {
        const float v[4] = {d.vector[i][0], d.vector[i][1], d.vector[i][2], d.range[i]};
        Put(out, at, v, 4);
        Put(out, at + 16, d.colour[i], 4);
      } else {
        const float v[4] = {0, 1, 0, 1};
        Put(out, at, v, 4);
      }
    }
  }
}

void Dirty() { g_GpuStates.dirty |= GPU_DIRTY_LIGHT_BLOCK; }

}  // namespace

void Gpu_NormaliseLightDirection(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(len > 0.0f) || !std::isfinite(len)) {
    v[0] = v[1] = v[2] = 0.0f;
    return;
  }
  for (int i = 0; i < 3; ++i) v[i] /= len;
}

void GR_Light_SetDirectional(int32_t index, float x, float y, float z, uint32_t colour) {
  if (index < 0 || index >= GPU_LIGHTS) return;
  GpuDeviceLights& d = g_DeviceLights;
  d.kind[index] = 0;
  d.vector[index][0] = x;
  d.vector[index][1] = y;
  d.vector[index][2] = z;
  ColourOf(colour, d.colour[index]);
  Dirty();
}

void GR_Light_SetPoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  if (index < 0 || index >= GPU_LIGHTS) return;
  GpuDeviceLights& d = g_DeviceLights;
  d.kind[index] = 1;
  d.vector[index][0] = x;
  d.vector[index][1] = y;
  d.vector[index][2] = z;
  d.range[index] = range;
  ColourOf(colour, d.colour[index]);
  Dirty();
}

void GR_Light_Enable(int32_t index, bool on) {
  if (index < 0 || index >= GPU_LIGHTS) return;
  g_DeviceLights.enabled[index] = on;
  Dirty();
}

void GR_Light_SetAmbient(uint32_t colour) {
  ColourOf(colour, g_DeviceLights.ambient);
  Dirty();
}

void Gpu_ResetLights() {
  g_ScriptLights = GpuScriptLights{};
  g_DeviceLights = GpuDeviceLights{};
  Dirty();
}

void Gpu_InstallLightSource() { GpuState_SetLightSource(FillLightBlock); }
