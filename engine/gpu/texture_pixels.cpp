// Run-time textures from bitmaps, and reading texels back from the CPU copy, the "RAW " blob
// or the device.
#include "engine/gpu/texture_pixels.h"

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/texture_table.h"

namespace {

constexpr uint32_t kRawMagic = 0x20574152;  // "RAW "
constexpr int32_t kRawHeader = 16;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Rows of the rectangle out of texels laid out width x height, 4 bytes each.
uint32_t* CopyRect(const uint8_t* texels, int32_t texWidth, int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* out = static_cast<uint32_t*>(VN_ALLOC(static_cast<size_t>(w) * h * 4));
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(out + static_cast<size_t>(row) * w, texels + ((static_cast<size_t>(y) + row) * texWidth + x) * 4,
                static_cast<size_t>(w) * 4);
  return out;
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

uint32_t* GR_D3D_GetTextureRectData(CDeviceTexture* tex, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!tex || tex->format != GPU_FORMAT_RGBA8 || x < 0 || y < 0 || w <= 0 || h <= 0) return nullptr;
  if (static_cast<int64_t>(x) + w > tex->width || static_cast<int64_t>(y) + h > tex->height) return nullptr;
  if (tex->pixelBuffer) return CopyRect(tex->pixelBuffer, tex->width, x, y, w, h);
  const uint8_t* blob = tex->sourceBlob;
  if (blob && tex->blobSize >= kRawHeader && ReadU32(blob) == kRawMagic && ReadU32(blob + 12) == 0) {
    const uint32_t bw = ReadU32(blob + 4), bh = ReadU32(blob + 8);
    if (bw == static_cast<uint32_t>(tex->width) && bh == static_cast<uint32_t>(tex->height) &&
        static_cast<uint64_t>(bw) * bh * 4 <= static_cast<uint64_t>(tex->blobSize - kRawHeader))
      return CopyRect(blob + kRawHeader, tex->width, x, y, w, h);
    return nullptr;
  }
  GpuBackend* be = Gpu_Backend();
  if (!be || !tex->resources) return nullptr;
  auto* out = static_cast<uint32_t*>(VN_ALLOC(static_cast<size_t>(w) * h * 4));
  if (!be->ReadPixels(tex->resources, x, y, w, h, reinterpret_cast<uint8_t*>(out))) {
    VN_FREE(out);
    return nullptr;
  }
  return out;
}

uint8_t* GR_D3D_ReadTextureRect(CDeviceTexture* tex, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!tex || x < 0 || y < 0 || w <= 0 || h <= 0) return nullptr;
  if (static_cast<int64_t>(x) + w > tex->width || static_cast<int64_t>(y) + h > tex->height) return nullptr;
  if (tex->format == GPU_FORMAT_RGBA8 && (tex->pixelBuffer || tex->sourceBlob))
    return reinterpret_cast<uint8_t*>(GR_D3D_GetTextureRectData(tex, x, y, w, h));
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice()) return nullptr;
  GR_D3D_EnsureResources(tex, true, -1, nullptr, 0, 0);
  if (!tex->resources) return nullptr;
  // w and h are within the texture, which is at most GPU_MAX_CREATE_SIZE a side.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * GR_D3D_FormatTexelBytes(tex->format);
  auto* out = static_cast<uint8_t*>(VN_ALLOC(bytes));
  if (!out) return nullptr;
  if (!be->ReadPixels(tex->resources, x, y, w, h, out)) {
    VN_FREE(out);
    return nullptr;
  }
  return out;
}

bool GR_D3D_WriteTextureRect(CDeviceTexture* tex, const uint8_t* texels, int32_t w, int32_t h) {
  if (!tex || !texels || w <= 0 || h <= 0 || w > tex->width || h > tex->height) return false;
  GpuBackend* be = Gpu_Backend();
  if (!be || !be->HasDevice()) return false;
  GR_D3D_EnsureResources(tex, true, -1, nullptr, 0, 0);
  if (!tex->resources) return false;
  be->Upload(tex->resources, 0, 0, 0, w, h, texels, w * GR_D3D_FormatTexelBytes(tex->format));
  return true;
}
