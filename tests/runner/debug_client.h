// A remote-debugger client for tests: connects to 127.0.0.1, logs in with the engine
// handshake and trades packets (requests: magic, 44, total length, command, payload).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/runner/network_protocol.h"

namespace debugclient {

// A request payload built word by word.
struct Payload {
  std::vector<uint8_t> bytes;
  Payload& U32(uint32_t v) { return Put(&v, 4); }
  Payload& S32(int32_t v) { return Put(&v, 4); }
  Payload& U64(uint64_t v) { return Put(&v, 8); }
  Payload& F64(double v) { return Put(&v, 8); }
  Payload& Block(const std::string& text) {  // u32 length with the zero, then the bytes
    U32(static_cast<uint32_t>(text.size() + 1));
    Put(text.data(), text.size());
    const char zero = 0;
    return Put(&zero, 1);
  }
  Payload& Bytes(const std::vector<uint8_t>& b) {
    U32(static_cast<uint32_t>(b.size()));
    return Put(b.data(), b.size());
  }
  Payload& Raw(const std::vector<uint8_t>& b) { return Put(b.data(), b.size()); }
  Payload& Put(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), c, c + n);
    return *this;
  }
};

// One expression for watches and conditions: name, code, no variable, function, string or
// offset patches.
inline std::vector<uint8_t> Expression(const std::vector<uint8_t>& code) {
  Payload p;
  p.Block("expr").Bytes(code).U32(0).U32(0).U32(0).U32(0);
  return p.bytes;
}

// Reads a reply field by field.
struct Reply {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  bool ok = true;
  template <typename T>
  T Get() {
    T v{};
    if (at + sizeof(T) > bytes.size()) {
      ok = false;
      return v;
    }
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return v;
  }
  uint32_t U32() { return Get<uint32_t>(); }
  int32_t S32() { return Get<int32_t>(); }
  uint64_t U64() { return Get<uint64_t>(); }
  double F64() { return Get<double>(); }
  std::string String() {
    const uint32_t n = U32();
    if (!ok || n == 0 || at + n > bytes.size()) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), n - 1);
    at += n;
    return s;
  }
  void Skip(size_t n) { at += n; }
};

class Client {
 public:
  ~Client() { Close(); }
  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    std::vector<uint8_t> hello;
    if (!ReadExactly(NET_HELLO_SIZE, &hello, 5000)) return false;
    Payload login;
    login.U32(NET_LOGIN_WORD1).U32(NET_LOGIN_WORD2).U32(NET_LOGIN_SIZE).U32(0);
    SendRaw(login.bytes);
    std::vector<uint8_t> ack;
    return ReadExactly(NET_ACK_SIZE, &ack, 5000);
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void SendRaw(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  void Send(uint32_t command, const Payload& payload = Payload{}) {
    Payload p;
    p.U32(NET_DEBUGGER_MAGIC).U32(NET_DEBUGGER_HEADER_SIZE).U32(static_cast<uint32_t>(16 + payload.bytes.size()));
    p.U32(command).Raw(payload.bytes);
    SendRaw(p.bytes);
  }
  // The next reply (magic, length, then the rest); false when none came in time.
  bool Receive(Reply* reply, int ms = 10000) {
    std::vector<uint8_t> head;
    if (!ReadExactly(8, &head, ms)) return false;
    uint32_t magic, length;
    std::memcpy(&magic, head.data(), 4);
    std::memcpy(&length, head.data() + 4, 4);
    if (magic != NET_DEBUGGER_MAGIC || length < 8) return false;
    std::vector<uint8_t> rest;
    if (!ReadExactly(length - 8, &rest, ms)) return false;
    reply->bytes = head;
    reply->bytes.insert(reply->bytes.end(), rest.begin(), rest.end());
    reply->at = 8;
    reply->ok = true;
    return true;
  }
  // True when the runner closed the connection within ms.
  bool ClosedWithin(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        uint8_t b[256];
        const ssize_t n = recv(fd_, b, sizeof b, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
      }
    }
    return false;
  }
  bool ReadExactly(size_t n, std::vector<uint8_t>* out, int ms) {
    out->clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out->size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      uint8_t b[4096];
      const ssize_t r = recv(fd_, b, std::min(sizeof b, n - out->size()), 0);
      if (r <= 0) return false;
      out->insert(out->end(), b, b + r);
    }
    return true;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace debugclient
