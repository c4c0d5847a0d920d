// IBuffer: construction, growth, seeking, alignment and the typed and byte reads and writes.
#include "engine/lib/buffer.h"

#include <cassert>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/lib/buffer_value.h"

namespace {

uint8_t* AlignUp(void* block, int32_t alignment) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(block);
  const uintptr_t a = static_cast<uintptr_t>(alignment);
  return reinterpret_cast<uint8_t*>((p + a - 1) & ~(a - 1));
}

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

// Positions are int32 fields; arithmetic on them is 64-bit and lands here.
int32_t ToPosition(int64_t p) {
  return p < 0 ? 0 : (p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p));
}

// Typed values are 1, 2, 4 or 8 bytes: fixed-size copies avoid a library call per value.
inline void CopyValueBytes(uint8_t* to, const uint8_t* from, int64_t n) {
  switch (n) {
    case 1: *to = *from; break;
    case 2: memcpy(to, from, 2); break;
    case 4: memcpy(to, from, 4); break;
    case 8: memcpy(to, from, 8); break;
    default:
      if (n > 0) memcpy(to, from, static_cast<size_t>(n));
      break;
  }
}

bool IsNumberType(int32_t t) { return t >= buffer_u8 && t <= buffer_text && t != buffer_string && t != buffer_text; }
bool IsTextType(int32_t t) { return t == buffer_string || t == buffer_text; }

}  // namespace

int32_t Buffer_TypeSize(int32_t type) {
  static const int32_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
  return type >= 1 && type <= 13 ? kSizes[type] : 0;
}

int32_t Buffer_EffectiveAlignment(int32_t requested) {
  int32_t a = 1;
  while (a < requested && a < BUFFER_MAX_ALIGNMENT) a <<= 1;
  return a;
}

IBuffer::IBuffer() {
  RValueFromReal(&scratchValue, 0.0);
  scratchValue.flags = 0;
}

IBuffer::IBuffer(int32_t size_, int32_t type_, int32_t alignment_) : IBuffer() {
  alignment = Buffer_EffectiveAlignment(alignment_);
  type = type_;
  // A size no buffer can have leaves an empty one rather than a short one.
  const int64_t want = size_ < 0 || size_ > MaxSize() ? 0 : size_;
  allocSize = static_cast<uint32_t>(want + alignment);
  rawBlock = VN_ALLOC_CLEAR(allocSize);
  if (rawBlock) {
    data = AlignUp(rawBlock, alignment);
    size = static_cast<int32_t>(want);
  }
}

IBuffer::IBuffer(void* memory, int32_t size_, int32_t type_, int32_t alignment_, bool owns)
    : IBuffer() {
  if (size_ < 0) size_ = 0;
  alignment = Buffer_EffectiveAlignment(alignment_);
  type = type_;
  rawBlock = memory;
  data = static_cast<uint8_t*>(memory);
  size = memory ? size_ : 0;
  allocSize = static_cast<uint32_t>(size) + static_cast<uint32_t>(alignment);
  ownsMemory = owns;
}

IBuffer::~IBuffer() {
  RValueDestroy(&scratchValue);
  if (ownsMemory) VN_FREE(rawBlock);
  rawBlock = nullptr;
  data = nullptr;
  size = 0;
  allocSize = 0;
  position = 0;
  usedSize = 0;
}

Buffer_Standard::~Buffer_Standard() = default;

void IBuffer::MarkUsed(int64_t end) {
  const int64_t used = Min(Max(usedSize, end), size);
  usedSize = static_cast<int32_t>(used);
}

bool IBuffer::Resize(int64_t newSize) {
  if (newSize < 0 || newSize > MaxSize()) return false;
  const uint32_t request = static_cast<uint32_t>(newSize + alignment);
  void* block = VN_ALLOC_CLEAR(request);
  if (!block) return false;  // the buffer keeps its old bytes
  uint8_t* aligned = AlignUp(block, alignment);
  const int64_t keep = Min(size, newSize);
  if (keep > 0) memcpy(aligned, data, static_cast<size_t>(keep));
  if (ownsMemory) VN_FREE(rawBlock);
  rawBlock = block;
  allocSize = request;
  data = aligned;
  size = static_cast<int32_t>(newSize);
  ownsMemory = true;
  if (position >= size) {
    position = 0;
    wrapPhase = 0;
  }
  MarkUsed(position);
  return true;
}

bool IBuffer::ResizeRebasing(int64_t newSize, const uint8_t** source) {
  const uintptr_t old = reinterpret_cast<uintptr_t>(data);
  const uintptr_t at = reinterpret_cast<uintptr_t>(*source);
  const bool inside = data && at >= old && at < old + static_cast<uintptr_t>(size);
  if (!Resize(newSize)) return false;
  if (inside) *source = data + (at - old);
  return true;
}

bool IBuffer::GrowToHold(int64_t end) {
  const int64_t limit = MaxSize();
  if (end > limit) return false;
  int64_t grown = size > 0 ? size : 4;
  while (grown < end) grown *= 2;
  return Resize(Min(grown, limit));  // the last doubling may overshoot what a buffer can hold
}

int32_t IBuffer::Seek(int32_t origin, int32_t offset) {
  switch (origin) {
    case 0:
      wrapPhase = 0;
      position = offset > 0 ? offset : 0;
      break;
    case 1: {
      int64_t p = static_cast<int64_t>(position) + offset;
      if (type != buffer_wrap) {
        position = ToPosition(p);
        break;
      }
      if (size <= 0) {
        position = 0;
        break;
      }
      // Each whole lap round the buffer shifts the grid by size mod alignment.
      const int64_t s = size, a = alignment, step = s % a;
      if (p < 0) {
        const int64_t laps = (-p + s - 1) / s;
        p += laps * s;
        wrapPhase = static_cast<int32_t>(((wrapPhase - (laps % a) * step) % a + a) % a);
      } else if (p >= s) {
        const int64_t laps = p / s;
        p -= laps * s;
        wrapPhase = static_cast<int32_t>((wrapPhase + (laps % a) * step) % a);
      }
      position = static_cast<int32_t>(p);
      break;
    }
    case 2: {
      wrapPhase = 0;
      const int64_t back = Min(Max(offset, 0), size);
      position = static_cast<int32_t>(size - back);
      break;
    }
    default: break;
  }
  return position;
}

bool IBuffer::AlignPosition() {
  const int64_t a = alignment;
  const int64_t phase = wrapPhase;
  int64_t p = ((position + phase + a - 1) & ~(a - 1)) - phase;
  if (type == buffer_wrap && size > 0 && p >= size) {
    const int64_t laps = p / size;
    p -= laps * size;
    wrapPhase = static_cast<int32_t>((phase + (laps % a) * (size % a)) % a);
  }
  position = ToPosition(p);  // stored whether or not the access then fits
  return p < size;
}

void IBuffer::StreamWrapped(uint8_t* mem, int64_t n, bool toBuffer) {
  assert(position >= 0 && position < size);
  while (n > 0) {
    const int64_t piece = Min(n, static_cast<int64_t>(size) - position);
    if (toBuffer) {
      memcpy(data + position, mem, static_cast<size_t>(piece));
      MarkUsed(static_cast<int64_t>(position) + piece);
    } else {
      memcpy(mem, data + position, static_cast<size_t>(piece));
    }
    mem += piece;
    n -= piece;
    position += static_cast<int32_t>(piece);
    if (position == size) {
      position = 0;
      wrapPhase = static_cast<int32_t>((wrapPhase + size % alignment) % alignment);
    }
  }
}

void IBuffer::PutRing(int64_t at, const uint8_t* src, int64_t n, bool write) {
  assert(at >= 0 && (at < size || n == 0));
  while (n > 0) {
    const int64_t piece = Min(n, size - at);
    if (write) {
      if (src) memcpy(data + at, src, static_cast<size_t>(piece));
      else memset(data + at, 0, static_cast<size_t>(piece));
    }
    MarkUsed(at + piece);
    if (src) src += piece;
    n -= piece;
    at = 0;
  }
}

int IBuffer::Write(int32_t dataType, const RValue* value) {
  const bool inside = AlignPosition();
  if (!inside && type != buffer_grow) return BUFFER_NO_ROOM;  // also a wrap buffer of size 0
  BufferBytes v;
  if (!Buffer_EncodeValue(dataType, value, false, &v)) return BUFFER_FAILED;
  if (type == buffer_wrap) {
    // The value may be a string longer than the whole buffer; only its tail survives.
    StreamWrapped(const_cast<uint8_t*>(v.bytes), v.n, true);
    return BUFFER_OK;
  }
  const int64_t end = static_cast<int64_t>(position) + v.n;
  if (end > size && (type != buffer_grow || !GrowToHold(end))) return BUFFER_NO_ROOM;
  CopyValueBytes(data + position, v.bytes, v.n);
  position = static_cast<int32_t>(end);
  MarkUsed(end);
  return BUFFER_OK;
}

int IBuffer::WriteArray(int32_t dataType, const uint8_t* bytes, int32_t count) {
  if (dataType != buffer_u8) return BUFFER_NOT_ALLOWED;
  if (count < 0 || (count > 0 && !bytes)) return BUFFER_FAILED;
  const int64_t end = static_cast<int64_t>(position) + count;
  if (end > size) {
    if (type != buffer_grow || end > MaxSize()) return BUFFER_NO_ROOM;
    if (!ResizeRebasing(Min(Max(2 * static_cast<int64_t>(size), end), MaxSize()), &bytes))
      return BUFFER_NO_ROOM;
  }
  if (count > 0) memmove(data + position, bytes, static_cast<size_t>(count));
  position = static_cast<int32_t>(end);
  MarkUsed(end);
  return BUFFER_OK;
}

// The text from at (0 <= at <= size) up to its zero or the end; returns its length.
static int64_t ReadTextAt(const IBuffer* b, int64_t at, RValue* out) {
  const int64_t room = b->size - at;
  const uint8_t* start = b->data + at;
  const void* zero = room > 0 ? memchr(start, 0, static_cast<size_t>(room)) : nullptr;
  const int64_t len = zero ? static_cast<const uint8_t*>(zero) - start : room;
  Buffer_DecodeText(start, len, out);
  return len;
}

int IBuffer::Read(int32_t dataType, RValue* out) {
  RValueAssignReal(out, 0.0);
  if (!AlignPosition()) {
    out->val = -3.0;
    return BUFFER_FAILED;
  }
  if (IsTextType(dataType)) {
    // Past the zero, or one past the end when none came: texts do not wrap.
    position = ToPosition(position + ReadTextAt(this, position, out) + 1);
    return BUFFER_OK;
  }
  const int32_t n = Buffer_TypeSize(dataType);
  if (type != buffer_wrap && static_cast<int64_t>(position) + n > size) {
    out->val = -3.0;
    return BUFFER_FAILED;
  }
  uint8_t bytes[8];
  const uint8_t* at = data + position;
  if (type == buffer_wrap) {
    StreamWrapped(bytes, n, false);
    at = bytes;
  } else {
    position += n;
  }
  if (!IsNumberType(dataType)) return BUFFER_FAILED;  // out stays the real 0
  Buffer_DecodeValue(dataType, at, out);
  return BUFFER_OK;
}

void IBuffer::Peek(int32_t offset, int32_t dataType, RValue* out) {
  if (offset < 0) return;
  int64_t at = offset;
  const int32_t n = Buffer_TypeSize(dataType);
  if (type == buffer_wrap) {
    if (size <= 0) return;
    at %= size;
  } else if (at > static_cast<int64_t>(size) - n) {
    return;
  }
  if (IsTextType(dataType)) {
    ReadTextAt(this, at, out);
    return;
  }
  RValueAssignReal(out, 0.0);
  if (!IsNumberType(dataType)) return;
  uint8_t bytes[8];
  for (int32_t i = 0; i < n; ++i) bytes[i] = data[(at + i) % size];
  Buffer_DecodeValue(dataType, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t dataType, const RValue* value) {
  if (offset < 0) return;
  BufferBytes v;
  if (!Buffer_EncodeValue(dataType, value, false, &v)) return;
  int64_t at = offset;
  if (type == buffer_wrap) {
    if (size <= 0) return;
    PutRing(at % size, v.bytes, v.n, true);
    return;
  }
  if (at > size - v.n) return;
  if (v.n > 0) memcpy(data + at, v.bytes, static_cast<size_t>(v.n));
  MarkUsed(at + v.n);
}

int64_t IBuffer::ReadBytes(void* dest, int64_t itemSize, int64_t itemCount) {
  int64_t n;
  if (itemSize <= 0 || itemCount <= 0 || __builtin_mul_overflow(itemSize, itemCount, &n) || !dest)
    return 0;
  uint8_t* out = static_cast<uint8_t*>(dest);
  if (type == buffer_wrap) {
    if (size <= 0) return 0;
    int64_t p = position % size;
    for (int64_t left = n; left > 0;) {
      const int64_t piece = Min(left, size - p);
      memcpy(out, data + p, static_cast<size_t>(piece));
      out += piece;
      left -= piece;
      p += piece;
      if (left > 0) p = 0;
    }
    position = static_cast<int32_t>(p);
    return n;
  }
  const int64_t p = position;  // never negative
  if (p >= size) return 0;
  n = Min(n, size - p);
  memcpy(out, data + p, static_cast<size_t>(n));
  position = static_cast<int32_t>(p + n);
  return n;
}

int64_t IBuffer::WriteBytes(const void* src, int64_t itemSize, int64_t itemCount) {
  int64_t n = 0;
  if (itemSize > 0 && itemCount > 0 && __builtin_mul_overflow(itemSize, itemCount, &n)) return 0;
  if (n <= 0 || !src) {
    MarkUsed(position);
    return 0;
  }
  const uint8_t* in = static_cast<const uint8_t*>(src);
  int64_t p = position;
  if (type == buffer_grow) {
    if (p + n > MaxSize()) return 0;
    if (size < p + n && !ResizeRebasing(p + n, &in)) return 0;
  } else if (size <= 0) {
    return 0;
  } else if (type == buffer_wrap) {
    p %= size;
    if (p + n > size) {
      for (int64_t left = n; left > 0;) {
        const int64_t piece = Min(left, size - p);
        memmove(data + p, in, static_cast<size_t>(piece));
        MarkUsed(p + piece);
        in += piece;
        left -= piece;
        p += piece;
        if (left > 0) p = 0;
      }
      position = static_cast<int32_t>(p);
      return n;
    }
  } else {
    if (p >= size) return 0;
    n = Min(n, size - p);
  }
  memmove(data + p, in, static_cast<size_t>(n));
  position = static_cast<int32_t>(p + n);
  MarkUsed(position);
  return n;
}

int IBuffer::WriteString(const char* text) {
  RValueSetString(&scratchValue, text);
  const int result = Write(buffer_string, &scratchValue);
  RValueFree(&scratchValue);
  scratchValue.v64 = 0;
  scratchValue.kind = RVK_UNDEFINED;
  return result;
}

char* IBuffer::ReadString() {
  char* copy = nullptr;
  if (Read(buffer_string, &scratchValue) == BUFFER_OK && RValueKindOf(&scratchValue) == RVK_STRING &&
      scratchValue.pRefString && scratchValue.pRefString->text)
    copy = MemoryManager_StrDup(scratchValue.pRefString->text);
  RValueDestroy(&scratchValue);
  scratchValue.v64 = 0;
  scratchValue.kind = RVK_UNDEFINED;
  return copy;
}
