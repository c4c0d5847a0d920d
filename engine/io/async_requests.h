// Asynchronous requests: the pending list under "HttpMutex", queued events, and the per-frame
// pass that turns finished entries into asynchronous events with their result maps.
#pragma once
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Builds the result map (storing its index, -1 for none) and answers the event subtype.
using HttpProcessFn = int (*)(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);
using HttpRequestFn = void (*)(HTTP_REQ_CONTEXT* request);

constexpr int32_t HTTP_STATE_CREATED = 1;
constexpr int32_t HTTP_STATE_PROGRESS = 3;
constexpr int32_t HTTP_STATE_FINISHED = 7;
// Subtypes below this are taken off the list without an event.
constexpr int32_t ASYNC_FIRST_EVENT_SUBTYPE = 60;
constexpr int32_t ASYNC_HTTP_SUBTYPE = 62;

// One pending request or queued event. Construction takes the next id and links the entry
// into the list; the pass unlinks and deletes finished ones.
struct HTTP_REQ_CONTEXT {
  HTTP_REQ_CONTEXT(const char* url, int32_t capacity, HttpProcessFn process, HttpRequestFn cleanup,
                   void* user, bool atEnd);
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* next = nullptr;
  uint8_t* data = nullptr;
  void* user;
  char* url = nullptr;
  HttpProcessFn process;
  HttpRequestFn cleanup;
  HttpRequestFn hook = nullptr;  // called on every pass while the entry is active
  bool active = true;
  int32_t state = HTTP_STATE_CREATED;
  int32_t id;
  int32_t httpStatus = 200;
  int32_t headersMap = -1;
  int32_t capacity = 0;
  int32_t received = 0;
  int32_t contentLength = -1;
};

// Queues a ready event: finished at once, delivered by the next pass with the map as
// async_load. The pass destroys the map; the entry's cleanup destroys the buffer, if any.
HTTP_REQ_CONTEXT* AsyncEvent_Create(int32_t mapIndex, int32_t subtype);
HTTP_REQ_CONTEXT* AsyncEvent_CreateWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t subtype);

// What the pass raises events through; the runner installs its event dispatch, tests a
// recorder. async_load holds the map while it runs.
using AsyncEventRaiseFn = void (*)(int32_t subtype, void* user);
struct AsyncEventDispatcher {
  AsyncEventRaiseFn raise;
  void* user;
};

// The request pass of a frame. The list is taken at its start: an entry queued while it runs
// (by an event handler, or on another thread) waits for the next pass. Each finished entry's
// map is destroyed exactly once, after its event.
void HttpRequests_Process(const AsyncEventDispatcher* dispatcher);
// Deletes every entry without an event (at shutdown).
void HttpRequests_DropAll();
// Entries on the list, and the id the next entry will take.
int32_t HttpRequests_Count();
int32_t HttpRequests_CurrentId();
// The counter entries take their ids from (post-increment under "HttpMutex"), for native
// extensions that number requests of their own.
int32_t* HttpRequests_IdCounter();

// The async_load variable: the map of the event being run, -1 outside events.
extern int32_t g_AsyncLoad;
