#include "engine/audio/device/audio_device.h"

#include <atomic>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_internal.h"
#include "engine/audio/al/panning.h"
#include "engine/audio/null/null_device.h"
#include "engine/audio/sdl/sdl_output.h"
#include "engine/platform/console.h"
#include "engine/platform/mutex.h"

AudioDevice::AudioDevice() {
  m_pTermMutex = Mutex_Create("TermMutex");
  m_Thread.m_pTermMutex = m_pTermMutex;
}

AudioDevice::~AudioDevice() {
  JoinThread();
  Mutex_Destroy(m_pTermMutex);
  delete m_pTermMutex;
}

void AudioDevice::RequestStop() {
  MutexLock lock(m_pTermMutex);
  m_Thread.m_bStopRequested.store(true, std::memory_order_release);
}

void AudioDevice::JoinThread() {
  if (m_Thread.m_hThread == 0) return;
  RequestStop();
  Thread_Join(&m_Thread);
}

namespace {

std::atomic<bool> g_Initialised{false};
AudioDeviceOpener g_Opener = nullptr;
AudioDevice* g_Device = nullptr;
ALCcontext* g_Context = nullptr;

// Runs the opening steps; false when any of them left an error behind.
bool Bring(AudioDevice* device) {
  alGetError();
  device->Open(nullptr);
  if (alGetError() != AL_NO_ERROR) return false;
  InitPanning(device);
  if (alGetError() != AL_NO_ERROR) return false;
  device->Start();
  if (alGetError() != AL_NO_ERROR) return false;
  device->StartThread();
  return alGetError() == AL_NO_ERROR;
}

AudioDevice* OpenNullDevice() {
  auto* device = new ALCdevice_null();
  Bring(device);
  return device;
}

}  // namespace

AudioDevice* OpenAudioDevice() {
  auto* device = new ALCdevice_sdl();
  if (Bring(device)) return device;
  delete device;
  g_DebugConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
  return OpenNullDevice();
}

bool CloseAudioDevice(AudioDevice* device) {
  if (device == nullptr) return true;
  device->RequestStop();
  device->Stop();
  delete device;  // joins the thread
  return true;
}

void AudioLayer_SetOpener(AudioDeviceOpener opener) { g_Opener = opener; }

bool InitAudioLayer() {
  if (g_Initialised.load()) return false;
  AudioDevice* device = g_Opener ? g_Opener() : OpenAudioDevice();
  if (device == nullptr) return false;
  ALCcontext* context = CreateAudioContext(device);
  if (context == nullptr || !alcMakeContextCurrent(context)) {
    if (context != nullptr) DestroyAudioContext(context);
    CloseAudioDevice(device);
    return false;
  }
  g_Device = device;
  g_Context = context;
  g_Initialised.store(true);
  return true;
}

AudioDevice* AudioLayer_Device() { return g_Device; }

void ShutdownAudioLayer() {
  if (!g_Initialised.load()) return;
  CloseAudioDevice(g_Device);
  if (alcGetCurrentContext() == g_Context) alcMakeContextCurrent(nullptr);
  DestroyAudioContext(g_Context);
  g_Device = nullptr;
  g_Context = nullptr;
  g_Initialised.store(false);
}

void AudioLayer_OutputLost(const char* reason) {
  if (!g_Initialised.load() || g_Device == nullptr) return;
  if (dynamic_cast<ALCdevice_null*>(g_Device) != nullptr) return;
  g_DebugConsole->Output("Audio output device lost (%s).  Continuing on dummy output.\n", reason);
  // Stop the lost device before the context points elsewhere, so only one thread mixes.
  AudioDevice* lost = g_Device;
  lost->RequestStop();
  lost->Stop();
  auto* null = new ALCdevice_null();
  // Same layout and rate, so the sources' gains and steps stay valid.
  null->m_Format = lost->m_Format;
  null->m_Frequency = lost->m_Frequency;
  null->Open(nullptr);
  InitPanning(null);
  {
    ContextLock lock(g_Context);
    g_Context->m_pDevice = null;
  }
  delete lost;
  g_Device = null;
  null->StartThread();
}

void AudioLayer_OnDeviceRemoved(uint32_t which, bool isCapture) {
  auto* sdl = dynamic_cast<ALCdevice_sdl*>(g_Device);
  if (isCapture || sdl == nullptr || sdl->m_DeviceId != which) return;
  AudioLayer_OutputLost("device removed");
}

void AudioLayer_CheckOutput() {
  auto* sdl = dynamic_cast<ALCdevice_sdl*>(g_Device);
  if (sdl != nullptr && !sdl->IsAlive()) AudioLayer_OutputLost("device stopped");
}
