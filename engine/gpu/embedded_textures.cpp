// The built-in texture blobs: white shapes in the alpha channel for the particles, a pattern
// page for the debug overlay and one PNG, drawn procedurally into one table the first time it
// is asked for. The table is an int32 count, {uint32 size, uint32 offset} per blob, then the blobs.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_table.h"

namespace {

std::vector<uint8_t> s_Table;  // empty until registered

constexpr int32_t kSide = 64;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A repeatable value noise in 0..1 over integer lattice points, smoothed between them.
float Hash(int32_t x, int32_t y, int32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Noise(float x, float y, int32_t seed) {
  const auto x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = Hash(x0, y0, seed) + (Hash(x0 + 1, y0, seed) - Hash(x0, y0, seed)) * sx;
  const float b = Hash(x0, y0 + 1, seed) + (Hash(x0 + 1, y0 + 1, seed) - Hash(x0, y0 + 1, seed)) * sx;
  return a + (b - a) * sy;
}

// The alpha of shape n at (px, py) of a 64 x 64 image.
float ShapeAlpha(int32_t n, int32_t px, int32_t py) {
  const float dx = (px + 0.5f - kSide / 2.0f) / (kSide / 2.0f), dy = (py + 0.5f - kSide / 2.0f) / (kSide / 2.0f);
  const float r = std::sqrt(dx * dx + dy * dy);
  const float a = std::atan2(dy, dx);
  switch (n) {
    case 0: return (std::fabs(dx) < 0.07f && std::fabs(dy) < 0.07f) ? 1.0f : 0.0f;  // pixel
    case 1: return r < 0.95f ? 1.0f : Clamp01((1.0f - r) * 20);                     // disk
    case 2: return (std::fabs(dx) < 0.9f && std::fabs(dy) < 0.9f) ? 1.0f : 0.0f;     // square
    case 3: return Clamp01(1.0f - std::fabs(dy) * 12) * Clamp01((1.0f - std::fabs(dx)) * 8);  // line
    case 4: return Clamp01((0.35f + 0.65f * std::pow(std::fabs(std::cos(2.5f * a)), 8.0f)) - r);  // star
    case 5: return Clamp01(1.0f - std::fabs(r - 0.85f) * 20);                      // circle
    case 6: return Clamp01(1.0f - std::fabs(r - 0.7f) * 5);                        // ring
    case 7: return Clamp01(std::sqrt(Clamp01(1.0f - r * r)));                      // sphere
    case 8: return Clamp01(std::pow(Clamp01(1.0f - r), 3.0f) + Clamp01(0.2f - std::fabs(dx * dy) * 20) * (1 - r));  // flare
    case 9: return Clamp01(1.0f - std::fabs(dx) * 16) * Clamp01(1 - std::fabs(dy)) +
                   Clamp01(1.0f - std::fabs(dy) * 16) * Clamp01(1 - std::fabs(dx));  // spark
    case 10: return Clamp01((Noise(px / 6.0f, py / 6.0f, 10) * 0.6f + 0.7f) - r);  // explosion
    case 11: return Clamp01((Noise(px / 10.0f, py / 10.0f, 11) * 0.5f + 0.6f) - r) * 1.5f;  // cloud
    case 12: return Clamp01((Noise(px / 14.0f, py / 14.0f, 12) * 0.4f + 0.5f) - r * 0.8f);  // smoke
    case 13: return Clamp01(1.0f - std::fabs(std::sin(3 * a)) * r * 10) * Clamp01((0.9f - r) * 10);  // snow
    default: return Clamp01(1.0f - r) * Clamp01(1.0f - r);                            // soft dot
  }
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> RawImage(int32_t w, int32_t h, const std::vector<uint32_t>& texels) {
  std::vector<uint8_t> b;
  b.reserve(16 + texels.size() * 4);
  PutU32(b, 0x20574152);  // "RAW "
  PutU32(b, static_cast<uint32_t>(w));
  PutU32(b, static_cast<uint32_t>(h));
  PutU32(b, 0);
  for (uint32_t t : texels) PutU32(b, t);
  return b;
}

std::vector<uint32_t> ShapeTexels(int32_t n) {
  std::vector<uint32_t> texels(kSide * kSide);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const auto alpha = static_cast<uint32_t>(std::lround(ShapeAlpha(n, x, y) * 255.0f));
      texels[y * kSide + x] = (alpha << 24) | 0xFFFFFFu;
    }
  return texels;
}

}  // namespace

void EmbeddedTextures_Register() {
  if (!s_Table.empty()) return;
  std::vector<std::vector<uint8_t>> blobs;
  for (int32_t n = 0; n < 15; ++n) blobs.push_back(RawImage(kSide, kSide, ShapeTexels(n)));
  // The overlay's page: opaque bands of grey with a lighter grid every 16 texels.
  std::vector<uint32_t> page(256 * 128);
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const uint32_t g = (x % 16 == 0 || y % 16 == 0) ? 0xC0 : 0x30 + static_cast<uint32_t>(y / 16) * 8;
      page[y * 256 + x] = 0xFF000000u | (g << 16) | (g << 8) | g;
    }
  blobs.push_back(RawImage(256, 128, page));
  std::vector<uint32_t> dot = ShapeTexels(14);
  uint8_t* png = nullptr;
  size_t pngSize = 0;
  if (WritePNG_ToMemory(reinterpret_cast<const uint8_t*>(dot.data()), kSide, kSide, &png, &pngSize)) {
    blobs.emplace_back(png, png + pngSize);
    VN_FREE(png);
  } else {
    blobs.push_back(RawImage(kSide, kSide, dot));  // still an image of the size asked for
  }
  std::vector<uint8_t> table;
  PutU32(table, static_cast<uint32_t>(blobs.size()));
  size_t at = 4 + blobs.size() * 8;
  for (const auto& b : blobs) {
    PutU32(table, static_cast<uint32_t>(b.size()));
    PutU32(table, static_cast<uint32_t>(at));
    at += b.size();
  }
  for (const auto& b : blobs) table.insert(table.end(), b.begin(), b.end());
  s_Table = std::move(table);
}

int32_t EmbeddedTextures_Count() {
  EmbeddedTextures_Register();
  int32_t n;
  std::memcpy(&n, s_Table.data(), 4);
  return n;
}

bool EmbeddedTextures_Contains(const void* pointer) {
  if (s_Table.empty()) return false;
  const auto* p = static_cast<const uint8_t*>(pointer);
  return p >= s_Table.data() && p < s_Table.data() + s_Table.size();
}

CDeviceTexture* GR_Texture_CreateFromEmbedded(int32_t n) {
  if (n < 0 || n >= EmbeddedTextures_Count()) return nullptr;
  uint32_t size, offset;
  std::memcpy(&size, s_Table.data() + 4 + 8 * n, 4);
  std::memcpy(&offset, s_Table.data() + 8 + 8 * n, 4);
  return GR_D3D_CreateTextureFromData(s_Table.data() + offset, static_cast<int32_t>(size), nullptr, true);
}
