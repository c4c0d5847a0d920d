// Little-endian byte sink for data files: appends, and patches words written earlier.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ByteWriter {
 public:
  size_t Position() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void Raw(const void* data, size_t size);
  void Zeros(size_t count) { bytes_.resize(bytes_.size() + count, 0); }

  // A word to be filled in later; returns its position.
  size_t Placeholder() { size_t at = Position(); U32(0); return at; }
  void PatchU32(size_t at, uint32_t v);
  uint32_t ReadU32(size_t at) const;

 private:
  std::vector<uint8_t> bytes_;
};
