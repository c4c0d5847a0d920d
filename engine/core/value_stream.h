// IValueStream: the typed byte stream a value record is written to and read from. lib's byte
// buffers are the streams; core only needs this much of them.
#pragma once
#include <cstdint>

struct RValue;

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
constexpr int BUFFER_FAILED = -1;  // bad data type, a value with no bytes for it, or a failed read
constexpr int BUFFER_NO_ROOM = -2;
constexpr int BUFFER_NOT_ALLOWED = -4;  // only buffer_u8 is taken here

class IValueStream {
 public:
  virtual ~IValueStream() = default;
  // One value at the position, then advance; a result code above.
  virtual int Write(int32_t type, const RValue* value) = 0;
  virtual int Read(int32_t type, RValue* out) = 0;
  // Bytes from the position to the end; negative once a read ran past it.
  virtual int64_t Remaining() const = 0;
};
