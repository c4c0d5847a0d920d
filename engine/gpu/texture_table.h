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

// Creators take the first free slot (the table grows by one when none is free), set it in use
// and return its id; -1 when nothing could be made.
int32_t GR_Texture_CreateFromBlob(const void* blob, int32_t size, bool scalable);
// size == width x height x 4: raw RGBA texels, copied into a new texture (clamped to the
// device's largest); any other size: an encoded image ("RAW ", PNG or quick), copied and
// decoded when first drawn. The logical size is the one given.
int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const void* data, int32_t size);
// An encoded image, copied; both sizes from its header.
int32_t GR_Texture_CreateFromEncoded(const void* blob, int32_t size);
// A slot for a device texture made elsewhere (the table owns it from then on).
int32_t GR_Texture_CreateFromDevice(CDeviceTexture* device, int32_t width, int32_t height);
// White texels with the given 8-bit alphas; -1 (nothing kept) when it cannot be made.
int32_t GR_Texture_CreateAlpha8(int32_t width, int32_t height, const uint8_t* alpha);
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

// What the texture load manager and the sprites give the table. A null entry requests nothing
// or offers no substitute.
struct TextureLoadSeam {
  // Asks for one texture's page (or a whole group) to be loaded, finishing it now when
  // synchronous; a request already queued for it is not made twice.
  void (*requestTexture)(int32_t id, bool synchronous) = nullptr;
  void (*requestGroup)(int32_t group, bool synchronous) = nullptr;
  // The texture of a sprite's first frame, -1 when none.
  int32_t (*spriteFirstTexture)(int32_t sprite) = nullptr;
  // The page of the embedded image named like "fallbacktexture", -1 when none.
  int32_t (*fallbackTexture)() = nullptr;
};
extern TextureLoadSeam g_TextureLoadSeam;

// True when the texture can be drawn now (or a substitute will do); asks for its load otherwise.
bool GR_Texture_EnsureLoaded(int32_t id, bool acceptSubstitute, bool force, bool synchronous, bool wholeGroup);
// The record ready to draw: its own device texture, or one borrowed from the default sprite's
// page or the fallback page while its own loads; null when there is neither.
CTexture* GR_Texture_Get(int32_t id, bool acceptSubstitute = false, bool force = false, bool synchronous = false,
                         bool wholeGroup = true);
// The texture's own device texture (never a borrowed one), or null.
CDeviceTexture* GR_Texture_GetDeviceTexture(int32_t id);
// width x texel width and height x texel height; 1 when the texture cannot be had.
float GR_Texture_GetUVWidth(int32_t id);
float GR_Texture_GetUVHeight(int32_t id);
// A script's priority hint: the texture is made ready as drawing would.
CTexture* GR_Texture_Touch(int32_t id);
void GR_Texture_UpdateGroupStatus(int32_t id);
// Drops the texture's own device texture (every record borrowing it lets go too); a texture
// made at run time gives its slot back, a data-file page keeps it and loads again on demand.
void GR_Texture_Free(int32_t id);
void GR_Texture_FreeAll();
// Forgets every record without touching device textures (the device layer is made anew).
void GR_Texture_ClearTable();
int32_t GR_Texture_Count();
// Releases the GPU resources of every device texture, the persistent ones only when all is set.
void GR_Texture_ReleaseAllDevice(bool all);

// The built-in texture blobs: 15 RGBA "RAW " images of 64 x 64 (0-14), one of 256 x 128 (15)
// and a PNG (16), in one table made once.
constexpr int32_t EMBEDDED_TEXTURE_COUNT = 17;
void EmbeddedTextures_Register();
int32_t EmbeddedTextures_Count();
// Whether a pointer lies inside the table (such blobs are never freed).
bool EmbeddedTextures_Contains(const void* pointer);
// A device texture (no table slot) made from built-in blob n; null past the count.
CDeviceTexture* GR_Texture_CreateFromEmbedded(int32_t n);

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
