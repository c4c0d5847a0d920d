// The request pass: queued events in order with their maps as async_load, each map destroyed
// once after its event, entries queued during a pass left for the next, entries still
// pending kept, and subtypes below 60 removed without an event.
#include "engine/io/async_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"

namespace {

struct Seen {
  int32_t subtype;
  int32_t asyncLoad;
  double tag;  // the map's "tag", -1 when the map was not there
};

// Records each event; a test may act inside the handler.
struct Recorder {
  std::vector<Seen> seen;
  std::function<void(int32_t subtype)> during;

  static void Raise(int32_t subtype, void* user) {
    auto* self = static_cast<Recorder*>(user);
    double tag = -1;
    if (CDS_Map* map = DsMap_Get(g_AsyncLoad)) {
      RValue key = {};
      RValueInitString(&key, "tag");
      if (DsMapEntry* e = map->FindEntry(&key)) tag = e->value.val;
      RValueDestroy(&key);
    }
    self->seen.push_back({subtype, g_AsyncLoad, tag});
    if (self->during) self->during(subtype);
  }
  AsyncEventDispatcher Dispatcher() { return {Raise, this}; }
};

int32_t TaggedMap(double tag) { return DsMap_CreateFromPairs(1, "tag", tag, nullptr); }

class AsyncRequestsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    HttpRequests_DropAll();
    Buffer_FreeTable();
  }
  Recorder recorder;
};

TEST_F(AsyncRequestsTest, QueuedEventsArriveInOrderAndEachMapIsFreedAfterItsEvent) {
  const int32_t first = TaggedMap(1), second = TaggedMap(2);
  const int32_t idBefore = HttpRequests_CurrentId();
  HTTP_REQ_CONTEXT* a = AsyncEvent_Create(first, 70);
  HTTP_REQ_CONTEXT* b = AsyncEvent_Create(second, 72);
  EXPECT_EQ(a->id, idBefore);
  EXPECT_EQ(b->id, idBefore + 1);
  EXPECT_EQ(HttpRequests_Count(), 2);

  recorder.during = [&](int32_t subtype) {
    // While an event runs its own map is alive; the one before it is already gone.
    EXPECT_NE(DsMap_Get(g_AsyncLoad), nullptr);
    if (subtype == 72) {
      EXPECT_EQ(DsMap_Get(first), nullptr);
    }
  };
  const AsyncEventDispatcher d = recorder.Dispatcher();
  HttpRequests_Process(&d);

  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[0].subtype, 70);
  EXPECT_EQ(recorder.seen[0].asyncLoad, first);
  EXPECT_EQ(recorder.seen[0].tag, 1);
  EXPECT_EQ(recorder.seen[1].subtype, 72);
  EXPECT_EQ(recorder.seen[1].asyncLoad, second);
  EXPECT_EQ(recorder.seen[1].tag, 2);
  EXPECT_EQ(DsMap_Get(first), nullptr);
  EXPECT_EQ(DsMap_Get(second), nullptr);
  EXPECT_EQ(g_AsyncLoad, -1);
  EXPECT_EQ(HttpRequests_Count(), 0);

  HttpRequests_Process(&d);  // nothing is delivered twice
  EXPECT_EQ(recorder.seen.size(), 2u);
}

TEST_F(AsyncRequestsTest, AnEventQueuedByAHandlerArrivesInTheNextPass) {
  AsyncEvent_Create(TaggedMap(1), 70);
  int queued = 0;
  recorder.during = [&](int32_t) {
    if (queued < 3) AsyncEvent_Create(TaggedMap(10 + ++queued), 71);  // re-queues every time
  };
  const AsyncEventDispatcher d = recorder.Dispatcher();
  HttpRequests_Process(&d);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(HttpRequests_Count(), 1);
  HttpRequests_Process(&d);
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[1].subtype, 71);
  EXPECT_EQ(recorder.seen[1].tag, 11);
  HttpRequests_Process(&d);
  HttpRequests_Process(&d);
  HttpRequests_Process(&d);
  EXPECT_EQ(recorder.seen.size(), 4u);
  EXPECT_EQ(recorder.seen[3].tag, 13);
  EXPECT_EQ(HttpRequests_Count(), 0);
}

TEST_F(AsyncRequestsTest, AMapDestroyedByItsHandlerIsNotDestroyedAgainInItsNewOwner) {
  const int32_t map = TaggedMap(1);
  AsyncEvent_Create(map, 70);
  int32_t successor = -1;
  recorder.during = [&](int32_t) {
    DsMap_DestroyIndex(g_AsyncLoad);  // the script frees async_load itself
    successor = TaggedMap(99);        // and the next map takes that slot
  };
  const AsyncEventDispatcher d = recorder.Dispatcher();
  HttpRequests_Process(&d);
  ASSERT_EQ(successor, map);
  EXPECT_NE(DsMap_Get(successor), nullptr);
  DsMap_DestroyIndex(successor);
}

TEST_F(AsyncRequestsTest, SubtypesBelowSixtyAreRemovedWithoutAnEvent) {
  const int32_t map = TaggedMap(1);
  AsyncEvent_Create(map, 59);
  const AsyncEventDispatcher d = recorder.Dispatcher();
  HttpRequests_Process(&d);
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(DsMap_Get(map), nullptr);
  EXPECT_EQ(HttpRequests_Count(), 0);
}

TEST_F(AsyncRequestsTest, AnEventWithABufferDestroysItAfterTheEvent) {
  const int32_t buffer = Buffer_Create(8, buffer_grow, 1);
  AsyncEvent_CreateWithBuffer(TaggedMap(5), buffer, 70);
  recorder.during = [&](int32_t) { EXPECT_NE(Buffer_Get(buffer), nullptr); };
  const AsyncEventDispatcher d = recorder.Dispatcher();
  HttpRequests_Process(&d);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

int s_Steps = 0;
void StepTwice(HTTP_REQ_CONTEXT* r) {
  if (++s_Steps == 2) r->state = HTTP_STATE_FINISHED;
}
int ProcessEmpty(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
  *map = DsMap_CreateFromPairs(1, "tag", 7.0, nullptr);
  return 63;
}

TEST_F(AsyncRequestsTest, PendingEntriesAreSteppedEachPassAndKeepTheirPlace) {
  s_Steps = 0;
  auto* pending = new HTTP_REQ_CONTEXT("http://x", 16, ProcessEmpty, nullptr, nullptr, false);
  pending->hook = StepTwice;
  EXPECT_NE(DsMap_Get(pending->headersMap), nullptr);
  EXPECT_EQ(pending->data[0], 0xFF);
  const AsyncEventDispatcher d = recorder.Dispatcher();
  HttpRequests_Process(&d);
  EXPECT_TRUE(recorder.seen.empty());
  AsyncEvent_Create(TaggedMap(1), 70);  // behind the pending entry
  HttpRequests_Process(&d);
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[0].subtype, 63);  // finished on its second step, in that pass
  EXPECT_EQ(recorder.seen[0].tag, 7);
  EXPECT_EQ(recorder.seen[1].subtype, 70);
  EXPECT_EQ(HttpRequests_Count(), 0);
}

TEST_F(AsyncRequestsTest, ProgressEventsCarryTheDownloadAndTheirMapIsFreed) {
  auto* r = new HTTP_REQ_CONTEXT("http://host/file", 0, ProcessEmpty, nullptr, nullptr, false);
  r->state = HTTP_STATE_PROGRESS;
  r->received = 100;
  r->contentLength = 400;
  int32_t seenMap = -1;
  double size = -1;
  recorder.during = [&](int32_t) {
    seenMap = g_AsyncLoad;
    RValue key = {};
    RValueInitString(&key, "sizeDownloaded");
    if (DsMapEntry* e = DsMap_Get(g_AsyncLoad)->FindEntry(&key)) size = e->value.val;
    RValueDestroy(&key);
  };
  const AsyncEventDispatcher d = recorder.Dispatcher();
  HttpRequests_Process(&d);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].subtype, ASYNC_HTTP_SUBTYPE);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(DsMap_Get(seenMap), nullptr);
  EXPECT_EQ(HttpRequests_Count(), 1);  // still pending
}

// Other threads queue while passes run: every event arrives once, each thread's in its order.
TEST_F(AsyncRequestsTest, EventsQueuedFromOtherThreadsArriveOnceInTheirOrder) {
  constexpr int kThreads = 2, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        // As a native extension would: no container lock held around the map or the queueing.
        AsyncEvent_Create(TaggedMap(t * 1000 + i), 70);
      }
    });
  const AsyncEventDispatcher d = recorder.Dispatcher();
  size_t passes = 0;
  while (recorder.seen.size() < static_cast<size_t>(kThreads * kEach) && passes < 1000000) {
    HttpRequests_Process(&d);
    ++passes;
  }
  for (std::thread& t : threads) t.join();
  HttpRequests_Process(&d);
  ASSERT_EQ(recorder.seen.size(), static_cast<size_t>(kThreads * kEach));
  int next[kThreads] = {};
  for (const Seen& s : recorder.seen) {
    const int t = static_cast<int>(s.tag) / 1000;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(static_cast<int>(s.tag) % 1000, next[t]++);
    EXPECT_EQ(DsMap_Get(s.asyncLoad), nullptr);
  }
}

TEST_F(AsyncRequestsTest, DroppingTheListFreesQueuedMapsWithoutEvents) {
  const int32_t map = TaggedMap(1);
  AsyncEvent_Create(map, 70);
  HttpRequests_DropAll();
  EXPECT_EQ(DsMap_Get(map), nullptr);
  EXPECT_EQ(HttpRequests_Count(), 0);
}

}  // namespace

namespace {

// A handler that raises ends the pass, but its entry, map and buffer are freed all the same,
// async_load is put back, and the entries behind it wait for the next pass.
TEST_F(AsyncRequestsTest, AHandlerThatRaisesLeavesNothingBehind) {
  const int32_t buffer = Buffer_Create(8, buffer_grow, 1);
  const int32_t map = TaggedMap(1);
  AsyncEvent_CreateWithBuffer(map, buffer, 70);
  AsyncEvent_Create(TaggedMap(2), 71);
  recorder.during = [](int32_t subtype) {
    if (subtype == 70) throw std::runtime_error("the handler raised");
  };
  const AsyncEventDispatcher d = recorder.Dispatcher();
  EXPECT_THROW(HttpRequests_Process(&d), std::runtime_error);
  EXPECT_EQ(g_AsyncLoad, -1);
  EXPECT_EQ(DsMap_Get(map), nullptr);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(HttpRequests_Count(), 1) << "the second event is still queued";
  HttpRequests_Process(&d);
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[1].tag, 2);
  EXPECT_EQ(HttpRequests_Count(), 0);
}

}  // namespace
