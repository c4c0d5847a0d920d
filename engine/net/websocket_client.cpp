// Our WebSocket client: the URL parser and an RFC 6455 client over a non-blocking POSIX
// socket, with TLS through OpenSSL for wss. Certificates and host names are always checked.
// Everything runs on the caller's thread, inside the socket table's lock; no call waits except
// WaitForConnection.
#include "engine/net/websocket_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/lib/base64.h"
#include "engine/net/socket.h"
#include "engine/net/websocket_frame.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"

namespace {

std::string s_ExtraCa;

[[noreturn]] void BadUrl(const std::string& url) { throw WebSocketUrlError("Invalid WebSocket URL '" + url + "'"); }

void RandomBytes(uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(out + got, n - got, 0);
    if (r > 0) got += static_cast<size_t>(r);
    else if (errno != EINTR) break;
  }
}

class SocketWebSocketClient final : public WebSocketClient {
 public:
  SocketWebSocketClient(int32_t socketId, const WebSocketUrl& url, const char* protocol)
      : id_(socketId), url_(url), protocol_(protocol ? protocol : "") {
    Start();
  }
  ~SocketWebSocketClient() override { CloseHandles(); }

  int32_t GetConnectionState() override {
    Advance();
    return State();
  }

  int32_t WaitForConnection(int32_t timeoutMs) override {
    const int64_t end = Timing_GetTimeUs() + static_cast<int64_t>(timeoutMs) * 1000;
    for (;;) {
      Advance();
      if (phase_ == kOpen || phase_ == kFailed || timeoutMs == 0) break;
      int wait = -1;
      if (timeoutMs > 0) {
        const int64_t left = end - Timing_GetTimeUs();
        if (left <= 0) break;
        wait = static_cast<int>((left + 999) / 1000);
      }
      pollfd p{fd_, WantedEvents(), 0};
      ::poll(&p, 1, wait);
    }
    return State();
  }

  bool Send(const uint8_t* bytes, int32_t length, bool asText) override {
    if (closed_) {
      g_DebugConsole->Output("Attempted to send packet on closed WebSocket\n");
      return false;
    }
    if (phase_ != kOpen || length < 0) return false;
    const bool wasEmpty = queue_.empty();
    queue_.push_back(Outgoing{std::vector<uint8_t>(bytes, bytes + length), asText});
    if (wasEmpty) StartFront();
    return Flush();
  }

  bool Receive(const uint8_t** bytes, int32_t* length, bool* isText) override {
    if (phase_ != kOpen) return false;
    if (!sendPending_ && !queue_.empty()) StartFront();  // the next queued message
    Flush();
    if (closed_) return false;
    bool read = false;
    for (;;) {
      const WebSocketDecoder::Item item = decoder_.Next(static_cast<uint64_t>(g_NetworkMessageLimit));
      switch (item.kind) {
        case WebSocketDecoder::kMessage:
          *bytes = item.data;
          *length = static_cast<int32_t>(item.length);
          *isText = item.text;
          return true;
        case WebSocketDecoder::kPing:
          WebSocket_AppendFrame(&control_, 0x80 | WS_OP_PONG, item.data, item.length, Mask());
          Flush();
          continue;
        case WebSocketDecoder::kClose: {
          const uint8_t code[2] = {static_cast<uint8_t>(item.closeCode >> 8), static_cast<uint8_t>(item.closeCode)};
          WebSocket_AppendFrame(&control_, 0x80 | WS_OP_CLOSE, code, item.closeCode >= 0 ? 2 : 0, Mask());
          Lost();
          return false;
        }
        case WebSocketDecoder::kUnknown:
        case WebSocketDecoder::kBadFrame:
          g_DebugConsole->Output("Socket(%d): Malformed WebSocket frame from %s\n", id_, url_.host.c_str());
          Lost();
          return false;
        case WebSocketDecoder::kTooLarge:
          g_DebugConsole->Output(
              "Socket(%d): A WebSocket message of %llu bytes is above the limit of %lld bytes, closing the connection\n",
              id_, static_cast<unsigned long long>(item.length), static_cast<long long>(g_NetworkMessageLimit));
          Lost();
          return false;
        case WebSocketDecoder::kNone:
          break;
      }
      if (read) return false;
      read = true;
      if (!ReadAvailable()) {
        Lost();
        return false;
      }
    }
  }

  bool IsClosed() override { return closed_; }

 private:
  enum Phase { kTcp, kTls, kRequest, kResponse, kOpen, kFailed };
  struct Outgoing {
    std::vector<uint8_t> bytes;
    bool asText;
  };

  int32_t State() const { return phase_ == kOpen ? WS_CONNECTED : phase_ == kFailed ? WS_FAILED : WS_CONNECTING; }

  const uint8_t* Mask() {
    RandomBytes(mask_, 4);
    return mask_;
  }

  void Fail(const char* what) {
    if (what) g_DebugConsole->Output("Socket(%d): %s\n", id_, what);
    g_DebugConsole->Output("Socket(%d): WebSocket connection failed\n", id_);
    phase_ = kFailed;
    CloseHandles();
  }

  // The connection is over: what is waiting to go (a close answer) goes, then the socket.
  void Lost() {
    if (closed_) return;
    g_DebugConsole->Output("Socket(%d) - Lost connection to %s\n", id_, url_.host.c_str());
    closed_ = true;
    Flush();
    CloseHandles();
  }

  void CloseHandles() {
    if (ssl_) SSL_free(ssl_);
    ssl_ = nullptr;
    if (ctx_) SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void Start() {
    sockaddr_in address;
    if (!Socket_Resolve(url_.host.c_str(), &address)) return Fail("Error resolving the WebSocket host");
    address.sin_port = htons(static_cast<uint16_t>(url_.port));
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) return Fail("Error opening WebSocket connection");
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0 && errno != EINPROGRESS)
      return Fail("Error opening WebSocket connection");
    phase_ = kTcp;
  }

  bool StartTls() {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) return false;
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx_);
    if (!s_ExtraCa.empty()) SSL_CTX_load_verify_locations(ctx_, s_ExtraCa.c_str(), nullptr);
    ssl_ = SSL_new(ctx_);
    if (!ssl_) return false;
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    in_addr literal{};
    if (inet_pton(AF_INET, url_.host.c_str(), &literal) == 1) {
      if (!X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), url_.host.c_str())) return false;
    } else {
      SSL_set_tlsext_host_name(ssl_, url_.host.c_str());
      if (!SSL_set1_host(ssl_, url_.host.c_str())) return false;
    }
    return SSL_set_fd(ssl_, fd_) == 1;
  }

  void BuildRequest() {
    uint8_t nonce[16];
    RandomBytes(nonce, sizeof(nonce));
    char key[32];
    base64_encode(nonce, sizeof(nonce), key, sizeof(key));
    accept_ = WebSocket_AcceptValue(key, std::strlen(key));
    const bool defaultPort = url_.port == (url_.secure ? 443 : 80);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on ":" + to_string(...).
    std::string request = "GET " + url_.path + " HTTP/1.1\r\nHost: " + url_.host;
    if (!defaultPort) request.append(1, ':').append(std::to_string(url_.port));
    request.append("\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ")
        .append(key)
        .append("\r\nSec-WebSocket-Version: 13\r\n");
    if (!protocol_.empty()) request += "Sec-WebSocket-Protocol: " + protocol_ + "\r\n";
    request += "\r\n";
    out_.assign(request.begin(), request.end());
    outAt_ = 0;
    phase_ = kRequest;
  }

  // Moves the opening on as far as it goes without waiting.
  void Advance() {
    if (phase_ == kTcp) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      int error = 0;
      socklen_t n = sizeof(error);
      if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &n) != 0 || error != 0)
        return Fail("Error opening WebSocket connection");
      if (url_.secure) {
        if (!StartTls()) return Fail("Error setting up TLS");
        phase_ = kTls;
      } else {
        BuildRequest();
      }
    }
    if (phase_ == kTls) {
      const int rc = SSL_connect(ssl_);
      if (rc != 1) {
        const int e = SSL_get_error(ssl_, rc);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
          tlsWantsWrite_ = e == SSL_ERROR_WANT_WRITE;
          return;
        }
        const long verify = SSL_get_verify_result(ssl_);
        g_DebugConsole->Output("Socket(%d): TLS handshake with %s failed (%s)\n", id_, url_.host.c_str(),
                               verify != X509_V_OK ? X509_verify_cert_error_string(verify) : "connection error");
        ERR_clear_error();
        return Fail(nullptr);
      }
      BuildRequest();
    }
    if (phase_ == kRequest) {
      if (!Flush()) return Fail("Error sending the WebSocket upgrade request");
      if (outAt_ < out_.size()) return;
      out_.clear();
      outAt_ = 0;
      phase_ = kResponse;
    }
    if (phase_ == kResponse) {
      uint8_t chunk[1024];
      for (;;) {
        const ssize_t n = Read(chunk, sizeof(chunk));
        if (n == -2) break;
        if (n <= 0) return Fail("WebSocket upgrade failed (connection closed)");
        response_.insert(response_.end(), chunk, chunk + n);
        if (response_.size() > WS_MAX_HANDSHAKE) break;
      }
      const size_t end = WebSocket_HeaderEnd(response_.data(), response_.size());
      if (end == 0) {
        if (response_.size() > WS_MAX_HANDSHAKE) Fail("WebSocket upgrade failed (response too long)");
        return;
      }
      if (const char* reason = WebSocket_CheckUpgradeResponse(response_.data(), end, accept_)) {
        g_DebugConsole->Output("Socket(%d): WebSocket upgrade failed (%s)\n", id_, reason);
        return Fail(nullptr);
      }
      decoder_.Append(response_.data() + end, response_.size() - end);
      response_.clear();
      phase_ = kOpen;
      g_DebugConsole->Output("Socket(%d): WebSocket connection established\n", id_);
    }
  }

  short WantedEvents() const {
    if (phase_ == kTcp || phase_ == kRequest) return POLLOUT;
    if (phase_ == kTls) return tlsWantsWrite_ ? POLLOUT : POLLIN;
    return POLLIN;
  }

  // > 0 bytes, -2 nothing now, 0 end of stream, -1 error.
  ssize_t Read(uint8_t* into, size_t n) {
    if (ssl_) {
      const int r = SSL_read(ssl_, into, static_cast<int>(n));
      if (r > 0) return r;
      const int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return -2;
      ERR_clear_error();
      return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    const ssize_t r = ::recv(fd_, into, n, MSG_DONTWAIT);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -2;
    return r;
  }

  // >= 0 bytes written (0: would block), -1 error.
  ssize_t Write(const uint8_t* from, size_t n) {
    if (ssl_) {
      const int r = SSL_write(ssl_, from, static_cast<int>(std::min<size_t>(n, 1 << 30)));
      if (r > 0) return r;
      const int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 0;
      ERR_clear_error();
      return -1;
    }
    const ssize_t r = ::send(fd_, from, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return r;
  }

  // False when reading failed or the server went away.
  bool ReadAvailable() {
    uint8_t chunk[65536];
    for (;;) {
      const ssize_t n = Read(chunk, sizeof(chunk));
      if (n == -2) return true;
      if (n <= 0) return false;
      decoder_.Append(chunk, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof(chunk)) return true;
    }
  }

  // The front message as one masked frame, after any control frames waiting.
  void StartFront() {
    if (queue_.empty() || phase_ != kOpen) return;
    const Outgoing& front = queue_.front();
    WebSocket_AppendFrame(&frame_, front.asText ? 0x81 : 0x82, front.bytes.data(), front.bytes.size(), Mask());
    sendPending_ = true;
  }

  // Writes what the socket takes now: the opening request, control frames, the message in
  // flight. False on a write error.
  bool Flush() {
    if (phase_ == kOpen) {
      if (outAt_ == out_.size()) {
        out_.clear();
        outAt_ = 0;
        if (!control_.empty()) out_.swap(control_);
        else if (!frame_.empty()) {
          out_.swap(frame_);
          frameInOut_ = true;
        }
      }
    }
    while (outAt_ < out_.size()) {
      const ssize_t n = Write(out_.data() + outAt_, out_.size() - outAt_);
      if (n < 0) {
        if (phase_ == kOpen) Lost();
        return false;
      }
      if (n == 0) return true;
      outAt_ += static_cast<size_t>(n);
      if (outAt_ == out_.size() && phase_ == kOpen) {
        if (frameInOut_) {  // the message in flight went out whole
          frameInOut_ = false;
          sendPending_ = false;
          queue_.pop_front();
        }
        out_.clear();
        outAt_ = 0;
        if (!control_.empty()) out_.swap(control_);
        else if (!frame_.empty()) {
          out_.swap(frame_);
          frameInOut_ = true;
        }
      }
    }
    return true;
  }

  int32_t id_;
  WebSocketUrl url_;
  std::string protocol_;
  Phase phase_ = kFailed;
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool tlsWantsWrite_ = false;
  bool closed_ = false;
  std::string accept_;
  std::vector<uint8_t> response_;
  std::vector<uint8_t> out_;  // bytes being written
  size_t outAt_ = 0;
  std::vector<uint8_t> control_;  // pongs and the close answer, written between messages
  std::vector<uint8_t> frame_;    // the front message's frame, waiting for out_
  bool frameInOut_ = false;
  std::deque<Outgoing> queue_;
  bool sendPending_ = false;
  WebSocketDecoder decoder_;
  uint8_t mask_[4] = {};
};

}  // namespace

WebSocketUrl ParseWebSocketUrl(const std::string& u, int32_t defaultSecure) {
  WebSocketUrl url;
  url.secure = defaultSecure;
  size_t hostStart = 0;
  const size_t k = u.size() >= 3 ? u.find("://") : std::string::npos;
  if (k != std::string::npos) {
    const std::string scheme = u.substr(0, k);
    if (scheme == "ws") url.secure = 0;
    else if (scheme == "wss") url.secure = 1;
    else BadUrl(u);
    hostStart = u.find_first_not_of('/', k + 1);
    if (hostStart == std::string::npos) hostStart = u.size();
  }
  // A query or fragment straight after the host is no path.
  size_t hostEnd = u.find_first_of(":/?#", hostStart);
  if (hostEnd == std::string::npos) hostEnd = u.size();
  url.host = u.substr(hostStart, hostEnd - hostStart);
  if (url.host.empty()) BadUrl(u);
  size_t at = hostEnd;
  if (hostEnd < u.size() && u[hostEnd] == ':') {
    ++at;
    const size_t digits = at;
    int64_t port = 0;
    while (at < u.size() && u[at] >= '0' && u[at] <= '9') {
      port = port * 10 + (u[at] - '0');
      if (port > 65535) BadUrl(u);
      ++at;
    }
    if (at == digits) BadUrl(u);
    url.port = static_cast<int32_t>(port);
  } else {
    url.port = url.secure ? 443 : 80;
  }
  if (at == u.size()) {
    url.path.assign(1, '/');  // not = "/": GCC 12 warns falsely (-Wrestrict)
  } else {
    if (u[at] != '/') BadUrl(u);
    url.path = u.substr(at);
  }
  return url;
}

std::unique_ptr<WebSocketClient> WebSocketClient_Create(int32_t socketId, const WebSocketUrl& url,
                                                        const char* protocol) {
  return std::make_unique<SocketWebSocketClient>(socketId, url, protocol);
}

void WebSocket_SetExtraCaFile(const char* path) { s_ExtraCa = path ? path : ""; }
