// Interleaved 32-bit float block that the mixer fills and the buses process.
#pragma once
#include <cstdint>
#include <memory>

class AudioBuffer {
 public:
  virtual ~AudioBuffer() = default;
  // Both counts at least 1; storage grows only when needed; the used samples are zeroed.
  virtual void Resize(int32_t channels, int32_t frames);
  float* Data() { return m_pData.get(); }
  const float* Data() const { return m_pData.get(); }
  int32_t Channels() const { return m_Channels; }
  int32_t Frames() const { return m_Frames; }
  // Outside the current counts a read gives 0 and a write does nothing.
  float Get(int32_t frame, int32_t channel) const;
  void Set(int32_t frame, int32_t channel, float value);

 private:
  std::unique_ptr<float[]> m_pData;
  size_t m_Capacity = 0;
  int32_t m_Channels = 0;
  int32_t m_Frames = 0;
};
