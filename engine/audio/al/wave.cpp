// WAVE images: the RIFF chunk walk and PCM buffers that point into the image.
#include "engine/audio/al/wave.h"

#include <cstring>

#include "engine/audio/al/al.h"

namespace {

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

uint32_t CreatePCMBuffer(const void* data, int32_t size, int32_t channels, int32_t bits, int32_t rate) {
  int32_t format;
  if (channels == 1 && bits == 8)
    format = AL_FORMAT_MONO8;
  else if (channels == 1 && bits == 16)
    format = AL_FORMAT_MONO16;
  else if (channels == 2 && bits == 8)
    format = AL_FORMAT_STEREO8;
  else if (channels == 2 && bits == 16)
    format = AL_FORMAT_STEREO16;
  else
    return 0;
  uint32_t id = 0;
  alGenBuffers(1, &id);
  bool failed = alGetError() != AL_NO_ERROR;  // an error left by earlier calls counts too
  if (!failed) {
    alBufferData(id, format, data, size, rate);
    failed = alGetError() != AL_NO_ERROR;
  }
  if (failed && id != 0) {
    alDeleteBuffers(1, &id);  // nobody else knows the id: the empty record would only leak
    alGetError();
  }
  return failed ? 0 : id;
}

uint32_t ParseWaveImage(const uint8_t* image, size_t length) {
  if (!image || length <= 3) return 0;
  if (length < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return 0;
  bool haveFormat = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  size_t at = 12;
  while (length - at >= 8) {
    const uint8_t* header = image + at;
    const uint32_t size = Read32(header + 4);
    at += 8;
    if (size > length - at) return 0;
    const uint8_t* payload = image + at;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (size < 16 || Read16(payload) != 1) return 0;
      channels = Read16(payload + 2);
      rate = Read32(payload + 4);
      bits = Read16(payload + 14);
      // Without channels or a rate a source over the samples would never advance or end.
      if (channels == 0 || rate == 0 || rate > 0x7FFFFFFF) return 0;
      haveFormat = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!haveFormat || size > 0x7FFFFFFF) return 0;
      return CreatePCMBuffer(payload, static_cast<int32_t>(size), channels, bits, static_cast<int32_t>(rate));
    }
    at += size;
    if (size & 1) {
      if (at >= length) return 0;  // the pad byte is part of the chunk
      ++at;
    }
  }
  return 0;
}

uint32_t LoadWaveBuffer(const void* image, size_t length) {
  return ParseWaveImage(static_cast<const uint8_t*>(image), length);
}
