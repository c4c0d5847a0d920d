// The WebSocket wire forms on their own: URL parsing, the frame encoder's sizes, the accept
// value, the upgrade request's checks and the decoder's fragments, splits and limits.
#include "engine/net/websocket_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/websocket_client.h"

namespace {

TEST(WebSocketUrl, ParsesAsTheRulesSay) {
  struct Case {
    const char* url;
    int32_t defaultSecure;
    bool ok;
    int32_t secure = 0;
    const char* host = "";
    int32_t port = 0;
    const char* path = "";
  };
  const Case cases[] = {
      {"ws://h", 0, true, 0, "h", 80, "/"},
      {"wss://h", 0, true, 1, "h", 443, "/"},
      {"ws://h:9000/chat", 1, true, 0, "h", 9000, "/chat"},
      {"h", 1, true, 1, "h", 443, "/"},
      {"h:8080", 0, true, 0, "h", 8080, "/"},
      {"h:8080", 1, true, 1, "h", 8080, "/"},
      {"ws://h:0", 0, true, 0, "h", 0, "/"},
      {"ws://h:65535/", 0, true, 0, "h", 65535, "/"},
      {"ws://h/a?q=1#f", 0, true, 0, "h", 80, "/a?q=1#f"},
      {"WS://h", 0, false},
      {"http://h", 0, false},
      {"://h", 0, false},
      {"ws:///", 0, false},
      {"ws://h:", 0, false},
      {"ws://h:/x", 0, false},
      {"ws://h:65536", 0, false},
      {"ws://h:70000", 0, false},
      {"ws://h:99999999999999999999", 0, false},
      {"ws://h?x", 0, false},
      {"ws://h#x", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    if (!c.ok) {
      try {
        ParseWebSocketUrl(c.url, c.defaultSecure);
        ADD_FAILURE() << "parsed";
      } catch (const WebSocketUrlError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("Invalid WebSocket URL '") + c.url + "'");
      }
      continue;
    }
    const WebSocketUrl u = ParseWebSocketUrl(c.url, c.defaultSecure);
    EXPECT_EQ(u.secure, c.secure);
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.path, c.path);
  }
}

TEST(WebSocketFrame, EncodedSizesAndTooSmallCapacities) {
  for (const auto& [n, frame, lengthBytes] :
       std::vector<std::tuple<size_t, size_t, std::vector<uint8_t>>>{{125, 127, {125}},
                                                                     {126, 130, {126, 0x00, 0x7E}},
                                                                     {65535, 65539, {126, 0xFF, 0xFF}},
                                                                     {65536, 65546, {127, 0, 0, 0, 0, 0, 1, 0, 0}}}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> payload(n, 0x5A);
    std::vector<uint8_t> out(frame);
    size_t size = frame - 1;
    EXPECT_FALSE(WebSocket_EncodeFrame(out.data(), &size, payload.data(), n, false));
    EXPECT_EQ(size, frame);
    size = frame;
    ASSERT_TRUE(WebSocket_EncodeFrame(out.data(), &size, payload.data(), n, true));
    EXPECT_EQ(size, frame);
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.begin() + 1 + static_cast<long>(lengthBytes.size())), lengthBytes);
    EXPECT_EQ(out.back(), 0x5A);
  }
}

TEST(WebSocketFrame, AcceptValueIsTheRfcs) {
  // The example of RFC 6455, section 1.3.
  const char key[] = "dGhlIHNhbXBsZSBub25jZQ==";
  EXPECT_EQ(WebSocket_AcceptValue(key, sizeof(key) - 1), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketFrame, UpgradeRequestChecks) {
  const std::string ok = "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                         "Sec-WebSocket-Key: abc==\r\n\r\n";
  struct Case {
    std::string request;
    const char* reason;
  };
  const Case cases[] = {
      {ok, nullptr},
      {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
      {"GE", "first packet isn't a HTTP request"},
      {"GET / HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Upgrade' is not 'websocket'"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: close\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Connection' does not contain 'Upgrade'"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "'Sec-WebSocket-Key' was not sent"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k\r\n\r\n", "'Connection' was not sent"},
      {"GET / HTTP/1.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n", "'Upgrade' was not sent"},
      // Names are exact: a longer name is some other header.
      {"GET / HTTP/1.1\r\nUpgrades: no\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
       nullptr},
      // A key whose line has no ending yet is not read.
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k", "'Sec-WebSocket-Key' was not sent"},
  };
  for (const Case& c : cases) {
    std::string key;
    const char* reason = WebSocket_CheckUpgradeRequest(reinterpret_cast<const uint8_t*>(c.request.data()), c.request.size(), &key);
    EXPECT_STREQ(reason, c.reason) << c.request;
  }
  std::string key;
  WebSocket_CheckUpgradeRequest(reinterpret_cast<const uint8_t*>(ok.data()), ok.size(), &key);
  EXPECT_EQ(key, "abc==");
}

std::vector<uint8_t> Frame(uint8_t first, const std::string& payload, bool masked) {
  std::vector<uint8_t> out;
  const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
  WebSocket_AppendFrame(&out, first, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                        masked ? mask : nullptr);
  return out;
}

TEST(WebSocketDecoder, FragmentsSplitsControlFramesAndLimits) {
  // Three text fragments with a ping between them, fed one byte at a time.
  std::vector<uint8_t> wire;
  for (const auto& f : {Frame(0x01, "one ", true), Frame(0x89, "p", true), Frame(0x00, "two ", true),
                        Frame(0x80, "three", true), Frame(0x82, "bin", false)})
    wire.insert(wire.end(), f.begin(), f.end());
  WebSocketDecoder d;
  std::vector<std::string> got;
  for (uint8_t byte : wire) {
    d.Append(&byte, 1);
    for (auto item = d.Next(1000); item.kind != WebSocketDecoder::kNone; item = d.Next(1000)) {
      std::string what = item.kind == WebSocketDecoder::kPing ? "ping:" : item.text ? "text:" : "binary:";
      got.push_back(what + std::string(reinterpret_cast<const char*>(item.data), item.length));
    }
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ping:p", "text:one two three", "binary:bin"}));

  // A 2^63-byte length is refused outright; one above the limit too, once assembled.
  WebSocketDecoder huge;
  const uint8_t header[] = {0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 0};
  huge.Append(header, sizeof(header));
  EXPECT_EQ(huge.Next(1000).kind, WebSocketDecoder::kBadFrame);
  WebSocketDecoder big;
  for (const auto& f : {Frame(0x01, std::string(600, 'a'), false), Frame(0x80, std::string(600, 'b'), false)})
    big.Append(f.data(), f.size());
  EXPECT_EQ(big.Next(1000).kind, WebSocketDecoder::kTooLarge);
  EXPECT_EQ(big.PendingBytes(), 0u);

  // Close carries its status; what follows it is dropped.
  WebSocketDecoder closing;
  auto c = Frame(0x88, std::string("\x03\xe9", 2), true);
  auto after = Frame(0x82, "late", false);
  c.insert(c.end(), after.begin(), after.end());
  closing.Append(c.data(), c.size());
  const auto item = closing.Next(1000);
  EXPECT_EQ(item.kind, WebSocketDecoder::kClose);
  EXPECT_EQ(item.closeCode, 1001);
  EXPECT_EQ(closing.Next(1000).kind, WebSocketDecoder::kNone);
}

}  // namespace
