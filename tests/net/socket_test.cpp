// The socket layer and the socket table on loopback: connects, binds, time-outs, datagrams,
// the frame update's events, freeing entries, and the descriptor, SIGPIPE, empty-datagram
// and graceful-close faults.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/lib/buffer_table.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/console_capture.h"
#include "tests/net/net_fixture.h"

using namespace nettest;

namespace {

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Network_RegisterFunctions();
    g_network_async_connect = false;
    g_NetworkConnectTimeoutMs = 50000;
  }
  void TearDown() override {
    Network_FreeAll();
    HttpRequests_DropAll();
    Buffer_FreeTable();
    g_network_async_connect = false;
    g_NetworkConnectTimeoutMs = 50000;
    g_NetworkPlugins = &g_EngineNetworkPlugins;
  }
  // A socket in a new table entry.
  kxSocket* Add(int32_t kind, int32_t* id) {
    *id = Socket_AllocSlot();
    auto* s = new kxSocket(kind);
    s->id = *id;
    s->AllocReadBuffer(SOCKET_SCRIPT_READ_BUFFER);
    g_SocketTable[*id].socket = s;
    return s;
  }
  // Frame updates and async passes until an event arrives or the wait ends.
  void PumpUntilEvent(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (recorder.events.empty() && std::chrono::steady_clock::now() < end) {
      Network_Update();
      recorder.Pass();
      if (recorder.events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ConsoleCapture debug{&g_DebugConsole};
  Recorder recorder;
};

bool HasLine(const ConsoleCapture& c, const std::string& text) {
  return std::find(c.lines().begin(), c.lines().end(), text) != c.lines().end();
}

TEST_F(NetTest, BlockingConnectsKeepThePeerAddressWhole) {
  // "localhost" stands for 127.0.0.1; a fifteen-character address is kept to its last digit.
  struct Case {
    const char* listenOn;
    const char* host;
    const char* ip;
  };
  for (const Case& c : {Case{"127.0.0.1", "localhost", "127.0.0.1"},
                        Case{"127.100.200.201", "127.100.200.201", "127.100.200.201"}}) {
    uint16_t port = 0;
    const int listener = Listener(&port, 8, c.listenOn);
    ASSERT_GE(listener, 0) << c.listenOn;
    kxSocket s(eSocketType_tcp);
    ASSERT_EQ(s.ConnectTCP(c.host, port), 0) << c.host;
    EXPECT_STREQ(s.ip, c.ip);
    EXPECT_EQ(s.port, port);
    EXPECT_NE(s.handle, INVALID_SOCKET_HANDLE);
    const int peer = accept(listener, nullptr, nullptr);
    EXPECT_GE(peer, 0);
    close(peer);
    close(listener);
  }
}

TEST_F(NetTest, ABindToAPortInTimeWaitSucceedsOnTheRetry) {
  // An earlier server of this layer on the port, whose side of a connection closed first, so
  // that connection is left in TIME_WAIT.
  uint16_t port = 0;
  {
    kxSocket earlier(eSocketType_tcp);
    ASSERT_EQ(earlier.CreateListener(), 0);
    ASSERT_EQ(earlier.Bind(Loopback(0)), 0);
    ASSERT_EQ(earlier.Listen(5), 0);
    port = LocalPort(earlier.handle);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = Loopback(port);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    ASSERT_TRUE(Readable(earlier.handle, 1000));
    const int served = earlier.Accept();
    ASSERT_GE(served, 0);
    close(served);
    char byte;
    ASSERT_TRUE(Readable(client, 1000));
    EXPECT_EQ(recv(client, &byte, 1, 0), 0);
    close(client);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  debug.console.lines.clear();

  kxSocket s(eSocketType_tcp);
  ASSERT_EQ(s.CreateListener(), 0);
  EXPECT_EQ(s.Bind(Loopback(port)), 0);
  char first[64];
  std::snprintf(first, sizeof(first), "Error (0x%8x): Can't bind port\n", EADDRINUSE);
  EXPECT_TRUE(HasLine(debug, first));
  EXPECT_TRUE(HasLine(debug, "Setting SO_REUSEADDR and retrying..."));
  EXPECT_EQ(s.Listen(5), 0);
}

TEST_F(NetTest, ABlockingConnectToAFullBacklogTimesOutAndClosesTheHandle) {
  uint16_t port = 0;
  const int listener = Listener(&port, 0);
  // Fill the accept queue: further handshakes are left unanswered.
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const sockaddr_in to = Loopback(port);
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_NetworkConnectTimeoutMs = 200;
  kxSocket s(eSocketType_tcp);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.ConnectTCP("127.0.0.1", port), -1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  EXPECT_TRUE(HasLine(debug, "Socket timeout connecting\n"));
  EXPECT_EQ(s.handle, INVALID_SOCKET_HANDLE);
  EXPECT_EQ(Socket_LastError(), -1);
  for (int fd : fillers) close(fd);
  close(listener);
}

TEST_F(NetTest, SendToAnUnresolvableNameSendsNothing) {
  uint16_t port = 0;
  const int receiver = Udp(&port);
  kxSocket s(eSocketType_udp);
  ASSERT_TRUE(s.CreateHandle());
  // A label longer than 63 bytes: no resolver can answer, and no query leaves the machine.
  const std::string name = std::string(70, 'x') + ".invalid";
  EXPECT_EQ(s.SendTo(name.c_str(), port, "abc", 3), -1);
  EXPECT_EQ(s.SendTo("127.0.0.1", port, "abc", 3), 0);
  char got[8];
  ASSERT_TRUE(Readable(receiver, 1000));
  EXPECT_EQ(recv(receiver, got, sizeof(got), 0), 3);
  EXPECT_FALSE(Readable(receiver, 20));  // the first send left nothing behind
  close(receiver);
}

TEST_F(NetTest, WaitingDatagramsGiveOneEventEachWithTheirSenders) {
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_udp, &id);
  ASSERT_TRUE(s->CreateHandle());
  ASSERT_EQ(s->Bind(Loopback(0)), 0);
  const uint16_t port = LocalPort(s->handle);
  uint16_t portA = 0, portB = 0;
  const int a = Udp(&portA), b = Udp(&portB);
  const sockaddr_in to = Loopback(port);
  // An empty datagram at the head of the queue must not hide the ones behind it.
  struct Sent {
    int from;
    std::string bytes;
    uint16_t port;
  };
  const std::vector<Sent> sent = {{a, "", portA}, {a, "one", portA}, {b, "two!", portB}, {a, "three", portA}};
  for (const Sent& d : sent)
    sendto(d.from, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  ASSERT_TRUE(Readable(s->handle, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Network_Update();
  recorder.Pass();
  ASSERT_EQ(recorder.events.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    const NetEvent& e = recorder.events[i];
    EXPECT_EQ(e.type, NETWORK_EVENT_DATA);
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.bytes, sent[i].bytes) << i;
    EXPECT_EQ(e.size, static_cast<int32_t>(sent[i].bytes.size()));
    EXPECT_EQ(e.ip, "127.0.0.1");
    EXPECT_EQ(e.port, sent[i].port) << i;
  }
  close(a);
  close(b);
}

TEST_F(NetTest, NonBlockingConnectsRaiseExactlyOneEvent) {
  g_network_async_connect = true;
  uint16_t open = 0;
  const int listener = Listener(&open);
  uint16_t full = 0;
  const int crowded = Listener(&full, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const sockaddr_in to = Loopback(full);
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  struct Case {
    uint16_t port;
    int32_t timeoutMs;
    int32_t succeeded;
  };
  for (const Case& c : {Case{open, 50000, 1}, Case{ClosedPort(), 50000, 0}, Case{full, 100, 0}}) {
    g_NetworkConnectTimeoutMs = c.timeoutMs;
    recorder.events.clear();
    int32_t id = -1;
    kxSocket* s = Add(eSocketType_tcp, &id);
    ASSERT_EQ(s->ConnectTCP("127.0.0.1", c.port), 0);
    EXPECT_TRUE(s->connectPending);
    PumpUntilEvent(3000);
    for (int i = 0; i < 5; ++i) {  // later frames add nothing
      Network_Update();
      recorder.Pass();
    }
    ASSERT_EQ(recorder.events.size(), 1u) << c.port;
    const NetEvent& e = recorder.events[0];
    EXPECT_EQ(e.type, NETWORK_EVENT_NONBLOCKING_CONNECT);
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.socket, id);
    EXPECT_EQ(e.succeeded, c.succeeded) << c.port;
    EXPECT_EQ(e.ip, "127.0.0.1");
    EXPECT_EQ(e.port, c.port);
    FreeSocketIndex(id);
  }
  for (int fd : fillers) close(fd);
  close(crowded);
  close(listener);
}

TEST_F(NetTest, AClientWhosePeerClosesRaisesNoEventAndSendsSurvive) {
  uint16_t port = 0;
  const int listener = Listener(&port);
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_tcp, &id);
  ASSERT_EQ(s->ConnectTCP("127.0.0.1", port), 0);
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_EQ(send(peer, "hi", 2, 0), 2);
  ASSERT_TRUE(Readable(s->handle, 1000));
  Network_Update();
  recorder.Pass();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].bytes, "hi");
  close(peer);
  recorder.events.clear();
  // Sending into a closed connection fails without a signal ending the process.
  std::string chunk(4096, 'x');
  int last = 0;
  for (int i = 0; i < 50 && last >= 0; ++i) {
    last = s->Send(chunk.data(), static_cast<int32_t>(chunk.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(last, 0);
  for (int i = 0; i < 5; ++i) {
    Network_Update();
    recorder.Pass();
  }
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(g_SocketTable[id].inUse);
  close(listener);
}

TEST_F(NetTest, DescriptorsAbove1024StillConnectSendAndReceive) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit saved = limit;
  if (limit.rlim_cur < 2048) {
    limit.rlim_cur = std::min<rlim_t>(2048, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur <= 1100) GTEST_SKIP() << "the descriptor limit cannot be raised here";
  uint16_t port = 0;
  const int listener = Listener(&port);
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_tcp, &id);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  s->handle = dup2(fd, 1090);
  close(fd);
  ASSERT_EQ(s->handle, 1090);
  g_network_async_connect = true;
  ASSERT_EQ(s->ConnectTCP("127.0.0.1", port), 0);
  PumpUntilEvent(3000);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].succeeded, 1);
  const int peer = accept(listener, nullptr, nullptr);
  EXPECT_EQ(s->Send("ping", 4), 4);
  char got[8] = {};
  ASSERT_TRUE(Readable(peer, 1000));
  EXPECT_EQ(recv(peer, got, sizeof(got), 0), 4);
  EXPECT_STREQ(got, "ping");
  recorder.events.clear();
  ASSERT_EQ(send(peer, "pong", 4, 0), 4);
  PumpUntilEvent(1000);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].bytes, "pong");
  FreeSocketIndex(id);
  close(peer);
  close(listener);
  setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(NetTest, DestroyingRightAfterALargeSendDeliversEveryByte) {
  uint16_t port = 0;
  const int listener = Listener(&port);
  g_network_async_connect = true;
  int32_t id = -1;
  kxSocket* s = Add(eSocketType_tcp, &id);
  ASSERT_EQ(s->ConnectTCP("127.0.0.1", port), 0);
  PumpUntilEvent(3000);
  ASSERT_EQ(recorder.events.size(), 1u);
  const int peer = accept(listener, nullptr, nullptr);
  std::string payload(1 << 20, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
  std::string received;
  std::thread reader([&] {
    char chunk[65536];
    for (;;) {
      if (!Readable(peer, 5000)) break;
      const ssize_t n = recv(peer, chunk, sizeof(chunk), 0);
      if (n <= 0) break;
      received.append(chunk, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(s->Send(payload.data(), static_cast<int32_t>(payload.size())), static_cast<int>(payload.size()));
  FreeSocketIndex(id);
  reader.join();
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload);
  close(peer);
  close(listener);
}

TEST_F(NetTest, AStreamReadAsDatagramsEndsAtItsCloseAndKeepsItsPeer) {
  // Kind 4: a TCP handle whose bytes are read as datagrams.
  uint16_t port = 0;
  const int listener = Listener(&port);
  int32_t id = -1;
  kxSocket* s = Add(4, &id);
  ASSERT_TRUE(s->CreateHandle());
  g_network_async_connect = true;
  ASSERT_EQ(s->ConnectTCP("127.0.0.1", port), 0);
  PumpUntilEvent(3000);
  ASSERT_EQ(recorder.events.size(), 1u);
  recorder.events.clear();
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_EQ(send(peer, "tcp", 3, 0), 3);
  close(peer);
  ASSERT_TRUE(Readable(s->handle, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int i = 0; i < 5; ++i) {
    Network_Update();
    recorder.Pass();
  }
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].bytes, "tcp");
  EXPECT_EQ(recorder.events[0].ip, "127.0.0.1");
  EXPECT_EQ(recorder.events[0].port, port);
  close(listener);
}

TEST_F(NetTest, BroadcastsGoToTheConfiguredTarget) {
  char saved[sizeof(g_NetworkBroadcastTarget)];
  std::memcpy(saved, g_NetworkBroadcastTarget, sizeof(saved));
  std::snprintf(g_NetworkBroadcastTarget, sizeof(g_NetworkBroadcastTarget), "127.0.0.1");
  uint16_t port = 0;
  const int receiver = Udp(&port);
  kxSocket s(eSocketType_udp);
  EXPECT_EQ(s.SendBroadcast(port, "all", 3), 0);
  EXPECT_NE(s.broadcastHandle, INVALID_SOCKET_HANDLE);
  char got[8] = {};
  ASSERT_TRUE(Readable(receiver, 1000));
  EXPECT_EQ(recv(receiver, got, sizeof(got), 0), 3);
  EXPECT_STREQ(got, "all");
  std::memcpy(g_NetworkBroadcastTarget, saved, sizeof(saved));
  close(receiver);
}

// Framed packets: the 12-byte header {0xDEADC0DE, 12, payload length} and the payload.
std::string Framed(const std::string& payload) {
  const uint32_t header[3] = {0xDEADC0DE, 12, static_cast<uint32_t>(payload.size())};
  return std::string(reinterpret_cast<const char*>(header), 12) + payload;
}

TEST_F(NetTest, AStreamIsCutIntoItsPacketsAcrossReads) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;  // one frame update after each
    std::vector<std::string> payloads;
  };
  const std::string two = Framed("alpha") + Framed("be");
  const std::string split = Framed("split across");
  const std::vector<Case> cases = {
      {"raw bytes arrive whole", {"plain text"}, {"plain text"}},
      {"two packets in one read", {two}, {"alpha", "be"}},
      {"a packet split over two frames", {split.substr(0, 15), split.substr(15)}, {"split across"}},
      {"the rest with the next packet", {split.substr(0, 12), split.substr(12) + Framed("x")}, {"split across", "x"}},
  };
  for (const Case& c : cases) {
    uint16_t port = 0;
    const int listener = Listener(&port);
    int32_t id = -1;
    kxSocket* s = Add(eSocketType_tcp, &id);
    ASSERT_EQ(s->ConnectTCP("127.0.0.1", port), 0);
    const int peer = accept(listener, nullptr, nullptr);
    recorder.events.clear();
    for (const std::string& w : c.writes) {
      ASSERT_EQ(send(peer, w.data(), w.size(), 0), static_cast<ssize_t>(w.size()));
      ASSERT_TRUE(Readable(s->handle, 1000));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Network_Update();
      recorder.Pass();
    }
    std::vector<std::string> got;
    for (const NetEvent& e : recorder.events) got.push_back(e.bytes);
    EXPECT_EQ(got, c.payloads) << c.name;
    FreeSocketIndex(id);
    close(peer);
    close(listener);
  }
}

TEST_F(NetTest, TheTableHandsOutTheLowestFreeIndexUntilFull) {
  std::vector<int32_t> ids;
  for (int i = 0; i < SOCKET_TABLE_SIZE; ++i) ids.push_back(Socket_AllocSlot());
  EXPECT_EQ(ids.front(), 0);
  EXPECT_EQ(ids.back(), SOCKET_TABLE_SIZE - 1);
  EXPECT_EQ(Socket_AllocSlot(), -1);
  FreeSocketIndex(700);
  FreeSocketIndex(12);
  EXPECT_EQ(Socket_AllocSlot(), 12);
  EXPECT_EQ(Socket_AllocSlot(), 700);
  FreeSocketIndex(SOCKET_TABLE_SIZE);
  FreeSocketIndex(-1);
  EXPECT_TRUE(HasLine(debug, "FreeSocket: Specified socket 1024 invalid\n"));
  EXPECT_TRUE(HasLine(debug, "FreeSocket: Specified socket -1 invalid\n"));
}

// A server stand-in: a set of client sockets, and a record of what the table asked of it.
struct FakeServer {
  std::vector<kxSocket*> clients;
  bool destroyed = false;
};
bool FakeRemove(kxServer* server, kxSocket* socket) {
  auto* fake = reinterpret_cast<FakeServer*>(server);
  auto it = std::find(fake->clients.begin(), fake->clients.end(), socket);
  if (it == fake->clients.end()) return false;
  fake->clients.erase(it);
  return true;
}
void FakeDestroy(kxServer* server) { reinterpret_cast<FakeServer*>(server)->destroyed = true; }
const NetworkPlugins kFakePlugins{nullptr, FakeRemove, FakeDestroy, nullptr, nullptr, nullptr, nullptr};

TEST_F(NetTest, FreeingAServerFreesItsClientsWithoutEvents) {
  g_NetworkPlugins = &kFakePlugins;
  FakeServer fake;
  const int32_t serverId = Socket_AllocSlot();
  g_SocketTable[serverId].server = reinterpret_cast<kxServer*>(&fake);
  int32_t mine = -1, other = -1, loose = -1;
  for (int32_t* id : {&mine, &other}) {
    kxSocket* c = Add(eSocketType_tcp, id);
    g_SocketTable[*id].accepted = true;
    if (id == &mine) fake.clients.push_back(c);
  }
  Add(eSocketType_tcp, &loose);
  FreeSocketIndex(serverId);
  EXPECT_TRUE(fake.destroyed);
  EXPECT_TRUE(fake.clients.empty());
  EXPECT_FALSE(g_SocketTable[serverId].inUse);
  EXPECT_FALSE(g_SocketTable[mine].inUse);
  EXPECT_EQ(g_SocketTable[mine].socket, nullptr);
  EXPECT_TRUE(g_SocketTable[other].inUse);  // accepted by another server
  EXPECT_TRUE(g_SocketTable[loose].inUse);
  recorder.Pass();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(Socket_AllocSlot(), serverId);
}

TEST_F(NetTest, TrafficDumpsWriteSixteenBytesALine) {
  g_NetworkTrafficDump = true;
  const uint8_t bytes[18] = {'A', 'b', '0', ' ', 0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 'z', '\n'};
  DumpTraffic("RCV : ", bytes, sizeof(bytes));
  g_NetworkTrafficDump = false;
  ASSERT_EQ(debug.lines().size(), 3u);
  EXPECT_EQ(debug.lines()[0], "RCV : ");
  EXPECT_EQ(debug.lines()[1],
            "00000000 ::  41 62 30 20 ff 01 02 03 04 05 06 07 08 09 0a 0b\t A b 0 . . . . . . . . . . . . .\n");
  EXPECT_EQ(debug.lines()[2], "00000010 ::  7a 0a\t z .\n");
}

// The debugger's thread takes the same lock as the main thread's table work.
TEST_F(NetTest, TheTableLockKeepsTwoThreadsAllocatingApart) {
  std::vector<int32_t> a, b;
  std::thread other([&] {
    for (int i = 0; i < 300; ++i) b.push_back(Socket_AllocSlot());
  });
  for (int i = 0; i < 300; ++i) a.push_back(Socket_AllocSlot());
  other.join();
  std::vector<int32_t> all(a);
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(all.front(), 0);
  EXPECT_EQ(all.back(), 599);
}

}  // namespace
