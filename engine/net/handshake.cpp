// The client side of the engine handshake (hello, login, acknowledgement) and the connect
// logic around it: blocking connects that service this process's servers while they wait,
// and the non-blocking ones that the frame update finishes.
#include <cstdio>
#include <cstring>

#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/net/websocket_client.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"
#include "engine/runner/network_protocol.h"

namespace {

uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void WriteWord(uint8_t* p, uint32_t w) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
}

// The hello as text of at most its 18 bytes: what follows a NUL is not looked at.
bool HelloMatches(const uint8_t* got) {
  for (int32_t i = 0; i < NET_HELLO_SIZE; ++i) {
    if (got[i] != static_cast<uint8_t>(NET_HELLO_TEXT[i])) return false;
    if (got[i] == 0) return true;
  }
  return true;
}

bool StepTimedOut(int64_t start, int64_t now) {
  return (now - start) / 1000 > static_cast<int64_t>(g_NetworkConnectTimeoutMs);
}

}  // namespace

void kxSocket::StartWebSocket() {
  if (!url) return;
  webSocket = WebSocketClient_Create(id, *url, webSocketProtocol.empty() ? nullptr : webSocketProtocol.c_str());
  webSocketPending = true;
}

void kxSocket::DestroyWebSocket() {
  webSocket.reset();
  webSocketPending = false;
}

int kxSocket::ReadExact(uint8_t* buffer, int32_t n) {
  if (kind == eSocketType_ws || kind == eSocketType_wss) {
    if (!webSocket) return 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    bool isText = false;
    if (!webSocket->Receive(&bytes, &length, &isText)) return 1;
    if (length != n) return 0;
    std::memcpy(buffer, bytes, static_cast<size_t>(n));
    return 2;
  }
  if (BytesAvailable() < n) return 1;
  return Recv(buffer, n) == n ? 2 : 0;
}

int kxSocket::ProcessTWAHandshake() {
  const int64_t now = Timing_GetTimeUs();
  switch (handshakeStep) {
    case 0:
      handshakeStepStart = now;
      if (!handshakeWanted) {
        g_DebugConsole->Output("ProcessTWAHandshake shouldn't happen %d\n", id);
        return 2;
      }
      g_DebugConsole->Output("Starting TWA handshake for socket(%d) at t=%lld\n", id, static_cast<long long>(now));
      handshakeStep = 1;
      return 1;
    case 1: {
      uint8_t hello[NET_HELLO_SIZE];
      const int got = ReadExact(hello, NET_HELLO_SIZE);
      if (got == 0 || (got == 2 && !HelloMatches(hello))) {
        g_DebugConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
        return 0;
      }
      if (got == 2) {
        uint8_t login[NET_LOGIN_SIZE];
        WriteWord(login, NET_LOGIN_WORD1);
        WriteWord(login + 4, NET_LOGIN_WORD2);
        WriteWord(login + 8, NET_LOGIN_SIZE);
        WriteWord(login + 12, 0);
        if (kind == eSocketType_ws || kind == eSocketType_wss) {
          if (webSocket) webSocket->Send(login, NET_LOGIN_SIZE, false);
        } else {
          Send(login, NET_LOGIN_SIZE);
        }
        g_DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", id);
        handshakeStepStart = Timing_GetTimeUs();
        handshakeStep = 3;
      }
      const int64_t later = Timing_GetTimeUs();
      if (StepTimedOut(handshakeStepStart, later)) {
        g_DebugConsole->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", id,
                               static_cast<long long>(handshakeStepStart), static_cast<long long>(later));
        return 0;
      }
      return 1;
    }
    case 3: {
      uint8_t ack[NET_ACK_SIZE];
      const int got = ReadExact(ack, NET_ACK_SIZE);
      if (got == 2) {
        const uint32_t w1 = ReadWord(ack), w2 = ReadWord(ack + 4), size = ReadWord(ack + 8);
        if (w1 == NET_ACK_WORD1 && w2 == NET_ACK_WORD2 && size == NET_ACK_SIZE) {
          g_DebugConsole->Output("ProcessTWAHandshakeData2 returning true %d\n", id);
          g_DebugConsole->Output("Socket(%d): Handshake completed.\n", id);
          return 2;
        }
        g_DebugConsole->Output("ProcessTWAHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(w1),
                               static_cast<int>(w2), static_cast<int>(size));
      }
      if (got != 1) {
        g_DebugConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
        return 0;
      }
      if (StepTimedOut(handshakeStepStart, now)) {
        g_DebugConsole->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", id,
                               static_cast<long long>(handshakeStepStart), static_cast<long long>(now));
        return 0;
      }
      return 1;
    }
    default:
      return 1;
  }
}

int kxSocket::ConnectWrap(const char* urlOrHost, int32_t toPort, bool wantHandshake) {
  const bool webSocketKind = kind == eSocketType_ws || kind == eSocketType_wss;
  if (webSocketKind) {
    WebSocketUrl parsed;
    try {
      parsed = ParseWebSocketUrl(urlOrHost ? urlOrHost : "", kind == eSocketType_wss ? 1 : 0);
    } catch (const WebSocketUrlError&) {
      g_DebugConsole->Output("Unable to parse WebSocket URL '%s'\n", urlOrHost ? urlOrHost : "");
      return -1;
    }
    if (kind == eSocketType_wss && !parsed.secure) {
      g_DebugConsole->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n",
                             urlOrHost);
      parsed.secure = 1;
      if (parsed.port == 80) parsed.port = 443;
    }
    if (toPort != 0) parsed.port = toPort;
    url = std::make_unique<WebSocketUrl>(parsed);
    std::snprintf(ip, sizeof(ip), "%s", url->host.c_str());
    port = url->port;
  }
  handshakeWanted = wantHandshake;
  connectStart = Timing_GetTimeUs();
  if (webSocketKind) {
    StartWebSocket();
  } else {
    int rc = ConnectTCP(urlOrHost, toPort);
    if (rc != 0) {
      g_DebugConsole->Output("Socket ConnectWrap failed error:%d\n", rc);
      return rc > 0 ? -1 : rc;
    }
  }
  if (g_network_async_connect) {
    g_DebugConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                           handshakeWanted ? 1 : 0, id);
    return 0;
  }
  if (webSocketKind) {
    g_DebugConsole->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", id,
                           url->host.c_str());
    const int64_t end = connectStart + static_cast<int64_t>(g_NetworkConnectTimeoutMs) * 1000;
    int32_t state = WS_CONNECTING;
    while (Timing_GetTimeUs() < end) {
      state = webSocket->WaitForConnection(50);
      Network_ProcessServers();
      if (state != WS_CONNECTING) break;
    }
    webSocketPending = false;
    if (state != WS_CONNECTED) {
      DestroyWebSocket();
      return -1;
    }
  }
  if (handshakeWanted) {
    handshakeStep = 0;
    int step;
    while ((step = ProcessTWAHandshake()) == 1) Network_ProcessServers();
    if (step == 0) {
      DestroyWebSocket();
      Close();
      return -1;
    }
  }
  g_DebugConsole->Output("Socket(%d): Synchronous connection completed\n", id);
  return 0;
}
