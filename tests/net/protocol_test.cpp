// The engine handshake, framing, servers and WebSockets on loopback, against peers written
// apart from our code: a python3 asyncio peer that speaks the engine protocol from its message
// tables, python3-websockets as a standard WebSocket server and client (over TLS with a
// throwaway CA), and plain POSIX sockets where single bytes matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/lib/buffer_table.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_frame.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/network_protocol.h"
#include "tests/net/net_fixture.h"
#include "tests/net/peer_process.h"

using namespace nettest;

namespace {

std::string Words(uint32_t a, uint32_t b, uint32_t c) {
  std::string out(12, '\0');
  const uint32_t w[3] = {a, b, c};
  std::memcpy(out.data(), w, 12);
  return out;
}

std::string Framed(const std::string& payload) {
  return Words(NET_PACKET_MAGIC, NET_PACKET_HEADER_SIZE, static_cast<uint32_t>(payload.size())) + payload;
}

const std::string kHello(NET_HELLO_TEXT, NET_HELLO_SIZE);
const std::string kLogin = Words(NET_LOGIN_WORD1, NET_LOGIN_WORD2, NET_LOGIN_SIZE) + std::string(4, '\0');
const std::string kAck = Words(NET_ACK_WORD1, NET_ACK_WORD2, NET_ACK_SIZE);

std::vector<std::string> EnginePeer(const char* role, const std::string& where) {
  return {PeerScript("engine_peer.py"), role, where, std::to_string(NET_LOGIN_WORD1), std::to_string(NET_LOGIN_WORD2),
          std::to_string(NET_ACK_WORD1), std::to_string(NET_ACK_WORD2)};
}

// A plain TCP client of 127.0.0.1:port.
int RawClient(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const std::string& bytes) { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

std::string Masked(uint8_t first, const std::string& payload) {
  std::vector<uint8_t> out;
  const uint8_t mask[4] = {0xA1, 0x02, 0x7F, 0x33};
  WebSocket_AppendFrame(&out, first, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), mask);
  return std::string(out.begin(), out.end());
}

const char* kUpgrade =
    "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

class Protocol : public ::testing::Test {
 protected:
  void SetUp() override {
    Network_RegisterFunctions();
    g_network_async_connect = false;
    g_NetworkConnectTimeoutMs = 10000;
  }
  void TearDown() override {
    Network_FreeAll();
    HttpRequests_DropAll();
    Buffer_FreeTable();
    g_network_async_connect = false;
    g_NetworkConnectTimeoutMs = 50000;
    g_NetworkMessageLimit = int64_t{16} << 20;
    WebSocket_SetExtraCaFile(nullptr);
  }
  kxSocket* Add(int32_t kind, int32_t* id) {
    *id = Socket_AllocSlot();
    auto* s = new kxSocket(kind);
    s->id = *id;
    s->AllocReadBuffer(SOCKET_SCRIPT_READ_BUFFER);
    g_SocketTable[*id].socket = s;
    return s;
  }
  // A server in a table entry, as network_create_server makes one; its port is free.
  kxServer* AddServer(int32_t kind, bool raw, int32_t maxClients, int32_t* id) {
    *id = Socket_AllocSlot();
    auto* server = new kxServer(raw);
    server->SetId(*id);
    EXPECT_EQ(server->Open(kind, 0, maxClients, false), 0);
    server->SetId(*id);
    g_SocketTable[*id].server = server;
    return server;
  }
  void Frame() {
    Network_Update();
    recorder.Pass();
  }
  // Frames until done() or the time is up; true when done.
  bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool PumpEvents(size_t n, int ms = 10000) {
    return PumpUntil([&] { return recorder.events.size() >= n; }, ms);
  }
  // A peer command answered while frames run.
  std::string PumpCommand(PeerProcess& peer, const std::string& command) {
    peer.Post(command);
    std::string line = "<timeout>";
    PumpUntil([&] { return peer.Poll(&line); }, 15000);
    return line;
  }
  std::vector<NetEvent> Of(int32_t type) const {
    std::vector<NetEvent> out;
    for (const NetEvent& e : recorder.events)
      if (e.type == type) out.push_back(e);
    return out;
  }
  bool Logged(const std::string& line) const {
    return std::find(debug.lines().begin(), debug.lines().end(), line) != debug.lines().end();
  }
  // The debug console's lines, for a failure's message.
  std::string DebugText() const {
    std::string out;
    for (const std::string& l : debug.lines()) out += l;
    return out;
  }
  bool LoggedPart(const std::string& part) const {
    for (const std::string& l : debug.lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  static int32_t InUse() {
    int32_t n = 0;
    for (const SocketTableEntry& e : g_SocketTable) n += e.inUse ? 1 : 0;
    return n;
  }
  ConsoleCapture debug{&g_DebugConsole};
  Recorder recorder;
};

// --- Client side of the handshake and framing ------------------------------------------------

TEST_F(Protocol, FramedPacketsAreCutWhateverTheReadsHold) {
  PeerProcess peer(EnginePeer("server", "handshake"));
  ASSERT_GT(peer.Port(), 0);
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_tcp, &id);
  ASSERT_EQ(s->ConnectWrap("127.0.0.1", peer.Port(), true), 0);
  EXPECT_TRUE(Logged("Socket(" + std::to_string(id) + "): Handshake completed.\n"));
  EXPECT_TRUE(Logged("Socket(" + std::to_string(id) + "): Synchronous connection completed\n"));

  // Two packets in one write: two events, in order.
  ASSERT_EQ(peer.Do("packets " + Hex("first") + " " + Hex("second!")), "done");
  ASSERT_TRUE(PumpEvents(2));
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0].bytes, "first");
  EXPECT_EQ(recorder.events[1].bytes, "second!");
  EXPECT_EQ(recorder.events[1].size, 7);
  EXPECT_EQ(recorder.events[1].id, id);

  // One packet split inside its header: nothing until the rest arrives, then one event.
  recorder.events.clear();
  const std::string split = Framed("split across two reads");
  ASSERT_EQ(peer.Do("send " + Hex(split.substr(0, 7))), "done");
  ASSERT_TRUE(Readable(s->handle, 2000));
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_TRUE(recorder.events.empty());
  ASSERT_EQ(peer.Do("send " + Hex(split.substr(7))), "done");
  ASSERT_TRUE(PumpEvents(1));
  for (int i = 0; i < 20; ++i) Frame();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].bytes, "split across two reads");

  // Our packets reach the peer framed.
  EXPECT_GT(s->SendPacket(reinterpret_cast<const uint8_t*>("back"), 4), 0);
  EXPECT_EQ(peer.Do("expect_packet " + Hex("back")), "ok");
}

// Large packets are read straight into their event buffers; whatever follows them in the same
// read, or a header or payload cut off by a read, must come out as if cut from one stream.
struct LargeCase {
  const char* name;
  std::vector<std::string> writes;  // frames run after each
  std::vector<std::string> payloads;
};

std::vector<LargeCase> LargeCases() {
  auto large = [](size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
    return s;
  };
  const std::string a = large(20000, 1), b = large(40000, 2);
  const std::string fa = Framed(a), fb = Framed(b), small = Framed("small");
  return {
      {"a large packet and a small one in one write", {fa + small}, {a, "small"}},
      {"a large packet split inside its payload", {fa.substr(0, 5000), fa.substr(5000)}, {a}},
      {"the next header cut off after a large packet", {fa + small.substr(0, 5), small.substr(5)}, {a, "small"}},
      {"two large packets and raw bytes", {fa + fb + "tail"}, {a, b, "tail"}},
      {"a small packet and a large one cut in its header", {small + fb.substr(0, 6), fb.substr(6)}, {"small", b}},
      {"a header that ends a large packet's read", {fa + small.substr(0, 12), small.substr(12)}, {a, "small"}},
  };
}

TEST_F(Protocol, LargePacketsAreCutLikeSmallOnesOnBothSides) {
  auto data = [&] {
    std::vector<std::string> got;
    for (const NetEvent& e : recorder.events)
      if (e.type == NETWORK_EVENT_DATA) got.push_back(e.bytes);
    return got;
  };
  auto play = [&](const LargeCase& c, const std::function<void(const std::string&)>& write, int fd, const char* side) {
    recorder.events.clear();
    for (const std::string& w : c.writes) {
      write(w);
      ASSERT_TRUE(Readable(fd, 2000)) << c.name;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Frame();
    }
    PumpUntil([&] { return data().size() >= c.payloads.size(); }, 5000);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(data(), c.payloads) << side << ": " << c.name;
  };

  // Our client, fed by the engine peer.
  PeerProcess peer(EnginePeer("server", "handshake"));
  ASSERT_GT(peer.Port(), 0);
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_tcp, &id);
  ASSERT_EQ(s->ConnectWrap("127.0.0.1", peer.Port(), true), 0);
  for (const LargeCase& c : LargeCases())
    play(c, [&](const std::string& w) { ASSERT_EQ(peer.Do("send " + Hex(w)), "done"); }, s->handle, "client");

  // Our server, fed by a plain client that logs in.
  int32_t serverId = -1;
  kxServer* server = AddServer(eSocketType_tcp, false, 4, &serverId);
  const int fd = RawClient(server->Listener()->port);
  ASSERT_GE(fd, 0);
  PumpUntil([&] { return server->clientCount == 1; });
  char hello[NET_HELLO_SIZE];
  ASSERT_TRUE(Readable(fd, 2000));
  ASSERT_EQ(recv(fd, hello, sizeof(hello), MSG_WAITALL), NET_HELLO_SIZE);
  SendAll(fd, kLogin);
  ASSERT_TRUE(PumpUntil([&] { return !Of(NETWORK_EVENT_CONNECT).empty(); }));
  kxSocket* client = nullptr;
  for (kxSocket* c : server->masterSet.Slots())
    if (c && c != server->Listener()) client = c;
  ASSERT_NE(client, nullptr);
  for (const LargeCase& c : LargeCases())
    play(c, [&](const std::string& w) { SendAll(fd, w); }, client->handle, "server");
  close(fd);
}

TEST_F(Protocol, RawBytesArriveAsOneEvent) {
  PeerProcess peer(EnginePeer("server", "raw"));
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_tcp, &id);
  ASSERT_EQ(s->ConnectWrap("127.0.0.1", peer.Port(), false), 0);
  ASSERT_EQ(peer.Do("send " + Hex("raw bytes, no header")), "done");
  ASSERT_TRUE(PumpEvents(1));
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].bytes, "raw bytes, no header");
  EXPECT_EQ(recorder.events[0].messageType, -1);
}

TEST_F(Protocol, NonBlockingHandshakeChecksTheHelloAsText) {
  struct Case {
    std::string hello;
    bool succeeds;
  };
  const Case cases[] = {
      {kHello, true},
      {std::string("TW:Atelor-connect\0", 18), false},
      {std::string("TW:Atelor-ConnectX", 18), false},
      {std::string("TW:BYE\0\0\0\0\0\0\0\0\0\0\0\0", 18), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.hello));
    recorder.events.clear();
    PeerProcess peer(EnginePeer("server", "silent"));
    int32_t id = -1;
    kxSocket* s = Add(eSocketType_tcp, &id);
    g_network_async_connect = true;
    ASSERT_EQ(s->ConnectWrap("127.0.0.1", peer.Port(), true), 0);
    g_network_async_connect = false;
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_EQ(peer.Do("send " + Hex(c.hello)), "done");
    if (c.succeeds) {
      ASSERT_EQ(PumpCommand(peer, "expect_bytes " + Hex(kLogin)), "ok");
      ASSERT_EQ(peer.Do("send " + Hex(kAck)), "done");
    }
    ASSERT_TRUE(PumpEvents(1));
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].type, NETWORK_EVENT_NONBLOCKING_CONNECT);
    EXPECT_EQ(recorder.events[0].succeeded, c.succeeds ? 1 : 0);
    if (!c.succeeds) {
      EXPECT_TRUE(Logged("Socket(" + std::to_string(id) + "): Handshake step 1 failed (format mismatch).\n"));
    }
    FreeSocketIndex(id);
  }
}

TEST_F(Protocol, ANonBlockingHandshakeThatTimesOutReportsOnce) {
  PeerProcess peer(EnginePeer("server", "silent"));
  g_NetworkConnectTimeoutMs = 300;
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_tcp, &id);
  g_network_async_connect = true;
  ASSERT_EQ(s->ConnectWrap("127.0.0.1", peer.Port(), true), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpEvents(1, 5000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  for (int i = 0; i < 50; ++i) Frame();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].succeeded, 0);
  EXPECT_TRUE(LoggedPart("Handshake step 1 timed out"));
  EXPECT_EQ(s->handle, INVALID_SOCKET_HANDLE);
}

// --- Servers ---------------------------------------------------------------------------------

TEST_F(Protocol, OurServerGreetsAnEnginePeerAndAcceptsAnyReservedWord) {
  int32_t serverId = -1;
  kxServer* server = AddServer(eSocketType_tcp, false, 4, &serverId);
  EXPECT_STREQ(server->Listener() ? "ok" : "none", "ok");
  PeerProcess peer(EnginePeer("client", std::to_string(server->Listener()->port)));
  ASSERT_EQ(peer.First(), "connected");
  ASSERT_EQ(PumpCommand(peer, "expect_hello"), "ok");
  EXPECT_TRUE(recorder.events.empty());  // not before the login
  ASSERT_EQ(peer.Do("login 0xffffffff"), "done");
  ASSERT_EQ(PumpCommand(peer, "expect_ack"), "ok");
  ASSERT_TRUE(PumpEvents(1));
  const NetEvent connected = recorder.events[0];
  EXPECT_EQ(connected.type, NETWORK_EVENT_CONNECT);
  EXPECT_EQ(connected.id, serverId);
  EXPECT_EQ(connected.ip, "127.0.0.1");
  ASSERT_EQ(peer.Do("packets " + Hex("to the server")), "done");
  ASSERT_TRUE(PumpEvents(2));
  EXPECT_EQ(recorder.events[1].bytes, "to the server");
  EXPECT_EQ(recorder.events[1].id, connected.socket);
  ASSERT_EQ(peer.Do("close"), "done");
  ASSERT_TRUE(PumpEvents(3));
  EXPECT_EQ(recorder.events[2].type, NETWORK_EVENT_DISCONNECT);
  EXPECT_EQ(recorder.events[2].socket, connected.socket);
  EXPECT_EQ(server->clientCount, 0);
  EXPECT_EQ(InUse(), 1);
}

TEST_F(Protocol, AFullServerRefusesAndABadLoginIsDroppedWithoutEvents) {
  int32_t serverId = -1;
  kxServer* server = AddServer(eSocketType_tcp, false, 1, &serverId);
  const int port = server->Listener()->port;
  const int first = RawClient(port);
  ASSERT_GE(first, 0);
  PumpUntil([&] { return server->clientCount == 1; });
  const int second = RawClient(port);
  ASSERT_GE(second, 0);
  std::string refusal;
  PumpUntil([&] {
    char buf[64];
    if (!Readable(second, 0)) return false;
    const ssize_t n = recv(second, buf, sizeof(buf), 0);
    if (n > 0) refusal.append(buf, static_cast<size_t>(n));
    return n <= 0;
  });
  EXPECT_EQ(refusal, "TW:BYE");
  EXPECT_TRUE(Logged("Client Refused: 127.0.0.1\n"));
  EXPECT_EQ(server->clientCount, 1);

  // The first client answers its hello with something that is not the login.
  char hello[NET_HELLO_SIZE];
  ASSERT_TRUE(Readable(first, 2000));
  ASSERT_EQ(recv(first, hello, sizeof(hello), MSG_WAITALL), NET_HELLO_SIZE);
  EXPECT_EQ(std::string(hello, sizeof(hello)), kHello);
  SendAll(first, Words(NET_LOGIN_WORD1, NET_LOGIN_WORD2, 17) + std::string(4, '\0'));
  PumpUntil([&] { return Logged("ERROR: login failed\n"); });
  EXPECT_TRUE(Logged("ERROR: login failed\n"));
  char byte;
  ASSERT_TRUE(Readable(first, 2000));
  EXPECT_EQ(recv(first, &byte, 1, 0), 0);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(server->clientCount, 0);
  EXPECT_EQ(InUse(), 1);
  close(first);
  close(second);
}

TEST_F(Protocol, ABlockingConnectToAServerOfThisProcessCompletes) {
  for (const int32_t kind : {eSocketType_tcp, eSocketType_ws}) {
    SCOPED_TRACE(kind);
    recorder.events.clear();
    int32_t serverId = -1;
    kxServer* server = AddServer(kind, false, 4, &serverId);
    int32_t id = -1;
    kxSocket* s = Add(kind, &id);
    const std::string where = kind == eSocketType_ws ? "ws://127.0.0.1:" + std::to_string(server->Listener()->port) + "/"
                                                     : "127.0.0.1";
    ASSERT_EQ(s->ConnectWrap(where.c_str(), kind == eSocketType_ws ? 0 : server->Listener()->port, true), 0);
    ASSERT_TRUE(PumpEvents(1));
    EXPECT_EQ(recorder.events[0].type, NETWORK_EVENT_CONNECT);
    const int32_t client = recorder.events[0].socket;
    // Both ways, framed; over WebSocket each packet travels as one binary message.
    if (kind == eSocketType_ws) EXPECT_EQ(s->SendWebSocket(reinterpret_cast<const uint8_t*>("up"), 2, true, false), 2);
    else EXPECT_EQ(s->SendPacket(reinterpret_cast<const uint8_t*>("up"), 2), 14);
    ASSERT_TRUE(PumpEvents(2));
    EXPECT_EQ(recorder.events[1].id, client);
    EXPECT_EQ(recorder.events[1].bytes, "up");
    EXPECT_EQ(recorder.events[1].messageType, kind == eSocketType_ws ? 1 : -1);
    kxSocket* accepted = g_SocketTable[client].socket;
    if (kind == eSocketType_ws) EXPECT_EQ(accepted->SendWebSocket(reinterpret_cast<const uint8_t*>("down"), 4, true, true), 4);
    else EXPECT_EQ(accepted->SendPacket(reinterpret_cast<const uint8_t*>("down"), 4), 16);
    ASSERT_TRUE(PumpEvents(3));
    EXPECT_EQ(recorder.events[2].id, id);
    EXPECT_EQ(recorder.events[2].bytes, "down");
    EXPECT_EQ(recorder.events[2].messageType, kind == eSocketType_ws ? 2 : -1);
    FreeSocketIndex(id);
    FreeSocketIndex(serverId);
  }
}

// --- The WebSocket server side ---------------------------------------------------------------

TEST_F(Protocol, TheUpgradeIsCheckedAndAnsweredAsTheRfcSays) {
  int32_t serverId = -1;
  kxServer* server = AddServer(eSocketType_ws, true, 4, &serverId);
  const int port = server->Listener()->port;

  const int refused = RawClient(port);
  SendAll(refused, "GET / HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: x\r\n\r\n");
  PumpUntil([&] { return LoggedPart("WS handshake failed ('Upgrade' is not 'websocket')"); });
  EXPECT_TRUE(LoggedPart("WS handshake failed ('Upgrade' is not 'websocket')"));
  char byte;
  ASSERT_TRUE(Readable(refused, 2000));
  EXPECT_EQ(recv(refused, &byte, 1, 0), 0);
  EXPECT_TRUE(recorder.events.empty());
  close(refused);

  // The request in three pieces; the answer carries the RFC's accept value.
  const int c = RawClient(port);
  const std::string request = kUpgrade;
  for (size_t at = 0; at < request.size(); at += 40) {
    SendAll(c, request.substr(at, 40));
    for (int i = 0; i < 5; ++i) Frame();
  }
  std::string response;
  PumpUntil([&] {
    char buf[512];
    if (Readable(c, 0)) {
      const ssize_t n = recv(c, buf, sizeof(buf), 0);
      if (n > 0) response.append(buf, static_cast<size_t>(n));
    }
    return response.find("\r\n\r\n") != std::string::npos;
  });
  EXPECT_EQ(response.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u);
  EXPECT_NE(response.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
  ASSERT_TRUE(PumpEvents(1));
  EXPECT_EQ(recorder.events[0].type, NETWORK_EVENT_CONNECT);  // a raw server: at the upgrade

  // A ping and a data frame in one write: the pong carries the ping's payload, the data arrives.
  SendAll(c, Masked(0x89, "are you there") + Masked(0x82, "after the ping"));
  std::string pong;
  PumpUntil([&] {
    char buf[64];
    if (Readable(c, 0)) {
      const ssize_t n = recv(c, buf, sizeof(buf), 0);
      if (n > 0) pong.append(buf, static_cast<size_t>(n));
    }
    return pong.size() >= 15 && recorder.events.size() >= 2;
  });
  EXPECT_EQ(pong, std::string("\x8a\x0d", 2) + "are you there");
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[1].bytes, "after the ping");
  EXPECT_EQ(recorder.events[1].messageType, 1);

  // A frame split over two reads is delivered once, on the second.
  const std::string frame = Masked(0x81, "half and half");
  SendAll(c, frame.substr(0, 5));
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(recorder.events.size(), 2u);
  SendAll(c, frame.substr(5));
  ASSERT_TRUE(PumpEvents(3));
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(recorder.events[2].bytes, "half and half");
  EXPECT_EQ(recorder.events[2].messageType, 2);
  close(c);
  ASSERT_TRUE(PumpEvents(4));
  EXPECT_EQ(recorder.events[3].type, NETWORK_EVENT_DISCONNECT);
}

TEST_F(Protocol, AStandardClientSendsFragmentsAndTheEngineHandshake) {
  int32_t serverId = -1;
  kxServer* server = AddServer(eSocketType_ws, false, 4, &serverId);
  PeerProcess peer({PeerScript("ws_peer.py"), "client", "ws://127.0.0.1:" + std::to_string(server->Listener()->port) + "/"},
                   false);
  std::string first;
  ASSERT_TRUE(PumpUntil([&] { return peer.Poll(&first); }, 15000));
  ASSERT_EQ(first, "connected");
  // The engine handshake, each message one binary WebSocket message.
  EXPECT_EQ(PumpCommand(peer, "recv 1"), "binary:" + Hex(kHello));
  ASSERT_EQ(PumpCommand(peer, "send_binary " + Hex(kLogin)), "done");
  EXPECT_EQ(PumpCommand(peer, "recv 1"), "binary:" + Hex(kAck));
  ASSERT_TRUE(PumpEvents(1));
  EXPECT_EQ(recorder.events[0].type, NETWORK_EVENT_CONNECT);
  // Three text fragments: one message of all three, message type 2.
  ASSERT_EQ(PumpCommand(peer, "send_fragments text " + Hex("one, ") + " " + Hex("two, ") + " " + Hex("three")), "done");
  ASSERT_TRUE(PumpEvents(2));
  EXPECT_EQ(recorder.events[1].bytes, "one, two, three");
  EXPECT_EQ(recorder.events[1].messageType, 2);
  ASSERT_EQ(PumpCommand(peer, "close 1000"), "done");
  ASSERT_TRUE(PumpEvents(3));
  EXPECT_EQ(recorder.events[2].type, NETWORK_EVENT_DISCONNECT);
  EXPECT_TRUE(LoggedPart("Connection closed, error code 1000."));
}

// --- Lengths from the wire -------------------------------------------------------------------

TEST_F(Protocol, HugeOrEmptyLengthsCloseOrPassAndTheServerGoesOn) {
  g_NetworkMessageLimit = 1 << 20;
  int32_t tcpId = -1, wsId = -1;
  kxServer* tcp = AddServer(eSocketType_tcp, true, 8, &tcpId);
  kxServer* ws = AddServer(eSocketType_ws, true, 8, &wsId);
  struct Case {
    kxServer* server;
    std::string first;  // sent before the connect event
    std::string bytes;
    bool closes;
    const char* logged;
  };
  const std::string upgrade = kUpgrade;
  const Case cases[] = {
      {tcp, "", Words(NET_PACKET_MAGIC, 12, 0xFFFFFFFFu), true, "A framed packet of 4294967295 bytes"},
      {tcp, "", Words(NET_PACKET_MAGIC, 12, (1u << 20) + 1), true, "A framed packet of 1048577 bytes"},
      {tcp, "", Words(NET_DEBUGGER_MAGIC, 44, 0xFFFFFFF0u), true, "A debugger packet of 4294967280 bytes"},
      // Below its own header size: raw bytes, delivered once, and the cutting moves on.
      {tcp, "", Words(NET_DEBUGGER_MAGIC, 44, 0) + "tail", false, nullptr},
      {ws, upgrade, std::string("\x82\x7f\x80\0\0\0\0\0\0\0", 10), true, "Malformed WebSocket frame"},
      {ws, upgrade, std::string("\x82\x7f\0\0\0\0\0\x20\0\0", 10), true, "A WebSocket message of 2097152 bytes"},
      {ws, upgrade, Masked(0x82, Words(NET_PACKET_MAGIC, 12, 0xFFFFFFFFu)), true, "A framed packet of 4294967295 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes.substr(0, 12)));
    recorder.events.clear();
    const int fd = RawClient(c.server->Listener()->port);
    if (!c.first.empty()) SendAll(fd, c.first);
    ASSERT_TRUE(PumpEvents(1));
    SendAll(fd, c.bytes);
    if (c.closes) {
      ASSERT_TRUE(PumpUntil([&] { return Of(NETWORK_EVENT_DISCONNECT).size() == 1; }));
      EXPECT_TRUE(LoggedPart(c.logged));
    } else {
      ASSERT_TRUE(PumpEvents(2));
      for (int i = 0; i < 10; ++i) Frame();
      ASSERT_EQ(recorder.events.size(), 2u);
      EXPECT_EQ(recorder.events[1].bytes, c.bytes);
    }
    close(fd);
    PumpUntil([&] { return c.server->clientCount == 0; });
  }
  // Both servers still serve.
  recorder.events.clear();
  const int fd = RawClient(tcp->Listener()->port);
  ASSERT_TRUE(PumpEvents(1));
  SendAll(fd, Framed("still here"));
  ASSERT_TRUE(PumpEvents(2));
  EXPECT_EQ(recorder.events[1].bytes, "still here");
  close(fd);
}

TEST_F(Protocol, ServersListenOnLoopbackUnlessTold) {
  int32_t id = -1;
  kxServer* server = AddServer(eSocketType_tcp, false, 4, &id);
  sockaddr_in bound{};
  socklen_t n = sizeof(bound);
  ASSERT_EQ(getsockname(server->Listener()->handle, reinterpret_cast<sockaddr*>(&bound), &n), 0);
  char text[16];
  inet_ntop(AF_INET, &bound.sin_addr, text, sizeof(text));
  EXPECT_STREQ(text, "127.0.0.1");
}

// --- Our WebSocket client --------------------------------------------------------------------

TEST_F(Protocol, OurClientAssemblesMessagesAndQueuesSendsInOrder) {
  PeerProcess peer({PeerScript("ws_peer.py"), "server"});
  ASSERT_GT(peer.Port(), 0);
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_ws, &id);
  ASSERT_EQ(s->ConnectWrap(("ws://127.0.0.1:" + std::to_string(peer.Port()) + "/game").c_str(), 0, false), 0);
  // 10,000 bytes in three fragments: handed out once.
  std::string big(10000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_EQ(peer.Do("send_fragments binary " + Hex(big.substr(0, 4096)) + " " + Hex(big.substr(4096, 4096)) + " " +
                    Hex(big.substr(8192))),
            "done");
  ASSERT_TRUE(PumpEvents(1));
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].size, 10000);
  EXPECT_EQ(recorder.events[0].bytes, big);
  EXPECT_EQ(recorder.events[0].messageType, 1);

  // Three sends in one frame go out in order, each with its own type.
  EXPECT_EQ(s->SendWebSocket(reinterpret_cast<const uint8_t*>("a"), 1, false, true), 1);
  EXPECT_EQ(s->SendWebSocket(reinterpret_cast<const uint8_t*>("bb"), 2, false, false), 2);
  EXPECT_EQ(s->SendWebSocket(reinterpret_cast<const uint8_t*>("ccc"), 3, false, true), 3);
  EXPECT_EQ(PumpCommand(peer, "recv 3"), "text:61 binary:6262 text:636363");

  // After the server's close nothing is received and sends say why they fail.
  ASSERT_EQ(PumpCommand(peer, "close 1000"), "done");
  ASSERT_TRUE(PumpUntil([&] { return s->webSocket && s->webSocket->IsClosed(); }));
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  bool text = false;
  EXPECT_FALSE(s->webSocket->Receive(&bytes, &length, &text));
  EXPECT_EQ(s->SendWebSocket(reinterpret_cast<const uint8_t*>("x"), 1, false, false), -1);
  EXPECT_TRUE(Logged("Attempted to send packet on closed WebSocket\n"));
  EXPECT_TRUE(Logged("Socket(" + std::to_string(id) + ") - Lost connection to 127.0.0.1\n"));
}

TEST_F(Protocol, AFailedOpenReadsStateTwo) {
  WebSocketUrl url;
  url.host = "127.0.0.1";
  url.port = ClosedPort();
  auto client = WebSocketClient_Create(3, url, nullptr);
  EXPECT_EQ(client->WaitForConnection(5000), WS_FAILED);
  EXPECT_EQ(client->GetConnectionState(), WS_FAILED);
  EXPECT_EQ(client->GetConnectionState(), WS_FAILED);
  EXPECT_FALSE(client->Send(reinterpret_cast<const uint8_t*>("x"), 1, false));
  // Through the socket: a blocking connect fails, a non-blocking one reports once.
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_ws, &id);
  const std::string where = "127.0.0.1:" + std::to_string(url.port);
  EXPECT_EQ(s->ConnectWrap(where.c_str(), 0, true), -1);
  EXPECT_EQ(s->webSocket, nullptr);
  g_network_async_connect = true;
  EXPECT_EQ(s->ConnectWrap(where.c_str(), 0, true), 0);
  ASSERT_TRUE(PumpEvents(1));
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].succeeded, 0);
  // An unparsable URL fails before anything is opened.
  EXPECT_EQ(s->ConnectWrap("ws://:80", 0, true), -1);
  EXPECT_TRUE(Logged("Unable to parse WebSocket URL 'ws://:80'\n"));
}

// wss with a CA made for this run: refused until the CA is trusted, and for a name the
// certificate does not carry.
TEST_F(Protocol, SecureWebSocketsCheckTheCertificate) {
  char tmpl[] = "/tmp/vn_wss_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string make =
      "cd '" + dir + "' && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 -subj /CN=vn-test-ca 2>/dev/null && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null && "
      "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 1 "
      "-extfile ext.cnf 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  {
    PeerProcess peer({PeerScript("ws_peer.py"), "server", dir + "/server.pem", dir + "/server.key"});
    ASSERT_GT(peer.Port(), 0);
    const std::string port = std::to_string(peer.Port());
    int32_t id = -1;
    kxSocket* s = Add(eSocketType_wss, &id);
    // No scheme on a wss socket: secure.
    EXPECT_EQ(s->ConnectWrap(("127.0.0.1:" + port).c_str(), 0, false), -1);
    EXPECT_TRUE(LoggedPart("TLS handshake with 127.0.0.1 failed"));
    WebSocket_SetExtraCaFile((dir + "/ca.pem").c_str());
    EXPECT_EQ(s->ConnectWrap(("wss://localhost:" + port).c_str(), 0, false), -1);
    // A ws URL on a wss socket is upgraded.
    ASSERT_EQ(s->ConnectWrap(("ws://127.0.0.1:" + port + "/").c_str(), 0, false), 0);
    EXPECT_TRUE(LoggedPart("is insecure - upgrading to wss://"));
    ASSERT_EQ(peer.Do("send_text " + Hex("over tls")), "done");
    ASSERT_TRUE(PumpEvents(1));
    EXPECT_EQ(recorder.events[0].bytes, "over tls");
    EXPECT_EQ(recorder.events[0].messageType, 2);
    FreeSocketIndex(id);
  }
  std::filesystem::remove_all(dir);
}

// The remote debugger polls its own server from its own thread, under the table lock, while
// the main thread runs the frame update: its client is greeted, logged in and handed over.
std::vector<std::string> s_DebuggerSaw;
void DebuggerPacket(kxSocket*, std::vector<uint8_t>* buffer, const uint8_t* bytes, int32_t length) {
  s_DebuggerSaw.push_back("packet " + std::to_string(length) + " " + std::to_string(buffer->size()) + " " +
                          std::string(reinterpret_cast<const char*>(bytes) + 12, static_cast<size_t>(length - 12)));
}
void DebuggerConnected(kxSocket* s) { s_DebuggerSaw.push_back(std::string("connected ") + (s->isDebugger ? "debugger" : "?")); }
void DebuggerGone(kxSocket*) { s_DebuggerSaw.push_back("disconnected"); }
const NetworkDebuggerHooks kHooks{DebuggerPacket, DebuggerConnected, DebuggerGone};

TEST_F(Protocol, DebuggerClientsGoToTheDebuggerFromItsOwnThread) {
  s_DebuggerSaw.clear();
  g_NetworkDebuggerHooks = &kHooks;
  kxServer debugger(false);
  ASSERT_EQ(debugger.Open(eSocketType_tcp, 0, 1, true), 0);
  // The peer is started before the poller thread: a child forked while another thread runs can
  // hang before its exec under the thread sanitizer.
  PeerProcess peer(EnginePeer("server", "handshake"));
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop) {
      debugger.Process();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  struct Joined {  // a failed assertion leaves the test with the poller stopped, not aborted
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joined() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } joined{stop, poller};
  // Meanwhile the main thread's sockets go on as usual.
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_tcp, &id);
  ASSERT_EQ(s->ConnectWrap("127.0.0.1", peer.Port(), true), 0) << DebugText();

  const int fd = RawClient(debugger.Listener()->port);
  char hello[NET_HELLO_SIZE];
  ASSERT_TRUE(Readable(fd, 2000));
  ASSERT_EQ(recv(fd, hello, sizeof(hello), MSG_WAITALL), NET_HELLO_SIZE);
  SendAll(fd, kLogin);
  char ack[NET_ACK_SIZE];
  ASSERT_TRUE(Readable(fd, 2000));
  ASSERT_EQ(recv(fd, ack, sizeof(ack), MSG_WAITALL), NET_ACK_SIZE);
  EXPECT_EQ(std::string(ack, sizeof(ack)), kAck);
  std::string packet = Words(NET_DEBUGGER_MAGIC, NET_DEBUGGER_HEADER_SIZE, 44 + 5) + std::string(32, '\0') + "watch";
  SendAll(fd, packet + packet.substr(0, 20));
  ASSERT_EQ(peer.Do("packets " + Hex("main")), "done");
  ASSERT_TRUE(PumpEvents(1));
  EXPECT_EQ(recorder.events[0].bytes, "main");
  SendAll(fd, packet.substr(20));
  close(fd);
  PumpUntil([&] {
    NetworkLock lock;
    return s_DebuggerSaw.size() >= 4;
  });
  stop = true;
  if (poller.joinable()) poller.join();
  const std::string body = std::string(32, '\0') + "watch";
  EXPECT_EQ(s_DebuggerSaw, (std::vector<std::string>{"connected debugger", "packet 49 131072 " + body,
                                                      "packet 49 131072 " + body, "disconnected"}));
  // Debugger clients take no table entry and raise no script events.
  EXPECT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(InUse(), 1);
  g_NetworkDebuggerHooks = nullptr;
}

TEST_F(Protocol, DatagramServersReportEachSender) {
  int32_t serverId = -1;
  kxServer* server = AddServer(eSocketType_udp, false, 4, &serverId);
  uint16_t portA = 0, portB = 0;
  const int a = Udp(&portA), b = Udp(&portB);
  const sockaddr_in to = Loopback(static_cast<uint16_t>(server->Listener()->port));
  for (const auto& [fd, text] : std::vector<std::pair<int, std::string>>{{a, "from a"}, {b, ""}, {a, Framed("framed")}})
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  ASSERT_TRUE(PumpEvents(3));
  ASSERT_EQ(recorder.events.size(), 3u);
  const std::vector<std::pair<std::string, uint16_t>> expected = {{"from a", portA}, {"", portB}, {"framed", portA}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(recorder.events[i].id, serverId);
    EXPECT_EQ(recorder.events[i].bytes, expected[i].first);
    EXPECT_EQ(recorder.events[i].port, expected[i].second);
    EXPECT_EQ(recorder.events[i].ip, "127.0.0.1");
  }
  close(a);
  close(b);
}

TEST_F(Protocol, DatagramSendsWithAndWithoutTheHeader) {
  uint16_t port = 0;
  const int peer = Udp(&port);
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_udp, &id);
  ASSERT_TRUE(s->CreateHandle());
  const uint8_t payload[] = {'d', 'g'};
  EXPECT_EQ(s->SendDatagram("127.0.0.1", port, payload, 2, true), 14);
  EXPECT_EQ(s->SendDatagram("127.0.0.1", port, payload, 2, false), 2);
  char got[64];
  ASSERT_TRUE(Readable(peer, 2000));
  EXPECT_EQ(std::string(got, static_cast<size_t>(recv(peer, got, sizeof(got), 0))), Framed("dg"));
  ASSERT_TRUE(Readable(peer, 2000));
  EXPECT_EQ(std::string(got, static_cast<size_t>(recv(peer, got, sizeof(got), 0))), "dg");
  EXPECT_FALSE(Readable(peer, 50));
  close(peer);
}

}  // namespace
