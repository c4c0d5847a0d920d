// Textures made at run time from CPU bitmaps, and texels read back from a device texture.
#pragma once
#include <cstdint>

class CBitmap32;
class CDeviceTexture;

// A new texture holding the bitmap's pixels; -1 for a missing or empty bitmap.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// Makes the texture's device resources now (when a device exists).
void GR_Texture_Preload(int32_t id);
// The rectangle's texels in the texture's own format (GR_D3D_FormatTexelBytes each), rows of
// width from the top (free with VN_FREE). The rectangle may reach outside the texture: what
// lies outside reads as zero. Null when nothing of it lies inside, the block would pass 2 GiB or
// nothing can be read. Flushes the batch; render targets are resolved first. The optional
// outputs receive the block's width, height and format.
uint8_t* GR_D3D_ReadTextureRect(CDeviceTexture* tex, int32_t x, int32_t y, int32_t width, int32_t height,
                                int32_t* outWidth = nullptr, int32_t* outHeight = nullptr,
                                int32_t* outFormat = nullptr);
// The same for 32-bit RGBA textures only.
uint32_t* GR_D3D_GetTextureRectData(CDeviceTexture* tex, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes width x height texels of the texture's own format (rows of width) at (x, y), the part
// outside the texture left out; the CPU copy, when the texture has one, takes them too. False
// without texels, or when neither a CPU copy nor the device took them.
bool GR_D3D_WriteTextureRect(const uint8_t* texels, CDeviceTexture* tex, int32_t x, int32_t y, int32_t width,
                             int32_t height);
// The same at (0, 0).
bool GR_D3D_WriteTextureRect(CDeviceTexture* tex, const uint8_t* texels, int32_t width, int32_t height);
