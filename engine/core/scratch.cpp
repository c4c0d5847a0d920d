// Scratch arena: a base block plus a chain of overflow blocks, rewound every frame.
#include "engine/core/scratch.h"

#include <cstdint>
#include <cstring>

#include "engine/core/memory_manager.h"

namespace {

struct Overflow {
  Overflow* next;
};

uint8_t* s_Base;
size_t s_BaseCapacity;
size_t s_Capacity;  // grows past the base block's when a frame overflows
uint8_t* s_Cursor;
size_t s_Remaining;
Overflow* s_Overflow;

constexpr size_t kAlign = 16;  // values and doubles may live here
constexpr size_t kHeader = (sizeof(Overflow) + kAlign - 1) & ~(kAlign - 1);
// Past this a request cannot be rounded and grown by half without wrapping around.
constexpr size_t kLargest = (SIZE_MAX - kHeader) / 3;

}  // namespace

void* ScratchArena_Alloc(size_t n) {
  if (n > kLargest) {
    MemoryManager_ReportFailure(n);
    return nullptr;
  }
  n = (n + kAlign - 1) & ~(kAlign - 1);
  if (n == 0) n = kAlign;
  if (s_Remaining < n) {
    size_t cap = s_Capacity <= kLargest ? s_Capacity + s_Capacity / 2 : n;
    if (cap < n + n / 2) cap = n + n / 2;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(kHeader + cap, __FILE__, __LINE__, true));
    if (!block) return nullptr;
    reinterpret_cast<Overflow*>(block)->next = s_Overflow;
    s_Overflow = reinterpret_cast<Overflow*>(block);
    s_Capacity = cap;
    s_Cursor = block + kHeader;
    s_Remaining = cap;
  }
  void* p = s_Cursor;
  std::memset(p, 0, n);  // reused memory is handed out as clean as new
  s_Cursor += n;
  s_Remaining -= n;
  return p;
}

void ScratchArena_Reset() {
  while (s_Overflow) {
    Overflow* next = s_Overflow->next;
    MemoryManager_Free(s_Overflow);
    s_Overflow = next;
  }
  if (s_Capacity > s_BaseCapacity) {
    MemoryManager_Free(s_Base);
    s_Base = static_cast<uint8_t*>(MemoryManager_Alloc(s_Capacity, __FILE__, __LINE__, true));
    s_BaseCapacity = s_Base ? s_Capacity : 0;
    s_Capacity = s_BaseCapacity;
  }
  s_Cursor = s_Base;
  s_Remaining = s_BaseCapacity;
}

size_t ScratchArena_Capacity() { return s_Capacity; }
