// Capture over SDL: endpoint names, the capture device converting to 16-bit mono at 16000 Hz
// into a ring, and the alc calls on it.
#pragma once
#include <cstdint>
#include <atomic>
#include <memory>

#include "engine/audio/device/audio_device.h"
#include "engine/audio/device/ring_buffer.h"

constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;
constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;

constexpr int32_t kCaptureInputBytes = 8192;
constexpr int32_t kCaptureOutputSamples = 2048;

// Converts one piece of a packet to 16-bit mono at 16000 Hz. Returns the samples written to out
// (at most kCaptureOutputSamples), or -1 when the format is not handled or the piece needs more
// room than out has (the piece is then dropped).
int32_t Capture_Convert(const void* in, int32_t frames, int32_t channels, int32_t bits, int32_t rate, int16_t* out);

struct ALCdevice_capture_sdl : AudioDevice {
  ~ALCdevice_capture_sdl() override;
  void OpenCapture(int32_t rate, int32_t samples) override;
  void CloseCapture() override;
  void EnableCapture() override { m_bEnabled.store(true); }
  void DisableCapture() override { m_bEnabled.store(false); }
  int32_t ReadCapture(void* destination, int32_t samples) override;
  int32_t CapturedSamples() override;

  // One packet from SDL's capture thread, taken in pieces that fit the input area.
  void Deliver(const uint8_t* data, int32_t bytes);
  bool IsOpen() const { return m_DeviceId != 0 && m_pRing != nullptr; }

  int32_t m_Index = -1;  // position of the endpoint in the name list
  uint32_t m_DeviceId = 0;
  std::unique_ptr<RingBuffer> m_pRing;
  int32_t m_CaptureRate = 16000;
  int32_t m_CaptureChannels = 0;
  int32_t m_CaptureBits = 0;
  std::atomic<bool> m_bEnabled{false};
  alignas(4) uint8_t m_Input[kCaptureInputBytes] = {};
  int16_t m_Output[kCaptureOutputSamples] = {};
};

// The name list: each name zero-terminated, the list ended by an empty name (1024 bytes at most).
const char* EnumerateCaptureDevices();
AudioDevice* OpenCaptureDevice(const char* name);

const char* alcGetString(ALCdevice_struct* device, int32_t param);
void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t count, int32_t* values);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t rate, int32_t format, int32_t bufferSize);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
int32_t alcCaptureSamples(ALCdevice_struct* device, void* destination, int32_t samples);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
