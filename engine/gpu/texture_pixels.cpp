// Run-time textures from bitmaps, and reading texels back from the CPU copy, the "RAW " blob
// or the device.
#include "engine/gpu/texture_pixels.h"

#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_table.h"

namespace {

constexpr uint32_t kRawMagic = 0x20574152;  // "RAW "
constexpr int32_t kRawHeader = 16;
// A read-back block larger than this is refused rather than attempted.
constexpr uint64_t kReadLimit = uint64_t{1} << 31;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
  if (!bitmap || !bitmap->IsValid() || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) return -1;
  int32_t bytes = 0;
  const uint32_t* pixels = bitmap->GetData(&bytes);
  if (!pixels) return -1;
  const int32_t id = GR_Texture_CreateFromBlob(nullptr, 0, false);
  CTexture* t = GR_Texture_GetRecord(id);
  TextureInfo info{};
  t->device = GR_D3D_CreateTextureFromPixels(pixels, bytes, bitmap->GetWidth(), bitmap->GetHeight(), &info,
                                             GPU_FORMAT_RGBA8);
  if (t->device) {
    t->device->textureId = id;
    t->width = t->physicalWidth = static_cast<int16_t>(info.width);
    t->height = t->physicalHeight = static_cast<int16_t>(info.height);
    t->texelWidth = info.width > 0 ? 1.0f / static_cast<float>(info.width) : 1.0f;
    t->texelHeight = info.height > 0 ? 1.0f / static_cast<float>(info.height) : 1.0f;
  }
  return id;
}

void GR_Texture_Preload(int32_t id) {
  if (CDeviceTexture* tex = GR_Texture_GetDeviceTexture(id)) GR_D3D_PrefetchTexture(tex);
}

namespace {

// Whole rows of the clipped box [x, x + w) x [y, y + h) of the texture's texels, rows packed
// at pitch bytes into out: from the CPU copy or the "RAW " blob when the texture has one, else
// from the device. False when nothing can be read.
bool ReadBox(CDeviceTexture* tex, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* out, size_t pitch) {
  const size_t p = static_cast<size_t>(GR_D3D_FormatTexelBytes(tex->format));
  const uint8_t* cpu = nullptr;
  if (tex->pixelBuffer && GR_Format_PixelSize(tex->format) == static_cast<int32_t>(p)) {
    cpu = tex->pixelBuffer;
  } else if (const uint8_t* blob = tex->sourceBlob;
             blob && tex->blobSize >= kRawHeader && ReadU32(blob) == kRawMagic) {
    const uint32_t bw = ReadU32(blob + 4), bh = ReadU32(blob + 8);
    if (bw == static_cast<uint32_t>(tex->width) && bh == static_cast<uint32_t>(tex->height) &&
        static_cast<uint64_t>(bw) * bh * p <= static_cast<uint64_t>(tex->blobSize - kRawHeader))
      cpu = blob + kRawHeader;
  }
  if (cpu) {
    for (int32_t row = 0; row < h; ++row)
      std::memcpy(out + row * pitch, cpu + ((static_cast<size_t>(y) + row) * tex->width + x) * p,
                  static_cast<size_t>(w) * p);
    return true;
  }
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice()) return false;
  GR_D3D_EnsureResources(tex, true, -1, nullptr, 0, 0);
  if (!tex->resources) return false;
  if (pitch == static_cast<size_t>(w) * p) return be->ReadPixels(tex->resources, x, y, w, h, out);
  std::vector<uint8_t> box(static_cast<size_t>(w) * h * p);
  if (!be->ReadPixels(tex->resources, x, y, w, h, box.data())) return false;
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(out + row * pitch, box.data() + static_cast<size_t>(row) * w * p, static_cast<size_t>(w) * p);
  return true;
}

// The part of [start, start + size) inside [0, limit): its first index and length (<= 0: none).
void Clip(int32_t start, int32_t size, int32_t limit, int32_t* first, int64_t* length) {
  *first = start < 0 ? 0 : start;
  int64_t n = start < 0 ? static_cast<int64_t>(start) + size : size;
  if (n > static_cast<int64_t>(limit) - *first) n = static_cast<int64_t>(limit) - *first;
  *length = n;
}

}  // namespace

uint8_t* GR_D3D_ReadTextureRect(CDeviceTexture* tex, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outWidth,
                                int32_t* outHeight, int32_t* outFormat) {
  GPU_PIPELINE(flushBatch);
  if (!tex || w <= 0 || h <= 0) return nullptr;
  int32_t x0, y0;
  int64_t cw, ch;
  Clip(x, w, tex->width, &x0, &cw);
  Clip(y, h, tex->height, &y0, &ch);
  if (cw <= 0 || ch <= 0) return nullptr;
  // The block is the whole rectangle asked for, in 64 bits; what lies outside the texture stays zero.
  const uint64_t p = static_cast<uint64_t>(GR_D3D_FormatTexelBytes(tex->format));
  const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * p;
  if (bytes > kReadLimit) return nullptr;
  auto* out = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(bytes)));
  if (!out) return nullptr;
  const size_t pitch = static_cast<size_t>(w) * p;
  uint8_t* corner = out + static_cast<size_t>(y < 0 ? -static_cast<int64_t>(y) : 0) * pitch +
                    static_cast<size_t>(x < 0 ? -static_cast<int64_t>(x) : 0) * p;
  if (!ReadBox(tex, x0, y0, static_cast<int32_t>(cw), static_cast<int32_t>(ch), corner, pitch)) {
    VN_FREE(out);
    return nullptr;
  }
  if (outWidth) *outWidth = w;
  if (outHeight) *outHeight = h;
  if (outFormat) *outFormat = tex->format;
  return out;
}

uint32_t* GR_D3D_GetTextureRectData(CDeviceTexture* tex, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!tex || tex->format != GPU_FORMAT_RGBA8) return nullptr;
  return reinterpret_cast<uint32_t*>(GR_D3D_ReadTextureRect(tex, x, y, w, h));
}

bool GR_D3D_WriteTextureRect(const uint8_t* texels, CDeviceTexture* tex, int32_t x, int32_t y, int32_t w, int32_t h) {
  GPU_PIPELINE(flushBatch);
  if (!tex || !texels || w <= 0 || h <= 0) return false;
  int32_t x0, y0;
  int64_t cw, ch;
  Clip(x, w, tex->width, &x0, &cw);
  Clip(y, h, tex->height, &y0, &ch);
  if (cw <= 0 || ch <= 0) return true;
  const size_t p = static_cast<size_t>(GR_D3D_FormatTexelBytes(tex->format));
  const size_t pitch = static_cast<size_t>(w) * p;
  const uint8_t* first = texels + static_cast<size_t>(y < 0 ? -static_cast<int64_t>(y) : 0) * pitch +
                         static_cast<size_t>(x < 0 ? -static_cast<int64_t>(x) : 0) * p;
  // The CPU copy stays what the device holds, so reads from it see the write.
  if (tex->pixelBuffer && GR_Format_PixelSize(tex->format) == static_cast<int32_t>(p))
    for (int64_t row = 0; row < ch; ++row)
      std::memcpy(tex->pixelBuffer + ((static_cast<size_t>(y0) + row) * tex->width + x0) * p, first + row * pitch,
                  static_cast<size_t>(cw) * p);
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice()) return tex->pixelBuffer != nullptr;
  GR_D3D_EnsureResources(tex, true, -1, nullptr, 0, 0);
  if (!tex->resources) return tex->pixelBuffer != nullptr;
  if (cw == w && ch == h) {
    be->Upload(tex->resources, 0, x0, y0, w, h, texels, static_cast<int32_t>(pitch));
  } else {
    for (int64_t row = 0; row < ch; ++row)
      be->Upload(tex->resources, 0, x0, y0 + static_cast<int32_t>(row), static_cast<int32_t>(cw), 1,
                 first + row * pitch, static_cast<int32_t>(pitch));
  }
  return true;
}

bool GR_D3D_WriteTextureRect(CDeviceTexture* tex, const uint8_t* texels, int32_t width, int32_t height) {
  return GR_D3D_WriteTextureRect(texels, tex, 0, 0, width, height);
}

uint8_t* GR_D3D_ReadBackBufferRect(int32_t x, int32_t y, int32_t* width, int32_t* height, int32_t* format) {
  if (!width || !height) return nullptr;
  return GR_D3D_ReadTextureRect(GR_D3D_ScreenTarget(), x, y, *width, *height, width, height, format);
}

void GR_D3D_CopyTextureRect(int32_t x, int32_t y, CDeviceTexture* source, int32_t sx, int32_t sy, int32_t w,
                            int32_t h) {
  GPU_PIPELINE(flushBatch);
  if (!source || source->width <= 0 || source->height <= 0 || w <= 0 || h <= 0) return;
  const CDeviceTexture* target = GR_D3D_Target(GR_D3D_TargetLevel(), 0);
  if (!target) target = GR_D3D_ScreenTarget();
  const int32_t tw = target ? target->width : g_GpuDisplay.swapChainWidth;
  const int32_t th = target ? target->height : g_GpuDisplay.swapChainHeight;
  if (tw <= 0 || th <= 0) return;
  Matrix4 view, projection, world;
  GR_GetMatrix(MATRIX_VIEW, &view);
  GR_GetMatrix(MATRIX_PROJECTION, &projection);
  GR_GetMatrix(MATRIX_WORLD, &world);
  int32_t viewport[4];
  std::memcpy(viewport, g_GpuDisplay.viewport, sizeof viewport);
  GR_SetViewMatrices(0, 0, static_cast<float>(tw), static_cast<float>(th), 0);
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float xy[8] = {fx, fy, fx + w, fy, fx + w, fy + h, fx, fy + h};
  const float u0 = static_cast<float>(sx) / source->width, u1 = static_cast<float>(sx + w) / source->width;
  const float v0 = static_cast<float>(sy) / source->height, v1 = static_cast<float>(sy + h) / source->height;
  const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  GR_DrawQuadCorners(source, xy, uv, white);
  GPU_PIPELINE(flushBatch);
  GR_SetMatrices(&world, &view, &projection);
  if (GR_HasDevice() && viewport[2] > 0 && viewport[3] > 0)  // none remembered: none changed
    GR_D3D_SetViewportAndScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
}

bool GR_D3D_CheckFormatSupport(int32_t format) {
  if (g_GpuDisplay.deviceReady && GR_HasDevice()) return GR_Texture_IsFormatSupported(format);
  switch (format) {
    case 6: case 9: case 10: case 12: case 13: case 14: case 15: return true;
    default: return false;
  }
}

void GR_D3D_UploadPixels(CDeviceTexture* tex, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!tex || !pixels || width <= 0 || height <= 0) return;
  GR_D3D_EnsureResources(tex, true, -1, pixels, width, height);
}
