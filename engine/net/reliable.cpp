// Reliable datagrams: the numbered packets, the records of what each sender sent, and the
// list of packets that wait for an acknowledgement.
#include "engine/net/reliable.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"

int64_t g_RelyPeerExpiryUs = int64_t{60} * 1000000;

namespace {

constexpr float kAckEverySeconds = 1.0f;
constexpr float kResendEverySeconds = 3.0f;

// What one sender sent to one socket: the highest number seen, which of the RELY_WINDOW
// numbers up to it arrived (a ring of bits indexed by number), and the numbers not yet
// acknowledged in arrival order.
struct RelyPeer {
  std::string sender;
  int32_t port = 0;
  int32_t socketId = 0;
  uint32_t highest = 0;
  std::vector<uint64_t> seen = std::vector<uint64_t>(RELY_WINDOW / 64, 0);
  std::vector<uint32_t> unacked;
  int64_t lastAck = 0;    // creation or the last acknowledgement sent
  int64_t lastHeard = 0;  // the last packet from the sender, a repeated one included

  bool Bit(uint32_t n) const { return (seen[(n % RELY_WINDOW) / 64] >> (n % 64)) & 1u; }
  void SetBit(uint32_t n) { seen[(n % RELY_WINDOW) / 64] |= uint64_t{1} << (n % 64); }
  void ClearBit(uint32_t n) { seen[(n % RELY_WINDOW) / 64] &= ~(uint64_t{1} << (n % 64)); }
};

// A packet sent and not yet acknowledged. address is where acknowledgements for it must
// come from: the destination resolved to its dotted quad when it was sent.
struct RelyPending {
  uint32_t sequence = 0;
  std::vector<uint8_t> packet;
  std::string host;
  std::string address;
  int32_t port = 0;
  int32_t socketId = 0;
  int64_t lastSend = 0;
};

std::list<RelyPeer> s_Peers;
std::list<RelyPending> s_Pending;
uint32_t s_Sequence = 1;

uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void WriteWord(uint8_t* p, uint32_t w) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
}

float SecondsSince(int64_t then, int64_t now) { return static_cast<float>(now - then) / 1000000.0f; }

// A packet of the type with its number around body; the CRC covers everything after itself.
std::vector<uint8_t> MakePacket(uint8_t type, uint32_t sequence, const uint8_t* body, int32_t length) {
  std::vector<uint8_t> packet(static_cast<size_t>(RELY_HEADER_SIZE) + static_cast<size_t>(length), 0);
  packet[4] = type;
  WriteWord(packet.data() + 8, sequence);
  if (length > 0) std::memcpy(packet.data() + RELY_HEADER_SIZE, body, static_cast<size_t>(length));
  WriteWord(packet.data(), Crc32_Compute(packet.data() + 4, static_cast<int32_t>(packet.size()) - 4));
  return packet;
}

void QueueResend(int32_t socketId, const char* host, int32_t port, uint32_t sequence, std::vector<uint8_t> packet) {
  RelyPending p;
  p.sequence = sequence;
  p.packet = std::move(packet);
  p.host = host ? host : "";
  char resolved[16];
  p.address = Socket_ResolveToText(p.host.c_str(), resolved) ? resolved : p.host;
  p.port = port;
  p.socketId = socketId;
  p.lastSend = Timing_GetTimeUs();
  s_Pending.push_back(std::move(p));
}

void SendAcks(RelyPeer& peer) {
  const int32_t n = static_cast<int32_t>(peer.unacked.size());
  if (n == 0) return;
  std::vector<uint8_t> numbers(static_cast<size_t>(n) * 4);
  for (int32_t i = 0; i < n; ++i) WriteWord(numbers.data() + 4 * i, peer.unacked[static_cast<size_t>(i)]);
  const uint32_t sequence = s_Sequence++;
  std::vector<uint8_t> packet = MakePacket(RELY_ACK, sequence, numbers.data(), n * 4);
  Rely_SendRaw(peer.socketId, peer.sender.c_str(), peer.port, packet.data(), static_cast<int32_t>(packet.size()));
  QueueResend(peer.socketId, peer.sender.c_str(), peer.port, sequence, std::move(packet));
  peer.unacked.clear();
  peer.lastAck = Timing_GetTimeUs();
}

RelyPeer* FindPeer(int32_t socketId, const char* sender, int32_t port) {
  for (RelyPeer& peer : s_Peers)
    if (peer.socketId == socketId && peer.port == port && peer.sender == sender) return &peer;
  return nullptr;
}

// Drops the first packet waiting for this number that went to the acknowledgement's sender.
void Acknowledged(int32_t socketId, const char* sender, int32_t port, uint32_t sequence) {
  for (auto it = s_Pending.begin(); it != s_Pending.end(); ++it) {
    if (it->sequence == sequence && it->socketId == socketId && it->port == port && it->address == sender) {
      s_Pending.erase(it);
      return;
    }
  }
}

void Discard(const char* why, int32_t length, const char* sender, int32_t port) {
  g_DebugConsole->Output("RELY: %s packet of %d bytes from %s:%d, discarding!\n", why, length, sender, port);
}

}  // namespace

int32_t Rely_SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes, int32_t length) {
  NetworkLock lock;
  if (socketId < 0 || socketId >= SOCKET_TABLE_SIZE || !bytes || length < 0) return -1;
  const SocketTableEntry& entry = g_SocketTable[socketId];
  if (!entry.inUse) return -1;
  kxSocket* socket = entry.socket;
  if (!socket && entry.server && g_NetworkPlugins && g_NetworkPlugins->serverListener)
    socket = g_NetworkPlugins->serverListener(entry.server);
  if (!socket) return -1;
  return socket->SendDatagram(host, port, bytes, length, false);
}

int32_t Rely_Send(int32_t socketId, const char* host, int32_t port, int32_t bufferIndex, int32_t length) {
  NetworkLock lock;
  const IBuffer* source = Buffer_Get(bufferIndex);
  // Never past the bytes the buffer holds.
  if (!source || length < 0 || length > source->usedSize) return -1;
  const uint32_t sequence = s_Sequence++;
  std::vector<uint8_t> packet = MakePacket(RELY_DATA, sequence, source->data, length);
  const int32_t sent = Rely_SendRaw(socketId, host, port, packet.data(), static_cast<int32_t>(packet.size()));
  QueueResend(socketId, host, port, sequence, std::move(packet));
  if (sent > RELY_HEADER_SIZE) return sent - RELY_HEADER_SIZE;
  if (sent >= 0) return -4;
  return sent;
}

bool Rely_RecordReceived(int32_t socketId, const char* sender, int32_t senderPort, uint32_t sequence) {
  NetworkLock lock;
  const int64_t now = Timing_GetTimeUs();
  RelyPeer* peer = FindPeer(socketId, sender, senderPort);
  if (!peer) {
    s_Peers.emplace_back();
    peer = &s_Peers.back();
    peer->sender = sender;
    peer->port = senderPort;
    peer->socketId = socketId;
    peer->highest = sequence;
    peer->lastAck = now;
  } else {
    peer->lastHeard = now;
    // Serial-number order, so the window survives the counter wrapping.
    const int32_t ahead = static_cast<int32_t>(sequence - peer->highest);
    if (ahead <= 0) {
      const uint32_t behind = static_cast<uint32_t>(-static_cast<int64_t>(ahead));
      if (behind >= RELY_WINDOW) {
        g_DebugConsole->Output("RELY: packet %u from %s:%d is older than the %u numbers kept, discarding!\n", sequence,
                               sender, senderPort, RELY_WINDOW);
        return false;
      }
      if (peer->Bit(sequence)) {
        g_DebugConsole->Output("Already received packet %d from %s:%d\n", static_cast<int32_t>(sequence), sender,
                               senderPort);
        return false;
      }
    } else {
      // The numbers passed over now name the new end of the window.
      if (static_cast<uint32_t>(ahead) >= RELY_WINDOW) {
        std::fill(peer->seen.begin(), peer->seen.end(), 0);
      } else {
        for (uint32_t n = peer->highest + 1; n != sequence; ++n) peer->ClearBit(n);
        peer->ClearBit(sequence);
      }
      peer->highest = sequence;
    }
  }
  peer->lastHeard = now;
  peer->SetBit(sequence);
  peer->unacked.push_back(sequence);
  if (static_cast<int32_t>(peer->unacked.size()) >= RELY_ACK_AT_ONCE) SendAcks(*peer);
  return true;
}

int32_t Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* sender, int32_t senderPort) {
  NetworkLock lock;
  if (!sender) sender = "";
  if (!datagram || length < 4) {
    Discard("short", length, sender, senderPort);
    return -1;
  }
  if (Crc32_Compute(datagram + 4, length - 4) != ReadWord(datagram)) {
    g_DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender, senderPort);
    return -1;
  }
  if (length < RELY_PLAIN_HEADER_SIZE) {
    Discard("short", length, sender, senderPort);
    return -1;
  }
  const uint8_t type = datagram[4];
  if (type == RELY_PLAIN) return RELY_PLAIN_HEADER_SIZE;
  if (type != RELY_DATA && type != RELY_ACK) {
    g_DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, senderPort);
    return -1;
  }
  if (length < RELY_HEADER_SIZE) {
    Discard("short", length, sender, senderPort);
    return -1;
  }
  const uint32_t sequence = ReadWord(datagram + 8);
  if (!Rely_RecordReceived(socketId, sender, senderPort, sequence)) return -1;
  if (type == RELY_DATA) return RELY_HEADER_SIZE;
  for (int32_t at = RELY_HEADER_SIZE; at + 4 <= length; at += 4)
    Acknowledged(socketId, sender, senderPort, ReadWord(datagram + at));
  return -1;
}

int32_t Rely_ReceiveOnSocket(kxSocket* socket, const uint8_t* bytes, int32_t length) {
  if (!socket) return -1;
  return Rely_Receive(socket->id, bytes, length, socket->ip, socket->port);
}

void Rely_Update() {
  NetworkLock lock;
  int64_t now = Timing_GetTimeUs();
  for (auto it = s_Peers.begin(); it != s_Peers.end();) {
    if (SecondsSince(it->lastAck, now) > kAckEverySeconds) SendAcks(*it);
    // A quiet sender's record goes once nothing of it is left to acknowledge.
    if (it->unacked.empty() && now - it->lastHeard > g_RelyPeerExpiryUs) it = s_Peers.erase(it);
    else ++it;
  }
  now = Timing_GetTimeUs();
  while (!s_Pending.empty()) {
    auto due = s_Pending.begin();
    if (!(SecondsSince(due->lastSend, now) > kResendEverySeconds)) break;
    const int32_t sent =
        Rely_SendRaw(due->socketId, due->host.c_str(), due->port, due->packet.data(), static_cast<int32_t>(due->packet.size()));
    if (sent < 0) {
      s_Pending.erase(due);
      continue;
    }
    due->lastSend = now;
    s_Pending.splice(s_Pending.end(), s_Pending, due);
    break;  // one resend a frame
  }
}

void Rely_ForgetSocket(int32_t socketId) {
  NetworkLock lock;
  s_Pending.remove_if([socketId](const RelyPending& p) { return p.socketId == socketId; });
  s_Peers.remove_if([socketId](const RelyPeer& p) { return p.socketId == socketId; });
}

void Rely_Reset() {
  NetworkLock lock;
  s_Pending.clear();
  s_Peers.clear();
  s_Sequence = 1;
}

int32_t Rely_PendingCount() {
  NetworkLock lock;
  return static_cast<int32_t>(s_Pending.size());
}

int32_t Rely_PeerCount() {
  NetworkLock lock;
  return static_cast<int32_t>(s_Peers.size());
}

uint32_t Rely_NextSequence() {
  NetworkLock lock;
  return s_Sequence;
}
