// HTTP requests over libcurl. A request thread only ever touches its own request's private
// fields (under the request's lock, or before it signals its end); the request pass, on the
// main thread, copies them into the queue entry through the entry's hook. So the pass reads
// nothing that a thread is writing.
#include "engine/io/http_request.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/io/file_access.h"
#include "engine/io/path_mapping.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"

int64_t g_HttpBodyLimit = int64_t{512} << 20;

namespace {

constexpr char kUserAgent[] = "Tarrowind HTTP";
constexpr size_t kUrlMax = 2048;

enum class Kind { Get, Post, Full };

struct CurlRequest : HTTP_REQ_CONTEXT {
  CurlRequest(const char* url_, HttpProcessFn process_, HttpRequestFn cleanup_, void* user_)
      : HTTP_REQ_CONTEXT(url_, 0, process_, cleanup_, user_, false) {
    httpStatus = 0;
  }
  ~CurlRequest() override;

  Kind kind = Kind::Get;
  std::string method;
  std::vector<std::string> headerLines;
  std::vector<uint8_t> body;

  std::mutex lock;  // guards the fields below while the thread runs
  bool headersDone = false;
  int64_t got = 0;
  int64_t declaredLength = -1;
  std::vector<std::pair<std::string, std::string>> responseHeaders;

  // The thread's own until it sets ended.
  std::vector<uint8_t> bodyIn;
  long responseCode = 0;
  bool failed = false;
  std::string error;

  std::atomic<bool> ended{false};
  std::atomic<bool> abort{false};
  std::thread thread;
  bool headersPublished = false;
};

std::mutex s_Threads;  // the running and waiting tables
std::vector<CurlRequest*> s_Running;
std::deque<CurlRequest*> s_Waiting;
std::mutex s_CaLock;
std::string s_ExtraCa;
std::atomic<bool> s_BuiltinsUsed{false};

void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

size_t OnHeader(char* text, size_t size, size_t count, void* user) {
  auto* r = static_cast<CurlRequest*>(user);
  const size_t n = size * count;
  std::string line(text, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::lock_guard<std::mutex> hold(r->lock);
  if (line.compare(0, 5, "HTTP/") == 0) {  // a new response (after a redirect): start again
    r->responseHeaders.clear();
    r->declaredLength = -1;
    return n;
  }
  if (line.empty()) {
    r->headersDone = true;
    return n;
  }
  const size_t colon = line.find(": ");
  if (colon == std::string::npos) return n;
  std::string name = line.substr(0, colon), value = line.substr(colon + 2);
  for (const auto& h : r->responseHeaders)
    if (h.first == name) return n;  // the first value stays
  if (strcasecmp(name.c_str(), "Content-Length") == 0) r->declaredLength = std::atoll(value.c_str());
  r->responseHeaders.emplace_back(std::move(name), std::move(value));
  return n;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
  auto* r = static_cast<CurlRequest*>(user);
  const size_t n = size * count;
  if (static_cast<int64_t>(r->bodyIn.size() + n) > g_HttpBodyLimit) return 0;  // fails the transfer
  if (r->bodyIn.empty() && r->declaredLength > 0)  // a hint only, never past the limit
    r->bodyIn.reserve(static_cast<size_t>(std::min<int64_t>(r->declaredLength, std::min<int64_t>(g_HttpBodyLimit, 64 << 20))));
  r->bodyIn.insert(r->bodyIn.end(), bytes, bytes + n);
  std::lock_guard<std::mutex> hold(r->lock);
  r->headersDone = true;
  r->got = static_cast<int64_t>(r->bodyIn.size());
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<CurlRequest*>(user)->abort.load() ? 1 : 0;
}

void RunRequest(CurlRequest* r) {
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  CURLcode code = CURLE_FAILED_INIT;
  if (curl) {
    curl_easy_setopt(curl, CURLOPT_URL, r->url ? r->url : "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(HTTP_MAX_REDIRECTS));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    {
      std::lock_guard<std::mutex> hold(s_CaLock);
      if (!s_ExtraCa.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s_ExtraCa.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, r);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, r);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, r);
    for (const std::string& line : r->headerLines) headers = curl_slist_append(headers, line.c_str());
    if (r->kind == Kind::Post) {
      headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    }
    const bool get = r->kind == Kind::Get || (r->kind == Kind::Full && r->method == "GET" && r->body.empty());
    if (get) {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r->body.empty() ? "" : reinterpret_cast<const char*>(r->body.data()));
      if (r->kind == Kind::Full && r->method != "POST") {
        if (r->method == "HEAD")
          curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        else
          curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r->method.c_str());
      }
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r->responseCode);
  }
  if (code != CURLE_OK) {
    r->failed = true;
    r->error = std::string("curl_easy_perform: ") + (errorText[0] ? errorText : curl_easy_strerror(code)) + "\n";
  }
  curl_slist_free_all(headers);
  if (curl) curl_easy_cleanup(curl);
  r->ended.store(true);
}

// Under s_Threads. False when the system refuses the thread.
bool Launch(CurlRequest* r) {
  r->state = HTTP_STATE_CREATED;
  try {
    r->thread = std::thread(RunRequest, r);
  } catch (...) {
    return false;
  }
  s_Running.push_back(r);
  return true;
}

int32_t WaitState(Kind kind) {
  switch (kind) {
    case Kind::Post: return HTTP_STATE_WAIT_POST;
    case Kind::Get: return HTTP_STATE_WAIT_GET;
    default: return HTTP_STATE_WAIT_FULL;
  }
}

// Main thread, in the pass (HttpMutex and DsMutex held): copies what the thread made known.
void PublishHeaders(CurlRequest* r) {
  if (r->headersPublished) return;
  r->headersPublished = true;
  if (!DsMap_Get(r->headersMap)) return;
  for (const auto& h : r->responseHeaders) DsMap_AddString(r->headersMap, h.first.c_str(), h.second.c_str());
}

void Publish(CurlRequest* r) {
  std::lock_guard<std::mutex> hold(r->lock);
  if (!r->headersDone) return;
  r->state = HTTP_STATE_PROGRESS;
  r->received = static_cast<int32_t>(std::min<int64_t>(r->got, INT32_MAX));
  r->contentLength = static_cast<int32_t>(std::clamp<int64_t>(r->declaredLength, -1, INT32_MAX));
  PublishHeaders(r);
}

void FinishEntry(CurlRequest* r) {
  if (r->failed && s_BuiltinsUsed.load()) g_DebugConsole->Output("HttpError:%s\n", r->error.c_str());
  PublishHeaders(r);
  const size_t n = r->bodyIn.size();
  auto* block = static_cast<uint8_t*>(VN_ALLOC(n + 1));
  VN_FREE(r->data);
  r->data = block;
  r->capacity = block ? static_cast<int32_t>(n + 1) : 0;
  r->received = 0;
  if (block) {
    if (n) std::memcpy(block, r->bodyIn.data(), n);
    block[n] = 0;
    r->received = static_cast<int32_t>(n);
  }
  std::vector<uint8_t>().swap(r->bodyIn);
  r->contentLength = static_cast<int32_t>(std::clamp<int64_t>(r->declaredLength, -1, INT32_MAX));
  r->httpStatus = static_cast<int32_t>(r->responseCode);
  r->state = HTTP_STATE_FINISHED;
}

// Ends finished threads, then starts waiting requests, oldest first, while slots are free.
void Reap() {
  std::lock_guard<std::mutex> hold(s_Threads);
  for (size_t i = 0; i < s_Running.size();) {
    CurlRequest* r = s_Running[i];
    if (!r->ended.load()) {
      ++i;
      continue;
    }
    r->thread.join();
    FinishEntry(r);
    s_Running[i] = s_Running.back();
    s_Running.pop_back();
  }
  while (static_cast<int32_t>(s_Running.size()) < HTTP_MAX_THREADS && !s_Waiting.empty()) {
    CurlRequest* r = s_Waiting.front();
    s_Waiting.pop_front();
    if (!Launch(r)) {
      r->failed = true;
      r->error = "Create Http Thread\n";
      FinishEntry(r);
    }
  }
}

void Hook(HTTP_REQ_CONTEXT* entry) {
  Reap();
  auto* r = static_cast<CurlRequest*>(entry);
  if (r->state != HTTP_STATE_FINISHED && !r->ended.load() && r->thread.joinable()) Publish(r);
}

CurlRequest::~CurlRequest() {
  abort.store(true);
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> hold(s_Threads);
  s_Running.erase(std::remove(s_Running.begin(), s_Running.end(), this), s_Running.end());
  s_Waiting.erase(std::remove(s_Waiting.begin(), s_Waiting.end(), this), s_Waiting.end());
}

HTTP_REQ_CONTEXT* Begin(CurlRequest* r) {
  r->hook = Hook;
  std::lock_guard<std::mutex> hold(s_Threads);
  if (static_cast<int32_t>(s_Running.size()) >= HTTP_MAX_THREADS || !s_Waiting.empty()) {
    r->state = WaitState(r->kind);
    s_Waiting.push_back(r);
    return r;
  }
  if (!Launch(r)) {
    r->failed = true;
    r->error = "Create Http Thread\n";
    g_DebugConsole->Output("Create Http Thread: the system refused a thread\n");
    FinishEntry(r);
  }
  return r;
}

bool SplitHeaderText(const char* text, std::vector<std::string>* lines) {
  if (!text) return true;
  const std::string all = text;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find("\r\n", at);
    std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (HasLineBreak(line)) return false;  // a lone CR or LF would start a header of its own
    if (!line.empty()) lines->push_back(std::move(line));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return true;
}

}  // namespace

HTTP_REQ_CONTEXT* HttpRequest_Get(const char* url, HttpProcessFn process, HttpRequestFn cleanup, void* user) {
  CurlGlobalInit();
  auto* r = new CurlRequest(url, process, cleanup, user);
  r->kind = Kind::Get;
  return Begin(r);
}

HTTP_REQ_CONTEXT* HttpRequest_PostString(const char* url, const char* text, HttpProcessFn process,
                                         HttpRequestFn cleanup, void* user) {
  CurlGlobalInit();
  auto* r = new CurlRequest(url, process, cleanup, user);
  r->kind = Kind::Post;
  if (text) r->body.assign(text, text + std::strlen(text));
  return Begin(r);
}

HTTP_REQ_CONTEXT* HttpRequest_Start(const char* url, const char* method, const char* headerText,
                                    const void* body, HttpProcessFn process, HttpRequestFn cleanup,
                                    void* user, int32_t bodyLength, bool noCookies) {
  (void)noCookies;  // no cookie engine is ever switched on
  std::vector<std::string> lines;
  if (!SplitHeaderText(headerText, &lines)) {
    g_DebugConsole->Output("HTTP request refused: a header holds a line break\n");
    return nullptr;
  }
  CurlGlobalInit();
  auto* r = new CurlRequest(url, process, cleanup, user);
  r->kind = Kind::Full;
  r->method = method ? method : "GET";
  r->headerLines = std::move(lines);
  if (body && bodyLength > 0) {
    const auto* b = static_cast<const uint8_t*>(body);
    r->body.assign(b, b + bodyLength);
  }
  return Begin(r);
}

bool HttpRequest_Failed(const HTTP_REQ_CONTEXT* request) {
  return static_cast<const CurlRequest*>(request)->failed;
}

int32_t HttpThreads_Running() {
  std::lock_guard<std::mutex> hold(s_Threads);
  return static_cast<int32_t>(s_Running.size());
}

int32_t HttpThreads_Waiting() {
  std::lock_guard<std::mutex> hold(s_Threads);
  return static_cast<int32_t>(s_Waiting.size());
}

void Http_SetExtraCaFile(const char* path) {
  std::lock_guard<std::mutex> hold(s_CaLock);
  s_ExtraCa = path ? path : "";
}

// ---- the built-ins' result forms ----

namespace {

bool UrlAllowed(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0) &&
         std::strlen(url) < kUrlMax;
}

double Status(const HTTP_REQ_CONTEXT* e) {
  return (!HttpRequest_Failed(e) && e->received > 0) ? 0.0 : -1.0;
}

int TextResult(HTTP_REQ_CONTEXT* e, void*, int32_t* mapIndex) {
  const DsMapPair pairs[] = {
      {"id", static_cast<double>(e->id), nullptr},
      {"url", 0, e->url ? e->url : ""},
      {"result", 0, e->data ? reinterpret_cast<const char*>(e->data) : ""},
      {"http_status", static_cast<double>(e->httpStatus), nullptr},
      {"response_headers", static_cast<double>(e->headersMap), nullptr},
      {"status", Status(e), nullptr},
  };
  *mapIndex = DsMap_CreateFromPairList(pairs, 6);
  return ASYNC_HTTP_SUBTYPE;
}

struct BufferTarget {
  int32_t index;
};

int BufferResult(HTTP_REQ_CONTEXT* e, void* user, int32_t* mapIndex) {
  const auto* target = static_cast<const BufferTarget*>(user);
  double position = -1;
  if (IBuffer* buffer = Buffer_Get(target->index)) {
    if (e->received > 0 && e->data) buffer->WriteBytes(e->data, 1, e->received);
    position = buffer->position;
  }
  const DsMapPair pairs[] = {
      {"id", static_cast<double>(e->id), nullptr},
      {"url", 0, e->url ? e->url : ""},
      {"result", position, nullptr},
      {"http_status", static_cast<double>(e->httpStatus), nullptr},
      {"response_headers", static_cast<double>(e->headersMap), nullptr},
      {"contentLength", static_cast<double>(e->received), nullptr},
      {"sizeDownloaded", static_cast<double>(e->received), nullptr},
      {"status", Status(e), nullptr},
  };
  *mapIndex = DsMap_CreateFromPairList(pairs, 8);
  return ASYNC_HTTP_SUBTYPE;
}

void BufferCleanup(HTTP_REQ_CONTEXT* e) {
  auto* target = static_cast<BufferTarget*>(e->user);
  if (!target) return;
  if (IBuffer* buffer = Buffer_Get(target->index)) {
    if (--buffer->userCount < 0) g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
  }
  VN_FREE(target);
  e->user = nullptr;
}

struct FileTarget {
  char* name;
  char* path;
};

int FileResult(HTTP_REQ_CONTEXT* e, void* user, int32_t* mapIndex) {
  const auto* target = static_cast<const FileTarget*>(user);
  const bool written = !HttpRequest_Failed(e) &&
                       LoadSave_WriteSaveFile(target->name, e->data, static_cast<size_t>(e->received));
  const DsMapPair pairs[] = {
      {"id", static_cast<double>(e->id), nullptr},
      {"url", 0, e->url ? e->url : ""},
      {"result", 0, target->path},
      {"http_status", static_cast<double>(e->httpStatus), nullptr},
      {"response_headers", static_cast<double>(e->headersMap), nullptr},
      {"status", written ? 0.0 : -1.0, nullptr},
  };
  *mapIndex = DsMap_CreateFromPairList(pairs, 6);
  return ASYNC_HTTP_SUBTYPE;
}

void FileCleanup(HTTP_REQ_CONTEXT* e) {
  auto* target = static_cast<FileTarget*>(e->user);
  if (!target) return;
  VN_FREE(target->name);
  VN_FREE(target->path);
  VN_FREE(target);
  e->user = nullptr;
}

std::string PrintedForm(const RValue* v) {
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  RValueAppendText(&write, &start, &capacity, v);
  std::string s = start ? start : "";
  VN_FREE(start);
  return s;
}

}  // namespace

void HttpRequest_LogErrors() { s_BuiltinsUsed = true; }

int32_t HttpBuiltin_Get(const char* url) {
  s_BuiltinsUsed = true;
  if (!UrlAllowed(url)) return -1;
  HTTP_REQ_CONTEXT* e = HttpRequest_Get(url, TextResult, nullptr, nullptr);
  return e ? e->id : -1;
}

int32_t HttpBuiltin_PostString(const char* url, const char* text) {
  s_BuiltinsUsed = true;
  if (!UrlAllowed(url)) return -1;
  HTTP_REQ_CONTEXT* e = HttpRequest_PostString(url, text ? text : "", TextResult, nullptr, nullptr);
  return e ? e->id : -1;
}

int32_t HttpBuiltin_GetFile(const char* url, const char* fileName) {
  s_BuiltinsUsed = true;
  if (!UrlAllowed(url)) return -1;
  auto* target = static_cast<FileTarget*>(VN_ALLOC_CLEAR(sizeof(FileTarget)));
  if (!target) return -1;
  char path[kUrlMax];
  LoadSave_ResolveSavePath(path, sizeof path, fileName ? fileName : "");
  target->name = MemoryManager_StrDup(fileName ? fileName : "");
  target->path = MemoryManager_StrDup(path);
  HTTP_REQ_CONTEXT* e = HttpRequest_Get(url, FileResult, FileCleanup, target);
  return e ? e->id : -1;
}

int32_t HttpBuiltin_Request(const char* url, const char* method, int32_t headerMap, const RValue* body) {
  s_BuiltinsUsed = true;
  if (!UrlAllowed(url)) return -1;
  // The header text, with any Content-Length limiting a body.
  std::vector<std::pair<std::string, std::string>> headers;
  int64_t limit = -1;
  bool noCookies = false;
  {
    DsMutexLock ds;
    if (const CDS_Map* map = DsMap_Get(headerMap)) {
      for (auto* n = map->FirstNode(); n; n = map->NextNode(n)) {
        const DsMapEntry* entry = CDS_Map::EntryOf(n);
        std::string name = PrintedForm(&entry->key), value = PrintedForm(&entry->value);
        if (HasLineBreak(name) || HasLineBreak(value)) {
          g_DebugConsole->Output("http_request: a header name or value holds a line break\n");
          return -1;
        }
        const bool textKey = RValueKindOf(&entry->key) == RVK_STRING;
        if (textKey && strcasecmp(name.c_str(), "Cookie") == 0) noCookies = true;
        if (textKey && strcasecmp(name.c_str(), "Content-Length") == 0) limit = std::atoll(value.c_str());
        headers.emplace_back(std::move(name), std::move(value));
      }
    }
  }
  std::string bodyBytes;
  int32_t receiveInto = -1;
  if (body && RValueKindOf(body) == RVK_STRING) {
    const char* text = RValueKindOf(body) == RVK_STRING && body->pRefString && body->pRefString->text
                           ? body->pRefString->text : "";
    bodyBytes = text;
  } else if (body && (RValueKindOf(body) == RVK_NUMBER || RValueKindOf(body) == RVK_INT32 ||
                      RValueKindOf(body) == RVK_INT64)) {
    const int32_t index = static_cast<int32_t>(RValueKindOf(body) == RVK_NUMBER ? body->val
                                               : RValueKindOf(body) == RVK_INT32 ? body->v32 : body->v64);
    if (IBuffer* buffer = Buffer_Get(index)) {
      if (buffer->usedSize > 0)
        bodyBytes.assign(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->usedSize));
      else
        receiveInto = index;
    }
  }
  if (limit >= 0 && static_cast<int64_t>(bodyBytes.size()) > limit) bodyBytes.resize(static_cast<size_t>(limit));
  std::string headerText;
  for (const auto& h : headers) {
    const std::string& value = h.first == "Content-Length" ? std::to_string(bodyBytes.size()) : h.second;
    headerText += h.first + ": " + value + "\r\n";
  }
  HttpProcessFn process = TextResult;
  HttpRequestFn cleanup = nullptr;
  BufferTarget* target = nullptr;
  if (receiveInto >= 0) {
    target = static_cast<BufferTarget*>(VN_ALLOC(sizeof(BufferTarget)));
    if (!target) return -1;
    target->index = receiveInto;
    ++Buffer_Get(receiveInto)->userCount;  // it cannot be deleted until the final event
    process = BufferResult;
    cleanup = BufferCleanup;
  }
  HTTP_REQ_CONTEXT* e = HttpRequest_Start(url, method ? method : "GET", headerText.c_str(), bodyBytes.data(),
                                          process, cleanup, target, static_cast<int32_t>(bodyBytes.size()),
                                          noCookies);
  if (!e) {
    if (target) {
      --Buffer_Get(receiveInto)->userCount;
      VN_FREE(target);
    }
    return -1;
  }
  return e->id;
}
