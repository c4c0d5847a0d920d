// WebSocket client connections (socket kinds 6 and 7 that connect): the URL parser, the
// client interface the socket layer talks to, and our RFC 6455 client over a POSIX socket,
// with TLS through OpenSSL for wss. The client is driven from the main thread: every call
// moves the connection on as far as it can without waiting (WaitForConnection alone waits).
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct WebSocketUrl {
  int32_t secure = 0;  // 0 ws, 1 wss
  std::string host;
  int32_t port = 0;
  std::string path = "/";
};

// Carries "Invalid WebSocket URL '<url>'".
class WebSocketUrlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws WebSocketUrlError when the text is no WebSocket URL.
WebSocketUrl ParseWebSocketUrl(const std::string& url, int32_t defaultSecure);

// Connection states.
constexpr int32_t WS_CONNECTING = 0;
constexpr int32_t WS_CONNECTED = 1;
constexpr int32_t WS_FAILED = 2;

class WebSocketClient {
 public:
  virtual ~WebSocketClient() = default;
  virtual int32_t GetConnectionState() = 0;
  // Waits up to timeoutMs (negative: without limit) for the opening to end one way or the other.
  virtual int32_t WaitForConnection(int32_t timeoutMs) = 0;
  // Queues one whole message; false when the connection is not open or was closed.
  virtual bool Send(const uint8_t* bytes, int32_t length, bool asText) = 0;
  // The next whole message; its bytes stay valid until the next call. False when none is ready.
  virtual bool Receive(const uint8_t** bytes, int32_t* length, bool* isText) = 0;
  virtual bool IsClosed() = 0;
};

// Starts connecting at once; a failure leaves the client in the failed state.
std::unique_ptr<WebSocketClient> WebSocketClient_Create(int32_t socketId, const WebSocketUrl& url,
                                                        const char* protocol);

// A CA file trusted besides the system's store for wss (tests only); null for none.
void WebSocket_SetExtraCaFile(const char* path);
