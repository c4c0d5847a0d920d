// The reference renderer of the mixing benchmark: OpenAL Soft on its loopback device, HRTF off.
// Kept in its own file: the library's C entry points share their names with the engine's own calls.
#include "bench/audio/openal_loopback.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

namespace {
ALCdevice* g_Device = nullptr;
ALCcontext* g_Context = nullptr;
LPALCRENDERSAMPLESSOFT g_Render = nullptr;
std::vector<ALuint> g_Sources;
ALuint g_Buffer = 0;
}  // namespace

bool ReferenceMix_Open(int32_t voices, float pitch, float gain, const int16_t* samples, int32_t frames,
                       int32_t rate) {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  g_Render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !g_Render) return false;
  g_Device = open(nullptr);
  if (!g_Device) return false;
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, 48000, ALC_HRTF_SOFT, ALC_FALSE, 0};
  g_Context = alcCreateContext(g_Device, attrs);
  if (!g_Context || !alcMakeContextCurrent(g_Context)) return false;
  alGenBuffers(1, &g_Buffer);
  alBufferData(g_Buffer, AL_FORMAT_MONO16, samples, frames * 2, rate);
  g_Sources.resize(static_cast<size_t>(voices));
  alGenSources(voices, g_Sources.data());
  for (ALuint s : g_Sources) {
    alSourcei(s, AL_BUFFER, static_cast<ALint>(g_Buffer));
    alSourcei(s, AL_LOOPING, AL_TRUE);
    alSourcef(s, AL_PITCH, pitch);
    alSourcef(s, AL_GAIN, gain);
    alSource3f(s, AL_POSITION, 1.0f, 0.0f, -1.0f);
    alSourcePlay(s);
  }
  return alGetError() == AL_NO_ERROR;
}

void ReferenceMix_Render(float* out, int32_t frames) { g_Render(g_Device, out, frames); }

void ReferenceMix_Close() {
  if (!g_Sources.empty()) alDeleteSources(static_cast<ALsizei>(g_Sources.size()), g_Sources.data());
  g_Sources.clear();
  if (g_Buffer) alDeleteBuffers(1, &g_Buffer);
  g_Buffer = 0;
  alcMakeContextCurrent(nullptr);
  if (g_Context) alcDestroyContext(g_Context);
  if (g_Device) alcCloseDevice(g_Device);
  g_Context = nullptr;
  g_Device = nullptr;
}
