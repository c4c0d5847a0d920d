// Output and capture devices: the base with its operations and thread, and the layer that opens one.
#pragma once
#include <cstdint>

#include "engine/audio/al/al_records.h"
#include "engine/platform/thread.h"

struct Mutex;

// Base of every device. Each operation does nothing unless a back end overrides it.
struct AudioDevice : ALCdevice_struct {
  AudioDevice();
  ~AudioDevice() override;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  virtual void Open(const char* name) { (void)name; }
  virtual void Stop() {}
  virtual void Start() {}
  virtual void StartThread() {}
  virtual void RequestStop();  // sets the thread's stop flag under "TermMutex"
  virtual void OpenCapture(int32_t rate, int32_t samples) { (void)rate, (void)samples; }
  virtual void CloseCapture() {}
  virtual void EnableCapture() {}
  virtual void DisableCapture() {}
  virtual int32_t ReadCapture(void* destination, int32_t samples) { (void)destination, (void)samples; return 0; }
  virtual int32_t CapturedSamples() { return 0; }

  bool StopRequested() const { return m_Thread.m_bStopRequested.load(std::memory_order_acquire); }
  // Joins the thread when it was started; safe to call twice.
  void JoinThread();

  CThread m_Thread;
  Mutex* m_pTermMutex = nullptr;
};

// Opens the output device (SDL, else the null device with its log line) and makes a context
// current on it. False when the layer is already up or the context cannot be made.
bool InitAudioLayer();
// A running output device: SDL when it opens, else the null device.
AudioDevice* OpenAudioDevice();
// What InitAudioLayer opens its device with; null restores OpenAudioDevice. Tests install an
// opener that hands back a null device they pump themselves.
using AudioDeviceOpener = AudioDevice* (*)();
void AudioLayer_SetOpener(AudioDeviceOpener opener);
// Stops the device, joins its thread and frees it. True.
bool CloseAudioDevice(AudioDevice* device);
// The device the layer opened, null when the layer is down.
AudioDevice* AudioLayer_Device();
// Closes the layer's device and context; the layer can be initialised again after.
void ShutdownAudioLayer();
// The output went away while playing: log a line and carry on on the null device, so sources
// keep advancing and ending. Called from the thread that owns the layer.
void AudioLayer_OutputLost(const char* reason);
// SDL's device-removed event for device which; only the layer's own output device counts.
void AudioLayer_OnDeviceRemoved(uint32_t which, bool isCapture);
// Once per audio tick: moves to the null device when the output has stopped by itself.
void AudioLayer_CheckOutput();
