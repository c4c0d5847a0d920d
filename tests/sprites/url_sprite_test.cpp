// Sprites added from URLs: the index comes back at once with an empty sprite, the picture is
// fetched through the HTTP layer from a server on 127.0.0.1 that the test runs, and the frame
// that follows the reply fills the sprite.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_table.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "tests/sprites/resource_game.h"

namespace {

using namespace restest;

// Serves GET /strip.png (a 2-frame 8 x 4 strip), /junk (bytes that are no picture) and 404 for
// anything else, one request per connection, until stopped.
class PictureServer {
 public:
  PictureServer() {
    std::vector<uint8_t> rgba(8 * 4 * 4, 255);
    uint8_t* png = nullptr;
    size_t size = 0;
    if (WritePNG_ToMemory(rgba.data(), 8, 4, &png, &size)) {
      picture_.assign(reinterpret_cast<char*>(png), size);
      VN_FREE(png);
    }
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~PictureServer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

 private:
  void Serve() {
    for (int served = 0; served < 32 && !stop_; ++served) {
      const int c = accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string status = "404 Not Found", body = "missing";
      if (request.rfind("GET /strip.png ", 0) == 0) status = "200 OK", body = picture_;
      if (request.rfind("GET /junk ", 0) == 0) status = "200 OK", body = "hello";
      const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
      send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    }
  }

  std::string picture_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(UrlSprites, FetchedPicturesFillTheSpriteAFrameLater) {
  PictureServer server;
  ASSERT_GT(server.port(), 0);
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  // A port nobody listens on: the transfer fails and the HTTP layer says why.
  int closedPort = 0;
  {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      closedPort = ntohs(a.sin_port);
    close(probe);
  }
  ASSERT_GT(closedPort, 0);
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/x.png";
  int32_t good = -1, missing = -1, junk = -1, replaced = -1, refused = -1;
  bool done = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    if (h.frame == 1) {
      good = static_cast<int32_t>(
          CallNumber("sprite_add", {Str(server.Url("/strip.png").c_str()), Num(2), Num(0), Num(0), Num(1), Num(2)}));
      missing = static_cast<int32_t>(
          CallNumber("sprite_add", {Str(server.Url("/nothing.png").c_str()), Num(1), Num(0), Num(0), Num(0), Num(0)}));
      junk = static_cast<int32_t>(
          CallNumber("sprite_add", {Str(server.Url("/junk").c_str()), Num(1), Num(0), Num(0), Num(0), Num(0)}));
      refused = static_cast<int32_t>(
          CallNumber("sprite_add", {Str(refusedUrl.c_str()), Num(1), Num(0), Num(0), Num(0), Num(0)}));
      replaced = static_cast<int32_t>(CallNumber("sprite_duplicate", {Num(0)}));
      EXPECT_EQ(CallNumber("sprite_replace", {Num(replaced), Str(server.Url("/strip.png").c_str()), Num(1), Num(0),
                                              Num(0), Num(0), Num(0)}),
                0);
      // Empty until the reply is in.
      EXPECT_EQ(CallNumber("sprite_get_number", {Num(good)}), 0);
      EXPECT_EQ(Text(Call("sprite_get_name", {Num(good)})), "__newsprite" + std::to_string(good));
      return;
    }
    done = Sprite_Get(good)->frameCount == 2 && Sprite_Get(replaced)->frameCount == 1 &&
           h.debug.Has(("Failed to decode data in Sprite_Add " + server.Url("/junk") + "\n").c_str()) &&
           !h.debug.StartingWith("HttpError:").empty();
    if (!done) return;
    h.frameLimit = h.frame;
    const CSprite* s = Sprite_Get(good);
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(s->height, 4);
    EXPECT_EQ(s->originX, 1);
    EXPECT_EQ(s->originY, 2);
    EXPECT_EQ(Sprite_Get(missing)->frameCount, 0);  // a 404 leaves the sprite empty
    EXPECT_EQ(Sprite_Get(junk)->frameCount, 0);
    EXPECT_EQ(Sprite_Get(refused)->frameCount, 0);
  };
  h.afterFrame = [&](int64_t) {
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  h.RunGame(500);
  ASSERT_TRUE(done);
  GR_Texture_FreeAll();
}

}  // namespace
