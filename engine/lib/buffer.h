// IBuffer: a block of bytes with a position, read and written one typed value at a time.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

enum BufferType : int32_t {
  buffer_fixed = 0,
  buffer_grow = 1,
  buffer_wrap = 2,
  buffer_fast = 3,
  buffer_vbuffer = 4,
};

// Multi-byte values are little-endian.
enum BufferDataType : int32_t {
  buffer_u8 = 1,
  buffer_s8 = 2,
  buffer_u16 = 3,
  buffer_s16 = 4,
  buffer_u32 = 5,
  buffer_s32 = 6,
  buffer_f16 = 7,
  buffer_f32 = 8,
  buffer_f64 = 9,
  buffer_bool = 10,
  buffer_string = 11,
  buffer_u64 = 12,
  buffer_text = 13,
};

// Result codes of the typed operations.
constexpr int BUFFER_OK = 0;
constexpr int BUFFER_FAILED = -1;  // bad data type, no text to write, or a read past the end
constexpr int BUFFER_NO_ROOM = -2;

// Byte size of a data type; 0 for the texts and for numbers outside 1..13.
int32_t Buffer_TypeSize(int32_t type);

class IBuffer {
 public:
  IBuffer();                                             // empty grow buffer, no memory
  IBuffer(int32_t size, int32_t type, int32_t alignment);  // zero-filled, owned
  // Over bytes handed in; they are freed with the buffer only when owns is set.
  IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // One value at the position (aligned first), then advance. A failed read leaves the real -3.
  virtual int Write(int32_t type, const RValue* value);
  virtual int Read(int32_t type, RValue* out);
  virtual int32_t Seek(int32_t origin, int32_t offset);  // origin 0 start, 1 relative, 2 end
  virtual void Resize(int32_t newSize);

  // A text and its zero; a null text is written as the empty text.
  int WriteString(const char* text);
  // A new copy of the text at the position (free it with MemoryManager_Free), or null.
  char* ReadString();

  void* rawBlock = nullptr;
  uint32_t allocSize = 0;
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t alignment = 1;
  int32_t type = buffer_grow;
  int32_t position = 0;
  int32_t usedSize = 0;
  int32_t wrapPhase = 0;
  RValue scratchValue;
  bool ownsMemory = true;
  int32_t userCount = 0;
};
