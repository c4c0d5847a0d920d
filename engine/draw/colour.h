// Colour helpers: channels of a 0x00BBGGRR colour, hue/saturation/value, blends, byte packing.
#pragma once
#include <cstdint>

struct HSVColour {
  float hue;         // each 0..255
  float saturation;
  float value;
};

inline int32_t GR_Colour_GetRed(int32_t colour) { return colour & 0xFF; }
inline int32_t GR_Colour_GetGreen(int32_t colour) { return (colour >> 8) & 0xFF; }
inline int32_t GR_Colour_GetBlue(int32_t colour) { return (colour >> 16) & 0xFF; }
// red + green * 256 + (blue << 16), unmasked: a red of 300 spills into green. Wraps in 32 bits.
int32_t GR_Colour_MakeRGB(int32_t red, int32_t green, int32_t blue);
int32_t GR_Colour_MakeRGBBytes(int32_t red, int32_t green, int32_t blue);

HSVColour GR_Colour_ToHSV(uint32_t colour);
HSVColour GR_Colour_ClampHSV(float hue, float saturation, float value);
uint32_t GR_Colour_FromHSV(const HSVColour& hsv);
// Per channel a * (1 - t) + b * t in single precision, rounded half to even, kept to 8 bits;
// no alpha byte.
uint32_t GR_Colour_Merge(uint32_t a, uint32_t b, float t);

// Three bytes: blue, green, red; and back to blue << 16 | green << 8 | red.
void GR_Colour_ToBytes(int32_t red, int32_t green, int32_t blue, uint8_t out[3]);
uint32_t GR_Colour_FromBytes(const uint8_t bytes[3]);
