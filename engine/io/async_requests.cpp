// Asynchronous requests: the pending list, queued events and the per-frame request pass.
#include "engine/io/async_requests.h"

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/mutex.h"

int32_t g_AsyncLoad = -1;

namespace {

MutexSlot s_HttpMutex;
HTTP_REQ_CONTEXT* s_Head = nullptr;
// The last entry, so a queued event joins the end without walking the list.
HTTP_REQ_CONTEXT* s_Tail = nullptr;
int32_t s_NextId = 0;

Mutex* HttpMutex() { return Mutex_GetNamed(s_HttpMutex, "HttpMutex"); }

// Under HttpMutex.
void Unlink(HTTP_REQ_CONTEXT* entry) {
  HTTP_REQ_CONTEXT* before = nullptr;
  for (HTTP_REQ_CONTEXT** at = &s_Head; *at; before = *at, at = &(*at)->next) {
    if (*at == entry) {
      *at = entry->next;
      if (s_Tail == entry) s_Tail = before;
      entry->next = nullptr;
      return;
    }
  }
}

// A map index with the slot's generation when it was handed over, so the pass never destroys
// a map that took the slot after the handler destroyed the one it was given.
struct MapRef {
  int32_t index = -1;
  uint32_t generation = 0;

  static MapRef Of(int32_t index) {
    MapRef r;
    if (!DsMap_Get(index)) return r;
    r.index = index;
    r.generation = Ds_GetTable(DS_KIND_MAP)->generations[index];
    return r;
  }
  void Destroy() const {
    if (index < 0 || !DsMap_Get(index)) return;
    if (Ds_GetTable(DS_KIND_MAP)->generations[index] != generation) return;
    DsMap_DestroyIndex(index);
  }
};

// A handler may raise: async_load is put back however it ends.
void Raise(const AsyncEventDispatcher* dispatcher, int32_t subtype, int32_t mapIndex) {
  if (!dispatcher || !dispatcher->raise) return;
  struct Restore {
    int32_t saved = g_AsyncLoad;
    ~Restore() { g_AsyncLoad = saved; }
  } restore;
  g_AsyncLoad = mapIndex;
  dispatcher->raise(subtype, dispatcher->user);
}

// Destroys its map when the scope ends, after the event or while a raise unwinds it.
struct MapScope {
  MapRef map;
  ~MapScope() { map.Destroy(); }
};

void ProgressEvent(HTTP_REQ_CONTEXT* e, const AsyncEventDispatcher* dispatcher) {
  const MapScope scope{MapRef::Of(DsMap_CreateFromPairs(
      5, "id", static_cast<double>(e->id), nullptr, "status", 1.0, nullptr, "url", 0.0,
      e->url ? e->url : "", "contentLength", static_cast<double>(e->contentLength), nullptr,
      "sizeDownloaded", static_cast<double>(e->received), nullptr))};
  Raise(dispatcher, ASYNC_HTTP_SUBTYPE, scope.map.index);
}

// The entry is off the list: its map, its cleanup (buffer and record) and the entry itself go
// however the process callback or the event's handler ends.
void Finish(HTTP_REQ_CONTEXT* e, const AsyncEventDispatcher* dispatcher) {
  struct Done {
    HTTP_REQ_CONTEXT* entry;
    MapRef map;
    ~Done() {
      map.Destroy();
      if (entry->cleanup) entry->cleanup(entry);
      delete entry;
    }
  } done{e, {}};
  int32_t mapIndex = -1;
  int subtype = 0;
  if (e->process) subtype = e->process(e, e->user, &mapIndex);
  done.map = MapRef::Of(mapIndex);
  if (subtype >= ASYNC_FIRST_EVENT_SUBTYPE) Raise(dispatcher, subtype, done.map.index);
}

// The entries taken at the start of a pass. Whatever is left of them when the pass ends, by
// any way out, goes back in front of the entries queued meanwhile.
struct TakenList {
  HTTP_REQ_CONTEXT* rest;            // not looked at yet
  HTTP_REQ_CONTEXT* kept = nullptr;  // looked at, still pending
  HTTP_REQ_CONTEXT** keptEnd = &kept;
  HTTP_REQ_CONTEXT* keptLast = nullptr;

  explicit TakenList(HTTP_REQ_CONTEXT* head) : rest(head) {}
  ~TakenList() {
    *keptEnd = rest;
    HTTP_REQ_CONTEXT* last = keptLast;
    for (HTTP_REQ_CONTEXT* e = rest; e; e = e->next) last = e;
    if (!last) return;  // nothing left: the list is the entries queued meanwhile
    last->next = s_Head;
    if (!s_Head) s_Tail = last;
    s_Head = kept;
  }
  HTTP_REQ_CONTEXT* Pop() {
    HTTP_REQ_CONTEXT* e = rest;
    if (e) {
      rest = e->next;
      e->next = nullptr;
    }
    return e;
  }
  void Keep(HTTP_REQ_CONTEXT* e) {
    *keptEnd = e;
    keptEnd = &e->next;
    keptLast = e;
  }
};

struct AsyncEventRecord {
  int32_t mapIndex;
  int32_t subtype;
  int32_t bufferIndex;
};

int AsyncEvent_Process(HTTP_REQ_CONTEXT*, void* user, int32_t* mapIndex) {
  const auto* record = static_cast<const AsyncEventRecord*>(user);
  *mapIndex = record->mapIndex;
  return record->subtype;
}

// The map is the pass's to destroy; only the buffer is left here.
void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* request) {
  auto* record = static_cast<AsyncEventRecord*>(request->user);
  if (!record) return;
  if (record->bufferIndex >= 0) Buffer_DestroyIndex(record->bufferIndex);
  request->user = nullptr;
}

// A queued event carries its record inside: one allocation an event.
struct AsyncEventEntry final : HTTP_REQ_CONTEXT {
  explicit AsyncEventEntry(const AsyncEventRecord& r)
      : HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Process, AsyncEvent_Cleanup, &record, true), record(r) {}
  AsyncEventRecord record;
};

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url_, int32_t capacity_, HttpProcessFn process_,
                                   HttpRequestFn cleanup_, void* user_, bool atEnd)
    : user(user_), process(process_), cleanup(cleanup_) {
  MutexLock http(HttpMutex());
  if (capacity_ > 0) {
    data = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(capacity_)));
    if (data) {
      std::memset(data, 0xFF, static_cast<size_t>(capacity_));
      capacity = capacity_;
    }
  }
  id = s_NextId++;
  if (url_) {  // only web requests have response headers
    url = MemoryManager_StrDup(url_);
    DsMutexLock ds;
    headersMap = DsMap_Create();
  }
  if (atEnd && s_Tail) {
    s_Tail->next = this;
    s_Tail = this;
  } else {
    next = s_Head;
    s_Head = this;
    if (!s_Tail) s_Tail = this;
  }
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  MutexLock http(HttpMutex());
  Unlink(this);  // nothing when the pass has already taken it off
  VN_FREE(data);
  VN_FREE(url);
  if (headersMap < 0) return;
  DsMutexLock ds;
  if (DsMap_Get(headersMap)) DsMap_DestroyIndex(headersMap);
}

HTTP_REQ_CONTEXT* AsyncEvent_CreateWithBuffer(int32_t mapIndex, int32_t bufferIndex,
                                              int32_t subtype) {
  MutexLock http(HttpMutex());  // whole and finished before any pass can see it
  auto* e = new AsyncEventEntry(AsyncEventRecord{mapIndex, subtype, bufferIndex});
  e->state = HTTP_STATE_FINISHED;
  return e;
}

HTTP_REQ_CONTEXT* AsyncEvent_Create(int32_t mapIndex, int32_t subtype) {
  return AsyncEvent_CreateWithBuffer(mapIndex, -1, subtype);
}

void HttpRequests_Process(const AsyncEventDispatcher* dispatcher) {
  MutexLock http(HttpMutex());
  DsMutexLock ds;
  TakenList taken(s_Head);
  s_Head = nullptr;
  s_Tail = nullptr;
  while (HTTP_REQ_CONTEXT* e = taken.Pop()) {
    if (!e->active) {
      taken.Keep(e);
      continue;
    }
    if (e->hook) e->hook(e);
    if (e->state == HTTP_STATE_PROGRESS && e->process) ProgressEvent(e, dispatcher);
    if (e->state == HTTP_STATE_FINISHED)
      Finish(e, dispatcher);
    else
      taken.Keep(e);
  }
}

void HttpRequests_DropAll() {
  MutexLock http(HttpMutex());
  DsMutexLock ds;
  while (HTTP_REQ_CONTEXT* e = s_Head) {
    s_Head = e->next;
    if (!s_Head) s_Tail = nullptr;
    e->next = nullptr;
    if (e->process == AsyncEvent_Process && e->user)  // a queued event's map was never delivered
      MapRef::Of(static_cast<const AsyncEventRecord*>(e->user)->mapIndex).Destroy();
    if (e->cleanup) e->cleanup(e);
    delete e;
  }
}

int32_t HttpRequests_Count() {
  MutexLock http(HttpMutex());
  int32_t n = 0;
  for (const HTTP_REQ_CONTEXT* e = s_Head; e; e = e->next) ++n;
  return n;
}

int32_t* HttpRequests_IdCounter() { return &s_NextId; }

int32_t HttpRequests_CurrentId() {
  MutexLock http(HttpMutex());
  return s_NextId;
}
