// The remote debugger's server: a kxServer in debugger mode whose connections the runner's
// debugger answers through DebugConnection.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/console.h"
#include "engine/runner/debug/debugger.h"

namespace {

class SocketConnection : public DebugConnection {
 public:
  SocketConnection(kxServer* server, kxSocket* socket) : server_(server), socket_(socket) {}
  void Send(const uint8_t* bytes, size_t length) override {
    if (socket_ && length <= 0x7FFFFFFF) socket_->Send(bytes, static_cast<int32_t>(length));
  }
  void Close() override;
  kxSocket* Socket() const { return socket_; }
  void Forget() { socket_ = nullptr; }

 private:
  kxServer* server_;
  kxSocket* socket_;
};

std::unique_ptr<kxServer> s_Server;
std::vector<std::unique_ptr<SocketConnection>> s_Live;
// Connections that ended while a call through them may still be on the stack.
std::vector<std::unique_ptr<SocketConnection>> s_Ended;

SocketConnection* Find(kxSocket* socket) {
  for (auto& c : s_Live)
    if (c->Socket() == socket) return c.get();
  return nullptr;
}

void End(SocketConnection* c) {
  auto it = std::find_if(s_Live.begin(), s_Live.end(), [&](const auto& p) { return p.get() == c; });
  if (it == s_Live.end()) return;
  s_Ended.push_back(std::move(*it));
  s_Live.erase(it);
  Debug_ConnectionLost(c);
  c->Forget();
}

void SocketConnection::Close() {
  kxSocket* socket = socket_;
  if (!socket) return;
  End(this);
  // The server drops it after the read that delivered this packet.
  if (server_) server_->RemoveClient(socket);
  socket->dropped = true;
}

void OnPacket(kxSocket* socket, std::vector<uint8_t>* buffer, const uint8_t* bytes, int32_t length) {
  SocketConnection* c = Find(socket);
  if (!c || length < 0) return;
  ProcessDebugPacket(c, buffer, bytes, static_cast<size_t>(length));
}

void OnConnected(kxSocket* socket) {
  if (!s_Server) return;
  s_Live.push_back(std::make_unique<SocketConnection>(s_Server.get(), socket));
  Debug_Connected(s_Live.back().get());
}

void OnDisconnected(kxSocket* socket) {
  if (SocketConnection* c = Find(socket)) End(c);
}

const NetworkDebuggerHooks kHooks{OnPacket, OnConnected, OnDisconnected};

bool Open(const char* address, int32_t port, int32_t* bound) {
  if (s_Server) return false;
  // The server binds where the listen address says; the debugger's is its own.
  char saved[sizeof(g_NetworkListenAddress)];
  std::snprintf(saved, sizeof saved, "%s", g_NetworkListenAddress);
  std::snprintf(g_NetworkListenAddress, sizeof g_NetworkListenAddress, "%s", address);
  auto server = std::make_unique<kxServer>(false);
  const int rc = server->Open(eSocketType_tcp, port, 1, true);
  std::snprintf(g_NetworkListenAddress, sizeof g_NetworkListenAddress, "%s", saved);
  if (rc != 0) return false;
  *bound = server->Listener()->port;
  s_Server = std::move(server);
  g_NetworkDebuggerHooks = &kHooks;
  return true;
}

void Process() {
  s_Ended.clear();
  if (s_Server) s_Server->Process();
}

void Close() {
  while (!s_Live.empty()) End(s_Live.back().get());
  s_Ended.clear();
  if (s_Server) {
    s_Server->Free();
    s_Server.reset();
  }
}

const DebugServerSeam kSeam{Open, Process, Close};

}  // namespace

void Net_InstallDebugServer() { g_DebugServerSeam = &kSeam; }
