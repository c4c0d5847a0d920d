// Fuzz target: remote-debugger packets through ProcessDebugPacket over a connection that only
// records what it is sent. Input: packets back to back; each is handed over with every byte
// that follows it, as a read may bring them, until the connection is closed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/vm.h"
#include "engine/platform/console.h"
#include "engine/runner/debug/debugger.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

class FakeConnection : public DebugConnection {
 public:
  void Send(const uint8_t* bytes, size_t length) override {
    // Every reply carries the magic and its own length.
    Check(length >= 8);
    uint32_t magic = 0, total = 0;
    std::memcpy(&magic, bytes, 4);
    std::memcpy(&total, bytes + 4, 4);
    Check(magic == 0xBE11C0DEu && total == length);
  }
  void Close() override { closed = true; }
  bool closed = false;
};

DummyConsole s_Quiet;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_DebugConsole = &s_Quiet;
  g_ReleaseConsole = &s_Quiet;
  g_ErrorConsole = &s_Quiet;
  // Watch expressions are code from the wire: they must end, and stay small.
  g_VMStepLimit = 100000;
  g_VMIndexLimit = 100000;
  g_VMTextLimit = 1 << 20;
  Debug_Install();
  FakeConnection connection;
  std::vector<uint8_t> reply;
  Debug_Connected(&connection);
  size_t at = 0;
  while (at + 16 <= size && !connection.closed) {
    uint32_t total = 0;
    std::memcpy(&total, data + at + 8, 4);
    ProcessDebugPacket(&connection, &reply, data + at, size - at);
    at += total >= 16 && total <= size - at ? total : size - at;
  }
  Debug_ConnectionLost(&connection);
  Debug_Shutdown();
  return 0;
}
