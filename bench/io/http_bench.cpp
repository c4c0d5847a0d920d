// A 20 MB download from a local server: the engine's request thread against the curl command
// on the same URL in the same run (goal: at least 0.8 of its throughput).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_goals.h"
#include "engine/io/async_requests.h"
#include "engine/io/http_request.h"

namespace {

constexpr int64_t kBytes = 20 << 20;

// The test server as a child process for the whole run, killed by its pid at exit.
struct Server {
  Server() {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string script = std::string(VN_SOURCE_DIR) + "/tests/io/http/test_server.py";
      execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    if (f && std::fscanf(f, "%d", &port) != 1) port = 0;
    if (f) std::fclose(f);
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port) + "/big/" + std::to_string(kBytes);
  }
  pid_t pid = -1;
  int port = 0;
};

Server& TheServer() {
  static Server server;
  return server;
}

int NoEvent(HTTP_REQ_CONTEXT* e, void* user, int32_t*) {
  *static_cast<int64_t*>(user) = e->received;
  return 0;
}

void BM_Engine(benchmark::State& state) {
  const std::string url = TheServer().Url();
  for (auto _ : state) {
    int64_t got = -1;
    HttpRequest_Get(url.c_str(), NoEvent, nullptr, &got);
    while (got < 0) {
      HttpRequests_Process(nullptr);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (got != kBytes) state.SkipWithError("short download");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_CurlCommand(benchmark::State& state) {
  const std::string command = "curl -s -o /dev/null '" + TheServer().Url() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

const int s_goal = (BenchGoal("HttpDownload/20MB", "engine", "curl", 1.25), 0);

}  // namespace

BENCHMARK(BM_Engine)->Name("HttpDownload/engine/20MB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommand)->Name("HttpDownload/curl/20MB")->Unit(benchmark::kMillisecond)->UseRealTime();
