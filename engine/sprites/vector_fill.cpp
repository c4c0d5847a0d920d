// Gradient colours and the images vector bitmaps fill with: JPEG (with separate tables, or an
// inflated alpha block), PNG, GIF, and the palette and raw kinds, each checked against the
// width and height it claims before a pixel is written.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/memory_manager.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/stream.h"
#include "engine/sprites/vector_sprite.h"

namespace {

constexpr int32_t kLinearWidth = 256;
constexpr int32_t kRadialSide = 64;

uint8_t* Alloc(int64_t pixels) { return static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(pixels) * 4)); }

// Kinds 5 and 8: one palette byte a pixel in rows padded to 4 bytes; every index must name an
// entry of the palette.
uint8_t* PalettePixels(int32_t w, int32_t h, const uint8_t* data, size_t size, const uint8_t* palette,
                       size_t paletteSize) {
  const int64_t stride = (static_cast<int64_t>(w) + 3) & ~int64_t{3};
  const size_t entries = paletteSize / 4;
  if (!data || !palette || static_cast<uint64_t>(stride) * static_cast<uint64_t>(h) > size) return nullptr;
  uint8_t* out = Alloc(int64_t{w} * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t index = data[y * stride + x];
      if (index >= entries) {
        VN_FREE(out);
        return nullptr;
      }
      std::memcpy(out + (static_cast<int64_t>(y) * w + x) * 4, palette + 4 * index, 4);
    }
  }
  return out;
}

}  // namespace

uint32_t Gradient_ColourAt(const VectorFillStyle* fill, int32_t position) {
  if (!fill || fill->records.empty()) return 0;
  const std::vector<VectorGradientRecord>& stops = fill->records;
  const int64_t p = std::clamp(position, 0, 255);
  if (p < stops[0].ratio) return stops[0].colour;
  size_t k = 1;
  while (k < stops.size() && stops[k].ratio < p) ++k;
  if (k >= stops.size()) return stops.back().colour;
  const VectorGradientRecord& a = stops[k - 1];
  const VectorGradientRecord& b = stops[k];
  // The stops before k all lie below p, so a's ratio < p <= b's and f is 1..256.
  const int64_t f = a.ratio == b.ratio ? 0 : ((p - a.ratio) * 256) / (int64_t{b.ratio} - a.ratio);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int64_t ca = (a.colour >> shift) & 0xFF, cb = (b.colour >> shift) & 0xFF;
    const int64_t c = (f * cb) / 256 + ((256 - f) * ca) / 256;
    out |= static_cast<uint32_t>(std::clamp<int64_t>(c, 0, 255)) << shift;
  }
  return out;
}

bool Gradient_Texels(const VectorFillStyle* fill, std::vector<uint32_t>* texels, int32_t* width, int32_t* height) {
  if (!fill || (fill->gradientKind != 0 && fill->gradientKind != 1)) return false;
  if (fill->gradientKind == 0) {
    *width = kLinearWidth;
    *height = 1;
    texels->resize(kLinearWidth);
    for (int32_t i = 0; i < kLinearWidth; ++i) (*texels)[i] = Gradient_ColourAt(fill, i);
    return true;
  }
  *width = *height = kRadialSide;
  texels->resize(kRadialSide * kRadialSide);
  for (int32_t i = 0; i < kRadialSide; ++i) {
    for (int32_t j = 0; j < kRadialSide; ++j) {
      const float dx = static_cast<float>(j - 31), dy = static_cast<float>(i - 31);
      const auto position = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) / 31.0f * 255.0f);
      (*texels)[i * kRadialSide + j] = Gradient_ColourAt(fill, position);
    }
  }
  return true;
}

uint8_t* VectorFill_DecodePixels(int32_t kind, int32_t width, int32_t height, const uint8_t* data, size_t dataSize,
                                 const uint8_t* alpha, size_t alphaSize, const uint8_t* palette, size_t paletteSize,
                                 const uint8_t* jpegTables, size_t jpegTablesSize, int32_t* outWidth,
                                 int32_t* outHeight) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = nullptr;
  switch (kind) {
    case 0:
      pixels = ReadJPEG_Quiet(jpegTables, jpegTablesSize, data, dataSize, &w, &h);
      break;
    case 1:
      pixels = ReadJPEG_Quiet(nullptr, 0, data, dataSize, &w, &h);
      break;
    case 2: {
      pixels = ReadJPEG_Quiet(nullptr, 0, data, dataSize, &w, &h);
      if (!pixels || !alpha || alphaSize == 0) break;
      std::unique_ptr<CStream> inflated(
          CStream::Inflate(alpha, static_cast<int64_t>(alphaSize), g_StreamInflateLimit));
      if (!inflated) break;
      const int64_t n = std::min<int64_t>(inflated->size, int64_t{w} * h);
      for (int64_t i = 0; i < n; ++i) pixels[i * 4 + 3] = inflated->data[i];
      break;
    }
    case 3: {
      uint8_t* held = ReadPNG_Downscaled(data, dataSize, &w, &h, false);
      if (held && w > 0 && h > 0) {
        pixels = Alloc(int64_t{w} * h);
        std::memcpy(pixels, held, static_cast<size_t>(w) * h * 4);
      }
      ReadPNG_FreeDecoder();
      break;
    }
    case 4:
      pixels = ReadGIF(data, dataSize, &w, &h);
      break;
    case 5:
    case 8:
    case 6:
    case 7:
    case 9: {
      // The size they claim must be a texture's, and the data must hold every pixel of it.
      const int64_t max = GR_D3D_MaxTextureSize();
      if (width <= 0 || height <= 0 || width > max || height > max) return nullptr;
      w = width;
      h = height;
      if (kind == 5 || kind == 8) {
        pixels = PalettePixels(w, h, data, dataSize, palette, paletteSize);
      } else if (data && static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 <= dataSize) {
        // Entries are stored red, green, blue, alpha: the texels' own order.
        pixels = Alloc(int64_t{w} * h);
        std::memcpy(pixels, data, static_cast<size_t>(w) * h * 4);
      }
      break;
    }
    default:
      return nullptr;
  }
  if (!pixels) return nullptr;
  if (w <= 0 || h <= 0) {
    VN_FREE(pixels);
    return nullptr;
  }
  *outWidth = w;
  *outHeight = h;
  return pixels;
}

void VectorFill_DecodeImage(VectorBitmap* item, int32_t kind, int32_t width, int32_t height, const uint8_t* data,
                            size_t dataSize, const uint8_t* alpha, size_t alphaSize, const uint8_t* palette,
                            size_t paletteSize, const uint8_t* jpegTables, size_t jpegTablesSize) {
  if (!item) return;
  int32_t w = 0, h = 0;
  uint8_t* pixels = VectorFill_DecodePixels(kind, width, height, data, dataSize, alpha, alphaSize, palette, paletteSize,
                                            jpegTables, jpegTablesSize, &w, &h);
  if (!pixels) return;
  const int32_t id = GR_Texture_CreateFromData(w, h, pixels, w * h * 4);
  VN_FREE(pixels);
  if (id < 0) return;
  item->textureId = id;
  CTexture* t = GR_Texture_GetRecord(id);
  item->texture = t ? t->device : nullptr;
  item->width = w;
  item->height = h;
}
