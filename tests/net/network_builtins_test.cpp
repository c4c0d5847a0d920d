// The network built-ins as scripts call them, on loopback: creation limits and messages, the
// connects, the send family's checks (no send reads past the bytes a buffer holds), options,
// name resolution and destruction.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/error.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/console_capture.h"
#include "tests/net/net_calls.h"
#include "tests/net/net_fixture.h"

using namespace nettest;

namespace {

class NetworkBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Network_RegisterFunctions();
    g_network_async_connect = false;
    g_NetworkConnectTimeoutMs = 5000;
  }
  void TearDown() override {
    Network_FreeAll();
    HttpRequests_DropAll();
    Buffer_FreeTable();
    g_network_async_connect = false;
    g_NetworkConnectTimeoutMs = 50000;
    std::snprintf(g_NetworkBroadcastTarget, sizeof(g_NetworkBroadcastTarget), "255.255.255.255");
    for (int fd : fds) close(fd);
  }
  void Frame() {
    Network_Update();
    recorder.Pass();
  }
  bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  int CountOf(int32_t type) const {
    int n = 0;
    for (const NetEvent& e : recorder.events) n += e.type == type;
    return n;
  }
  int32_t Server(int32_t maxClients = 4) {
    return static_cast<int32_t>(CallNumber("network_create_server", {N(eSocketType_tcp), N(0), N(maxClients)}));
  }
  static int32_t ServerPort(int32_t id) { return g_SocketTable[id].server->Listener()->port; }
  // A buffer of capacity bytes with the first used of them written.
  static int32_t Buffer(int32_t capacity, const std::string& used) {
    const int32_t b = Buffer_Create(capacity, buffer_fixed, 1);
    Buffer_Get(b)->WriteArray(buffer_u8, reinterpret_cast<const uint8_t*>(used.data()), static_cast<int32_t>(used.size()));
    return b;
  }
  // A script TCP socket connected without handshake to a POSIX listener; the accepted end.
  int32_t ConnectedTcp(int* accepted) {
    uint16_t port = 0;
    const int listener = Listener(&port);
    fds.push_back(listener);
    const int32_t id = static_cast<int32_t>(CallNumber("network_create_socket", {N(eSocketType_tcp)}));
    EXPECT_EQ(CallNumber("network_connect_raw", {N(id), T("127.0.0.1"), N(port)}), 0);
    *accepted = accept(listener, nullptr, nullptr);
    fds.push_back(*accepted);
    return id;
  }
  ConsoleCapture debug{&g_DebugConsole};
  Recorder recorder;
  std::vector<int> fds;
};

TEST_F(NetworkBuiltins, CreationLimitsAndMessages) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t maxClients;
    const char* raised;  // "" when a server is made
  };
  const std::vector<Case> cases = {
      {"network_create_server", eSocketType_tcp, 1014, ""},
      {"network_create_server_raw", eSocketType_tcp, 1014, ""},
      {"network_create_server", eSocketType_udp, 1, ""},
      {"network_create_server", eSocketType_tcp, 1015, "Maximum number of clients for server must be less than 1014 on this platform"},
      {"network_create_server_raw", eSocketType_tcp, 1015, "Maximum number of clients for server must be less than 1014 on this platform"},
      {"network_create_server", eSocketType_tcp, 0, "Maximum number of clients for server cannot be less than 1"},
      {"network_create_server", eSocketType_bluetooth, 4, "Error: Bluetooth not yet implemented"},
      {"network_create_server", eSocketType_wss, 4, "Error: WSS not yet implemented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.maxClients));
    EXPECT_EQ(CallRaised(c.name, {N(c.kind), N(0), N(c.maxClients)}), c.raised);
    if (*c.raised) continue;
    const double id = CallNumber(c.name, {N(c.kind), N(0), N(c.maxClients)});
    ASSERT_GE(id, 0);
    EXPECT_NE(g_SocketTable[static_cast<int32_t>(id)].server, nullptr);
    EXPECT_EQ(g_SocketTable[static_cast<int32_t>(id)].server->maxClients, c.maxClients);
  }
  EXPECT_EQ(CallRaised("network_create_socket", {N(eSocketType_bluetooth)}), "Error: Bluetooth not yet implemented");
  // A port that cannot be had gives -1 and leaves no entry behind.
  uint16_t taken = 0;
  fds.push_back(Udp(&taken));
  const int32_t next = Socket_AllocSlot();
  FreeSocketIndex(next);
  EXPECT_EQ(CallNumber("network_create_socket_ext", {N(eSocketType_udp), N(taken)}), -1);
  EXPECT_FALSE(g_SocketTable[next].inUse);
}

TEST_F(NetworkBuiltins, AFullTableRaisesBothCreationMessages) {
  while (Socket_AllocSlot() >= 0) {
  }
  EXPECT_EQ(CallRaised("network_create_socket", {N(eSocketType_tcp)}), "Cannot allocate any more sockets");
  EXPECT_EQ(CallRaised("network_create_socket_ext", {N(eSocketType_udp), N(0)}), "Cannot allocate any more sockets");
  EXPECT_EQ(CallRaised("network_create_server", {N(eSocketType_tcp), N(0), N(4)}), "Cannot allocate anymore sockets");
}

TEST_F(NetworkBuiltins, MisusedConnectsRaise) {
  const int32_t server = Server();
  const int32_t freeId = Socket_AllocSlot();
  FreeSocketIndex(freeId);
  for (const char* name : {"network_connect", "network_connect_async", "network_connect_raw", "network_connect_raw_async"}) {
    for (double id : {-1.0, 1024.0, static_cast<double>(freeId), static_cast<double>(server)}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(id));
      EXPECT_EQ(CallRaised(name, {N(id), T("127.0.0.1"), N(1)}), "Illegal socket index");
    }
  }
  const int32_t socket = static_cast<int32_t>(CallNumber("network_create_socket", {N(eSocketType_tcp)}));
  EXPECT_EQ(CallRaised("network_connect", {N(socket), T("127.0.0.1")}), "Illegal argument count");
  EXPECT_EQ(CallRaised("network_connect_async", {N(socket), T("127.0.0.1"), N(1), N(2)}), "Illegal argument count");
}

TEST_F(NetworkBuiltins, AnAsyncConnectReturnsAtOnceAndReportsOnce) {
  const int32_t server = Server();
  const int32_t socket = static_cast<int32_t>(CallNumber("network_create_socket", {N(eSocketType_tcp)}));
  EXPECT_EQ(CallNumber("network_connect_async", {N(socket), T("127.0.0.1"), N(ServerPort(server))}), socket);
  EXPECT_FALSE(g_network_async_connect);  // only for that connect
  EXPECT_TRUE(recorder.events.empty());
  ASSERT_TRUE(PumpUntil([&] { return CountOf(NETWORK_EVENT_NONBLOCKING_CONNECT) > 0; }));
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(CountOf(NETWORK_EVENT_NONBLOCKING_CONNECT), 1);
  EXPECT_EQ(CountOf(NETWORK_EVENT_CONNECT), 1);
  for (const NetEvent& e : recorder.events) {
    if (e.type != NETWORK_EVENT_NONBLOCKING_CONNECT) continue;
    EXPECT_EQ(e.socket, socket);
    EXPECT_EQ(e.succeeded, 1);
  }
}

TEST_F(NetworkBuiltins, DestroyingAServerFreesItsClientsWithoutEvents) {
  const int32_t server = Server();
  const int32_t socket = static_cast<int32_t>(CallNumber("network_create_socket", {N(eSocketType_tcp)}));
  ASSERT_EQ(CallNumber("network_connect", {N(socket), T("127.0.0.1"), N(ServerPort(server))}), 0);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(NETWORK_EVENT_CONNECT) == 1; }));
  int32_t accepted = -1;
  for (const NetEvent& e : recorder.events)
    if (e.type == NETWORK_EVENT_CONNECT) accepted = e.socket;
  ASSERT_GE(accepted, 0);
  EXPECT_TRUE(g_SocketTable[accepted].inUse);
  recorder.events.clear();
  Call("network_destroy", {N(server)});
  EXPECT_FALSE(g_SocketTable[server].inUse);
  EXPECT_FALSE(g_SocketTable[accepted].inUse);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(g_SocketTable[socket].inUse);
}

TEST_F(NetworkBuiltins, SendRawOptions) {
  int peer = -1;
  const int32_t tcp = ConnectedTcp(&peer);
  const int32_t b = Buffer(8, "raw");
  struct Case {
    double options;
    const char* raised;
  };
  for (const Case& c : {Case{3, "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
                        Case{1, "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
                        Case{2, "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"},
                        Case{4, "network_send_raw() - Invalid 'options' parameter"},
                        Case{0, ""}}) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(CallRaised("network_send_raw", {N(tcp), N(b), N(3), N(c.options)}), c.raised);
  }
  EXPECT_EQ(CallNumber("network_send_raw", {N(tcp), N(b), N(3)}), 3);
  std::string got;
  while (got.size() < 6 && Readable(peer, 1000)) {
    char bytes[16];
    const ssize_t n = recv(peer, bytes, sizeof(bytes), 0);
    if (n <= 0) break;
    got.append(bytes, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "rawraw");
}

TEST_F(NetworkBuiltins, SetConfigOptions) {
  const int32_t server = Server();
  const int32_t udp = static_cast<int32_t>(CallNumber("network_create_socket", {N(eSocketType_udp)}));
  EXPECT_EQ(CallRaised("network_set_config", {N(6), N(0)}), "network_set_config : unknown parameter");
  double result = 0;
  EXPECT_TRUE(testvalues::ReportedQuietly([&] { result = CallNumber("network_set_config", {N(6), N(0)}); }));
  EXPECT_EQ(result, -1);
  struct Refusal {
    double option;
    const char* raised;
  };
  for (const Refusal& r : {Refusal{2, "unable to enable reliable UDP on a server it must be a socket"},
                           Refusal{3, "unable to disable reliable UDP on a server it must be a socket"},
                           Refusal{5, "unable to set WS Protocol on a server it must be a socket"}}) {
    EXPECT_EQ(CallRaised("network_set_config", {N(r.option), N(server), T("x")}), r.raised);
  }
  EXPECT_EQ(CallNumber("network_set_config", {N(2), N(udp)}), 0);
  EXPECT_TRUE(g_SocketTable[udp].socket->reliableUdp);
  EXPECT_EQ(CallNumber("network_set_config", {N(3), N(udp)}), 0);
  EXPECT_FALSE(g_SocketTable[udp].socket->reliableUdp);
  EXPECT_EQ(CallNumber("network_set_config", {N(5), N(udp), T("chat")}), 0);
  EXPECT_EQ(g_SocketTable[udp].socket->webSocketProtocol, "chat");
  // Ids outside the table or free do nothing.
  for (double id : {-1.0, 1024.0, 900.0}) EXPECT_EQ(CallNumber("network_set_config", {N(2), N(id)}), 0);
  EXPECT_EQ(CallNumber("network_set_config", {N(0), N(1234)}), 0);
  EXPECT_EQ(g_NetworkConnectTimeoutMs, 1234);
  EXPECT_EQ(CallNumber("network_set_config", {N(1), N(1)}), 0);
  EXPECT_TRUE(g_network_async_connect);
  EXPECT_EQ(CallNumber("network_set_config", {N(4), N(udp)}), 0);
  EXPECT_EQ(CallNumber("network_set_timeout", {N(udp), N(100), N(200)}), 0);
  EXPECT_EQ(g_SocketTable[udp].socket->receiveTimeout, 100u);
  EXPECT_EQ(g_SocketTable[udp].socket->sendTimeout, 200u);
}

TEST_F(NetworkBuiltins, ResolveGivesADottedQuadOrNothing) {
  EXPECT_EQ(CallText("network_resolve", {T("localhost")}), "127.0.0.1");
  EXPECT_EQ(CallText("network_resolve", {T("127.0.0.1")}), "127.0.0.1");
  EXPECT_EQ(CallText("network_resolve", {T("")}), "");
}

TEST_F(NetworkBuiltins, NoSendReadsPastTheBytesABufferHolds) {
  // Five bytes written in a buffer of sixteen: a size of six is refused and nothing goes out.
  std::snprintf(g_NetworkBroadcastTarget, sizeof(g_NetworkBroadcastTarget), "127.0.0.1");
  int peer = -1;
  const int32_t tcp = ConnectedTcp(&peer);
  uint16_t udpPeerPort = 0;
  const int udpPeer = Udp(&udpPeerPort);
  fds.push_back(udpPeer);
  const int32_t udp = static_cast<int32_t>(CallNumber("network_create_socket", {N(eSocketType_udp)}));
  const int32_t b = Buffer(16, "hello");
  struct Case {
    const char* name;
    int fd;
    std::function<std::vector<RValue>(double size)> args;
    size_t arrives;  // bytes the peer sees for the whole buffer
  };
  const std::vector<Case> cases = {
      {"network_send_packet", peer, [&](double n) { return std::vector<RValue>{N(tcp), N(b), N(n)}; }, 17},
      {"network_send_raw", peer, [&](double n) { return std::vector<RValue>{N(tcp), N(b), N(n)}; }, 5},
      {"network_send_udp", udpPeer,
       [&](double n) { return std::vector<RValue>{N(udp), T("127.0.0.1"), N(udpPeerPort), N(b), N(n)}; }, 17},
      {"network_send_udp_raw", udpPeer,
       [&](double n) { return std::vector<RValue>{N(udp), T("127.0.0.1"), N(udpPeerPort), N(b), N(n)}; }, 5},
      {"network_send_broadcast", udpPeer,
       [&](double n) { return std::vector<RValue>{N(udp), N(udpPeerPort), N(b), N(n)}; }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (double size : {6.0, 16.0, -1.0}) {
      debug.console.lines.clear();
      EXPECT_EQ(CallNumber(c.name, c.args(size)), -1) << size;
      ASSERT_EQ(debug.lines().size(), 1u);
      EXPECT_NE(debug.lines()[0].find("does not fit the 5 bytes used"), std::string::npos) << debug.lines()[0];
    }
    EXPECT_FALSE(Readable(c.fd, 20));
    EXPECT_GT(CallNumber(c.name, c.args(5)), 0);
    ASSERT_TRUE(Readable(c.fd, 1000));
    char got[64];
    EXPECT_EQ(recv(c.fd, got, sizeof(got), 0), static_cast<ssize_t>(c.arrives));
    EXPECT_EQ(std::string(got + c.arrives - 5, 5), "hello");
  }
  // A broadcast to a missing buffer is misuse; the other sends answer -1.
  EXPECT_EQ(CallRaised("network_send_broadcast", {N(udp), N(udpPeerPort), N(99), N(1)}), "Illegal Buffer ID");
  EXPECT_EQ(CallNumber("network_send_packet", {N(tcp), N(99), N(1)}), -1);
}

}  // namespace
