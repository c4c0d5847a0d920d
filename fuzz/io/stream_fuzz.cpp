// Fuzz target: the stream readers and zlib stream decompression over arbitrary bytes, driven by
// the bytes themselves. No read may leave the block or allocate more than the stream holds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/io/stream.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  g_StreamInflateLimit = 4 << 20;
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  CStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
  const int64_t n = s.size;
  switch (mode % 3) {
    case 0: {  // a sequence of reads; each byte of the mode chooses the next
      for (int step = 0; step < 64 && s.position >= 0 && s.position < n; ++step) {
        const int64_t before = s.position;
        switch (((mode >> 2) + step) & 3) {
          case 0: {
            char* text = s.ReadString();
            if (text) Check(static_cast<int64_t>(std::strlen(text)) <= n);
            MemoryManager_Free(text);
            break;
          }
          case 1: s.ReadInteger(); break;
          case 2: s.ReadDouble(); break;
          default: s.Seek(static_cast<int8_t>(s.ReadInteger() & 0xFF), 1); break;
        }
        Check(s.position >= before - 128 && s.position <= n);
      }
      break;
    }
    case 1: {  // hex text in, hex text out
      std::string text(bytes.begin(), bytes.end());
      CStream h(0);
      h.FromHex(text.c_str());
      Check(h.size * 2 <= static_cast<int64_t>(text.size()));
      h.position = h.size;
      char* hex = h.ToHex();
      if (hex) Check(static_cast<int64_t>(std::strlen(hex)) == h.size * 2);
      MemoryManager_Free(hex);
      break;
    }
    default: {
      CStream* out = ZDecompressStream(&s);
      Check(s.position <= n);
      if (out) {
        Check(out->size <= g_StreamInflateLimit && out->position == 0);
        delete out;
      }
      break;
    }
  }
  return 0;
}
