// Cutting a received stream into packets: the input is sent over a loopback TCP connection in
// chunks (each a one-byte length, then up to that many bytes) with a frame update after each,
// then the connection closes. Headers may claim any length; the reading must neither crash
// nor spin, and a stream that holds no header arrives with every byte in order.
// A second pass reads the same chunks as payloads, frames each and sends the framed stream
// cut at other places to a connection that speaks the engine protocol: every payload must
// arrive as one event of its own, whatever the cuts.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/io/async_requests.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"

namespace {

std::string* s_Got = nullptr;

void Raise(int32_t subtype, void*) {
  if (subtype != 68 || !s_Got) return;
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  if (!map) return;
  RValue key = {};
  RValueInitString(&key, "buffer");
  DsMapEntry* e = map->FindEntry(&key);
  RValueDestroy(&key);
  if (IBuffer* b = e ? Buffer_Get(static_cast<int32_t>(e->value.val)) : nullptr)
    s_Got->append(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size));
}

std::vector<std::string>* s_Events = nullptr;

void RaiseEach(int32_t subtype, void*) {
  if (subtype != 68 || !s_Events) return;
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  if (!map) return;
  RValue key = {};
  RValueInitString(&key, "buffer");
  DsMapEntry* e = map->FindEntry(&key);
  RValueDestroy(&key);
  IBuffer* b = e ? Buffer_Get(static_cast<int32_t>(e->value.val)) : nullptr;
  s_Events->push_back(b ? std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size)) : "<none>");
}

bool HasMagic(const std::string& bytes) {
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    uint32_t w;
    std::memcpy(&w, bytes.data() + i, 4);
    if (w == 0xDEADC0DE || w == 0xBE11C0DE) return true;
  }
  return false;
}

}  // namespace

// One connected pair: our table socket (framed or raw) and the peer's descriptor.
struct Pair {
  kxSocket* s;
  int peer;
  int listener;
};

Pair Connect(bool framed) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof(at);
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || listen(listener, 1) != 0) abort();
  getsockname(listener, reinterpret_cast<sockaddr*>(&at), &n);
  const int32_t id = Socket_AllocSlot();
  auto* s = new kxSocket(eSocketType_tcp);
  s->id = id;
  s->AllocReadBuffer(SOCKET_SCRIPT_READ_BUFFER);
  s->handshakeWanted = framed;
  g_SocketTable[id].socket = s;
  if (s->ConnectTCP("127.0.0.1", ntohs(at.sin_port)) != 0) abort();
  return Pair{s, accept(listener, nullptr, nullptr), listener};
}

void FramedPass(const uint8_t* data, size_t size) {
  std::vector<std::string> payloads;
  std::string stream;
  for (size_t pos = 0; pos < size;) {
    const size_t length = std::min<size_t>(data[pos], size - pos - 1);
    const std::string payload(reinterpret_cast<const char*>(data + pos + 1), length);
    const uint32_t header[3] = {0xDEADC0DE, 12, static_cast<uint32_t>(length)};
    stream.append(reinterpret_cast<const char*>(header), 12);
    stream += payload;
    payloads.push_back(payload);
    pos += length + 1;
  }
  Network_RegisterFunctions();
  const Pair p = Connect(true);
  std::vector<std::string> got;
  s_Events = &got;
  const AsyncEventDispatcher dispatcher{RaiseEach, nullptr};
  // Cuts every 1 to 13 bytes, so headers are split at every place.
  size_t pos = 0;
  for (size_t step = 0; pos < stream.size(); ++step) {
    const size_t length = std::min<size_t>(1 + (step * 7 + size) % 13, stream.size() - pos);
    if (send(p.peer, stream.data() + pos, length, 0) != static_cast<ssize_t>(length)) abort();
    pos += length;
    pollfd w{p.s->handle, POLLIN, 0};
    poll(&w, 1, 100);
    Network_Update();
    HttpRequests_Process(&dispatcher);
  }
  for (int i = 0; i < 50 && got.size() < payloads.size(); ++i) {
    pollfd w{p.s->handle, POLLIN, 0};
    poll(&w, 1, 2);
    Network_Update();
    HttpRequests_Process(&dispatcher);
  }
  s_Events = nullptr;
  if (got != payloads) abort();
  close(p.peer);
  close(p.listener);
  Network_FreeAll();
  HttpRequests_DropAll();
  Buffer_FreeTable();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FramedPass(data, size);
  Network_RegisterFunctions();
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof(at);
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || listen(listener, 1) != 0) abort();
  getsockname(listener, reinterpret_cast<sockaddr*>(&at), &n);

  const int32_t id = Socket_AllocSlot();
  auto* s = new kxSocket(eSocketType_tcp);
  s->id = id;
  s->AllocReadBuffer(SOCKET_SCRIPT_READ_BUFFER);
  g_SocketTable[id].socket = s;
  if (s->ConnectTCP("127.0.0.1", ntohs(at.sin_port)) != 0) abort();
  const int peer = accept(listener, nullptr, nullptr);

  std::string sent, got;
  s_Got = &got;
  const AsyncEventDispatcher dispatcher{Raise, nullptr};
  size_t pos = 0;
  while (pos < size) {
    const size_t length = std::min<size_t>(data[pos], size - pos - 1);
    ++pos;
    if (length > 0 && send(peer, data + pos, length, 0) != static_cast<ssize_t>(length)) abort();
    sent.append(reinterpret_cast<const char*>(data + pos), length);
    pos += length;
    pollfd p{s->handle, POLLIN, 0};
    if (length > 0) poll(&p, 1, 100);
    Network_Update();
    HttpRequests_Process(&dispatcher);
  }
  close(peer);
  for (int i = 0; i < 3; ++i) {
    Network_Update();
    HttpRequests_Process(&dispatcher);
  }
  s_Got = nullptr;
  if (!HasMagic(sent) && got != sent) abort();
  Network_FreeAll();
  HttpRequests_DropAll();
  Buffer_FreeTable();
  close(listener);
  return 0;
}
