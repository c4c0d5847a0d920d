// Reliable datagrams on loopback with the clock in the test's hands: the CRC and header
// checks, duplicates, resends, acknowledgements and their timing, and the faults of the plain
// design (acknowledgements from anyone, a ring that forgets, records that never go).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/net/reliable.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/console_capture.h"
#include "engine/platform/timing.h"
#include "tests/net/net_calls.h"
#include "tests/net/net_fixture.h"

using namespace nettest;

namespace {

int64_t s_ClockBase = 0;
int64_t s_ClockNs = 0;
int64_t FakeCounter() { return s_ClockBase + s_ClockNs; }

void PutWord(std::string* s, size_t at, uint32_t w) {
  for (int i = 0; i < 4; ++i) (*s)[at + static_cast<size_t>(i)] = static_cast<char>(w >> (8 * i));
}
uint32_t Word(const std::string& s, size_t at) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + static_cast<size_t>(i)])) << (8 * i);
  return w;
}

// A packet as a peer of this layer would send it; the CRC is right unless told otherwise.
std::string Packet(uint8_t type, uint32_t sequence, const std::string& body, bool goodCrc = true) {
  std::string p(12, '\0');
  p[4] = static_cast<char>(type);
  PutWord(&p, 8, sequence);
  p += body;
  const uint32_t crc = Crc32_Compute(p.data() + 4, static_cast<int32_t>(p.size()) - 4);
  PutWord(&p, 0, goodCrc ? crc : crc ^ 1u);
  return p;
}

std::string Numbers(const std::vector<uint32_t>& numbers) {
  std::string s(numbers.size() * 4, '\0');
  for (size_t i = 0; i < numbers.size(); ++i) PutWord(&s, i * 4, numbers[i]);
  return s;
}

class RelyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ClockBase = Timing_SystemCounter();
    s_ClockNs = 0;
    g_TimingCounter = FakeCounter;
    Network_RegisterFunctions();
    Rely_Reset();
  }
  void TearDown() override {
    Network_FreeAll();
    Rely_Reset();
    HttpRequests_DropAll();
    Buffer_FreeTable();
    g_RelyPeerExpiryUs = int64_t{60} * 1000000;
    g_TimingCounter = Timing_SystemCounter;
    for (int fd : peers) close(fd);
  }
  void Advance(double seconds) { s_ClockNs += static_cast<int64_t>(seconds * 1e9); }

  // A reliable UDP socket of the table on an ephemeral loopback port.
  int32_t ReliableSocket(uint16_t* port) {
    const int32_t id = static_cast<int32_t>(CallNumber("network_create_socket_ext", {N(eSocketType_udp), N(0)}));
    EXPECT_GE(id, 0);
    CallNumber("network_set_config", {N(2), N(id)});
    *port = LocalPort(g_SocketTable[id].socket->handle);
    return id;
  }
  // A plain POSIX peer that plays the other side by hand.
  int Peer(uint16_t* port) {
    const int fd = Udp(port);
    peers.push_back(fd);
    return fd;
  }
  int32_t Buffer(const std::string& bytes) {
    const int32_t b = Buffer_Create(std::max<int32_t>(1, static_cast<int32_t>(bytes.size())), 0, 1);
    Buffer_Get(b)->WriteArray(buffer_u8, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    return b;
  }
  double SendUdp(int32_t from, const char* host, uint16_t port, const std::string& payload) {
    const int32_t b = Buffer(payload);
    return CallNumber("network_send_udp", {N(from), T(host), N(port), N(b), N(static_cast<double>(payload.size()))});
  }
  void SendFrom(int fd, uint16_t toPort, const std::string& bytes) {
    const sockaddr_in to = Loopback(toPort);
    ASSERT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(bytes.size()));
  }
  // What a peer has received so far, without waiting longer than ms for the first one.
  static std::vector<std::string> Drain(int fd, int ms = 200) {
    std::vector<std::string> got;
    while (Readable(fd, got.empty() ? ms : 20)) {
      char bytes[70000];
      const ssize_t n = recv(fd, bytes, sizeof(bytes), 0);
      if (n < 0) break;
      got.emplace_back(bytes, static_cast<size_t>(n));
    }
    return got;
  }
  // One frame: the network update and the async pass.
  void Frame() {
    Network_Update();
    recorder.Pass();
  }
  // Frames until the socket has read everything its peers sent.
  void FrameAfter(int32_t id) {
    Readable(g_SocketTable[id].socket->handle, 200);
    Frame();
  }
  std::vector<std::string> DataOf(int32_t id) const {
    std::vector<std::string> out;
    for (const NetEvent& e : recorder.events)
      if (e.type == NETWORK_EVENT_DATA && e.id == id) out.push_back(e.bytes);
    return out;
  }
  bool HasLine(const std::string& text) const {
    return std::find(debug.lines().begin(), debug.lines().end(), text) != debug.lines().end();
  }
  ConsoleCapture debug{&g_DebugConsole};
  Recorder recorder;
  std::vector<int> peers;
};

// --- Receiving ---------------------------------------------------------------------------

TEST_F(RelyTest, DatagramsAreCheckedBeforeAnythingIsDelivered) {
  // Called on exact-sized copies, so a read past the datagram's end is caught.
  struct Case {
    const char* what;
    std::string datagram;
    int32_t offset;       // where the payload starts, or -1
    const char* line;     // the debug line, or null
  };
  const std::string plain = [] {
    std::string p = Packet(RELY_PLAIN, 0, "").substr(0, 8) + "hello";
    PutWord(&p, 0, Crc32_Compute(p.data() + 4, static_cast<int32_t>(p.size()) - 4));
    return p;
  }();
  auto crcOnly = [](std::string bytes) {
    PutWord(&bytes, 0, Crc32_Compute(bytes.data() + 4, static_cast<int32_t>(bytes.size()) - 4));
    return bytes;
  };
  const std::vector<Case> cases = {
      {"empty", "", -1, "RELY: short packet of 0 bytes from 127.0.0.1:9, discarding!\n"},
      {"three bytes", "abc", -1, "RELY: short packet of 3 bytes from 127.0.0.1:9, discarding!\n"},
      {"a CRC alone", crcOnly(std::string(4, '\0')), -1, "RELY: short packet of 4 bytes from 127.0.0.1:9, discarding!\n"},
      {"a type-0 header cut", crcOnly(std::string("xxxx\0\0\0", 7)), -1,
       "RELY: short packet of 7 bytes from 127.0.0.1:9, discarding!\n"},
      {"a data header cut", crcOnly(std::string("xxxx\1\0\0\0\7\0\0", 11)), -1,
       "RELY: short packet of 11 bytes from 127.0.0.1:9, discarding!\n"},
      {"an ack header cut", crcOnly(std::string("xxxx\2\0\0\0", 8)), -1,
       "RELY: short packet of 8 bytes from 127.0.0.1:9, discarding!\n"},
      {"a wrong CRC", Packet(RELY_DATA, 5, "data", false), -1,
       "RELY: crc on incoming packet from 127.0.0.1:9 does not match, discarding!\n"},
      {"an unknown type", Packet(3, 5, "data"), -1,
       "RELY: malformed packet from 127.0.0.1:9 (unknown type).  discarding!\n"},
      {"a plain packet", plain, 8, nullptr},
      {"a bare plain header", crcOnly(std::string("xxxx\0\0\0\0", 8)), 8, nullptr},
      {"reliable data", Packet(RELY_DATA, 6, "data"), 12, nullptr},
      {"an empty reliable packet", Packet(RELY_DATA, 7, ""), 12, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    debug.console.lines.clear();
    std::vector<uint8_t> exact(c.datagram.begin(), c.datagram.end());
    const uint8_t* bytes = exact.empty() ? nullptr : exact.data();
    EXPECT_EQ(Rely_Receive(3, bytes, static_cast<int32_t>(exact.size()), "127.0.0.1", 9), c.offset);
    if (c.line) EXPECT_EQ(debug.lines(), std::vector<std::string>{c.line});
    else EXPECT_TRUE(debug.lines().empty());
  }
}

TEST_F(RelyTest, OnlyGoodNewPacketsBecomeDataEvents) {
  uint16_t bPort = 0, pPort = 0;
  const int32_t b = ReliableSocket(&bPort);
  const int p = Peer(&pPort);
  SendFrom(p, bPort, Packet(RELY_DATA, 40, "broken", false));
  SendFrom(p, bPort, Packet(RELY_DATA, 41, "once"));
  SendFrom(p, bPort, Packet(RELY_DATA, 41, "once"));
  for (int i = 0; i < 3; ++i) FrameAfter(b);
  EXPECT_EQ(DataOf(b), std::vector<std::string>{"once"});
  char line[128];
  std::snprintf(line, sizeof(line), "RELY: crc on incoming packet from 127.0.0.1:%d does not match, discarding!\n", pPort);
  EXPECT_TRUE(HasLine(line));
  std::snprintf(line, sizeof(line), "Already received packet 41 from 127.0.0.1:%d\n", pPort);
  EXPECT_TRUE(HasLine(line));
  // The event names the sender.
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].ip, "127.0.0.1");
  EXPECT_EQ(recorder.events[0].port, pPort);
}

TEST_F(RelyTest, OldNumbersAreNeverDeliveredAgain) {
  // A resend of a packet whose acknowledgement was lost may come after many newer ones.
  struct Case {
    const char* what;
    uint32_t newer;  // packets after the first, before its resend
    uint32_t step;   // between their numbers
    const char* line;
  };
  for (const Case& c : {Case{"300 newer packets", 300, 1, "Already received packet 1000 from 127.0.0.1:%d\n"},
                        Case{"beyond the window", 2, 40000, "RELY: packet 1000 from 127.0.0.1:%d is older than the 65536 numbers kept, discarding!\n"}}) {
    SCOPED_TRACE(c.what);
    Rely_Reset();
    recorder.events.clear();
    uint16_t bPort = 0, pPort = 0;
    const int32_t b = ReliableSocket(&bPort);
    const int p = Peer(&pPort);
    SendFrom(p, bPort, Packet(RELY_DATA, 1000, "first"));
    FrameAfter(b);
    for (uint32_t i = 1; i <= c.newer; ++i) {
      SendFrom(p, bPort, Packet(RELY_DATA, 1000 + i * c.step, "newer"));
      if (i % 50 == 0) FrameAfter(b);
    }
    FrameAfter(b);
    SendFrom(p, bPort, Packet(RELY_DATA, 1000, "first"));
    FrameAfter(b);
    FrameAfter(b);
    const std::vector<std::string> got = DataOf(b);
    EXPECT_EQ(got.size(), 1u + c.newer);
    EXPECT_EQ(std::count(got.begin(), got.end(), "first"), 1);
    char line[160];
    std::snprintf(line, sizeof(line), c.line, pPort);
    EXPECT_TRUE(HasLine(line));
    Call("network_destroy", {N(b)});
  }
}

// --- Acknowledging -----------------------------------------------------------------------

TEST_F(RelyTest, AReceiverAcknowledgesEverythingOnceASecond) {
  uint16_t bPort = 0, pPort = 0;
  const int32_t b = ReliableSocket(&bPort);
  const int p = Peer(&pPort);
  for (uint32_t n : {7u, 9u, 8u}) SendFrom(p, bPort, Packet(RELY_DATA, n, "x"));
  FrameAfter(b);
  EXPECT_EQ(DataOf(b).size(), 3u);
  Advance(0.9);
  Frame();
  EXPECT_TRUE(Drain(p, 50).empty());
  Advance(0.2);
  Frame();
  const std::vector<std::string> acks = Drain(p);
  ASSERT_EQ(acks.size(), 1u);
  const std::string& ack = acks[0];
  ASSERT_EQ(ack.size(), 24u);
  EXPECT_EQ(Word(ack, 0), Crc32_Compute(ack.data() + 4, static_cast<int32_t>(ack.size()) - 4));
  EXPECT_EQ(ack[4], RELY_ACK);
  EXPECT_EQ(ack.substr(12), Numbers({7, 9, 8}));
  // Nothing new: nothing more is sent for a second and more.
  Advance(1.5);
  Frame();
  EXPECT_TRUE(Drain(p, 50).empty());
}

TEST_F(RelyTest, The254thUnacknowledgedNumberIsAcknowledgedAtOnce) {
  uint16_t bPort = 0, pPort = 0;
  const int32_t b = ReliableSocket(&bPort);
  const int p = Peer(&pPort);
  std::vector<uint32_t> numbers;
  for (uint32_t n = 1; n <= 253; ++n) {
    numbers.push_back(n * 2);
    SendFrom(p, bPort, Packet(RELY_DATA, n * 2, "x"));
    if (n % 50 == 0) FrameAfter(b);
  }
  FrameAfter(b);
  EXPECT_TRUE(Drain(p, 50).empty());
  numbers.push_back(1000);
  SendFrom(p, bPort, Packet(RELY_DATA, 1000, "x"));
  FrameAfter(b);
  EXPECT_EQ(DataOf(b).size(), 254u);
  const std::vector<std::string> acks = Drain(p);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].size(), 12u + 254u * 4u);
  EXPECT_EQ(acks[0].substr(12), Numbers(numbers));
}

TEST_F(RelyTest, AnAcknowledgementFromAnotherSenderCancelsNothing) {
  uint16_t aPort = 0, pPort = 0, fPort = 0;
  const int32_t a = ReliableSocket(&aPort);
  const int p = Peer(&pPort);
  const int forger = Peer(&fPort);
  // Sent to "localhost": the acknowledgement comes back from 127.0.0.1.
  EXPECT_EQ(SendUdp(a, "localhost", pPort, "payload"), 7);
  const std::vector<std::string> first = Drain(p);
  ASSERT_EQ(first.size(), 1u);
  const uint32_t number = Word(first[0], 8);
  EXPECT_EQ(first[0].substr(12), "payload");
  SendFrom(forger, aPort, Packet(RELY_ACK, 77, Numbers({number})));
  FrameAfter(a);
  EXPECT_EQ(Rely_PendingCount(), 1);
  Advance(3.1);
  Frame();
  EXPECT_EQ(Drain(p), first);  // still resent
  // The real receiver's acknowledgement ends the resends.
  SendFrom(p, aPort, Packet(RELY_ACK, 78, Numbers({number})));
  FrameAfter(a);
  Advance(3.1);
  Frame();
  Advance(0.02);
  Frame();
  for (const std::string& d : Drain(p, 50)) EXPECT_NE(d[4], RELY_DATA) << "data resent after its acknowledgement";
}

// --- Sending -----------------------------------------------------------------------------

TEST_F(RelyTest, UnacknowledgedPacketsAreResentEveryThreeSecondsOneAFrame) {
  uint16_t aPort = 0, pPort = 0;
  const int32_t a = ReliableSocket(&aPort);
  const int p = Peer(&pPort);
  for (const char* payload : {"one", "two", "three"}) EXPECT_EQ(SendUdp(a, "127.0.0.1", pPort, payload), static_cast<double>(std::strlen(payload)));
  const std::vector<std::string> sent = Drain(p);
  ASSERT_EQ(sent.size(), 3u);
  for (const std::string& d : sent) {
    EXPECT_EQ(d[4], RELY_DATA);
    EXPECT_EQ(Word(d, 0), Crc32_Compute(d.data() + 4, static_cast<int32_t>(d.size()) - 4));
  }
  EXPECT_LT(Word(sent[0], 8), Word(sent[1], 8));
  Advance(2.9);
  Frame();
  EXPECT_TRUE(Drain(p, 50).empty());
  Advance(0.2);
  for (size_t i = 0; i < 3; ++i) {
    Frame();
    EXPECT_EQ(Drain(p), std::vector<std::string>{sent[i]}) << "frame " << i;
  }
  Frame();
  EXPECT_TRUE(Drain(p, 50).empty());
  // And again three seconds after each went out.
  Advance(3.05);
  for (size_t i = 0; i < 3; ++i) {
    Frame();
    EXPECT_EQ(Drain(p), std::vector<std::string>{sent[i]});
  }
}

TEST_F(RelyTest, AnEmptyPayloadSendsTheHeaderAlone) {
  uint16_t aPort = 0, pPort = 0;
  const int32_t a = ReliableSocket(&aPort);
  const int p = Peer(&pPort);
  EXPECT_EQ(SendUdp(a, "127.0.0.1", pPort, ""), -4);
  const std::vector<std::string> got = Drain(p);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 12u);
}

TEST_F(RelyTest, TwoIdlePeersTradeOneAcknowledgementASecond) {
  uint16_t aPort = 0, bPort = 0;
  const int32_t a = ReliableSocket(&aPort);
  const int32_t b = ReliableSocket(&bPort);
  EXPECT_EQ(SendUdp(a, "127.0.0.1", bPort, "hi"), 2);
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Advance(1.0 / 60);
      Readable(g_SocketTable[a].socket->handle, 1);
      Readable(g_SocketTable[b].socket->handle, 1);
      Frame();
    }
  };
  run(300);
  const uint32_t before = Rely_NextSequence();
  run(600);  // ten seconds
  const uint32_t taken = Rely_NextSequence() - before;
  // One acknowledgement a second from each side, each acknowledging the other's last.
  EXPECT_GE(taken, 18u);
  EXPECT_LE(taken, 22u);
  EXPECT_LE(Rely_PendingCount(), 2);
  EXPECT_EQ(DataOf(b), std::vector<std::string>{"hi"});
  EXPECT_TRUE(DataOf(a).empty());
}

// --- Records and sockets that go -----------------------------------------------------------

TEST_F(RelyTest, AQuietSendersRecordExpiresAndANewPacketStartsAnother) {
  g_RelyPeerExpiryUs = 5 * 1000000;
  uint16_t bPort = 0, pPort = 0, qPort = 0;
  const int32_t b = ReliableSocket(&bPort);
  const int p = Peer(&pPort);
  const int q = Peer(&qPort);
  SendFrom(p, bPort, Packet(RELY_DATA, 10, "p"));
  SendFrom(q, bPort, Packet(RELY_DATA, 500, "q"));
  FrameAfter(b);
  EXPECT_EQ(Rely_PeerCount(), 2);
  // q keeps resending its packet (its acknowledgements are lost); p says nothing more.
  for (int second = 1; second <= 6; ++second) {
    Advance(1.0);
    Frame();
    if (second % 3 == 0) {
      SendFrom(q, bPort, Packet(RELY_DATA, 500, "q"));
      FrameAfter(b);
    }
  }
  EXPECT_EQ(Rely_PeerCount(), 1);
  SendFrom(p, bPort, Packet(RELY_DATA, 11, "p again"));
  FrameAfter(b);
  EXPECT_EQ(Rely_PeerCount(), 2);
  EXPECT_EQ(DataOf(b), (std::vector<std::string>{"p", "q", "p again"}));
}

TEST_F(RelyTest, ADestroyedSocketsPacketsAreNotResentThroughItsSuccessor) {
  uint16_t aPort = 0, pPort = 0;
  const int32_t a = ReliableSocket(&aPort);
  const int p = Peer(&pPort);
  EXPECT_EQ(SendUdp(a, "127.0.0.1", pPort, "old"), 3);
  ASSERT_EQ(Drain(p).size(), 1u);
  SendFrom(p, aPort, Packet(RELY_DATA, 3, "in"));
  FrameAfter(a);
  EXPECT_EQ(Rely_PeerCount(), 1);
  Call("network_destroy", {N(a)});
  EXPECT_EQ(Rely_PendingCount(), 0);
  EXPECT_EQ(Rely_PeerCount(), 0);
  uint16_t nextPort = 0;
  EXPECT_EQ(ReliableSocket(&nextPort), a);  // the id is taken again
  Advance(3.5);
  Frame();
  Frame();
  EXPECT_TRUE(Drain(p, 50).empty());
}

}  // namespace
