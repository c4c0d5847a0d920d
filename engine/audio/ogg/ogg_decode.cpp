// Whole decodes of compressed sounds and the decoder's memory streams.
#include "engine/audio/ogg/ogg_decode.h"

#include <cstring>

#include "engine/audio/al/al.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/core/memory_manager.h"
#include "engine/platform/console.h"

namespace {

size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* m = static_cast<OggMemoryStream*>(source);
  if (size == 0 || m->position >= m->size) return 0;
  size_t n = size * count / size == count ? size * count : m->size;  // an overflowing request asks for all
  const size_t left = m->size - m->position;
  if (n > left) n = left;
  n -= n % size;
  std::memcpy(ptr, m->data + m->position, n);
  m->position += static_cast<uint32_t>(n);
  return n / size;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<OggMemoryStream*>(source);
  int64_t target;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = static_cast<int64_t>(m->position) + offset; break;
    case SEEK_END: target = static_cast<int64_t>(m->size) + offset; break;
    default: return -1;
  }
  if (target < 0) return -1;  // before the start: refused, the position stays
  if (target > static_cast<int64_t>(m->size)) {
    m->position = m->size;
    return -1;
  }
  m->position = static_cast<uint32_t>(target);
  return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<OggMemoryStream*>(source)->position); }
int MemClose(void*) { return 0; }

}  // namespace

ov_callbacks OggMemory_Callbacks() {
  ov_callbacks c;
  c.read_func = MemRead;
  c.seek_func = MemSeek;
  c.close_func = MemClose;
  c.tell_func = MemTell;
  return c;
}

const char* Ogg_ErrorName(long code) {
  switch (code) {
    case -1: return "The call returned a 'false' status.";
    case -3:
      return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
             "recapture, or a corrupt page)";
    case -128: return "A read from media returned an error.";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.";
    case -131: return "Invalid argument value.";
    case -132: return "Bitstream/page/packet is not Vorbis data.";
    case -133: return "Invalid Vorbis bitstream header.";
    case -134: return "Vorbis version mismatch.";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.";
    case -136: return "Invalid packet submitted to vorbis_synthesis.";
    case -137:
      return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.";
    case -138: return "Bitstream is not seekable.";
    default: return "Unknown return/error code.";
  }
}

bool Ogg_DecodeWhole(const uint8_t* data, size_t size, const char* name, OggPcm* out) {
  *out = OggPcm{};
  if (!data || size == 0 || size > UINT32_MAX) return false;
  OggMemoryStream mem{data, static_cast<uint32_t>(size), 0};
  OggVorbis_File vf;
  std::memset(&vf, 0, sizeof vf);
  const int opened = ov_open_callbacks(&mem, &vf, nullptr, 0, OggMemory_Callbacks());
  if (opened < 0) {
    g_DebugConsole->Output("Error %d opening ogg stream for %s\n", opened, name);
    return false;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  const int64_t total = ov_pcm_total(&vf, -1);
  const int32_t channels = info ? info->channels : 0;
  // Only mono and stereo have a buffer format, and a stream that cannot tell its length
  // (a negative total) would size the block from an error code.
  if (channels < 1 || channels > 2) {
    g_DebugConsole->Output("Ogg stream %s has %d channels: only mono and stereo are decoded\n", name, channels);
    ov_clear(&vf);
    return false;
  }
  if (total <= 0 || info->rate <= 0) {
    g_DebugConsole->Output("Ogg stream %s has no usable length (%lld)\n", name, static_cast<long long>(total));
    ov_clear(&vf);
    return false;
  }
  const int64_t frameBytes = 2 * channels;
  if (total > kOggMaxDecodedBytes / frameBytes) {
    g_DebugConsole->Output("Ogg stream %s is too long to decode whole (%lld samples)\n", name,
                           static_cast<long long>(total));
    ov_clear(&vf);
    return false;
  }
  const int64_t bytes = total * frameBytes;
  auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, false));
  if (!block) {
    g_DebugConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                           static_cast<long long>(bytes), name);
    ov_clear(&vf);
    return false;
  }
  int64_t got = 0;
  while (got < bytes) {
    int section = 0;
    const int64_t room = bytes - got;
    const long n = ov_read(&vf, reinterpret_cast<char*>(block + got), room > 65536 ? 65536 : static_cast<int>(room),
                           &section);
    if (n < 0) {
      g_DebugConsole->Output("ov_read error: %ld\n", n);
      break;
    }
    if (n == 0) break;
    got += n;
  }
  if (got != bytes)
    g_DebugConsole->Output("Ogg unexpected decompressed size: %lld (expected: %lld)\n", static_cast<long long>(got),
                           static_cast<long long>(bytes));
  out->data = block;
  out->bytes = got - got % frameBytes;
  out->expected = bytes;
  out->channels = channels;
  out->rate = static_cast<int32_t>(info->rate);
  ov_clear(&vf);
  return true;
}

uint32_t DecompressOgg(cAudio_Sound* sound) {
  if (!sound || !sound->compressedData || sound->compressedSize == 0) return 0;
  const char* name = sound->name.c_str();
  g_DebugConsole->Output("Decoding ogg %s ...\n", name);
  OggPcm pcm;
  if (!Ogg_DecodeWhole(sound->compressedData, sound->compressedSize, name, &pcm)) return 0;
  if (pcm.bytes <= 0) {
    MemoryManager_Free(pcm.data);
    return 0;
  }
  uint32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data,
               static_cast<int32_t>(pcm.bytes), pcm.rate);
  if (buffer == 0 || Audio_CheckALError("DecompressOgg: alBufferData") != AL_NO_ERROR) {
    if (buffer != 0) alDeleteBuffers(1, &buffer);
    MemoryManager_Free(pcm.data);
    return 0;
  }
  sound->sampleRate = pcm.rate;
  sound->channels = pcm.channels;
  sound->lengthInSamples = pcm.bytes / (2 * pcm.channels);
  return buffer;
}
