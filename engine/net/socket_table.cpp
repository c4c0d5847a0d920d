// The socket table, its frame update and the network events.
#include "engine/net/socket_table.h"

#include "engine/io/async_requests.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "engine/net/network_builtins.h"
#include "engine/net/socket.h"
#include "engine/platform/console.h"
#include "engine/platform/mutex.h"

SocketTableEntry g_SocketTable[SOCKET_TABLE_SIZE];

namespace {

MutexSlot s_SocketMutex{nullptr};

void FreeEntryLocked(SocketTableEntry& entry) {
  if (!entry.inUse) return;
  entry.inUse = false;
  entry.accepted = false;
  const NetworkPlugins* plugins = g_NetworkPlugins;
  if (kxServer* server = entry.server) {
    for (SocketTableEntry& client : g_SocketTable) {
      if (!client.accepted || !client.socket) continue;
      if (plugins && plugins->removeClient && plugins->removeClient(server, client.socket)) {
        client.accepted = false;
        client.inUse = false;
        client.socket->Close();
        client.socket->state = SOCKET_STATE_CLOSED;
        delete client.socket;
        client.socket = nullptr;
      }
    }
    if (plugins && plugins->destroyServer) plugins->destroyServer(server);
  }
  if (kxSocket* socket = entry.socket) {
    if (plugins && plugins->removeClient)
      for (SocketTableEntry& other : g_SocketTable)
        if (other.inUse && other.server) plugins->removeClient(other.server, socket);
    socket->Close();
    socket->state = SOCKET_STATE_CLOSED;
    delete socket;
  }
  entry.socket = nullptr;
  entry.server = nullptr;
  // A later socket given this id must not resend or acknowledge in this one's name.
  if (plugins && plugins->relyForget) plugins->relyForget(static_cast<int32_t>(&entry - g_SocketTable));
}

// The address of the entry's socket, or of a server's listener.
kxSocket* AddressSocket(int32_t id) {
  if (id < 0 || id >= SOCKET_TABLE_SIZE) return nullptr;
  const SocketTableEntry& entry = g_SocketTable[id];
  if (entry.socket) return entry.socket;
  if (entry.server && g_NetworkPlugins && g_NetworkPlugins->serverListener)
    return g_NetworkPlugins->serverListener(entry.server);
  return nullptr;
}

void Queue(const DsMapPair* pairs, int32_t count, int32_t bufferIndex) {
  int32_t map;
  {
    DsMutexLock ds;
    map = DsMap_CreateFromPairList(pairs, count);
  }
  if (map < 0) {
    if (bufferIndex >= 0) Buffer_DestroyIndex(bufferIndex);
    return;
  }
  if (bufferIndex >= 0) AsyncEvent_CreateWithBuffer(map, bufferIndex, NETWORK_EVENT_SUBTYPE);
  else AsyncEvent_Create(map, NETWORK_EVENT_SUBTYPE);
}

}  // namespace

void NetworkMutex_Lock() { Mutex_Lock(Mutex_GetNamed(s_SocketMutex, "SocketMutex")); }
void NetworkMutex_Unlock() { Mutex_Unlock(Mutex_GetNamed(s_SocketMutex, "SocketMutex")); }

int32_t Socket_AllocSlot() {
  NetworkLock lock;
  for (int32_t i = 0; i < SOCKET_TABLE_SIZE; ++i) {
    SocketTableEntry& entry = g_SocketTable[i];
    if (entry.inUse) continue;
    entry = SocketTableEntry{};
    entry.inUse = true;
    return i;
  }
  return -1;
}

int32_t FreeSocket(kxSocket* socket) {
  if (!socket) return -1;
  NetworkLock lock;
  for (int32_t i = 0; i < SOCKET_TABLE_SIZE; ++i) {
    if (g_SocketTable[i].inUse && g_SocketTable[i].socket == socket) {
      FreeEntryLocked(g_SocketTable[i]);
      return i;
    }
  }
  return -1;
}

void FreeSocketIndex(int32_t index) {
  if (index < 0 || index >= SOCKET_TABLE_SIZE) {
    g_DebugConsole->Output("FreeSocket: Specified socket %d invalid\n", index);
    return;
  }
  NetworkLock lock;
  FreeEntryLocked(g_SocketTable[index]);
}

void Network_FreeAll() {
  for (SocketTableEntry& entry : g_SocketTable) {
    NetworkLock lock;
    FreeEntryLocked(entry);
  }
}

void Network_RegisterFunctions() {
  NetworkLock lock;
  for (SocketTableEntry& entry : g_SocketTable) entry = SocketTableEntry{};
  NetworkBuiltins_Register();
}

void Network_ProcessServers() {
  NetworkLock lock;
  if (!g_NetworkPlugins || !g_NetworkPlugins->processServer) return;
  for (SocketTableEntry& entry : g_SocketTable)
    if (entry.inUse && entry.server) g_NetworkPlugins->processServer(entry.server);
}

void Network_Update() {
  NetworkLock lock;
  const NetworkPlugins* plugins = g_NetworkPlugins;
  for (SocketTableEntry& entry : g_SocketTable) {
    if (!entry.inUse) continue;
    if (entry.server) {
      if (plugins && plugins->processServer) plugins->processServer(entry.server);
      continue;
    }
    kxSocket* socket = entry.socket;
    if (!socket) continue;
    socket->UpdateConnect();
    // An event handler cannot run here, but a plug-in may have freed the entry.
    if (!entry.inUse || entry.socket != socket || entry.accepted) continue;
    if (socket->readBuffer.empty() || socket->connectPending || socket->webSocketPending || socket->handshakePending)
      continue;
    if (socket->IsDatagramKind()) socket->ReadDatagrams();
    else socket->ReadStream(nullptr);
  }
  if (plugins && plugins->relyUpdate) plugins->relyUpdate();
}

void Network_RaiseConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort,
                               const char* address, bool connected) {
  const DsMapPair pairs[] = {
      {"type", static_cast<double>(connected ? NETWORK_EVENT_CONNECT : NETWORK_EVENT_DISCONNECT), nullptr},
      {"id", static_cast<double>(serverId), nullptr},
      {"socket", static_cast<double>(socketId), nullptr},
      {"port", static_cast<double>(port), nullptr},
      {"other_port", static_cast<double>(otherPort), nullptr},
      {"ip", 0, address ? address : ""},
  };
  Queue(pairs, 6, -1);
}

void Network_RaiseDataEvent(int32_t socketId, int32_t bufferIndex, int32_t size, int32_t messageType) {
  NetworkLock lock;
  const kxSocket* from = AddressSocket(socketId);
  const DsMapPair pairs[] = {
      {"type", static_cast<double>(NETWORK_EVENT_DATA), nullptr},
      {"id", static_cast<double>(socketId), nullptr},
      {"buffer", static_cast<double>(bufferIndex), nullptr},
      {"size", static_cast<double>(size), nullptr},
      {"ip", 0, from ? from->ip : ""},
      {"port", static_cast<double>(from ? from->port : 0), nullptr},
      {"message_type", static_cast<double>(messageType), nullptr},
  };
  Queue(pairs, messageType >= 0 ? 7 : 6, bufferIndex);
}

void Network_RaiseNonBlockingConnectEvent(int32_t socketId, bool succeeded) {
  NetworkLock lock;
  const kxSocket* from = AddressSocket(socketId);
  const DsMapPair pairs[] = {
      {"type", static_cast<double>(NETWORK_EVENT_NONBLOCKING_CONNECT), nullptr},
      {"socket", static_cast<double>(socketId), nullptr},
      {"id", static_cast<double>(socketId), nullptr},
      {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
      {"ip", 0, from ? from->ip : ""},
      {"port", static_cast<double>(from ? from->port : 0), nullptr},
  };
  Queue(pairs, 6, -1);
}
