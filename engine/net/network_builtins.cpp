// The network built-ins: sockets and servers in the socket table, connects, the send family,
// name resolution, options and destruction. What arrives reaches scripts as network events.
#include "engine/net/network_builtins.h"

#include <netinet/in.h>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/net/reliable.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/console.h"

namespace {

#define NET_BUILTIN(fn)                                                                          \
  void fn([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, \
          [[maybe_unused]] RValue* args)

constexpr int32_t kMaxServerClients = 1014;
constexpr int32_t kSendBinary = 1;
constexpr int32_t kSendText = 2;

bool Enough(int argc, int needed, const char* name) {
  if (argc >= needed) return true;
  Error_Raise("%s() - wrong number of arguments", name);
  return false;
}

bool WebSocketKind(int32_t kind) { return kind == eSocketType_ws || kind == eSocketType_wss; }

SocketTableEntry* EntryInUse(int32_t id) {
  if (id < 0 || id >= SOCKET_TABLE_SIZE || !g_SocketTable[id].inUse) return nullptr;
  return &g_SocketTable[id];
}

kxSocket* SocketOf(int32_t id) {
  SocketTableEntry* entry = EntryInUse(id);
  return entry ? entry->socket : nullptr;
}

// The entry's socket, or its server's listener.
kxSocket* SocketOrListener(int32_t id) {
  SocketTableEntry* entry = EntryInUse(id);
  if (!entry) return nullptr;
  if (entry->socket) return entry->socket;
  return entry->server ? entry->server->Listener() : nullptr;
}

// The first size bytes of a buffer, or null (with a debug line) when the size is negative or
// runs past the bytes the buffer holds.
const uint8_t* Payload(const char* name, const IBuffer* buffer, int32_t bufferIndex, int32_t size) {
  if (size < 0 || size > buffer->usedSize) {
    g_DebugConsole->Output("%s: size %d does not fit the %d bytes used in buffer %d\n", name, size, buffer->usedSize,
                           bufferIndex);
    return nullptr;
  }
  return buffer->data;
}

// --- Creation --------------------------------------------------------------------------

int32_t CreateSocket(int32_t kind, bool bindPort, int32_t port) {
  if (kind == eSocketType_bluetooth) {
    Error_Raise("Error: Bluetooth not yet implemented");
    return -1;
  }
  Socket_StartWinsock();
  NetworkLock lock;
  const int32_t id = Socket_AllocSlot();
  if (id < 0) {
    Error_Raise("Cannot allocate any more sockets");
    return -1;
  }
  auto* socket = new kxSocket(kind);
  socket->id = id;
  socket->AllocReadBuffer(SOCKET_SCRIPT_READ_BUFFER);
  g_SocketTable[id].socket = socket;
  const bool handleNow = bindPort || socket->IsDatagramKind();
  if (handleNow && !socket->CreateHandle()) {
    FreeSocketIndex(id);
    return -1;
  }
  if (bindPort && kind != 3) {
    // On the address servers listen on: loopback unless the runner was told otherwise.
    sockaddr_in address{};
    bool bound = Socket_Resolve(g_NetworkListenAddress, &address);
    if (bound) {
      address.sin_port = htons(static_cast<uint16_t>(port));
      bound = socket->Bind(address) >= 0;
    }
    if (!bound) {
      FreeSocketIndex(id);
      return -1;
    }
  }
  return id;
}

NET_BUILTIN(F_NetworkCreateSocket) {
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 1, "network_create_socket")) return;
  RValueAssignReal(&result, CreateSocket(Arg_GetInt32(args, 0), false, 0));
}

NET_BUILTIN(F_NetworkCreateSocketExt) {
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 2, "network_create_socket_ext")) return;
  RValueAssignReal(&result, CreateSocket(Arg_GetInt32(args, 0), true, Arg_GetInt32(args, 1)));
}

void CreateServer(RValue& result, int argc, RValue* args, bool raw) {
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 3, raw ? "network_create_server_raw" : "network_create_server")) return;
  const int32_t kind = Arg_GetInt32(args, 0);
  const int32_t port = Arg_GetInt32(args, 1);
  const int32_t maxClients = Arg_GetInt32(args, 2);
  if (maxClients > kMaxServerClients) {
    Error_Raise("Maximum number of clients for server must be less than %d on this platform", kMaxServerClients);
    return;
  }
  if (maxClients < 1) {
    Error_Raise("Maximum number of clients for server cannot be less than 1");
    return;
  }
  if (kind == eSocketType_bluetooth) {
    Error_Raise("Error: Bluetooth not yet implemented");
    return;
  }
  if (kind == eSocketType_wss) {
    Error_Raise("Error: WSS not yet implemented");
    return;
  }
  Socket_StartWinsock();
  NetworkLock lock;
  const int32_t id = Socket_AllocSlot();
  if (id < 0) {
    Error_Raise("Cannot allocate anymore sockets");
    return;
  }
  auto* server = new kxServer(raw);
  if (server->Open(kind, port, maxClients, false) < 0) {
    delete server;
    g_SocketTable[id].inUse = false;
    g_SocketTable[id].accepted = false;
    return;
  }
  server->SetId(id);
  g_SocketTable[id].server = server;
  RValueAssignReal(&result, id);
}

NET_BUILTIN(F_NetworkCreateServer) { CreateServer(result, argc, args, false); }
NET_BUILTIN(F_NetworkCreateServerRaw) { CreateServer(result, argc, args, true); }

// --- Connects --------------------------------------------------------------------------

// The socket an id names, or null after raising "Illegal socket index".
kxSocket* ConnectTarget(int32_t id) {
  kxSocket* socket = SocketOf(id);
  if (!socket) Error_Raise("Illegal socket index");
  return socket;
}

// A connect with the async flag forced on for its duration: the id once it started, else -1.
int32_t ConnectAsync(kxSocket* socket, int32_t id, const char* url, int32_t port, bool handshake) {
  const bool saved = g_network_async_connect;
  g_network_async_connect = true;
  const int rc = socket->ConnectWrap(url, port, handshake);
  g_network_async_connect = saved;
  return rc >= 0 ? id : -1;
}

NET_BUILTIN(F_NetworkConnect) {
  RValueAssignReal(&result, 0);
  if (argc != 3) {
    Error_Raise("Illegal argument count");
    return;
  }
  Socket_StartWinsock();
  NetworkLock lock;
  kxSocket* socket = ConnectTarget(Arg_GetInt32(args, 0));
  if (!socket) return;
  RValueAssignReal(&result, socket->ConnectWrap(Arg_GetString(args, 1), Arg_GetInt32(args, 2), true));
}

NET_BUILTIN(F_NetworkConnectAsync) {
  RValueAssignReal(&result, -1);
  if (argc != 3) {
    Error_Raise("Illegal argument count");
    return;
  }
  Socket_StartWinsock();
  NetworkLock lock;
  const int32_t id = Arg_GetInt32(args, 0);
  kxSocket* socket = ConnectTarget(id);
  if (!socket) return;
  RValueAssignReal(&result, ConnectAsync(socket, id, Arg_GetString(args, 1), Arg_GetInt32(args, 2), true));
}

NET_BUILTIN(F_NetworkConnectRaw) {
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 3, "network_connect_raw")) return;
  Socket_StartWinsock();
  NetworkLock lock;
  kxSocket* socket = ConnectTarget(Arg_GetInt32(args, 0));
  if (!socket) return;
  const char* url = Arg_GetString(args, 1);
  const int32_t port = Arg_GetInt32(args, 2);
  RValueAssignReal(&result, WebSocketKind(socket->kind) ? socket->ConnectWrap(url, port, false)
                                                        : socket->ConnectTCP(url, port));
}

NET_BUILTIN(F_NetworkConnectRawAsync) {
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 3, "network_connect_raw_async")) return;
  Socket_StartWinsock();
  NetworkLock lock;
  const int32_t id = Arg_GetInt32(args, 0);
  kxSocket* socket = ConnectTarget(id);
  if (!socket) return;
  RValueAssignReal(&result, ConnectAsync(socket, id, Arg_GetString(args, 1), Arg_GetInt32(args, 2), false));
}

// --- Sends -----------------------------------------------------------------------------

NET_BUILTIN(F_NetworkSendPacket) {
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 3, "network_send_packet")) return;
  NetworkLock lock;
  kxSocket* socket = SocketOrListener(Arg_GetInt32(args, 0));
  const int32_t bufferIndex = Arg_GetInt32(args, 1);
  const IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!socket || !buffer) return;
  const int32_t size = Arg_GetInt32(args, 2);
  const uint8_t* bytes = Payload("network_send_packet", buffer, bufferIndex, size);
  if (!bytes) return;
  RValueAssignReal(&result, WebSocketKind(socket->kind) ? socket->SendWebSocket(bytes, size, true, false)
                                                        : socket->SendPacket(bytes, size));
}

NET_BUILTIN(F_NetworkSendRaw) {
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 3, "network_send_raw")) return;
  const int32_t options = argc >= 4 ? Arg_GetInt32(args, 3) : 0;
  if ((options & (kSendBinary | kSendText)) == (kSendBinary | kSendText)) {
    Error_Raise("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    return;
  }
  if (options & ~(kSendBinary | kSendText)) {
    Error_Raise("network_send_raw() - Invalid 'options' parameter");
    return;
  }
  NetworkLock lock;
  kxSocket* socket = SocketOrListener(Arg_GetInt32(args, 0));
  const int32_t bufferIndex = Arg_GetInt32(args, 1);
  const IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!socket || !buffer) return;
  if (!WebSocketKind(socket->kind)) {
    if (options & kSendBinary) {
      Error_Raise("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
      return;
    }
    if (options & kSendText) {
      Error_Raise("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
      return;
    }
  }
  const int32_t size = Arg_GetInt32(args, 2);
  const uint8_t* bytes = Payload("network_send_raw", buffer, bufferIndex, size);
  if (!bytes) return;
  RValueAssignReal(&result, WebSocketKind(socket->kind)
                                ? socket->SendWebSocket(bytes, size, false, (options & kSendText) != 0)
                                : socket->Send(bytes, size));
}

NET_BUILTIN(F_NetworkSendBroadcast) {
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 4, "network_send_broadcast")) return;
  NetworkLock lock;
  const int32_t bufferIndex = Arg_GetInt32(args, 2);
  const IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!buffer) {
    Error_Raise("Illegal Buffer ID");
    return;
  }
  kxSocket* socket = SocketOrListener(Arg_GetInt32(args, 0));
  if (!socket) return;
  const int32_t size = Arg_GetInt32(args, 3);
  const uint8_t* bytes = Payload("network_send_broadcast", buffer, bufferIndex, size);
  if (!bytes) return;
  const int rc = socket->SendBroadcast(Arg_GetInt32(args, 1), bytes, size);
  RValueAssignReal(&result, rc < 0 ? rc : size);
}

void SendUdp(RValue& result, int argc, RValue* args, bool withHeader) {
  const char* name = withHeader ? "network_send_udp" : "network_send_udp_raw";
  RValueAssignReal(&result, -1);
  if (!Enough(argc, 5, name)) return;
  NetworkLock lock;
  const int32_t id = Arg_GetInt32(args, 0);
  SocketTableEntry* entry = EntryInUse(id);
  const int32_t bufferIndex = Arg_GetInt32(args, 3);
  const IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!entry || !buffer) return;
  const int32_t size = Arg_GetInt32(args, 4);
  const uint8_t* bytes = Payload(name, buffer, bufferIndex, size);
  if (!bytes) return;
  const char* host = Arg_GetString(args, 1);
  const int32_t port = Arg_GetInt32(args, 2);
  if (withHeader && entry->socket && entry->socket->reliableUdp) {
    RValueAssignReal(&result, Rely_Send(id, host, port, bufferIndex, size));
    return;
  }
  kxSocket* socket = SocketOrListener(id);
  if (!socket) return;
  RValueAssignReal(&result, socket->SendDatagram(host, port, bytes, size, withHeader));
}

NET_BUILTIN(F_NetworkSendUdp) { SendUdp(result, argc, args, true); }
NET_BUILTIN(F_NetworkSendUdpRaw) { SendUdp(result, argc, args, false); }

// --- The rest --------------------------------------------------------------------------

NET_BUILTIN(F_NetworkResolve) {
  RValueSetString(&result, "");
  if (!Enough(argc, 1, "network_resolve")) return;
  {
    NetworkLock lock;
    Socket_StartWinsock();
  }
  char text[16];
  if (Socket_ResolveToText(Arg_GetString(args, 0), text)) RValueSetString(&result, text);
}

NET_BUILTIN(F_NetworkDestroy) {
  if (!Enough(argc, 1, "network_destroy")) return;
  FreeSocketIndex(Arg_GetInt32(args, 0));
}

NET_BUILTIN(F_NetworkSetTimeout) {
  RValueAssignReal(&result, 0);
  if (!Enough(argc, 3, "network_set_timeout")) return;
  NetworkLock lock;
  kxSocket* socket = SocketOrListener(Arg_GetInt32(args, 0));
  if (!socket) return;
  RValueAssignReal(&result, socket->SetTimeouts(Arg_GetUInt32(args, 1), Arg_GetUInt32(args, 2)));
}

// Options 2, 3 and 5 name a socket; a server is refused with the option's own message.
kxSocket* ConfigSocket(int32_t id, const char* serverMessage) {
  SocketTableEntry* entry = EntryInUse(id);
  if (!entry) return nullptr;
  if (entry->server) {
    Error_Raise("%s", serverMessage);
    return nullptr;
  }
  return entry->socket;
}

NET_BUILTIN(F_NetworkSetConfig) {
  RValueAssignReal(&result, 0);
  if (!Enough(argc, 2, "network_set_config")) return;
  const int32_t option = Arg_GetInt32(args, 0);
  NetworkLock lock;
  switch (option) {
    case 0:
      g_NetworkConnectTimeoutMs = Arg_GetInt32(args, 1);
      return;
    case 1:
      g_network_async_connect = Arg_GetBool(args, 1);
      return;
    case 2:
    case 3: {
      kxSocket* socket = ConfigSocket(Arg_GetInt32(args, 1),
                                      option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                                  : "unable to disable reliable UDP on a server it must be a socket");
      if (socket) socket->reliableUdp = option == 2;
      return;
    }
    case 4: {
      kxSocket* socket = SocketOrListener(Arg_GetInt32(args, 1));
      if (socket) RValueAssignReal(&result, socket->SetLinger());
      return;
    }
    case 5: {
      kxSocket* socket =
          ConfigSocket(Arg_GetInt32(args, 1), "unable to set WS Protocol on a server it must be a socket");
      if (!socket) return;
      if (!Enough(argc, 3, "network_set_config")) return;
      socket->webSocketProtocol = Arg_GetString(args, 2);
      return;
    }
    default:
      RValueAssignReal(&result, -1);
      Error_Raise("network_set_config : unknown parameter");
      return;
  }
}

}  // namespace

void NetworkBuiltins_Register() {
  Function_Add("network_create_socket", F_NetworkCreateSocket, 1);
  Function_Add("network_create_socket_ext", F_NetworkCreateSocketExt, 2);
  Function_Add("network_create_server", F_NetworkCreateServer, 3);
  Function_Add("network_create_server_raw", F_NetworkCreateServerRaw, 3);
  Function_Add("network_connect", F_NetworkConnect, 3);
  Function_Add("network_connect_raw", F_NetworkConnectRaw, 3);
  Function_Add("network_connect_async", F_NetworkConnectAsync, 3);
  Function_Add("network_connect_raw_async", F_NetworkConnectRawAsync, 3);
  Function_Add("network_send_packet", F_NetworkSendPacket, 3);
  Function_Add("network_send_raw", F_NetworkSendRaw, 3);
  Function_Add("network_send_broadcast", F_NetworkSendBroadcast, 4);
  Function_Add("network_send_udp", F_NetworkSendUdp, 5);
  Function_Add("network_send_udp_raw", F_NetworkSendUdpRaw, 5);
  Function_Add("network_resolve", F_NetworkResolve, 1);
  Function_Add("network_destroy", F_NetworkDestroy, 1);
  Function_Add("network_set_timeout", F_NetworkSetTimeout, 3);
  Function_Add("network_set_config", F_NetworkSetConfig, -1);
}
