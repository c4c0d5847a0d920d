// The network layer's entries in the runner's network seam.
#include <cstdio>

#include "engine/net/server.h"
#include "engine/net/socket.h"
#include "engine/net/socket_table.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/network_seam.h"

namespace {

void StartGame() {
  g_NetworkTrafficDump = g_RunnerOptions.networkDebug;
  // Servers stay on loopback unless the game was started to host players elsewhere.
  std::snprintf(g_NetworkListenAddress, sizeof(g_NetworkListenAddress), "%s",
                g_RunnerOptions.netListen ? g_RunnerOptions.netListen : "127.0.0.1");
  Network_RegisterFunctions();
}

const RunnerNetworkSeam kSeam{StartGame, Network_Update, Network_FreeAll};

}  // namespace

void Net_Install() {
  g_RunnerNetworkSeam = &kSeam;
  Net_InstallDebugServer();
}
