// The datagram-reading path: the input is cut into datagrams (a 16-bit little-endian length,
// then that many bytes, capped by what is left), sent over loopback to a table socket, and
// read by the frame update. Every datagram must come back as one event with its bytes (the
// payload alone for one with the engine's packet header).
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

std::vector<std::string>* s_Got = nullptr;

void Raise(int32_t subtype, void*) {
  if (subtype != 68 || !s_Got) return;
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  if (!map) return;
  RValue key = {};
  RValueInitString(&key, "buffer");
  DsMapEntry* e = map->FindEntry(&key);
  RValueDestroy(&key);
  IBuffer* b = e ? Buffer_Get(static_cast<int32_t>(e->value.val)) : nullptr;
  s_Got->push_back(b ? std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size)) : "<none>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Network_RegisterFunctions();
  const int32_t id = Socket_AllocSlot();
  auto* s = new kxSocket(eSocketType_udp);
  s->id = id;
  s->AllocReadBuffer(SOCKET_SCRIPT_READ_BUFFER);
  g_SocketTable[id].socket = s;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!s->CreateHandle() || s->Bind(at) != 0) abort();
  socklen_t n = sizeof(at);
  getsockname(s->handle, reinterpret_cast<sockaddr*>(&at), &n);
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  int big = 1 << 21;
  setsockopt(s->handle, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));

  std::vector<std::string> sent;
  size_t pos = 0;
  while (pos + 2 <= size && sent.size() < 64) {
    size_t length = data[pos] | (static_cast<size_t>(data[pos + 1]) << 8);
    pos += 2;
    length = std::min(length, size - pos);
    sent.emplace_back(reinterpret_cast<const char*>(data + pos), length);
    pos += length;
  }
  for (const std::string& d : sent)
    if (sendto(sender, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != static_cast<ssize_t>(d.size()))
      abort();

  std::vector<std::string> got;
  s_Got = &got;
  const AsyncEventDispatcher dispatcher{Raise, nullptr};
  for (int tries = 0; got.size() < sent.size() && tries < 200; ++tries) {
    Network_Update();
    HttpRequests_Process(&dispatcher);
    if (got.size() < sent.size()) {
      pollfd p{s->handle, POLLIN, 0};
      poll(&p, 1, 5);
    }
  }
  s_Got = nullptr;
  // A datagram that carries the engine's packet header arrives as its payload, never more
  // than the datagram holds.
  std::vector<std::string> expected;
  for (const std::string& d : sent) {
    uint32_t w[3] = {};
    if (d.size() >= 12) std::memcpy(w, d.data(), 12);
    if (d.size() >= 12 && w[0] == 0xDEADC0DE && w[1] == 12)
      expected.push_back(d.substr(12, std::min<size_t>(w[2], d.size() - 12)));
    else
      expected.push_back(d);
  }
  if (got != expected) abort();
  close(sender);
  Network_FreeAll();
  HttpRequests_DropAll();
  Buffer_FreeTable();
  return 0;
}
