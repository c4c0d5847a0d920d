// The network update in the real runner: sockets driven each frame right after the begin
// step, their events reaching the objects' network event in the same frame with async_load,
// traffic dumps with "-networkdebug", and every socket closed when the game ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/lib/buffer_table.h"
#include "engine/runner/network_protocol.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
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

}  // namespace
