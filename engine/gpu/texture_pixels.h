// Textures made at run time from CPU bitmaps, and texels read back from a device texture.
#pragma once
#include <cstdint>

class CBitmap32;
class CDeviceTexture;

// A new texture holding the bitmap's pixels; -1 for a missing or empty bitmap.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// Makes the texture's device resources now (when a device exists).
void GR_Texture_Preload(int32_t id);
// The rectangle's texels as 32-bit RGBA pixels, rows of width from the top (free with
// VN_FREE); null when the rectangle leaves the texture or no texels can be read.
uint32_t* GR_D3D_GetTextureRectData(CDeviceTexture* tex, int32_t x, int32_t y, int32_t width, int32_t height);
