// Ogg Vorbis through the integer decoder: streams over bytes in memory, the decoder's error
// names, and the whole decode of a compressed sound into one AL buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <tremor/ivorbisfile.h>

struct cAudio_Sound;

// A compressed stream held in memory; the decoder reads it through OggMemory_Callbacks.
struct OggMemoryStream {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t position = 0;
};
ov_callbacks OggMemory_Callbacks();

// The decoder's name for an error code ("Unknown return/error code." for any other).
const char* Ogg_ErrorName(long code);

// The largest whole decode accepted: bigger streams are refused before anything is allocated.
constexpr int64_t kOggMaxDecodedBytes = int64_t{512} << 20;

// A whole decode: 16-bit little-endian interleaved samples in a memory-manager block.
struct OggPcm {
  uint8_t* data = nullptr;  // MemoryManager_Free it (or hand it to an AL buffer)
  int64_t bytes = 0;        // decoded
  int64_t expected = 0;     // from the stream's length
  int32_t channels = 0;
  int32_t rate = 0;
};
// Decodes the whole stream; false with the block freed and the reason printed to the debug
// console when the stream cannot be opened, is not mono or stereo, has no usable length, or
// would exceed kOggMaxDecodedBytes. A short decode is printed and keeps what was decoded.
bool Ogg_DecodeWhole(const uint8_t* data, size_t size, const char* name, OggPcm* out);

// One AL buffer holding the whole sound (its block still to be owned by the buffer), 0 failed.
uint32_t DecompressOgg(cAudio_Sound* sound);
