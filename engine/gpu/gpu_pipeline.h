// What the device and frame code call in the vertex batch, the matrices, the render-state
// layers, the shaders, the surfaces and the debug overlay. Those layers install their entries;
// a missing entry does nothing.
#pragma once

class CDeviceTexture;

struct GpuPipelineHooks {
  void (*flushBatch)();
  void (*batchEndFrame)();                         // reset the batch for the next frame
  void (*batchForgetTexture)(CDeviceTexture* tex);  // the batch stops using tex
  void (*createDeviceObjects)();                    // batch shaders, input layouts, shaders
  void (*releaseDeviceObjects)();
  void (*markStateDirty)();                         // every device state is set again at the next flush
  void (*releaseStateObjects)();
  void (*applyDefaultStates)();                     // render and sampler states to their defaults
  void (*reapplyStates)();                          // after a display reset
  void (*setWorldIdentity)();
  void (*pushIdentityMatrices)();                   // saves world, view and projection, sets identity
  void (*popMatrices)();
  void (*setViewArea)(int x, int y, int width, int height);
  void (*setRenderSize)(int width, int height);
  void (*freeAllSurfaces)();
  void (*overlayInit)();
  void (*overlayStartFrame)();
  void (*overlayDraw)();
  void (*samplerDirty)(int stage);                  // the stage's sampler is rebuilt at the next flush
  int (*stageMipMode)(int stage);                   // 0 off, 1 on, 2 marked textures only
};
extern const GpuPipelineHooks* g_GpuPipelineHooks;

#define GPU_PIPELINE(name, ...) \
  ((g_GpuPipelineHooks && g_GpuPipelineHooks->name) ? (void)g_GpuPipelineHooks->name(__VA_ARGS__) : (void)0)
