// WAVE images: RIFF WAVE files held in memory become buffers that point into the image.
#pragma once
#include <cstddef>
#include <cstdint>

// The id of a new buffer over the image's samples, or 0. The image must outlive the buffer.
uint32_t ParseWaveImage(const uint8_t* image, size_t length);
uint32_t LoadWaveBuffer(const void* image, size_t length);
// One buffer over data (8 or 16 bits, 1 or 2 channels); 0 for other layouts or on any error.
uint32_t CreatePCMBuffer(const void* data, int32_t size, int32_t channels, int32_t bits, int32_t rate);
