// Our WebSocket client reading what a hostile server sends: a loopback server in this program
// answers the client's upgrade request with the input (after a valid "101" answer when the
// first byte is odd, as it is), then closes. The client must end connected, failed or closed
// and hand out no message above the limit, without crashing or waiting on its own.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/net/socket.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  g_NetworkMessageLimit = 4096;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof(at);
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || listen(listener, 1) != 0) abort();
  getsockname(listener, reinterpret_cast<sockaddr*>(&at), &n);

  WebSocketUrl url;
  url.host = "127.0.0.1";
  url.port = ntohs(at.sin_port);
  url.path = "/fuzz";
  auto client = WebSocketClient_Create(1, url, nullptr);
  client->WaitForConnection(0);
  const int peer = accept(listener, nullptr, nullptr);
  // The request, up to its blank line.
  std::string request;
  char chunk[1024];
  while (WebSocket_HeaderEnd(reinterpret_cast<const uint8_t*>(request.data()), request.size()) == 0) {
    client->WaitForConnection(0);
    pollfd p{peer, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) abort();
    const ssize_t got = recv(peer, chunk, sizeof(chunk), 0);
    if (got <= 0) abort();
    request.append(chunk, static_cast<size_t>(got));
  }
  std::string answer;
  if (data[0] & 1) {
    const size_t k = request.find("Sec-WebSocket-Key: ");
    if (k == std::string::npos) abort();
    const std::string key = request.substr(k + 19, request.find("\r\n", k) - k - 19);
    answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
             WebSocket_AcceptValue(key.data(), key.size()) + "\r\n\r\n";
  }
  answer.append(reinterpret_cast<const char*>(data + 1), size - 1);
  if (send(peer, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) abort();
  shutdown(peer, SHUT_WR);

  const int32_t state = client->WaitForConnection(2000);
  if (state == WS_CONNECTED) {
    for (int i = 0; i < 200 && !client->IsClosed(); ++i) {
      const uint8_t* bytes = nullptr;
      int32_t length = 0;
      bool text = false;
      while (client->Receive(&bytes, &length, &text))
        if (length < 0 || length > 4096) abort();
      client->Send(reinterpret_cast<const uint8_t*>("x"), 1, false);
      pollfd p{peer, POLLIN, 0};
      poll(&p, 1, 1);
      while (recv(peer, chunk, sizeof(chunk), MSG_DONTWAIT) > 0) {
      }
    }
  }
  client.reset();
  close(peer);
  close(listener);
  g_NetworkMessageLimit = int64_t{16} << 20;
  return 0;
}
