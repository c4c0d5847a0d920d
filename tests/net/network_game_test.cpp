// The network update in the real runner: sockets driven each frame right after the begin
// step, their events reaching the objects' network event in the same frame with async_load,
// traffic dumps with "-networkdebug", and every socket closed when the game ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/lib/buffer_table.h"
#include "engine/runner/network_protocol.h"
#include "engine/net/reliable.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/timing.h"
#include "tests/net/net_calls.h"
#include "tests/net/net_fixture.h"
#include "tools/harness/harness.h"

using namespace nettest;
using vnharness::EventRecord;
using vnharness::Harness;

namespace {

// Code 0 is the begin step, 1 the network event (other 68), 2 the step.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "net", "room_order": ["room_n"]},
  "code": [{"name": "begin"}, {"name": "net"}, {"name": "step"}], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_n", "events": [{"type": "step", "subtype": 1, "code": "begin"},
                                           {"type": "other", "subtype": 68, "code": "net"},
                                           {"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room_n", "instances": [{"object": "obj_n", "x": 1, "y": 1, "id": 100001}]}]
})";

constexpr int32_t kBegin = 0, kNet = 1, kStep = 2;

class NetworkGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }
  void TearDown() override { g_network_async_connect = false; }
  // The socket's table entry, made as the socket built-ins make one.
  static int32_t NewSocket(int32_t kind) {
    const int32_t id = Socket_AllocSlot();
    auto* s = new kxSocket(kind);
    s->id = id;
    s->AllocReadBuffer(SOCKET_SCRIPT_READ_BUFFER);
    g_SocketTable[id].socket = s;
    return id;
  }
  std::vector<int32_t> CodesOf(int64_t frame) const {
    std::vector<int32_t> out;
    for (const EventRecord& e : h.events)
      if (e.frame == frame) out.push_back(e.code);
    return out;
  }
  Harness h;
  std::vector<NetEvent> seen;
  std::vector<int32_t> buffers;
};

TEST_F(NetworkGame, DatagramsArriveAsEventsInTheFrameTheyCame) {
  uint16_t portA = 0, portB = 0;
  const int a = Udp(&portA), b = Udp(&portB);
  int32_t id = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == kBegin && h.frame == 2) {
      id = NewSocket(eSocketType_udp);
      kxSocket* s = g_SocketTable[id].socket;
      ASSERT_TRUE(s->CreateHandle());
      ASSERT_EQ(s->Bind(Loopback(0)), 0);
      const sockaddr_in to = Loopback(LocalPort(s->handle));
      for (const auto& [fd, text] : std::vector<std::pair<int, std::string>>{{a, "first"}, {b, "second"}, {a, ""}})
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
      Readable(s->handle, 1000);
    }
    if (code == kNet) {
      seen.push_back(ReadEvent());
      CDS_Map* map = DsMap_Get(g_AsyncLoad);
      int32_t buffer = -1;
      if (map && Number(map, "buffer", &buffer)) buffers.push_back(buffer);
    }
  };
  h.RunGame(4);
  // Read right after the begin step, delivered by the async pass before the step ends.
  EXPECT_EQ(CodesOf(2), (std::vector<int32_t>{kBegin, kStep, kNet, kNet, kNet}));
  ASSERT_EQ(seen.size(), 3u);
  const std::vector<std::pair<std::string, uint16_t>> expected = {{"first", portA}, {"second", portB}, {"", portA}};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].type, NETWORK_EVENT_DATA);
    EXPECT_EQ(seen[i].id, id);
    EXPECT_EQ(seen[i].bytes, expected[i].first) << i;
    EXPECT_EQ(seen[i].size, static_cast<int32_t>(expected[i].first.size()));
    EXPECT_EQ(seen[i].ip, "127.0.0.1");
    EXPECT_EQ(seen[i].port, expected[i].second) << i;
  }
  // Each event's buffer went with its event.
  for (int32_t buffer : buffers) EXPECT_EQ(Buffer_Get(buffer), nullptr);
  close(a);
  close(b);
}

TEST_F(NetworkGame, ANonBlockingConnectReportsOnceAndTheGameEndClosesIt) {
  uint16_t port = 0;
  const int listener = Listener(&port);
  int32_t id = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == kBegin && h.frame == 1) {
      g_network_async_connect = true;
      id = NewSocket(eSocketType_tcp);
      ASSERT_EQ(g_SocketTable[id].socket->ConnectTCP("127.0.0.1", port), 0);
      Readable(listener, 1000);
    }
    if (code == kNet) seen.push_back(ReadEvent());
  };
  h.RunGame(5);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].type, NETWORK_EVENT_NONBLOCKING_CONNECT);
  EXPECT_EQ(seen[0].succeeded, 1);
  EXPECT_EQ(seen[0].socket, id);
  EXPECT_EQ(seen[0].port, port);
  // The game's end freed the table: the peer sees the connection closed.
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(Readable(peer, 1000));
  char byte;
  EXPECT_EQ(recv(peer, &byte, 1, 0), 0);
  EXPECT_FALSE(g_SocketTable[id].inUse);
  close(peer);
  close(listener);
}

TEST_F(NetworkGame, NetworkDebugDumpsWhatArrives) {
  uint16_t portA = 0;
  const int a = Udp(&portA);
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == kBegin && h.frame == 1) {
      kxSocket* s = g_SocketTable[NewSocket(eSocketType_udp)].socket;
      ASSERT_TRUE(s->CreateHandle());
      ASSERT_EQ(s->Bind(Loopback(0)), 0);
      const sockaddr_in to = Loopback(LocalPort(s->handle));
      sendto(a, "Hi!", 3, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
      Readable(s->handle, 1000);
    }
  };
  h.RunGame(2, "-networkdebug -debugoutput");
  EXPECT_TRUE(h.debug.Has("RCV : ")) ;
  EXPECT_TRUE(h.debug.Has("00000000 ::  48 69 21\t H i .\n"));
  close(a);
}

// A server made in the game: on loopback unless "-netlisten" says otherwise; a client that
// announces a 4 GB packet loses its connection while the game and the server go on.
TEST_F(NetworkGame, ServersListenOnLoopbackAndOutliveHostileLengths) {
  struct Case {
    const char* options;
    const char* bound;
  };
  for (const Case& c : {Case{"", "127.0.0.1"}, Case{"-netlisten 0.0.0.0", "0.0.0.0"}}) {
    SCOPED_TRACE(c.options);
    seen.clear();
    int32_t serverId = -1;
    std::string bound;
    int hostile = -1, friendly = -1;
    int64_t frames = 0;
    h.afterFrame = [&](int64_t frame) { frames = frame; };
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (code == kBegin && h.frame == 1) {
        serverId = Socket_AllocSlot();
        auto* server = new kxServer(true);
        ASSERT_EQ(server->Open(eSocketType_tcp, 0, 8, false), 0);
        server->SetId(serverId);
        g_SocketTable[serverId].server = server;
        sockaddr_in at{};
        socklen_t n = sizeof(at);
        getsockname(server->Listener()->handle, reinterpret_cast<sockaddr*>(&at), &n);
        char text[16];
        inet_ntop(AF_INET, &at.sin_addr, text, sizeof(text));
        bound = text;
        const sockaddr_in to = Loopback(static_cast<uint16_t>(server->Listener()->port));
        hostile = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(connect(hostile, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
        const uint32_t header[3] = {NET_PACKET_MAGIC, 12, 0xFFFFFFFFu};
        send(hostile, header, sizeof(header), 0);
        friendly = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(connect(friendly, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
      }
      if (code == kBegin && h.frame == 4) {
        const uint32_t header[3] = {NET_PACKET_MAGIC, 12, 5};
        std::string packet(reinterpret_cast<const char*>(header), 12);
        packet += "still";
        send(friendly, packet.data(), packet.size(), 0);
        usleep(50000);
      }
      if (code == kNet) seen.push_back(ReadEvent());
    };
    const std::vector<std::string> before = h.debug.Lines();
    h.RunGame(8, c.options);
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(bound, c.bound);
    int limitLines = 0;
    const std::vector<std::string> after = h.debug.Lines();
    for (const std::string& line : std::vector<std::string>(after.begin() + static_cast<long>(std::min(before.size(), after.size())), after.end()))
      limitLines += line.find("A framed packet of 4294967295 bytes is above the limit") != std::string::npos;
    EXPECT_EQ(limitLines, 1);
    int connects = 0, disconnects = 0;
    std::vector<std::string> data;
    for (const NetEvent& e : seen) {
      connects += e.type == NETWORK_EVENT_CONNECT;
      disconnects += e.type == NETWORK_EVENT_DISCONNECT;
      if (e.type == NETWORK_EVENT_DATA) data.push_back(e.bytes);
    }
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(data, std::vector<std::string>{"still"});
    char byte;
    ASSERT_TRUE(Readable(hostile, 1000));
    EXPECT_LE(recv(hostile, &byte, 1, 0), 0);
    close(hostile);
    close(friendly);
  }
}

// The network timers read the runtime's clock; here it follows the harness's frame clock.
const Harness* s_ClockOf = nullptr;
int64_t s_ClockBase = 0;
int64_t HarnessCounter() { return s_ClockBase + s_ClockOf->now * 1000; }

// A game that hosts a server and connects to it from a client socket of its own, and trades
// reliable datagrams between two UDP sockets, all through the built-ins, for ten seconds.
TEST_F(NetworkGame, AServerItsClientAndReliableDatagramsTradeFor600Frames) {
  constexpr int64_t kLastSend = 500;  // the rest let the last packets land and be acknowledged
  int32_t server = -1, client = -1, accepted = -1, u1 = -1, u2 = -1;
  uint16_t u1Port = 0, u2Port = 0;
  std::vector<std::string> toServer, toClient, toU1, toU2;        // sent
  std::vector<std::string> atServer, atClient, atU1, atU2;        // arrived
  int32_t pendingAtEnd = -1;
  auto send = [](const char* name, std::vector<RValue> head, const std::string& text) {
    const int32_t b = Buffer_Create(static_cast<int32_t>(text.size()), 0, 1);
    Buffer_Get(b)->WriteArray(1, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    head.push_back(N(b));
    head.push_back(N(static_cast<double>(text.size())));
    const double sent = CallNumber(name, std::move(head));
    Buffer_DestroyIndex(b);
    return sent;
  };
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == kBegin && h.frame == 1) {
      server = static_cast<int32_t>(CallNumber("network_create_server", {N(eSocketType_tcp), N(0), N(4)}));
      ASSERT_GE(server, 0);
      client = static_cast<int32_t>(CallNumber("network_create_socket", {N(eSocketType_tcp)}));
      const int32_t port = g_SocketTable[server].server->Listener()->port;
      ASSERT_EQ(CallNumber("network_connect", {N(client), T("127.0.0.1"), N(port)}), 0);
      u1 = static_cast<int32_t>(CallNumber("network_create_socket_ext", {N(eSocketType_udp), N(0)}));
      u2 = static_cast<int32_t>(CallNumber("network_create_socket_ext", {N(eSocketType_udp), N(0)}));
      ASSERT_GE(u1, 0);
      ASSERT_GE(u2, 0);
      CallNumber("network_set_config", {N(2), N(u1)});
      CallNumber("network_set_config", {N(2), N(u2)});
      u1Port = LocalPort(g_SocketTable[u1].socket->handle);
      u2Port = LocalPort(g_SocketTable[u2].socket->handle);
    }
    if (code == kBegin && h.frame <= kLastSend && client >= 0) {
      const std::string n = std::to_string(h.frame);
      toServer.push_back("c" + n);
      EXPECT_EQ(send("network_send_packet", {N(client)}, toServer.back()), 12.0 + static_cast<double>(toServer.back().size()));
      if (accepted >= 0) {
        toClient.push_back("s" + n);
        EXPECT_GT(send("network_send_packet", {N(accepted)}, toClient.back()), 0);
      }
      toU2.push_back("u" + n);
      EXPECT_EQ(send("network_send_udp", {N(u1), T("127.0.0.1"), N(u2Port)}, toU2.back()), static_cast<double>(toU2.back().size()));
      toU1.push_back("v" + n);
      EXPECT_EQ(send("network_send_udp", {N(u2), T("localhost"), N(u1Port)}, toU1.back()), static_cast<double>(toU1.back().size()));
    }
    if (code == kNet) {
      const NetEvent e = ReadEvent();
      if (e.type == NETWORK_EVENT_CONNECT) accepted = e.socket;
      if (e.type != NETWORK_EVENT_DATA) return;
      if (e.id == client) atClient.push_back(e.bytes);
      else if (e.id == u1) atU1.push_back(e.bytes);
      else if (e.id == u2) atU2.push_back(e.bytes);
      else atServer.push_back(e.bytes);
    }
  };
  h.afterFrame = [&](int64_t frame) {
    if (frame == 600) pendingAtEnd = Rely_PendingCount();
  };
  s_ClockOf = &h;
  s_ClockBase = Timing_SystemCounter();
  g_TimingCounter = HarnessCounter;
  const int32_t exitCode = h.RunGame(600);
  g_TimingCounter = Timing_SystemCounter;
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(h.ticks, 600);
  // Over TCP: each packet once, in order.
  EXPECT_EQ(atServer.size(), static_cast<size_t>(kLastSend));
  EXPECT_EQ(atServer, toServer);
  EXPECT_GT(toClient.size(), static_cast<size_t>(kLastSend - 5));
  EXPECT_EQ(atClient, toClient);
  // Reliable datagrams: each once, in whatever order they came.
  for (auto* got : {&atU1, &atU2}) std::sort(got->begin(), got->end());
  for (auto* sent : {&toU1, &toU2}) std::sort(sent->begin(), sent->end());
  EXPECT_EQ(atU1, toU1);
  EXPECT_EQ(atU2, toU2);
  // Every datagram was acknowledged: what still waits is the acknowledgements' own traffic.
  EXPECT_GE(pendingAtEnd, 0);
  EXPECT_LE(pendingAtEnd, 4);
  EXPECT_EQ(h.debug.StartingWith("Already received").size(), 0u);
  EXPECT_EQ(h.debug.StartingWith("RELY:").size(), 0u);
}

}  // namespace
