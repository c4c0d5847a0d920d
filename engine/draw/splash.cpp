// The splash image: read and decoded once, drawn as one textured quad over a pixel projection.
#include "engine/draw/splash.h"

#include "engine/core/memory_manager.h"
#include "engine/gpu/device.h"
#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/io/file_access.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

constexpr const char* kFileName = "splash.png";
constexpr int64_t kFrameWaitUs = 500000;

int32_t s_Texture = -1;
int32_t s_Width = 0;
int32_t s_Height = 0;
bool s_Decoded = false;
bool s_Failed = false;  // undecodable: skipped without a message until it is let go
int32_t s_FramesDrawn = 0;

bool Load() {
  if (s_Decoded) return true;
  if (s_Failed) return false;
  int64_t size = 0;
  auto* bytes = static_cast<uint8_t*>(LoadSave_ReadBundleFile(kFileName, &size));
  PngDecoder png;
  png.data = bytes;
  png.size = bytes && size > 0 ? static_cast<size_t>(size) : 0;
  if (bytes && ReadPNG(&png) && png.pixels && png.width > 0 && png.height > 0) {
    s_Decoded = true;  // without a device there is no texture, but the frames still pass
    s_Texture = GR_Texture_CreateFromData(png.width, png.height, png.pixels, png.width * png.height * 4);
    s_Width = png.width;
    s_Height = png.height;
  }
  if (png.ownsPixels) VN_FREE(png.pixels);
  VN_FREE(bytes);
  s_Failed = !s_Decoded;
  return s_Decoded;
}

void Release() {
  if (s_Texture >= 0) GR_Texture_Free(s_Texture);
  s_Texture = -1;
  s_Decoded = false;
  s_Failed = false;
}

// Window pixels with y down, as the overlay draws.
void PixelProjection(float w, float h) {
  Matrix4 view, projection;
  Matrix_Identity(&view);
  view.m[12] = -w / 2 - 1 / w;
  view.m[13] = -h / 2 + 1 / h;
  view.m[14] = 16000;
  Matrix_BuildOrtho(&projection, w, -h, 1, 32000);
  GR_SetMatrices(nullptr, &view, &projection);
}

}  // namespace

SplashExtent Splash_Extent(float W, float H, float w, float h) {
  SplashExtent e{0, 0, W, H};
  if (H == 0 || h == 0) return e;
  const float window = W / H, image = w / h;
  if (window > image) {
    const float b = (1 - image / window) / 2;
    e.left = b * W;
    e.right = (1 - b) * W;
  } else if (window < image) {
    const float c = (1 - window / image) / 2;
    e.top = c * H;
    e.bottom = (1 - c) * H;
  }
  return e;
}

bool Splash_Exists() { return LoadSave_BundleFileExists(kFileName); }

void Splash_Draw(int32_t frame) {
  if (frame < 0) {
    Release();
    return;
  }
  if (!Splash_Exists() || !Load()) return;
  float W = static_cast<float>(Window_GetClientWidth()), H = static_cast<float>(Window_GetClientHeight());
  if (W <= 0 || H <= 0) {  // no window (offscreen): the swap chain's size stands for it
    W = static_cast<float>(g_GpuDisplay.swapChainWidth);
    H = static_cast<float>(g_GpuDisplay.swapChainHeight);
  }
  const bool drawn = W > 0 && H > 0 && s_Texture >= 0 && GR_HasDevice();
  if (drawn) {
    GR_D3D_Clear(GPU_CLEAR_COLOUR, 0xFF000000u, 1.0f, 0);
    const bool linear = GR_GetTextureFilter();
    GR_SetTextureFilterAll(true);
    Matrix4 view, projection;
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    PixelProjection(W, H);
    const SplashExtent e = Splash_Extent(W, H, static_cast<float>(s_Width), static_cast<float>(s_Height));
    const float xy[8] = {e.left, e.top, e.right, e.top, e.right, e.bottom, e.left, e.bottom};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    GR_DrawQuadCorners(GR_Texture_GetDeviceTexture(s_Texture), xy, uv, white);
    VertexBuilder_Flush();
    GR_SetMatrices(nullptr, &view, &projection);
    GR_SetTextureFilterAll(linear);
  }
  if (s_FramesDrawn > 0) FrameClock_Sleep(kFrameWaitUs);
  ++s_FramesDrawn;
}

int32_t Splash_FramesDrawn() { return s_FramesDrawn; }
