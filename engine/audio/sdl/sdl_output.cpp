#include "engine/audio/sdl/sdl_output.h"

#include <SDL.h>

#include <cstring>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_internal.h"
#include "engine/audio/mixer/mixer.h"

int32_t Sdl_DeviceFormat(bool isFloat, int32_t bits, int32_t channels) {
  static constexpr int32_t kFloat[] = {AL_FORMAT_MONO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_QUAD32,
                                       AL_FORMAT_51CHN32,      AL_FORMAT_61CHN32,        AL_FORMAT_71CHN32};
  static constexpr int32_t k16[] = {AL_FORMAT_MONO16,  AL_FORMAT_STEREO16, AL_FORMAT_QUAD16,
                                    AL_FORMAT_51CHN16, AL_FORMAT_61CHN16,  AL_FORMAT_71CHN16};
  static constexpr int32_t k8[] = {AL_FORMAT_MONO8,  AL_FORMAT_STEREO8, AL_FORMAT_QUAD8,
                                   AL_FORMAT_51CHN8, AL_FORMAT_61CHN8,  AL_FORMAT_71CHN8};
  int index = 0;  // any other count is mono
  switch (channels) {
    case 2: index = 1; break;
    case 4: index = 2; break;
    case 6: index = 3; break;
    case 7: index = 4; break;
    case 8: index = 5; break;
    default: break;
  }
  if (isFloat && bits == 32) return kFloat[index];
  if (!isFloat && bits == 16) return k16[index];
  if (!isFloat && bits == 8) return k8[index];
  return AL_FORMAT_STEREO_FLOAT32;
}

void Sdl_PermuteToSdl(void* frames, int32_t frameCount, int32_t channels, int32_t bytesPerSample) {
  // Engine 6.1: FL FR FC LFE SL SR BC; SDL: FL FR FC LFE BC SL SR.
  // Engine 7.1: FL FR FC LFE SL SR BL BR; SDL: FL FR FC LFE BL BR SL SR.
  static constexpr int kTo61[7] = {0, 1, 2, 3, 5, 6, 4};
  static constexpr int kTo71[8] = {0, 1, 2, 3, 6, 7, 4, 5};
  const int* to = channels == 7 ? kTo61 : channels == 8 ? kTo71 : nullptr;
  if (to == nullptr || bytesPerSample <= 0 || bytesPerSample > 4) return;
  auto* p = static_cast<uint8_t*>(frames);
  const int32_t frameBytes = channels * bytesPerSample;
  uint8_t tmp[8 * 4];
  for (int32_t f = 0; f < frameCount; ++f, p += frameBytes) {
    for (int c = 0; c < channels; ++c) std::memcpy(tmp + to[c] * bytesPerSample, p + c * bytesPerSample, bytesPerSample);
    std::memcpy(p, tmp, frameBytes);
  }
}

namespace {

void Callback(void* user, Uint8* stream, int len) {
  static_cast<ALCdevice_sdl*>(user)->Render(stream, len);
}

}  // namespace

ALCdevice_sdl::~ALCdevice_sdl() {
  if (m_DeviceId != 0) SDL_CloseAudioDevice(m_DeviceId);  // waits for a running callback
  if (m_bSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void ALCdevice_sdl::Render(uint8_t* stream, int32_t bytes) {
  const int32_t frames = m_FrameBytes > 0 ? bytes / m_FrameBytes : 0;
  if (frames <= 0 || FormatBytesPerSample(m_Format) == 1) {
    std::memset(stream, m_Format <= AL_FORMAT_71CHN8 && FormatBytesPerSample(m_Format) == 1 ? 128 : 0, bytes);
    if (frames > 0) UpdateSourcePositions(this, frames);
    return;
  }
  Mixer_RenderBlock(this, stream, frames);
  Sdl_PermuteToSdl(stream, frames, FormatChannels(m_Format), FormatBytesPerSample(m_Format));
}

void ALCdevice_sdl::Open(const char* /*name*/) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    AL_SetError(nullptr, AL_INVALID_VALUE);
    return;
  }
  m_bSubsystem = true;
  SDL_AudioSpec want{};
  // The endpoint's own rate and speaker count where the driver tells them. Otherwise a
  // channel count of 0 lets SDL take SDL_AUDIO_CHANNELS from the environment, else stereo.
  SDL_AudioSpec own{};
  const bool known = SDL_GetDefaultAudioInfo(nullptr, &own, 0) == 0;
  want.freq = known && own.freq > 0 ? own.freq : 48000;
  want.format = AUDIO_F32SYS;
  want.channels = known ? own.channels : 0;
  want.samples = 1024;
  want.callback = Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The device keeps its own rate and channel count; the sample type is float or 16-bit, which
  // the mixer writes, and SDL converts anything else.
  m_DeviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                       SDL_AUDIO_ALLOW_FORMAT_CHANGE);
  if (m_DeviceId != 0 && have.format != AUDIO_F32SYS && have.format != AUDIO_S16SYS) {
    SDL_CloseAudioDevice(m_DeviceId);
    m_DeviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  }
  if (m_DeviceId == 0) {
    AL_SetError(nullptr, AL_INVALID_VALUE);
    return;
  }
  m_Frequency = have.freq;
  m_Format = Sdl_DeviceFormat(SDL_AUDIO_ISFLOAT(have.format), SDL_AUDIO_BITSIZE(have.format), have.channels);
  m_NumOutputChannels = have.channels;
  m_FrameBytes = FormatBytesPerSample(m_Format) * FormatChannels(m_Format);
  if (m_FrameBytes != SDL_AUDIO_BITSIZE(have.format) / 8 * have.channels) {
    // A channel count the mixer cannot lay out (3, 5, ...): not worth guessing at.
    SDL_CloseAudioDevice(m_DeviceId);
    m_DeviceId = 0;
    AL_SetError(nullptr, AL_INVALID_VALUE);
  }
}

void ALCdevice_sdl::Start() {
  if (m_DeviceId != 0) SDL_PauseAudioDevice(m_DeviceId, 0);
}

void ALCdevice_sdl::Stop() {
  if (m_DeviceId != 0) SDL_PauseAudioDevice(m_DeviceId, 1);
}

bool ALCdevice_sdl::IsAlive() const {
  return m_DeviceId != 0 && SDL_GetAudioDeviceStatus(m_DeviceId) != SDL_AUDIO_STOPPED;
}
