// Fuzz target: inflating untrusted bytes as a buffer's zlib stream. Output never passes the
// limit, and whatever inflates compresses and inflates back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/lib/buffer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int64_t kLimit = 1 << 20;  // small enough that a bomb reaches it quickly

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  int32_t n = -1;
  uint8_t* out = Buffer_Inflate(data, static_cast<int32_t>(size), kLimit, &n);
  if (!out) {
    Check(n == 0);
    return 0;
  }
  Check(n >= 0 && n <= kLimit);
  if (n == 0) {
    VN_FREE(out);
    return 0;
  }
  // Back through a buffer's own operations.
  Buffer_Standard buffer(out, n, buffer_grow, 1, true);
  buffer.usedSize = n;
  int32_t packedLength = 0;
  uint8_t* packed = buffer.Compress(0, -1, &packedLength);
  Check(packed && packedLength > 0);
  int32_t again = 0;
  uint8_t* back = Buffer_Inflate(packed, packedLength, kLimit, &again);
  Check(back && again == n && std::memcmp(back, buffer.data, static_cast<size_t>(n)) == 0);
  VN_FREE(back);
  VN_FREE(packed);
  return 0;
}
