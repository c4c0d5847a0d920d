// Device textures: the GPU side of every texture and render target, the render-target stack,
// the eight texture stages and the built-in white texture and screen render target.
#pragma once
#include <cstdint>

#include "engine/gpu/gpu_backend.h"

// Object flags.
constexpr uint32_t DEVTEX_NOT_SCALABLE = 0x2;
constexpr uint32_t DEVTEX_MARKED_FOR_MIPS = 0x10;
constexpr uint32_t DEVTEX_RESOURCES_MADE = 0x80;
constexpr uint32_t DEVTEX_PERSISTENT = 0x100;
constexpr uint32_t DEVTEX_WANTS_DEPTH = 0x200;

// Creation flags.
constexpr uint32_t DEVTEX_CREATE_RENDER_TARGET = 0x2;
constexpr uint32_t DEVTEX_CREATE_DEPTH = 0x4;
constexpr uint32_t DEVTEX_CREATE_MIPS = 0x20;
constexpr uint32_t DEVTEX_CREATE_PERSISTENT = 0x40;

constexpr int32_t GPU_TEXTURE_STAGES = 8;
constexpr int32_t GPU_TARGET_LEVELS = 9;
constexpr int32_t GPU_MAX_CREATE_SIZE = 16384;

class CDeviceTexture {
 public:
  int32_t format = GPU_FORMAT_RGBA8;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxMipLevel = 0;
  int32_t textureId = -1;
  uint32_t flags = 0;
  GpuTextureResources* resources = nullptr;
  uint8_t* pixelBuffer = nullptr;  // owned CPU texels
  const uint8_t* sourceBlob = nullptr;  // owned (VN_FREE) only when ownsBlob is set
  int32_t blobSize = 0;
  bool ownsBlob = false;
  CDeviceTexture* next = nullptr;
};

struct TextureInfo {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t format;
};

// Bytes per texel of the device resource, and of the CPU pixel buffer.
int32_t GR_D3D_FormatTexelBytes(int32_t format);
int32_t GR_Format_PixelSize(int32_t format);

CDeviceTexture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t maxMipLevel, uint32_t createFlags,
                                     int32_t format);
CDeviceTexture* GR_D3D_CreateTextureFromPixels(const void* pixels, int32_t size, int32_t width, int32_t height,
                                               TextureInfo* info, int32_t format);
// Only "RAW " blobs are read here; the blob stays the caller's and must outlive the object.
CDeviceTexture* GR_D3D_CreateTextureFromData(const void* blob, int32_t size, TextureInfo* info, bool scalable);
bool Graphics_CopySurface(CDeviceTexture* tex, int32_t width, int32_t height, const void* texels, int32_t size,
                          int32_t format);
bool GR_D3D_UpdateRegion(CDeviceTexture* tex, int32_t x, int32_t y, int32_t width, int32_t height);
void SetupD3DTexture(CDeviceTexture* tex, int32_t mipMode, const uint8_t* pixels, int32_t width, int32_t height);
void GR_D3D_EnsureResources(CDeviceTexture* tex, bool resolve, int32_t mipMode, const uint8_t* pixels,
                            int32_t width, int32_t height);
void GR_D3D_PrefetchTexture(CDeviceTexture* tex);
void GR_D3D_ReleaseResources(CDeviceTexture* tex);
void GR_D3D_ReleaseTexture(CDeviceTexture* tex);
// False when it is a bound render target (the runtime error is raised).
bool GR_D3D_FreeTexture(CDeviceTexture* tex);
// Releases the resources of every device texture that is not persistent.
void GR_D3D_ReleaseAllResources(bool keepPersistent);

void GR_D3D_SetTexture(int32_t stage, CDeviceTexture* tex);
void GR_D3D_SetTextureStage(int32_t stage, CDeviceTexture* tex, bool force);
void GR_D3D_ResetTextureStages();
CDeviceTexture* GR_D3D_StageTexture(int32_t stage);

bool GR_D3D_PushTargets();
bool GR_D3D_PopTargets();
bool GR_D3D_SetTarget(int32_t slot, CDeviceTexture* tex);
void GR_D3D_ApplyTargets();
int32_t GR_D3D_TargetLevel();
CDeviceTexture* GR_D3D_Target(int32_t level, int32_t slot);

void GR_D3D_SetMaxTextureSize();
int32_t GR_D3D_MaxTextureSize();
void GR_D3D_CreateWhiteTexture();
void GR_D3D_CreateScreenTarget();
// Frees the white texture and the screen render target, then makes both (or the target only).
void GR_D3D_FreeBuiltIns();
void GR_D3D_RemakeBuiltIns();
void GR_D3D_RemakeScreenTarget();
CDeviceTexture* GR_D3D_WhiteTexture();
CDeviceTexture* GR_D3D_ScreenTarget();

// Frees every device texture and forgets the stack and stages (device layer shutdown).
void GR_D3D_FreeAllTextures();
// Frame statistics.
extern int64_t g_TextureChanges;
