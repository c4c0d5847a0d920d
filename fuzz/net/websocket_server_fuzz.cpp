// The WebSocket server side's parsers: the upgrade request check, and the frame decoder that
// reads a server's clients. The decoder must give the same messages, pings and closes whether
// the bytes come at once or cut in pieces, never a message above its limit, and never read
// past the bytes it was given (the sanitizers watch that).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/net/websocket_frame.h"

namespace {

constexpr uint64_t kLimit = 4096;

std::vector<std::string> Decode(const uint8_t* data, size_t size, size_t piece) {
  WebSocketDecoder d;
  std::vector<std::string> items;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    // Each piece from a copy of its own, so a read past it is a read past a block.
    std::vector<uint8_t> copy(data + at, data + at + n);
    d.Append(copy.data(), copy.size());
    for (;;) {
      const WebSocketDecoder::Item item = d.Next(kLimit);
      if (item.kind == WebSocketDecoder::kNone) break;
      if (item.kind == WebSocketDecoder::kMessage && item.length > kLimit) abort();
      std::string line = std::to_string(item.kind) + ":" + std::to_string(item.text) + ":" +
                         std::to_string(item.closeCode) + ":";
      if (item.data) line.append(reinterpret_cast<const char*>(item.data), item.length);
      items.push_back(line);
      if (item.kind != WebSocketDecoder::kMessage && item.kind != WebSocketDecoder::kPing) return items;
    }
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> request(data, data + size);
  std::string key;
  const size_t end = WebSocket_HeaderEnd(request.data(), request.size());
  if (!WebSocket_CheckUpgradeRequest(request.data(), end ? end : request.size(), &key))
    WebSocket_AcceptValue(key.data(), key.size());
  const std::vector<std::string> whole = Decode(data, size, size ? size : 1);
  for (size_t piece : {size_t{1}, size_t{3}, size_t{7}})
    if (Decode(data, size, piece) != whole) abort();
  return 0;
}
