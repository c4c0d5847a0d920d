// The null output device: mixes at the pace of the clock and keeps the result for whoever looks.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/audio/device/audio_device.h"

struct ALCdevice_null : AudioDevice {
  ~ALCdevice_null() override;
  void Open(const char* name) override;
  void StartThread() override;

  // Mixes one block of the update size into the mix buffer and moves the sources on. The
  // thread calls this; tests call it instead of starting the thread.
  const void* Pump();
  int32_t BlockBytes() const;

  std::vector<uint8_t> m_MixBuffer;
};
