// Image decoding to 32-bit RGBA (bytes red, green, blue, alpha; rows from the top) and PNG
// writing. Pixel buffers returned are the caller's, freed with VN_FREE.
#pragma once
#include <cstddef>
#include <cstdint>

struct JobWorkerPool;

struct PngDecoder {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  uint8_t* pixels = nullptr;  // preset by the caller, or allocated by ReadPNG
  bool ownsPixels = false;
  int32_t width = 0;
  int32_t height = 0;
  bool error = false;
};

// The whole image into decoder->pixels (width x height x 4 bytes).
bool ReadPNG(PngDecoder* decoder);
// Width and height only.
bool ReadPNG_Header(PngDecoder* decoder);
bool ReadPNG_GetSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

// The engine's quick image format ("fioq", or bzip2-packed "2zoq").
uint8_t* ReadQuickImage(const uint8_t* blob, size_t size, int32_t* width, int32_t* height);
// The header's width and height; a blob under 8 bytes gives 0 x 0.
void ReadQuickImage_GetSize(const uint8_t* blob, size_t size, int32_t* width, int32_t* height);

uint8_t* ReadGIF(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// A libjpeg failure raises a runtime error (Error_Raise) once the library has been left.
uint8_t* ReadJPEG(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// A JPEG image, after the separate tables of an abbreviated stream when given (null or 0: none),
// each read as its own stream; null on any failure, without a runtime error.
uint8_t* ReadJPEG_Quiet(const uint8_t* tables, size_t tablesSize, const uint8_t* data, size_t size, int32_t* width,
                        int32_t* height);

// The global texture scale (1, 2, 4 or 8): scalable images are halved once per factor of 2.
extern int32_t g_TextureGlobalScale;

// Decodes into the one held decoder (unless an image is held already), halves it by the global
// texture scale when scalable, and returns the held pixels; null and -1 x -1 on failure. The
// pixels stay the held decoder's until ReadPNG_FreeDecoder. Main thread only.
uint8_t* ReadPNG_Downscaled(const uint8_t* data, size_t size, int32_t* width, int32_t* height, bool scalable);
void ReadPNG_FreeDecoder();

// Encodes RGBA pixels as a PNG in memory (8 bits, RGBA, no interlace); the caller frees *out
// with VN_FREE. Used by PNG saving and by tests.
bool WritePNG_ToMemory(const uint8_t* pixels, int32_t width, int32_t height, uint8_t** out, size_t* outSize);

// Saves RGBA pixels as a PNG under name in the save area, replacing any old file whole only once
// the new one is written; false when the name is refused or any stage fails.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);

using ImageDecodedFn = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* user);
// Queue a decode on the pool's workers; the completion gets (null, -1, -1, user) on failure.
bool ReadPNG_DecodeAsync(JobWorkerPool* pool, const uint8_t* data, size_t size, ImageDecodedFn completion,
                         void* user, bool scalable);
bool ReadQuickImage_DecodeAsync(JobWorkerPool* pool, const uint8_t* data, size_t size,
                                ImageDecodedFn completion, void* user);
