// WebSocket wire forms (RFC 6455): frame headers, the frame encoders, the message decoder
// that both our server's clients and our client read with, and the opening handshake's
// request and response checks. Plain functions over the bytes at hand; nothing here reads
// past what it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t WS_OP_CONTINUATION = 0;
constexpr uint8_t WS_OP_TEXT = 1;
constexpr uint8_t WS_OP_BINARY = 2;
constexpr uint8_t WS_OP_CLOSE = 8;
constexpr uint8_t WS_OP_PING = 9;
constexpr uint8_t WS_OP_PONG = 10;

// The longest upgrade request or response we collect.
constexpr size_t WS_MAX_HANDSHAKE = 8192;

struct WebSocketFrameHeader {
  uint8_t first = 0;  // FIN, reserved bits and opcode as sent
  bool fin = false;
  uint8_t opcode = 0;
  bool masked = false;
  uint8_t mask[4] = {};
  uint64_t payloadLength = 0;
  size_t headerLength = 0;  // bytes before the payload, masking key included
};

// 1: the header is whole and filled in; 0: more bytes are needed; -1: a 64-bit length with
// its top bit set, which no sender may use.
int WebSocket_ParseFrameHeader(const uint8_t* bytes, size_t available, WebSocketFrameHeader* out);

// One unmasked, unfragmented data frame (server to client). size: in the capacity, out the
// frame's length; false (nothing written) when the capacity is too small.
bool WebSocket_EncodeFrame(uint8_t* out, size_t* size, const uint8_t* payload, size_t n, bool asText);
// Appends one frame with the given first byte, masked with mask when it is not null.
void WebSocket_AppendFrame(std::vector<uint8_t>* out, uint8_t first, const uint8_t* payload, size_t n,
                           const uint8_t* mask);

// The Sec-WebSocket-Accept value for a key: Base64 of SHA-1 of key + the RFC's GUID.
std::string WebSocket_AcceptValue(const char* key, size_t length);

// Where the header block of an HTTP message ends (just after its blank line), or 0 while it
// has not arrived.
size_t WebSocket_HeaderEnd(const uint8_t* bytes, size_t length);
// Checks an upgrade request. Null on success with the key filled in; otherwise the reason.
const char* WebSocket_CheckUpgradeRequest(const uint8_t* bytes, size_t length, std::string* key);
// Checks the server's answer to our upgrade request (the whole header block). Null on
// success; otherwise the reason.
const char* WebSocket_CheckUpgradeResponse(const uint8_t* bytes, size_t length, const std::string& accept);

// Turns received bytes into whole messages and control frames. Data frames are unmasked when
// masked; fragments are put together; a frame cut short waits for the next bytes.
class WebSocketDecoder {
 public:
  enum Kind { kNone, kMessage, kPing, kClose, kUnknown, kTooLarge, kBadFrame };
  struct Item {
    Kind kind = kNone;
    const uint8_t* data = nullptr;  // message or ping payload, valid until the next Append or Next
    size_t length = 0;
    bool text = false;
    uint8_t first = 0;      // the frame's first byte (ping, unknown opcode)
    int32_t closeCode = -1;  // the close frame's status, -1 for none
    size_t left = 0;         // unknown opcode: the bytes that were left
  };

  void Append(const uint8_t* bytes, size_t length);
  // The next item from the bytes at hand. A message or fragment above limit gives kTooLarge;
  // after kClose, kUnknown, kTooLarge and kBadFrame the remaining bytes are dropped.
  Item Next(uint64_t limit);
  size_t PendingBytes() const { return pending_.size() - at_; }

 private:
  std::vector<uint8_t> pending_;
  size_t at_ = 0;
  std::vector<uint8_t> fragment_;
  bool fragmentText_ = false;
  bool fragmentDone_ = false;  // fragment_ was handed out; empty it before the next frame
};
