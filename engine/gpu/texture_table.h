// The texture table: one record per texture page (from the data file or made at run time), the
// page entries that cut sprite frames, fonts and backgrounds out of the pages, and the reader of
// the data file's TXTR and TPAG chunks.
#pragma once
#include <cstdint>

class CDeviceTexture;

struct CTexture {
  CDeviceTexture* device = nullptr;
  int16_t width = 0;
  int16_t height = 0;
  float texelWidth = 0.0f;
  float texelHeight = 0.0f;
  int16_t physicalWidth = 0;
  int16_t physicalHeight = 0;
  int32_t mipLevels = 0;
  int32_t dataFileIndex = -1;
  int32_t fileIndex = 0;
  int32_t group = -1;
  int32_t loadFailed = 0;
  uint8_t inUse = 0;
  uint8_t borrowed = 0;
  uint8_t internalGroup = 0;
};

// One region of a page, as the data file lays it out (22 bytes, little-endian); objects point
// straight into the loaded chunk.
#pragma pack(push, 1)
struct TPageEntry {
  int16_t x, y, w, h;
  int16_t xOffset, yOffset;
  int16_t cropWidth, cropHeight;
  int16_t originalWidth, originalHeight;
  int16_t tp;
};
#pragma pack(pop)
static_assert(sizeof(TPageEntry) == 22);

int32_t GR_Texture_CreateFromBlob(const void* blob, int32_t size, bool scalable);
// A texture made at run time with CPU texels (cleared) of the device format; -1 when it
// cannot be made. The size may come out smaller: the device clamps it to its largest texture.
int32_t GR_Texture_CreateBlank(int32_t width, int32_t height, int32_t format);
// A render-target texture of the size and format (a depth buffer with it when asked); -1 when
// the size is not positive or larger than the device's largest texture, or the target cannot
// be made.
int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, int32_t format, bool depth);
// Whether surfaces of the format can be made here.
bool GR_Texture_IsFormatSupported(int32_t format);
CTexture* GR_Texture_GetRecord(int32_t id);
// The record ready to draw (its device texture made), or null.
CTexture* GR_Texture_Get(int32_t id);
CDeviceTexture* GR_Texture_GetDeviceTexture(int32_t id);
void GR_Texture_Free(int32_t id);
void GR_Texture_FreeAll();
int32_t GR_Texture_Count();
// Releases the GPU resources of every device texture, the persistent ones only when all is set.
void GR_Texture_ReleaseAllDevice(bool all);

// The TXTR and TPAG payloads of a data image (offsets and sizes in the image; 0 and 0 for a
// missing chunk). False, with the reason on the error console, when a record points outside
// the image; nothing is kept then.
bool TexturePages_Load(uint8_t* image, uint32_t imageSize, uint32_t txtrOffset, uint32_t txtrSize,
                       uint32_t tpagOffset, uint32_t tpagSize);
// The page entries read last (null past the count).
int32_t TexturePages_EntryCount();
TPageEntry* TexturePages_Entry(int32_t index);
// Data-file index -> texture id for the pages read last; -1 past the count.
int32_t TexturePages_TextureId(int32_t page);
void TexturePages_Forget();
// Puts the reader into the data-file loader.
void Gpu_InstallTexturePages();
