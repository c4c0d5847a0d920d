// Colour conversions and blends.
#include "engine/draw/colour.h"

#include <cmath>

namespace {

float Clamp255(float v) { return !(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v); }  // NaN gives 0

// (integer)(x * 255 + 0.5), clamped to 0..255.
uint32_t ChannelByte(float x) {
  const float v = x * 255.0f + 0.5f;
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// Rounded half to even, then the low 8 bits of the integer; out-of-range blends keep their
// low bits as the wrapped integer would.
uint32_t BlendByte(float v) {
  const float r = std::nearbyint(v);
  if (!std::isfinite(r) || std::fabs(r) >= 9.0e18f) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(r)) & 0xFFu;
}

}  // namespace

int32_t GR_Colour_MakeRGB(int32_t red, int32_t green, int32_t blue) {
  const uint32_t v = static_cast<uint32_t>(red) + static_cast<uint32_t>(green) * 256u + (static_cast<uint32_t>(blue) << 16);
  return static_cast<int32_t>(v);
}

int32_t GR_Colour_MakeRGBBytes(int32_t red, int32_t green, int32_t blue) {
  return ((blue & 0xFF) << 16) | ((green & 0xFF) << 8) | (red & 0xFF);
}

HSVColour GR_Colour_ToHSV(uint32_t colour) {
  const float r = static_cast<float>(colour & 0xFF) / 255.0f;
  const float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  const float max = std::fmax(r, std::fmax(g, b));
  const float min = std::fmin(r, std::fmin(g, b));
  const float delta = max - min;
  const float value = max;
  const float saturation = max != 0.0f ? delta / max : 0.0f;
  float hue = 0.0f;
  if (saturation != 0.0f) {
    if (r == max) hue = (g - b) * 60.0f / delta;
    else if (g == max) hue = (b - r) * 60.0f / delta + 120.0f;
    else hue = (r - g) * 60.0f / delta + 240.0f;
    if (hue < 0.0f) hue += 360.0f;
  }
  return {Clamp255(hue * 255.0f / 360.0f), Clamp255(saturation * 255.0f), Clamp255(value * 255.0f)};
}

HSVColour GR_Colour_ClampHSV(float hue, float saturation, float value) {
  return {Clamp255(hue), Clamp255(saturation), Clamp255(value)};
}

uint32_t GR_Colour_FromHSV(const HSVColour& hsv) {
  float h = hsv.hue * 360.0f / 255.0f;
  if (h == 360.0f) h = 0.0f;
  const float s = hsv.saturation / 255.0f;
  const float v = hsv.value / 255.0f;
  float r, g, b;
  if (s == 0.0f) {
    r = g = b = v;
  } else {
    h /= 60.0f;
    const int32_t i = h >= 0.0f && h < 6.0f ? static_cast<int32_t>(h) : 5;
    const float f = h - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    switch (i) {
      case 0: r = v; g = t; b = p; break;
      case 1: r = q; g = v; b = p; break;
      case 2: r = p; g = v; b = t; break;
      case 3: r = p; g = q; b = v; break;
      case 4: r = t; g = p; b = v; break;
      default: r = v; g = p; b = q; break;
    }
  }
  return ChannelByte(r) | (ChannelByte(g) << 8) | (ChannelByte(b) << 16);
}

uint32_t GR_Colour_Merge(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    out |= BlendByte(ca * (1.0f - t) + cb * t) << shift;
  }
  return out;
}

void GR_Colour_ToBytes(int32_t red, int32_t green, int32_t blue, uint8_t out[3]) {
  out[0] = static_cast<uint8_t>(blue);
  out[1] = static_cast<uint8_t>(green);
  out[2] = static_cast<uint8_t>(red);
}

uint32_t GR_Colour_FromBytes(const uint8_t bytes[3]) {
  return (static_cast<uint32_t>(bytes[0]) << 16) | (static_cast<uint32_t>(bytes[1]) << 8) | bytes[2];
}
