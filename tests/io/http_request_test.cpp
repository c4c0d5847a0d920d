// HTTP requests against a server the test starts on 127.0.0.1 (tests/io/http/test_server.py):
// the final and progress events through the request pass, the thread limit, the body forms,
// redirects, refused headers, and HTTPS with a throwaway CA.
#include "engine/io/http_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "tests/io/file_roots.h"

namespace {

const std::string kServer = std::string(VN_SOURCE_DIR) + "/tests/io/http/test_server.py";

// A value of an event map: its text, or its number printed.
struct Event {
  std::map<std::string, std::string> text;
  std::map<std::string, double> number;
  std::map<std::string, std::string> headers;  // response_headers, read during the event
  double Num(const std::string& k) const { return number.count(k) ? number.at(k) : -999; }
};

std::string TextOf(const RValue& v) {
  return v.pRefString && v.pRefString->text ? v.pRefString->text : "";
}

void ReadMap(int32_t index, std::map<std::string, std::string>* text, std::map<std::string, double>* number) {
  const CDS_Map* map = DsMap_Get(index);
  if (!map) return;
  for (auto* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DsMapEntry* e = CDS_Map::EntryOf(n);
    const std::string key = TextOf(e->key);
    if (RValueKindOf(&e->value) == RVK_STRING)
      (*text)[key] = TextOf(e->value);
    else if (number)
      (*number)[key] = e->value.val;
  }
}

struct Recorder {
  std::vector<Event> events;
  static void Raise(int32_t subtype, void* user) {
    EXPECT_EQ(subtype, ASYNC_HTTP_SUBTYPE);
    Event e;
    ReadMap(g_AsyncLoad, &e.text, &e.number);
    if (e.number.count("response_headers"))
      ReadMap(static_cast<int32_t>(e.number["response_headers"]), &e.headers, nullptr);
    static_cast<Recorder*>(user)->events.push_back(e);
  }
  // Runs passes until the request's final event ("status" other than 1) or a timeout.
  Event WaitFinal(int32_t id, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    AsyncEventDispatcher d{Raise, this};
    while (std::chrono::steady_clock::now() < end) {
      HttpRequests_Process(&d);
      for (const Event& e : events)
        if (e.Num("id") == id && e.Num("status") != 1) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no final event for request " << id;
    return {};
  }
};

// The server as a child process, killed by its pid at the end.
struct Server {
  explicit Server(const std::vector<std::string>& extra = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<const char*> argv = {"python3", kServer.c_str()};
      for (const auto& a : extra) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      execvp("python3", const_cast<char* const*>(argv.data()));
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
  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
  }
  pid_t pid = -1;
  int port = 0;
};

// A port nothing listens on: one the kernel handed out, bound and closed again.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

class HttpRequestTest : public FileRootsTest {
 protected:
  void SetUp() override {
    FileRootsTest::SetUp();
    ASSERT_GT(server.port, 0);
  }
  void TearDown() override {
    HttpRequests_DropAll();
    Buffer_FreeTable();
    g_HttpBodyLimit = savedLimit;
    Http_SetExtraCaFile(nullptr);
    FileRootsTest::TearDown();
  }
  Server server;
  Recorder recorder;
  int64_t savedLimit = g_HttpBodyLimit;
};

TEST_F(HttpRequestTest, OnlyHttpAndHttpsUrlsStartARequest) {
  const int32_t before = HttpRequests_CurrentId();
  for (const char* url : {"HTTP://127.0.0.1/", "Https://127.0.0.1/", "ftp://127.0.0.1/", "file:///etc/hostname", "", "127.0.0.1"})
    EXPECT_EQ(HttpBuiltin_Get(url), -1) << url;
  EXPECT_EQ(HttpBuiltin_PostString("HTTP://127.0.0.1/", "x"), -1);
  EXPECT_EQ(HttpBuiltin_GetFile("HTTP://127.0.0.1/", "f"), -1);
  EXPECT_EQ(HttpBuiltin_Request("HTTP://127.0.0.1/", "GET", -1, nullptr), -1);
  EXPECT_EQ(HttpRequests_CurrentId(), before);
}

TEST_F(HttpRequestTest, TextResults) {
  struct Case {
    std::string url;
    double status;
    double httpStatus;
    std::string result;
  };
  const Case cases[] = {
      {server.Url("/hello"), 0, 200, "hello"},
      {server.Url("/missing"), 0, 404, "not here"},
      {server.Url("/agent"), 0, 200, "Tarrowind HTTP"},
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", -1, 0, ""},
      {server.Url("/redirect/10"), 0, 200, "arrived"},
      {server.Url("/redirect/11"), -1, 302, ""},
      {server.Url("/to_file_scheme"), -1, 302, ""},
  };
  for (const Case& c : cases) {
    const int32_t id = HttpBuiltin_Get(c.url.c_str());
    ASSERT_GE(id, 0) << c.url;
    const Event e = recorder.WaitFinal(id);
    EXPECT_EQ(e.Num("status"), c.status) << c.url;
    EXPECT_EQ(e.Num("http_status"), c.httpStatus) << c.url;
    EXPECT_EQ(e.text.at("result"), c.result) << c.url;
    EXPECT_EQ(e.text.at("url"), c.url);
  }
}

TEST_F(HttpRequestTest, AHeaderSentTwiceKeepsItsFirstValue) {
  Event e = recorder.WaitFinal(HttpBuiltin_Get(server.Url("/twice").c_str()));
  EXPECT_EQ(e.headers["X-Twice"], "first");
  EXPECT_EQ(e.headers["Content-Length"], "2");
}

TEST_F(HttpRequestTest, ASlowBodyRaisesGrowingProgressThenOneFinalEvent) {
  const int32_t id = HttpBuiltin_Get(server.Url("/slow").c_str());
  const Event last = recorder.WaitFinal(id);
  EXPECT_EQ(last.Num("status"), 0);
  EXPECT_EQ(last.text.at("result").size(), 30000u);
  std::vector<double> sizes;
  int finals = 0;
  for (const Event& e : recorder.events) {
    if (e.Num("status") == 1) {
      sizes.push_back(e.Num("sizeDownloaded"));
      EXPECT_EQ(e.Num("contentLength"), 30000);
    } else {
      ++finals;
    }
  }
  EXPECT_EQ(finals, 1);
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
  EXPECT_LT(sizes.front(), sizes.back());
}

TEST_F(HttpRequestTest, ANinthRequestWaitsForAFreeThread) {
  std::vector<int32_t> ids = {HttpBuiltin_Get(server.Url("/hold/300").c_str())};
  for (int i = 0; i < 8; ++i) ids.push_back(HttpBuiltin_Get(server.Url("/hold/3000").c_str()));
  EXPECT_EQ(HttpThreads_Running(), 8);
  EXPECT_EQ(HttpThreads_Waiting(), 1);
  recorder.WaitFinal(ids[0]);
  EXPECT_EQ(HttpThreads_Waiting(), 0);
  EXPECT_EQ(HttpThreads_Running(), 8);
  for (int32_t id : ids) EXPECT_EQ(recorder.WaitFinal(id).Num("status"), 0) << id;
  EXPECT_EQ(HttpThreads_Running(), 0);
}

TEST_F(HttpRequestTest, PostAndFullRequestBodies) {
  Event e = recorder.WaitFinal(HttpBuiltin_PostString(server.Url("/echo").c_str(), "a=b"));
  EXPECT_EQ(e.text["result"], "POST|3|a=b|");

  const int32_t headers = DsMap_Create();
  DsMap_AddString(headers, "Content-Length", "5");
  DsMap_AddString(headers, "X-Extra", "yes");
  RValue body = {};
  RValueInitString(&body, "hello world");
  e = recorder.WaitFinal(HttpBuiltin_Request(server.Url("/echo").c_str(), "PUT", headers, &body));
  EXPECT_EQ(e.text["result"], "PUT|5|hello|yes");
  RValueDestroy(&body);

  // A header that would add a header of its own is refused.
  for (const char* value : {"a\nX-Evil: 1", "a\r\nX-Evil: 1", "a\r"}) {
    DsMap_AddString(headers, "X-Bad", value);
    EXPECT_EQ(HttpBuiltin_Request(server.Url("/echo").c_str(), "POST", headers, nullptr), -1) << value;
    RValue key = {};
    RValueInitString(&key, "X-Bad");
    DsMap_Get(headers)->Delete(&key);
    RValueDestroy(&key);
  }
  DsMap_DestroyIndex(headers);
}

TEST_F(HttpRequestTest, AnEmptyBufferReceivesTheBody) {
  const int32_t buffer = Buffer_Create(4, buffer_grow, 1);
  RValue body = {};
  RValueAssignReal(&body, buffer);
  const int32_t id = HttpBuiltin_Request(server.Url("/missing").c_str(), "GET", -1, &body);
  ASSERT_GE(id, 0);
  EXPECT_EQ(Buffer_Get(buffer)->userCount, 1);
  const Event e = recorder.WaitFinal(id);
  EXPECT_EQ(e.Num("result"), 8);
  EXPECT_EQ(e.Num("sizeDownloaded"), 8);
  EXPECT_EQ(e.Num("http_status"), 404);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(buffer)->data), 8), "not here");
  EXPECT_EQ(Buffer_Get(buffer)->userCount, 0);
}

TEST_F(HttpRequestTest, GetFileWritesIntoTheSaveArea) {
  Event e = recorder.WaitFinal(HttpBuiltin_GetFile(server.Url("/hello").c_str(), "dl/h.txt"));
  EXPECT_EQ(e.Num("status"), 0);
  EXPECT_EQ(ReadFile(save + "dl/h.txt"), "hello");
  EXPECT_EQ(e.text["result"], save + "dl/h.txt");
  e = recorder.WaitFinal(HttpBuiltin_GetFile(server.Url("/hello").c_str(), "../outside.txt"));
  EXPECT_EQ(e.Num("status"), -1);
  EXPECT_FALSE(std::filesystem::exists(root + "/outside.txt"));
}

TEST_F(HttpRequestTest, ABodyPastTheLimitFails) {
  g_HttpBodyLimit = 1 << 20;
  const Event e = recorder.WaitFinal(HttpBuiltin_Get(server.Url("/big/2000000").c_str()));
  EXPECT_EQ(e.Num("status"), -1);
  EXPECT_EQ(e.Num("http_status"), 200);
}

// HTTPS with a CA made for this run: refused until the CA is trusted.
TEST(HttpsRequestTest, CertificatesAreChecked) {
  char tmpl[] = "/tmp/vn_https_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string make =
      "cd '" + dir + "' && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 -subj /CN=vn-test-ca 2>/dev/null && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null && "
      "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 1 "
      "-extfile ext.cnf 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  {
    Server server({dir + "/server.pem", dir + "/server.key"});
    ASSERT_GT(server.port, 0);
    Recorder recorder;
    Event e = recorder.WaitFinal(HttpBuiltin_Get(server.Url("/hello", "https").c_str()));
    EXPECT_EQ(e.Num("status"), -1);
    EXPECT_EQ(e.Num("http_status"), 0);
    Http_SetExtraCaFile((dir + "/ca.pem").c_str());
    e = recorder.WaitFinal(HttpBuiltin_Get(server.Url("/hello", "https").c_str()));
    EXPECT_EQ(e.Num("status"), 0);
    EXPECT_EQ(e.text["result"], "hello");
    Http_SetExtraCaFile(nullptr);
    HttpRequests_DropAll();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
