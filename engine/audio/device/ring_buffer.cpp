#include "engine/audio/device/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/platform/mutex.h"

RingBuffer::RingBuffer(int64_t capacity)
    : m_pLock(Mutex_Create("KXRingBufferMutex")),
      m_pData(new uint8_t[capacity > 1 ? capacity : 1]()),
      m_Capacity(capacity > 1 ? capacity : 1) {}

RingBuffer::~RingBuffer() {
  delete[] m_pData;
  Mutex_Destroy(m_pLock);
  delete m_pLock;
}

int64_t RingBuffer::Available() {
  MutexLock lock(m_pLock);
  return (m_Capacity + m_WriteIndex - m_ReadIndex) % m_Capacity;
}

int64_t RingBuffer::Free() {
  MutexLock lock(m_pLock);
  return (m_Capacity + m_ReadIndex - m_WriteIndex - 1) % m_Capacity;
}

int64_t RingBuffer::Read(void* destination, int64_t length) {
  // Only this side moves the read index, so the count taken here stays valid for the copy.
  const int64_t n = std::min(Available(), std::max<int64_t>(length, 0));
  if (n <= 0) return 0;
  MutexLock lock(m_pLock);
  const int64_t first = std::min(n, m_Capacity - m_ReadIndex);
  std::memcpy(destination, m_pData + m_ReadIndex, first);
  std::memcpy(static_cast<uint8_t*>(destination) + first, m_pData, n - first);
  m_ReadIndex = static_cast<int32_t>((m_ReadIndex + n) % m_Capacity);
  return n;
}

int64_t RingBuffer::Write(const void* source, int64_t length) {
  const int64_t n = std::min(Free(), std::max<int64_t>(length, 0));
  if (n <= 0) return 0;
  MutexLock lock(m_pLock);
  const int64_t first = std::min(n, m_Capacity - m_WriteIndex);
  std::memcpy(m_pData + m_WriteIndex, source, first);
  std::memcpy(m_pData, static_cast<const uint8_t*>(source) + first, n - first);
  m_WriteIndex = static_cast<int32_t>((m_WriteIndex + n) % m_Capacity);
  return n;
}
