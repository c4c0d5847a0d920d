// Servers: accepting, refusing and polling clients with poll, the server side of the engine
// handshake, the WebSocket upgrade and frames of kind-6 servers, and datagram servers.
#include "engine/net/server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "engine/net/reliable.h"
#include "engine/net/socket_table.h"
#include "engine/net/websocket_frame.h"
#include "engine/platform/console.h"
#include "engine/runner/network_protocol.h"

const NetworkDebuggerHooks* g_NetworkDebuggerHooks = nullptr;

namespace {

uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void WriteWord(uint8_t* p, uint32_t w) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
}

bool StreamKind(int32_t kind) { return kind == 0 || kind == 3 || kind == 6 || kind == 7; }

void ProcessServer(kxServer* server) { server->Process(); }
bool RemoveServerClient(kxServer* server, kxSocket* socket) { return server->RemoveClient(socket); }
void DestroyServer(kxServer* server) {
  server->Free();
  delete server;
}
kxSocket* ServerListener(kxServer* server) { return server->Listener(); }

}  // namespace

const NetworkPlugins g_EngineNetworkPlugins{ProcessServer,         RemoveServerClient, DestroyServer,
                                            ServerListener,        Rely_ReceiveOnSocket, Rely_Update,
                                            Rely_ForgetSocket};

// --- SocketSet ---------------------------------------------------------------------------

bool SocketSet::Add(kxSocket* socket) {
  for (kxSocket*& slot : slots_) {
    if (slot == socket) return true;
    if (!slot) {
      slot = socket;
      return true;
    }
  }
  if (static_cast<int32_t>(slots_.size()) >= kCapacity) return false;
  slots_.push_back(socket);
  return true;
}

bool SocketSet::Remove(kxSocket* socket) {
  for (kxSocket*& slot : slots_) {
    if (slot == socket) {
      slot = nullptr;
      return true;
    }
  }
  return false;
}

// --- kxServer ----------------------------------------------------------------------------

kxServer::kxServer(bool isRaw) : receiveBuffer(65536), raw(isRaw) { Socket_StartWinsock(); }

kxServer::~kxServer() { Free(); }

void kxServer::Free() {
  // Debugger clients have no table entry that would free them.
  for (kxSocket* s : masterSet.Slots())
    if (s && s != listenSocket.get() && s->isDebugger) delete s;
  masterSet = SocketSet{};
  clientCount = 0;
  listenSocket.reset();
}

void kxServer::SetId(int32_t newId) {
  id = newId;
  if (listenSocket) listenSocket->id = newId;
}

int kxServer::Open(int32_t newKind, int32_t port, int32_t newMaxClients, bool remoteDebugger) {
  maxClients = newMaxClients;
  kind = newKind;
  if (kind >= 8 || kind == eSocketType_bluetooth || kind < 0) return -1;
  auto listener = std::make_unique<kxSocket>(kind);
  listener->isDebugger = remoteDebugger;
  listener->CreateListener();
  if (listener->handle == INVALID_SOCKET_HANDLE) {
    g_DebugConsole->Output("Error: Can't open main server socket\n");
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Only the address the runner was told to listen on, loopback unless it says otherwise.
  if (inet_pton(AF_INET, g_NetworkListenAddress, &address.sin_addr) != 1) {
    g_DebugConsole->Output("cannot bind port ");
    return -1;
  }
  int rc = listener->Bind(address);
  if (rc < 0) {
    g_DebugConsole->Output("cannot bind port ");
    return rc;
  }
  if (StreamKind(kind)) {
    rc = listener->Listen(5);
    if (rc != 0) {
      g_DebugConsole->Output("cannot listen on selected port");
      return rc;
    }
  } else {
    listener->debugBuffer.resize(static_cast<size_t>(debugBufferSize));
  }
  listener->port = port;
  if (port == 0) {
    sockaddr_in bound{};
    socklen_t n = sizeof(bound);
    if (getsockname(listener->handle, reinterpret_cast<sockaddr*>(&bound), &n) == 0) listener->port = ntohs(bound.sin_port);
  }
  listener->id = id;
  listenSocket = std::move(listener);
  masterSet = SocketSet{};
  masterSet.Add(listenSocket.get());
  return 0;
}

bool kxServer::RemoveClient(kxSocket* socket) {
  if (!socket || socket == listenSocket.get() || !masterSet.Remove(socket)) return false;
  --clientCount;
  return true;
}

void kxServer::Process() {
  if (!listenSocket) return;
  if (StreamKind(kind)) StreamPoll();
  else DatagramPoll();
}

void kxServer::DatagramPoll() {
  kxSocket* listener = listenSocket.get();
  pollfd p{listener->handle, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  // Until the socket has nothing more: an empty datagram reads as zero bytes waiting and must
  // not hide the ones behind it.
  for (;;) {
    const int waiting = listener->BytesAvailable();
    if (waiting > static_cast<int>(receiveBuffer.size())) receiveBuffer.resize(receiveBuffer.size() + 32768);
    char sender[16] = {};
    int32_t senderPort = 0;
    const int n = listener->RecvFrom(receiveBuffer.data(), static_cast<int32_t>(receiveBuffer.size()), sender, &senderPort);
    if (n < 0) break;
    std::memcpy(listener->ip, sender, sizeof(sender));
    listener->port = senderPort;
    listener->otherPort = senderPort;
    HandleData(listener, receiveBuffer.data(), n, -1);
  }
}

void kxServer::StreamPoll() {
  NetworkLock lock;
  std::vector<pollfd> ready;
  std::vector<kxSocket*> sockets;
  for (kxSocket* s : masterSet.Slots()) {
    if (!s || s->handle == INVALID_SOCKET_HANDLE) continue;
    ready.push_back(pollfd{s->handle, POLLIN, 0});
    sockets.push_back(s);
  }
  const int n = ::poll(ready.data(), ready.size(), 0);
  if (n < 0) {
    Socket_SetLastError(errno);
    Socket_LogLastError();
  }
  if (n <= 0) return;
  for (size_t i = 0; i < ready.size(); ++i) {
    if (!(ready[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    kxSocket* s = sockets[i];
    if (s == listenSocket.get()) {
      AcceptOne();
      continue;
    }
    const bool alive = s->ReadStream(this);
    if (s->dropped) DropClient(s);
    else if (!alive) Disconnected(s);
  }
}

void kxServer::AcceptOne() {
  kxSocket* listener = listenSocket.get();
  const int handle = listener->Accept();
  // A failed accept (the peer gave up already) leaves nothing behind.
  if (handle == INVALID_SOCKET_HANDLE) return;
  auto* client = new kxSocket(handle, kind, true);
  client->owner = this;
  if (clientCount >= maxClients) {
    Refuse(client);
    return;
  }
  int32_t slot = -1;
  if (listener->isDebugger) {
    client->isDebugger = true;
  } else {
    slot = Socket_AllocSlot();
    if (slot < 0) {
      Refuse(client);
      return;
    }
    g_SocketTable[slot].accepted = true;
    g_SocketTable[slot].socket = client;
  }
  ++clientCount;
  masterSet.Add(client);
  client->GetPeer();
  g_DebugConsole->Output("Client(%d) Connected: %s\n", slot, client->ip);
  client->port = listener->port;
  if (!raw && kind != eSocketType_ws) {
    client->state = SOCKET_STATE_HANDSHAKE;
    if (client->Send(NET_HELLO_TEXT, NET_HELLO_SIZE) < NET_HELLO_SIZE) {
      masterSet.Remove(client);
      g_DebugConsole->Output("send error");
    }
  }
  if (client->isDebugger) client->debugBuffer.resize(static_cast<size_t>(debugBufferSize));
  if (slot >= 0) client->id = slot;
  if (kind == eSocketType_ws) {
    client->state = SOCKET_STATE_UPGRADE;
  } else if (raw) {
    client->state = SOCKET_STATE_CONNECTED;
    Network_RaiseConnectEvent(id, client->id, client->port, client->otherPort, client->ip, true);
  }
}

void kxServer::Refuse(kxSocket* client) {
  client->GetPeer();
  g_DebugConsole->Output("Client Refused: %s\n", client->ip);
  if (client->Send(NET_REFUSAL_TEXT, NET_REFUSAL_SIZE) < NET_REFUSAL_SIZE) g_DebugConsole->Output("send error");
  client->Close();
  delete client;
}

void kxServer::Disconnected(kxSocket* client) {
  g_DebugConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->ip);
  const int32_t keptState = client->state;
  const int32_t keptPort = client->port;
  const int32_t keptOtherPort = client->otherPort;
  char keptIp[64];
  std::memcpy(keptIp, client->ip, sizeof(keptIp));
  if (client->isDebugger && g_NetworkDebuggerHooks && g_NetworkDebuggerHooks->disconnected)
    g_NetworkDebuggerHooks->disconnected(client);
  if (masterSet.Remove(client)) --clientCount;
  client->Close();
  client->state = SOCKET_STATE_CLOSED;
  if (client->isDebugger) {
    delete client;
    return;
  }
  const int32_t index = FreeSocket(client);
  if (keptState > SOCKET_STATE_HANDSHAKE)
    Network_RaiseConnectEvent(id, index, keptPort, keptOtherPort, keptIp, false);
}

// A client that failed its login or upgrade: gone without an event.
void kxServer::DropClient(kxSocket* client) {
  RemoveClient(client);
  client->Close();
  if (client->isDebugger || FreeSocket(client) < 0) delete client;
}

void kxServer::HandleData(kxSocket* client, const uint8_t* bytes, int32_t length, int32_t messageType) {
  const bool datagram = kind == 1 || kind == 4 || kind == 5;
  if (!datagram && client->state == SOCKET_STATE_UPGRADE) {
    Upgrade(client, bytes, static_cast<size_t>(length));
    return;
  }
  if (!datagram && client->state == SOCKET_STATE_HANDSHAKE) {
    if (length >= 12 && ReadWord(bytes) == NET_LOGIN_WORD1 && ReadWord(bytes + 4) == NET_LOGIN_WORD2 &&
        ReadWord(bytes + 8) == static_cast<uint32_t>(NET_LOGIN_SIZE)) {
      uint8_t ack[NET_ACK_SIZE];
      WriteWord(ack, NET_ACK_WORD1);
      WriteWord(ack + 4, NET_ACK_WORD2);
      WriteWord(ack + 8, NET_ACK_SIZE);
      if (kind == eSocketType_ws) client->SendWebSocket(ack, NET_ACK_SIZE, false, false);
      else client->Send(ack, NET_ACK_SIZE);
      if (client->isDebugger) {
        if (g_NetworkDebuggerHooks && g_NetworkDebuggerHooks->connected) g_NetworkDebuggerHooks->connected(client);
      } else {
        Network_RaiseConnectEvent(id, client->id, client->port, client->otherPort, client->ip, true);
      }
      client->state = SOCKET_STATE_CONNECTED;
    } else {
      g_DebugConsole->Output("ERROR: login failed\n");
      RemoveClient(client);
      client->dropped = true;
    }
    return;
  }
  if (datagram || client->state == SOCKET_STATE_CONNECTED) {
    if (client->isDebugger && length >= 8 && ReadWord(bytes) == NET_DEBUGGER_MAGIC &&
        ReadWord(bytes + 4) == NET_DEBUGGER_HEADER_SIZE) {
      if (g_NetworkDebuggerHooks && g_NetworkDebuggerHooks->packet)
        g_NetworkDebuggerHooks->packet(client, &client->debugBuffer, bytes, length);
      return;
    }
    client->DeliverData(length, bytes, messageType);
  }
}

// --- The WebSocket server side -----------------------------------------------------------

bool kxServer::ReadWebSocketBytes(kxSocket* client, const uint8_t* bytes, int32_t length) {
  if (client->state == SOCKET_STATE_UPGRADE) {
    // The request may come in several reads; it is collected up to its blank line.
    std::vector<uint8_t>& request = client->pendingFrames.bytes;
    request.insert(request.end(), bytes, bytes + length);
    const size_t prefix = std::min<size_t>(request.size(), 3);
    const size_t end = WebSocket_HeaderEnd(request.data(), request.size());
    const bool notHttp = std::memcmp(request.data(), "GET", prefix) != 0;
    if (notHttp || (end == 0 && request.size() > WS_MAX_HANDSHAKE)) {
      const size_t shown = end ? end : request.size();
      std::vector<uint8_t> whole(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(shown));
      request.clear();
      if (notHttp) {
        Upgrade(client, whole.data(), whole.size());
      } else {
        g_DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->id, "request too long");
        RemoveClient(client);
        client->dropped = true;
      }
      return true;
    }
    if (end == 0) return true;
    std::vector<uint8_t> whole(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<uint8_t> rest(request.begin() + static_cast<std::ptrdiff_t>(end), request.end());
    request.clear();
    Upgrade(client, whole.data(), whole.size());
    if (client->dropped || rest.empty()) return true;
    return ReadWebSocketBytes(client, rest.data(), static_cast<int32_t>(rest.size()));
  }
  if (!client->frames) client->frames = std::make_unique<WebSocketDecoder>();
  WebSocketDecoder& frames = *client->frames;
  frames.Append(bytes, static_cast<size_t>(length));
  for (;;) {
    const WebSocketDecoder::Item item = frames.Next(static_cast<uint64_t>(g_NetworkMessageLimit));
    switch (item.kind) {
      case WebSocketDecoder::kNone:
        return true;
      case WebSocketDecoder::kMessage: {
        if (!client->CutAndDeliver(item.data, static_cast<int32_t>(item.length), this, item.text ? 2 : 1)) return false;
        if (client->dropped) return true;
        break;
      }
      case WebSocketDecoder::kPing: {
        std::vector<uint8_t> pong;
        WebSocket_AppendFrame(&pong, static_cast<uint8_t>((item.first & 0xF0) | WS_OP_PONG), item.data, item.length,
                              nullptr);
        client->Send(pong.data(), static_cast<int32_t>(pong.size()));
        break;
      }
      case WebSocketDecoder::kClose: {
        if (item.closeCode >= 0)
          g_DebugConsole->Output("Socket(%d): Connection closed, error code %d.\n", client->id, item.closeCode);
        else
          g_DebugConsole->Output("Socket(%d): Connection closed, no error.\n", client->id);
        // Answer the close and end the connection, as the server's side does: the peer would
        // otherwise wait for its time-out.
        std::vector<uint8_t> reply;
        const uint8_t code[2] = {static_cast<uint8_t>(item.closeCode >> 8), static_cast<uint8_t>(item.closeCode)};
        WebSocket_AppendFrame(&reply, 0x80 | WS_OP_CLOSE, code, item.closeCode >= 0 ? 2 : 0, nullptr);
        client->Send(reply.data(), static_cast<int32_t>(reply.size()));
        return false;
      }
      case WebSocketDecoder::kUnknown:
        g_DebugConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", client->id,
                               item.first & 0x0F, item.first, static_cast<int>(item.left));
        return true;
      case WebSocketDecoder::kTooLarge:
        g_DebugConsole->Output(
            "Socket(%d): A WebSocket message of %llu bytes is above the limit of %lld bytes, closing the connection\n",
            client->id, static_cast<unsigned long long>(item.length), static_cast<long long>(g_NetworkMessageLimit));
        return false;
      case WebSocketDecoder::kBadFrame:
        g_DebugConsole->Output("Socket(%d): Malformed WebSocket frame, closing the connection\n", client->id);
        return false;
    }
  }
}

void kxServer::Upgrade(kxSocket* client, const uint8_t* request, size_t length) {
  std::string key;
  const char* reason = WebSocket_CheckUpgradeRequest(request, length, &key);
  if (reason) {
    g_DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->id, reason);
    if (length < 4 || std::memcmp(request, "GET", 3) != 0) {
      std::string dump = "Request data:";
      char one[8];
      for (size_t i = 0; i < length; ++i) {
        if (request[i] >= 32 && request[i] <= 127) std::snprintf(one, sizeof(one), " %c", request[i]);
        else std::snprintf(one, sizeof(one), " %02x", request[i]);
        dump += one;
      }
      g_DebugConsole->Output("%s\n", dump.c_str());
    }
    RemoveClient(client);
    client->dropped = true;
    return;
  }
  const std::string accept = WebSocket_AcceptValue(key.data(), key.size());
  const std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
  client->Send(response.data(), static_cast<int32_t>(response.size()));
  g_DebugConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->id);
  if (raw) {
    client->state = SOCKET_STATE_CONNECTED;
    Network_RaiseConnectEvent(id, client->id, client->port, client->otherPort, client->ip, true);
  } else {
    client->state = SOCKET_STATE_HANDSHAKE;
    client->SendWebSocket(reinterpret_cast<const uint8_t*>(NET_HELLO_TEXT), NET_HELLO_SIZE, false, false);
  }
}
