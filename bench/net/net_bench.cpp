// Framed packets of 1 KiB and 64 KiB from our client to our server over loopback, delivered as
// data events, against a plain blocking POSIX send/recv pair moving the same bytes in the same
// program (goals: at least 0.5 of its throughput at 1 KiB, 0.8 at 64 KiB).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_goals.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"

namespace {

constexpr int64_t kRoundBytes = 256 << 10;  // sent, then read, per round: one thread does both
constexpr int64_t kTotalBytes = 16 << 20;

int64_t s_Received = 0;

// The pools on, as in a running game.
struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

void CountEvent(int32_t subtype, void*) {
  if (subtype != 68) return;
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  if (!map) return;
  RValue key = {};
  RValueInitString(&key, "size");
  if (DsMapEntry* e = map->FindEntry(&key)) s_Received += static_cast<int64_t>(e->value.val);
  RValueDestroy(&key);
}

void BM_Engine(benchmark::State& state) {
  const auto packet = static_cast<int32_t>(state.range(0));
  Network_RegisterFunctions();
  const int32_t serverId = Socket_AllocSlot();
  auto* server = new kxServer(false);
  if (server->Open(eSocketType_tcp, 0, 4, false) != 0) return state.SkipWithError("no server");
  server->SetId(serverId);
  g_SocketTable[serverId].server = server;
  const int32_t id = Socket_AllocSlot();
  auto* client = new kxSocket(eSocketType_tcp);
  client->id = id;
  client->AllocReadBuffer(SOCKET_SCRIPT_READ_BUFFER);
  g_SocketTable[id].socket = client;
  if (client->ConnectWrap("127.0.0.1", server->Listener()->port, true) != 0) return state.SkipWithError("no connect");
  const AsyncEventDispatcher dispatcher{CountEvent, nullptr};
  const std::vector<uint8_t> payload(static_cast<size_t>(packet), 0x5A);
  for (auto _ : state) {
    for (int64_t sent = 0; sent < kTotalBytes;) {
      const int64_t goal = s_Received + kRoundBytes;
      for (int64_t round = 0; round < kRoundBytes; round += packet) client->SendPacket(payload.data(), packet);
      sent += kRoundBytes;
      while (s_Received < goal) {
        Network_Update();
        HttpRequests_Process(&dispatcher);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kTotalBytes);
  Network_FreeAll();
  HttpRequests_DropAll();
  Buffer_FreeTable();
}

void BM_Posix(benchmark::State& state) {
  const auto packet = static_cast<size_t>(state.range(0));
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof(at);
  bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at));
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&at), &n);
  const int out = socket(AF_INET, SOCK_STREAM, 0);
  connect(out, reinterpret_cast<sockaddr*>(&at), sizeof(at));
  const int in = accept(listener, nullptr, nullptr);
  const int one = 1;
  setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  std::vector<uint8_t> framed(packet + 12, 0x5A);
  std::vector<uint8_t> into(1 << 20);
  for (auto _ : state) {
    for (int64_t sent = 0; sent < kTotalBytes; sent += kRoundBytes) {
      int64_t wire = 0;
      for (int64_t round = 0; round < kRoundBytes; round += static_cast<int64_t>(packet)) {
        if (send(out, framed.data(), framed.size(), 0) != static_cast<ssize_t>(framed.size()))
          return state.SkipWithError("send");
        wire += static_cast<int64_t>(framed.size());
      }
      while (wire > 0) {
        const ssize_t got = recv(in, into.data(), into.size(), 0);
        if (got <= 0) return state.SkipWithError("recv");
        wire -= got;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kTotalBytes);
  close(in);
  close(out);
  close(listener);
}

const int s_goals = (BenchGoal("NetFramed/1024", "engine", "posix", 2.0),
                     BenchGoal("NetFramed/65536", "engine", "posix", 1.25), 0);

}  // namespace

BENCHMARK(BM_Engine)->Name("NetFramed/engine")->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Posix)->Name("NetFramed/posix")->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
