// Packet framing: reading a stream socket and cutting what arrived into framed packets,
// debugger packets and raw bytes, turning each packet into a data event, and the framed, raw
// datagram and WebSocket sends. No length from the wire is trusted beyond the message limit.
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_frame.h"
#include "engine/platform/console.h"
#include "engine/runner/network_protocol.h"

namespace {

// A fixed buffer of n bytes for a data event, left uninitialised: every byte is written next.
int32_t EventBuffer(int32_t n, uint8_t** data) {
  void* memory = VN_ALLOC(static_cast<size_t>(std::max(n, 1)));
  if (!memory) return -1;
  const int32_t index = Buffer_CreateFromData(memory, n, true, 0, 1);
  IBuffer* b = Buffer_Get(index);
  if (!b) return -1;
  b->usedSize = 0;  // as a new buffer's
  *data = b->data;
  return index;
}

uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void WriteWord(uint8_t* p, uint32_t w) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
}

void WriteHeader(uint8_t* p, int32_t length) {
  WriteWord(p, NET_PACKET_MAGIC);
  WriteWord(p + 4, NET_PACKET_HEADER_SIZE);
  WriteWord(p + 8, static_cast<uint32_t>(length));
}

// True when the bytes are the start of a framed or debugger header, cut off by the read.
bool StartsAHeader(const uint8_t* bytes, int32_t n) {
  uint8_t framed[8], debugger[8];
  WriteWord(framed, NET_PACKET_MAGIC);
  WriteWord(framed + 4, NET_PACKET_HEADER_SIZE);
  WriteWord(debugger, NET_DEBUGGER_MAGIC);
  WriteWord(debugger + 4, NET_DEBUGGER_HEADER_SIZE);
  const size_t m = static_cast<size_t>(std::min<int32_t>(n, 8));
  return std::memcmp(bytes, framed, m) == 0 || std::memcmp(bytes, debugger, m) == 0;
}

}  // namespace

bool kxSocket::TooLarge(uint64_t length, const char* what) {
  g_DebugConsole->Output("Socket(%d): %s of %llu bytes is above the limit of %lld bytes, closing the connection\n", id,
                         what, static_cast<unsigned long long>(length), static_cast<long long>(g_NetworkMessageLimit));
  pendingStream.bytes.clear();
  return false;
}

// Large payloads skip the read buffer: one copy fewer for the bulk of the bytes.
constexpr uint32_t kDirectPayload = 16384;

int32_t kxSocket::ReadDirect(kxServer* streamOwner, uint8_t* next, int32_t* nextFilled, bool* drained) {
  *nextFilled = 0;
  *drained = false;
  // Only packets that become data events as they are: not while dumping traffic, not for a
  // server's client before its login or a debugger's, not over WebSocket framing.
  if (g_NetworkTrafficDump || kind == eSocketType_ws || kind == eSocketType_wss || !pendingStream.bytes.empty()) return 0;
  if (streamOwner && (state != SOCKET_STATE_CONNECTED || isDebugger)) return 0;
  if (!streamOwner && !handshakeWanted) return 0;
  int32_t total = 0;
  for (;;) {
    uint8_t header[12];
    bool peeked = false;
    if (directBuffer < 0) {
      if (*nextFilled == 0) {
        const ssize_t seen = ::recv(handle, header, 12, MSG_PEEK | MSG_DONTWAIT);
        if (seen <= 0) {  // nothing waiting, or the end of the stream: no more to read now
          *drained = true;
          return total;
        }
        if (seen != 12) return total;
        peeked = true;
      } else if (*nextFilled < 12) {
        return total;
      } else {
        std::memcpy(header, next, 12);
      }
      const uint32_t n = ReadWord(header + 8);
      if (ReadWord(header) != NET_PACKET_MAGIC || ReadWord(header + 4) != NET_PACKET_HEADER_SIZE || n < kDirectPayload ||
          n > g_NetworkMessageLimit)
        return total;
      uint8_t* body = nullptr;
      directBuffer = EventBuffer(static_cast<int32_t>(n), &body);
      if (directBuffer < 0) return total;
      directFilled = 0;
      *nextFilled = 0;  // the staged header is this packet's
    }
    IBuffer* b = Buffer_Get(directBuffer);
    if (!b) {
      directBuffer = -1;
      return total;
    }
    // The header when only peeked, the rest of the payload and the next header, in one call:
    // a stream of large packets costs one read each.
    const auto missing = static_cast<size_t>(b->size - directFilled);
    iovec parts[3];
    int count = 0;
    if (peeked) parts[count++] = {header, 12};
    parts[count++] = {b->data + directFilled, missing};
    parts[count++] = {next, 12};
    const size_t wanted = (peeked ? 12 : 0) + missing + 12;
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t got = ::recvmsg(handle, &message, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) *drained = true;
    if (got < (peeked ? 12 : 1)) {
      // A peeked header is there to read: only a failing socket gets here.
      if (peeked) {
        Buffer_DestroyIndex(directBuffer);
        directBuffer = -1;
      }
      return total;
    }
    total += static_cast<int32_t>(got);
    const auto payload = static_cast<size_t>(got) - (peeked ? 12 : 0);
    if (payload < missing) {
      directFilled += static_cast<int32_t>(payload);
      *drained = true;  // a short read: nothing more had come
      return total;
    }
    *nextFilled = static_cast<int32_t>(payload - missing);
    const int32_t buffer = directBuffer;
    directBuffer = -1;
    Network_RaiseDataEvent(id, buffer, b->size, -1);
    if (static_cast<size_t>(got) < wanted) {
      *drained = true;
      return total;
    }
  }
}

bool kxSocket::ReadStream(kxServer* streamOwner) {
  if ((kind == eSocketType_ws || kind == eSocketType_wss) && !streamOwner) return ReadWebSocketClient();
  if (readBuffer.size() < 12) return false;
  uint8_t next[12];
  int32_t used = 0;
  bool drained = false;
  const int32_t direct = ReadDirect(streamOwner, next, &used, &drained);
  // Bytes after a large packet that it took along are the start of what is cut next.
  if (used > 0) std::memcpy(readBuffer.data(), next, static_cast<size_t>(used));
  if (!drained) {
    auto space = static_cast<int32_t>(readBuffer.size()) - used;
    ssize_t n = ::recv(handle, readBuffer.data() + used, static_cast<size_t>(space), MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Socket_SetLastError(errno);
    if (n > 0) {
      used += static_cast<int32_t>(n);
      if (n == space) {  // the buffer is full: make room for the rest that has come and take it
        const int rest = BytesAvailable();
        if (rest > 0) {
          readBuffer.resize(readBuffer.size() + static_cast<size_t>(rest) + 16384);
          space = static_cast<int32_t>(readBuffer.size()) - used;
          n = Recv(readBuffer.data() + used, space);
          if (n > 0) used += static_cast<int32_t>(n);
        }
      }
    }
  }
  if (used == 0) return direct > 0;
  if (streamOwner && kind == eSocketType_ws) return streamOwner->ReadWebSocketBytes(this, readBuffer.data(), used);
  if (!CutAndDeliver(readBuffer.data(), used, streamOwner, -1)) {
    if (!streamOwner) Close();  // a server closes its own clients
    return false;
  }
  return true;
}

bool kxSocket::ReadWebSocketClient() {
  if (!webSocket) return false;
  bool took = false;
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  bool isText = false;
  while (webSocket && webSocket->Receive(&bytes, &length, &isText)) {
    took = true;
    // Each message carries one packet; bytes after it are not ours to guess at.
    pendingStream.bytes.clear();
    int32_t delivered = 0;
    if (length > 0 && !CutAndDeliver(bytes, length, nullptr, isText ? 2 : 1, true, &delivered)) {
      DestroyWebSocket();  // it announced a packet above the limit
      return took;
    }
    if (delivered == 0) g_DebugConsole->Output("Got a WebSocket message, but UnpackTWA() didn't like it, dropping!\n");
    pendingStream.bytes.clear();
  }
  return took;
}

// The length of the packet that begins with this header (12 bytes at hand), 0 for raw bytes,
// -1 when it is above the limit (logged).
int64_t kxSocket::PacketLength(const uint8_t* header) {
  const uint32_t magic = ReadWord(header);
  const uint32_t headerSize = ReadWord(header + 4);
  const uint32_t word = ReadWord(header + 8);
  if (magic == NET_PACKET_MAGIC && headerSize == NET_PACKET_HEADER_SIZE) {
    if (word > g_NetworkMessageLimit) return TooLarge(word, "A framed packet") ? 0 : -1;
    return 12 + static_cast<int64_t>(word);
  }
  // A debugger packet that claims less than its 16-byte header could never be cut off: raw bytes.
  if (magic == NET_DEBUGGER_MAGIC && headerSize == NET_DEBUGGER_HEADER_SIZE && word >= NET_DEBUGGER_PACKET_MIN) {
    if (word > g_NetworkMessageLimit) return TooLarge(word, "A debugger packet") ? 0 : -1;
    return word;
  }
  return 0;
}

bool kxSocket::HandPacket(const uint8_t* bytes, int32_t length, kxServer* streamOwner, int32_t messageType,
                          int32_t* delivered) {
  if (streamOwner) streamOwner->HandleData(this, bytes, length, messageType);
  else DeliverData(length, bytes, messageType);
  if (delivered) ++*delivered;
  return !dropped;
}

bool kxSocket::CutAndDeliver(const uint8_t* bytes, int32_t length, kxServer* streamOwner, int32_t messageType,
                             bool firstOnly, int32_t* delivered) {
  // On a connection that speaks the engine protocol a header cut off by the read waits for its
  // rest; raw connections get every byte as it comes.
  const bool framed = streamOwner ? !streamOwner->raw : handshakeWanted;
  std::vector<uint8_t>& pending = pendingStream.bytes;
  if (!pending.empty()) {
    // Finish the packet begun in an earlier read, taking from this one only what it lacks.
    if (pending.size() < 12) {
      const auto take = static_cast<int32_t>(std::min<size_t>(12 - pending.size(), static_cast<size_t>(length)));
      pending.insert(pending.end(), bytes, bytes + take);
      bytes += take;
      length -= take;
      if (pending.size() < 12) {
        if (framed && StartsAHeader(pending.data(), static_cast<int32_t>(pending.size()))) return true;
        std::vector<uint8_t> packet;
        packet.swap(pending);
        HandPacket(packet.data(), static_cast<int32_t>(packet.size()), streamOwner, messageType, delivered);
        return true;
      }
    }
    const int64_t packetLength = PacketLength(pending.data());
    if (packetLength < 0) return false;
    if (packetLength == 0) {  // raw bytes: all that is left is one packet
      std::vector<uint8_t> packet;
      packet.swap(pending);
      packet.insert(packet.end(), bytes, bytes + length);
      HandPacket(packet.data(), static_cast<int32_t>(packet.size()), streamOwner, messageType, delivered);
      return true;
    }
    const int64_t missing = packetLength - static_cast<int64_t>(pending.size());
    if (missing > length) {
      pending.insert(pending.end(), bytes, bytes + length);
      return true;
    }
    pending.insert(pending.end(), bytes, bytes + missing);
    bytes += missing;
    length -= static_cast<int32_t>(missing);
    std::vector<uint8_t> packet;
    packet.swap(pending);
    if (!HandPacket(packet.data(), static_cast<int32_t>(packet.size()), streamOwner, messageType, delivered) || firstOnly)
      return true;
  }
  int32_t at = 0;
  while (at < length) {
    const int32_t left = length - at;
    int64_t packet = left;
    if (left < 12) {
      if (framed && StartsAHeader(bytes + at, left)) {
        pending.assign(bytes + at, bytes + length);
        return true;
      }
    } else {
      const int64_t claimed = PacketLength(bytes + at);
      if (claimed < 0) return false;
      if (claimed > 0) packet = claimed;
      if (packet > left) {
        pending.assign(bytes + at, bytes + length);
        return true;
      }
    }
    const auto n = static_cast<int32_t>(packet);
    if (!HandPacket(bytes + at, n, streamOwner, messageType, delivered)) return true;
    at += n;
    if (firstOnly) break;
  }
  return true;
}

void kxSocket::DeliverData(int32_t length, const uint8_t* bytes, int32_t messageType) {
  if (!bytes) bytes = readBuffer.data();
  DumpTraffic("RCV : ", bytes, length);
  const uint8_t* payload = bytes;
  int32_t size = length;
  if (length >= 12 && ReadWord(payload) == NET_PACKET_MAGIC && ReadWord(payload + 4) == NET_PACKET_HEADER_SIZE) {
    // A datagram may claim more than it carries: deliver what it carries.
    size = static_cast<int32_t>(std::min<uint32_t>(ReadWord(payload + 8), static_cast<uint32_t>(length - 12)));
    payload += 12;
  }
  uint8_t* into = nullptr;
  const int32_t buffer = EventBuffer(size, &into);
  if (buffer < 0) return;
  if (size > 0) std::memcpy(into, payload, static_cast<size_t>(size));
  Network_RaiseDataEvent(id, buffer, size, messageType);
}

// --- Sends -------------------------------------------------------------------------------

int kxSocket::SendPacket(const uint8_t* payload, int32_t length) {
  if (length < 0 || length > INT32_MAX - 12) return -1;
  DumpTraffic("WRI : ", payload, length);
  uint8_t header[12];
  WriteHeader(header, length);
  return SendParts(header, 12, payload, length);
}

int kxSocket::SendDatagram(const char* host, int32_t toPort, const uint8_t* payload, int32_t length, bool withHeader) {
  if (length < 0 || length > INT32_MAX - 12) return -1;
  const int32_t total = withHeader ? length + 12 : length;
  if (writeBuffer.size() < static_cast<size_t>(total)) writeBuffer.resize(static_cast<size_t>(total));
  uint8_t* p = writeBuffer.data();
  if (withHeader) {
    WriteHeader(p, length);
    p += 12;
  }
  if (length > 0) std::memcpy(p, payload, static_cast<size_t>(length));
  const int rc = SendTo(host, toPort, writeBuffer.data(), total);
  return rc < 0 ? rc : total;
}

int kxSocket::SendWebSocket(const uint8_t* payload, int32_t length, bool withHeader, bool asText) {
  if (!owner && !webSocket) return -1;
  if (length < 0 || length > INT32_MAX - 12) return -1;
  std::vector<uint8_t> framed;
  const uint8_t* bytes = payload;
  int32_t total = length;
  if (withHeader) {
    framed.resize(static_cast<size_t>(length) + 12);
    WriteHeader(framed.data(), length);
    if (length > 0) std::memcpy(framed.data() + 12, payload, static_cast<size_t>(length));
    bytes = framed.data();
    total = length + 12;
  }
  if (owner) {
    size_t size = writeBuffer.size();
    if (!WebSocket_EncodeFrame(writeBuffer.data(), &size, bytes, static_cast<size_t>(total), asText)) {
      writeBuffer.resize(size);
      WebSocket_EncodeFrame(writeBuffer.data(), &size, bytes, static_cast<size_t>(total), asText);
    }
    return Send(writeBuffer.data(), static_cast<int32_t>(size)) == static_cast<int32_t>(size) ? length : -1;
  }
  return webSocket->Send(bytes, total, asText) ? length : -1;
}
