// The fourteen particle shapes: white images whose alpha gives the shape, drawn by code as
// 64 x 64 textures the first time a shape is drawn (the device exists by then).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/gpu/device_texture.h"
#include "engine/sprites/particles/particles.h"

namespace {

constexpr float kPi = 3.14159265358979f;

CDeviceTexture* s_Textures[PARTICLE_SHAPE_COUNT] = {};

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// 1 inside, 0 outside, one pixel of edge (d is a signed distance in pixels, negative inside).
float Edge(float d) { return Clamp01(0.5f - d); }
// A repeatable value in [0, 1) for a cell.
float Hash(int32_t x, int32_t y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}
// Smooth value noise over cells of `cell` pixels.
float Noise(float x, float y, float cell) {
  const float fx = x / cell, fy = y / cell;
  const auto ix = static_cast<int32_t>(std::floor(fx)), iy = static_cast<int32_t>(std::floor(fy));
  float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const float a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Distance in pixels from (x, y) to the star's outline, negative inside: five points, outer
// radius 30, inner radius 12, one point straight up.
float StarDistance(float x, float y) {
  const float a = std::atan2(x, -y);  // 0 at the top, clockwise
  const float sector = 2 * kPi / 5;
  float t = std::fmod(a + 2 * kPi, sector) / sector;  // 0 at a point, 0.5 between points
  t = t > 0.5f ? 1 - t : t;
  const float r = 30.0f + (12.0f - 30.0f) * (t * 2);
  return std::sqrt(x * x + y * y) - r;
}

// The alpha of one shape at the pixel centre (x, y) measured from the image centre.
float ShapeAlpha(int32_t shape, float x, float y) {
  const float r = std::sqrt(x * x + y * y);  // 32 at the image edge
  const float u = r / 32.0f;
  switch (shape) {
    case 0: return 1;                                                     // pixel: all of it
    case 1: return Edge(r - 30);                                          // disk
    case 2: return Edge(std::max(std::fabs(x), std::fabs(y)) - 28);       // square
    case 3: return Edge(std::fabs(y) - 3) * Clamp01((31 - std::fabs(x)) / 4);  // line
    case 4: return Edge(StarDistance(x, y));                              // star
    case 5: return Edge(std::fabs(r - 28) - 2);                           // circle: a thin outline
    case 6: return Clamp01(1 - std::fabs(r - 22) / 8);                    // ring: soft band
    case 7: return u < 1 ? std::sqrt(1 - u * u) : 0;                      // sphere
    case 8: {                                                             // flare: core and glow
      const float glow = u < 1 ? (1 - u) * (1 - u) : 0;
      return Clamp01(glow + Edge(r - 6));
    }
    case 9: {                                                             // spark: four thin rays
      const float fade = Clamp01(1 - u);
      const float ray = std::max(Clamp01(1 - std::fabs(x) / 2), Clamp01(1 - std::fabs(y) / 2));
      return Clamp01(ray * fade + Edge(r - 3));
    }
    case 10: {                                                            // explosion: ragged blob
      const float n = Noise(x + 32, y + 32, 8);
      return Clamp01((1 - u) * (0.55f + 0.9f * n) * 1.4f - 0.15f);
    }
    case 11: {                                                            // cloud: soft lumps
      const float n = Noise(x + 32, y + 32, 12);
      const float body = Clamp01(1 - u * u);
      return Clamp01(body * (0.5f + 0.7f * n));
    }
    case 12: {                                                            // smoke: faint wisps
      const float n = Noise(x + 32, y + 32, 6) * 0.5f + Noise(x + 32, y + 32, 16) * 0.5f;
      return Clamp01((1 - u) * n * 1.2f);
    }
    case 13: {                                                            // zari: six arms with barbs
      if (r > 30) return 0;
      const float a = std::atan2(y, x);
      const float sector = kPi / 3;
      float t = std::fmod(a + 2 * kPi, sector);
      t = t > sector / 2 ? sector - t : t;  // angle to the nearest arm
      const float arm = Edge(r * std::sin(t) - 1.5f);
      // Barbs: short strokes at 60 degrees to the arm, two-thirds of the way out.
      const float along = r * std::cos(t), across = r * std::sin(t);
      const float barb = along > 14 && along < 24 ? Edge(std::fabs(across - (along - 14) * 0.8f) - 1.2f) : 0;
      return std::max(std::max(arm, barb), Edge(r - 4));
    }
    default: return 0;
  }
}

}  // namespace

bool ParticleShape_Pixels(int32_t shape, uint32_t* out) {
  if (shape < 0 || shape >= PARTICLE_SHAPE_COUNT || !out) return false;
  for (int32_t y = 0; y < PARTICLE_SHAPE_SIZE; ++y) {
    for (int32_t x = 0; x < PARTICLE_SHAPE_SIZE; ++x) {
      const float a = ShapeAlpha(shape, static_cast<float>(x) + 0.5f - 32, static_cast<float>(y) + 0.5f - 32);
      const auto byte = static_cast<uint32_t>(std::lround(Clamp01(a) * 255.0f));
      out[y * PARTICLE_SHAPE_SIZE + x] = (byte << 24) | 0xFFFFFFu;
    }
  }
  return true;
}

CDeviceTexture* ParticleShapes_Texture(int32_t shape) {
  if (shape < 0 || shape >= PARTICLE_SHAPE_COUNT) return nullptr;
  CDeviceTexture*& t = s_Textures[shape];
  if (!t) {
    static uint32_t pixels[PARTICLE_SHAPE_SIZE * PARTICLE_SHAPE_SIZE];
    ParticleShape_Pixels(shape, pixels);
    TextureInfo info{};
    t = GR_D3D_CreateTextureFromPixels(pixels, static_cast<int32_t>(sizeof pixels), PARTICLE_SHAPE_SIZE,
                                       PARTICLE_SHAPE_SIZE, &info, GPU_FORMAT_RGBA8);
  }
  return t;
}

void ParticleShapes_Free() {
  for (CDeviceTexture*& t : s_Textures) {
    if (t) GR_D3D_FreeTexture(t);
    t = nullptr;
  }
}
