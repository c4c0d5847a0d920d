// Hand-laid data-file bytes for the loader's tests: little-endian words, chunks with their
// sizes filled in afterwards, and texts whose offsets the test keeps.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace databytes {

struct Bytes {
  std::vector<uint8_t> b;

  uint32_t Size() const { return static_cast<uint32_t>(b.size()); }
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Zeros(uint32_t n) { b.insert(b.end(), n, 0); }
  void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
  // The text and its NUL; answers the text's offset.
  uint32_t Text(const char* t) {
    const uint32_t at = Size();
    b.insert(b.end(), t, t + std::strlen(t) + 1);
    return at;
  }
  void Set32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t Get32(uint32_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (8 * i);
    return v;
  }
  // A chunk head with its size left open; End fills it in. Answers the head's offset.
  uint32_t Begin(const char* tag) {
    const uint32_t at = Size();
    Tag(tag);
    U32(0);
    return at;
  }
  void End(uint32_t head) { Set32(head + 4, Size() - head - 8); }
  // Payload offset of a chunk begun at head.
  static uint32_t Payload(uint32_t head) { return head + 8; }
};

}  // namespace databytes
