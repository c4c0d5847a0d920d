// The socket table: the 1,024 entries whose indices scripts hold as socket and server ids,
// its lock "SocketMutex" (always taken before "DsMutex"), the per-frame network update and
// the network events (asynchronous "other" events, subtype 68).
#pragma once
#include <cstdint>

class kxServer;
class kxSocket;

constexpr int32_t SOCKET_TABLE_SIZE = 1024;
constexpr int32_t NETWORK_EVENT_SUBTYPE = 68;

// Network event types (the "type" key of the event's map).
constexpr int32_t NETWORK_EVENT_CONNECT = 1;
constexpr int32_t NETWORK_EVENT_DISCONNECT = 2;
constexpr int32_t NETWORK_EVENT_DATA = 3;
constexpr int32_t NETWORK_EVENT_NONBLOCKING_CONNECT = 4;

struct SocketTableEntry {
  bool inUse = false;
  bool accepted = false;  // a client that a server accepted: its server reads it
  kxSocket* socket = nullptr;
  kxServer* server = nullptr;
};
extern SocketTableEntry g_SocketTable[SOCKET_TABLE_SIZE];

// "SocketMutex", made on first use; re-entrant.
void NetworkMutex_Lock();
void NetworkMutex_Unlock();
class NetworkLock {
 public:
  NetworkLock() { NetworkMutex_Lock(); }
  ~NetworkLock() { NetworkMutex_Unlock(); }
  NetworkLock(const NetworkLock&) = delete;
  NetworkLock& operator=(const NetworkLock&) = delete;
};

// The lowest free index, now in use and empty; -1 when all are in use.
int32_t Socket_AllocSlot();
// Frees the entry that holds this socket; its index, or -1 when none does.
int32_t FreeSocket(kxSocket* socket);
// Frees the entry at index (a server frees the clients it accepted with it). No event is raised.
void FreeSocketIndex(int32_t index);
void Network_FreeAll();

// Empties the table at start-up and registers the network built-ins.
void Network_RegisterFunctions();
// The frame update: connects, servers, stream and datagram reads, then the reliable timers.
void Network_Update();
void Network_ProcessServers();

void Network_RaiseConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort,
                               const char* address, bool connected);
// messageType -1 for none; the buffer is deleted after the event has run.
void Network_RaiseDataEvent(int32_t socketId, int32_t bufferIndex, int32_t size, int32_t messageType);
void Network_RaiseNonBlockingConnectEvent(int32_t socketId, bool succeeded);

// Fills the runner's network seam.
void Net_Install();
