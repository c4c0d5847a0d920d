// Buffer table: slots in segments that never move, the lowest empty slot first, growth by doubling.
#include "engine/lib/buffer_table.h"

#include <atomic>

#include "engine/core/error.h"
#include "engine/lib/buffer.h"
#include "engine/platform/mutex.h"

namespace {

using Slot = std::atomic<IBuffer*>;

// Segment 0 holds slots 0..31 and segment k > 0 the slots 2^(k+4) .. 2^(k+5)-1, so each
// doubling adds one segment and a slot found by one thread never moves under another.
constexpr int32_t kSegments = 26;                    // the last one ends at 2^30 slots
constexpr int32_t kMaxCapacity = int32_t{1} << 30;   // doubling that would leave int32

std::atomic<Slot*> s_Segments[kSegments];
std::atomic<int32_t> s_Capacity{0};
// No slot below this is empty; kept under "Buffer_Alloc", so that an emptying during a search
// cannot be passed over.
int32_t s_FirstMaybeEmpty = 0;

constinit MutexSlot s_AllocLock{nullptr};
constinit MutexSlot s_BufferLock{nullptr};

// What a slot holds between its reservation and the store of its buffer: never dereferenced.
char s_ReservedMark;
IBuffer* Reserved() { return reinterpret_cast<IBuffer*>(&s_ReservedMark); }

int32_t SegmentOf(int32_t index, int32_t* offset) {
  if (index < BUFFER_TABLE_FIRST_CAPACITY) {
    *offset = index;
    return 0;
  }
  const int32_t top = 31 - __builtin_clz(static_cast<uint32_t>(index));
  *offset = index - (int32_t{1} << top);
  return top - 4;
}

// The slot of an index below the capacity the caller read.
Slot& SlotAt(int32_t index) {
  int32_t offset = 0;
  const int32_t k = SegmentOf(index, &offset);
  return s_Segments[k].load(std::memory_order_acquire)[offset];
}

void LowerFirstEmpty(int32_t index) {
  MutexLock lock(Buffer_GetAllocMutex());
  if (index < s_FirstMaybeEmpty) s_FirstMaybeEmpty = index;
}

void DeleteHeld(IBuffer* held) {
  if (held && held != Reserved()) delete held;
}

bool IsBufferType(int32_t type) { return type >= buffer_fixed && type <= buffer_vbuffer; }

IBuffer* MakeBuffer(int32_t size, int32_t type, int32_t alignment) {
  if (type == buffer_fast) return new Buffer_Fast(size, type, alignment);
  return new Buffer_Standard(size, type, alignment);
}

}  // namespace

Mutex* Buffer_GetMutex() { return Mutex_GetNamed(s_BufferLock, "g_pBufferMutex"); }
Mutex* Buffer_GetAllocMutex() { return Mutex_GetNamed(s_AllocLock, "Buffer_Alloc"); }

int32_t Buffer_AllocSlot() {
  MutexLock lock(Buffer_GetAllocMutex());
  const int32_t capacity = s_Capacity.load(std::memory_order_relaxed);
  for (int32_t i = s_FirstMaybeEmpty; i < capacity; ++i) {
    IBuffer* expected = nullptr;
    if (SlotAt(i).compare_exchange_strong(expected, Reserved(), std::memory_order_acq_rel)) {
      s_FirstMaybeEmpty = i + 1;
      return i;
    }
  }
  if (capacity >= kMaxCapacity) return -1;
  const int32_t grown = capacity == 0 ? BUFFER_TABLE_FIRST_CAPACITY : capacity * 2;
  int32_t offset = 0;
  const int32_t k = SegmentOf(capacity, &offset);
  Slot* segment = new Slot[grown - capacity]();  // every new slot empty
  segment[0].store(Reserved(), std::memory_order_relaxed);
  s_Segments[k].store(segment, std::memory_order_release);
  s_Capacity.store(grown, std::memory_order_release);
  s_FirstMaybeEmpty = capacity + 1;
  return capacity;
}

int32_t Buffer_Add(IBuffer* buffer) {
  const int32_t index = Buffer_AllocSlot();
  if (index < 0) {
    delete buffer;
    return -1;
  }
  SlotAt(index).store(buffer, std::memory_order_release);
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
  if (!IsBufferType(type)) {
    Error_Raise("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                "buffer_fast, buffer_vbuffer");
    return -1;
  }
  return Buffer_Add(MakeBuffer(size, type, alignment));
}

int32_t Buffer_CreateFromData(void* memory, int32_t size, bool owns, int32_t type,
                              int32_t alignment) {
  if (size < 0) size = 0;
  IBuffer* buffer;
  if (type == buffer_fast) {
    buffer = new Buffer_Fast(size, type, alignment);
    buffer->WriteArray(buffer_u8, static_cast<const uint8_t*>(memory), memory ? buffer->size : 0);
  } else {
    buffer = new Buffer_Standard(memory, size, type, alignment, owns);
  }
  buffer->usedSize = buffer->size;
  return Buffer_Add(buffer);
}

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= s_Capacity.load(std::memory_order_acquire)) return nullptr;
  IBuffer* held = SlotAt(index).load(std::memory_order_acquire);
  return held == Reserved() ? nullptr : held;
}

void Buffer_DestroyIndex(int32_t index) {
  if (index < 0 || index >= s_Capacity.load(std::memory_order_acquire)) return;
  DeleteHeld(SlotAt(index).exchange(nullptr, std::memory_order_acq_rel));
  LowerFirstEmpty(index);
}

void Buffer_DestroyAll() {
  const int32_t capacity = s_Capacity.load(std::memory_order_acquire);
  for (int32_t i = 0; i < capacity; ++i)
    DeleteHeld(SlotAt(i).exchange(nullptr, std::memory_order_acq_rel));
  LowerFirstEmpty(0);
}

void Buffer_FreeTable() {
  Buffer_DestroyAll();
  MutexLock lock(Buffer_GetAllocMutex());
  s_Capacity.store(0, std::memory_order_release);
  for (std::atomic<Slot*>& segment : s_Segments) delete[] segment.exchange(nullptr);
  s_FirstMaybeEmpty = 0;
}

int Buffer_WriteValue(int32_t index, int32_t type, const RValue* value) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    Error_Raise("Illegal Buffer Index %d", index);
    return BUFFER_FAILED;
  }
  return buffer->Write(type, value);
}

int Buffer_WriteBytesU8(int32_t index, const void* memory, int32_t count) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    Error_Raise("Illegal Buffer Index %d", index);
    return BUFFER_FAILED;
  }
  return buffer->WriteArray(buffer_u8, static_cast<const uint8_t*>(memory), count);
}

int32_t Buffer_CountInUse(int32_t* lastIndex, int32_t* capacity) {
  const int32_t slots = s_Capacity.load(std::memory_order_acquire);
  int32_t count = 0, last = -1;
  for (int32_t i = 0; i < slots; ++i) {
    if (SlotAt(i).load(std::memory_order_acquire)) {
      ++count;
      last = i;
    }
  }
  if (lastIndex) *lastIndex = last;
  if (capacity) *capacity = slots;
  return count;
}
