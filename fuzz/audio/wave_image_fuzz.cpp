// Fuzz target: RIFF WAVE images, which must give either no buffer or one whose samples lie inside
// the image, in whole frames, at a real rate.
#include <cstdint>
#include <cstring>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_records.h"
#include "engine/audio/al/wave.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

ALCcontext* Context() {
  static ALCdevice_struct device;
  static ALCcontext* context = CreateAudioContext(&device);
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ALCcontext* context = Context();
  alcMakeContextCurrent(context);
  const uint32_t id = ParseWaveImage(data, size);
  Check(alGetError() == AL_NO_ERROR);
  if (id == 0) {
    Check(context->m_pBufferHead == nullptr);  // a refused image leaves no buffer behind
    return 0;
  }
  const ALbuffer* b = context->m_pBufferHead;
  Check(b && b->m_Id == id && b->m_pNext == nullptr);
  const auto* samples = static_cast<const uint8_t*>(b->m_pData);
  Check(samples >= data && samples + b->m_Size <= data + size);
  Check(b->m_Frequency > 0 && b->m_FrameSize > 0 && b->m_Size % b->m_FrameSize == 0);
  Check(b->m_Length == b->m_Size / b->m_FrameSize && b->m_LoopEnd == b->m_Length);
  Check(b->m_Format == AL_FORMAT_MONO8 || b->m_Format == AL_FORMAT_MONO16 || b->m_Format == AL_FORMAT_STEREO8 ||
        b->m_Format == AL_FORMAT_STEREO16);
  alDeleteBuffers(1, &id);
  Check(alGetError() == AL_NO_ERROR && context->m_pBufferHead == nullptr);
  return 0;
}
