// The remote debugger's wire: a reader over one request that never reads past its bytes, and
// a writer that appends little-endian words, strings and count placeholders to a reply.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DebugReader {
 public:
  DebugReader(const uint8_t* bytes, size_t length) : p_(bytes), left_(length) {}

  // Each read fails (and keeps failing) once the request has too few bytes left.
  bool U32(uint32_t* out) { return Take(out, 4); }
  bool S32(int32_t* out) { return Take(out, 4); }
  bool U64(uint64_t* out) { return Take(out, 8); }
  bool F64(double* out) { return Take(out, 8); }
  // A count of items each at least itemBytes long: refused when they could not all fit.
  bool Count(uint32_t* out, size_t itemBytes) {
    if (!U32(out)) return false;
    if (itemBytes > 0 && *out > left_ / itemBytes) return Fail();
    return true;
  }
  // u32 length, then that many bytes.
  bool Block(std::vector<uint8_t>* out) {
    uint32_t n = 0;
    if (!Count(&n, 1)) return false;
    out->assign(p_, p_ + n);
    p_ += n;
    left_ -= n;
    return true;
  }
  // A byte block read as text (up to its first zero).
  bool Text(std::string* out) {
    std::vector<uint8_t> bytes;
    if (!Block(&bytes)) return false;
    out->assign(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
  }
  size_t Left() const { return left_; }
  bool Failed() const { return failed_; }
  const uint8_t* Here() const { return p_; }

 private:
  bool Take(void* out, size_t n) {
    if (failed_ || left_ < n) return Fail();
    std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }
  bool Fail() {
    failed_ = true;
    left_ = 0;
    return false;
  }
  const uint8_t* p_;
  size_t left_;
  bool failed_ = false;
};

class DebugWriter {
 public:
  explicit DebugWriter(std::vector<uint8_t>* out) : out_(out) {}
  void U16(uint16_t v) { Put(&v, 2); }
  void U32(uint32_t v) { Put(&v, 4); }
  void S32(int32_t v) { Put(&v, 4); }
  void U64(uint64_t v) { Put(&v, 8); }
  void F32(float v) { Put(&v, 4); }
  void F64(double v) { Put(&v, 8); }
  void Bytes(const void* p, size_t n) { Put(p, n); }
  // u32 length with the zero, the text and its zero; null is sent as "<null>".
  void String(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(static_cast<uint32_t>(n + 1));
    Put(text, n);
    const char zero = 0;
    Put(&zero, 1);
  }
  size_t Placeholder() {
    const size_t at = out_->size();
    U32(0);
    return at;
  }
  void Patch(size_t at, uint32_t v) { std::memcpy(out_->data() + at, &v, 4); }
  size_t Size() const { return out_->size(); }
  std::vector<uint8_t>& Out() { return *out_; }

 private:
  // Grow then copy: GCC 12's optimised builds warn falsely about an insert of a few bytes.
  void Put(const void* p, size_t n) {
    if (n == 0) return;
    const size_t at = out_->size();
    out_->resize(at + n);
    std::memcpy(out_->data() + at, p, n);
  }
  std::vector<uint8_t>* out_;
};
