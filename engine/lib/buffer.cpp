// IBuffer: construction, growth, seeking and the typed reads and writes.
#include "engine/lib/buffer.h"

#include <climits>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"

namespace {

int32_t EffectiveAlignment(int32_t requested) {
  const int32_t low = requested & 0x1FF;
  int32_t a = 1;
  while (a < low) a <<= 1;
  return a;
}

uint8_t* AlignUp(void* block, int32_t alignment) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(block);
  const uintptr_t a = static_cast<uintptr_t>(alignment);
  return reinterpret_cast<uint8_t*>((p + a - 1) & ~(a - 1));
}

// Reals outside the int64 range (and NaN) have no integer value; they count as 0.
int64_t RealToInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
  return static_cast<int64_t>(d);
}

bool ValueToInt64(const RValue* v, int64_t* out) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
    case RVK_BOOL: *out = RealToInt64(v->val); return true;
    case RVK_INT32: *out = v->v32; return true;
    case RVK_INT64:
    case RVK_PTR: *out = v->v64; return true;
    default: return false;
  }
}

bool ValueToReal(const RValue* v, double* out) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
    case RVK_BOOL: *out = v->val; return true;
    case RVK_INT32: *out = v->v32; return true;
    case RVK_INT64: *out = static_cast<double>(v->v64); return true;
    default: return false;
  }
}

}  // namespace

int32_t Buffer_TypeSize(int32_t type) {
  static const int32_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
  return type >= 1 && type <= 13 ? kSizes[type] : 0;
}

IBuffer::IBuffer() { RValueFromReal(&scratchValue, 0.0); scratchValue.flags = 0; }

IBuffer::IBuffer(int32_t size_, int32_t type_, int32_t alignment_) : IBuffer() {
  if (size_ < 0) size_ = 0;
  alignment = EffectiveAlignment(alignment_);
  type = type_;
  allocSize = static_cast<uint32_t>(size_) + static_cast<uint32_t>(alignment);
  rawBlock = VN_ALLOC_CLEAR(allocSize);
  if (rawBlock) {
    data = AlignUp(rawBlock, alignment);
    size = size_;
  }
}

IBuffer::IBuffer(void* memory, int32_t size_, int32_t type_, int32_t alignment_, bool owns)
    : IBuffer() {
  if (size_ < 0) size_ = 0;
  alignment = EffectiveAlignment(alignment_);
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

void IBuffer::Resize(int32_t newSize) {
  if (newSize < 0) newSize = 0;
  const uint32_t request = static_cast<uint32_t>(newSize) + static_cast<uint32_t>(alignment);
  void* block = VN_ALLOC_CLEAR(request);
  if (!block) return;  // the buffer keeps its old bytes
  uint8_t* aligned = AlignUp(block, alignment);
  const int32_t keep = size < newSize ? size : newSize;
  if (keep > 0) memcpy(aligned, data, static_cast<size_t>(keep));
  if (ownsMemory) VN_FREE(rawBlock);
  rawBlock = block;
  allocSize = request;
  data = aligned;
  size = newSize;
  ownsMemory = true;
  if (position >= size) {
    position = 0;
    wrapPhase = 0;
  }
  const int32_t used = usedSize > position ? usedSize : position;
  usedSize = used < size ? used : size;
}

int32_t IBuffer::Seek(int32_t origin, int32_t offset) {
  switch (origin) {
    case 0:
      wrapPhase = 0;
      position = offset > 0 ? offset : 0;
      break;
    case 1: {
      const int64_t p = static_cast<int64_t>(position) + offset;
      position = p < 0 ? 0 : (p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p));
      break;
    }
    case 2: {
      wrapPhase = 0;
      const int32_t back = offset > 0 ? offset : 0;
      position = size - (back < size ? back : size);
      break;
    }
    default: break;
  }
  return position;
}

// Rounds the position up to the alignment grid; false when that leaves no room to grow into.
static bool AlignPosition(IBuffer* b) {
  const int64_t a = b->alignment;
  const int64_t p = (static_cast<int64_t>(b->position) + a - 1) / a * a;
  if (p > INT32_MAX) return false;
  b->position = static_cast<int32_t>(p);
  return true;
}

int IBuffer::Write(int32_t dataType, const RValue* value) {
  if (type == buffer_wrap) return BUFFER_FAILED;  // wrapping arrives with the buffer table
  if (!AlignPosition(this)) return BUFFER_NO_ROOM;
  uint8_t bytes[8];
  const uint8_t* src = bytes;
  int64_t n = 0;
  int64_t i = 0;
  double d = 0;
  switch (dataType) {
    case buffer_u32:
    case buffer_s32: {
      if (!ValueToInt64(value, &i)) return BUFFER_FAILED;
      const uint32_t u = static_cast<uint32_t>(i);
      memcpy(bytes, &u, 4);
      n = 4;
      break;
    }
    case buffer_u64:
      if (!ValueToInt64(value, &i)) return BUFFER_FAILED;
      memcpy(bytes, &i, 8);
      n = 8;
      break;
    case buffer_f64:
      if (!ValueToReal(value, &d)) return BUFFER_FAILED;
      memcpy(bytes, &d, 8);
      n = 8;
      break;
    case buffer_string: {
      if (RValueKindOf(value) != RVK_STRING) return BUFFER_FAILED;
      // A string value without a record or text passes as the empty text.
      const RefString* s = value->pRefString;
      src = reinterpret_cast<const uint8_t*>(s && s->text ? s->text : "");
      n = static_cast<int64_t>(strlen(reinterpret_cast<const char*>(src))) + 1;
      break;
    }
    default: return BUFFER_FAILED;  // the other data types arrive with the buffer table
  }
  const int64_t end = static_cast<int64_t>(position) + n;
  if (end > size) {
    if (type != buffer_grow) return BUFFER_NO_ROOM;
    int64_t grown = size > 0 ? size : 4;
    while (grown < end) grown *= 2;
    if (grown > INT32_MAX - alignment) return BUFFER_NO_ROOM;
    Resize(static_cast<int32_t>(grown));
    if (size < end) return BUFFER_NO_ROOM;
  }
  memcpy(data + position, src, static_cast<size_t>(n));
  position = static_cast<int32_t>(end);
  if (usedSize < position) usedSize = position;
  return BUFFER_OK;
}

int IBuffer::Read(int32_t dataType, RValue* out) {
  RValueAssignReal(out, 0.0);
  if (type == buffer_wrap) return BUFFER_FAILED;
  if (!AlignPosition(this) || position >= size) {
    out->val = -3.0;
    return BUFFER_FAILED;
  }
  const uint8_t* at = data + position;
  if (dataType == buffer_string || dataType == buffer_text) {
    const void* zero = memchr(at, 0, static_cast<size_t>(size - position));
    const int32_t len = zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - at)
                             : size - position;
    RefString* s = RefString_CreateBytes(reinterpret_cast<const char*>(at), len);
    RValueAssignStringRecord(out, s);
    if (s) RefString_Release(s);
    position += len + 1;  // one past size when no zero ended the text
    return BUFFER_OK;
  }
  const int32_t n = Buffer_TypeSize(dataType);
  if (static_cast<int64_t>(position) + n > size) {
    out->val = -3.0;
    return BUFFER_FAILED;
  }
  switch (dataType) {
    case buffer_u32: {
      uint32_t u;
      memcpy(&u, at, 4);
      RValueAssignInt64(out, u);
      break;
    }
    case buffer_s32: {
      int32_t s;
      memcpy(&s, at, 4);
      out->v64 = 0;
      out->v32 = s;
      out->kind = RVK_INT32;
      break;
    }
    case buffer_f64: memcpy(&out->val, at, 8); break;
    case buffer_u64: {
      int64_t i;
      memcpy(&i, at, 8);
      RValueAssignInt64(out, i);
      break;
    }
    default: return BUFFER_FAILED;  // out stays the real 0
  }
  position += n;
  return BUFFER_OK;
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
