// The SDL output device: SDL audio opened in the device's own format, its callback driving the mixer.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/audio/device/audio_device.h"

// The device format code for an output of the given sample kind, width and channel count.
int32_t Sdl_DeviceFormat(bool isFloat, int32_t bits, int32_t channels);
// Reorders one block of interleaved frames from the engine's speaker order to SDL's, in place.
// Only 6.1 and 7.1 differ.
void Sdl_PermuteToSdl(void* frames, int32_t frameCount, int32_t channels, int32_t bytesPerSample);

struct ALCdevice_sdl : AudioDevice {
  ~ALCdevice_sdl() override;
  void Open(const char* name) override;  // sets AL_INVALID_VALUE on failure
  void Stop() override;
  void Start() override;
  void StartThread() override {}  // SDL's own thread calls back

  void Render(uint8_t* stream, int32_t bytes);
  bool IsAlive() const;  // false once SDL has stopped the device

  uint32_t m_DeviceId = 0;
  bool m_bSubsystem = false;
  int32_t m_FrameBytes = 0;
};
