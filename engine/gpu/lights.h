// The eight lights and the ambient colour of the built-in shaders: what scripts asked for (read
// back by the getters) and the device-side copy the light block is filled from.
#pragma once
#include <cstdint>

constexpr int32_t GPU_LIGHTS = 8;

struct GpuScriptLights {
  float enabled[GPU_LIGHTS] = {};
  int32_t kind[GPU_LIGHTS] = {};
  float direction[GPU_LIGHTS][4] = {};
  float position[GPU_LIGHTS][4] = {};
  float colour[GPU_LIGHTS][4] = {};
  int32_t ambient = -1;
  bool lighting = false;
};
struct GpuDeviceLights {
  bool enabled[GPU_LIGHTS] = {};
  int32_t kind[GPU_LIGHTS] = {};
  float vector[GPU_LIGHTS][3] = {};
  float range[GPU_LIGHTS] = {};
  float colour[GPU_LIGHTS][4] = {};
  float ambient[4] = {0, 0, 0, 1};
};
extern GpuScriptLights g_ScriptLights;
extern GpuDeviceLights g_DeviceLights;

void GR_Light_SetDirectional(int32_t index, float x, float y, float z, uint32_t colour);
void GR_Light_SetPoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int32_t index, bool on);
void GR_Light_SetAmbient(uint32_t colour);
// Normalises v in place; a zero vector stays zero rather than becoming NaN.
void Gpu_NormaliseLightDirection(float v[3]);
// Back to the start-up lights (a new run).
void Gpu_ResetLights();
// Makes the state layer fill the light block from the device-side record.
void Gpu_InstallLightSource();
