// Interleaved 32-bit float block that the mixer fills and the buses process.
#include "engine/audio/bus/audio_buffer.h"

#include <cstring>

void AudioBuffer::Resize(int32_t channels, int32_t frames) {
  if (channels < 1) channels = 1;
  if (frames < 1) frames = 1;
  const size_t need = static_cast<size_t>(channels) * static_cast<size_t>(frames);
  if (need > m_Capacity) {
    m_pData = std::make_unique<float[]>(need);
    m_Capacity = need;
  }
  m_Channels = channels;
  m_Frames = frames;
  std::memset(m_pData.get(), 0, need * sizeof(float));
}

float AudioBuffer::Get(int32_t frame, int32_t channel) const {
  if (frame < 0 || frame >= m_Frames || channel < 0 || channel >= m_Channels) return 0.0f;
  return m_pData[static_cast<size_t>(frame) * m_Channels + channel];
}

void AudioBuffer::Set(int32_t frame, int32_t channel, float value) {
  if (frame < 0 || frame >= m_Frames || channel < 0 || channel >= m_Channels) return;
  m_pData[static_cast<size_t>(frame) * m_Channels + channel] = value;
}
