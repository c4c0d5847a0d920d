// A byte ring for one writer and one reader on different threads; one byte always stays free.
#pragma once
#include <cstdint>

struct Mutex;

class RingBuffer {
 public:
  explicit RingBuffer(int64_t capacity);
  ~RingBuffer();
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  int64_t Available();
  int64_t Free();
  // Both return the bytes moved: a read stops when the ring is empty, a write drops what does not fit.
  int64_t Read(void* destination, int64_t length);
  int64_t Write(const void* source, int64_t length);
  int64_t Capacity() const { return m_Capacity; }

 private:
  Mutex* m_pLock;
  uint8_t* m_pData;
  int64_t m_Capacity;
  int32_t m_ReadIndex = 0;
  int32_t m_WriteIndex = 0;
};
