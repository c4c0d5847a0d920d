// The reliable-datagram reader: the input is cut into datagrams (one byte naming the sender
// among four ports, a 16-bit little-endian length, then that many bytes, capped by what is
// left), each handed to Rely_Receive in a block of exactly its size, with the timers run after
// each. A payload offset must lie inside the datagram and match its type and CRC, and no
// sender's number may be delivered twice.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/net/reliable.h"
#include "engine/platform/console.h"

namespace {

class QuietConsole : public tagIConsole {
 public:
  const char* VOutput(const char*, va_list) override { return ""; }
};

uint32_t Word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietConsole quiet;
  tagIConsole* saved = g_DebugConsole;
  g_DebugConsole = &quiet;
  Rely_Reset();
  std::set<std::pair<int32_t, uint32_t>> delivered;
  size_t pos = 0;
  int count = 0;
  while (pos + 3 <= size && count < 4096) {
    const int32_t port = 9000 + data[pos] % 4;
    size_t length = data[pos + 1] | (static_cast<size_t>(data[pos + 2]) << 8);
    pos += 3;
    length = std::min(length, size - pos);
    std::vector<uint8_t> exact(data + pos, data + pos + length);
    pos += length;
    ++count;
    const int32_t n = static_cast<int32_t>(length);
    const int32_t offset = Rely_Receive(1, exact.empty() ? nullptr : exact.data(), n, "127.0.0.1", port);
    if (offset != -1) {
      if (offset > n || n < 8 || Crc32_Compute(exact.data() + 4, n - 4) != Word(exact.data())) abort();
      const uint8_t type = exact[4];
      if (!(type == RELY_PLAIN && offset == 8) && !(type == RELY_DATA && offset == 12)) abort();
      if (type == RELY_DATA && !delivered.emplace(port, Word(exact.data() + 8)).second) abort();
    }
    Rely_Update();
  }
  Rely_Reset();
  g_DebugConsole = saved;
  return 0;
}
