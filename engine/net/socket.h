// kxSocket: one script-visible network endpoint over a POSIX socket (a TCP connection, a UDP
// socket, a server's listening socket or accepted client) or over our WebSocket client, with
// its buffers and connection state, and the module helpers around it: name resolution, error
// texts and traffic dumps.
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class kxServer;
class WebSocketClient;
class WebSocketDecoder;
struct WebSocketUrl;

// Socket kinds (the codes scripts pass to the socket-creating built-ins).
constexpr int32_t eSocketType_tcp = 0;
constexpr int32_t eSocketType_udp = 1;
constexpr int32_t eSocketType_bluetooth = 2;
constexpr int32_t eSocketType_ws = 6;
constexpr int32_t eSocketType_wss = 7;

// Socket states (used by servers for their accepted clients).
constexpr int32_t SOCKET_STATE_IDLE = 0;
constexpr int32_t SOCKET_STATE_HANDSHAKE = 1;
constexpr int32_t SOCKET_STATE_CONNECTED = 2;
constexpr int32_t SOCKET_STATE_CLOSED = 3;
constexpr int32_t SOCKET_STATE_UPGRADE = 4;

constexpr int INVALID_SOCKET_HANDLE = -1;
constexpr int32_t SOCKET_SCRIPT_READ_BUFFER = 65536;
constexpr int32_t SOCKET_ACCEPTED_READ_BUFFER = 4096;

// Received bytes kept for the next read.
struct SocketPendingBytes {
  std::vector<uint8_t> bytes;
};

class kxSocket {
 public:
  explicit kxSocket(int32_t kind);
  // An accepted handle; withReadBuffer gives it the 4096-byte read buffer of accepted clients.
  kxSocket(int handle, int32_t kind, bool withReadBuffer);
  ~kxSocket();
  kxSocket(const kxSocket&) = delete;
  kxSocket& operator=(const kxSocket&) = delete;

  void AllocReadBuffer(int32_t size);
  // Creates the handle at once: UDP for kind 1, TCP for every other kind. False on failure.
  bool CreateHandle();
  int CreateListener();
  int Bind(const sockaddr_in& address);
  int Listen(int backlog);
  int Accept();
  int ConnectTCP(const char* host, int32_t port);
  // 1 connected, -1 finished with an error, 0 still pending.
  int PollConnected();
  int BytesAvailable();
  int Recv(void* buffer, int32_t size);
  // The sender's dotted quad goes into senderIp (at least 16 bytes) and its port into
  // senderPort; both stay as they were when the socket names no sender.
  int RecvFrom(void* buffer, int32_t size, char* senderIp, int32_t* senderPort);
  int Send(const void* bytes, int32_t length);
  // Two pieces as one send (a header and its payload) without joining them first.
  int SendParts(const void* first, int32_t firstLength, const void* second, int32_t secondLength);
  int SendTo(const char* host, int32_t port, const void* bytes, int32_t length);
  int SendBroadcast(int32_t port, const void* bytes, int32_t length);
  int SetLinger();
  int SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
  void GetPeer();
  void Close();

  // The frame update's parts: connect progress, reading a stream or the waiting datagrams, and
  // turning one packet into a data event (bytes null: the read buffer).
  void UpdateConnect();
  bool ReadStream(kxServer* owner);
  void ReadDatagrams();
  void DeliverData(int32_t length, const uint8_t* bytes, int32_t messageType);

  // The engine handshake and connect (handshake.cpp). ConnectWrap: 0 connected or started,
  // negative on failure. ProcessTWAHandshake: 0 failed, 1 going on, 2 done. ReadExact: 2 read
  // exactly n, 1 not there yet (nothing consumed), 0 mismatch.
  int ConnectWrap(const char* urlOrHost, int32_t port, bool wantHandshake);
  int ProcessTWAHandshake();
  int ReadExact(uint8_t* buffer, int32_t n);
  void StartWebSocket();
  void DestroyWebSocket();

  // Framed and WebSocket sends (framing.cpp).
  int SendPacket(const uint8_t* payload, int32_t length);
  int SendDatagram(const char* host, int32_t toPort, const uint8_t* payload, int32_t length, bool withHeader);
  int SendWebSocket(const uint8_t* payload, int32_t length, bool withHeader, bool asText);

  bool IsDatagramKind() const { return kind == 1 || kind == 4 || kind == 5; }

  int handle = INVALID_SOCKET_HANDLE;
  int broadcastHandle = INVALID_SOCKET_HANDLE;
  int32_t kind;
  sockaddr_in acceptAddress{};
  uint32_t acceptAddressLength = 0;
  int32_t state = SOCKET_STATE_IDLE;
  bool isDebugger = false;
  bool connectPending = false;
  bool webSocketPending = false;
  bool handshakeWanted = false;
  bool handshakePending = false;
  bool reliableUdp = false;
  int32_t handshakeStep = 0;
  int64_t handshakeStepStart = 0;
  int64_t connectStart = 0;
  std::vector<uint8_t> readBuffer;  // its size is the capacity
  std::vector<uint8_t> writeBuffer;
  SocketPendingBytes pendingStream;
  SocketPendingBytes pendingFrames;  // a WebSocket server's client: its upgrade request so far
  int32_t id = 0;
  char ip[64] = {};
  int32_t port = 0;
  int32_t otherPort = 0;
  uint32_t receiveTimeout = 120;
  uint32_t sendTimeout = 120;
  kxServer* owner = nullptr;
  bool dropped = false;  // its server let it go while reading it: stop reading, free it after
  // A large framed packet read straight into the buffer its event will carry.
  int32_t directBuffer = -1;
  int32_t directFilled = 0;
  std::vector<uint8_t> debugBuffer;      // remote-debugger sockets only
  std::string webSocketProtocol;         // the sub-protocol a WebSocket client asks for
  std::unique_ptr<WebSocketUrl> url;
  std::unique_ptr<WebSocketClient> webSocket;
  std::unique_ptr<WebSocketDecoder> frames;  // a WebSocket server's client, after its upgrade

  // Cuts bytes into framed packets, debugger packets and raw bytes and hands each on; with
  // firstOnly the bytes after the first packet are dropped. False when a packet was larger
  // than the limit and the connection was closed.
  bool CutAndDeliver(const uint8_t* bytes, int32_t length, kxServer* owner, int32_t messageType,
                     bool firstOnly = false, int32_t* delivered = nullptr);

 private:
  bool ReadWebSocketClient();
  // Reads large framed packets straight into their event buffers; the bytes read. Up to 12
  // bytes after the last packet it read land in next; drained when the socket had no more.
  int32_t ReadDirect(kxServer* owner, uint8_t* next, int32_t* nextFilled, bool* drained);
  bool ReadServerWebSocket(const uint8_t* bytes, int32_t length, kxServer* owner);
  bool TooLarge(uint64_t length, const char* what);
  int64_t PacketLength(const uint8_t* header);
  // False when the packet made its server drop this client.
  bool HandPacket(const uint8_t* bytes, int32_t length, kxServer* owner, int32_t messageType, int32_t* delivered);
};

// --- Module helpers ----------------------------------------------------------------------

// Kept for the callers' order of calls; POSIX sockets need no start-up. Always 0.
int Socket_StartWinsock();
// "localhost" is 127.0.0.1; a dotted quad converts directly; anything else goes through
// getaddrinfo and the first IPv4 address wins. False (with the resolver's code as the last
// error) when the name does not resolve.
bool Socket_Resolve(const char* host, sockaddr_in* out);
// The resolved address as "%d.%d.%d.%d" into out (at least 16 bytes); false when unresolved.
bool Socket_ResolveToText(const char* host, char* out);
// The error line of the last socket error, for the codes that have one.
void Socket_LogLastError();
int Socket_LastError();
void Socket_SetLastError(int code);
// Logs label and a hex dump when traffic dumps are on.
void DumpTraffic(const char* label, const uint8_t* bytes, int32_t length);

// Settings of the network layer.
extern bool g_network_async_connect;
extern int32_t g_NetworkConnectTimeoutMs;  // 50000 at start
extern bool g_NetworkTrafficDump;          // "-networkdebug"
// Where broadcasts go: the limited broadcast address unless a test or the runner sets another.
extern char g_NetworkBroadcastTarget[64];
// The largest framed packet, debugger packet or WebSocket message one connection may send us;
// a larger one closes that connection. 16 MiB unless the runner sets another.
extern int64_t g_NetworkMessageLimit;
// The address script servers listen on: 127.0.0.1 unless the runner was started with
// "-netlisten ADDRESS".
extern char g_NetworkListenAddress[64];

// What servers and reliable datagrams plug into the socket table; a null table or entry
// means that part is absent. The engine's own table (server.h) is the default.
struct NetworkPlugins {
  // Services one server; the table calls it each frame.
  void (*processServer)(kxServer* server);
  // True when the server had this socket in its set and removed it.
  bool (*removeClient)(kxServer* server, kxSocket* socket);
  // Closes and destroys the server.
  void (*destroyServer)(kxServer* server);
  // The listening socket of a server (for the address of its data events).
  kxSocket* (*serverListener)(kxServer* server);
  // A reliable datagram: the offset of the payload to deliver, or -1 for none.
  int32_t (*relyReceive)(kxSocket* socket, const uint8_t* bytes, int32_t length);
  void (*relyUpdate)();
  // The table entry of this id was freed: its packets and records go with it.
  void (*relyForget)(int32_t id);
};
extern const NetworkPlugins* g_NetworkPlugins;
