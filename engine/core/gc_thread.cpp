// Collector thread: the hand-over of dead objects, the thread's paced loop, its recycle lists
// and the main thread's drain of what it deferred.
#include "engine/core/gc_thread.h"

#include <atomic>
#include <cstdlib>

#include "engine/core/gc_deferred.h"
#include "engine/core/gc_internal.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/platform/thread.h"
#include "engine/platform/timing.h"
#include "engine/platform/mutex.h"

namespace {

CThread* s_Thread = nullptr;

// A batch is waiting while done < handed. The main thread touches the hand-over list, the
// deferred list and the thread's recycle lists only while none is.
std::atomic<int32_t> s_Handed{0};
std::atomic<int32_t> s_Done{0};
std::atomic<int32_t> s_ThreadTime{0};

KXObjectBase** s_HandOver = nullptr;
int32_t s_HandOverCount = 0;
int32_t s_HandOverCapacity = 0;
int32_t s_BatchSize = 0;

GCDeferredList s_Deferred{};

KXObjectBase* s_RecycleHead[OBJECT_KIND_COUNT];
KXObjectBase* s_RecycleTail[OBJECT_KIND_COUNT];

std::atomic<GCFrameRateFn> s_FrameRate{nullptr};

constexpr int64_t kMaxSpan = 40000;

bool IsRecycledKind(int32_t kind) {
  return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_PROPERTY_PAIR ||
         kind == OBJECT_KIND_ACCESSOR;
}

bool Waiting() { return s_Done.load(std::memory_order_acquire) < s_Handed.load(std::memory_order_acquire); }

bool StopRequested(CThread* t) {
  MutexLock lock(t->m_pTermMutex);
  return t->m_bStopRequested.load(std::memory_order_acquire);
}

int64_t FramePeriod() {
  const GCFrameRateFn rate = s_FrameRate.load(std::memory_order_acquire);
  const int64_t fps = rate ? static_cast<int64_t>(rate()) : 30;
  return 1000000 / (fps > 1 ? fps : 1);
}

// Arrays of the previous batch go first: the main thread has released their deferred items
// since. Then every object of this batch.
void FreeBatch() {
  GCDeferredList_DeleteArrays(&s_Deferred);
  for (int32_t i = 0; i < s_BatchSize; ++i) GC_ThreadFreeObject(s_HandOver[i]);
  s_Done.fetch_add(1, std::memory_order_acq_rel);
}

int GC_ThreadProc(CThread* thread) {
  int64_t previous = 0;
  int64_t sleep = 0;
  int32_t pass = 0;
  while (!StopRequested(thread)) {
    const int64_t now = Timing_GetTimeUs();
    const bool waiting = Waiting();
    int64_t deadline = 0;
    if (pass > 0) {
      const int64_t period = FramePeriod();
      const int64_t since = now - previous;
      const int64_t span = waiting && since < period ? since : period;
      deadline = now + (span < kMaxSpan ? span : kMaxSpan);
    }
    if (waiting) FreeBatch();
    if (pass > 0) {
      const int64_t after = Timing_GetTimeUs();
      s_ThreadTime.store(static_cast<int32_t>(after - now), std::memory_order_relaxed);
      const int64_t remaining = deadline - after;
      if (pass == 1) sleep = 0;
      else if (static_cast<double>(sleep) > 0.7 * static_cast<double>(remaining))
        sleep = static_cast<int64_t>(0.7 * static_cast<double>(remaining));
      else
        sleep += static_cast<int64_t>(0.02 * static_cast<double>(remaining - sleep));
      if (sleep < 0) sleep = 0;
      Timing_Sleep(sleep, false);
    }
    previous = now;
    ++pass;
  }
  return 0;
}

}  // namespace

bool GCThread_Running() { return s_Thread && s_Thread->m_bRunning.load(std::memory_order_acquire); }
bool GCThread_BatchWaiting() { return Waiting(); }

// The thread sleeps up to most of a frame between passes; a forced collection waits that out.
// Should the thread have gone, the main thread frees the batch itself.
void GCThread_WaitForBatch() {
  while (Waiting()) {
    if (!GCThread_Running()) {
      FreeBatch();
      break;
    }
    Timing_SleepUs(100, false);
  }
}

void GCThread_Append(KXObjectBase* object) {
  if (s_HandOverCount == s_HandOverCapacity) {
    const int32_t capacity = s_HandOverCapacity ? s_HandOverCapacity * 2 : 1;
    void* grown = VN_REALLOC(s_HandOver, static_cast<size_t>(capacity) * sizeof(KXObjectBase*));
    if (!grown) return;
    s_HandOver = static_cast<KXObjectBase**>(grown);
    s_HandOverCapacity = capacity;
  }
  s_HandOver[s_HandOverCount++] = object;
}

void GCThread_HandOver() {
  if (s_HandOverCount == 0) {
    s_ThreadTime.store(0, std::memory_order_relaxed);
    return;
  }
  s_BatchSize = s_HandOverCount;
  s_Handed.fetch_add(1, std::memory_order_acq_rel);
}

void GC_StartThread() {
  if (s_Thread) return;
  s_Thread = new CThread();
  s_Thread->m_pTermMutex = Mutex_Create("TermMutex");
  // Should it fail, sweeps go on freeing on the main thread.
  Thread_Start(s_Thread, GC_ThreadProc, nullptr, "GC Thread", 1);
}

void GC_StopThread() {
  if (!s_Thread) return;
  GCThread_WaitForBatch();
  {
    MutexLock lock(s_Thread->m_pTermMutex);
    s_Thread->m_bStopRequested.store(true, std::memory_order_release);
  }
  Thread_Join(s_Thread);
  Mutex_Destroy(s_Thread->m_pTermMutex);
  std::free(s_Thread->m_pTermMutex);  // Mutex_Create's block
  delete s_Thread;
  s_Thread = nullptr;
  GC_DrainDeferred();
  GCDeferredList_DeleteArrays(&s_Deferred);
}

void GC_ThreadFreeObject(KXObjectBase* object) {
  const int32_t kind = object->objectKind;
  object->FreeForGeneration(0, &s_Deferred);  // deletes every kind that is not recycled
  if (!IsRecycledKind(kind)) return;
  object->className = nullptr;
  object->objFlags = OBJFLAG_ACCEPTS_MEMBERS;
  object->previous = nullptr;
  object->next = s_RecycleHead[kind];
  if (object->next) object->next->previous = object;
  else s_RecycleTail[kind] = object;
  s_RecycleHead[kind] = object;
}

void GC_DrainDeferred() {
  if (Waiting()) return;
  for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
    if (!s_RecycleHead[kind]) continue;
    KXObjectBase_RecycleChain(kind, s_RecycleHead[kind], s_RecycleTail[kind]);
    s_RecycleHead[kind] = s_RecycleTail[kind] = nullptr;
  }
  GCDeferredList_Drain(&s_Deferred);
  s_HandOverCount = 0;
}

void GC_WaitForThread() { GCThread_WaitForBatch(); }

int32_t GC_GetThreadTime() { return s_ThreadTime.load(std::memory_order_relaxed); }

void GC_SetFrameRateSource(GCFrameRateFn frameRate) {
  s_FrameRate.store(frameRate, std::memory_order_release);
}
