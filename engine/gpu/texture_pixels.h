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
// The rectangle's texels in the texture's own format (GR_D3D_FormatTexelBytes each), rows of
// width from the top (free with VN_FREE); null when the rectangle leaves the texture or nothing
// can be read. Render targets are resolved first.
uint8_t* GR_D3D_ReadTextureRect(CDeviceTexture* tex, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes texels of the texture's own format over the rectangle (0, 0, width, height); false
// when the rectangle is larger than the texture or the texture has no device resources.
bool GR_D3D_WriteTextureRect(CDeviceTexture* tex, const uint8_t* texels, int32_t width, int32_t height);
