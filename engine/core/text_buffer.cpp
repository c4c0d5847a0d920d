// TextBuffer: growing by half again, and printing values into it.
#include "engine/core/text_buffer.h"

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/value_text.h"

namespace {

int64_t HalfAgain(int64_t n) { return n + n / 2; }

// Frees the print block however the print ends, a raised error included.
struct PrintBlock {
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  PrintBlock() {
    start = static_cast<char*>(VN_ALLOC(256));
    if (start) {
      start[0] = '\0';
      capacity = 256;
    }
    write = start;
  }
  ~PrintBlock() { VN_FREE(start); }
  PrintBlock(const PrintBlock&) = delete;
  PrintBlock& operator=(const PrintBlock&) = delete;
};

}  // namespace

char* TextBuffer_Reserve(TextBuffer* buffer, int32_t n) {
  if (n < 0) return nullptr;
  const int64_t length = buffer->length;
  const int64_t capacity = buffer->capacity;
  if (buffer->data && capacity - length - 1 >= n) return buffer->data + length;
  const int64_t need = length + n + 1;
  if (need > INT32_MAX) return nullptr;
  int64_t grown = buffer->data ? HalfAgain(capacity) : HalfAgain(n);
  if (grown - length - 1 < n) grown = HalfAgain(length + n);
  if (grown < need) grown = need;  // half again of a very small request is not enough
  if (grown > INT32_MAX) grown = INT32_MAX;
  char* block = static_cast<char*>(VN_ALLOC(static_cast<size_t>(grown)));
  if (!block) return nullptr;
  if (buffer->data) std::memcpy(block, buffer->data, static_cast<size_t>(length) + 1);
  else block[0] = '\0';
  VN_FREE(buffer->data);
  buffer->data = block;
  buffer->capacity = static_cast<int32_t>(grown);
  return block + length;
}

void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* value) {
  PrintBlock print;
  if (!print.start) return;
  RValueAppendText(&print.write, &print.start, &print.capacity, value);
  const size_t n = static_cast<size_t>(print.write - print.start);
  if (n >= INT32_MAX) return;
  char* at = TextBuffer_Reserve(buffer, static_cast<int32_t>(n) + 1);
  if (!at) return;
  std::memcpy(at, print.start, n);
  buffer->length += static_cast<int32_t>(n);
  buffer->data[buffer->length] = '\0';
}

void TextBuffer_Free(TextBuffer* buffer) {
  VN_FREE(buffer->data);
  buffer->data = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
}
