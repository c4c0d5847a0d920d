// IBuffer: a block of bytes with a position, read and written one typed value at a time.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/core/value_stream.h"

enum BufferType : int32_t {
  buffer_fixed = 0,
  buffer_grow = 1,
  buffer_wrap = 2,
  buffer_fast = 3,
  buffer_vbuffer = 4,  // a fixed buffer in every byte operation
};

// Alignments are powers of two up to this; a request is rounded up to the next one.
constexpr int32_t BUFFER_MAX_ALIGNMENT = 1024;

// Byte size of a data type; 0 for the texts and for numbers outside 1..13.
int32_t Buffer_TypeSize(int32_t type);
// The alignment a buffer uses for a requested one: the smallest power of two at least the
// request, within 1..BUFFER_MAX_ALIGNMENT.
int32_t Buffer_EffectiveAlignment(int32_t requested);

class IBuffer : public IValueStream {
 public:
  IBuffer();                                               // empty grow buffer, no memory
  IBuffer(int32_t size, int32_t type, int32_t alignment);  // zero-filled, owned
  // Over bytes handed in; they are freed with the buffer only when owns is set.
  IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // One value at the position (aligned first), then advance. A failed read leaves the real -3.
  int Write(int32_t type, const RValue* value) override;
  // count bytes at the position, unaligned; only buffer_u8.
  virtual int WriteArray(int32_t type, const uint8_t* bytes, int32_t count);
  int Read(int32_t type, RValue* out) override;
  int64_t Remaining() const override { return static_cast<int64_t>(size) - position; }
  virtual int32_t Seek(int32_t origin, int32_t offset);  // origin 0 start, 1 relative, 2 end
  // One value at an offset; the position stays. Out of range, Peek leaves out as it was.
  virtual void Peek(int32_t offset, int32_t type, RValue* out);
  virtual void Poke(int32_t offset, int32_t type, const RValue* value);
  // False, with the buffer unchanged, for a negative size or one past the largest buffer.
  virtual bool Resize(int64_t newSize);
  virtual void CopyTo(int32_t srcOffset, int32_t count, IBuffer* dest, int32_t destOffset);
  // The value in slots through a range: every stride bytes, or at each multiple of the
  // alignment when stride <= 0; the bytes between are zeroed or only marked used.
  virtual void Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t stride,
                    bool zeroGaps);

  // Whole-range operations. Save, Base64Encode and Compress take the used part: the offset
  // clamped into it, a negative count meaning the rest. The digests and the CRC take the
  // whole size, wrapping (possibly more than once) in a buffer_wrap buffer.
  // Writes the range to a file in the save area; 1 when written.
  virtual int Save(const char* name, int32_t offset, int32_t count);
  // Copies (part of) a save-area or bundle file in at destOffset; 1 whenever it was read.
  virtual int Load(const char* name, int32_t srcOffset, int32_t count, int32_t destOffset);
  virtual void Base64Encode(RValue* out, int32_t offset, int32_t count);
  // 0 when the text decodes to no bytes.
  virtual int Base64Decode(const char* text, int32_t destOffset, int32_t count);
  // Lower-case hex; a size-0 buffer leaves out as it was.
  virtual void Md5(RValue* out, int32_t offset, int32_t count);
  virtual void Sha1(RValue* out, int32_t offset, int32_t count);
  // The CRC-32 register (no final inversion) as a real; no bytes give 4294967295.
  virtual void Crc32(RValue* out, int32_t offset, int32_t count);
  // Appends the surface's pixels at the position; writes the bytes from offset over it.
  virtual void GetSurface(int32_t surface);
  virtual void SetSurface(int32_t surface, int32_t offset);
  // A new zlib stream of the range (free with MemoryManager_Free), or null for none.
  virtual uint8_t* Compress(int32_t offset, int32_t count, int32_t* outLength);
  // The used part inflated into a new block, or null (with a debug-console line) when it is
  // no complete zlib stream or would inflate past the largest buffer.
  virtual uint8_t* Decompress(int32_t* outLength);

  // File-like byte copies at the position; they return the bytes copied.
  int64_t ReadBytes(void* dest, int64_t itemSize, int64_t itemCount);
  int64_t WriteBytes(const void* src, int64_t itemSize, int64_t itemCount);

  // A text and its zero; a null text is written as the empty text.
  int WriteString(const char* text);
  // A new copy of the text at the position (free it with MemoryManager_Free), or null.
  char* ReadString();

  // Resize for a copy whose source may lie in this buffer's own bytes: a source pointer into
  // the old block is moved to the same bytes in the new one.
  bool ResizeRebasing(int64_t newSize, const uint8_t** source);
  // Raises usedSize to end, never past size.
  void MarkUsed(int64_t end);
  // Writes n bytes (zeros when src is null) at offset at (0 <= at < size), continuing from 0
  // at the end, marking used after each piece; with write false the range is only marked.
  void PutRing(int64_t at, const uint8_t* src, int64_t n, bool write);
  // The largest size this buffer can have.
  int64_t MaxSize() const { return INT32_MAX - static_cast<int64_t>(alignment); }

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

 protected:
  // Rounds the position onto the stream's alignment grid (and, in a wrap buffer, folds it
  // back into 0..size-1); false when it is then at or past the end.
  bool AlignPosition();
  // Grows a grow buffer by doubling until end fits; false when it cannot.
  bool GrowToHold(int64_t end);
  // n bytes between the stream and mem from the position of a wrap buffer (0 <= position <
  // size), wrapping to 0 and shifting the grid each time the end is reached.
  void StreamWrapped(uint8_t* mem, int64_t n, bool toBuffer);
};

// Buffers of the fixed, grow, wrap and vertex-buffer types.
class Buffer_Standard : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Standard() override;
};

// Byte-only buffers: single buffer_u8 values with no alignment, growth or wrapping.
class Buffer_Fast : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Fast() override;
  int Write(int32_t type, const RValue* value) override;
  int Read(int32_t type, RValue* out) override;  // the byte as a real
  void Peek(int32_t offset, int32_t type, RValue* out) override;
  void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// Inflates n bytes of a zlib stream into a new block of at most limit bytes (free with
// MemoryManager_Free); null, after a debug-console line, for a broken or cut stream or one
// that would pass the limit.
uint8_t* Buffer_Inflate(const uint8_t* bytes, int32_t n, int64_t limit, int32_t* outLength);
// Bytes per pixel of a surface format.
int32_t Surface_FormatPixelSize(int32_t format);

// Copies count bytes (all of them when negative) of a memory block of srcLength bytes from
// srcOffset into a buffer at destOffset. Either side may wrap; mayGrow lets a grow buffer
// take the range whole. Returns the end offset in the destination, or -1.
int32_t Buffer_CopyBytesIn(IBuffer* dest, const uint8_t* src, int32_t srcLength, int32_t srcOffset,
                           int32_t count, int32_t destOffset, bool mayGrow, bool destWraps,
                           bool srcWraps);
// The same into plain memory of destLength bytes.
int32_t Buffer_CopyBytesOut(uint8_t* dest, int32_t destLength, const uint8_t* src, int32_t srcLength,
                            int32_t srcOffset, int32_t count, int32_t destOffset, bool destWraps,
                            bool srcWraps);
