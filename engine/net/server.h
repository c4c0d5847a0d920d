// kxServer: what network_create_server and network_create_server_raw make, and what the
// remote debugger listens with. A listening socket and the clients it accepted, polled each
// frame: accepting or refusing, the server side of the engine handshake, the WebSocket
// upgrade and frames for kind 6, disconnections, and datagram servers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/socket.h"

// The listener and every accepted client, in slot order; at most 1024.
class SocketSet {
 public:
  static constexpr int32_t kCapacity = 1024;
  bool Add(kxSocket* socket);
  // False when the socket was not in the set.
  bool Remove(kxSocket* socket);
  const std::vector<kxSocket*>& Slots() const { return slots_; }

 private:
  std::vector<kxSocket*> slots_;  // null where a socket left
};

class kxServer {
 public:
  explicit kxServer(bool isRaw);
  ~kxServer();
  kxServer(const kxServer&) = delete;
  kxServer& operator=(const kxServer&) = delete;

  // 0, or a negative result with the reason logged. Port 0 takes a free port (then readable
  // in the listener's port).
  int Open(int32_t kind, int32_t port, int32_t maxClients, bool remoteDebugger);
  void SetId(int32_t newId);
  // One poll: never waits.
  void Process();
  // One packet from a client (or, on a datagram server, one datagram at the listener).
  void HandleData(kxSocket* client, const uint8_t* bytes, int32_t length, int32_t messageType);
  // Bytes read from a client of a WebSocket server: its upgrade request, then frames. False
  // when the connection must end.
  bool ReadWebSocketBytes(kxSocket* client, const uint8_t* bytes, int32_t length);
  bool RemoveClient(kxSocket* socket);
  void Free();

  kxSocket* Listener() const { return listenSocket.get(); }

  std::unique_ptr<kxSocket> listenSocket;
  SocketSet masterSet;
  std::vector<uint8_t> receiveBuffer;
  int32_t debugBufferSize = 131072;
  int32_t id = 0;
  bool raw = false;
  int32_t kind = 0;
  int32_t maxClients = 1014;
  int32_t clientCount = 0;

 private:
  void StreamPoll();
  void DatagramPoll();
  void AcceptOne();
  void Refuse(kxSocket* client);
  void Disconnected(kxSocket* client);
  void Upgrade(kxSocket* client, const uint8_t* request, size_t length);
  void DropClient(kxSocket* client);
};

// What the remote debugger does with its clients; null (or a null entry) while there is none.
struct NetworkDebuggerHooks {
  void (*packet)(kxSocket* socket, std::vector<uint8_t>* buffer, const uint8_t* bytes, int32_t length);
  void (*connected)(kxSocket* socket);
  void (*disconnected)(kxSocket* socket);
};
extern const NetworkDebuggerHooks* g_NetworkDebuggerHooks;

// Points the runner's debugger at a server of this layer.
void Net_InstallDebugServer();

// Servers, the engine handshake and reliable datagrams in the socket table's plug-in table.
extern const NetworkPlugins g_EngineNetworkPlugins;
