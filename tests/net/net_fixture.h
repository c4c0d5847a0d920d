// Loopback helpers for the network tests: plain POSIX peers on 127.0.0.1 with ephemeral
// ports, and a recorder that runs the async pass and keeps each network event's map.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"

namespace nettest {

inline sockaddr_in Loopback(uint16_t port, const char* address = "127.0.0.1") {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

inline uint16_t LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// A listening TCP socket on an ephemeral port of address.
inline int Listener(uint16_t* port, int backlog = 8, const char* address = "127.0.0.1") {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(0, address);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  *port = LocalPort(fd);
  return fd;
}

// A UDP socket bound to an ephemeral port of 127.0.0.1.
inline int Udp(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
  *port = LocalPort(fd);
  return fd;
}

inline bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// A port nothing listens on: bound and closed again.
inline uint16_t ClosedPort() {
  uint16_t port = 0;
  const int fd = Listener(&port);
  close(fd);
  return port;
}

struct NetEvent {
  int32_t type = -1;
  int32_t id = -1;
  int32_t socket = -1;
  int32_t size = -1;
  int32_t port = -1;
  int32_t succeeded = -1;
  int32_t messageType = -1;
  std::string ip;
  std::string bytes;
};

inline bool Number(CDS_Map* map, const char* key, int32_t* out) {
  RValue k = {};
  RValueInitString(&k, key);
  DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  if (!e) return false;
  *out = static_cast<int32_t>(e->value.val);
  return true;
}

inline std::string Text(CDS_Map* map, const char* key) {
  RValue k = {};
  RValueInitString(&k, key);
  DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  if (!e) return "<none>";
  const RefString* s = (e->value.kind & RVK_KIND_MASK) == RVK_STRING ? e->value.pRefString : nullptr;
  return s && s->text ? s->text : "<none>";
}

// Reads async_load of a network event while it runs.
inline NetEvent ReadEvent() {
  NetEvent ev;
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  if (!map) return ev;
  Number(map, "type", &ev.type);
  Number(map, "id", &ev.id);
  Number(map, "socket", &ev.socket);
  Number(map, "size", &ev.size);
  Number(map, "port", &ev.port);
  Number(map, "succeeded", &ev.succeeded);
  Number(map, "message_type", &ev.messageType);
  ev.ip = Text(map, "ip");
  int32_t buffer = -1;
  if (Number(map, "buffer", &buffer))
    if (IBuffer* b = Buffer_Get(buffer)) ev.bytes.assign(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size));
  return ev;
}

// Runs the async pass, keeping every subtype-68 event.
struct Recorder {
  std::vector<NetEvent> events;
  static void Raise(int32_t subtype, void* user) {
    if (subtype == 68) static_cast<Recorder*>(user)->events.push_back(ReadEvent());
  }
  void Pass() {
    const AsyncEventDispatcher d{Raise, this};
    HttpRequests_Process(&d);
  }
};

}  // namespace nettest
