// Little-endian primitives of the rollback state stream: a writer onto a byte buffer and a
// bounds-checked reader over bytes. Internal to the rollback state code.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/lib/buffer.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the state stream is little-endian in memory");

namespace rollback_stream {

class Writer {
 public:
  explicit Writer(IBuffer* b) : buffer(b) {}
  void Raw(const void* p, size_t n) { buffer->WriteBytes(p, 1, static_cast<int64_t>(n)); }
  void U8(uint8_t v) { Raw(&v, 1); }
  void I16(int16_t v) { Raw(&v, 2); }
  void I32(int32_t v) { Raw(&v, 4); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  // The text up to its first NUL, then a NUL; no text is the empty text.
  void Str(const char* text) {
    if (text) Raw(text, std::strlen(text));
    U8(0);
  }
  size_t Position() const { return static_cast<size_t>(buffer->position); }
  void PatchI32(size_t at, int32_t v) {
    if (at + 4 <= static_cast<size_t>(buffer->size)) std::memcpy(buffer->data + at, &v, 4);
  }
  IBuffer* buffer;
};

// Every read checks the bytes left; a failed read leaves ok false and answers 0.
class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
  bool Take(void* out, size_t n) {
    if (!ok || n > size - pos) {
      ok = false;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, data + pos, n);
    pos += n;
    return true;
  }
  uint8_t U8() { uint8_t v; Take(&v, 1); return v; }
  int16_t I16() { int16_t v; Take(&v, 2); return v; }
  int32_t I32() { int32_t v; Take(&v, 4); return v; }
  uint32_t U32() { uint32_t v; Take(&v, 4); return v; }
  uint64_t U64() { uint64_t v; Take(&v, 8); return v; }
  float F32() { float v; Take(&v, 4); return v; }
  double F64() { double v; Take(&v, 8); return v; }
  // A NUL-terminated text inside the bytes left; null (and ok false) when it has no end.
  const char* Str() {
    if (!ok) return nullptr;
    const void* end = std::memchr(data + pos, 0, size - pos);
    if (!end) {
      ok = false;
      return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(data + pos);
    pos = static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1;
    return text;
  }
  size_t Left() const { return size - pos; }

  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool ok = true;
};

// An open-addressing map for integer and pointer keys: one block, no allocation per entry
// (a state is written and read every frame).
template <typename K, typename V>
class FlatMap {
 public:
  V* Find(K key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  void Set(K key, V value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = Slot{key, value, true};
        ++count_;
        return;
      }
      if (s.key == key) {
        s.value = value;
        return;
      }
    }
  }
  size_t Count() const { return count_; }

 private:
  struct Slot {
    K key;
    V value;
    bool used;
  };
  size_t Home(K key) const {
    uint64_t k;
    if constexpr (std::is_pointer_v<K>) k = reinterpret_cast<uintptr_t>(key) >> 4;
    else k = static_cast<uint64_t>(static_cast<int64_t>(key));
    return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    count_ = 0;
    for (const Slot& s : old)
      if (s.used) Set(s.key, s.value);
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace rollback_stream
