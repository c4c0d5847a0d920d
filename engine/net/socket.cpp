// The socket layer over POSIX sockets. Readiness is asked with poll (a select set cannot hold
// descriptors of 1024 or more), and every send passes MSG_NOSIGNAL so that a peer that closed
// cannot end the process.
#include "engine/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/net/server.h"
#include "engine/net/socket_table.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_frame.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"

bool g_network_async_connect = false;
int32_t g_NetworkConnectTimeoutMs = 50000;
bool g_NetworkTrafficDump = false;
char g_NetworkBroadcastTarget[64] = "255.255.255.255";
int64_t g_NetworkMessageLimit = int64_t{16} << 20;
char g_NetworkListenAddress[64] = "127.0.0.1";
const NetworkPlugins* g_NetworkPlugins = &g_EngineNetworkPlugins;

namespace {

thread_local int s_LastError = 0;

// A send that makes no progress for this long gives up on the rest.
constexpr int kSendStallMs = 5000;

void FormatAddress(const in_addr& address, char* out) {
  const auto* b = reinterpret_cast<const uint8_t*>(&address.s_addr);
  std::snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

bool SetNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

int NewHandle(int type, int protocol) {
  return socket(AF_INET, type | SOCK_CLOEXEC, protocol);
}

timeval Milliseconds(uint32_t ms) {
  timeval tv;
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

}  // namespace

// --- Module helpers ----------------------------------------------------------------------

int Socket_StartWinsock() { return 0; }

int Socket_LastError() { return s_LastError; }
void Socket_SetLastError(int code) { s_LastError = code; }

bool Socket_Resolve(const char* host, sockaddr_in* out) {
  if (!host || !out) return false;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  std::memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  in_addr parsed{};
  if (std::strcmp(host, "255.255.255.255") != 0 && inet_aton(host, &parsed) != 0) {
    out->sin_addr = parsed;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host, nullptr, &hints, &found);
  if (rc != 0 || !found) {
    s_LastError = rc != 0 ? rc : EAI_NONAME;
    if (found) freeaddrinfo(found);
    return false;
  }
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      out->sin_addr = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
      freeaddrinfo(found);
      return true;
    }
  }
  freeaddrinfo(found);
  s_LastError = EAI_NONAME;
  return false;
}

bool Socket_ResolveToText(const char* host, char* out) {
  sockaddr_in address;
  if (!Socket_Resolve(host, &address)) return false;
  FormatAddress(address.sin_addr, out);
  return true;
}

void Socket_LogLastError() {
  const char* text = nullptr;
  switch (s_LastError) {
    case EINTR: text = "Error (WSAEINTR): interrupted system call\n"; break;
    case EBADF: text = "Error (WSAEBADF): bad file number\n"; break;
    case EACCES: text = "Error (WSAEACCES): permission denied\n"; break;
    case EFAULT: text = "Error (WSAEFAULT): bad address\n"; break;
    case EINVAL: text = "Error (WSAEINVAL): invalid argument\n"; break;
    case EMFILE: text = "Error (WSAEMFILE): too many open files\n"; break;
    case EWOULDBLOCK: text = "Error (WSAEWOULDBLOCK): operation would block\n"; break;
    case EINPROGRESS: text = "Error (WSAEINPROGRESS): operation now in progress\n"; break;
    case EALREADY: text = "Error (WSAEALREADY): operation already in progress\n"; break;
    case ENOTSOCK: text = "Error (WSAENOTSOCK): socket operation on non-socket\n"; break;
    case EDESTADDRREQ: text = "Error (WSAEDESTADDRREQ): destination address required\n"; break;
    case EMSGSIZE: text = "Error (WSAEDESTADDRREQ): message too long\n"; break;
    case EPROTOTYPE: text = "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"; break;
    case ENOPROTOOPT: text = "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"; break;
    case EPROTONOSUPPORT: text = "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"; break;
    case EOPNOTSUPP: text = "Error (WSAEOPNOTSUPP): operation not supported on socket\n"; break;
    case ETIMEDOUT: text = "Error (WSAETIMEDOUT): Connection timed out.\n"; break;
    case ECONNREFUSED: text = "Error (WSAECONNREFUSED): Connection refused.\n"; break;
    default: break;
  }
  if (text) g_DebugConsole->Output("%s", text);
}

void DumpTraffic(const char* label, const uint8_t* bytes, int32_t length) {
  if (!g_NetworkTrafficDump) return;
  g_DebugConsole->Output("%s", label);
  char line[16 * 3 + 16 * 2 + 32];
  for (int32_t offset = 0; offset < length; offset += 16) {
    const int32_t n = std::min<int32_t>(16, length - offset);
    int at = std::snprintf(line, sizeof(line), "%08x :: ", static_cast<unsigned>(offset));
    for (int32_t i = 0; i < n; ++i) at += std::snprintf(line + at, sizeof(line) - at, " %02x", bytes[offset + i]);
    at += std::snprintf(line + at, sizeof(line) - at, "\t");
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t c = bytes[offset + i];
      at += std::snprintf(line + at, sizeof(line) - at, " %c", std::isalnum(c) ? static_cast<char>(c) : '.');
    }
    g_DebugConsole->Output("%s\n", line);
  }
}

// --- kxSocket ----------------------------------------------------------------------------

kxSocket::kxSocket(int32_t k) : kind(k) {}

kxSocket::kxSocket(int h, int32_t k, bool withReadBuffer) : handle(h), kind(k) {
  if (withReadBuffer) AllocReadBuffer(SOCKET_ACCEPTED_READ_BUFFER);
}

kxSocket::~kxSocket() {
  if (directBuffer >= 0) Buffer_DestroyIndex(directBuffer);
  webSocket.reset();
  Close();
  if (broadcastHandle != INVALID_SOCKET_HANDLE) ::close(broadcastHandle);
}

void kxSocket::AllocReadBuffer(int32_t size) {
  if (size > static_cast<int32_t>(readBuffer.size())) readBuffer.resize(static_cast<size_t>(size));
}

bool kxSocket::CreateHandle() {
  if (handle != INVALID_SOCKET_HANDLE) return true;
  handle = kind == eSocketType_udp ? NewHandle(SOCK_DGRAM, IPPROTO_UDP) : NewHandle(SOCK_STREAM, IPPROTO_TCP);
  if (handle < 0) {
    s_LastError = errno;
    handle = INVALID_SOCKET_HANDLE;
    return false;
  }
  SetNonBlocking(handle, true);
  return true;
}

int kxSocket::CreateListener() {
  const bool stream = kind == eSocketType_tcp || kind == eSocketType_ws || kind == eSocketType_wss;
  if (!stream && kind != eSocketType_udp) return -1;
  if (handle == INVALID_SOCKET_HANDLE) {
    handle = stream ? NewHandle(SOCK_STREAM, 0) : NewHandle(SOCK_DGRAM, IPPROTO_UDP);
    if (handle < 0) {
      handle = INVALID_SOCKET_HANDLE;
      g_DebugConsole->Output("Error: Can't create socket\n");
      return -1;
    }
  }
  if (stream) {
    const int one = 1;
    int rc = setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (rc != 0) {
      g_DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
      return rc;
    }
    const linger l{isDebugger ? 1 : 0, 0};
    rc = setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    if (rc != 0) {
      g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
      return rc;
    }
  }
  if (!SetNonBlocking(handle, true)) g_DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
  return SetTimeouts(receiveTimeout, sendTimeout);
}

int kxSocket::Bind(const sockaddr_in& address) {
  const int one = 1;
  int rc = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (rc < 0) {
    g_DebugConsole->Output("Error (0x%8x): Can't bind port\n", errno);
    g_DebugConsole->Output("Setting SO_REUSEADDR and retrying...");
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    rc = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (rc < 0) g_DebugConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", errno);
    return rc;
  }
  // Linux lets the retry reuse a port in TIME_WAIT only when the connection that left it had
  // the option too; accepted connections take it from their listener. It never lets two
  // sockets listen on one port, so this gives nothing else away.
  setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  return rc;
}

int kxSocket::Listen(int backlog) {
  const int rc = ::listen(handle, backlog);
  if (rc != 0) g_DebugConsole->Output("Error: Can't listen to socket\n");
  return rc;
}

int kxSocket::Accept() {
  socklen_t length = sizeof(acceptAddress);
  const int accepted = ::accept4(handle, reinterpret_cast<sockaddr*>(&acceptAddress), &length, SOCK_CLOEXEC);
  acceptAddressLength = length;
  if (accepted < 0) {
    s_LastError = errno;
    Socket_LogLastError();
    return INVALID_SOCKET_HANDLE;
  }
  return accepted;
}

int kxSocket::ConnectTCP(const char* host, int32_t toPort) {
  sockaddr_in address;
  if (!Socket_Resolve(host, &address)) return -1;
  address.sin_port = htons(static_cast<uint16_t>(toPort));
  FormatAddress(address.sin_addr, ip);
  port = toPort;
  if (handle == INVALID_SOCKET_HANDLE) {
    handle = NewHandle(SOCK_STREAM, IPPROTO_TCP);
    if (handle < 0) {
      s_LastError = errno;
      handle = INVALID_SOCKET_HANDLE;
      return -1;
    }
  }
  const int one = 1;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  // No abortive linger here: a destroy right after a send must not drop what was sent.
  if (!SetNonBlocking(handle, true)) g_DebugConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(-1));
  const int rc = ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (rc < 0 && errno != EINPROGRESS && errno != EWOULDBLOCK) {
    s_LastError = errno;
    g_DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
    Close();
    return rc;
  }
  s_LastError = 0;
  if (g_network_async_connect) {
    connectPending = true;
    connectStart = Timing_GetTimeUs();
    return 0;
  }
  // A wait cut short by a signal goes on for the time that is left.
  pollfd p{handle, POLLIN | POLLOUT, 0};
  const int64_t deadline = Timing_GetTimeUs() + int64_t{std::max<int32_t>(0, g_NetworkConnectTimeoutMs)} * 1000;
  int ready;
  do {
    const int64_t left = deadline - Timing_GetTimeUs();
    ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, (left + 999) / 1000)));
  } while (ready < 0 && errno == EINTR);
  if (ready == 1) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      SetNonBlocking(handle, false);
      return 0;
    }
    g_DebugConsole->Output("Socket error connecting\n");
  } else {
    g_DebugConsole->Output("Socket timeout connecting\n");
  }
  Close();
  s_LastError = -1;
  return -1;
}

int kxSocket::PollConnected() {
  if (handle == INVALID_SOCKET_HANDLE) return -1;
  pollfd p{handle, POLLOUT, 0};
  const int ready = ::poll(&p, 1, 0);
  if (ready < 0) return -1;
  if (ready == 0) return 0;
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return -1;
  return 1;
}

int kxSocket::BytesAvailable() {
  int n = 0;
  if (handle == INVALID_SOCKET_HANDLE || ioctl(handle, FIONREAD, &n) != 0) return 0;
  return n;
}

int kxSocket::Recv(void* buffer, int32_t size) {
  const ssize_t n = ::recv(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  if (n < 0) s_LastError = errno;
  return static_cast<int>(n);
}

int kxSocket::RecvFrom(void* buffer, int32_t size, char* senderIp, int32_t* senderPort) {
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  const ssize_t n =
      ::recvfrom(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 0) {
    s_LastError = errno;
    return -1;
  }
  if (from.sin_family == AF_INET) {
    FormatAddress(from.sin_addr, senderIp);
    *senderPort = ntohs(from.sin_port);
  }
  return static_cast<int>(n);
}

int kxSocket::Send(const void* bytes, int32_t length) { return SendParts(bytes, length, nullptr, 0); }

int kxSocket::SendParts(const void* first, int32_t firstLength, const void* second, int32_t secondLength) {
  // A non-blocking handle takes what fits; the rest goes out as the peer drains it, so a
  // large send is not cut short. A peer that stops reading for kSendStallMs ends the wait.
  const int32_t length = firstLength + secondLength;
  int32_t sent = 0;
  while (sent < length) {
    iovec parts[2];
    int count = 0;
    if (sent < firstLength) {
      parts[count++] = iovec{const_cast<uint8_t*>(static_cast<const uint8_t*>(first)) + sent,
                             static_cast<size_t>(firstLength - sent)};
      if (secondLength > 0)
        parts[count++] = iovec{const_cast<void*>(second), static_cast<size_t>(secondLength)};
    } else {
      parts[count++] = iovec{const_cast<uint8_t*>(static_cast<const uint8_t*>(second)) + (sent - firstLength),
                             static_cast<size_t>(length - sent)};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = ::sendmsg(handle, &message, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd w{handle, POLLOUT, 0};
      if (::poll(&w, 1, kSendStallMs) > 0 && !(w.revents & (POLLERR | POLLNVAL))) continue;
      break;
    }
    if (n < 0) s_LastError = errno;
    if (sent == 0) return -1;
    break;
  }
  return sent;
}

int kxSocket::SendTo(const char* host, int32_t toPort, const void* bytes, int32_t length) {
  sockaddr_in address;
  if (!Socket_Resolve(host, &address)) return -1;
  address.sin_port = htons(static_cast<uint16_t>(toPort));
  const ssize_t n = ::sendto(handle, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (n < 0) {
    s_LastError = errno;
    Socket_LogLastError();
    return -2;
  }
  return n == length ? 0 : -3;
}

int kxSocket::SendBroadcast(int32_t toPort, const void* bytes, int32_t length) {
  if (broadcastHandle == INVALID_SOCKET_HANDLE) {
    broadcastHandle = NewHandle(SOCK_DGRAM, IPPROTO_UDP);
    if (broadcastHandle < 0) {
      broadcastHandle = INVALID_SOCKET_HANDLE;
      return -1;
    }
    const int one = 1;
    setsockopt(broadcastHandle, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
  }
  sockaddr_in address;
  if (!Socket_Resolve(g_NetworkBroadcastTarget, &address)) return -1;
  address.sin_port = htons(static_cast<uint16_t>(toPort));
  const ssize_t n = ::sendto(broadcastHandle, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (n < 0) {
    s_LastError = errno;
    Socket_LogLastError();
    return -2;
  }
  return n == length ? 0 : -3;
}

int kxSocket::SetLinger() {
  const linger l{1, 0};
  const int rc = setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
  if (rc != 0) g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
  return rc;
}

int kxSocket::SetTimeouts(uint32_t receiveMs, uint32_t sendMs) {
  receiveTimeout = receiveMs;
  sendTimeout = sendMs;
  const timeval r = Milliseconds(receiveMs);
  int rc = setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof(r));
  if (rc != 0) return rc;
  const timeval s = Milliseconds(sendMs);
  rc = setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof(s));
  return rc;
}

void kxSocket::GetPeer() {
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) return;
  FormatAddress(peer.sin_addr, ip);
  otherPort = ntohs(peer.sin_port);
}

void kxSocket::Close() {
  if (handle != INVALID_SOCKET_HANDLE) ::close(handle);
  handle = INVALID_SOCKET_HANDLE;
}

// --- The frame update's parts ------------------------------------------------------------

void kxSocket::UpdateConnect() {
  const int64_t now = Timing_GetTimeUs();
  const int64_t start = connectStart;
  const bool timedOut = now - start > static_cast<int64_t>(g_NetworkConnectTimeoutMs) * 1000;
  if (connectPending) {
    const int polled = PollConnected();
    if (polled == 0 && timedOut) {
      g_DebugConsole->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id,
                             static_cast<long long>(start), static_cast<long long>(now));
    }
    if ((polled == 0 && timedOut) || polled < 0) {
      connectPending = false;
      Close();
      Network_RaiseNonBlockingConnectEvent(id, false);
    } else if (polled == 1) {
      connectPending = false;
      if (kind == eSocketType_ws || kind == eSocketType_wss) {
        StartWebSocket();
      } else if (handshakeWanted) {
        handshakeStep = 0;
        handshakePending = true;
      } else {
        Network_RaiseNonBlockingConnectEvent(id, true);
      }
    }
  }
  if (webSocketPending) {
    const int32_t state = webSocket ? webSocket->GetConnectionState() : WS_FAILED;
    if (state == WS_CONNECTING && timedOut) {
      g_DebugConsole->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", id,
                             static_cast<long long>(start), static_cast<long long>(now));
      DestroyWebSocket();
      Network_RaiseNonBlockingConnectEvent(id, false);
    } else if (state == WS_CONNECTED) {
      webSocketPending = false;
      if (handshakeWanted) {
        handshakeStep = 0;
        handshakePending = true;
      } else {
        Network_RaiseNonBlockingConnectEvent(id, true);
      }
    } else if (state == WS_FAILED) {
      DestroyWebSocket();
      Network_RaiseNonBlockingConnectEvent(id, false);
    }
  }
  if (handshakePending) {
    const int step = ProcessTWAHandshake();
    if (step == 0) {
      DestroyWebSocket();
      Close();
      handshakePending = false;
      Network_RaiseNonBlockingConnectEvent(id, false);
    } else if (step == 2) {
      Network_RaiseNonBlockingConnectEvent(id, true);
      handshakePending = false;
    }
  }
}

void kxSocket::ReadDatagrams() {
  // Read until the socket reports nothing more: an empty datagram at the head of the queue
  // reads as zero bytes waiting, and must not hide the datagrams behind it.
  if (readBuffer.empty()) return;
  for (;;) {
    const int waiting = BytesAvailable();
    if (waiting > static_cast<int>(readBuffer.size())) readBuffer.resize(readBuffer.size() + 32768);
    char sender[16] = {};
    int32_t senderPort = -1;
    const int n = RecvFrom(readBuffer.data(), static_cast<int32_t>(readBuffer.size()), sender, &senderPort);
    // Zero bytes is an empty datagram on UDP, but the end of the stream on the TCP handles of
    // kinds 4 and 5.
    if (n < 0 || (n == 0 && kind != eSocketType_udp)) break;
    if (senderPort >= 0) {  // a connected stream names no sender: keep its peer
      std::memcpy(ip, sender, sizeof(sender));
      port = senderPort;
    }
    if (reliableUdp && g_NetworkPlugins && g_NetworkPlugins->relyReceive) {
      const int32_t offset = g_NetworkPlugins->relyReceive(this, readBuffer.data(), n);
      if (offset >= 0 && offset <= n) DeliverData(n - offset, readBuffer.data() + offset, -1);
    } else {
      DeliverData(n, nullptr, -1);
    }
  }
}
