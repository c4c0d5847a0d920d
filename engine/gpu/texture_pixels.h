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
// A rectangle of the screen render target (what GR_D3D_ReadTextureRect gives); *width and
// *height are the size asked for and receive the block's.
uint8_t* GR_D3D_ReadBackBufferRect(int32_t x, int32_t y, int32_t* width, int32_t* height, int32_t* format);
// Draws the source's rectangle (sx, sy, width, height) one texel a pixel at (x, y) of the bound
// target, white at the draw depth; the matrices, viewport and scissor are put back after.
void GR_D3D_CopyTextureRect(int32_t x, int32_t y, CDeviceTexture* source, int32_t sx, int32_t sy, int32_t width,
                            int32_t height);
// Whether surfaces of the format can be made: the device's answer, or without a device the
// formats every device has (rgba8unorm, the float formats, r8unorm and rg8unorm).
bool GR_D3D_CheckFormatSupport(int32_t format);
// Makes the texture's resources from texels already decoded (width x height, 4 bytes each) in
// place of its blob.
void GR_D3D_UploadPixels(CDeviceTexture* tex, const uint8_t* pixels, int32_t width, int32_t height);
