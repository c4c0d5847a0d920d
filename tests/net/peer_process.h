// A python3 peer as a child process (tests/net/peers/*.py): started with its arguments, driven
// one command a line through its standard input, answering one line each. Killed by its pid.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace nettest {

// Debian's interpreter: python3-websockets is installed for it.
constexpr const char* kPython = "/usr/bin/python3";

inline std::string PeerScript(const char* name) { return std::string(VN_SOURCE_DIR) + "/tests/net/peers/" + name; }

class PeerProcess {
 public:
  // waitFirst false: the first line is read later with Line or Poll (a client whose server
  // must be pumped while it connects).
  explicit PeerProcess(const std::vector<std::string>& args, bool waitFirst = true) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<const char*> argv = {kPython};
      for (const std::string& a : args) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      execv(kPython, const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (waitFirst) first_ = Line(20000);
  }
  ~PeerProcess() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The first line: the port of a server, "connected" for a client.
  const std::string& First() const { return first_; }
  int Port() const { return std::atoi(first_.c_str()); }

  void Post(const std::string& command) {
    const std::string line = command + "\n";
    if (write(to_, line.data(), line.size()) < 0) return;
  }
  // The next answer line, or "<timeout>".
  std::string Line(int ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || from_ < 0) return "<timeout>";
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(from_, chunk, sizeof(chunk));
      if (n <= 0) return "<closed>";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  std::string Do(const std::string& command, int ms = 15000) {
    Post(command);
    return Line(ms);
  }
  // A command whose answer comes while the caller keeps pumping: call Post, then Poll.
  bool Poll(std::string* line) {
    if (buffer_.find('\n') == std::string::npos) {
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 0) == 1) {
        char chunk[4096];
        const ssize_t n = read(from_, chunk, sizeof(chunk));
        if (n > 0) buffer_.append(chunk, static_cast<size_t>(n));
      }
    }
    const size_t nl = buffer_.find('\n');
    if (nl == std::string::npos) return false;
    *line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    return true;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
  std::string first_;
};

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace nettest
