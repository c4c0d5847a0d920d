#include "engine/audio/sdl/sdl_capture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/platform/console.h"

namespace {

constexpr int32_t kNameListBytes = 1024;
char g_NameList[kNameListBytes] = {};
bool g_SubsystemUp = false;

bool EnsureAudio() {
  if (!g_SubsystemUp && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) g_SubsystemUp = true;
  return g_SubsystemUp;
}

// The float conversions walk the input at 14-bit fixed point; the step for the last position
// is taken but its sample is not kept.
template <typename Sample>
int32_t Resample(int32_t frames, int32_t rate, int16_t* out, Sample sample) {
  const int32_t step = static_cast<int32_t>(static_cast<double>(rate) / 16000.0 * 16384.0);
  if (step <= 0) return -1;
  int32_t pos = 0, frac = 0, n = 0;
  while (pos < frames) {
    if (n == kCaptureOutputSamples) return -1;  // would need more room than the output area
    out[n] = sample(pos);
    frac += step;
    pos += frac >> 14;
    frac &= 16383;
    if (pos < frames) ++n;
  }
  return n;
}

void Callback(void* user, Uint8* stream, int len) {
  static_cast<ALCdevice_capture_sdl*>(user)->Deliver(stream, len);
}

}  // namespace

int32_t Capture_Convert(const void* in, int32_t frames, int32_t channels, int32_t bits, int32_t rate, int16_t* out) {
  if (frames <= 0) return 0;
  if (channels == 1 && bits == 16) {
    if (frames > kCaptureOutputSamples) return -1;
    std::memcpy(out, in, static_cast<size_t>(frames) * 2);
    return frames;
  }
  const auto* f = static_cast<const float*>(in);
  if (channels == 1 && bits == 32)
    return Resample(frames, rate, out, [f](int32_t p) { return static_cast<int16_t>(f[p] * 32767.0f); });
  if (channels == 2 && bits == 32)
    return Resample(frames, rate, out, [f](int32_t p) {
      return static_cast<int16_t>((f[2 * p] * 32767.0f + f[2 * p + 1] * 32767.0f) * 0.5f);
    });
  g_DebugConsole->Output("Unhandled input format : %d channels, %d bits per sample\n", channels, bits);
  return -1;
}

ALCdevice_capture_sdl::~ALCdevice_capture_sdl() { CloseCapture(); }

void ALCdevice_capture_sdl::OpenCapture(int32_t rate, int32_t samples) {
  if (!EnsureAudio()) {
    g_DebugConsole->Output("SDL_InitSubSystem failed: %s\n", SDL_GetError());
    return;
  }
  const char* name = SDL_GetAudioDeviceName(m_Index, 1);
  if (name == nullptr) {
    g_DebugConsole->Output("g_pCaptureDeviceCollection->Item %d\n", m_Index);
    return;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The endpoint keeps its own rate and, for mono or stereo, its channel count; SDL hands over floats.
  m_DeviceId = SDL_OpenAudioDevice(name, 1, &want, &have,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (m_DeviceId != 0 && have.channels > 2) {
    SDL_CloseAudioDevice(m_DeviceId);
    m_DeviceId = SDL_OpenAudioDevice(name, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (m_DeviceId == 0) {
    g_DebugConsole->Output("Could not open capture device %d: %s\n", m_Index, SDL_GetError());
    return;
  }
  m_CaptureRate = have.freq;
  m_CaptureChannels = have.channels;
  m_CaptureBits = SDL_AUDIO_BITSIZE(have.format);
  m_pRing = std::make_unique<RingBuffer>(static_cast<int64_t>(samples) * 2);
  SDL_PauseAudioDevice(m_DeviceId, 0);  // running, disabled: the ring fills with silence
}

void ALCdevice_capture_sdl::CloseCapture() {
  if (m_DeviceId != 0) SDL_CloseAudioDevice(m_DeviceId);  // returns after SDL's thread has ended
  m_DeviceId = 0;
}

void ALCdevice_capture_sdl::Deliver(const uint8_t* data, int32_t bytes) {
  const int32_t frameBytes = m_CaptureChannels * m_CaptureBits / 8;
  if (frameBytes <= 0 || m_pRing == nullptr) return;
  // A packet larger than the input area is taken piece by piece; a piece never overruns the area.
  const int32_t pieceFrames = std::min(kCaptureInputBytes / frameBytes, kCaptureOutputSamples);
  int32_t frames = bytes / frameBytes;
  const bool enabled = m_bEnabled.load();
  while (frames > 0) {
    const int32_t n = std::min(frames, pieceFrames);
    const size_t pieceBytes = static_cast<size_t>(n) * frameBytes;
    if (enabled)
      std::memcpy(m_Input, data, pieceBytes);
    else
      std::memset(m_Input, 0, pieceBytes);
    const int32_t out = Capture_Convert(m_Input, n, m_CaptureChannels, m_CaptureBits, m_CaptureRate, m_Output);
    if (out > 0) m_pRing->Write(m_Output, static_cast<int64_t>(out) * 2);
    data += pieceBytes;
    frames -= n;
  }
}

int32_t ALCdevice_capture_sdl::ReadCapture(void* destination, int32_t samples) {
  if (m_pRing == nullptr || destination == nullptr || samples <= 0) return 0;
  return static_cast<int32_t>(m_pRing->Read(destination, static_cast<int64_t>(samples) * 2));
}

int32_t ALCdevice_capture_sdl::CapturedSamples() {
  return m_pRing == nullptr ? 0 : static_cast<int32_t>(m_pRing->Available() / 2);
}

const char* EnumerateCaptureDevices() {
  std::memset(g_NameList, 0, sizeof g_NameList);
  if (!EnsureAudio()) return g_NameList;
  const int count = SDL_GetNumAudioDevices(1);
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (name == nullptr) {
      g_DebugConsole->Output("Capture device %d has no name: %s\n", i, SDL_GetError());
      continue;
    }
    const size_t length = std::strlen(name);
    // The name, its zero and the list's closing zero must fit.
    if (used + length + 2 > sizeof g_NameList) {
      g_DebugConsole->Output("out of space for device string %d\n", i);
      break;
    }
    std::memcpy(g_NameList + used, name, length + 1);
    used += length + 1;
  }
  return g_NameList;
}

AudioDevice* OpenCaptureDevice(const char* name) {
  int32_t index = 0;
  const char* p = g_NameList;
  for (; *p != 0; p += std::strlen(p) + 1, ++index)
    if (name != nullptr && std::strcmp(p, name) == 0) break;
  if (name == nullptr || *p == 0) {
    g_DebugConsole->Output("could not find device %s\n", name != nullptr ? name : "(null)");
    return nullptr;
  }
  auto* device = new ALCdevice_capture_sdl();
  device->m_Index = index;
  device->OpenCapture(16000, 32000);
  if (!device->IsOpen()) {
    delete device;
    return nullptr;
  }
  return device;
}

const char* alcGetString(ALCdevice_struct* device, int32_t param) {
  switch (param) {
    case ALC_CAPTURE_DEVICE_SPECIFIER:
      if (device != nullptr) {
        g_DebugConsole->Output("KXOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
      }
      return EnumerateCaptureDevices();
    case ALC_DEVICE_SPECIFIER: return device != nullptr ? "KXOpenAL Device" : nullptr;
    default:
      g_DebugConsole->Output("KXOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
      return nullptr;
  }
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t count, int32_t* values) {
  if (param != ALC_CAPTURE_SAMPLES) {
    g_DebugConsole->Output("KXOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
    return;
  }
  auto* d = dynamic_cast<AudioDevice*>(device);
  if (values != nullptr && count > 0) values[0] = d != nullptr ? d->CapturedSamples() : 0;
}

ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t, int32_t, int32_t) { return OpenCaptureDevice(name); }

void alcCaptureStart(ALCdevice_struct* device) {
  if (auto* d = dynamic_cast<AudioDevice*>(device)) d->EnableCapture();
}

void alcCaptureStop(ALCdevice_struct* device) {
  if (auto* d = dynamic_cast<AudioDevice*>(device)) d->DisableCapture();
}

int32_t alcCaptureSamples(ALCdevice_struct* device, void* destination, int32_t samples) {
  auto* d = dynamic_cast<AudioDevice*>(device);
  return d != nullptr ? d->ReadCapture(destination, samples) : 0;
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
  if (auto* d = dynamic_cast<AudioDevice*>(device)) {
    d->DisableCapture();
    d->CloseCapture();
  }
  return true;
}
